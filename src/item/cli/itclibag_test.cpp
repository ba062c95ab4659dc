/*
 * Checks the client's record of bags, inventories, equip sets and gold by feeding it encoded
 * server messages and reading the result back through the query functions. The base fixture builds
 * a message wire, five items and three bags before each test; sends then change that state step by
 * step, so their order matters. One test runs the other way and compares the messages that client
 * commands put on the wire. A derived fixture adds a frame whose procedure logs UI notices per
 * frame, which lets tests compare the exact order and payload of what each message raised.
 */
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
#include "engine/frame/frint.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclicmd.h"
#include "item/cli/itclimsg.h"

namespace {

// Encodes a message as the server would send it, using the receive table, so the values must
// follow the field order that table gives for the id.
CharTestRecord Msg(uint32_t id, std::initializer_list<CharTestValue> values) {
    return CharTestEncodeRecv(g_itemRecvDefs, id, values);
}

// Inventory, bag and item ids use separate number ranges here, so a mix-up between them shows in a
// failed comparison.
constexpr uint32_t INV = 7;
constexpr uint32_t EQUIP = 100, PACK = 101, STORE = 102, PACK2 = 103;
// The ids run without gaps because ExpectConsistent walks from SWORD to BAGITEM by counting.
constexpr uint32_t SWORD = 1, SHIELD = 2, AXE = 3, POTION = 4, BAGITEM = 5;

// Gives each test a fresh property context holding the player's inventory: nine equipment slots, a
// five-slot pack in bag slot 0 and a four-slot storage bag in slot 8. Bag slot 1 starts empty,
// which several tests rely on when they add a second bag or expect a refusal.
class ItemBagTest : public ::testing::Test {
protected:
    void SetUp() override {
        DownloadTestSetFileClient(nullptr);
        ItemCliMsgRegister();
        // Kept so that TearDown can make this context current again; the state the test builds
        // belongs to the new one.
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 0);
        m_wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        // Items: type 2 (slot 0), 24 (slot 1), 22 (slot 0), 10 (not worn), 3 (bag).
        const std::pair<uint32_t, uint32_t> items[] = {{SWORD, 2}, {SHIELD, 24}, {AXE, 22}, {POTION, 10}, {BAGITEM, 3}};
        // The first field is the item id, the third its type and the last its quantity of 1. That
        // quantity is why a later request to move two swords has to fail.
        for (auto [id, type] : items)
            Send(354, {id, 500, type, 0, 0, 0, 0, 0, 1});
        // The inventory must exist before its bags. A second field of 0 makes it the player's own.
        // Each 322 then gives inventory, kind, bag slot, bag id, size and bag item: kind 1 is
        // carried, 2 the equipment and 4 storage, and a bag item of 0 means that no item provides
        // the bag.
        Send(327, {INV, 0});
        Send(322, {INV, 2, 0, EQUIP, 9, 0});
        Send(322, {INV, 1, 0, PACK, 5, 0});
        Send(322, {INV, 4, 8, STORE, 4, 0});
    }
    // The wire goes while the test's context is still current. The previous context is then
    // restored before the test's own is destroyed, so a destroyed context is never left as the
    // current one.
    void TearDown() override {
        m_wire.reset();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
    }
    // A failed ASSERT leaves just this helper, not the test that called it. Success means that the
    // wire took the message; moves the inventory refuses pass here too, so a refusal shows only in
    // the state read afterwards.
    void Send(uint32_t id, std::initializer_list<CharTestValue> values) { ASSERT_TRUE(m_wire->Send(Msg(id, values))); }
    // Every known item lies in at most one slot, and its slot agrees.
    void ExpectConsistent() {
        // Counts how often each item id turns up over all bag slots, so an item that a move copied
        // instead of moved is seen twice and fails below.
        std::map<uint32_t, int> seen;
        // The bound is inclusive because 21 names the equipment bag. Slots without a bag yield an
        // empty list and add nothing.
        for (uint32_t bagSlot = 0; bagSlot <= ITEM_BAG_SLOTS; ++bagSlot) {
            std::vector<uint32_t> ids;
            ItemCliBagGetItems(bagSlot, &ids);
            for (uint32_t s = 0; s < ids.size(); ++s) {
                if (!ids[s])
                    continue;
                ++seen[ids[s]];
                EXPECT_EQ(ItemCliItemGetSlot(ids[s]), s);
                EXPECT_EQ(ItemCliItemGetBagSlot(ids[s]), bagSlot);
                // Bag slot 21 is the answer both for a worn item and for one in no bag, so the
                // comparison above cannot tell them apart; this check can.
                EXPECT_TRUE(ItemCliItemIsInInventory(ids[s]));
            }
        }
        for (auto [id, n] : seen)
            EXPECT_EQ(n, 1) << "item " << id;
        // Items that lie in no bag are out of reach of the loop above, yet their records must stay
        // valid too.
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

// Replays one sequence of server messages and compares pack, weapon slots and set 0 after each.
// Every row starts from the state the row before it left, so rows cannot be reordered or removed
// on their own.
TEST_F(ItemBagTest, MovesEquippingAndEquipSetsFollowTheServer) {
    struct Step {
        uint32_t id;
        std::vector<uint32_t> fields;
        std::vector<uint32_t> pack, equipFirst2;  // bag slot 0, equip slots 0-1
        uint32_t set0[2];
    };
    // 321 puts an item into a slot, 334 moves it, 341 exchanges two items and 336 takes one out.
    // In the 341 row the axe lies in pack slot 4 and the shield in equip slot 1; afterwards the
    // pack holds the shield at 4, equip slot 1 holds the axe, and set 0 follows from {0, SHIELD}
    // to {0, AXE}. The last row names an unknown item and must change nothing.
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
        // Msg takes an initializer list, which cannot be built from a vector at run time, so each
        // field count needs its own call. Rows have two, three or four fields; another length
        // would need a branch here.
        if (f.size() == 4)
            r = Msg(st.id, {f[0], f[1], f[2], f[3]});
        else if (f.size() == 3)
            r = Msg(st.id, {f[0], f[1], f[2]});
        else
            r = Msg(st.id, {f[0], f[1]});
        ASSERT_TRUE(m_wire->Send(r));
        EXPECT_EQ(Bag(0), st.pack) << st.id;
        std::vector<uint32_t> equip = Bag(ITEM_BAG_SLOTS);
        // Stops the test before the copy below could read past a missing or short equipment bag.
        ASSERT_EQ(equip.size(), 9u);
        EXPECT_EQ(std::vector<uint32_t>(equip.begin(), equip.begin() + 2), st.equipFirst2) << st.id;
        uint32_t i0, i1;
        ItemCliGetEquipSetItems(0, &i0, &i1);
        EXPECT_EQ(i0, st.set0[0]) << st.id;
        EXPECT_EQ(i1, st.set0[1]) << st.id;
        ExpectConsistent();
    }
    // The axe's last move took it to storage, so it is still known and in a bag but belongs to no
    // equip set.
    EXPECT_EQ(Bag(8), (std::vector<uint32_t>{AXE, 0, 0, 0}));
    EXPECT_EQ(ItemCliItemGetEquipSetMask(AXE), 0u);
    EXPECT_EQ(ItemCliGetBagItemCount(0), 1u);
    EXPECT_EQ(ItemCliGetBagSlotCount(0), 5u);
    EXPECT_EQ(ItemCliGetBagSlotCount(1), 0u);
    EXPECT_EQ(ItemCliItemGetInventoryId(SHIELD), INV);
    // The sword was taken out by message 336: the item still exists, but no inventory holds it.
    EXPECT_EQ(ItemCliItemGetInventoryId(SWORD), 0u);
    uint32_t ids[4];
    // Storage items are not counted; carried, then worn.
    EXPECT_EQ(ItemCliInventoryGetItems(INV, 4, ids), 1u);
    EXPECT_EQ(ids[0], SHIELD);
}

// Takes bags away from under their items by shrinking, replacing and destroying them. The items
// must survive as valid records without a bag, and no slot may keep an id whose item has gone.
TEST_F(ItemBagTest, ReplacingOrShrinkingBagsNeverLosesOrDanglesItems) {
    Send(321, {INV, SWORD, PACK, 0});
    Send(321, {INV, POTION, PACK, 4});
    // Shrinking below an occupied slot takes the item out of the bag.
    Send(332, {INV, PACK, 3});
    // Size 3 leaves slots 0 to 2, so the potion in slot 4 drops out while the sword in slot 0
    // stays.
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
    // Putting the bag item into use takes it out of the pack and opens a four-slot bag in bag slot
    // 1. That is why the same message fails the second time: the item no longer lies in a bag.
    Send(329, {INV, 1, PACK2, 4, BAGITEM});
    Send(329, {INV, 1, PACK2, 4, BAGITEM});  // no longer in a bag: refused
    EXPECT_EQ(Bag(1).size(), 4u);
    Send(321, {INV, SWORD, PACK2, 3});
    Send(329, {INV, 2, PACK, 2, BAGITEM});  // bag item lies in no bag: refused
    // The refused message named PACK, which is still in use, and must not have disturbed the bag
    // in slot 1.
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
    // Gold is an unsigned 32-bit count without a floor at zero: 10 - 11 wraps to 0xFFFFFFFF.
    EXPECT_EQ(ItemCliGetGold(), 0xFFFFFFFFu);
    Send(324, {INV, 5});
    EXPECT_EQ(ItemCliGetGoldStorage(), 5u);
    // Sets run from 0 to 3, so 4 is the first index out of range; the current set must likewise
    // ignore 9 and stay 0.
    Send(330, {INV, 4, SWORD, 0});  // no set 4
    Send(331, {INV, 9});
    EXPECT_EQ(ItemCliGetCurrentEquipSet(), 0u);
    Send(335, {INV, 0, 7});          // not a carried slot
    EXPECT_EQ(ItemCliGetBagId(0), PACK);
    // Slot 3 is empty, so the exchange amounts to a move: the pack arrives in 3 and slot 0 is left
    // without a bag.
    Send(335, {INV, 0, 3});
    EXPECT_EQ(ItemCliGetBagId(3), PACK);
    EXPECT_EQ(ItemCliGetBagId(0), 0u);
    // Makes the record that message 352 fills; until a message is accepted, reading an entry
    // fails.
    ItemCliInventoryClearPvpSpec(INV);
    Send(352, {INV, 1, 1, 2, 4, 1, 2, 3, 4});  // four unlocks into three places
    uint32_t entry[7];
    EXPECT_FALSE(ItemCliInventoryGetPvpEntry(INV, 0, entry));
    // The fifth field is the unlock count and the next three are the unlock places, which land in
    // entry words 3 to 5. With a count of 2, 8 and 9 are kept and the 3 is dropped, so word 5
    // reads 0. The last field, 4, lands in word 6.
    Send(352, {INV, 1, 1, 2, 2, 8, 9, 3, 4});
    ASSERT_TRUE(ItemCliInventoryGetPvpEntry(INV, 0, entry));
    EXPECT_EQ(entry[3], 8u);
    EXPECT_EQ(entry[5], 0u);  // beyond the unlock count
    EXPECT_EQ(entry[6], 4u);
}

// Reads one 32-bit word of a sent message. A word beyond the end of the record reads as 0 instead
// of running out of bounds, and memcpy avoids any demand on the record's alignment.
uint32_t Word(const CharTestWire::Message &m, uint32_t word) {
    uint32_t v = 0;
    if (4 * word + 4 <= m.record.size())
        memcpy(&v, m.record.data() + 4 * word, 4);
    return v;
}

// Runs commands with good and bad arguments. A good one must return true and send exactly one
// message; a bad one must return false and send nothing.
TEST_F(ItemBagTest, CommandsCheckTheirArgumentsAndSendOneMessageEach) {
    Send(321, {INV, SWORD, PACK, 2});
    Send(321, {INV, BAGITEM, PACK, 3});
    struct Case {
        bool sent;
        uint32_t id;
        std::vector<uint32_t> words;  // fields after the id
    };
    // 389 and 390 sit on either side of the limit: the rows with the first list may be sent, while
    // the single 390 must be refused.
    const uint32_t unlocks[] = {1, 2, 389};
    const uint32_t badUnlock[] = {390};
    // The commands run while this array is built; a braced list is evaluated left to right, so
    // messages leave in row order. Bag slots go out as bag ids: slot 8 becomes STORE, and 21, no
    // bag slot, becomes 0. Equipping the bag item asks for slot 0, but the pack is there, so the
    // message names slot 1. The rows for creating a PvP item probe limits from both sides: 339
    // passes and 340 fails, 9 passes and 10 fails.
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
        {ItemCliDyeEquipped(9, 0), {false, 0, {}}},
        {ItemCliPvpItemCreate(INV, 339, 3, unlocks, 2, 9, 255), {true, 141, {INV, 339, 3}}},  // made, not equipped
        {ItemCliPvpItemCreate(INV, 339, 3, unlocks, 2, 10, 0), {false, 0, {}}},
        {ItemCliPvpItemCreate(INV, 340, 0, nullptr, 2, 0, 0), {false, 0, {}}},
        {ItemCliPvpItemCreate(INV, 3, 1, badUnlock, 2, 0, 0), {false, 0, {}}},
        {ItemCliPvpItemCreate(INV, 3, 3, unlocks, 2, 8, 1), {true, 141, {INV, 3, 3}}},
        {ItemCliItemUse(0), {false, 0, {}}},
        {ItemCliItemUse(AXE), {true, 133, {AXE}}},
        {ItemCliChangeGold(5, 6), {true, 131, {5, 6}}},
    };
    std::vector<CharTestWire::Message> got = m_wire->Received();
    // Runs over the messages alone, while i runs over all rows, since refused rows have no message
    // to match.
    size_t next = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &[sent, c] = cases[i];
        EXPECT_EQ(sent, c.sent) << i;
        if (!c.sent)
            continue;
        ASSERT_LT(next, got.size()) << i;
        EXPECT_EQ(got[next].id, c.id) << i;
        // Word 0 is the message id, so field w is word w + 1. Just the words listed in a row are
        // compared; a longer message may carry more.
        for (uint32_t w = 0; w < c.words.size(); ++w)
            EXPECT_EQ(Word(got[next], w + 1), c.words[w]) << i << " word " << w;
        ++next;
    }
    // Catches a refused command that sent something after all, and any command that sent twice.
    EXPECT_EQ(next, got.size());
    // Clearing the PvP equipment invalidates the record at once.
    Send(352, {INV, 1, 1, 2, 0, 0, 0, 0, 4});
    uint32_t entry[7];
    ASSERT_TRUE(ItemCliPvpEquipClear(INV));
    // After the clear, one message from the server is enough to make the record valid again, with
    // a single entry whose last word is 4.
    Send(352, {INV, 1, 1, 2, 0, 0, 0, 0, 4});
    ASSERT_TRUE(ItemCliInventoryGetPvpEntry(INV, 0, entry));
    ItemPvpSpec spec;
    ASSERT_TRUE(ItemCliInventoryGetPvpSpec(INV, &spec));
    EXPECT_TRUE(ItemCliInventoryHasPvpSpec(INV));
    EXPECT_EQ(spec.count, 1u);
    EXPECT_EQ(spec.entries[0][6], 4u);
    ASSERT_TRUE(ItemCliPvpEquipClear(INV));
    EXPECT_FALSE(ItemCliInventoryGetPvpEntry(INV, 0, entry));
    // Filled with a nonzero pattern so the zeros checked below can only come from the failed call,
    // which has to wipe the whole record down to its last word.
    memset(&spec, 0xAB, sizeof(spec));
    EXPECT_FALSE(ItemCliInventoryGetPvpSpec(INV, &spec));
    EXPECT_FALSE(ItemCliInventoryHasPvpSpec(INV));
    EXPECT_FALSE(ItemCliInventoryHasPvpSpec(INV + 1));
    EXPECT_EQ(spec.count, 0u);
    EXPECT_EQ(spec.entries[6][6], 0u);
}

