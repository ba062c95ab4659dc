/*
 * Drives the start button, its pop-up menu and the screen's icons with simulated mouse messages
 * and hand-made notifications, then checks placements, child frames and the notices sent to the
 * parent. The bar tests call MakeBar first and then open the menu by a press or by the toggle
 * message. The menu and its rows are looked up by child code each time, because the menu frame
 * exists only while it is open. The icon tests need no bar: they call GmStartMenuViewNotify on a
 * plain view or create an icon frame directly.
 */
#include "ui/game/hud/gmstartmenubar.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/rtl/rtltime.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grmodel.h"
#include "pref/prapi.h"
#include "ui/game/hud/gmstartmenu.h"
#include "ui/game/testsupport/gmtestparty.h"

namespace {

// Holds the party and the one bar of a test. The bar stays 0 in tests that never call MakeBar,
// which is why TearDown checks it before destroying, and it goes before the party and the base
// fixture do.
class GmStartMenuBarTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        TimeSetContext(0x01DC000000000000ull, 1);
        PrefInitialize();
        party = std::make_unique<GmTestParty>();
        party->Outpost();
    }
    void TearDown() override {
        if (bar && FrameIsValid(bar))
            FrameDestroy(bar);
        party.reset();
        CtlTest::TearDown();
    }
    void MakeBar(FrameRect rect) {
        // Code 110 is the child code under which GmStartMenuViewNotify recognises the start button
        // in the icon test below.
        bar = Make(GmStartMenuBarProc, 0x20, rect, 0, 110);
        Update();
    }
    FrameId Menu() const { return FrameGetChild(bar, GM_START_MENU_BAR_CHILD_MENU); }
    FrameId Row(uint32_t item) const { return FrameGetChild(Menu(), int32_t(item)); }
    // A press toggles: called while the menu is open, this closes it, which the press-drag test
    // relies on.
    void Open() {
        Mouse(bar, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, 1, 1);
        Update();
    }
    // The centre of an item's row in the button's client coordinates.
    FramePoint RowCentre(uint32_t item) const {
        FramePoint pos{};
        FrameSize size{};
        FrameGetPlacement(Row(item), &pos, &size, nullptr, nullptr);
        // The row's placement is relative to the menu, while a drag begun on the button keeps
        // sending its points to the bar, so the centre is mapped from menu to bar coordinates.
        return FrameMapPoint(Menu(), {pos.x + size.w / 2, pos.y + size.h / 2}, bar);
    }
    // Keeps only the choose and drop notices, so that other notices of the bar don't disturb the
    // comparisons.
    Notices Chosen() {
        Notices out;
        for (const auto &n : TakeNotices())
            if (n.first == GM_START_MENU_BAR_NOTIFY_CHOSEN || n.first == GM_START_MENU_BAR_NOTIFY_DROPPED)
                out.push_back(n);
        return out;
    }

    std::unique_ptr<GmTestParty> party;
    FrameId bar = 0;
};

