/*
 * Checks the page, fit and list rules against fixed rows and the built-in tables, then the request
 * and the table reader against a real item client. The rule tests need no setup. The request tests
 * run on a fixture that gives each test its own property context and a test wire, through which
 * the sent words and the log lines are read back.
 */
#include "ui/game/pvpitem/pvpitemint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constitempvp.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"

namespace {

// The inventory id that SetUp announces and the request tests then send from.
constexpr uint32_t INV = 7;

TEST(PvpItemRulesTest, PagesTypesAndUpgradeFits) {
    const struct {
        uint32_t page;
        uint32_t type;
        // Page 8 is one past the last page and must hold nothing, not even type 4 of page 7.
        bool has;
    } pages[] = {{0, 5, true}, {0, 2, false}, {1, 36, true}, {2, 39, true}, {3, 16, true},
                 {4, 7, true}, {5, 13, true}, {6, 19, true}, {7, 4, true},  {8, 4, false}};
    for (const auto &row : pages)
        EXPECT_EQ(PvpItemPageHasType(row.page, row.type), row.has) << row.page << " " << row.type;
    const struct {
        uint32_t listType;
        uint32_t fit;
        // Type 46 is the any type and takes even the fit 99; type 8 is in no group, so it takes 8
        // but not 0.
        bool suits;
    } fits[] = {{2, 2, true},   {2, 38, true},  {2, 39, false}, {16, 0, true},  {16, 37, false},
                {24, 40, true}, {24, 37, false}, {26, 41, true}, {22, 38, false}, {46, 99, true},
                {8, 8, true},   {8, 0, false}};
    for (const auto &row : fits)
        EXPECT_EQ(PvpUpgradeSuits(row.listType, row.fit), row.suits) << row.listType << " " << row.fit;
    // Slot 4 is used by page 3 alone, whose one type is 16; slot 0 serves two pages with several
    // types.
    EXPECT_EQ(PvpItemTypeOfSlot(4), 16u);
    EXPECT_EQ(PvpItemTypeOfSlot(0), PVP_ITEM_TYPE_ANY);
}

TEST(PvpItemRulesTest, ListsOfferOnlyWhatTheFilterAllows) {
    // A hero's armour page offers no items; its weapon pages do.
    const PvpItemFilter armour{1, 3, PVP_ITEM_TYPE_ANY, 1, 4};
    // The last argument false makes this a hero; page 3 is above 2, so the list ends before any
    // table entry is looked at.
    EXPECT_TRUE(PvpItemListFill(armour, PVP_ITEM_KIND_MASK, false, false).empty());
    const PvpItemFilter weapons{1, 0, PVP_ITEM_TYPE_ANY, 1, 0};
    // The built-in tables offer pieces and each kind of upgrade (the lists
    // were empty while no entry carried a flag).
    EXPECT_FALSE(PvpItemListFill(weapons, PVP_ITEM_KIND_MASK, false, false).empty());
    // With the any type every fit suits, so only the mask, the hidden bit and profession 1 decide
    // what is left.
    for (uint32_t mask : PVP_UPGRADE_KIND_MASKS)
        EXPECT_FALSE(PvpItemListFill(weapons, mask, true, true).empty()) << mask;
    for (uint32_t i : PvpItemListFill(weapons, PVP_ITEM_KIND_MASK, false, false)) {
        EXPECT_GT(i, 0u);
        EXPECT_LT(i, ITEM_PVP_ITEM_COUNT);
        // Page 1 shares slot 0, so this fails if the fill went by slot alone.
        EXPECT_TRUE(PvpItemPageHasType(0, ConstItemPvpGet(i).itemType)) << i;
    }
    for (uint32_t mask : PVP_UPGRADE_KIND_MASKS)
        for (uint32_t i : PvpItemListFill(weapons, mask, true, true)) {
            const ConstItemPvpUnlock &u = ConstItemPvpGetUnlock(i);
            EXPECT_TRUE(u.itemFlags & mask) << i;
            EXPECT_FALSE(u.hidden & 1) << i;
            EXPECT_TRUE(u.profession == PVP_PROFESSION_NONE || u.profession == 1) << i;
        }
}

// The creation request through the item client to the game server.
class PvpItemRequestTest : public testing::Test {
protected:
    // The new context must be current before the wire is built and fed, since the item client is
    // reached through it.
    void SetUp() override {
        ItemCliMsgRegister();
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 0);
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        // The requests below name INV, so the client is told of it first.
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, 327, {INV, 0})));
    }
    void TearDown() override {
        // The wire goes while its context is still current; the old context is put back before the
        // test's own is destroyed.
        wire.reset();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
    }
    // Words of the last message 141 sent, after its id.
    std::vector<uint32_t> Request() {
        std::vector<uint32_t> words;
        for (const CharTestWire::Message &m : wire->Received())
            if (m.id == 141) {
                // The first four bytes hold the id, so a record of 32 bytes gives 7 words. There
                // is no break, so a later message replaces an earlier one and a second call in a
                // test sees the newest request.
                words.assign(m.record.size() / 4 - 1, 0);
                std::memcpy(words.data(), m.record.data() + 4, words.size() * 4);
            }
        return words;
    }
    bool Logged(const std::string &part) {
        for (const std::string &line : wire->TakeLog())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::unique_ptr<CharTestWire> wire;
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

TEST_F(PvpItemRequestTest, AClearedCheckBoxAsksForSlotNineAndFlag255) {
    const PvpItemSelection sel{3, {0, 12, 14}, 5};
    ASSERT_EQ(PvpItemCreateSend(INV, 4, sel, false, false), PvpCreateOutcome::SENT);
    const std::vector<uint32_t> kept = Request();
    // An empty or short record would make the indexing below read past the end.
    ASSERT_GE(kept.size(), 5u);
    EXPECT_EQ(kept[0], INV);
    EXPECT_EQ(kept[1], 3u);
    EXPECT_EQ(kept[2], 2u);  // the two non-zero upgrades
    // Colour, slot and flag are counted from the back, so the checks do not depend on how many
    // words the upgrades take.
    EXPECT_EQ(kept[kept.size() - 2], PVP_EQUIP_SLOT_NONE);
    EXPECT_EQ(kept.back(), PVP_EQUIP_FLAG_KEEP);
    EXPECT_EQ(kept[kept.size() - 3], 5u);  // colour
    // Equipping on page 4 names its slot (2) with flag 0; the slot is empty, so no question.
    ASSERT_EQ(PvpItemCreateSend(INV, 4, sel, true, false), PvpCreateOutcome::SENT);
    const std::vector<uint32_t> equip = Request();
    EXPECT_EQ(equip[equip.size() - 2], 2u);
    EXPECT_EQ(equip.back(), 0u);
}

TEST_F(PvpItemRequestTest, HostileIndicesOfTheEquipmentTableAreLoggedAndDropped) {
    ItemPvpSpec spec{};
    spec.count = 3;
    // Rows are slot, item, unlock count, then unlocks. The slots 2, 0 and 4 are those of pages 4,
    // 0 and 3.
    const uint32_t rows[3][7] = {
        {2, 400, 1, 7, 0, 0, 0},    // item beyond the table: the entry stays, empty
        {0, 0, 3, 500, 12, 0, 0},   // unlock beyond the table
        {4, 0, 99, 5, 6, 8, 0},     // an unlock count past three reads three
    };
    std::memcpy(spec.entries, rows, sizeof(rows));
    PvpEquipEntry e{};
    ASSERT_TRUE(PvpItemPageFindEntry(spec, 4, &e));
    EXPECT_EQ(e.item, 0u);
    EXPECT_EQ(e.unlockCount, 1u);
    EXPECT_EQ(e.unlocks[0], 7u);
    EXPECT_TRUE(Logged("item 400"));
    // Row 1 has item 0, so no item type is tested and it matches page 0 by slot alone.
    ASSERT_TRUE(PvpItemPageFindEntry(spec, 0, &e));
    EXPECT_EQ(e.unlockCount, 1u);
    EXPECT_EQ(e.unlocks[0], 12u);
    EXPECT_TRUE(Logged("unlock 500"));
    ASSERT_TRUE(PvpItemPageFindEntry(spec, 3, &e));
    EXPECT_EQ(e.unlockCount, 3u);
    // Page 5 uses slot 6, which no row names.
    EXPECT_FALSE(PvpItemPageFindEntry(spec, 5, &e));
    EXPECT_TRUE(PvpUnlockIsLocked(500));
    EXPECT_TRUE(Logged("unlock 500"));
}

}  // namespace
