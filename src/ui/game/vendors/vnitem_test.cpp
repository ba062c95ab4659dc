// Item rows: what they show of an item, the messages that set and read it,
// the notifications they follow, their mouse handling, and a derived row
// kind's hooks.
#include "ui/game/vendors/vnitem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frtip.h"
#include "item/cli/itcliname.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/game/controls/gmctlselection.h"
#include "ui/game/testsupport/gmtestvendor.h"
#include "ui/uiicon.h"

namespace {

constexpr uint32_t SWORD = 40, SHIELD = 41, GEM = 42;

// A derived row kind as the pages make them: it counts the text rebuilds
// and may drop show-flag bits.
struct CountingRow : VnItem {
    explicit CountingRow(FrameId frame) : VnItem(frame) {}
    // With s_clear at 0 the flags pass unchanged; with 0x40 the default 0x4D becomes 0x0D.
    void AdjustShowFlags(uint32_t *flags) override { *flags &= ~s_clear; }
    // Notes the argument before handing on to the base, so the list tells a newly set item (1)
    // from a refresh (0), in order.
    void UpdateText(uint32_t newItem) override {
        s_updates.push_back(newItem);
        VnItem::UpdateText(newItem);
    }
    // Static because the record is made inside the frame procedure, where a test has no pointer to
    // it. SetUp resets both values so that one test's counts do not reach the next.
    static inline std::vector<uint32_t> s_updates;
    static inline uint32_t s_clear = 0;
};

// Create must not go on to VnItemProc, which would attach a second record to the filled slot.
// Everything else does, including destroy, which deletes this kind through the virtual destructor.
int32_t CountingRowProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        auto *row = new CountingRow(hdr->frameId);
        VnItemAttach(hdr, row);
        VnItemCreateChildren(row, hdr, msg);
        return FrameDefProc(hdr, msg, out);
    }
    return VnItemProc(hdr, msg, out);
}

class VnItemTest : public GmTestVendor {
protected:
    void SetUp() override {
        GmTestVendor::SetUp();
        Item(SWORD, 2, 100, 1);
        Item(SHIELD, 24, 80, 1);
        Item(GEM, 10, 5, 12);
        CountingRow::s_updates.clear();
        CountingRow::s_clear = 0;
    }
    // The row reads the id while it is being created and keeps only the value, so a local array
    // lives long enough.
    FrameId Row(uint32_t item, uint32_t styles = VN_ITEM_STYLE_FORM, FrameProc proc = VnItemProc) {
        const uint32_t param[1] = {item};
        return Make(proc, styles, {0, 0, 300, 160}, reinterpret_cast<uintptr_t>(param), 4);
    }
    static Words Name(FrameId row) { return MlText(FrameGetChild(row, VN_ITEM_CHILD_NAME)); }
    static Words Desc(FrameId row) {
        return MlText(CtlViewGetPage(FrameGetChild(row, VN_ITEM_CHILD_DESC)));
    }
    // The expected words come from the same item client call the row makes. The tests therefore
    // check which item, flags and quantity the row passes, not the wording itself.
    static Words ItemName(uint32_t item, uint32_t flags, uint32_t quantity = 0) {
        std::u16string name, desc;
        ItemCliItemGetNameAndDesc(item, flags, quantity, 0, &name, &desc);
        return CodedWords(name.c_str());
    }
    // An item without a description shows text 1.
    static Words ItemDesc(uint32_t item, uint32_t flags) {
        std::u16string name, desc;
        ItemCliItemGetNameAndDesc(item, flags, 0, 0, &name, &desc);
        return desc.empty() ? TextId(VN_ITEM_TEXT_NO_DESC) : CodedWords(desc.c_str());
    }
};

TEST_F(VnItemTest, ARowShowsItsItemAndAnswersWithIt) {
    const FrameId row = Row(SWORD);
    EXPECT_EQ(GmCtlItemImageGetItem(FrameGetChild(row, VN_ITEM_CHILD_IMAGE)), SWORD);
    EXPECT_EQ(Name(row), ItemName(SWORD, VN_ITEM_SHOW_DEFAULT));
    EXPECT_FALSE(Name(row).empty());
    EXPECT_TRUE(FrameHasTooltip(row));
    // A plain row has no description child, and looking it up gives 0.
    EXPECT_EQ(FrameGetChild(row, VN_ITEM_CHILD_DESC), 0u);
    EXPECT_EQ(CtlSendMsg74Get(row), SWORD);
    uint32_t info = 0;
    CtlSendMsg73Out(row, &info);
    EXPECT_EQ(info, SWORD);
    CtlSendMsg75Arg(row, 0);  // no record: nothing
    const uint32_t shield[1] = {SHIELD};
    // A null pointer is quantity 0, which equals the stored one, so nothing is rebuilt.
    CtlSendMsg76Arg(row, nullptr);
    FrameSendMsg(row, VN_ITEM_MSG_SET_ITEM, shield, nullptr);
    EXPECT_EQ(CtlSendMsg74Get(row), SHIELD);
    EXPECT_EQ(GmCtlItemImageGetItem(FrameGetChild(row, VN_ITEM_CHILD_IMAGE)), SHIELD);
    EXPECT_EQ(Name(row), ItemName(SHIELD, VN_ITEM_SHOW_DEFAULT));
    // Forgetting the item keeps what is shown.
    CtlSendMsg72(row);
    EXPECT_EQ(CtlSendMsg74Get(row), 0u);
    EXPECT_EQ(Name(row), ItemName(SHIELD, VN_ITEM_SHOW_DEFAULT));
}

