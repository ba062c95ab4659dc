/*
 * Drives the picker with item-client messages, button clicks and row notifications, then checks
 * the notices its parent receives, the frame tree and the state of the rows. The fixture sets
 * preferences, items and bags before a test calls Open, because the picker reads them while it is
 * created. A small row procedure records what the picker sends to each row, and a filter backed by
 * a changeable list decides which items are hidden.
 */
#include "ui/game/vendors/vninventory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frform.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include "ksdata/datashell.h"
#include "pref/prapi.h"

namespace {

constexpr uint32_t PLAYER = 3, ME = 7, INV = 60, OTHER_INV = 61;
// Ids of the bag items themselves; the messages below put items into a bag by this id, while the
// picker works with slot numbers.
constexpr uint32_t EQUIP = 70, PACK = 71, BELT = 72, POUCH = 73;
constexpr uint32_t SWORD = 900, HELM = 901, APPLE = 902, ROPE = 903, GEM = 904, BUNDLE = 905, COIN = 906;
// TYPE_UNLISTED has to match the data type AddRow skips; the other two only have to differ from
// it.
constexpr uint8_t TYPE_WEAPON = 2, TYPE_UNLISTED = 6, TYPE_OTHER = 10;
// Item-client messages.
constexpr uint32_t MSG_PLACE = 321, MSG_BAG = 322, MSG_INVENTORY = 327, MSG_MOVE = 334, MSG_TAKE_OUT = 336,
                   MSG_BAG_GONE = 337;
constexpr uint32_t BAG_CARRIED = 1, BAG_EQUIPMENT = 2;

// A stand-in row: remembers its item and whether it is selected.
std::map<FrameId, uint32_t> s_rowItems;
// Both maps are keyed by row frame and emptied on destroy, so a reused frame id does not inherit
// old state. Reading an unseen frame gives false.
std::map<FrameId, bool> s_rowSelected;

int32_t RowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // The param word is the address of the picker's create record, which is read here and not
        // kept.
        const auto *create = reinterpret_cast<const VnInventoryRowCreate *>(*static_cast<const uintptr_t *>(msg));
        s_rowItems[id] = create ? create->itemId : 0;
        // Create and destroy break out of the switch, so they still reach FrameDefProc; the
        // messages answered here return 0 at once.
        break;
    }
    case FRAME_MSG_DESTROY:
        s_rowItems.erase(id);
        s_rowSelected.erase(id);
        break;
    case FRAME_MSG_MEASURE: {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = 200;
        m->size[1] = 20;
        return 0;
    }
    case VN_INV_ROW_MSG_UNSELECT:
    case VN_INV_ROW_MSG_SELECT:
        s_rowSelected[id] = hdr->msgId == VN_INV_ROW_MSG_SELECT;
        return 0;
    // Writes the item id as the record's first word, which Selected() reads back through the
    // notification.
    case VN_INV_ROW_MSG_GET_RECORD:
        if (out)
            *static_cast<uint32_t *>(out) = s_rowItems[id];
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

// Hides the items whose id is in the set.
std::vector<uint32_t> s_hidden;
uint32_t Filter(uint32_t itemId, uint32_t param) {
    // Proves that the filterParam given in Open comes through unchanged on each call.
    EXPECT_EQ(param, 77u);
    for (uint32_t h : s_hidden)
        if (h == itemId)
            return 1;
    return 0;
}

