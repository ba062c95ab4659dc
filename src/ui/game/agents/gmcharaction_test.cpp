/*
 * Drives the action button with synthetic mouse messages and checks the menu, the highlight and
 * the notices its parent hears. Each test makes a button from an action mask, presses it to open
 * the menu, then clicks or drags. Layout has to run after the press, because entry rectangles are
 * read from the open menu. Points go to the button in its client coordinates, whereas the list
 * reports rectangles in root coordinates, so the helpers convert between them.
 */
#include "ui/game/agents/gmcharaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"

namespace {

class GmCharActionTest : public CtlTest {
protected:
    // The create struct may live on this stack frame because the button copies the mask and the
    // name while it is created. The rectangle is 60 by 20 and starts at y 300, which leaves room
    // below for the menu.
    FrameId MakeButton(uint32_t actions, const char16_t *name = u"Aldo") {
        const GmCharActionCreate create{actions, name};
        const FrameId id = Make(GmCharActionProc, 0, {100, 300, 160, 320}, reinterpret_cast<uintptr_t>(&create));
        Update();
        return id;
    }
    // The choices the parent heard (the button's own clicks left out).
    Notices Chosen() {
        Notices out;
        for (const auto &n : TakeNotices())
            if (n.first == GM_CHAR_ACTION_NOTIFY_CHOSEN)
                out.push_back(n);
        return out;
    }
    static FrameId Menu(FrameId button) { return FrameGetChild(button, GM_CHAR_ACTION_CHILD_MENU); }
    // The update after the press lets the pending layout place the new menu; entry positions mean
    // nothing before that.
    void Press(FrameId button, FramePoint at) {
        Mouse(button, FRAME_MSG_MOUSE_DOWN, 0, at, 1, 1);
        Update();
    }
    // The centre of an entry in the button's client coordinates.
    static FramePoint EntryCentre(FrameId button, int32_t code) {
        // The reverse of the mapping in GmCharActionHitItem: from the root (0) into the button. It
        // needs an open menu.
        const FrameRect r = CtlFrameListGetItemRect(Menu(button), code);
        const FramePoint root{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
        return FrameMapPoint(0, root, button);
    }
    // Collects the item codes in list order, which are action indices, with the same first/after
    // walk the hit test uses.
    static std::vector<int32_t> EntryCodes(FrameId menu) {
        std::vector<int32_t> codes;
        FrameId item = 0;
        int32_t code = 0;
        for (CtlFrameListGetItem(menu, CTL_FRAMELIST_FIRST, 0, &item, &code); item;
             CtlFrameListGetItem(menu, CTL_FRAMELIST_AFTER, code, &item, &code))
            codes.push_back(code);
        return codes;
    }
    // Child 0 of an entry is its label. The coded text is returned, so it can be compared with
    // TextEncode directly.
    static std::u16string EntryText(FrameId menu, int32_t code) {
        const FrameId text = FrameGetChild(CtlFrameListGetItemFrameId(menu, code), 0);
        TArray<char16_t> coded;
        FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    static uint32_t EntryColour(FrameId menu, int32_t code) {
        uint32_t argb = 0;
        FrameSendMsg(FrameGetChild(CtlFrameListGetItemFrameId(menu, code), 0), CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
        return argb;
    }
};

// 0x05 has bits 0 and 2 set, so entries 0 and 2 appear with texts 443 and 440, and action 1 leaves
// no gap entry.
TEST_F(GmCharActionTest, MaskGivesOneEntryPerBitWithTheNameAsParameter) {
    const FrameId button = MakeButton(0x05);
    Press(button, {5, 5});
    const FrameId menu = Menu(button);
    ASSERT_NE(menu, 0u);
    EXPECT_EQ(EntryCodes(menu), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(EntryText(menu, 0), std::u16string(TextEncode(443, TEXT_PARAM_STR1, u"Aldo", TEXT_PARAM_NONE)));
    EXPECT_EQ(EntryText(menu, 2), std::u16string(TextEncode(440, TEXT_PARAM_STR1, u"Aldo", TEXT_PARAM_NONE)));
    // Dropped directly below the button.
    const FrameRect menuRect = FrameGetFrameRect(menu);
    const FrameRect buttonRect = FrameGetClientRect(button);
    // Y grows upwards: the menu's upper edge y1 meets the button's lower edge y0. The menu is
    // placed relative to the button, hence the comparison with the client rectangle.
    EXPECT_FLOAT_EQ(menuRect.y1, buttonRect.y0);
    EXPECT_FLOAT_EQ(menuRect.x0, buttonRect.x0);
}

TEST_F(GmCharActionTest, CreateParamDecidesEnablingNameAndMenu) {
    const FrameId bare = Make(GmCharActionProc, 0, {0, 0, 60, 20});
    EXPECT_FALSE(FrameIsEnabled(bare));
    // 0x40 is bit 6, one past the last action. A create param is present, so the button is
    // enabled, but the masked value is 0 and a press opens nothing.
    const FrameId none = MakeButton(0x40, u"Nobody");
    EXPECT_TRUE(FrameIsEnabled(none));
    Press(none, {5, 5});
    EXPECT_EQ(Menu(none), 0u) << "no action among bits 0..5";
    // 25 letters go into 20 units, so 19 letters up to "s" remain beside the terminator.
    const FrameId longName = MakeButton(0x01, u"Abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(std::u16string(GmCharActionGetName(longName)), u"Abcdefghijklmnopqrs");
}

TEST_F(GmCharActionTest, ClickOnEntryChoosesAndCloses) {
    const FrameId button = MakeButton(0x3F);
    Press(button, {5, 5});
    // Released where it was pressed, so the drag flag is still false.
    Mouse(button, FRAME_MSG_MOUSE_UP, 0, {5, 5}, 1, 0);
    EXPECT_NE(Menu(button), 0u) << "a release without a drag leaves the menu open";
    const FrameId entry = CtlFrameListGetItemFrameId(Menu(button), 3);
    // An entry reacts to the release alone; no press on it is needed first.
    Mouse(entry, FRAME_MSG_MOUSE_UP, 0, {2, 2}, 1, 0);
    EXPECT_EQ(Chosen(), (Notices{{GM_CHAR_ACTION_NOTIFY_CHOSEN, 3}}));
    EXPECT_EQ(Menu(button), 0u);
    // A second press toggles.
    Press(button, {5, 5});
    ASSERT_NE(Menu(button), 0u);
    Press(button, {5, 5});
    EXPECT_EQ(Menu(button), 0u);
}

TEST_F(GmCharActionTest, DragHighlightsAfterFourUnitsAndReleaseChooses) {
    const FrameId button = MakeButton(0x05);
    Press(button, {5, 15});
    const FrameId menu = Menu(button);
    ASSERT_NE(menu, 0u);
    // Taken once the menu is laid out. The entry lies below the button, more than 4 units from the
    // press at y 15, so one move there starts the drag.
    const FramePoint entry2 = EntryCentre(button, 2);
    // 3 units from the press: nothing yet, even over nothing.
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 0, {5, 12}, 1, 1);
    // From y 15 to 12 is 3 units, and 9 is below the threshold of 16.
    EXPECT_EQ(GmCharActionGetHighlighted(button), GM_CHAR_ACTION_NONE);
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 0, entry2, 0, 1);
    EXPECT_EQ(GmCharActionGetHighlighted(button), 2u);
    EXPECT_EQ(EntryColour(menu, 2), GM_CHAR_ACTION_ITEM_COLOR_HIGHLIGHT);
    // The other entry is checked too, to show that a single entry lights up.
    EXPECT_EQ(EntryColour(menu, 0), GM_CHAR_ACTION_ITEM_COLOR);
    // Outside every entry the highlight clears, and a release there sends nothing.
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 0, {500, 500}, 0, 1);
    EXPECT_EQ(GmCharActionGetHighlighted(button), GM_CHAR_ACTION_NONE);
    EXPECT_EQ(EntryColour(menu, 2), GM_CHAR_ACTION_ITEM_COLOR);
    Mouse(button, FRAME_MSG_MOUSE_UP, 0, {500, 500}, 0, 0);
    EXPECT_TRUE(Chosen().empty());
    // The same frame, not a reopened one: a release outside the entries leaves the menu alone.
    EXPECT_EQ(Menu(button), menu);
    // Held again from the press point, a release over an entry chooses it.
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 0, EntryCentre(button, 0), 0, 1);
    // No new press was sent, so the drag from the first press still counts and this release
    // chooses entry 0.
    Mouse(button, FRAME_MSG_MOUSE_UP, 0, EntryCentre(button, 0), 0, 0);
    EXPECT_EQ(Chosen(), (Notices{{GM_CHAR_ACTION_NOTIFY_CHOSEN, 0}}));
}

// A single entry is used so that no neighbour can claim the points on its upper edges.
TEST_F(GmCharActionTest, HitTestIsHalfOpen) {
    const FrameId button = MakeButton(0x01);
    EXPECT_EQ(GmCharActionHitItem(button, {5, 5}), GM_CHAR_ACTION_NONE) << "no menu";
    Press(button, {5, 5});
    const FrameRect r = CtlFrameListGetItemRect(Menu(button), 0);
    const FramePoint low = FrameMapPoint(0, {r.x0, r.y0}, button);
    const FramePoint high = FrameMapPoint(0, {r.x1, r.y1}, button);
    EXPECT_EQ(GmCharActionHitItem(button, low), 0u);
    // One coordinate at a time is put on the upper edge while the other stays on the included
    // lower edge, so each bound is tested alone.
    EXPECT_EQ(GmCharActionHitItem(button, {high.x, low.y}), GM_CHAR_ACTION_NONE);
    EXPECT_EQ(GmCharActionHitItem(button, {low.x, high.y}), GM_CHAR_ACTION_NONE);
}

}  // namespace
