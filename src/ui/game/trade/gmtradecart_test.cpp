// The trade cart's slots as the owner and the player fill and empty them.
#include "ui/game/trade/gmtradecart.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "ui/game/controls/gmctlitemimage.h"
#include "ui/game/items/gmitemsplit.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

using Items = std::vector<GmTradeCartEntry>;
using Notices = std::vector<std::pair<int32_t, intptr_t>>;

// The fixture knows items 1 to 9 and one empty cart. The tests look at the cart from three sides:
// its entry list, the item each slot shows and the notices sent to the parent.
class GmTradeCartTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        for (uint32_t item = 1; item <= 9; ++item) {
            ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{item, 1000, 2, 0, 0, 0, 0, 0, 1}));
            ASSERT_TRUE(ItemCliOnDetail(item, 0, 1, TextEncodeId(9000 + item), nullptr, 0));
        }
        cart = Make(GmTradeCartProc, 0, {0, 0, 400, 120});
    }
    void TearDown() override {
        // The item records are held by the item client and not by the fixture, so they are dropped
        // here or they would reach the next test.
        ItemCliReset();
        CtlTest::TearDown();
    }
    // Only the first n entries are copied, n being the count the cart returned; the rest of the
    // array is not read.
    Items Cart() const {
        GmTradeCartEntry items[GM_TRADE_CART_CAPACITY];
        const uint32_t n = GmTradeCartGetItems(cart, items);
        return Items(items, items + n);
    }
    // The owner's way in. Unlike Offer() it works on a disabled cart and raises no notice.
    void Mirror(uint32_t item, uint32_t quantity) {
        const uint32_t v[2] = {item, quantity};
        FrameSendMsg(cart, GM_TRADE_CART_MSG_ADD, v, nullptr);
    }
    // The player's own addition, as the quantity picker answers it.
    void Offer(uint32_t item, uint32_t quantity) {
        // The notification carries the address of this local, so the cart has to take the values
        // out during Send().
        const GmItemSplitResult result{item, quantity};
        const FrameMsgNotify n{0, GM_TRADE_CART_CHILD_PICKER, GM_SPLIT_NOTIFY_OK, reinterpret_cast<intptr_t>(&result),
                               0};
        Send(cart, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    void DoubleClick(uint32_t slot) {
        const FrameId s = GmTradeCartGetSlot(cart, slot);
        Mouse(s, FRAME_MSG_MOUSE_DOWN, 0, {10, 10}, s, 1, 1);
        Mouse(s, FRAME_MSG_MOUSE_UP, 0, {10, 10}, s);
    }
    // The result starts at 0, so a slot that writes nothing reads as empty.
    uint32_t SlotItem(uint32_t slot) const {
        uint32_t item = 0;
        FrameSendMsg(GmTradeCartGetSlot(cart, slot), GM_CTL_ITEM_MSG_GET_ITEM, nullptr, &item);
        return item;
    }
    FrameId cart = 0;
};

TEST_F(GmTradeCartTest, AnEighthItemIsIgnoredAndRemovingShiftsTheRestDown) {
    // Eight offers meet seven places. The last entry is still item 7, so the eighth neither
    // replaced an entry nor pushed one out.
    for (uint32_t item = 1; item <= 8; ++item)
        Offer(item, 1);
    EXPECT_EQ(Cart().size(), GM_TRADE_CART_CAPACITY);
    EXPECT_EQ(Cart().back(), (GmTradeCartEntry{7, 1}));
    // The notices from filling the cart are thrown away, so that the next count covers the
    // clearing alone.
    TakeNotices();

    FrameSendMsg(cart, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
    EXPECT_EQ(TakeNotices().size(), GM_TRADE_CART_CAPACITY);  // one 7 per item
    Offer(1, 1);
    Offer(2, 3);
    Offer(3, 1);
    EXPECT_EQ(TakeNotices(), (Notices{{GM_TRADE_CART_NOTIFY_DROPPED, 1},
                                      {GM_TRADE_CART_NOTIFY_DROPPED, 2},
                                      {GM_TRADE_CART_NOTIFY_DROPPED, 3}}));
    // Taking slot 0 out of {1x1, 2x3, 3x1} leaves {2x3, 3x1}: each quantity moves along with its
    // item.
    DoubleClick(0);
    EXPECT_EQ(Cart(), (Items{{2, 3}, {3, 1}}));
    EXPECT_EQ(TakeNotices(), (Notices{{GM_TRADE_CART_NOTIFY_TAKEN, 1}}));
    // The slots are checked apart from the list, since a list that shifted without refreshing its
    // slots would pass the check above. Slot 2 must now be empty.
    EXPECT_EQ(SlotItem(0), 2u);
    EXPECT_EQ(SlotItem(1), 3u);
    EXPECT_EQ(SlotItem(2), 0u);
}

TEST_F(GmTradeCartTest, ALockedCartKeepsEverySlotAsItWas) {
    Offer(1, 1);
    Offer(2, 1);
    Offer(3, 1);
    FrameSendMsg(cart, GM_TRADE_CART_MSG_LOCK, FrameMsgFromValue(1), nullptr);
    TakeNotices();
    // The second value is the item that left the bag, here item 1, as the repeat after unlocking
    // shows.
    const uint32_t removed[2] = {0, 1};
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_ITEM_REMOVED, removed, nullptr);
    const uint32_t changed = 2;
    FrameBroadcastMsg(GM_TRADE_CART_MSG_ITEM_CHANGED, &changed, nullptr);
    DoubleClick(0);  // a refused removal must not shift the others over it
    FrameSendMsg(cart, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
    FrameSendMsg(cart, GM_TRADE_CART_MSG_GIVE_BACK, nullptr, nullptr);
    EXPECT_EQ(Cart(), (Items{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(SlotItem(0), 1u);
    EXPECT_EQ(SlotItem(2), 3u);
    EXPECT_TRUE(TakeNotices().empty());

    FrameSendMsg(cart, GM_TRADE_CART_MSG_LOCK, FrameMsgFromValue(0), nullptr);
    // The same broadcast now removes item 1, which proves that the lock, and not a badly formed
    // message, kept it before.
    FrameBroadcastMsg(UI_MSG_ITEM_BAG_ITEM_REMOVED, removed, nullptr);
    EXPECT_EQ(Cart(), (Items{{2, 1}, {3, 1}}));
}

TEST_F(GmTradeCartTest, ADisabledCartTakesNoClicksButTheOwnerStillMirrorsAndGivesBack) {
    FrameSendMsg(cart, GM_TRADE_CART_MSG_DISABLE, FrameMsgFromValue(1), nullptr);
    EXPECT_TRUE(GmTradeCartIsDisabled(cart));
    Mirror(4, 2);
    Mirror(5, 1);
    Offer(6, 1);  // the player adds nothing to a disabled cart
    DoubleClick(0);
    EXPECT_EQ(Cart(), (Items{{4, 2}, {5, 1}}));
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_FALSE(GmTradeCartAcceptsDrop(cart, GM_TRADE_CART_DRAG_ITEM, 6));
    // Giving back takes the entry added last: {4x2, 5x1} becomes {4x2}.
    FrameSendMsg(cart, GM_TRADE_CART_MSG_GIVE_BACK, nullptr, nullptr);
    EXPECT_EQ(Cart(), (Items{{4, 2}}));
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(GmTradeCartTest, DropsComeOnlyFromTheCarriedBags) {
    // Item 1 lies nowhere; kinds other than an item or a bag are refused.
    EXPECT_FALSE(GmTradeCartAcceptsDrop(cart, GM_TRADE_CART_DRAG_ITEM, 1));
    EXPECT_FALSE(GmTradeCartAcceptsDrop(cart, GM_TRADE_CART_DRAG_OUT, 1));
    EXPECT_FALSE(GmTradeCartAcceptsDrop(cart, GM_TRADE_CART_DRAG_ITEM, 0));
    EXPECT_FALSE(GmTradeCartAcceptsDrop(cart, GM_TRADE_CART_DRAG_ITEM, 77));  // unknown to the item client
}

// An item dragged from an inventory slot (its id is the drag's data itself)
// is taken by a slot of the cart: accepted while dragged over, offered when
// dropped.
class GmTradeCartDropTest : public GmTestVendor {};

TEST_F(GmTradeCartDropTest, AnItemDraggedFromThePackDropsIntoASlot) {
    constexpr uint32_t AXE = 91;
    Inventory();
    ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{AXE, 1000, 2, 0, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(ItemCliOnDetail(AXE, 0, 1, TextEncodeId(9091), nullptr, 0));
    // The axe must lie in a carried bag, because an item that lies nowhere is refused.
    ServerItem(321, {INV, AXE, PACK_BAG, 0});
    const FrameId cart = Make(GmTradeCartProc, 0, {0, 0, 400, 120});
    const FrameId slot = GmTradeCartGetSlot(cart, 0);
    ASSERT_NE(slot, 0);
    // Starting at -1 makes a slot that never answers fail the check.
    int32_t accept = -1;
    FrameMsgDrag drag{};
    drag.kind = GM_TRADE_CART_DRAG_ITEM;
    // The pointer is the item id itself and must not be dereferenced.
    drag.data = reinterpret_cast<const void *>(uintptr_t(AXE));
    drag.acceptOut = &accept;
    Send(slot, FRAME_MSG_DRAG_OVER, &drag);
    EXPECT_EQ(accept, GM_TRADE_CART_ACCEPT_DROP);
    FrameMsgDrag drop{};
    drop.kind = GM_TRADE_CART_DRAG_ITEM;
    drop.data = reinterpret_cast<const void *>(uintptr_t(AXE));
    // Earlier notices are discarded, so the final check sees only what the drop raised.
    TakeNotices();
    Send(slot, FRAME_MSG_DROP, &drop);
    GmTradeCartEntry items[GM_TRADE_CART_CAPACITY];
    ASSERT_EQ(GmTradeCartGetItems(cart, items), 1u);
    EXPECT_EQ(items[0], (GmTradeCartEntry{AXE, 1}));
    EXPECT_EQ(TakeNotices(), (Notices{{GM_TRADE_CART_NOTIFY_DROPPED, intptr_t(AXE)}}));
}

}  // namespace