class VnInventoryTest : public CtlTest {
protected:
    // Order matters: the preference store comes before the flags, the item messages are registered
    // before they are sent, and each bag exists before items are placed in it.
    void SetUp() override {
        CtlTest::SetUp();
        TimeSetContext(0x01DC000000000000ull, 1);  // the preference store stamps its changes
        PrefInitialize();
        s_hidden.clear();
        world = std::make_unique<CharCliTestWorld>();
        ItemCliMsgRegister();
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        m_formPath = FrameTestFormPath("vninventory");
        ASSERT_TRUE(DataFormWrite(m_formPath, forms));
        // Loaded before Open, since the picker asks for its form by name while it is created.
        FrameLoadFormFile(m_formPath.c_str());
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        world->EnterControlled(ME, PLAYER);
        // The items have to be known to the client first, as AddRow lists no item that fails
        // validation.
        for (uint32_t item : {SWORD, HELM})
            CharCliTestAddItem(item, TYPE_WEAPON);
        for (uint32_t item : {APPLE, ROPE, GEM, COIN})
            CharCliTestAddItem(item, TYPE_OTHER);
        CharCliTestAddItem(BUNDLE, TYPE_UNLISTED);
        // Carried bags 0 and 1 are shown, bag 2 is kept hidden.
        PrefSetFlag(VnBagSelectPrefFlag(0), 1);
        PrefSetFlag(VnBagSelectPrefFlag(1), 1);
        PrefSetFlag(VnBagSelectPrefFlag(2), 0);
        Item(MSG_INVENTORY, {INV, 0});
        Item(MSG_BAG, {INV, BAG_EQUIPMENT, 0, EQUIP, 9, 0});
        Item(MSG_BAG, {INV, BAG_CARRIED, 0, PACK, 10, 0});
        Item(MSG_BAG, {INV, BAG_CARRIED, 1, BELT, 5, 0});
        Item(MSG_BAG, {INV, BAG_CARRIED, 2, POUCH, 5, 0});
        // The sword is worn; the pack holds an apple, a bundle and rope;
        // the belt a gem; the pouch a coin.
        Item(MSG_PLACE, {INV, SWORD, PACK, 0});
        // The sword enters the pack and then moves to the equipment bag, so it ends up worn and
        // leaves no row in the pack.
        Item(MSG_MOVE, {INV, SWORD, EQUIP, 0});
        Item(MSG_PLACE, {INV, APPLE, PACK, 1});
        Item(MSG_PLACE, {INV, BUNDLE, PACK, 2});
        Item(MSG_PLACE, {INV, ROPE, PACK, 3});
        Item(MSG_PLACE, {INV, GEM, BELT, 0});
        Item(MSG_PLACE, {INV, COIN, POUCH, 0});
    }
    void TearDown() override {
        // A test may have destroyed the picker already, hence the validity check. It goes before
        // the wire and the world whose items it lists.
        if (picker && FrameIsValid(picker))
            FrameDestroy(picker);
        wire.reset();
        world.reset();
        FrameFormReset();
        std::remove(std::string(m_formPath.begin(), m_formPath.end()).c_str());
        CtlTest::TearDown();
    }
    void Item(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, id, values)));
    }
    // The default style starts with the worn items shown; passing 0 starts with them hidden. The
    // record may be local, as the picker copies what it needs.
    FrameId Open(uint32_t bagSelectStyles = VN_BAG_SELECT_STYLE_EQUIPPED) {
        const VnPlayerInventoryCreate create{bagSelectStyles, Filter, 77, RowProc};
        picker = Make(VnPlayerInventoryProc, 0, {0, 0, 300, 400}, reinterpret_cast<uintptr_t>(&create));
        return picker;
    }
    // The item whose row the picker last reported selected (0: none).
    uint32_t Selected() {
        // UINT32_MAX means that no selection was reported at all, as opposed to 0 for a reported
        // empty selection. The last notice wins. Its param points into the live picker, so this
        // must not run over notices from a destroyed one.
        uint32_t selected = UINT32_MAX;
        for (const CtlTestNotice &n : notices)
            if (n.childId == picker && n.code == VN_INV_NOTIFY_SELECTED)
                selected = n.param1 ? *reinterpret_cast<const uint32_t *>(n.param1) : 0;
        return selected;
    }
    // Collects the items in the order their rows were added, which shows the order of the groups
    // as well.
    std::vector<uint32_t> Added() {
        std::vector<uint32_t> added;
        for (const CtlTestNotice &n : notices)
            if (n.childId == picker && n.code == VN_INV_NOTIFY_ADDED)
                added.push_back(uint32_t(n.param1));
        return added;
    }
    FrameId Row(uint32_t item) const {
        FrameId row = 0;
        FrameSendMsg(picker, VN_INV_MSG_GET_ROW, reinterpret_cast<const void *>(uintptr_t(item)), &row);
        return row;
    }
    bool RowShown(uint32_t item) const {
        bool shown = false;
        FrameSendMsg(picker, VN_INV_MSG_IS_SHOWN, reinterpret_cast<const void *>(uintptr_t(item)), &shown);
        return shown;
    }
    FrameId BagSelect() const { return FrameGetChild(picker, VN_INV_CHILD_BAG_SELECT); }
    FrameId Button(uint32_t slot) const { return FrameGetChild(BagSelect(), int32_t(slot)); }
    bool Checked(uint32_t slot) const {
        bool checked = false;
        FrameSendMsg(BagSelect(), VN_BAG_SELECT_MSG_IS_CHECKED, reinterpret_cast<const void *>(uintptr_t(slot)),
                     &checked);
        return checked;
    }
    // Sends a real click, so the test covers the whole path from button to strip to picker.
    void Toggle(uint32_t slot) { FrameSendMsg(Button(slot), CTLBTN_MSG_CLICK, nullptr, nullptr); }
    FrameId Page() const { return CtlViewGetPage(FrameGetChild(picker, VN_INV_CHILD_LIST)); }
    // Takes a sub-list code, not a slot: bag 0 is 8.
    bool GroupShown(int32_t listCode) const { return CtlFrameListIsItemShown(Page(), listCode); }
    std::u16string Header(int32_t code) const {
        TArray<char16_t> out;
        FrameSendMsg(FrameGetChild(Page(), code), CTLTEXT_MSG_GET_TEXT, nullptr, &out);
        // Drops one trailing terminator if the returned count includes it, so the result compares
        // equal to a plain string.
        return std::u16string(out.Ptr(), out.Count() && !out.Ptr()[out.Count() - 1] ? out.Count() - 1 : out.Count());
    }
    // A row's notification as its sub-list passes it on.
    void RowNotify(uint32_t item, int32_t code) { FrameNotifyParent(Row(item), code, 0, 0); }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    std::u16string m_formPath;
    FrameId picker = 0;
};

