// The checkout page drawn into the OpenGL device and read back with the
// data tool's art: the card form's picture where its layout put it.
#include <gtest/gtest.h>

#include "base/rtl/rtltime.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "net/cli/gcapi.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/store/storecheckout.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

class StoreCheckoutPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override { GcApiTestSetRequestHook(nullptr); }
};

TEST_F(StoreCheckoutPixelTest, CardPictureShowsItsArt) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameRect picture{};
    InContext([&] {
        GcApiTestSetRequestHook([](const char *, const char16_t *, const char16_t *, uint32_t) {});
        const FrameId page = FrameCreate(FrameGetRoot(), 0, 5, StoreCheckoutProc, 0, nullptr);
        m_made.push_back(page);
        FrameSetRect(page, {112, 88}, {800, 560});
    });
    Render();
    InContext([&] {
        const FrameId card = FrameGetChild(m_made.back(), STORE_CHECKOUT_CHILD_CARD);
        picture = FrameGetFrameRect(FrameGetChild(card, STORE_CARD_PICTURE));
    });
    ASSERT_GT(picture.x1 - picture.x0, 8);
    ASSERT_GT(picture.y1 - picture.y0, 8);
    // The picture is one colour: its middle shows the art's texel.
    const int x = int((picture.x0 + picture.x1) / 2), y = int(UI_PIXEL_TEST_HEIGHT) - int((picture.y0 + picture.y1) / 2);
    DlgPixelCheck({{"card picture", x, y, UiPixelArtOverBlack(200550, 0.5f, 0.5f)}});
}

}  // namespace