TEST_F(VnItemTest, SelectionMessagesDriveTheHighlight) {
    const FrameId row = Row(SWORD);
    const FrameId selection = FrameGetChild(row, VN_ITEM_CHILD_SELECTION);
    // Both messages share one handler in the row, which passes 1 for select and 0 for unselect to
    // the highlight child.
    FrameSendMsg(row, VN_ITEM_MSG_SELECT, nullptr, nullptr);
    EXPECT_TRUE(GmCtlSelectionGetState(selection) & GM_CTL_SELECTION_SELECTED);
    FrameSendMsg(row, VN_ITEM_MSG_UNSELECT, nullptr, nullptr);
    EXPECT_FALSE(GmCtlSelectionGetState(selection) & GM_CTL_SELECTION_SELECTED);
}

TEST_F(VnItemTest, AQuantityRebuildsTheNameOnlyWhenItChanges) {
    const FrameId row = Row(GEM, VN_ITEM_STYLE_FORM, CountingRowProc);
    // Creating the row with an item already runs one rebuild, marked 1 for a new item.
    EXPECT_EQ(CountingRow::s_updates, (std::vector<uint32_t>{1}));
    CountingRow::s_updates.clear();
    // The 5 is the pointer's value, not something it points to. It also moves the flags from 0x4D
    // to 0x4F, which the expected name takes into account.
    CtlSendMsg76Arg(row, reinterpret_cast<const void *>(uintptr_t(5)));
    EXPECT_EQ(CountingRow::s_updates, (std::vector<uint32_t>{0}));
    EXPECT_EQ(Name(row), ItemName(GEM, VN_ITEM_SHOW_QUANTITY, 5));
    CountingRow::s_updates.clear();
    // The same quantity again equals the stored one, so UpdateText is not called.
    CtlSendMsg76Arg(row, reinterpret_cast<const void *>(uintptr_t(5)));
    EXPECT_TRUE(CountingRow::s_updates.empty());
}

TEST_F(VnItemTest, OnlyNoticesNamingTheRowsItemRebuildIt) {
    // Made empty, the row listens all the same once it has an item.
    const FrameId row = Row(0, VN_ITEM_STYLE_FORM, CountingRowProc);
    // An id of 0 in the create record skips VnItemSetItem, so the name is not even given text 0.
    EXPECT_TRUE(CountingRow::s_updates.empty());
    EXPECT_TRUE(Name(row).empty());
    // This id equals the empty row's own 0; only the row's check for a non-zero id keeps it from
    // matching.
    const uint32_t none[1] = {0};
    FrameBroadcastMsg(VN_ITEM_MSG_ITEM_CHANGED, none, nullptr);
    EXPECT_TRUE(CountingRow::s_updates.empty());
    const uint32_t sword[1] = {SWORD};
    FrameSendMsg(row, VN_ITEM_MSG_SET_ITEM, sword, nullptr);
    // Drops the 1 recorded by setting the sword, so that only the notices count from here on.
    CountingRow::s_updates.clear();
    const uint32_t other[2] = {SHIELD, 0};
    FrameBroadcastMsg(VN_ITEM_MSG_ITEM_CHANGED, other, nullptr);
    FrameBroadcastMsg(VN_ITEM_MSG_ICON_REBUILT, other, nullptr);
    EXPECT_TRUE(CountingRow::s_updates.empty());
    const uint32_t mine[2] = {SWORD, 0};
    FrameBroadcastMsg(VN_ITEM_MSG_ITEM_CHANGED, mine, nullptr);
    EXPECT_EQ(CountingRow::s_updates, (std::vector<uint32_t>{0}));
    // A forgotten item id no longer names the row.
    CtlSendMsg72(row);
    FrameBroadcastMsg(VN_ITEM_MSG_ITEM_CHANGED, mine, nullptr);
    // The one entry is from the notice before the row forgot its item; the last broadcast added
    // none.
    EXPECT_EQ(CountingRow::s_updates.size(), 1u);
}

