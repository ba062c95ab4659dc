#include "item/cli/itclibag.h"

#include <cstring>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "download/dlapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclicmd.h"
#include "item/cli/itclimsg.h"

namespace {

CharTestRecord Msg(uint32_t id, std::initializer_list<CharTestValue> values) {
    return CharTestEncodeRecv(g_itemRecvDefs, id, values);
}

constexpr uint32_t INV = 7;
constexpr uint32_t EQUIP = 100, PACK = 101, STORE = 102, PACK2 = 103;
constexpr uint32_t SWORD = 1, SHIELD = 2, AXE = 3, POTION = 4, BAGITEM = 5;

class ItemBagTest : public ::testing::Test {
protected:
    void SetUp() override {
        DownloadTestSetFileClient(nullptr);
        ItemCliMsgRegister();
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 0);
        m_wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        // Items: type 2 (slot 0), 24 (slot 1), 22 (slot 0), 10 (not worn), 3 (bag).
        const std::pair<uint32_t, uint32_t> items[] = {{SWORD, 2}, {SHIELD, 24}, {AXE, 22}, {POTION, 10}, {BAGITEM, 3}};
        for (auto [id, type] : items)
            Send(354, {id, 500, type, 0, 0, 0, 0, 0, 1});
        Send(327, {INV, 0});
        Send(322, {INV, 2, 0, EQUIP, 9, 0});
        Send(322, {INV, 1, 0, PACK, 5, 0});
        Send(322, {INV, 4, 8, STORE, 4, 0});
    }
    void TearDown() override {
        m_wire.reset();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
    }
    void Send(uint32_t id, std::initializer_list<CharTestValue> values) { ASSERT_TRUE(m_wire->Send(Msg(id, values))); }
    // Every known item lies in at most one slot, and its slot agrees.
    void ExpectConsistent() {
        std::map<uint32_t, int> seen;
        for (uint32_t bagSlot = 0; bagSlot <= ITEM_BAG_SLOTS; ++bagSlot) {
            std::vector<uint32_t> ids;
            ItemCliBagGetItems(bagSlot, &ids);
            for (uint32_t s = 0; s < ids.size(); ++s) {
                if (!ids[s])
                    continue;
                ++seen[ids[s]];
                EXPECT_EQ(ItemCliItemGetSlot(ids[s]), s);
                EXPECT_EQ(ItemCliItemGetBagSlot(ids[s]), bagSlot);
                EXPECT_TRUE(ItemCliItemIsInInventory(ids[s]));
            }
        }
        for (auto [id, n] : seen)
            EXPECT_EQ(n, 1) << "item " << id;
        for (uint32_t id = SWORD; id <= BAGITEM; ++id)
            EXPECT_TRUE(ItemCliValidate(id)) << id;
    }
    std::vector<uint32_t> Bag(uint32_t bagSlot) {
        std::vector<uint32_t> ids;
        ItemCliBagGetItems(bagSlot, &ids);
        return ids;
    }
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
    std::unique_ptr<CharTestWire> m_wire;
};