// The search goes by bag slot, then by slot, and resumes behind the previous item. With definition
// 50 it finds the sword in pack slot 2, then the axe in slot 0 of the second bag, then nothing,
// although the shield in storage has the same definition.
TEST_F(ItemBagTest, FindsCarriedItemsByDefinitionBagAfterBag) {
    Send(322, {INV, 1, 1, PACK2, 3, BAGITEM});
    const std::pair<uint32_t, uint32_t> defs[] = {{SWORD, 50}, {SHIELD, 50}, {AXE, 50}, {POTION, 60}};
    // Three items share definition 50 and the potion has 60, so the search has to pass over a
    // wrong item in pack slot 0 before it reaches the sword.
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
    // Both start with values that are wrong for the first query, so the checks show that the call
    // wrote them. The second bag sits in slot 1 and holds just the axe, hence 1 and 1.
    uint32_t bagSlot = 0, count = 9;
    ItemCliItemGetContainedBag(BAGITEM, &bagSlot, &count);
    EXPECT_EQ(bagSlot, 1u);
    EXPECT_EQ(count, 1u);
    ItemCliItemGetContainedBag(SWORD, &bagSlot, &count);
    EXPECT_EQ(bagSlot, ITEM_BAG_SLOTS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ItemCliGetStorageBagCount(), 1u);
}

