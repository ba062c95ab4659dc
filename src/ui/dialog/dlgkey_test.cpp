/*
 * Drives the page through its children's notifications and button clicks, then checks three
 * places: what the page shows, the stored preference and the frame system's remap table. The
 * expected maps start from the default bindings with single entries changed, indexed by key with
 * the action as value. The fixture's helpers stand in for the player, and tests that need a map of
 * their own store it before opening the page.
 */
#include "ui/dialog/dlgkey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "const/programmer/constkey.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frkey.h"
#include "engine/frame/testsupport/frfixture.h"
#include "ui/dialog/testsupport/dlgpagetest.h"
#include "ui/loading/uikeycapture.h"

namespace {

using KeyMap = std::vector<uint32_t>;

// Returns a copy, so a test can change entries to build its expected map.
KeyMap Defaults() {
    const uint32_t *d = ConstKeyGetDefaultBindings();
    return KeyMap(d, d + PREF_KEYS);
}

class DlgKeyTest : public DlgPageTest {
protected:
    FrameId Actions() const { return CtlViewGetPage(Child(DLG_KEY_ACTIONS)); }
    void SelectAction(uint32_t action) const { CtlFrameListSelectItem(Actions(), int32_t(action)); }
    // Sends the notification the capture field would send, so no real key press is needed; -1
    // means no key.
    void Capture(int32_t key) const { Notify(DLG_KEY_CAPTURE, UI_KEY_CAPTURE_NOTIFY_KEY, key); }
    // Both steps are needed: Remove reads the list's selection, while the notification is what
    // enables the button.
    void SelectRow(int32_t row) const {
        CtlListSelect(Child(DLG_KEY_BOUND), row);
        Notify(DLG_KEY_BOUND, CTL_LIST_NOTIFY_SELECTED, row);
    }
    // The keys the bound-key list shows, in order.
    std::vector<uint32_t> Bound() const {
        const FrameId list = Child(DLG_KEY_BOUND);
        std::vector<uint32_t> keys;
        for (uint32_t row = 0; row < CtlListGetCount(list); ++row) {
            CtlListItem item{};
            item.fieldMask = CtlListItem::FIELD_VALUE;
            item.index = row;
            CtlListGetItem(list, &item);
            keys.push_back(item.value);
        }
        return keys;
    }
    static KeyMap Stored() {
        const uint32_t *keys = PrefGetKeys();
        return KeyMap(keys, keys + PREF_KEYS);
    }
    // Reads the frame system's table and not the preference, so comparing both shows that a stored
    // change also reached the remapping.
    static KeyMap Remapped() {
        KeyMap table(PREF_KEYS);
        FrameKeyGetRemapTable(PREF_KEYS, table.data());
        return table;
    }
    // Builds the line with the same ids and parameters as DlgKeyUpdate, so the coded texts can be
    // compared exactly.
    static std::u16string CurrentText(const CodedString *what) {
        return TextEncode(DLG_KEY_TEXT_CURRENT, TEXT_PARAM_CODED1, what, TEXT_PARAM_NONE);
    }
};

TEST_F(DlgKeyTest, OpeningListsEveryActionAndShowsTheFirstWithItsKeys) {
    Open(DlgKeyProc);
    ASSERT_TRUE(page);
    std::vector<int32_t> codes;
    for (FrameId f = FrameGetRelation(Actions(), FRAME_RELATION_FIRST_CHILD, 0); f;
         f = FrameGetRelation(Actions(), FRAME_RELATION_NEXT_CHILD, f))
        codes.push_back(FrameGetChildCode(f));
    // The list is ordered by name, not by action, so the codes are sorted before the ends of the
    // range are checked.
    std::sort(codes.begin(), codes.end());
    ASSERT_EQ(codes.size(), size_t(CONST_KEY_TERM - CONST_KEY_FIRST));
    EXPECT_EQ(codes.front(), int32_t(CONST_KEY_FIRST));
    EXPECT_EQ(codes.back(), int32_t(CONST_KEY_TERM - 1));
    int32_t selected = 0;
    ASSERT_TRUE(CtlFrameListGetSelection(Actions(), &selected));
    EXPECT_EQ(selected, int32_t(CONST_KEY_FIRST));
    EXPECT_EQ(Coded(DLG_KEY_DESCRIPTION), std::u16string(ConstKeyGetDescription(CONST_KEY_FIRST)));
    EXPECT_EQ(Bound(), (std::vector<uint32_t>{21}));
    EXPECT_EQ(Coded(DLG_KEY_CURRENT), Id(DLG_KEY_TEXT_NO_KEY));
    for (int32_t button : {DLG_KEY_ASSIGN, DLG_KEY_REMOVE, DLG_KEY_DEFAULTS, DLG_KEY_UNDO})
        EXPECT_FALSE(Enabled(button)) << button;

    // Another action: its description and its keys.
    SelectAction(147);
    EXPECT_EQ(Coded(DLG_KEY_DESCRIPTION), std::u16string(ConstKeyGetDescription(147)));
    // Two default keys do action 147, and the scan of the map lists them in ascending order.
    EXPECT_EQ(Bound(), (std::vector<uint32_t>{4, 67}));
}

TEST_F(DlgKeyTest, AnActionWhoseNameArrivesTakesItsPlaceInTheSortedList) {
    Open(DlgKeyProc);
    // Headless, the other names stay empty: a named item sorts after them.
    const FrameId item = CtlFrameListGetItemFrameId(Actions(), 200);
    ASSERT_TRUE(item);
    FrameSendMsg(item, CTL_TEXTSEL_MSG_SET_TEXT, u"Zoom", nullptr);
    int32_t last = 0;
    CtlFrameListGetItem(Actions(), CTL_FRAMELIST_LAST, 0, nullptr, &last);
    // Being named isn't enough to move the item. Without this check the test could pass on an item
    // that was last from the start.
    ASSERT_NE(last, 200);
    // The item tells its list the name was decoded; the list tells the page.
    const FrameMsgNotify decoded{item, 200, CTL_TEXTSEL_NOTIFY_DECODED, 0, 0};
    FrameNotifyParent(Child(DLG_KEY_ACTIONS), CTL_FRAMELIST_NOTIFY_ITEM, reinterpret_cast<intptr_t>(&decoded), 0);
    CtlFrameListGetItem(Actions(), CTL_FRAMELIST_LAST, 0, nullptr, &last);
    EXPECT_EQ(last, 200);
}

TEST_F(DlgKeyTest, AssignIsOfferedOnlyForAKeyThatDoesNotAlreadyDoTheAction) {
    Open(DlgKeyProc);
    SelectAction(137);  // key 0 does it by default
    // The cases follow DlgKeyUpdate's tests in turn: no key, the reserved key, a key already on
    // action 137, a key held by action 128, and key 5, which is unbound because it maps to itself.
    const struct {
        int32_t key;
        bool assignable;
        std::u16string current;
    } cases[] = {
        {-1, false, Id(DLG_KEY_TEXT_NO_KEY)},
        {int32_t(DLG_KEY_RESERVED), false, CurrentText(TextEncodeId(DLG_KEY_TEXT_UNBOUND))},
        {0, false, CurrentText(ConstKeyGetName(137))},
        {21, true, CurrentText(ConstKeyGetName(128))},
        {5, true, CurrentText(TextEncodeId(DLG_KEY_TEXT_UNBOUND))},
    };
    for (const auto &c : cases) {
        Capture(c.key);
        EXPECT_EQ(Enabled(DLG_KEY_ASSIGN), c.assignable) << c.key;
        EXPECT_EQ(Coded(DLG_KEY_CURRENT), c.current) << c.key;
    }
    // Capturing keys only previews them; nothing is stored until Assign is clicked.
    EXPECT_EQ(Stored(), Defaults());
}

TEST_F(DlgKeyTest, AssigningAKeyOfAnotherActionMovesItAndReachesTheRemappingAtOnce) {
    Open(DlgKeyProc);
    FrameTestRecorder remapped({FRAME_MSG_KEY_REMAP});
    SelectAction(137);
    // Some text is put in the field first, so that finding it empty after the click proves Assign
    // cleared it.
    CtlEditSetText(Child(DLG_KEY_CAPTURE), u"Q");
    Capture(21);
    Click(DLG_KEY_ASSIGN);
    EXPECT_EQ(Bound(), (std::vector<uint32_t>{0, 21}));
    EXPECT_EQ(CtlEditGetTextLength(Child(DLG_KEY_CAPTURE)), 0u);
    EXPECT_FALSE(Enabled(DLG_KEY_ASSIGN));
    EXPECT_EQ(Coded(DLG_KEY_CURRENT), Id(DLG_KEY_TEXT_NO_KEY));
    KeyMap expected = Defaults();
    // One changed entry is the whole move: key 21 held 128 and now holds 137, so action 128 loses
    // it without a second write.
    expected[21] = 137;
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(Remapped(), expected);
    // One click stores the map once, so the frame system gives one remap notice.
    EXPECT_EQ(remapped.notices.size(), 1u);
    EXPECT_TRUE(Enabled(DLG_KEY_DEFAULTS));
    EXPECT_TRUE(Enabled(DLG_KEY_UNDO));

    // The action that had the key has none left.
    SelectAction(128);
    EXPECT_TRUE(Bound().empty());
}

TEST_F(DlgKeyTest, RemovingTheLastKeyLeavesTheActionWithoutKeysAndTheKeyUnbound) {
    Open(DlgKeyProc);
    // Key 33 isn't on the selected action, so Assign is on. Remove leaves the captured key alone,
    // which is why Assign is still on afterwards.
    Capture(33);
    SelectRow(0);
    EXPECT_TRUE(Enabled(DLG_KEY_REMOVE));
    Click(DLG_KEY_REMOVE);
    EXPECT_TRUE(Bound().empty());
    KeyMap expected = Defaults();
    // An unbound key holds its own number, not zero or a special mark.
    expected[21] = 21;
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(Remapped(), expected);
    // The captured key stays; with the key unbound its line says so.
    EXPECT_TRUE(Enabled(DLG_KEY_ASSIGN));
    Capture(21);
    EXPECT_EQ(Coded(DLG_KEY_CURRENT), CurrentText(TextEncodeId(DLG_KEY_TEXT_UNBOUND)));
    // Row -1 stands for no selection, which has to switch Remove off again.
    SelectRow(-1);
    EXPECT_FALSE(Enabled(DLG_KEY_REMOVE));
}

TEST_F(DlgKeyTest, RestoreDefaultsThenUndoGivesBackThePlayersMap) {
    // The player's map differs from the defaults in three ways: key 21 is unbound, key 5 does
    // action 128 and key 0 does action 200. It is stored before the page opens, so it becomes the
    // state undo returns to.
    KeyMap own = Defaults();
    own[21] = 21;
    own[5] = 128;
    own[0] = 200;
    PrefSetKeys(PREF_KEYS, own.data());
    Open(DlgKeyProc);
    EXPECT_TRUE(Enabled(DLG_KEY_DEFAULTS));
    EXPECT_FALSE(Enabled(DLG_KEY_UNDO));
    // Action 128 is the first one, selected on opening, and in this map only key 5 does it.
    EXPECT_EQ(Bound(), (std::vector<uint32_t>{5}));

    Click(DLG_KEY_DEFAULTS);
    EXPECT_EQ(Stored(), Defaults());
    EXPECT_EQ(Remapped(), Defaults());
    EXPECT_EQ(Bound(), (std::vector<uint32_t>{21}));
    EXPECT_FALSE(Enabled(DLG_KEY_DEFAULTS));
    EXPECT_TRUE(Enabled(DLG_KEY_UNDO));

    // A change after the defaults, then undo: the map as the page opened.
    Capture(7);
    Click(DLG_KEY_ASSIGN);
    // Undo has to take back two changes at once, the restored defaults and the assignment of key
    // 7, as it returns to the opening map and not one step back.
    Click(DLG_KEY_UNDO);
    EXPECT_EQ(Stored(), own);
    EXPECT_EQ(Remapped(), own);
    EXPECT_EQ(Bound(), (std::vector<uint32_t>{5}));
    // The player's map is back, so it differs from the defaults again but no longer from the saved
    // copy.
    EXPECT_TRUE(Enabled(DLG_KEY_DEFAULTS));
    EXPECT_FALSE(Enabled(DLG_KEY_UNDO));
}

}  // namespace
