// The letterbox bars on the OpenGL back-end: black over the whole width, as
// high as the bar height of the test screen, over a background of a known
// colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/game/gmcinematic.h"
#include "ui/game/neighbours/gmnbhud.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

// The background is blue so that a black pixel can only come from a bar.
constexpr uint32_t BLUE = 0xFF0000FF, BLACK = 0xFF000000;
constexpr int32_t BACKGROUND_CODE = 50;

class GmCinematicPixelTest : public UiPixelTestBase {
protected:
    // Drops the colour the test registered, so that it does not carry over into another test.
    void ReleaseServices() override { GmNbHudClearColours(); }
};

TEST_F(GmCinematicPixelTest, TheBarsCoverTheirComputedHeightsOverTheWorld) {
    // Without a usable OpenGL context there are no pixels to read, so this comes before any frame
    // is made.
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    InContext([&] {
        GmNbHudSetColour(BACKGROUND_CODE, BLUE);
        const FrameId background =
            FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, BACKGROUND_CODE, GmNbHudProc, 0, nullptr);
        m_made.push_back(background);
        // The bars are a child of the background and fill it, so they are drawn over the blue.
        FrameCreate(background, FRAME_STYLE_FILL_PARENT, 1, GmCinematicProc, 0, nullptr);
        const uint32_t on = 1;
        // The bars are switched on by broadcast, before the one render that is probed.
        FrameBroadcastMsg(GM_CINEMATIC_MSG_BARS, &on, nullptr);
    });
    Render();
    const int w = int(UI_PIXEL_TEST_WIDTH), h = int(UI_PIXEL_TEST_HEIGHT);
    const float bar = GmCinematicBarHeight(float(w), float(h));
    ASSERT_GT(bar, 100.0f);  // 1024 x 768: about 107.2
    // Rows two pixels inside and outside each bar's edge.
    const int topInside = int(std::floor(bar)) - 2, topOutside = int(std::ceil(bar)) + 2;
    // Mirrors the rows from the bottom: at height 768, row 105 becomes 662 and row 110 becomes
    // 657, either side of the edge at 660.8.
    const int bottomInside = h - topInside - 1, bottomOutside = h - topOutside - 1;
    struct Probe {
        const char *what;
        int y;
        uint32_t argb;
    } probes[] = {
        {"top bar's top row", 0, BLACK},
        {"top bar's lowest rows", topInside, BLACK},
        {"below the top bar", topOutside, BLUE},
        {"the middle", h / 2, BLUE},
        {"above the bottom bar", bottomOutside, BLUE},
        {"bottom bar's highest rows", bottomInside, BLACK},
        {"bottom bar's bottom row", h - 1, BLACK},
    };
    // Each row is read at the left edge, the middle and the right edge, with alpha forced to full
    // so that only the colour counts.
    for (const Probe &p : probes)
        for (int x : {0, w / 2, w - 1})
            EXPECT_EQ(At(x, p.y) | 0xFF000000, p.argb) << p.what << " at " << x << ", " << p.y << std::hex << " "
                                                       << At(x, p.y);
}

}  // namespace
