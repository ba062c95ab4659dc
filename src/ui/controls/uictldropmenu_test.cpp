/*
 * Drives the drop menu and its toggle with simulated mouse input and messages, and checks what
 * shows from outside: measured sizes, quads in each layer, the list child and the notices to the
 * parent. The menu tests keep to the order the menu needs: press to open, add entries while the
 * list exists, then choose or close. Updates are broadcast by hand, so a test decides when a press
 * may open the list again.
 */
#include "ui/controls/uictldropmenu.h"

#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictldropmenuentry.h"

namespace {

class UiCtlDropMenuTest : public CtlTest {
protected:
    FrameId Menu() {
        // Static, so the pointer given to the menu stays valid after this returns.
        static const UiCtlDropMenuCreate s_create{UiCtlToggleProc, 0};
        return Make(UiCtlDropMenuProc, 0, {0, 0, 24, 24}, reinterpret_cast<uintptr_t>(&s_create), 5);
    }
    static FrameId Button(FrameId menu) {
        FrameId button = 0;
        FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
        return button;
    }
    void Press(FrameId button) { Mouse(button, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, button); }
    static FrameId List(FrameId menu) { return FrameGetChild(menu, CTL_LIST_ENTRIES); }
    // One frame of about a sixtieth of a second. The menu does not read the times; the message
    // alone lifts its mark against reopening.
    static void Update60() {
        const FrameMsgUpdate update{0.016f, 0.016f, 0};
        FrameBroadcastSystemMsg(FRAME_MSG_UPDATE, &update, nullptr);
    }
};

TEST_F(UiCtlDropMenuTest, AToggleMeasuresASquareOfAtMost24) {
    struct Case {
        float w, h, side;
    };
    // The cases let the cap, the width and the height decide in turn, and the last has all three
    // equal.
    const Case cases[] = {{100, 40, 24}, {20, 40, 20}, {40, 16, 16}, {24, 24, 24}};
    for (const Case &c : cases) {
        const FrameId f = Make(UiCtlToggleProc, 0, {0, 0, 10, 10});
        const FrameSize size = FrameGetPreferredSize(f, c.w, c.h);
        EXPECT_FLOAT_EQ(size.w, c.side) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ(size.h, c.side) << c.w << " x " << c.h;
        FrameDestroy(f);
    }
}

TEST_F(UiCtlDropMenuTest, ToggleAsksItsSkinForTheLayersOfItsState) {
    const uint32_t value = 3;
    const FrameId f = Make(UiCtlToggleProc, 0, {0, 0, 24, 24}, reinterpret_cast<uintptr_t>(&value));
    Update();
    EXPECT_EQ(Quads(f, 0).size(), 1u);
    EXPECT_EQ(Quads(f, 1).size(), 1u);
    EXPECT_TRUE(Quads(f, 2).empty());
    FrameSendMsg(f, UI_CTL_TOGGLE_MSG_HOVER_LOOK, FrameMsgFromValue(1), nullptr);
    Update();
    EXPECT_EQ(Quads(f, 2).size(), 1u);  // the hover look
    FrameSendMsg(f, UI_CTL_TOGGLE_MSG_SET_OPEN, FrameMsgFromValue(1), nullptr);
    Update();
    EXPECT_TRUE(Quads(f, 2).empty());  // not while open
    // The toggle took 3 at creation, so sending 3 is no change and returns it, while 4 is a change
    // and returns 0.
    EXPECT_EQ(FrameSendMsg(f, UI_CTL_TOGGLE_MSG_SET_VALUE, FrameMsgFromValue(3), nullptr), 3);
    EXPECT_EQ(FrameSendMsg(f, UI_CTL_TOGGLE_MSG_SET_VALUE, FrameMsgFromValue(4), nullptr), 0);
    // Made without a create param: the value is then 0 and still drawn, but a display has no box.
    const FrameId display = Make(UiCtlToggleProc, UI_CTL_TOGGLE_STYLE_NO_INPUT, {0, 30, 24, 54});
    Update();
    EXPECT_TRUE(Quads(display, 0).empty());
    EXPECT_EQ(Quads(display, 1).size(), 1u);
}

TEST_F(UiCtlDropMenuTest, ChoosingAnEntryClosesTheListAndReportsItsData) {
    const FrameId menu = Menu();
    const FrameId button = Button(menu);
    ASSERT_TRUE(button);
    Press(button);
    ASSERT_TRUE(List(menu));
    // Taking the codes also empties the record, so the checks below see only later notices.
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{UI_CTL_DROP_MENU_NOTIFY_OPENED}));
    // 41 and 42 differ from the item codes 0 and 1, so reporting a code in place of the data would
    // fail the test.
    const UiCtlDropMenuEntryCreate a{41, nullptr, 0, nullptr}, b{42, nullptr, 0, nullptr};
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD, &a, nullptr);
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD_DISABLED, &b, nullptr);
    FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR, nullptr, nullptr);
    const FrameId enabled = CtlFrameListGetItemFrameId(List(menu), 0);
    const FrameId disabled = CtlFrameListGetItemFrameId(List(menu), 1);
    ASSERT_TRUE(enabled && disabled);
    EXPECT_FALSE(FrameIsEnabled(disabled));

    // A disabled entry cannot be chosen.
    Mouse(disabled, FRAME_MSG_MOUSE_UP, 0, {2, 2}, 1);
    // Entries answer the release of the mouse button, unlike the toggle, which answers the press.
    EXPECT_TRUE(List(menu));
    EXPECT_TRUE(TakeNotices().empty());
    Mouse(enabled, FRAME_MSG_MOUSE_UP, 0, {2, 2}, 1);
    EXPECT_FALSE(List(menu));
    EXPECT_EQ(TakeNotices(), (Notices{{UI_CTL_DROP_MENU_NOTIFY_CHOSEN, 41}}));
}

TEST_F(UiCtlDropMenuTest, TheClickThatClosedTheListDoesNotOpenItAgain) {
    const FrameId menu = Menu();
    const FrameId button = Button(menu);
    Press(button);
    ASSERT_TRUE(List(menu));
    // The click on the button takes the focus from the list, which the
    // frame system destroys before the button hears the press.
    FrameDestroy(List(menu));
    // No update has run since the list went, so the mark is still set. The menu refuses and sends
    // the toggle back to closed, which is why the press after the update counts as an opening
    // again.
    Press(button);
    EXPECT_FALSE(List(menu));
    Update60();
    Press(button);
    EXPECT_TRUE(List(menu));
    // Disabling the menu closes the list.
    FrameEnable(menu, 0);
    // The button must be disabled along with the menu, or a press could open a new list.
    EXPECT_FALSE(List(menu));
    EXPECT_FALSE(FrameIsEnabled(button));
}

}  // namespace
