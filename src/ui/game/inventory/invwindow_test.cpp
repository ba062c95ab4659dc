/*
 * Drives the inventory window through hot keys, child notifications and server item messages, then
 * checks the open bag, the frame layout and what is sent out. The fixture starts with no
 * remembered bag and a bag in slot 2 but none in slot 1, so tests can hit both a filled and an
 * empty slot. A test makes the window, acts on it, and reads the recorded codes, requests or
 * messages. Those recorders are drained before the step under test, so earlier traffic does not
 * count.
 */
#include "ui/game/inventory/invwindow.h"

#include <gtest/gtest.h>

#include "engine/frame/frnonclient.h"
#include "item/cli/itclibag.h"
#include "pref/prapi.h"
#include "ui/game/inventory/invbag.h"
#include "ui/game/inventory/invslot.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

class InventoryTest : public GmTestVendor {
protected:
    static constexpr uint32_t SECOND_BAG = 83, LOOSE_BAG = 95, POTION = 91;

    void SetUp() override {
        GmTestVendor::SetUp();
        // A new window opens the bag remembered here, so a leftover value would change the
        // starting state of the next test.
        PrefSetValue(INVENTORY_PREF_LAST_BAG, 0);
        Inventory();
        // Puts the second bag in bag slot 2 and leaves slot 1 empty.
        ServerItem(322, {INV, 1, 2, SECOND_BAG, 10, 0});
    }
    void TearDown() override {
        // A test may destroy the window itself, so the id is checked before it is destroyed here.
        if (inv && FrameIsValid(inv))
            FrameDestroy(inv);
        PrefSetValue(INVENTORY_PREF_LAST_BAG, 0);
        GmTestVendor::TearDown();
    }
    FrameId Open() {
        inv = Make(InventoryProc, 0, {0, 0, 400, 700}, 0, 17);
        Update();
        // Drops the notifications raised while the window was being made.
        TakeCodes();
        return inv;
    }
    FrameId Bar() const { return FrameGetChild(inv, INVENTORY_CHILD_BAGS); }
    void HotKey(uint32_t bagSlot) { Key(inv, FRAME_MSG_KEY_DOWN, INVENTORY_KEY_BAG_FIRST + bagSlot); }
    // Speaks to the window as the bag bar would, without going through a button.
    void BarNotify(int32_t code, uint32_t bagSlot) {
        FrameNotifyParent(Bar(), code, intptr_t(bagSlot), 0);
    }

    FrameId inv = 0;
};

TEST_F(InventoryTest, HotKeysOpenBagsAndNeverCloseThem) {
    Open();
    EXPECT_EQ(InventoryGetOpenBag(inv), INVENTORY_BAG_NONE);
    HotKey(1);  // no bag in slot 1: nothing
    EXPECT_TRUE(TakeCodes().empty());
    EXPECT_EQ(InventoryGetOpenBag(inv), INVENTORY_BAG_NONE);
    HotKey(2);
    EXPECT_EQ(InventoryGetOpenBag(inv), 2u);
    // The game screen is told that the user opened a bag before it learns which one.
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{INVENTORY_NOTIFY_USER_OPENED, INVENTORY_NOTIFY_BAG_OPENED}));
    // The preference holds the slot plus one, so slot 2 is stored as 3 and 0 stays free for none
    // yet.
    EXPECT_EQ(PrefGetValue(INVENTORY_PREF_LAST_BAG), 3u);
    HotKey(2);  // the open bag stays open
    EXPECT_EQ(InventoryGetOpenBag(inv), 2u);
    // Its button's click leaves it open too; another button opens its bag.
    BarNotify(INV_BAGS_NOTIFY_CLICK, 2);
    EXPECT_EQ(InventoryGetOpenBag(inv), 2u);
    BarNotify(INV_BAGS_NOTIFY_CLICK, 0);
    EXPECT_EQ(InventoryGetOpenBag(inv), 0u);
    Update();
    // The open bag's view sits 8 below the bag bar, centred.
    const FrameRect bar = FrameGetFrameRect(Bar()), view = FrameGetFrameRect(FrameGetChild(inv, 0));
    EXPECT_FLOAT_EQ(bar.y0 - view.y1, 8);
    EXPECT_FLOAT_EQ(view.x1 - view.x0, 211);
}

// At the small size a form gives it, the window still makes room for the
// open bag: every slot of the pack lies inside the window.
TEST_F(InventoryTest, TheOpenBagsSlotsLieInsideTheWindow) {
    inv = Make(InventoryProc, 0, {0, 0, 300, 400}, 0, 17);
    Update();
    HotKey(0);
    Update();
    const FrameId view = FrameGetChild(inv, 0);
    ASSERT_TRUE(view);
    const FrameRect client = FrameGetClientRect(inv);
    for (uint32_t p = 0; p < PACK_SLOTS; ++p) {
        SCOPED_TRACE(p);
        const FrameId slot = FrameGetChild(view, INV_BAG_CHILD_FIRST_SLOT + int32_t(p));
        ASSERT_TRUE(slot);
        const FrameRect r = FrameGetFrameRect(slot);
        EXPECT_TRUE(FrameIsVisible(slot));
        EXPECT_GE(r.x0, client.x0);
        EXPECT_LE(r.x1, client.x1);
        EXPECT_GE(r.y0, client.y0);
        EXPECT_LE(r.y1, client.y1);
    }
    // Closed again, the window shrinks back.
    const FrameRect open = FrameGetFrameRect(inv);
    // Selecting the bag that is already open closes it, unlike its hot key or button click.
    FrameSendMsg(inv, INVENTORY_MSG_SELECT_BAG, reinterpret_cast<const void *>(uintptr_t(0)), nullptr);
    Update();
    ASSERT_EQ(InventoryGetOpenBag(inv), INVENTORY_BAG_NONE);
    const FrameRect closed = FrameGetFrameRect(inv);
    EXPECT_LT(closed.y1 - closed.y0, open.y1 - open.y0);
    // 400 is the height the window was made with, and closing the bag must not shrink it below
    // that.
    EXPECT_GE(closed.y1 - closed.y0, 400);
}