TEST_F(ItemBagTest, MovesEquippingAndEquipSetsFollowTheServer) {
    struct Step {
        uint32_t id;
        std::vector<uint32_t> fields;
        std::vector<uint32_t> pack, equipFirst2;  // bag slot 0, equip slots 0-1
        uint32_t set0[2];
    };
    const Step steps[] = {
        {321, {INV, SWORD, PACK, 0}, {SWORD, 0, 0, 0, 0}, {0, 0}, {0, 0}},
        {321, {INV, SHIELD, PACK, 1}, {SWORD, SHIELD, 0, 0, 0}, {0, 0}, {0, 0}},
        {334, {INV, SWORD, EQUIP, 0}, {0, SHIELD, 0, 0, 0}, {SWORD, 0}, {SWORD, 0}},
        {334, {INV, SHIELD, EQUIP, 1}, {0, 0, 0, 0, 0}, {SWORD, SHIELD}, {SWORD, SHIELD}},
        {334, {INV, SWORD, PACK, 3}, {0, 0, 0, SWORD, 0}, {0, SHIELD}, {0, SHIELD}},
        {321, {INV, AXE, PACK, 4}, {0, 0, 0, SWORD, AXE}, {0, SHIELD}, {0, SHIELD}},
        {341, {INV, AXE, SHIELD}, {0, 0, 0, SWORD, SHIELD}, {0, AXE}, {0, AXE}},
        // The server refuses a move into an occupied slot: nothing changes.
        {334, {INV, SWORD, PACK, 4}, {0, 0, 0, SWORD, SHIELD}, {0, AXE}, {0, AXE}},
        {334, {INV, SWORD, PACK, 9}, {0, 0, 0, SWORD, SHIELD}, {0, AXE}, {0, AXE}},
        // A weapon put into storage leaves the sets.
        {334, {INV, AXE, STORE, 0}, {0, 0, 0, SWORD, SHIELD}, {0, 0}, {0, 0}},
        {336, {INV, SWORD}, {0, 0, 0, 0, SHIELD}, {0, 0}, {0, 0}},
        {336, {INV, 999}, {0, 0, 0, 0, SHIELD}, {0, 0}, {0, 0}},
    };
    for (const Step &st : steps) {
        CharTestRecord r;
        const auto &f = st.fields;
        if (f.size() == 4)
            r = Msg(st.id, {f[0], f[1], f[2], f[3]});
        else if (f.size() == 3)
            r = Msg(st.id, {f[0], f[1], f[2]});
        else
            r = Msg(st.id, {f[0], f[1]});
        ASSERT_TRUE(m_wire->Send(r));
        EXPECT_EQ(Bag(0), st.pack) << st.id;
        std::vector<uint32_t> equip = Bag(ITEM_BAG_SLOTS);
        ASSERT_EQ(equip.size(), 9u);
        EXPECT_EQ(std::vector<uint32_t>(equip.begin(), equip.begin() + 2), st.equipFirst2) << st.id;
        uint32_t i0, i1;
        ItemCliGetEquipSetItems(0, &i0, &i1);
        EXPECT_EQ(i0, st.set0[0]) << st.id;
        EXPECT_EQ(i1, st.set0[1]) << st.id;
        ExpectConsistent();
    }
    EXPECT_EQ(Bag(8), (std::vector<uint32_t>{AXE, 0, 0, 0}));
    EXPECT_EQ(ItemCliItemGetEquipSetMask(AXE), 0u);
    EXPECT_EQ(ItemCliGetBagItemCount(0), 1u);
    EXPECT_EQ(ItemCliGetBagSlotCount(0), 5u);
    EXPECT_EQ(ItemCliGetBagSlotCount(1), 0u);
    EXPECT_EQ(ItemCliItemGetInventoryId(SHIELD), INV);
    EXPECT_EQ(ItemCliItemGetInventoryId(SWORD), 0u);
    uint32_t ids[4];
    // Storage items are not counted; carried, then worn.
    EXPECT_EQ(ItemCliInventoryGetItems(INV, 4, ids), 1u);
    EXPECT_EQ(ids[0], SHIELD);
}

TEST_F(ItemBagTest, ReplacingOrShrinkingBagsNeverLosesOrDanglesItems) {
    Send(321, {INV, SWORD, PACK, 0});
    Send(321, {INV, POTION, PACK, 4});
    // Shrinking below an occupied slot takes the item out of the bag.
    Send(332, {INV, PACK, 3});
    EXPECT_EQ(Bag(0), (std::vector<uint32_t>{SWORD, 0, 0}));
    EXPECT_TRUE(ItemCliValidate(POTION));
    EXPECT_FALSE(ItemCliItemIsInInventory(POTION));
    EXPECT_EQ(ItemCliItemGetBagSlot(POTION), ITEM_BAG_SLOTS);
    // A bag id that still lies in the inventory is created again: the old
    // record leaves the inventory first and its items lose their bag.
    Send(322, {INV, 1, 0, PACK, 6, 0});
    EXPECT_EQ(Bag(0), (std::vector<uint32_t>(6, 0)));
    EXPECT_FALSE(ItemCliItemIsInInventory(SWORD));
    EXPECT_EQ(ItemCliItemGetBagSlot(SWORD), ITEM_BAG_SLOTS);
    // A bag item put into use while its bag id is in the inventory.
    Send(321, {INV, BAGITEM, PACK, 2});
    Send(329, {INV, 1, PACK2, 4, BAGITEM});
    Send(329, {INV, 1, PACK2, 4, BAGITEM});  // no longer in a bag: refused
    EXPECT_EQ(Bag(1).size(), 4u);
    Send(321, {INV, SWORD, PACK2, 3});
    Send(329, {INV, 2, PACK, 2, BAGITEM});  // bag item lies in no bag: refused
    EXPECT_EQ(ItemCliGetBagId(1), PACK2);
    // Destroying an item in a bag clears its slot.
    ASSERT_TRUE(m_wire->Send(Msg(353, {0, SWORD})));
    EXPECT_EQ(Bag(1), (std::vector<uint32_t>(4, 0)));
    Send(328, {INV});
    EXPECT_FALSE(ItemCliHasPlayerInventory());
    EXPECT_FALSE(ItemCliItemIsInInventory(POTION));
}

