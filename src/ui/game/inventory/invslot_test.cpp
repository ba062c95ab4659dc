/*
 * Drives inventory slot frames with made-up mouse, drag and server messages and checks what they
 * tell their parent, then checks the judging functions with tables of cases. The fixture fills the
 * pack through the same client calls and server messages in each test, so slots look up real item
 * records. A frame test makes a slot, throws away the codes or notices raised so far, acts, and
 * compares the whole list that follows. The table tests need no frame, because the judging
 * functions take the slot's item and flags as arguments.
 */
#include "ui/game/inventory/invslot.h"

#include <gtest/gtest.h>

#include "engine/frame/frmouse.h"
#include "item/cli/itclibag.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

class InvSlotTest : public GmTestVendor {
protected:
    static constexpr uint32_t POTION = 91, KIT = 93, ROCK = 94, BAG_ITEM = 95, STORED_BAG = 96;

    // POTION and ROCK, both of type 11, take pack positions 0 and 1, so a test that adds its own
    // item starts at position 2.
    void SetUp() override {
        GmTestVendor::SetUp();
        Inventory();
        Put(POTION, 11, 0);
        Put(ROCK, 11, 1);
    }
    // The drag is cancelled before the base fixture goes down, so a test that stops in mid-drag
    // leaves none behind for the next one.
    void TearDown() override {
        FrameDragCancel();
        GmTestVendor::TearDown();
    }
    // Sends the basic record, then the detail, and only then message 321, which puts the now known
    // item into the pack. A nonzero tool adds one modifier word: tool 3 gives 606 << 20 | 3 << 8 =
    // 0x25E00300. A failed ASSERT leaves this helper only, and the calling test runs on.
    void Put(uint32_t item, uint32_t type, uint32_t slot, uint32_t flags = 0, uint32_t tool = 0) {
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{item, 1000, uint8_t(type), 0, 0, 0, 0, flags, 1}));
        const uint32_t mods[1] = {(606u << 20) | (tool << 8)};
        ASSERT_TRUE(ItemCliOnDetail(item, 0, 1, u"Thing", tool ? mods : nullptr, tool ? 1 : 0));
        ServerItem(321, {INV, item, PACK_BAG, slot});
    }
    FrameId MakeSlot(uint32_t item, uint32_t flags) {
        const FrameId slot = Make(InvSlotProc, 0, {10, 10, 49, 58}, 0, 4);
        Send(slot, INV_SLOT_MSG_FLAGS, FrameMsgFromValue(int32_t(flags)));
        Send(slot, INV_SLOT_MSG_ITEM, FrameMsgFromValue(int32_t(item)));
        return slot;
    }
};

