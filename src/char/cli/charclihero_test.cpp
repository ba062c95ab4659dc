/*
 * Feeds encoded server messages to the hero and pet client over a test wire and checks three
 * results: the state the query functions return, the notices broadcast to the UI, and the commands
 * that come back over the wire. CharHeroTest holds the world, the wire and a read position into
 * the received commands, so a test can send, act and compare step by step. CharMercenaryTest adds
 * a controlled player with a profession, worn items and an appearance, whose look a hired hero
 * must copy. Logs, notices and sent commands pile up during a test, so a check has to drain or
 * clear them before the step it measures.
 */
#include "char/cli/charclihero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "char/cli/charcliagent.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "composite/cpsint.h"
#include "const/programmer/constcostume.h"
#include "download/dlapi.h"
#include "item/cli/itclimsg.h"
#include "mission/cli/mscliapi.h"

namespace {

constexpr uint32_t HERO_AGENT = 30;
constexpr uint32_t PET_AGENT = 31;
constexpr uint32_t OWNER = 7;

// The item client's tables must be in place before the connection opens
// (the mercenary look reads the player's worn items).
struct CharHeroItemTables {
    CharHeroItemTables() {
        DownloadTestSetFileClient(nullptr);
        ItemCliMsgRegister();
    }
};

// Members are built in declaration order, so itemTables must stay ahead of wire: its constructor
// registers the item messages before the connection opens.
class CharHeroTest : public testing::Test {
protected:
    // Returns the commands received since the previous call. The wire keeps its full history, and
    // seen marks how much of it was already handed out, so each check sees just its own step.
    std::vector<CharTestRecord> Sent() {
        std::vector<CharTestRecord> out;
        const std::vector<CharTestWire::Message> all = wire.Received();
        for (size_t i = seen; i < all.size(); ++i)
            out.push_back(all[i].record);
        seen = all.size();
        return out;
    }
    // Encodes the expected command with the client's own send definitions, so a test compares
    // whole records, message id and fields together.
    static CharTestRecord Command(uint32_t id, std::initializer_list<CharTestValue> fields) {
        return CharTestEncode(g_charSendDefs, CHAR_MSG_SEND_COUNT, id, fields);
    }
    // Sends message 115, which puts a hero in the pool. The file ids derive from the hero id, so
    // hero 12 gets 0x500 + 12 = 0x50C. A failed ASSERT here returns from this helper but does not
    // stop the calling test.
    void AddHero(uint32_t hero, uint32_t disabled = 0) {
        ASSERT_TRUE(wire.Send(CharTestRecv(115, {hero, 15, 1, 2, 0x500 + hero, 0x600 + hero, 9, disabled})));
    }