// A frame that keeps the bag and inventory notifications it registered for,
// each as its code and payload words.
struct Notice {
    uint32_t id;
    std::vector<uint32_t> words;
    // Lets whole lists of notices be compared at once, including their order and the length of
    // each payload.
    bool operator==(const Notice &) const = default;
};

// Gives the payload length of a notice in 32-bit words. Keep copies that many from the raw
// message, so a new notice needs its true length here: too large a number would read past the
// payload. The default covers the notices for items added, removed and equipped.
uint32_t PayloadWords(uint32_t id) {
    switch (id) {
    case UI_MSG_ITEM_PVP_EQUIPMENT:
        return 1;
    case UI_MSG_ITEM_BAG_COMPACTED:
    case UI_MSG_ITEM_BAG_REMOVED:
    case UI_MSG_ITEM_EQUIP_SET_CURRENT:
    case UI_MSG_ITEM_EQUIP_SET_CHANGED:
    case UI_MSG_ITEM_GOLD:
    case UI_MSG_ITEM_GOLD_STORAGE:
        return 2;
    case UI_MSG_ITEM_BAG_ADDED:
    case UI_MSG_ITEM_BAGS_SWAPPED:
    case UI_MSG_ITEM_BAG_RESIZED:
    case UI_MSG_ITEM_EQUIP_SET_MASK:
    case UI_MSG_ITEM_UNEQUIPPED:
        return 3;
    default:
        return 4;
    }
}

