// The promotion page drawn by the running frame system into the OpenGL
// device and read back, with the data tool's art packed into the default
// archive: the banner strip across the top of the sheet.
#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/store/storepromo.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t W = UI_PIXEL_TEST_WIDTH;
constexpr uint32_t PROMO_BANNER_ART = 341300;

bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 3)
            return false;
    return true;
}

class StorePromoPixelTest : public UiPixelTestBase {};

TEST_F(StorePromoPixelTest, DrawsTheBannerStripOverTheBody) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    InContext([&] {
        m_made.push_back(FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 15, StorePromoPageProc, 0, nullptr));
    });
    Render();
    // The strip is a quarter of the sheet's width high; the headline, price
    // line and continue area stand right of x = 400 or below y = 100.
    const float strip = float(W) * 256 / 1024;
    const uint32_t banner = UiPixelArtOverBlack(PROMO_BANNER_ART, 0.5f, 0.5f);
    for (const auto &p : {std::pair<int, int>{420, 60}, std::pair<int, int>{600, int(strip * 0.6f)}}) {
        const uint32_t got = At(p.first, p.second);
        EXPECT_TRUE(Near(got, banner)) << "pixel (" << p.first << ", " << p.second << ") is " << std::hex << got
                                       << ", expected " << banner;
    }
}

}  // namespace