    CharHeroItemTables itemTables;
    CharCliTestWorld world;
    CharTestWire wire{{{g_itemRecvDefs, ITEM_MSG_RECV_COUNT}}};
    size_t seen = 0;
};

// Map kind 0 is the outpost, where a valid hero id gives one command and the result 0. On map 1
// the result is the map kind itself and nothing is sent. HEROES is 38: the add refuses it, while
// the kick accepts it as all heroes and first refuses at 39.
TEST_F(CharHeroTest, OutpostCommandsCheckTheHeroAndTheMap) {
    const struct {
        const char *name;
        uint32_t (*command)(uint32_t);
        uint32_t hero;
        uint32_t map;
        uint32_t result;
        uint32_t sentId;  // 0: nothing
    } rows[] = {
        {"add in an outpost", CharCliHeroAddToParty, 37, 0, 0, 33},
        {"add on a game map", CharCliHeroAddToParty, 5, 1, 1, 0},
        {"add hero 0", CharCliHeroAddToParty, 0, 0, HERO_CMD_REFUSED, 0},
        {"add hero 38", CharCliHeroAddToParty, 38, 0, HERO_CMD_REFUSED, 0},
        {"kick in an outpost", CharCliHeroKick, 37, 0, 0, 34},
        {"kick on a game map", CharCliHeroKick, 5, 1, 1, 0},
        {"kick all heroes", CharCliHeroKick, HEROES, 0, 0, 34},
        {"kick hero 39", CharCliHeroKick, 39, 0, HERO_CMD_REFUSED, 0},
        {"kick hero 0", CharCliHeroKick, 0, 0, HERO_CMD_REFUSED, 0},
    };
    for (const auto &row : rows) {
        MissionCliContextGet()->map = row.map;
        EXPECT_EQ(row.command(row.hero), row.result) << row.name;
        // Read in each row even when nothing is expected, so a stray command fails in the row that
        // caused it.
        const std::vector<CharTestRecord> sent = Sent();
        if (row.sentId) {
            EXPECT_EQ(sent, (std::vector<CharTestRecord>{Command(row.sentId, {row.hero})})) << row.name;
        } else {
            EXPECT_TRUE(sent.empty()) << row.name;
        }
    }
}

TEST_F(CharHeroTest, ActivationCarriesTheAgentInThePoolRecord) {
    AddHero(12);
    AddHero(4, 1);
    EXPECT_EQ(CharCliHeroPoolGetCount(), 2u);
    // An enumeration starts from a cursor of 0. Hero 12 was added first, yet hero 4 must come out
    // first.
    uint32_t cursor = 0;
    EXPECT_EQ(CharCliHeroPoolEnum(&cursor)->hero, 4u);  // sorted by hero
    EXPECT_EQ(CharCliHeroIsDisabled(4), 1u);
    EXPECT_EQ(CharCliHeroIsDisabled(12), 0u);
    EXPECT_EQ(CharCliHeroDataGet(12)->modelFileId, 0x50Cu);
    world.TakeLog();
    AddHero(12);  // already added: logged, unchanged
    EXPECT_EQ(world.TakeLog().size(), 1u);

    world.ClearNotices();
    // The fields are hero, agent, inventory and mode. The hero must already be in the pool, which
    // is why AddHero runs first.
    ASSERT_TRUE(wire.Send(CharTestRecv(114, {12, HERO_AGENT, 77, 1})));
    EXPECT_EQ(CharCliHeroDataGet(12)->agent, HERO_AGENT);
    EXPECT_EQ(CharCliHeroGetOnAgent(HERO_AGENT), 12u);
    const CharCliHeroActive *active = CharCliHeroGetByAgent(HERO_AGENT);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->inventoryId, 77u);
    // Until a move order is confirmed the move point is infinite, which cannot be mistaken for a
    // place on the map.
    EXPECT_TRUE(std::isinf(active->movePoint.x));
    EXPECT_EQ(world.TakeNotices(UI_MSG_HERO_ACTIVATED).size(), 1u);

    // Orders as the server confirms them.
    ASSERT_TRUE(wire.Send(CharTestRecv(98, {HERO_AGENT, 2})));
    ASSERT_TRUE(wire.Send(CharTestRecv(99, {HERO_AGENT, 40})));
    ASSERT_TRUE(wire.Send(CharTestRecv(102, {HERO_AGENT, CharTestBits(5.0f), CharTestBits(6.0f), 1})));
    // The pointer was taken before the orders arrived, so these checks also show that orders
    // change the active record in place.
    EXPECT_EQ(active->aiMode, 2u);
    EXPECT_EQ(active->commandTarget, 40u);
    // Notices are compared as 32-bit words, so the coordinates are expected as the bit patterns of
    // 5.0f and 6.0f, not as converted integers.
    EXPECT_EQ(world.TakeNotices(UI_MSG_HERO_MOVE_POINT),
              (std::vector<CharTestWords>{{HERO_AGENT, CharTestBits(5.0f), CharTestBits(6.0f), 1, 0}}));

    // A hero already active, and one not in the pool, are not activated.
    ASSERT_TRUE(wire.Send(CharTestRecv(114, {4, HERO_AGENT, 1, 0})));
    ASSERT_TRUE(wire.Send(CharTestRecv(114, {20, HERO_AGENT + 5, 1, 0})));
    // Hero 4 is in the pool, but HERO_AGENT already carries hero 12; hero 20 was never added. Both
    // activations leave the count at 1 and hero 4 without an agent.
    EXPECT_EQ(CharCliHeroGetCount(), 1u);
    EXPECT_EQ(CharCliHeroDataGet(4)->agent, 0u);