const uint32_t s_bagNotices[] = {
    UI_MSG_ITEM_BAG_ADDED,         UI_MSG_ITEM_BAG_COMPACTED,     UI_MSG_ITEM_BAGS_SWAPPED,
    UI_MSG_ITEM_BAG_REMOVED,       UI_MSG_ITEM_BAG_RESIZED,       UI_MSG_ITEM_EQUIP_SET_CURRENT,
    UI_MSG_ITEM_EQUIP_SET_CHANGED, UI_MSG_ITEM_GOLD,              UI_MSG_ITEM_GOLD_STORAGE,
    UI_MSG_ITEM_BAG_ITEM_ADDED,    UI_MSG_ITEM_EQUIPPED,          UI_MSG_ITEM_EQUIP_SET_MASK,
    UI_MSG_ITEM_BAG_ITEM_REMOVED,  UI_MSG_ITEM_UNEQUIPPED,        UI_MSG_ITEM_PVP_EQUIPMENT,
};

// Keyed by frame because all test frames share one procedure. It outlives a single test, so the
// fixture empties it before and after each one.
std::map<FrameId, std::vector<Notice>> s_heard;

// Frame procedure of the test frames. The range check lets other frame messages through
// unrecorded, without touching their payload, and everything still goes on to the default
// procedure.
int32_t Keep(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId >= UI_MSG_ITEM_BAG_ADDED && hdr->msgId <= UI_MSG_ITEM_PVP_EQUIPMENT) {
        Notice n{hdr->msgId, std::vector<uint32_t>(PayloadWords(hdr->msgId))};
        memcpy(n.words.data(), msg, n.words.size() * 4);
        s_heard[hdr->frameId].push_back(std::move(n));
    }
    return FrameDefProc(hdr, msg, out);
}