TEST_F(InvSlotTest, AShortMoveIsAClickAndALongerOneADrag) {
    const FrameId slot = MakeSlot(POTION, INV_SLOT_FLAG_ITEMS);
    // Creating and filling the slot may already have raised codes. They are dropped here because
    // the checks below compare complete lists.
    TakeCodes();
    // 2 units: a click (7), no drag.
    Mouse(slot, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, slot, 1);
    Mouse(slot, FRAME_MSG_MOUSE_MOVE, 0, {7, 5}, slot, 1);
    EXPECT_FALSE(InvSlotGetFlags(slot) & INV_SLOT_FLAG_DRAGGING);
    Mouse(slot, FRAME_MSG_MOUSE_UP, 0, {7, 5}, slot, 0);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{INV_SLOT_NOTIFY_CLICK}));
    // 3 units: the drag starts and the release makes no click.
    Mouse(slot, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, slot, 1);
    // This move runs along y where the first ran along x, so the distance is seen to count on both
    // axes.
    Mouse(slot, FRAME_MSG_MOUSE_MOVE, 0, {5, 8}, slot, 1);
    EXPECT_TRUE(InvSlotGetFlags(slot) & INV_SLOT_FLAG_DRAGGING);
    Mouse(slot, FRAME_MSG_MOUSE_UP, 0, {5, 8}, slot, 0);
    EXPECT_TRUE(TakeCodes().empty());
    // The drag's end restores the slot and tells the parent.
    FrameDragCancel();
    EXPECT_FALSE(InvSlotGetFlags(slot) & INV_SLOT_FLAG_DRAGGING);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{INV_SLOT_NOTIFY_DRAG_END}));
    // A fixed slot is never dragged from; a double click reports 8.
    Send(slot, INV_SLOT_MSG_FLAGS, FrameMsgFromValue(int32_t(INV_SLOT_FLAG_FIXED)));
    Mouse(slot, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, slot, 1);
    // Ten units on each axis is far beyond the 3 that began a drag before, so only the fixed flag
    // can be holding it back.
    Mouse(slot, FRAME_MSG_MOUSE_MOVE, 0, {15, 15}, slot, 1);
    EXPECT_FALSE(InvSlotGetFlags(slot) & INV_SLOT_FLAG_DRAGGING);
    Mouse(slot, FRAME_MSG_MOUSE_UP, 0, {15, 15}, slot, 0);
    TakeCodes();
    Mouse(slot, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, slot, 1, 1);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{INV_SLOT_NOTIFY_DOUBLE}));
}

// The mouse module marks a release over the frame under the pointer with
// over 1 (0 elsewhere): only the first is a click.
TEST_F(InvSlotTest, AReleaseTheMouseModuleMarksOverTheSlotIsAClick) {
    const FrameId slot = MakeSlot(POTION, INV_SLOT_FLAG_ITEMS);
    TakeCodes();
    // The press is the same in both rounds and only the release differs, so the result depends on
    // the release alone. The streamed value names the failing round.
    for (const uint32_t over : {1u, 0u}) {
        Mouse(slot, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, 1, 1);
        Mouse(slot, FRAME_MSG_MOUSE_UP, 0, {5, 5}, over, 0);
        EXPECT_EQ(TakeCodes(), over ? std::vector<int32_t>{INV_SLOT_NOTIFY_CLICK} : std::vector<int32_t>{}) << over;
    }
}

TEST_F(InvSlotTest, HoveringOpensBagsButNotTheEquipmentBagForOtherItems) {
    constexpr uint32_t EQUIP_BAG_ITEM = 98, HELM = 99;
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{EQUIP_BAG_ITEM, 1000, ITEM_TYPE_BAG, 0, 0, 0, 0, 0, 1}));
    ServerItem(322, {INV, 1, 4, 710, 5, EQUIP_BAG_ITEM});
    Put(HELM, 4, 3);
    const FrameId button = MakeSlot(EQUIP_BAG_ITEM, INV_SLOT_FLAG_BAG_LOOSE | INV_SLOT_FLAG_BAG_MOUNTED |
                                                        INV_SLOT_FLAG_ITEMS);
    // Plays one full hover: enter, drag over, wait out the hover time, leave. Old notices are
    // cleared first and new ones are left for the caller to take. accept starts at -1, so a
    // returned 0 proves that the slot wrote a refusal and did not just ignore the message.
    auto hover = [&](uint32_t item) {
        TakeNotices();
        Send(button, FRAME_MSG_DROP_TARGET, FrameMsgFromValue(1));
        int32_t accept = -1;
        FrameMsgDrag drag{};
        drag.kind = INV_DRAG_ITEM;
        // The item id itself travels in the pointer value; there is no object behind it to read.
        drag.data = reinterpret_cast<const void *>(uintptr_t(item));
        drag.acceptOut = &accept;
        Send(button, FRAME_MSG_DRAG_OVER, &drag);
        FrameTimersAdvance(INV_SLOT_HOVER_SECONDS);
        Send(button, FRAME_MSG_DROP_TARGET, FrameMsgFromValue(0));
        return accept;
    };
    // An equipment slot takes the helm unless it is fixed (a hero's armour).
    EXPECT_EQ(InvSlotJudge(0, 0, 1u << 5, INV_DRAG_ITEM, HELM), INV_ACCEPT_EQUIP);
    EXPECT_EQ(InvSlotJudge(0, INV_SLOT_FLAG_FIXED, 1u << 5, INV_DRAG_ITEM, HELM), 0);
    // This slot is empty and has no flags, so the mask sent next is what lets the helm in. The
    // drop comes without a drag-over before it, which shows that the slot judges again at the
    // drop.
    const FrameId head = MakeSlot(0, 0);
    Send(head, INV_SLOT_MSG_EQUIP_MASK, FrameMsgFromValue(1 << 5));
    TakeNotices();
    FrameMsgDrag drop{};
    drop.kind = INV_DRAG_ITEM;
    drop.data = reinterpret_cast<const void *>(uintptr_t(HELM));
    Send(head, FRAME_MSG_DROP, &drop);
    EXPECT_EQ(TakeNotices(), (Notices{{INV_SLOT_NOTIFY_EQUIP, intptr_t(HELM)}}));

    // The potion is refused and the bag stays shut.
    EXPECT_EQ(hover(POTION), 0);
    EXPECT_TRUE(TakeNotices().empty());
    // The helm may go in: after half a second the parent hears 9.
    EXPECT_EQ(hover(HELM), INV_ACCEPT_MOVE);
    // The notice carries the id of the button's own bag, not of the helm being dragged.
    EXPECT_EQ(TakeNotices(), (Notices{{INV_SLOT_NOTIFY_HOVER, intptr_t(EQUIP_BAG_ITEM)}}));
}