TEST_F(ItemBagTest, GoldWrapsAndBadIndexesAreRefused) {
    Send(323, {INV, 10});
    Send(338, {INV, 11});
    EXPECT_EQ(ItemCliGetGold(), 0xFFFFFFFFu);
    Send(324, {INV, 5});
    EXPECT_EQ(ItemCliGetGoldStorage(), 5u);
    Send(330, {INV, 4, SWORD, 0});  // no set 4
    Send(331, {INV, 9});
    EXPECT_EQ(ItemCliGetCurrentEquipSet(), 0u);
    Send(335, {INV, 0, 7});          // not a carried slot
    EXPECT_EQ(ItemCliGetBagId(0), PACK);
    Send(335, {INV, 0, 3});
    EXPECT_EQ(ItemCliGetBagId(3), PACK);
    EXPECT_EQ(ItemCliGetBagId(0), 0u);
    ItemCliInventoryClearPvpSpec(INV);
    Send(352, {INV, 1, 1, 2, 4, 1, 2, 3, 4});  // four unlocks into three places
    uint32_t entry[7];
    EXPECT_FALSE(ItemCliInventoryGetPvpEntry(INV, 0, entry));
    Send(352, {INV, 1, 1, 2, 2, 8, 9, 3, 4});
    ASSERT_TRUE(ItemCliInventoryGetPvpEntry(INV, 0, entry));
    EXPECT_EQ(entry[3], 8u);
    EXPECT_EQ(entry[5], 0u);  // beyond the unlock count
    EXPECT_EQ(entry[6], 4u);
}

uint32_t Word(const CharTestWire::Message &m, uint32_t word) {
    uint32_t v = 0;
    if (4 * word + 4 <= m.record.size())
        memcpy(&v, m.record.data() + 4 * word, 4);
    return v;
}