TEST_F(VnInventoryTest, ListsTheEquippedItemsThenTheCarriedBagsAndSelectsTheFirst) {
    Open();
    // The coin is reported although its pouch starts hidden: rows are added whether or not their
    // group is shown.
    EXPECT_EQ(Added(), (std::vector<uint32_t>{SWORD, APPLE, ROPE, GEM, COIN}));  // no bundle: data type 6
    EXPECT_FALSE(Row(BUNDLE));
    EXPECT_EQ(Selected(), SWORD);
    EXPECT_TRUE(s_rowSelected[Row(SWORD)]);
    EXPECT_EQ(FrameGetParent(Row(SWORD)), FrameGetChild(Page(), VN_INV_CODE_LIST_EQUIPPED));
    EXPECT_EQ(FrameGetParent(Row(GEM)), FrameGetChild(Page(), 1 + 8));
    const struct {
        uint32_t slot;
        bool checked;
        int32_t list;
    } groups[] = {{VN_INV_GROUP_EQUIPPED, true, 7}, {0, true, 8}, {1, true, 9}, {2, false, 10}, {3, false, 11}};
    // Button and group must agree from the start, as the picker copies its visibility from the
    // buttons.
    for (const auto &g : groups) {
        SCOPED_TRACE(g.slot);
        EXPECT_EQ(Checked(g.slot), g.checked);
        EXPECT_EQ(GroupShown(g.list), g.checked);
    }
    EXPECT_FALSE(FrameIsEnabled(Button(3)));  // no bag there
    EXPECT_EQ(Header(VN_INV_CODE_HEADER_EQUIPPED), std::u16string(TextEncodeId(VN_INV_TEXT_EQUIPPED)));
    // Without the equipped style the worn items start hidden: the pack's
    // first item is selected.
    FrameDestroy(picker);
    // Clears the notices of the destroyed picker, whose selection params point into memory that is
    // gone.
    TakeNotices();
    Open(0);
    EXPECT_EQ(Selected(), APPLE);
}

TEST_F(VnInventoryTest, HidingTheSelectedGroupMovesTheSelectionOnOrBackOrToNone) {
    Open();
    // The rope is the pack's last row, so hiding the pack has to look in the following groups.
    RowNotify(ROPE, VN_INV_ROW_NOTIFY_CLICK);
    EXPECT_EQ(Selected(), ROPE);
    EXPECT_FALSE(s_rowSelected[Row(SWORD)]);
    Toggle(0);  // the pack hidden: on to the belt
    EXPECT_FALSE(Checked(0));
    EXPECT_FALSE(GroupShown(8));
    EXPECT_EQ(PrefGetFlag(VnBagSelectPrefFlag(0)), 0u);
    EXPECT_EQ(Selected(), GEM);
    Toggle(1);  // the belt hidden: nothing after it is shown, back to the sword
    EXPECT_EQ(Selected(), SWORD);
    Toggle(VN_INV_GROUP_EQUIPPED);
    // The pouch is still hidden by its preference, so no shown group is left to take the
    // selection.
    EXPECT_EQ(Selected(), 0u);
    Toggle(2);  // a group shown while nothing is selected gives its first row
    EXPECT_EQ(PrefGetFlag(VnBagSelectPrefFlag(2)), 1u);
    EXPECT_EQ(Selected(), COIN);
    // A double click activates; removing the selected item moves on first.
    Toggle(0);
    // Showing the pack again leaves the coin selected. The notices are cleared so that the next
    // check sees the activation alone, with no selection change beside it.
    TakeNotices();
    RowNotify(APPLE, VN_INV_ROW_NOTIFY_DOUBLE_CLICK);
    EXPECT_EQ(TakeNotices(), (Notices{{VN_INV_NOTIFY_ACTIVATE, APPLE}}));
    RowNotify(APPLE, VN_INV_ROW_NOTIFY_CLICK);
    Item(MSG_TAKE_OUT, {INV, APPLE});
    EXPECT_FALSE(Row(APPLE));
    // The bundle lies between apple and rope in the pack but has no row, so the rope is next.
    EXPECT_EQ(Selected(), ROPE);
}

