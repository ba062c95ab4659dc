/*
 * Drives the equipment panel with frame messages and simulated server item messages, then reads
 * back what its slots hold or what it broadcasts. The panel starts with no agent, so each test
 * sends INV_EQUIP_MSG_SHOW_AGENT before it checks slots or drops items. Server message 321 puts an
 * item into a slot of the equipment bag and 336 takes it out again.
 */
#include "ui/game/inventory/invequip.h"

#include <gtest/gtest.h>

#include "engine/frame/frapi.h"
#include "ui/game/agents/gmagentdoll.h"
#include "ui/game/inventory/invslot.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

class InvEquipmentTest : public GmTestVendor {
protected:
    static constexpr uint32_t SWORD = 700, HELM = 701;
    // Watching starts only once the window exists; TakeHeard then returns the equip requests
    // broadcast since its last call.
    void Open() {
        window = FrameCreate(parent, 0, INV_EQUIP_CHILD_CODE, InvEquipmentProc, 0, u"Equipment");
        ASSERT_TRUE(window);
        Watch(INV_UI_MSG_USE_ON_AGENT);
    }
    FrameId Slot(uint32_t s) const { return FrameGetChild(window, INV_EQUIP_CHILD_SLOT_FIRST + int32_t(s)); }
    // Raises the notification of a slot child directly, so no mouse drag is simulated.
    void Drop(uint32_t s, uint32_t item) { Notify(window, INV_EQUIP_CHILD_SLOT_FIRST + int32_t(s), INV_SLOT_NOTIFY_EQUIP, item); }
};

TEST_F(InvEquipmentTest, TheControlledCharacterShowsItsEquipmentAndAllItsControls) {
    Inventory();
    Item(SWORD, 5, 1);
    ServerItem(321, {INV, SWORD, EQUIP_BAG, 0});
    Open();
    EXPECT_EQ(InvEquipmentGetAgent(window), 0u);
    Send(window, INV_EQUIP_MSG_SHOW_AGENT, FrameMsgFromValue(int32_t(ME)));
    EXPECT_EQ(InvEquipmentGetAgent(window), ME);
    EXPECT_EQ(InvSlotGetItem(Slot(0)), SWORD);
    EXPECT_TRUE(InvSlotGetFlags(Slot(0)) & INV_SLOT_FLAG_WEAPON);
    EXPECT_FALSE(InvSlotGetFlags(Slot(2)) & INV_SLOT_FLAG_FIXED);
    for (const int32_t code : {INV_EQUIP_CHILD_CONFIG_SETS, INV_EQUIP_CHILD_GOLD, INV_EQUIP_CHILD_SLOT_FIRST + 7,
                               INV_EQUIP_CHILD_VIS_FIRST + 1, INV_EQUIP_CHILD_VIS_FIRST + 3})
        EXPECT_TRUE(FrameIsShown(FrameGetChild(window, code))) << code;
    EXPECT_EQ(GmAgentDollGetAgent(FrameGetChild(window, INV_EQUIP_CHILD_DOLL)), ME);
}

TEST_F(InvEquipmentTest, DroppingEquipsOnTheShownAgentUnlessTheSlotHoldsTheItem) {
    Inventory();
    Item(SWORD, 5, 1);
    Item(HELM, 5, 1);
    ServerItem(321, {INV, SWORD, EQUIP_BAG, 0});
    Open();
    Send(window, INV_EQUIP_MSG_SHOW_AGENT, FrameMsgFromValue(int32_t(ME)));
    TakeHeard();
    // Slot 0 already holds the sword, so no request may go out; the helm dropped on slot 4 must
    // name both item and wearer.
    Drop(0, SWORD);
    EXPECT_TRUE(TakeHeard().empty());
    Drop(4, HELM);
    EXPECT_EQ(TakeHeard(), (std::vector<Heard>{{INV_UI_MSG_USE_ON_AGENT, {HELM, ME}}}));
}

TEST_F(InvEquipmentTest, EquipNoticesRefreshTheSlot) {
    Inventory();
    Item(HELM, 5, 1);
    Open();
    Send(window, INV_EQUIP_MSG_SHOW_AGENT, FrameMsgFromValue(int32_t(ME)));
    EXPECT_EQ(InvSlotGetItem(Slot(4)), 0u);
    ServerItem(321, {INV, HELM, EQUIP_BAG, 4});
    EXPECT_EQ(InvSlotGetItem(Slot(4)), HELM);
    // Message 336 names the item but no slot, yet slot 4 must end up empty.
    ServerItem(336, {INV, HELM});
    EXPECT_EQ(InvSlotGetItem(Slot(4)), 0u);
}

}  // namespace