    // Deactivating broadcasts the record as it was and clears the pool's agent.
    world.ClearNotices();
    ASSERT_TRUE(wire.Send(CharTestRecv(117, {HERO_AGENT})));
    std::vector<CharTestWords> gone = world.TakeNotices(UI_MSG_HERO_DEACTIVATED);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0][0], 12u);
    EXPECT_EQ(gone[0][1], HERO_AGENT);
    // Word 8 is the command target, still the 40 set by message 99. The notice must therefore
    // carry the record's contents from before its removal.
    EXPECT_EQ(gone[0][8], 40u);
    EXPECT_EQ(CharCliHeroDataGet(12)->agent, 0u);
    EXPECT_EQ(CharCliHeroGetOnAgent(HERO_AGENT), 0u);

    // The agent's removal also deactivates, without a log.
    ASSERT_TRUE(wire.Send(CharTestRecv(114, {12, HERO_AGENT, 77, 1})));
    world.TakeLog();
    // Takes the path of an agent leaving the client instead of message 117. The log was drained
    // just before, so an empty log proves that this path is silent.
    CharCliAgentForget(HERO_AGENT);
    EXPECT_EQ(CharCliHeroGetCount(), 0u);
    EXPECT_TRUE(world.TakeLog().empty());
}

TEST_F(CharHeroTest, PetsFollowTheServer) {
    ASSERT_TRUE(wire.Send(CharTestRecv(179, {PET_AGENT, OWNER, u"Fang", 3, 4, 1})));
    EXPECT_EQ(CharCliPetGetOwner(PET_AGENT), OWNER);
    // The second word is the mode, the last field of message 179; the 3 and 4 before it are the
    // pet's two plain values.
    EXPECT_EQ(world.TakeNotices(UI_MSG_PET_ADDED), (std::vector<CharTestWords>{{PET_AGENT, 1}}));
    world.TakeLog();
    ASSERT_TRUE(wire.Send(CharTestRecv(179, {PET_AGENT, OWNER + 1, u"Other", 0, 0, 0})));
    // A second add for the same agent is logged once and ignored, so the first owner stays.
    EXPECT_EQ(world.TakeLog().size(), 1u);
    EXPECT_EQ(CharCliPetGetOwner(PET_AGENT), OWNER);

    ASSERT_TRUE(wire.Send(CharTestRecv(181, {PET_AGENT, u"Tooth"})));
    ASSERT_TRUE(wire.Send(CharTestRecv(98, {PET_AGENT, 2})));
    ASSERT_TRUE(wire.Send(CharTestRecv(99, {PET_AGENT, 50})));
    CharCliPet pet{};
    ASSERT_TRUE(CharCliPetGet(PET_AGENT, &pet));
    EXPECT_EQ(std::u16string(pet.name), u"Tooth");
    EXPECT_EQ(pet.aiMode, 2u);
    EXPECT_EQ(pet.commandTarget, 50u);
    // Still the 3 from message 179: renaming and giving orders leave the pet's other values alone.
    EXPECT_EQ(pet.values[0], 3u);
    EXPECT_EQ(world.TakeNotices(UI_MSG_PET_TARGET), (std::vector<CharTestWords>{{PET_AGENT, 50}}));
    uint32_t cursor = 0;
    EXPECT_EQ(CharCliPetEnum(&cursor), PET_AGENT);
    // The enumeration returns agent ids and ends with 0, so 0 cannot stand for a pet.
    EXPECT_EQ(CharCliPetEnum(&cursor), 0u);

    // Orders for an agent that is neither hero nor pet change nothing.
    world.ClearNotices();
    ASSERT_TRUE(wire.Send(CharTestRecv(98, {PET_AGENT + 1, 2})));
    ASSERT_TRUE(wire.Send(CharTestRecv(99, {PET_AGENT + 1, 2})));
    EXPECT_TRUE(world.NoticeIds().empty());

    ASSERT_TRUE(wire.Send(CharTestRecv(180, {PET_AGENT})));
    EXPECT_EQ(world.TakeNotices(UI_MSG_PET_REMOVED), (std::vector<CharTestWords>{{PET_AGENT}}));
    EXPECT_FALSE(CharCliPetGet(PET_AGENT, &pet));
    world.TakeLog();
    ASSERT_TRUE(wire.Send(CharTestRecv(180, {PET_AGENT})));
    ASSERT_TRUE(wire.Send(CharTestRecv(181, {PET_AGENT, u"X"})));
    // One log line for the removal and one for the rename, since the pet is already gone for both.
    EXPECT_EQ(world.TakeLog().size(), 2u);
}