TEST_F(VnItemTest, TheDetailVariantShowsTheDescriptionWithoutTooltipOrHover) {
    const FrameId row = Row(SWORD, VN_ITEM_STYLE_FORM | VN_ITEM_STYLE_DETAIL);
    ASSERT_TRUE(FrameGetChild(row, VN_ITEM_CHILD_DESC));
    EXPECT_EQ(Desc(row), ItemDesc(SWORD, VN_ITEM_SHOW_DEFAULT));
    EXPECT_FALSE(FrameHasTooltip(row));
    // The style number is written out because its constant is local to the row's source file.
    EXPECT_EQ(FrameFind(FrameGetChild(row, VN_ITEM_CHILD_NAME))->textStyle, 7);
    // The detail row does not pass this message to its highlight, so the hover bit stays clear.
    Send(row, FRAME_MSG_MOUSE_OVER, FrameMsgFromValue(1));
    EXPECT_FALSE(GmCtlSelectionGetState(FrameGetChild(row, VN_ITEM_CHILD_SELECTION)) & GM_CTL_SELECTION_HOVER);

    // The counterpart: a plain row hands the same message on, and its value switches the hover bit
    // on with 1 and off with 0.
    const FrameId plain = Row(SWORD);
    Send(plain, FRAME_MSG_MOUSE_OVER, FrameMsgFromValue(1));
    EXPECT_TRUE(GmCtlSelectionGetState(FrameGetChild(plain, VN_ITEM_CHILD_SELECTION)) & GM_CTL_SELECTION_HOVER);
    Send(plain, FRAME_MSG_MOUSE_OVER, FrameMsgFromValue(0));
    EXPECT_FALSE(GmCtlSelectionGetState(FrameGetChild(plain, VN_ITEM_CHILD_SELECTION)) & GM_CTL_SELECTION_HOVER);
}

// A derived kind that drops flag bits changes the name; the description
// is still built with the default flags.
TEST_F(VnItemTest, AdjustedShowFlagsChangeTheNameButNotTheDescription) {
    // Set before the row is made, because creating it with an item already builds the texts.
    CountingRow::s_clear = 0x40;
    const FrameId row = Row(SWORD, VN_ITEM_STYLE_FORM | VN_ITEM_STYLE_DETAIL, CountingRowProc);
    EXPECT_EQ(Name(row), ItemName(SWORD, VN_ITEM_SHOW_DEFAULT & ~0x40u));
    // The adjusted flags 0x0D differ from 0x4D, so the row asks for the description a second time
    // with the defaults.
    EXPECT_EQ(Desc(row), ItemDesc(SWORD, VN_ITEM_SHOW_DEFAULT));
}

TEST_F(VnItemTest, PressesAndDoubleClicksReachTheParent) {
    const FrameId row = Row(SWORD);
    // Empties the list of notices gathered so far, so that only those from the clicks below are
    // compared.
    TakeNotices();
    ClickOn(row);
    ClickOn(row, true);
    Mouse(row, FRAME_MSG_MOUSE_DOWN, 1, {1, 1}, row, 2);  // the right button: nothing
    const Notices heard = TakeNotices();
    std::vector<int32_t> codes;
    // Codes below FRAME_NOTIFY_EX are left out of the comparison. What remains must be 7 and then
    // 8, in the order of the clicks.
    for (const auto &n : heard)
        if (n.first >= FRAME_NOTIFY_EX)
            codes.push_back(n.first);
    EXPECT_EQ(codes, (std::vector<int32_t>{VN_ITEM_NOTIFY_PRESSED, VN_ITEM_NOTIFY_DOUBLE_CLICK}));
}

// The image marks an item the player wears (or keeps in a weapon set); the
// mark follows the item when its icon is rebuilt.
TEST_F(VnItemTest, TheImageMarksWornItems) {
    Inventory();
    // The sword has to be carried first, as the marker needs an inventory id. Lying in a bag it is
    // not worn, so the flags stay at 0x2 and the marks layer is empty.
    Carry(SWORD, 2, 100, 1, 0);
    const FrameId row = Row(SWORD);
    const FrameId image = FrameGetChild(row, VN_ITEM_CHILD_IMAGE);
    Update();
    EXPECT_TRUE(Quads(image, GM_CTL_ITEM_LAYER_MARKS).empty());
    // Moves the sword to the equipped bag. Having the icon forgotten next makes the row work out
    // its flags again, now 0x42, and one mark is drawn.
    ServerItem(321, {INV, SWORD, EQUIP_BAG, 0});
    UiIconForgetItem(SWORD);
    Update();
    EXPECT_EQ(Quads(image, GM_CTL_ITEM_LAYER_MARKS).size(), 1u);
    // A worn item the player does not carry (a merchant's stock) has no mark.
    const FrameId stock = Row(SHIELD);
    Update();
    EXPECT_TRUE(Quads(FrameGetChild(stock, VN_ITEM_CHILD_IMAGE), GM_CTL_ITEM_LAYER_MARKS).empty());
}

TEST_F(VnItemTest, AnItemTheClientDoesNotKnowShowsNoText) {
    // SetUp enters only items 40 to 42, so the client does not know 999. The row still stores the
    // id and answers with it, while its texts treat the item as none and the name shows text 0.
    const FrameId row = Row(999);
    EXPECT_EQ(CtlSendMsg74Get(row), 999u);
    EXPECT_EQ(Name(row), TextId(0));
}

}  // namespace