TEST_F(InvSlotTest, ARemovedItemCancelsItsDrag) {
    const FrameId slot = MakeSlot(POTION, INV_SLOT_FLAG_ITEMS);
    Mouse(slot, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, slot, 1);
    Mouse(slot, FRAME_MSG_MOUSE_MOVE, 0, {5, 10}, slot, 1);
    // An ASSERT, because the checks after it mean nothing if no drag has begun.
    ASSERT_TRUE(InvSlotGetFlags(slot) & INV_SLOT_FLAG_DRAGGING);
    ServerItem(336, {INV, ROCK});  // another item: the drag goes on
    EXPECT_TRUE(InvSlotGetFlags(slot) & INV_SLOT_FLAG_DRAGGING);
    ServerItem(336, {INV, POTION});
    EXPECT_FALSE(InvSlotGetFlags(slot) & INV_SLOT_FLAG_DRAGGING);
}

TEST_F(InvSlotTest, JudgesDragsByKindAndFlags) {
    Put(KIT, 29, 2, 0, 3);
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{BAG_ITEM, 1000, ITEM_TYPE_BAG, 0, 0, 0, 0, 0, 1}));
    ServerItem(322, {INV, 1, 1, 700, 10, BAG_ITEM});  // BAG_ITEM now provides bag slot 1
    const uint32_t bagFlags = INV_SLOT_FLAG_BAG_LOOSE | INV_SLOT_FLAG_BAG_MOUNTED | INV_SLOT_FLAG_ITEMS;
    const struct {
        const char *what;
        uint32_t slotItem, flags, kind, dragged;
        int32_t result;
    } cases[] = {
        {"item onto an empty bag position", 0, 0xA05, INV_DRAG_ITEM, POTION, INV_ACCEPT_MOVE},
        {"item onto its own slot", POTION, 0xA05, INV_DRAG_ITEM, POTION, 0},
        {"item onto a slot taking no items", 0, INV_SLOT_FLAG_BAG_LOOSE, INV_DRAG_ITEM, POTION, 0},
        {"a record onto an empty slot", 0, 0, INV_DRAG_RECORD, 0, INV_ACCEPT_MOVE},
        {"a record onto a full slot", ROCK, 0, INV_DRAG_RECORD, 0, 0},
        {"item over a mounted bag's button", BAG_ITEM, bagFlags, INV_DRAG_ITEM, POTION, INV_ACCEPT_MOVE},
        {"the mounted bag over its own button", BAG_ITEM, bagFlags, INV_DRAG_BAG, BAG_ITEM, INV_ACCEPT_MOUNTED_BAG},
        {"a mounted bag onto a bag position", 0, 0xA05, INV_DRAG_BAG, BAG_ITEM, 0},
        {"identify onto another item", ROCK, 0xA05, INV_DRAG_IDENTIFY, KIT, INV_ACCEPT_IDENTIFY},
        {"identify onto the tool's own slot", KIT, 0xA05, INV_DRAG_IDENTIFY, KIT, 0},
        {"salvage onto the tool's own slot", KIT, 0xA05, INV_DRAG_SALVAGE, KIT, 0},
        {"identify onto nothing", 0, 0xA05, INV_DRAG_IDENTIFY, KIT, 0},
    };
    // The equip mask is 0 throughout, so no case can end as an equip. The own-slot cases pass the
    // same id as slot item and dragged item.
    for (const auto &c : cases)
        EXPECT_EQ(InvSlotJudge(c.slotItem, c.flags, 0, c.kind, c.dragged), c.result) << c.what;
}