// Message 120 carries a value, a count and five words per hero, so the second row holds 2 x 5 = 10
// entry words. An empty list must still be broadcast, as the first row shows.
TEST_F(CharHeroTest, HeroListsAreBroadcastAsTemporaryRecords) {
    const struct {
        uint32_t count;
        CharTestRecord record;
    } rows[] = {
        {0, CharTestRecv(120, {6, 0})},
        {2, CharTestRecv(120, {6, 2, 3, 4, 0x700, 0x800, 1, 9, 2, 0x701, 0x801, 0})},
    };
    for (const auto &row : rows) {
        world.ClearNotices();
        ASSERT_TRUE(wire.Send(row.record));
        std::vector<CharTestWords> got = world.TakeNotices(UI_MSG_HERO_LIST);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0][0], 6u);
        // The checks stop at the value and the count; the third member of the payload is a pointer
        // to the records, not a value to compare.
        EXPECT_EQ(got[0][1], row.count);
    }
    // The records are temporary: the pool stays empty.
    EXPECT_EQ(CharCliHeroPoolGetCount(), 0u);
}

TEST_F(CharHeroTest, ReleasingAMercenaryDisablesItAndClearsItsLook) {
    const std::vector<uint32_t> items{1, 2, 3, 4, 5}, dyes{6, 7, 8, 9, 10};
    ASSERT_TRUE(wire.Send(CharTestRecv(116, {8, 20, 1, 2, 3, 4, 5, 0, 0x1234, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                             u"A name over twenty chars!"})));
    const CharCliHeroData *data = CharCliHeroDataGet(8);
    ASSERT_NE(data, nullptr);
    // The name field holds HERO_NAME_CHARS = 20 characters with the terminator, so 19 remain and
    // the text ends at the space after "twenty".
    EXPECT_EQ(std::u16string(data->name), u"A name over twenty ");
    EXPECT_EQ(data->dyes[4], 10u);
    const struct {
        uint32_t map;
        // Slot 0 in message 93 means release. In the outpost the kick, message 34, must come
        // before it; on map 1 the release goes out alone.
        std::vector<CharTestRecord> sent;
    } rows[] = {
        {0, {Command(34, {8}), Command(93, {8, 0})}},
        {1, {Command(93, {8, 0})}},
    };
    for (const auto &row : rows) {
        MissionCliContextGet()->map = row.map;
        // The second row releases a hero whose look is already cleared: the command is sent again
        // and the record stays disabled and empty.
        CharCliHeroReleaseMercenary(8);
        EXPECT_EQ(Sent(), row.sent) << row.map;
        EXPECT_EQ(CharCliHeroIsDisabled(8), 1u);
        EXPECT_EQ(data->mercenary, 0u);
        EXPECT_EQ(data->items[0], 0u);
        EXPECT_EQ(data->dyes[4], 0u);
    }
    // The kick command takes 38 as all heroes, but a release of 38 must send nothing.
    CharCliHeroReleaseMercenary(38);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CharHeroTest, ReservedCharactersAreDroppedFromAMercenaryName) {
    ASSERT_TRUE(wire.Send(CharTestRecv(116, {8, 20, 1, 2, 3, 4, 5, 0, 0x1234, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                             u"Il\x01s\x02-a\tb"})));
    const CharCliHeroData *data = CharCliHeroDataGet(8);
    ASSERT_NE(data, nullptr);
    // The characters 1 and 2 vanish, the tab becomes a space and the hyphen stays.
    EXPECT_EQ(std::u16string(data->name), u"Ils-a b");
}