TEST_F(ItemBagTest, CommandsCheckTheirArgumentsAndSendOneMessageEach) {
    Send(321, {INV, SWORD, PACK, 2});
    Send(321, {INV, BAGITEM, PACK, 3});
    struct Case {
        bool sent;
        uint32_t id;
        std::vector<uint32_t> words;  // fields after the id
    };
    const uint32_t unlocks[] = {1, 2, 389};
    const uint32_t badUnlock[] = {390};
    const std::pair<bool, Case> cases[] = {
        {ItemCliItemMove(SWORD, 0, 2), {false, 0, {}}},                 // already there
        {ItemCliItemMove(SWORD, ITEM_BAG_SLOT_ANY, 4), {true, 121, {SWORD, PACK, 4}}},
        {ItemCliItemMove(SWORD, 1, 0), {false, 0, {}}},                 // no bag in slot 1
        {ItemCliItemMoveCount(SWORD, 2, 0, 0), {false, 0, {}}},         // quantity 1
        {ItemCliItemMoveCount(SWORD, 1, 8, 1), {true, 124, {SWORD, 1, STORE, 1}}},
        {ItemCliBookRemovePage(SWORD, 3, 21, 5), {true, 110, {SWORD, 3, 0, 5}}},
        {ItemCliBookRemovePage(SWORD, 18, 21, 5), {false, 0, {}}},
        {ItemCliBagEquip(BAGITEM, 0), {true, 114, {BAGITEM, 1}}},
        {ItemCliBagEquip(SWORD, 0), {false, 0, {}}},                    // not a bag
        {ItemCliItemDye(SWORD, 5, nullptr), {false, 0, {}}},
        {ItemCliCreationSetColor(9, 0), {false, 0, {}}},
        {ItemCliPvpItemCreate(INV, 339, 3, unlocks, 2, 9, 0), {false, 0, {}}},  // no equip slot 9
        {ItemCliPvpItemCreate(INV, 340, 0, nullptr, 2, 0, 0), {false, 0, {}}},
        {ItemCliPvpItemCreate(INV, 3, 1, badUnlock, 2, 0, 0), {false, 0, {}}},
        {ItemCliPvpItemCreate(INV, 3, 3, unlocks, 2, 8, 1), {true, 141, {INV, 3, 3}}},
        {ItemCliItemUse(0), {false, 0, {}}},
        {ItemCliItemUse(AXE), {true, 133, {AXE}}},
        {ItemCliChangeGold(5, 6), {true, 131, {5, 6}}},
    };
    std::vector<CharTestWire::Message> got = m_wire->Received();
    size_t next = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &[sent, c] = cases[i];
        EXPECT_EQ(sent, c.sent) << i;
        if (!c.sent)
            continue;
        ASSERT_LT(next, got.size()) << i;
        EXPECT_EQ(got[next].id, c.id) << i;
        for (uint32_t w = 0; w < c.words.size(); ++w)
            EXPECT_EQ(Word(got[next], w + 1), c.words[w]) << i << " word " << w;
        ++next;
    }
    EXPECT_EQ(next, got.size());
    // Clearing the PvP equipment invalidates the record at once.
    Send(352, {INV, 1, 1, 2, 0, 0, 0, 0, 4});
    uint32_t entry[7];
    ASSERT_TRUE(ItemCliPvpEquipClear(INV));
    Send(352, {INV, 1, 1, 2, 0, 0, 0, 0, 4});
    ASSERT_TRUE(ItemCliInventoryGetPvpEntry(INV, 0, entry));
    ItemPvpSpec spec;
    ASSERT_TRUE(ItemCliInventoryGetPvpSpec(INV, &spec));
    EXPECT_TRUE(ItemCliInventoryHasPvpSpec(INV));
    EXPECT_EQ(spec.count, 1u);
    EXPECT_EQ(spec.entries[0][6], 4u);
    ASSERT_TRUE(ItemCliPvpEquipClear(INV));
    EXPECT_FALSE(ItemCliInventoryGetPvpEntry(INV, 0, entry));
    memset(&spec, 0xAB, sizeof(spec));
    EXPECT_FALSE(ItemCliInventoryGetPvpSpec(INV, &spec));
    EXPECT_FALSE(ItemCliInventoryHasPvpSpec(INV));
    EXPECT_FALSE(ItemCliInventoryHasPvpSpec(INV + 1));
    EXPECT_EQ(spec.count, 0u);
    EXPECT_EQ(spec.entries[6][6], 0u);
}

TEST_F(ItemBagTest, FindsCarriedItemsByDefinitionBagAfterBag) {
    Send(322, {INV, 1, 1, PACK2, 3, BAGITEM});
    const std::pair<uint32_t, uint32_t> defs[] = {{SWORD, 50}, {SHIELD, 50}, {AXE, 50}, {POTION, 60}};
    for (auto [id, def] : defs)
        ASSERT_TRUE(ItemCliOnDetail(id, def, 1, u"x", nullptr, 0));
    Send(321, {INV, POTION, PACK, 0});
    Send(321, {INV, SWORD, PACK, 2});
    Send(321, {INV, AXE, PACK2, 0});
    Send(321, {INV, SHIELD, STORE, 0});
    const struct {
        uint32_t def, prev, found;
    } cases[] = {
        {50, 0, SWORD},
        {50, SWORD, AXE},
        {50, AXE, 0},  // the stored shield is not carried
        {60, 0, POTION},
        {60, POTION, 0},
        {50, SHIELD, 0},  // a previous item in storage ends the search
        {70, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ItemCliFindCarriedByDef(c.def, c.prev), c.found) << c.def << " after " << c.prev;
    uint32_t bagSlot = 0, count = 9;
    ItemCliItemGetContainedBag(BAGITEM, &bagSlot, &count);
    EXPECT_EQ(bagSlot, 1u);
    EXPECT_EQ(count, 1u);
    ItemCliItemGetContainedBag(SWORD, &bagSlot, &count);
    EXPECT_EQ(bagSlot, ITEM_BAG_SLOTS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ItemCliGetStorageBagCount(), 1u);
}

}  // namespace
