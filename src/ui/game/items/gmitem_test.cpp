/*
 * Runs the item utilities against a small client world with a character, one active hero and a
 * stranger, and checks which messages go out. The fixture fills the world through server messages,
 * then discards what was sent and logged on the way. Tests call one utility at a time and compare
 * its result, the messages as lists of words and the number of log lines. Mask tests need no world
 * and stand outside the fixture.
 */
#include "ui/game/items/gmitem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charclichar.h"
#include "char/cli/charclihero.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclibag.h"
#include "item/cli/itclimsg.h"

namespace {

// STRANGER is present as another player's agent but is neither the character nor a hero, so it
// serves as the refused target.
constexpr uint32_t PLAYER = 3, ME = 7, HERO = 5, HERO_AGENT = 20, STRANGER = 21;
constexpr uint32_t INV = 60, EQUIP = 61, PACK = 62, BAG_FULL_BAG = 63, BAG_EMPTY_BAG = 64;
constexpr uint32_t HERO_INV = 70, HERO_EQUIP = 71;
constexpr uint32_t SWORD = 900, ARROWS = 901, HERO_SWORD = 902, BAG_FULL = 903, BAG_EMPTY = 904, PEBBLE = 905,
                   RING_PAIR = 906;
constexpr uint8_t TYPE_SWORD = 2, TYPE_BAG = 3, TYPE_OTHER = 10;

// Collects outgoing messages from two sources, the world and the item wire, and log lines from a
// queue of its own. Sent and Log both hand over what is new and forget it, so each call covers
// only the steps since the one before.
class GmItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<CharCliTestWorld>();
        m_log = LogQueueCreate(0);
        ItemCliMsgRegister();
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}},
            std::initializer_list<std::pair<const MsgSendDef *, uint32_t>>{{g_itemSendDefs, ITEM_MSG_SEND_COUNT}});
        world->EnterControlled(ME, PLAYER);
        world->Enter(HERO_AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        world->Enter(STRANGER, CHAR_CLASS_PLAYER_BASE + 4);
        const uint32_t hero[8] = {HERO, 1, 1, 0, 0, 0, 0, 0};
        CharCliHeroDataAdd(hero, 0, nullptr, nullptr, u"Ash");
        // Ties the hero to its agent and inventory, which is what lets the lookups find it in both
        // directions.
        CharCliHeroActivate(HERO, HERO_AGENT, HERO_INV, 0);

        CharCliTestAddItem(SWORD, TYPE_SWORD);
        // A stack of 5, so that both a whole move and a split can be asked for.
        CharCliTestAddItem(ARROWS, TYPE_OTHER, 1000, 5);
        CharCliTestAddItem(HERO_SWORD, TYPE_SWORD);
        CharCliTestAddItem(BAG_FULL, TYPE_BAG);
        CharCliTestAddItem(BAG_EMPTY, TYPE_BAG);
        CharCliTestAddItem(PEBBLE, TYPE_OTHER);
        CharCliTestAddItem(RING_PAIR, TYPE_SWORD, 1000, 2);
        // The player: equipment, a pack in bag slot 0 and two bags from
        // items in slots 1 and 2, one holding a pebble.
        Item(327, {INV, 0});
        // Message 322 creates a bag in an inventory. Its last value names the item the bag is made
        // from, or 0 for the equipment and the pack, which are not items themselves.
        Item(322, {INV, 2, 0, EQUIP, 9, 0});
        Item(322, {INV, 1, 0, PACK, 5, 0});
        Item(322, {INV, 1, 1, BAG_FULL_BAG, 5, BAG_FULL});
        Item(322, {INV, 1, 2, BAG_EMPTY_BAG, 5, BAG_EMPTY});
        Item(321, {INV, ARROWS, PACK, 0});
        // The sword first gets a place in the pack; message 334 then puts it into equipment slot
        // 0. The pair of rings takes the same path into slot 1.
        Item(321, {INV, SWORD, PACK, 1});
        Item(334, {INV, SWORD, EQUIP, 0});
        Item(321, {INV, RING_PAIR, PACK, 2});
        Item(334, {INV, RING_PAIR, EQUIP, 1});
        Item(321, {INV, PEBBLE, BAG_FULL_BAG, 0});
        // The hero wears a sword of its own.
        Item(327, {HERO_INV, 1});
        Item(322, {HERO_INV, 2, 0, HERO_EQUIP, 9, 0});
        Item(321, {HERO_INV, HERO_SWORD, HERO_EQUIP, 0});
        // Drops whatever the setup sent and logged, so that the tests can compare exact lists.
        Sent();
        RtlTestLogTake(m_log);
    }
    void TearDown() override {
        LogQueueDestroy(m_log);
        wire.reset();
        world.reset();
    }
    void Item(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_itemRecvDefs, id, values)));
    }
    // The character and item messages sent since the last call.
    std::vector<CharTestWords> Sent() {
        // Messages from the world come first and those from the wire follow, so the result does
        // not keep the order between the two sources.
        std::vector<CharTestWords> sent = world->TakeSent();
        const std::vector<CharTestWire::Message> all = wire->Received();
        // The wire returns its whole history each time; m_seen marks where the last call stopped.
        for (size_t i = m_seen; i < all.size(); ++i) {
            // A record is read as 32-bit words, the message id first: {55, ARROWS} is message 55
            // with one value.
            CharTestWords words(all[i].record.size() / 4);
            std::memcpy(words.data(), all[i].record.data(), words.size() * 4);
            sent.push_back(words);
        }
        m_seen = all.size();
        return sent;
    }
    std::vector<std::string> Log() { return RtlTestLogTake(m_log); }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    HLogQueue m_log = nullptr;
    size_t m_seen = 0;
};

