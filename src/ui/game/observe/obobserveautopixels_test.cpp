// The observer's HUD panel drawn into the OpenGL device and read back: the
// panel skin's middle shows through at the panel's resting opacity of 0.7
// over the page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictlsmall.h"
#include "ui/game/observe/obobserveauto.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

// Frame y grows upward and the pixel lookup counts rows from the top, so the height is needed to
// flip y.
constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
// Over black the blend keeps just the skin's share: at 0.7 a channel of 200 shows as 140.
constexpr uint32_t PAGE = 0xFF000000;

// Blends the three colour channels one by one; adding 0.5 rounds to the nearest value before the
// cast cuts the fraction. The top byte of the result is always 0xFF.
uint32_t Over(uint32_t top, float alpha, uint32_t bottom) {
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16}) {
        const float t = float((top >> shift) & 0xFF), b = float((bottom >> shift) & 0xFF);
        out |= uint32_t(t * alpha + b * (1 - alpha) + 0.5f) << shift;
    }
    return out;
}

void ExpectPixel(float x, float y, uint32_t want, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), H - 1 - int(y));
    bool near = true;
    // Allows each colour channel to be off by 4, which absorbs rounding in the blend; the top byte
    // is not compared.
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= 4;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
}

class ObserveAutoPixelTest : public UiPixelTestBase {};

TEST_F(ObserveAutoPixelTest, ThePanelRestsTranslucent) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId panel = 0;
    InContext([&] {
        FrameSetClearColor(PAGE);
        panel = FrameCreate(FrameGetRoot(), 0, 86, ObserveAutoProc, 0, nullptr);
        m_made.push_back(panel);
        FrameSetRect(panel, {100, 100}, {300, 200});
    });
    ASSERT_TRUE(panel);
    Render();
    FrameRect r{};
    InContext([&] { r = FrameGetFrameRect(panel); });
    // The skin index 4 must match the panel parameter that the HUD panel passes to its panel
    // class.
    const uint32_t middle = UiTestCtlArtColor(UiCtlPanelArt(4), UI_TEST_ART_MIDDLE);
    // Below the two check boxes, in the skin's middle.
    ExpectPixel((r.x0 + r.x1) / 2, r.y0 + 30, Over(middle, UI_CTL_FADE_PANEL_REST, PAGE), "the panel");
    // Ten units left of the panel the page must be untouched, which shows the blended colour comes
    // from the panel.
    ExpectPixel(r.x0 - 10, r.y0 + 30, PAGE, "beside the panel");
}

}  // namespace