TEST_F(InvSlotTest, SalvageResultsFollowKitAndItemFlags) {
    constexpr uint32_t EXPERT = 3, PLAIN = 2;
    const struct {
        const char *what;
        uint32_t tool, itemType, flags, formulaWord;
        int32_t result;
    } cases[] = {
        // An acceptable item always yields 12 with the expert kit.
        {"expert kit, full item", EXPERT, 11, 0, 5, INV_ACCEPT_SALVAGE_B},
        {"expert kit, upgraded item", EXPERT, 11, 0x420000, 5, INV_ACCEPT_SALVAGE_B},
        {"expert kit, salvageable flags", EXPERT, 11, 0x10000, 0, INV_ACCEPT_SALVAGE_B},
        {"plain kit, full item", PLAIN, 11, 0, 5, INV_ACCEPT_SALVAGE_B},
        {"plain kit, upgraded item", PLAIN, 11, 0x420000, 5, INV_ACCEPT_SALVAGE_A},
        {"plain kit, not full", PLAIN, 11, 0x10000, 0, INV_ACCEPT_SALVAGE_A},
        {"never salvaged", EXPERT, 11, 0x10000000, 5, 0},
        {"refused type", EXPERT, 9, 0, 5, 0},
        {"not full and asks", PLAIN, 11, 0x810000, 0, 0},
        {"not full, nothing allowed", PLAIN, 11, 0, 0, 0},
    };
    // Each case takes two new ids, 200 and 201 for the first and 218 and 219 for the tenth, so no
    // record carries over from one case to another. Neither item is put into a bag; the judgement
    // needs only their records.
    uint32_t next = 200;
    for (const auto &c : cases) {
        const uint32_t kit = next++, target = next++;
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{kit, 1000, 29, 0, 0, 0, 0, 0, 1}));
        const uint32_t mods[1] = {(606u << 20) | (c.tool << 8)};
        ASSERT_TRUE(ItemCliOnDetail(kit, 0, 1, u"Kit", mods, 1));
        // formulaWord is 5 in the cases named full and 0 in those named not full. With the plain
        // kit and flags 0 that alone moves the result from INV_ACCEPT_SALVAGE_B to 0.
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{target, 1000, uint8_t(c.itemType), 0, 0, c.formulaWord, 0, c.flags, 1}));
        ASSERT_TRUE(ItemCliOnDetail(target, 0, 1, u"Target", nullptr, 0));
        EXPECT_EQ(InvSlotJudgeSalvage(kit, target), c.result) << c.what;
    }
}

}  // namespace