// In a notice, bag slot 21 stands for the equipment bag an item has just left.
constexpr uint32_t NONE = ITEM_BAG_SLOTS;

class ItemBagNoticeTest : public ItemBagTest {
protected:
    // The base fixture runs first, while no frame listens, so the notices raised by building the
    // bags are not in the log when a test begins.
    void SetUp() override {
        ItemBagTest::SetUp();
        s_heard.clear();
        // A root may already exist; it is created only when there is none, and the flag makes
        // TearDown destroy only a root made here.
        if (!FrameRootGet()) {
            FrameCreateRoot();
            m_ownsRoot = true;
        }
        m_all = FrameCreate(0, 0, 0, Keep, 0, nullptr);
        for (uint32_t id : s_bagNotices)
            FrameRegisterMsg(m_all, id);
    }
    // Undoes SetUp in reverse: the frame goes before the root it was created under, and both go
    // before the item state and the wire.
    void TearDown() override {
        FrameDestroy(m_all);
        if (m_ownsRoot) {
            FrameDestroyRoot();
            FrameIdFlush();
        }
        s_heard.clear();
        ItemBagTest::TearDown();
    }
    // Hands over what a frame has heard since the last call and leaves its list empty, so each
    // comparison covers only the messages sent in between. Frame 0 means the one that listens to
    // everything; a frame that heard nothing gives an empty list.
    std::vector<Notice> Take(FrameId frame = 0) {
        std::vector<Notice> out;
        out.swap(s_heard[frame ? frame : m_all]);
        return out;
    }
    FrameId m_all = 0;
    bool m_ownsRoot = false;
};

using N = std::vector<Notice>;