TEST_F(InventoryTest, SwappingOrRemovingTheOpenBagClosesIt) {
    Open();
    HotKey(0);
    ASSERT_EQ(InventoryGetOpenBag(inv), 0u);
    // Exchanges the bags of slots 2 and 0 while slot 0 is open.
    ServerItem(335, {INV, 2, 0});
    EXPECT_EQ(InventoryGetOpenBag(inv), INVENTORY_BAG_NONE);
    EXPECT_FALSE(FrameGetChild(inv, 0));
    // The remembered bag opens with the next window.
    FrameDestroy(inv);
    // The swap closed the bag but left the preference at 1, so the new window opens slot 0 again.
    Open();
    EXPECT_EQ(InventoryGetOpenBag(inv), 0u);
}

TEST_F(InventoryTest, DragHoverOpensABagKeepingTheDragSource) {
    Open();
    HotKey(0);
    const FrameId first = FrameGetChild(inv, 0);
    BarNotify(INV_BAGS_NOTIFY_HOVER, 2);
    EXPECT_EQ(InventoryGetOpenBag(inv), 2u);
    ASSERT_TRUE(FrameIsValid(first));  // hidden, not destroyed
    EXPECT_FALSE(FrameIsShown(first));
    // The drag's end (from the shown view) destroys the hidden ones.
    FrameNotifyParent(FrameGetChild(inv, 2), INV_BAG_NOTIFY_DRAG_END, 0, 0);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(FrameGetChild(inv, 2));
}

TEST_F(InventoryTest, BagBarDropsMountMoveOrAskTheGameScreen) {
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{LOOSE_BAG, 1000, ITEM_TYPE_BAG, 0, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(ItemCliOnDetail(LOOSE_BAG, 0, 1, u"Bag", nullptr, 0));
    ServerItem(321, {INV, LOOSE_BAG, PACK_BAG, 0});
    Carry(POTION, 11, 1, 3, 1);
    Open();
    Watch(INV_UI_MSG_MOVE_TO_BAG, 4);
    // Empties the list of sent requests, so the next check sees only what the drop causes.
    Sent();
    const FrameId button1 = FrameGetChild(Bar(), 1), button2 = FrameGetChild(Bar(), 2);
    const InvSlotDrop bag{LOOSE_BAG, 0}, potion{POTION, 1};
    FrameNotifyParent(button1, INV_SLOT_NOTIFY_DROP, reinterpret_cast<intptr_t>(&bag), 0);
    EXPECT_EQ(Sent(), (std::vector<Words>{{114, LOOSE_BAG, 2}}));  // into the empty bag slot 1
    FrameNotifyParent(button2, INV_SLOT_NOTIFY_DROP, reinterpret_cast<intptr_t>(&potion), 0);
    // Slot 2 already holds a bag, so the drop becomes a request to move one potion to any place
    // inside it.
    EXPECT_EQ(TakeHeard(), (std::vector<Heard>{{INV_UI_MSG_MOVE_TO_BAG, {POTION, 2, INV_SLOT_ANY, 1}}}));
}

TEST_F(InventoryTest, TheTrashAsksBeforeDestroying) {
    Carry(POTION, 11, 1, 1, 1);
    Open();
    const FrameId trash = FrameGetChild(Bar(), INV_BAGS_CHILD_TRASH);
    ASSERT_TRUE(trash);
    int32_t accept = -1;
    FrameMsgDrag drag{};
    drag.kind = INV_DRAG_ITEM;
    drag.data = reinterpret_cast<const void *>(uintptr_t(POTION));
    drag.acceptOut = &accept;
    Send(trash, FRAME_MSG_DRAG_OVER, &drag);
    EXPECT_EQ(accept, 4);
    // An item the client does not know is refused.
    drag.kind = INV_DRAG_BAG;
    drag.data = reinterpret_cast<const void *>(uintptr_t(POTION + 1000));
    Send(trash, FRAME_MSG_DRAG_OVER, &drag);
    // The earlier 4 must be overwritten with 0, which shows that a refusal is written and not just
    // left out.
    EXPECT_EQ(accept, 0);
    drag.kind = INV_DRAG_ITEM;
    drag.data = reinterpret_cast<const void *>(uintptr_t(POTION));
    Send(trash, FRAME_MSG_DROP, &drag);
    // Clears the requests up to the question box, so that only the confirmation can account for
    // the destroy request below.
    Sent();
    const FrameId box = FrameGetChild(trash, 1);
    ASSERT_TRUE(box);
    FrameNotifyParent(box, 10, 0, 0);
    EXPECT_EQ(Sent(), (std::vector<Words>{{112, POTION}}));
}

}  // namespace
