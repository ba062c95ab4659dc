#include "char/cli/charclihero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "char/cli/charcliagent.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "mission/cli/mscliapi.h"

namespace {

constexpr uint32_t HERO_AGENT = 30;
constexpr uint32_t PET_AGENT = 31;
constexpr uint32_t OWNER = 7;

class CharHeroTest : public testing::Test {
protected:
    std::vector<CharTestRecord> Sent() {
        std::vector<CharTestRecord> out;
        const std::vector<CharTestWire::Message> all = wire.Received();
        for (size_t i = seen; i < all.size(); ++i)
            out.push_back(all[i].record);
        seen = all.size();
        return out;
    }
    static CharTestRecord Command(uint32_t id, std::initializer_list<CharTestValue> fields) {
        return CharTestEncode(g_charSendDefs, CHAR_MSG_SEND_COUNT, id, fields);
    }
    void AddHero(uint32_t hero, uint32_t disabled = 0) {
        ASSERT_TRUE(wire.Send(CharTestRecv(115, {hero, 15, 1, 2, 0x500 + hero, 0x600 + hero, 9, disabled})));
    }

    CharCliTestWorld world;
    CharTestWire wire;
    size_t seen = 0;
};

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
        {"kick hero 38", CharCliHeroKick, 38, 0, HERO_CMD_REFUSED, 0},
        {"kick hero 0", CharCliHeroKick, 0, 0, HERO_CMD_REFUSED, 0},
    };
    for (const auto &row : rows) {
        MissionCliContextGet()->map = row.map;
        EXPECT_EQ(row.command(row.hero), row.result) << row.name;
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
    uint32_t cursor = 0;
    EXPECT_EQ(CharCliHeroPoolEnum(&cursor)->hero, 4u);  // sorted by hero
    EXPECT_EQ(CharCliHeroIsDisabled(4), 1u);
    EXPECT_EQ(CharCliHeroIsDisabled(12), 0u);
    EXPECT_EQ(CharCliHeroDataGet(12)->modelFileId, 0x50Cu);
    world.TakeLog();
    AddHero(12);  // already added: logged, unchanged
    EXPECT_EQ(world.TakeLog().size(), 1u);

    world.ClearNotices();
    ASSERT_TRUE(wire.Send(CharTestRecv(114, {12, HERO_AGENT, 77, 1})));
    EXPECT_EQ(CharCliHeroDataGet(12)->agent, HERO_AGENT);
    EXPECT_EQ(CharCliHeroGetOnAgent(HERO_AGENT), 12u);
    const CharCliHeroActive *active = CharCliHeroGetByAgent(HERO_AGENT);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->inventoryId, 77u);
    EXPECT_TRUE(std::isinf(active->movePoint.x));
    EXPECT_EQ(world.TakeNotices(UI_MSG_HERO_ACTIVATED).size(), 1u);

    // Orders as the server confirms them.
    ASSERT_TRUE(wire.Send(CharTestRecv(98, {HERO_AGENT, 2})));
    ASSERT_TRUE(wire.Send(CharTestRecv(99, {HERO_AGENT, 40})));
    ASSERT_TRUE(wire.Send(CharTestRecv(102, {HERO_AGENT, CharTestBits(5.0f), CharTestBits(6.0f), 1})));
    EXPECT_EQ(active->aiMode, 2u);
    EXPECT_EQ(active->commandTarget, 40u);
    EXPECT_EQ(world.TakeNotices(UI_MSG_HERO_MOVE_POINT),
              (std::vector<CharTestWords>{{HERO_AGENT, CharTestBits(5.0f), CharTestBits(6.0f), 1, 0}}));

    // A hero already active, and one not in the pool, are not activated.
    ASSERT_TRUE(wire.Send(CharTestRecv(114, {4, HERO_AGENT, 1, 0})));
    ASSERT_TRUE(wire.Send(CharTestRecv(114, {20, HERO_AGENT + 5, 1, 0})));
    EXPECT_EQ(CharCliHeroGetCount(), 1u);
    EXPECT_EQ(CharCliHeroDataGet(4)->agent, 0u);

    // Deactivating broadcasts the record as it was and clears the pool's agent.
    world.ClearNotices();
    ASSERT_TRUE(wire.Send(CharTestRecv(117, {HERO_AGENT})));
    std::vector<CharTestWords> gone = world.TakeNotices(UI_MSG_HERO_DEACTIVATED);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0][0], 12u);
    EXPECT_EQ(gone[0][1], HERO_AGENT);
    EXPECT_EQ(gone[0][8], 40u);
    EXPECT_EQ(CharCliHeroDataGet(12)->agent, 0u);
    EXPECT_EQ(CharCliHeroGetOnAgent(HERO_AGENT), 0u);

    // The agent's removal also deactivates, without a log.
    ASSERT_TRUE(wire.Send(CharTestRecv(114, {12, HERO_AGENT, 77, 1})));
    world.TakeLog();
    CharCliAgentForget(HERO_AGENT);
    EXPECT_EQ(CharCliHeroGetCount(), 0u);
    EXPECT_TRUE(world.TakeLog().empty());
}

TEST_F(CharHeroTest, PetsFollowTheServer) {
    ASSERT_TRUE(wire.Send(CharTestRecv(179, {PET_AGENT, OWNER, u"Fang", 3, 4, 1})));
    EXPECT_EQ(CharCliPetGetOwner(PET_AGENT), OWNER);
    EXPECT_EQ(world.TakeNotices(UI_MSG_PET_ADDED), (std::vector<CharTestWords>{{PET_AGENT, 1}}));
    world.TakeLog();
    ASSERT_TRUE(wire.Send(CharTestRecv(179, {PET_AGENT, OWNER + 1, u"Other", 0, 0, 0})));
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
    EXPECT_EQ(pet.values[0], 3u);
    EXPECT_EQ(world.TakeNotices(UI_MSG_PET_TARGET), (std::vector<CharTestWords>{{PET_AGENT, 50}}));
    uint32_t cursor = 0;
    EXPECT_EQ(CharCliPetEnum(&cursor), PET_AGENT);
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
    EXPECT_EQ(world.TakeLog().size(), 2u);
}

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
    EXPECT_EQ(std::u16string(data->name), u"A name over twenty ");
    EXPECT_EQ(data->dyes[4], 10u);
    const struct {
        uint32_t map;
        std::vector<CharTestRecord> sent;
    } rows[] = {
        {0, {Command(34, {8}), Command(93, {8, 0})}},
        {1, {Command(93, {8, 0})}},
    };
    for (const auto &row : rows) {
        MissionCliContextGet()->map = row.map;
        CharCliHeroReleaseMercenary(8);
        EXPECT_EQ(Sent(), row.sent) << row.map;
        EXPECT_EQ(CharCliHeroIsDisabled(8), 1u);
        EXPECT_EQ(data->mercenary, 0u);
        EXPECT_EQ(data->items[0], 0u);
        EXPECT_EQ(data->dyes[4], 0u);
    }
    CharCliHeroReleaseMercenary(38);
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