TEST_F(ItemBagNoticeTest, BagsAnnounceTheirItemsCompactionsResizesAndSwaps) {
    constexpr uint32_t SINGLE = 104, LOOSE = 105;
    Send(321, {INV, SWORD, PACK, 0});
    Send(321, {INV, POTION, PACK, 3});
    Send(326, {INV, PACK});
    Send(332, {INV, PACK, 8});
    Send(321, {INV, AXE, STORE, 2});  // storage bags announce their items too
    Send(332, {INV, STORE, 6});       // and any bag its new size
    // Compaction raises one notice for the whole bag and none per item: the potion slides from
    // slot 3 to 1 without being announced as removed or added.
    EXPECT_EQ(Take(), (N{{UI_MSG_ITEM_BAG_ITEM_ADDED, {INV, SWORD, 0, 0}},
                         {UI_MSG_ITEM_BAG_ITEM_ADDED, {INV, POTION, 0, 3}},
                         {UI_MSG_ITEM_BAG_COMPACTED, {INV, 0}},
                         {UI_MSG_ITEM_BAG_RESIZED, {INV, 0, 8}},
                         {UI_MSG_ITEM_BAG_ITEM_ADDED, {INV, AXE, 8, 2}},
                         {UI_MSG_ITEM_BAG_RESIZED, {INV, 8, 6}}}));
    EXPECT_EQ(Bag(0), (std::vector<uint32_t>{SWORD, POTION, 0, 0, 0, 0, 0, 0}));
    // A single bag of kind 3 (slot 6) announces its items; a kind 6 bag never
    // enters the inventory, and nothing put into it is announced.
    Send(322, {INV, 3, 0, SINGLE, 2, 0});
    Send(322, {INV, 6, 0, LOOSE, 2, 0});
    Send(334, {INV, AXE, SINGLE, 1});
    Send(334, {INV, AXE, LOOSE, 0});
    EXPECT_EQ(Take(), (N{{UI_MSG_ITEM_BAG_ITEM_REMOVED, {INV, AXE, 8, 2}},
                         {UI_MSG_ITEM_BAG_ITEM_ADDED, {INV, AXE, 6, 1}},
                         {UI_MSG_ITEM_BAG_ITEM_REMOVED, {INV, AXE, 6, 1}}}));
    // The axe does lie in a bag, but that bag belongs to no inventory.
    EXPECT_EQ(ItemCliItemGetInventoryId(AXE), 0u);
    // A bag item put into use leaves its bag; its bag is added to slot 1,
    // then swapped with the pack and taken out of the inventory again.
    Send(321, {INV, BAGITEM, PACK, 2});
    Send(329, {INV, 1, PACK2, 4, BAGITEM});
    Send(321, {INV, SHIELD, PACK2, 3});
    // After this exchange the second bag sits in slot 0, so the shield's removal and the bag's own
    // name slot 0, not 1. Items are announced as removed before their bag is.
    Send(335, {INV, 0, 1});
    Send(337, {INV, PACK2});
    EXPECT_EQ(Take(), (N{{UI_MSG_ITEM_BAG_ITEM_ADDED, {INV, BAGITEM, 0, 2}},
                         {UI_MSG_ITEM_BAG_ITEM_REMOVED, {INV, BAGITEM, 0, 2}},
                         {UI_MSG_ITEM_BAG_ADDED, {INV, 1, BAGITEM}},
                         {UI_MSG_ITEM_BAG_ITEM_ADDED, {INV, SHIELD, 1, 3}},
                         {UI_MSG_ITEM_BAGS_SWAPPED, {INV, 0, 1}},
                         {UI_MSG_ITEM_BAG_ITEM_REMOVED, {INV, SHIELD, 0, 3}},
                         {UI_MSG_ITEM_BAG_REMOVED, {INV, 0}}}));
    // A carried bag created by the server with no bag item; a storage bag
    // is created silently.
    Send(322, {INV, 1, 4, 106, 3, 0});
    Send(322, {INV, 4, 9, 107, 3, 0});
    EXPECT_EQ(Take(), (N{{UI_MSG_ITEM_BAG_ADDED, {INV, 4, 0}}}));
    // Destroying the inventory raises nothing.
    Send(328, {INV});
    // Holds even though the pack still has items in it, so listeners get no removal notices for
    // them.
    EXPECT_EQ(Take(), N{});
}

