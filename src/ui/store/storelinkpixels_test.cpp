// The payment account choice page drawn by the running frame system into the
// OpenGL device with the data tool's art packed into the default archive.
#include <cmath>

#include <gtest/gtest.h>

#include "base/os/install/ininstall.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "main/maincli.h"
#include "ui/store/storelink.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t H = UI_PIXEL_TEST_HEIGHT;

class StoreLinkPixelTest : public UiPixelTestBase {};

TEST_F(StoreLinkPixelTest, ThePictureStandsCentredAtTheTop) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId page = 0;
    // The page is built inside the frame context. The install is set up only if nothing earlier in
    // the process has done so.
    InContext([&] {
        if (!InstallIsInitialized())
            ClientInstallInit();
        page = FrameCreate(FrameGetRoot(), 0, 11, CStoreLinkPageProc, 0, nullptr);
        m_made.push_back(page);
        FrameSetRect(page, {212, 88}, {600, 560});
    });
    Render();
    const FrameRect r = FrameGetFrameRect(FrameGetChild(page, STORE_LINK_CHILD_PICTURE));
    // 256 x 128 at the page's top, centred.
    EXPECT_FLOAT_EQ(r.x1 - r.x0, 256);
    EXPECT_FLOAT_EQ(r.y1 - r.y0, 128);
    // Frame y grows upwards, so the top edge is y1: 88 + 560 = 648. The horizontal centre is 212 +
    // 300 = 512.
    EXPECT_FLOAT_EQ(r.y1, 88 + 560);
    EXPECT_FLOAT_EQ((r.x0 + r.x1) / 2, 212 + 300);
    // One expected colour serves all three sample points across the picture's width.
    const uint32_t want = UiPixelArtOverBlack(200561, 0.5f, 0.5f);
    for (const float fx : {0.1f, 0.5f, 0.9f}) {
        const int x = int(std::floor(r.x0 + (r.x1 - r.x0) * fx));
        // Turns the upward frame y of the picture's middle into a row counted from the top.
        const int y = int(H) - int(std::ceil((r.y0 + r.y1) / 2));
        const uint32_t got = At(x, y);
        // Compares the three low colour bytes, each within 3 steps, and leaves the top byte out.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 3)
                << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
    }
}

}  // namespace
