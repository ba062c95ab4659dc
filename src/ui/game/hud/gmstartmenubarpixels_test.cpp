// The start menu on the OpenGL back-end with the test art of its
// background: with the button at the bottom left of the screen the menu
// stands above it, from the button's left edge, and nothing of it below.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/hud/gmstartmenubar.h"

namespace {

class GmStartMenuBarPixelTest : public UiPixelTestBase {};

TEST_F(GmStartMenuBarPixelTest, AtTheBottomLeftTheMenuOpensUpwards) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId bar = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        bar = FrameCreate(FrameGetRoot(), 0x20, 110, GmStartMenuBarProc, 0, nullptr);
        m_made.push_back(bar);
        FrameSetRect(bar, {8, 8}, {240, 24});
    });
    ASSERT_TRUE(bar);
    Render();
    InContext([&] { FrameSendMsg(bar, GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr); });
    Render();
    const FrameId menu = FrameGetChild(bar, GM_START_MENU_BAR_CHILD_MENU);
    ASSERT_NE(menu, 0u);
    const FrameRect m = FrameGetFrameRect(menu);
    const FrameRect b = FrameGetFrameRect(bar);
    // Upwards from the button, overlapping it, aligned to its left edge.
    EXPECT_FLOAT_EQ(m.x0, b.x0);
    EXPECT_FLOAT_EQ(m.y0, b.y1 - GM_START_MENU_OVERLAP);
    EXPECT_GT(m.y1, b.y1 + 100);
    const uint32_t background = DataShellHudStatusColour(DATA_SHELL_HUDSTATUS_ART_MENU, 0);
    const float h = m.y1 - m.y0;
    DlgPixelCheck({
        DlgPixelAt("menu's left edge, half way up", menu, 2, h / 2, background),
        DlgPixelAt("menu's left edge, near its top", menu, 2, 6, background),
        // Below the button there is nothing but the screen.
        {"below the button", int(b.x0) + 20, int(UI_PIXEL_TEST_HEIGHT) - int(b.y0) + 4, DLG_PIXEL_SCREEN},
    });
}

}  // namespace
