/*
 * Checks the list layout by plain arithmetic, then drives the auxiliary bag and weapon-set windows
 * through the vendor test fixture. The window tests feed in server messages, send child
 * notifications by hand and look at the resulting commands, child slots and preference flags. Each
 * window test must set up its state before FrameCreate, since the first expectations read what the
 * new window shows.
 */
#include "ui/game/inventory/invaux.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frapi.h"
#include "pref/prapi.h"
#include "ui/game/inventory/invslot.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

TEST(InvAggregateLayoutTest, GapsWithoutContinuousModeAndEmptyBagsVanishWithIt) {
    const float heights[] = {100, 1, 60};
    float tops[3], spans[3];
    InvAggregateStack(heights, 3, false, tops, spans);
    // Each top is the previous top plus height plus the gap of 4: 0, then 0 + 100 + 4 = 104, then
    // 104 + 1 + 4 = 109.
    EXPECT_EQ(std::vector<float>(tops, tops + 3), (std::vector<float>{0, 104, 109}));
    EXPECT_FLOAT_EQ(InvAggregateMeasure(heights, 3, false), 169);
    InvAggregateStack(heights, 3, true, tops, spans);
    EXPECT_EQ(std::vector<float>(tops, tops + 3), (std::vector<float>{0, 100, 100}));
    EXPECT_FLOAT_EQ(spans[1], 0);
    EXPECT_FLOAT_EQ(InvAggregateMeasure(heights, 3, true), 161);
    EXPECT_FLOAT_EQ(InvAggregateMeasure(heights, 0, false), 0);
}

TEST(InvAggregateLayoutTest, AuxiliarySlotsInRowsOfFour) {
    EXPECT_FLOAT_EQ(InvAuxSlotOrigin(3).x, 123);
    EXPECT_FLOAT_EQ(InvAuxSlotOrigin(4).x, 0);
    EXPECT_FLOAT_EQ(InvAuxSlotOrigin(4).y, 50);
}

class InvAuxTest : public GmTestVendor {
protected:
    static constexpr uint32_t AUX_BAG = 83, A = 600, B = 601;
    // Fills positions 0 and 2 of bag slot 6 and leaves position 1 empty, so child codes and item
    // order differ.
    void AuxBag() {
        Inventory();
        ServerItem(322, {INV, 3, 6, AUX_BAG, 4, 0});
        for (const auto &[item, slot] : {std::pair{A, 0u}, std::pair{B, 2u}}) {
            Item(item, 5, 1);
            ServerItem(321, {INV, item, AUX_BAG, slot});
        }
    }
};

TEST_F(InvAuxTest, TakingAllAndTheLastItemClosesTheWindow) {
    AuxBag();
    window = FrameCreate(parent, 0, 20, InvAuxiliaryProc, 0, u"InvAuxiliary");
    ASSERT_TRUE(window);
    EXPECT_EQ(InvAuxiliaryItemsLeft(window), 2u);
    // Child code is position plus 1, as code 0 is the button; B at position 2 is child 3.
    EXPECT_EQ(InvSlotGetItem(FrameGetChild(window, 3)), B);
    Notify(window, INV_AUX_CHILD_ACCEPT_ALL, CTLBTN_NOTIFY_CLICK);
    // The click only sends the request; items leave the window when the server's removals arrive.
    EXPECT_EQ(Sent(), (std::vector<Words>{{122, AUX_BAG}}));
    ServerItem(336, {INV, A});
    EXPECT_EQ(InvAuxiliaryItemsLeft(window), 1u);
    EXPECT_EQ(InvSlotGetItem(FrameGetChild(window, 1)), 0u);
    ServerItem(336, {INV, B});
    EXPECT_FALSE(FrameIsValid(window));
}

TEST_F(InvAuxTest, CheckBoxesKeepTheWeaponSetFlags) {
    PrefSetFlag(14, 1);
    window = FrameCreate(parent, 0, 21, InvEquipSetProc, 0, u"InvEquipSet");
    ASSERT_TRUE(window);
    uint32_t checked = 0;
    FrameSendMsg(FrameGetChild(window, 2), CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    Notify(window, 2, CTLBTN_NOTIFY_UNCHECKED);
    Notify(window, 4, CTLBTN_NOTIFY_CHECKED);
    EXPECT_EQ(PrefGetFlag(14), 0u);
    EXPECT_EQ(PrefGetFlag(16), 1u);
    // Flag 14 was already cleared by the uncheck above; 16 is reset so later tests start from it
    // unset.
    PrefSetFlag(16, 0);
}

}  // namespace