// The rows test the edges of both ranges: 0x2 is the last weapon slot, 0x4 the first armour slot
// and 0x100 the last one.
TEST(GmItemMask, WeaponsAreSlotsZeroAndOneAndArmourTheRest) {
    struct Case {
        uint32_t mask;
        bool weapon, armor;
    } cases[] = {
        {0, false, false},     {0x1, true, false},  {0x2, true, false},  {0x3, true, false},
        {0x4, false, true},    {0x100, false, true}, {0x1FC, false, true}, {EQUIP_MASK_ALL, true, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GmItemEquipMaskHasWeapon(c.mask), c.weapon) << std::hex << c.mask;
        EXPECT_EQ(GmItemEquipMaskHasArmor(c.mask), c.armor) << std::hex << c.mask;
    }
}

TEST(GmItemMaskDeathTest, AMaskPastTheNineSlotsIsAProgrammingError) {
    // 0x200 is the first bit past slot 8. The pattern is matched against the text of the
    // assertion.
    EXPECT_DEATH(GmItemEquipMaskHasArmor(0x200), "EQUIP_MASK_ALL");
}

TEST_F(GmItemTest, InventoriesBelongToTheCharacterAndTheActiveHeroes) {
    EXPECT_EQ(GmItemGetInventoryAgent(INV), ME);
    EXPECT_EQ(GmItemGetInventoryAgent(HERO_INV), HERO_AGENT);
    // No inventory has the id 99, so the search runs through the heroes and ends at 0.
    EXPECT_EQ(GmItemGetInventoryAgent(99), 0u);
    EXPECT_EQ(GmItemGetAgentInventory(ME), INV);
    EXPECT_EQ(GmItemGetAgentInventory(HERO_AGENT), HERO_INV);
    EXPECT_EQ(GmItemGetAgentInventory(STRANGER), 0u);
}

TEST_F(GmItemTest, TheCharacterUsesAnItemAndAHeroIsGivenIt) {
    EXPECT_TRUE(GmItemUseOnAgent(ARROWS, ME));
    // The character's own use names just the item; the hero's form puts the agent in front of it.
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{55, ARROWS}}));
    EXPECT_TRUE(GmItemUseOnAgent(ARROWS, HERO_AGENT));
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{56, HERO_AGENT, ARROWS}}));
    // Anyone else (a hero that left while the item was dragged) is refused.
    EXPECT_FALSE(GmItemUseOnAgent(ARROWS, STRANGER));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Log().size(), 1u);
}

// The values of a move are item, quantity, bag slot and place in the bag, so {ARROWS, 2, 0, 3}
// asks for two arrows in place 3 of the pack. The messages name the pack by its id, 62, and not by
// bag slot 0. The row for the empty bag asks for place 3 and expects 4 in message 132, while the
// other requests carry the place as asked.
TEST_F(GmItemTest, MovesSplitsAndUnequipsIntoABagSlot) {
    struct Case {
        const char *what;
        GmItemMove move;
        bool sent;
        std::vector<CharTestWords> messages;
        size_t logLines;
    } cases[] = {
        {"whole stack", {ARROWS, 5, 0, 3}, true, {{121, ARROWS, PACK, 3}}, 0},
        {"part of a stack", {ARROWS, 2, 0, 3}, true, {{124, ARROWS, 2, PACK, 3}}, 0},
        {"whole stack onto its own place", {ARROWS, 5, 0, 0}, false, {}, 0},
        {"worn by the character", {SWORD, 1, 0, 3}, true, {{86, 0, PACK, 3}}, 0},
        {"worn by the hero", {HERO_SWORD, 1, 0, 4}, true, {{87, HERO_AGENT, 0, PACK, 4}}, 0},
        {"part of a worn stack", {RING_PAIR, 1, 0, 3}, false, {}, 1},
        {"a bag holding items", {BAG_FULL, 1, 0, 3}, false, {}, 0},
        {"an empty bag", {BAG_EMPTY, 1, 0, 3}, true, {{132, BAG_EMPTY, PACK, 4}}, 0},
        {"an item the server removed", {12345, 1, 0, 3}, false, {}, 1},
    };
    // The requests get no answer from a server, so the items stay put and the rows do not affect
    // each other: after two moves the arrows are still in place 0, which the third row relies on.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GmItemMoveToBag(c.move), c.sent);
        EXPECT_EQ(Sent(), c.messages);
        // The count tells the two kinds of refusal apart: a bag holding items and a move onto the
        // same place leave no line, while a removed item or part of a worn stack leaves one.
        EXPECT_EQ(Log().size(), c.logLines);
    }
}

TEST_F(GmItemTest, UnequippingNeedsTheCharacterOrAHero) {
    EXPECT_TRUE(GmItemUnequipToBag(ME, 0, 0, 2));
    // The words after 86 are the equipment slot, the bag id and the place in the bag.
    EXPECT_EQ(Sent(), (std::vector<CharTestWords>{{86, 0, PACK, 2}}));
    EXPECT_FALSE(GmItemUnequipToBag(STRANGER, 0, 0, 2));
    // The refusal comes before anything is sent, and it leaves one log line.
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Log().size(), 1u);
}

}  // namespace