TEST_F(GmStartMenuBarTest, AtTheBottomLeftTheMenuOpensUpwardsWithItemThreeLowest) {
    MakeBar({8, 8, 248, 32});
    Open();
    const FrameId menu = Menu();
    ASSERT_NE(menu, 0u);
    FramePoint pos{};
    FrameSize size{};
    FrameGetPlacement(menu, &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 0);
    // The button is 24 high and y grows upwards, so the menu's bottom edge lies at 24 - 15 = 9 in
    // the button's coordinates.
    EXPECT_FLOAT_EQ(pos.y, 24 - GM_START_MENU_OVERLAP);
    EXPECT_GE(size.w, GM_START_MENU_MIN_WIDTH);
    // Rows stack from the bottom in the menu's order.
    const int32_t *order = nullptr;
    const uint32_t count = GmStartMenuGetOrder(&order);
    // Starts below zero so that the lowest row, at y 0, also passes the strict comparison.
    float lastY = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const FrameId row = FrameGetChild(menu, order[i]);
        // An item of the order may have no row in this party's state; the rows present must still
        // ascend.
        if (!row)
            continue;
        FramePoint at{};
        FrameGetPlacement(row, &at, nullptr, nullptr, nullptr);
        EXPECT_GT(at.y, lastY) << "code " << order[i];
        lastY = at.y;
    }
    FramePoint first{};
    FrameGetPlacement(Row(3), &first, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(first.y, 0);
    // Toggled closed by the key message.
    FrameSendMsg(bar, GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
    EXPECT_EQ(Menu(), 0u);
}

TEST_F(GmStartMenuBarTest, AtTheTopRightTheMenuOpensDownwardsAlignedRight) {
    MakeBar({552, 560, 792, 584});
    FrameSendMsg(bar, GM_START_MENU_BAR_MSG_TOGGLE, nullptr, nullptr);
    Update();
    FramePoint pos{};
    FrameSize size{};
    FrameGetPlacement(Menu(), &pos, &size, nullptr, nullptr);
    // The right edges coincide: a menu 180 wide would start at 240 - 180 = 60 in the button's
    // coordinates.
    EXPECT_FLOAT_EQ(pos.x, 240 - size.w);
    // The menu's top edge is at pos.y + size.h = 15, the overlap measured up from the button's
    // bottom.
    EXPECT_FLOAT_EQ(pos.y, GM_START_MENU_OVERLAP - size.h);
}

TEST_F(GmStartMenuBarTest, PressDragAndReleaseChoosesTheRowUnderThePointer) {
    MakeBar({8, 8, 248, 32});
    Open();
    // Released before moving 4 units: the menu stays.
    Mouse(bar, FRAME_MSG_MOUSE_MOVE, 0, {5, 8}, 1, 1);
    Mouse(bar, FRAME_MSG_MOUSE_UP, 0, {5, 8}, 1, 0);
    EXPECT_NE(Menu(), 0u);
    EXPECT_TRUE(Chosen().empty());
    // Pressed again it closes; a third press opens it and drags into a row.
    Open();
    EXPECT_EQ(Menu(), 0u);
    Open();
    // Taken only now, because the row belongs to the menu just opened; while it is closed there is
    // no row to measure.
    const FramePoint target = RowCentre(12);
    Mouse(bar, FRAME_MSG_MOUSE_MOVE, 0, target, 0, 1);
    Mouse(bar, FRAME_MSG_MOUSE_UP, 0, target, 0, 0);
    EXPECT_EQ(Chosen(), (Notices{{GM_START_MENU_BAR_NOTIFY_CHOSEN, 12}}));
    EXPECT_EQ(Menu(), 0u);
}

TEST_F(GmStartMenuBarTest, ADisabledItemIsGreyAndDoesNothing) {
    party->SetMission(4, 0);  // item 9 wants another mission type
    MakeBar({8, 8, 248, 32});
    Open();
    ASSERT_NE(Row(9), 0u);
    uint32_t grey = 0, normal = 0;
    FrameSendMsg(FrameGetChild(Row(9), GM_START_MENU_ROW_CHILD_NAME), CTLTEXT_MSG_GET_COLOR, nullptr, &grey);
    FrameSendMsg(FrameGetChild(Row(3), GM_START_MENU_ROW_CHILD_NAME), CTLTEXT_MSG_GET_COLOR, nullptr, &normal);
    EXPECT_EQ(grey, GM_START_MENU_COLOR_DISABLED);
    EXPECT_EQ(normal, GM_START_MENU_COLOR_ENABLED);
    // Press and release on a grey row neither choose it nor close the menu.
    Mouse(Row(9), FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, 1, 1);
    Mouse(Row(9), FRAME_MSG_MOUSE_UP, 0, {5, 5}, 1, 0);
    EXPECT_TRUE(Chosen().empty());
    EXPECT_NE(Menu(), 0u);
    // A click on an enabled row chooses it.
    Mouse(Row(3), FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, 1, 1);
    Mouse(Row(3), FRAME_MSG_MOUSE_UP, 0, {5, 5}, 1, 0);
    EXPECT_EQ(Chosen(), (Notices{{GM_START_MENU_BAR_NOTIFY_CHOSEN, 3}}));
}

TEST_F(GmStartMenuBarTest, TheScreenPlacesMovesAndRemovesIconsByTheirNotifications) {
    const FrameId view = Make(FrameDefProc, 0, {0, 0, 800, 600}, 0, 6);
    Update();
    std::vector<uint32_t> ran;
    // The callback is a plain function pointer, so the lambda can't capture; it reaches the local
    // vector through this static pointer.
    static std::vector<uint32_t> *s_ran;
    s_ran = &ran;
    const auto run = [](FrameId, uint32_t item) { s_ran->push_back(item); };
    // Clears any placement of item 4 first. Its icon's child code is 114 + 4 = 118.
    GmStartMenuIconRemove(4, view, 118);
    const GmStartMenuDrop drop{4, {700, 20}};
    EXPECT_TRUE(GmStartMenuViewNotify(view, {0, 110, GM_START_MENU_BAR_NOTIFY_DROPPED,
                                             reinterpret_cast<intptr_t>(&drop), 0}, run));
    const FrameId icon = FrameGetChild(view, 118);
    ASSERT_NE(icon, 0u);
    EXPECT_TRUE(GmStartMenuIconIsPlaced(4));
    // The placement survives in the preference: a new screen restores it.
    FramePosition placed{};
    FrameGetPosition(icon, &placed);
    // Destroying the frame directly, not through GmStartMenuIconRemove, leaves the stored
    // placement for GmStartMenuIconsCreate to read back.
    FrameDestroy(icon);
    GmStartMenuIconsCreate(view);
    FramePosition restored{};
    ASSERT_NE(FrameGetChild(view, 118), 0u);
    FrameGetPosition(FrameGetChild(view, 118), &restored);
    EXPECT_EQ(restored.flags, placed.flags);
    EXPECT_FLOAT_EQ(restored.x1, placed.x1);
    EXPECT_FLOAT_EQ(restored.y0, placed.y0);
    // Clicked it runs its item; moved it is placed anew; dropped on the
    // button it goes.
    GmStartMenuViewNotify(view, {FrameGetChild(view, 118), 118, GM_START_MENU_ICON_NOTIFY_CLICK, 0, 0}, run);
    EXPECT_EQ(ran, (std::vector<uint32_t>{4}));
    const FramePoint moved{10, 10};
    GmStartMenuViewNotify(view, {FrameGetChild(view, 118), 118, GM_START_MENU_ICON_NOTIFY_MOVED,
                                 reinterpret_cast<intptr_t>(&moved), 0}, run);
    FramePosition after{};
    FrameGetPosition(FrameGetChild(view, 118), &after);
    // A point near the lower left corner of the 800 by 600 view must anchor the icon to those two
    // edges.
    EXPECT_EQ(after.flags & (FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM), FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    GmStartMenuViewNotify(view, {FrameGetChild(view, 118), 118, GM_START_MENU_ICON_NOTIFY_REMOVE, 0, 0}, run);
    EXPECT_EQ(FrameGetChild(view, 118), 0u);
    EXPECT_FALSE(GmStartMenuIconIsPlaced(4));
    // Code 113 is neither the button's 110 nor an icon's, which start at 114, so the notification
    // is left to others.
    EXPECT_FALSE(GmStartMenuViewNotify(view, {0, 113, 6, 0, 0}, run));
    FrameDestroy(view);
}

TEST_F(GmStartMenuBarTest, DraggingARowFourUnitsStartsAnItemDrag) {
    MakeBar({8, 8, 248, 32});
    Open();
    const FrameId row = Row(12);
    ASSERT_NE(row, 0u);
    Mouse(row, FRAME_MSG_MOUSE_DOWN, 0, {30, 10}, 1, 1);
    // From x 30 to 33 is 3 units, below the threshold; the next move to 34 makes the 4 that start
    // the drag.
    Mouse(row, FRAME_MSG_MOUSE_MOVE, 0, {33, 10}, 1, 1);
    EXPECT_EQ(FrameGetDragFrame(), 0u) << "3 units are not a drag";
    Mouse(row, FRAME_MSG_MOUSE_MOVE, 0, {34, 10}, 1, 1);
    EXPECT_NE(FrameGetDragFrame(), 0u);
    // Ends the drag and closes its frame, so that neither is left for the following test.
    FrameDragCancel();
    FrameCloseDragFrame();
}

TEST_F(GmStartMenuBarTest, AnIconAnswersItsDragModel) {
    const FrameId icon = Make(GmStartMenuIconProc, 0, {10, 10, 34, 34}, 5, 119);
    EXPECT_EQ(FrameGetPreferredSize(icon, 0, 0).w, 24);
    const GmStartMenuModelMsg request{{24, 24}, {12, 12}};
    HGrModel model = nullptr;
    FrameSendMsg(icon, GM_START_MENU_ICON_MSG_MODEL, &request, &model);
    // A null model is a valid answer while the icon images aren't loaded; a model that is returned
    // belongs to the caller, who closes it.
    if (model)
        HandleClose(HandleToRec(model));
    FrameDestroy(icon);
}

}  // namespace