TEST_F(VnInventoryTest, TheFilterHidesRowsAndAnEmptiedBagSaysSo) {
    s_hidden = {GEM};
    Open();
    // A filtered item keeps its row; only its visibility changes.
    EXPECT_TRUE(Row(GEM));
    EXPECT_FALSE(RowShown(GEM));
    EXPECT_TRUE(RowShown(APPLE));
    // The belt's name comes out as the coded text 0, so that is what the expected header wraps.
    const std::u16string empty = TextEncode(VN_INV_TEXT_EMPTY, TEXT_PARAM_CODED1, TextEncodeId(0), TEXT_PARAM_NONE);
    // The gem is the belt's only item, so hiding it makes the bag count as empty. The pack, with
    // header code 1, still shows rows.
    EXPECT_EQ(Header(2), empty);
    EXPECT_NE(Header(1), empty);
    // The item changes: the filter is asked again.
    s_hidden.clear();
    const uint32_t changed = GEM;
    // The message is the address of the item id, which the picker reads as word 0.
    FrameBroadcastMsg(UI_MSG_ITEM_CHANGED, &changed, nullptr);
    EXPECT_TRUE(RowShown(GEM));
    EXPECT_NE(Header(2), empty);
    // Hiding the selected row moves the selection on: nothing shown after
    // the belt, so back to the pack's last row.
    RowNotify(GEM, VN_INV_ROW_NOTIFY_CLICK);
    s_hidden = {GEM};
    FrameBroadcastMsg(UI_MSG_ITEM_CHANGED, &changed, nullptr);
    EXPECT_EQ(Selected(), ROPE);
}

TEST_F(VnInventoryTest, BagsComingAndGoingCheckAndUncheckTheirButtons) {
    Open();
    // Drops the notices from opening, so Added() below reports only the gem.
    TakeNotices();
    Item(MSG_BAG_GONE, {INV, BELT});
    EXPECT_FALSE(Row(GEM));
    EXPECT_FALSE(Checked(1));
    EXPECT_FALSE(FrameIsEnabled(Button(1)));
    EXPECT_FALSE(GroupShown(9));
    // The same belt comes back in slot 3, which was empty and disabled, and is checked on arrival
    // with no preference set by the fixture.
    Item(MSG_BAG, {INV, BAG_CARRIED, 3, BELT, 5, 0});
    Item(MSG_PLACE, {INV, GEM, BELT, 2});
    EXPECT_TRUE(Checked(3));
    EXPECT_TRUE(FrameIsEnabled(Button(3)));
    EXPECT_TRUE(GroupShown(11));
    EXPECT_EQ(FrameGetParent(Row(GEM)), FrameGetChild(Page(), 3 + 8));
    EXPECT_EQ(Added(), (std::vector<uint32_t>{GEM}));
    // Another inventory's changes are not the player's.
    Item(MSG_INVENTORY, {OTHER_INV, 1});
    Item(MSG_BAG, {OTHER_INV, BAG_CARRIED, 4, 80, 5, 0});
    // Slot 4 has no bag in the player's inventory, so a checked button would mean the other
    // inventory's bag was taken for the player's.
    EXPECT_FALSE(Checked(4));
    // Equipping and unequipping move rows in and out of the worn group.
    Item(MSG_MOVE, {INV, ROPE, EQUIP, 1});
    // The item must have left the pack's sub-list for the worn one, as Row() returns a single row
    // from the first group that has it.
    EXPECT_EQ(FrameGetParent(Row(ROPE)), FrameGetChild(Page(), VN_INV_CODE_LIST_EQUIPPED));
    Item(MSG_MOVE, {INV, SWORD, PACK, 5});
    EXPECT_EQ(FrameGetParent(Row(SWORD)), FrameGetChild(Page(), 8));
}

TEST_F(VnInventoryTest, BagButtonPicturesFollowTheirSlotAndState) {
    // Covers each set once and the shared one twice: slot 4 checked is 0 + 2, slot 2 pushed is 8 +
    // 1, and the equipped slot checked is 16 + 2. The disabled case is also pushed and checked, to
    // show that disabled wins.
    const struct {
        uint32_t slot;
        bool enabled, pushed, checked;
        uint32_t picture;
    } cases[] = {
        {0, true, false, false, 0},  {4, true, false, true, 2},   {1, true, true, true, 7},
        {2, true, true, false, 9},   {3, false, true, true, 13},  {VN_INV_GROUP_EQUIPPED, true, false, true, 18},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VnBagButtonPicture(c.slot, c.enabled, c.pushed, c.checked), c.picture) << c.slot;
    // Checks both sides of the range test: the last carried bag has a flag, the equipped group has
    // none.
    EXPECT_EQ(VnBagSelectPrefFlag(4), 79u);
    EXPECT_EQ(VnBagSelectPrefFlag(VN_INV_GROUP_EQUIPPED), 0u);
}

}  // namespace
