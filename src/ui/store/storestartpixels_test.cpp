// The start page drawn by the running frame system into the OpenGL device
// and read back, with the data tool's art packed into the default archive:
// without a store the banner is the plain one, centred across the screen.
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/store/storestart.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t H = UI_PIXEL_TEST_HEIGHT;
constexpr uint32_t PLAIN_BANNER_ART = 369093;

bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 3)
            return false;
    return true;
}

class StoreStartPixelTest : public UiPixelTestBase {};

TEST_F(StoreStartPixelTest, DrawsThePlainBannerAcrossTheScreen) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId page = 0;
    InContext([&] {
        page = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 17, StoreStartProc, 0, nullptr);
        m_made.push_back(page);
    });
    Render();
    // Probes in the banner picture's left part, away from its texts.
    const uint32_t want = UiPixelArtOverBlack(PLAIN_BANNER_ART, 0.5f, 0.5f);
    InContext([&] {
        const FrameId picture = FrameGetChild(FrameGetChild(page, 0), 0);
        ASSERT_NE(picture, 0);
        FrameSize size{};
        FrameGetPlacement(picture, nullptr, &size, nullptr, nullptr);
        ASSERT_GT(size.h, 0);
        for (float u : {0.05f, 0.25f}) {
            const FramePoint at = FrameMapPoint(picture, {size.w * u, size.h * 0.5f}, 0);
            const int x = int(at.x), y = int(H) - int(at.y);
            const uint32_t got = At(x, y);
            EXPECT_TRUE(Near(got, want)) << "pixel (" << x << ", " << y << ") is " << std::hex << got
                                         << ", expected " << want;
        }
    });
}

}  // namespace