// Hiring a hero as a mercenary: the hero takes the controlled player's
// look from the player's worn items, costumes included when shown.
class CharMercenaryTest : public CharHeroTest {
protected:
    static constexpr uint32_t PLAYER_AGENT = 50, INV = 7, EQUIP = 100, HERO = 12;
    static constexpr uint32_t BODY = 17, HAT = 18;
    static constexpr uint32_t PROFESSION = 3;  // keys of profession index 2

    // Gives the controlled player a profession, puts the hero in the pool and installs a composite
    // with a known appearance word. The log is drained last, so that tests can compare their own
    // log lines exactly.
    void SetUp() override {
        world.EnterControlled(PLAYER_AGENT, 9);
        ASSERT_TRUE(wire.Send(CharTestRecv(184, {PLAYER_AGENT, PROFESSION, 0, 0})));
        AddHero(HERO);
        // The controlled player's composite gives the appearance word.
        auto *player = new CICompositePlayer;
        player->m_appearance = 0xBEEF;
        HandleRec *handle = HandleCreate(player, "HCompositePlayer", HANDLE_KEY_COMPOSITE, nullptr, nullptr);
        CompositeSetControlledPlayer(handle);
        HandleClose(handle);
        world.TakeLog();
    }
    // The controlled player is set through a free function, not held by the fixture, so it is
    // reset here to keep it out of the next test.
    void TearDown() override {
        CompositeSetControlledPlayer(nullptr);
        CharHeroTest::TearDown();
    }
    void Item(uint32_t id, uint32_t fileId, uint32_t type2, uint32_t dye) {
        ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_itemRecvDefs, 354, {id, fileId, 2, type2, dye, 0, 0, 0, 1})));
    }
    void Wear(uint32_t id, uint32_t slot) {
        ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_itemRecvDefs, 321, {INV, id, EQUIP, slot})));
    }
    // Announces the inventory and the equipment bag before any item, because Wear refers to both.
    // Slot 2, for example, gets item 12 with file 702 and dye 32.
    void Dress() {
        ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_itemRecvDefs, 327, {INV, 0})));
        ASSERT_TRUE(wire.Send(CharTestEncodeRecv(g_itemRecvDefs, 322, {INV, 2, 0, EQUIP, 9, 0})));
        // Armour in slots 2, 3, 5 and 6; slot 4 stays empty.
        for (uint32_t slot : {2u, 3u, 5u, 6u}) {
            Item(10 + slot, 700 + slot, slot, 30 + slot);
            Wear(10 + slot, slot);
        }
        // The costume items carry keys for profession index 0, while the player's index is 2. A
        // look that merely copied the item's key would fail the comparison.
        Item(BODY, ConstCostumeGetBodyKey(2, 3, 0), 9, 55);
        Wear(BODY, 7);
        Item(HAT, ConstCostumeGetHatKey(1, 0), 8, 66);
        Wear(HAT, 8);
    }
    // Packs an item type and a key into one word, the type in the upper 16 bits: type 2 with key
    // 702 (0x2BE) gives 0x202BE.
    static uint32_t Look(uint32_t type2, uint32_t key) { return type2 << 16 | key; }
};