TEST_F(ItemBagNoticeTest, EquippingRaisesItsNoticesInOrder) {
    constexpr uint32_t TORCH = 6;  // a held item of type 6
    Send(354, {TORCH, 500, 6, 0, 0, 0, 0, 0, 1});
    Send(321, {INV, SWORD, PACK, 0});
    Send(321, {INV, SHIELD, PACK, 1});
    // Drops the notices of the setup moves, so the next comparison starts with the equip.
    Take();
    Send(334, {INV, SWORD, EQUIP, 0});
    // The last word of an equipped notice tells whether the item is visible. The mask has one bit
    // per set, so 1 means set 0 alone.
    EXPECT_EQ(Take(), (N{{UI_MSG_ITEM_BAG_ITEM_REMOVED, {INV, SWORD, 0, 0}},
                         {UI_MSG_ITEM_EQUIPPED, {INV, SWORD, 0, 1}},
                         {UI_MSG_ITEM_EQUIP_SET_MASK, {INV, SWORD, 1}},
                         {UI_MSG_ITEM_EQUIP_SET_CHANGED, {INV, 0}}}));
    // The other weapon slot is announced again before the set changes.
    Send(334, {INV, SHIELD, EQUIP, 1});
    EXPECT_EQ(Take(), (N{{UI_MSG_ITEM_BAG_ITEM_REMOVED, {INV, SHIELD, 0, 1}},
                         {UI_MSG_ITEM_EQUIPPED, {INV, SHIELD, 1, 1}},
                         {UI_MSG_ITEM_EQUIPPED, {INV, SWORD, 0, 1}},
                         {UI_MSG_ITEM_EQUIP_SET_MASK, {INV, SHIELD, 1}},
                         {UI_MSG_ITEM_EQUIP_SET_CHANGED, {INV, 0}}}));
    // Out of slot 0: unequipped, slot 1 again, removed from bag slot 21, then
    // the current set.
    Send(336, {INV, SWORD});
    EXPECT_EQ(Take(), (N{{UI_MSG_ITEM_UNEQUIPPED, {INV, SWORD, 0}},
                         {UI_MSG_ITEM_EQUIPPED, {INV, SHIELD, 1, 1}},
                         {UI_MSG_ITEM_BAG_ITEM_REMOVED, {INV, SWORD, NONE, 0}},
                         {UI_MSG_ITEM_EQUIP_SET_MASK, {INV, SWORD, 0}},
                         {UI_MSG_ITEM_EQUIP_SET_CHANGED, {INV, 0}}}));
    // Sets: joining raises the mask, the same items again only the change;
    // the current set is announced only when it changes.
    Send(330, {INV, 1, 0, SHIELD});
    Send(330, {INV, 1, 0, SHIELD});
    Send(331, {INV, 1});
    Send(331, {INV, 1});
    // Mask 3 is bits 0 and 1: the shield is still in set 0 and has joined set 1.
    EXPECT_EQ(Take(), (N{{UI_MSG_ITEM_EQUIP_SET_MASK, {INV, SHIELD, 3}},
                         {UI_MSG_ITEM_EQUIP_SET_CHANGED, {INV, 1}},
                         {UI_MSG_ITEM_EQUIP_SET_CHANGED, {INV, 1}},
                         {UI_MSG_ITEM_EQUIP_SET_CURRENT, {INV, 1}}}));
    // Into storage: the current set (1) follows the weapon slots, then the
    // shield leaves set 0 as well, each set announcing its change.
    Send(334, {INV, SHIELD, STORE, 0});
    // The mask falls in two steps: from 3 to 1 when set 1 loses the shield, which happens before
    // storage announces it, and from 1 to 0 when set 0 loses it afterwards.
    EXPECT_EQ(Take(), (N{{UI_MSG_ITEM_UNEQUIPPED, {INV, SHIELD, 1}},
                         {UI_MSG_ITEM_BAG_ITEM_REMOVED, {INV, SHIELD, NONE, 1}},
                         {UI_MSG_ITEM_EQUIP_SET_MASK, {INV, SHIELD, 1}},
                         {UI_MSG_ITEM_EQUIP_SET_CHANGED, {INV, 1}},
                         {UI_MSG_ITEM_BAG_ITEM_ADDED, {INV, SHIELD, 8, 0}},
                         {UI_MSG_ITEM_EQUIP_SET_MASK, {INV, SHIELD, 0}},
                         {UI_MSG_ITEM_EQUIP_SET_CHANGED, {INV, 0}}}));
    // A held item hides both weapon slots; one of type 6 is shown in slot 0.
    Send(321, {INV, SWORD, EQUIP, 0});
    Take();
    Send(340, {INV, AXE});
    EXPECT_EQ(Take(), (N{{UI_MSG_ITEM_EQUIPPED, {INV, SWORD, 0, 0}}}));
    Send(340, {INV, TORCH});
    Send(334, {INV, SHIELD, EQUIP, 1});
    // The first two notices come from holding the torch, the rest from the shield's move. The
    // shield arrives hidden, and slot 0 is then announced again with both its hidden sword and the
    // visible torch. Mask 2 is set 1 alone.
    EXPECT_EQ(Take(), (N{{UI_MSG_ITEM_EQUIPPED, {INV, SWORD, 0, 0}},
                         {UI_MSG_ITEM_EQUIPPED, {INV, TORCH, 0, 1}},
                         {UI_MSG_ITEM_BAG_ITEM_REMOVED, {INV, SHIELD, 8, 0}},
                         {UI_MSG_ITEM_EQUIPPED, {INV, SHIELD, 1, 0}},
                         {UI_MSG_ITEM_EQUIPPED, {INV, SWORD, 0, 0}},
                         {UI_MSG_ITEM_EQUIPPED, {INV, TORCH, 0, 1}},
                         {UI_MSG_ITEM_EQUIP_SET_MASK, {INV, SHIELD, 2}},
                         {UI_MSG_ITEM_EQUIP_SET_CHANGED, {INV, 1}}}));
    // Without a held item, a slot-0 item with flag 0x200000 hides slot 1.
    Send(354, {SWORD, 500, 2, 0, 0, 0, 0, 0x200000, 1});
    Take();
    // Item 0 means nothing is held any more, so the sword shows again and its new flag now decides
    // that the shield is hidden.
    Send(340, {INV, 0});
    EXPECT_EQ(Take(), (N{{UI_MSG_ITEM_EQUIPPED, {INV, SWORD, 0, 1}}, {UI_MSG_ITEM_EQUIPPED, {INV, SHIELD, 1, 0}}}));
}

