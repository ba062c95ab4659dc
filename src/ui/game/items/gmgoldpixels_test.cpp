// The gold display and the gold edit on the OpenGL back-end with the test
// art of the gold icons: platinum and gold icons stand where the layout put
// them, in the colours the art was drawn with, and the platinum icon of a
// small amount is not drawn at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/items/gmgold.h"

namespace {

class GmGoldPixelTest : public UiPixelTestBase {};

// The middle of a child frame.
DlgPixelProbe Middle(const char *what, FrameId frame, uint32_t argb) {
    const FrameRect r = FrameGetFrameRect(frame);
    return DlgPixelAt(what, frame, (r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2, argb);
}

TEST_F(GmGoldPixelTest, GoldIconsShowTheirArtWhereTheLayoutPutsThem) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId large = 0, small = 0, edit = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        large = FrameCreate(FrameGetRoot(), 0, 1, GmGoldProc, 0, nullptr);
        small = FrameCreate(FrameGetRoot(), GM_GOLD_STYLE_LEFT, 2, GmGoldProc, 0, nullptr);
        edit = FrameCreate(FrameGetRoot(), 0, 3, GmGoldEditProc, 0, nullptr);
        for (FrameId f : {large, small, edit})
            m_made.push_back(f);
        FrameSetRect(large, {100, 600}, {300, 32});
        FrameSetRect(small, {100, 500}, {300, 32});
        FrameSetRect(edit, {100, 400}, {178, 24});
        FrameSendMsg(large, GM_GOLD_MSG_AMOUNT, FrameMsgFromValue(1234567), nullptr);
        FrameSendMsg(small, GM_GOLD_MSG_AMOUNT, FrameMsgFromValue(999), nullptr);
    });
    ASSERT_TRUE(large && small && edit);
    Render();

    const uint32_t plat = DATA_SHELL_GOLD_ICON_COLOURS[0], gold = DATA_SHELL_GOLD_ICON_COLOURS[1];
    const FrameId largeGold = FrameGetChild(large, GM_GOLD_CHILD_ICON_GOLD);
    const FrameId largePlat = FrameGetChild(large, GM_GOLD_CHILD_ICON_PLAT);
    const FrameRect l = FrameGetFrameRect(large), lg = FrameGetFrameRect(largeGold), lp = FrameGetFrameRect(largePlat);
    // Right-aligned: the gold icon ends at the right edge, the gold number
    // and a gap stand between it and the platinum icon, the platinum number
    // left of that.
    const FrameRect ln = FrameGetFrameRect(FrameGetChild(large, GM_GOLD_CHILD_NUM_GOLD));
    const FrameRect lq = FrameGetFrameRect(FrameGetChild(large, GM_GOLD_CHILD_NUM_PLAT));
    EXPECT_FLOAT_EQ(lg.x1, l.x1);
    EXPECT_FLOAT_EQ(ln.x1, lg.x0);
    EXPECT_GT(ln.x1 - ln.x0, 0);
    EXPECT_FLOAT_EQ(lp.x1 + 4, ln.x0);
    EXPECT_FLOAT_EQ(lq.x1, lp.x0);
    const FrameRect s = FrameGetFrameRect(small), sg = FrameGetFrameRect(FrameGetChild(small, GM_GOLD_CHILD_ICON_GOLD));
    DlgPixelCheck({
        Middle("gold icon", largeGold, gold),
        Middle("platinum icon", largePlat, plat),
        Middle("gold icon, left-aligned 999", FrameGetChild(small, GM_GOLD_CHILD_ICON_GOLD), gold),
        // Left-aligned without platinum: nothing but the number before the
        // gold icon; the screen shows left of the display.
        {"left of the 999 display", int(s.x0) - 8, int(UI_PIXEL_TEST_HEIGHT) - int((s.y0 + s.y1) / 2),
         DLG_PIXEL_SCREEN},
        Middle("gold edit, gold icon", FrameGetChild(edit, GM_GOLD_EDIT_CHILD_ICON_GOLD), gold),
        Middle("gold edit, platinum icon", FrameGetChild(edit, GM_GOLD_EDIT_CHILD_ICON_PLAT), plat),
    });
    EXPECT_LT(sg.x0, s.x0 + 64);  // the number and then the icon, from the left
}

}  // namespace