TEST_F(CharMercenaryTest, AHiredHeroCopiesTheWornLookAndShownCostumes) {
    // Without an inventory only the appearance word is taken.
    CharCliHeroSetMercenary(HERO, 0);
    const CharCliHeroData *data = CharCliHeroDataGet(HERO);
    EXPECT_EQ(data->mercenary, 0xBEEFu);
    EXPECT_EQ(data->items[0], 0u);
    EXPECT_EQ(data->name[0], 0);
    // Roster slots count from 0 but are sent plus one, since 0 in message 93 is a release; slot 0
    // goes out as 1.
    EXPECT_EQ(Sent(), (std::vector<CharTestRecord>{Command(93, {HERO, 1})}));

    Dress();
    const uint32_t p = PROFESSION - 1;
    // Equipment slots 2 to 6 map to look entries 0 to 4, so the empty slot 4 leaves entry 2 at 0.
    const uint32_t armour[5] = {Look(2, 702), Look(3, 703), 0, Look(5, 705), Look(6, 706)};
    // One body costume replaces four armour pieces. Its keys differ in the second argument, in the
    // order 3, 1, 0, 2 for look entries 0, 1, 3 and 4; entry 2 is left to the hat.
    const uint32_t body[4] = {Look(9, ConstCostumeGetBodyKey(2, 3, p)), Look(9, ConstCostumeGetBodyKey(2, 1, p)),
                              Look(9, ConstCostumeGetBodyKey(2, 0, p)), Look(9, ConstCostumeGetBodyKey(2, 2, p))};
    const struct {
        const char *name;
        // Bit 0x10 shows the body costume and 0x40 the hat, so 0x50 shows both. All pieces stay
        // worn throughout; these bits alone decide what the hero copies.
        uint32_t display;
        std::vector<uint32_t> items, dyes;
    } rows[] = {
        {"armour only", 0, {armour[0], armour[1], 0, armour[3], armour[4]}, {32, 33, 0, 35, 36}},
        {"body costume", 0x10, {body[0], body[1], 0, body[2], body[3]}, {55, 55, 0, 55, 55}},
        {"hat costume", 0x40, {armour[0], armour[1], Look(8, ConstCostumeGetHatKey(1, p)), armour[3], armour[4]},
         {32, 33, 66, 35, 36}},
        {"both", 0x50, {body[0], body[1], Look(8, ConstCostumeGetHatKey(1, p)), body[2], body[3]},
         {55, 55, 66, 55, 55}},
    };
    for (const auto &row : rows) {
        // Sent anew for each row, since the flags must replace the previous ones: the hat row
        // needs the body bit of the row before it to be off.
        ASSERT_TRUE(wire.Send(CharTestRecv(240, {row.display, 0xFF})));
        CharCliHeroSetMercenary(HERO, 2);
        EXPECT_EQ(std::vector<uint32_t>(data->items, data->items + 5), row.items) << row.name;
        EXPECT_EQ(std::vector<uint32_t>(data->dyes, data->dyes + 5), row.dyes) << row.name;
        EXPECT_EQ(std::u16string(data->name), u"Ilsa") << row.name;
        EXPECT_EQ(Sent(), (std::vector<CharTestRecord>{Command(93, {HERO, 3})})) << row.name;
    }

    // In an outpost the hero is kicked first; releasing it clears the look.
    MissionCliContextGet()->map = 0;
    CharCliHeroSetMercenary(HERO, 0);
    EXPECT_EQ(Sent(), (std::vector<CharTestRecord>{Command(34, {HERO}), Command(93, {HERO, 1})}));
    CharCliHeroReleaseMercenary(HERO);
    EXPECT_EQ(data->mercenary, 0u);
    EXPECT_EQ(data->items[2], 0u);
    EXPECT_TRUE(world.TakeLog().empty());
}

TEST_F(CharMercenaryTest, HiringNeedsAHeroOfThePool) {
    // A hero outside 1-37 or the last roster slot is refused; a hero not in
    // the pool is logged but the server still hears of the hire.
    CharCliHeroSetMercenary(HEROES, 0);
    // The slot is sent plus one, and UINT32_MAX + 1 wraps to 0, the release value.
    CharCliHeroSetMercenary(HERO, UINT32_MAX);  // would read as a release
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(CharCliHeroDataGet(HERO)->mercenary, 0u);
    CharCliHeroSetMercenary(5, 0);
    EXPECT_EQ(Sent(), (std::vector<CharTestRecord>{Command(93, {5, 1})}));
    // The lines appear in call order. The third comes from enabling the hero, a step of hiring
    // that needs a pool record; its failure does not hold back message 93.
    EXPECT_EQ(world.TakeLog(), (std::vector<std::string>{"Hero command 93 refused: hero 38",
                                                          "Hero command 93 refused: roster slot 4294967295",
                                                          "HeroEnable (hero 5): Hero not in hero pool"}));
    EXPECT_EQ(CharCliHeroDataGet(5), nullptr);
}

}  // namespace