// Gold and PvP equipment go to the frames registered for them and no others;
// an inventory of another agent raises the same notices under its own id,
// but its weapon slots never change equip sets.
TEST_F(ItemBagNoticeTest, OtherInventoriesAndFramesThatListenToPartOfTheNotices) {
    constexpr uint32_t HERO = 9, HERO_EQUIP = 110, HERO_PACK = 111;
    const FrameId goldOnly = FrameCreate(0, 0, 0, Keep, 0, nullptr);
    FrameRegisterMsg(goldOnly, UI_MSG_ITEM_GOLD);
    FrameRegisterMsg(goldOnly, UI_MSG_ITEM_PVP_EQUIPMENT);
    const FrameId deaf = FrameCreate(0, 0, 0, Keep, 0, nullptr);
    // A second field of 1, where the player's inventory had 0, makes this inventory belong to
    // another agent.
    Send(327, {HERO, 1});
    Send(322, {HERO, 2, 0, HERO_EQUIP, 9, 0});
    Send(322, {HERO, 1, 0, HERO_PACK, 3, 0});
    Send(321, {HERO, SWORD, HERO_PACK, 1});
    Send(334, {HERO, SWORD, HERO_EQUIP, 0});
    Send(321, {HERO, SHIELD, HERO_EQUIP, 1});
    Send(330, {HERO, 0, SWORD, SHIELD});
    Send(331, {HERO, 2});
    Send(323, {HERO, 40});
    Send(324, {HERO, 7});
    // Stored gold wraps as carried gold does: 7 - 8 gives 0xFFFFFFFF, and the notice carries the
    // new total, not the change.
    Send(339, {HERO, 8});
    Send(323, {INV, 5});
    ItemCliInventoryClearPvpSpec(HERO);
    Send(352, {HERO, 1, 1, 2, 0, 0, 0, 0, 4});
    Send(352, {77, 1, 1, 2, 0, 0, 0, 0, 4});  // unknown inventory: ignored
    // The two equip-set messages for the other inventory leave no trace here, and neither does the
    // call that makes its empty PvP record; only the server's message filling it does.
    EXPECT_EQ(Take(), (N{{UI_MSG_ITEM_BAG_ADDED, {HERO, 0, 0}},
                         {UI_MSG_ITEM_BAG_ITEM_ADDED, {HERO, SWORD, 0, 1}},
                         {UI_MSG_ITEM_BAG_ITEM_REMOVED, {HERO, SWORD, 0, 1}},
                         {UI_MSG_ITEM_EQUIPPED, {HERO, SWORD, 0, 1}},
                         {UI_MSG_ITEM_EQUIPPED, {HERO, SHIELD, 1, 1}},
                         {UI_MSG_ITEM_EQUIPPED, {HERO, SWORD, 0, 1}},
                         {UI_MSG_ITEM_GOLD, {HERO, 40}},
                         {UI_MSG_ITEM_GOLD_STORAGE, {HERO, 7}},
                         {UI_MSG_ITEM_GOLD_STORAGE, {HERO, 0xFFFFFFFF}},
                         {UI_MSG_ITEM_GOLD, {INV, 5}},
                         {UI_MSG_ITEM_PVP_EQUIPMENT, {HERO}}}));
    EXPECT_EQ(Take(goldOnly),
              (N{{UI_MSG_ITEM_GOLD, {HERO, 40}}, {UI_MSG_ITEM_GOLD, {INV, 5}}, {UI_MSG_ITEM_PVP_EQUIPMENT, {HERO}}}));
    EXPECT_EQ(Take(deaf), N{});
    // The player's own answers stay the player's.
    EXPECT_EQ(ItemCliGetGold(), 5u);
    EXPECT_EQ(ItemCliGetGoldStorage(), 0u);
    EXPECT_EQ(ItemCliGetCurrentEquipSet(), 0u);
    EXPECT_EQ(ItemCliGetPlayerInventoryId(), INV);
    EXPECT_EQ(ItemCliItemGetEquipSetMask(SWORD), 0u);
    EXPECT_EQ(ItemCliItemGetInventoryId(SHIELD), HERO);
    // Starts at a value that is neither hidden nor visible, so the 1 checked below must have been
    // written by the call.
    uint32_t visible = 9;
    EXPECT_EQ(ItemCliInventoryGetEquipSlot(HERO, 1, &visible), SHIELD);
    EXPECT_EQ(visible, 1u);
    uint32_t ids[4] = {};
    EXPECT_EQ(ItemCliInventoryGetItems(HERO, 4, ids), 2u);
    EXPECT_EQ(ids[0], SWORD);
    EXPECT_EQ(ids[1], SHIELD);
    EXPECT_TRUE(ItemCliInventoryHasPvpSpec(HERO));
    EXPECT_FALSE(ItemCliInventoryHasPvpSpec(INV));
    // Destroying the other inventory leaves the player's alone.
    Send(325, {HERO});
    EXPECT_EQ(Take(), N{});
    // The item outlives the inventory that held it and simply belongs to none.
    EXPECT_EQ(ItemCliItemGetInventoryId(SWORD), 0u);
    EXPECT_EQ(ItemCliGetBagId(0), PACK);
    EXPECT_TRUE(ItemCliHasPlayerInventory());
    // These two belong to the test and must go before TearDown, which destroys only its own frame
    // and possibly the root.
    FrameDestroy(goldOnly);
    FrameDestroy(deaf);
}

}  // namespace
