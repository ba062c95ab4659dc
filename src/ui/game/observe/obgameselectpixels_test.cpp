// The observer browser without matches drawn into the OpenGL device and read
// back: its no-match view wears the panel skin's middle where the list would
// be, and the page shows beside the browser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/controls/uictlbtn.h"
#include "ui/game/observe/obgameselect.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

// Used to flip rows: frame coordinates grow upward, while the pixel lookup counts rows from the
// top.
constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t PAGE = 0xFF204060;

// Compares the three low colour bytes, each with a tolerance of 3, and ignores the top byte. Frame
// y 0 is looked up in row H - 1.
void ExpectPixel(float x, float y, uint32_t want, const std::string &what) {
    const uint32_t got = UiPixelTestBase::At(int(x), H - 1 - int(y));
    bool near = true;
    for (int shift : {0, 8, 16})
        near = near && std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) <= 3;
    EXPECT_TRUE(near) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
}

class ObGameSelectPixelTest : public UiPixelTestBase {};

TEST_F(ObGameSelectPixelTest, WithoutMatchesTheNoMatchPanelFillsTheList) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId browser = 0;
    InContext([&] {
        FrameSetClearColor(PAGE);
        browser = FrameCreate(FrameGetRoot(), 0, 26, ObGameSelectProc, 0, nullptr);
        m_made.push_back(browser);
        FrameSetRect(browser, {100, 100}, {400, 500});
        // No match was published, so this update leaves the browser in its no-match view before
        // the frame is drawn.
        FrameBroadcastMsg(UI_MSG_OBSERVE_GAMES_UPDATED, nullptr, nullptr);
    });
    ASSERT_TRUE(browser);
    Render();
    FrameRect empty{};
    InContext([&] { empty = FrameGetFrameRect(FrameGetChild(browser, OB_SELECT_CHILD_EMPTY)); });
    // With more than 100 units of height, the sample a quarter of the way up lies over 25 units
    // from the lower edge, away from the skin's border.
    ASSERT_GT(empty.y1 - empty.y0, 100);
    const uint32_t panel = UiTestCtlArtColor(UiCtlPanelArt(0), UI_TEST_ART_MIDDLE);
    const float x = (empty.x0 + empty.x1) / 2;
    ExpectPixel(x, empty.y0 + (empty.y1 - empty.y0) / 4, panel, "the no-match panel");
    // The browser starts at x 100, so x 90 must still show the page colour.
    ExpectPixel(90, 300, PAGE, "left of the browser");
}

}  // namespace
