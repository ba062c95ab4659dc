/*
 * Tests the mission queries on a property context made fresh for each test. The tests mostly write
 * straight into the context record and read the result back through the public queries. Where a
 * mission's type matters, an id is searched for in the constant data instead of being fixed, and
 * optional types that the data lacks are passed over.
 */
#include "mission/cli/mscliapi.h"

#include <gtest/gtest.h>

#include <string>

#include "base/rtl/rtlprop.h"
#include "const/constmission.h"
#include "net/cli/gcapi.h"

namespace {

// Makes a new context current for the test and puts the previous one back, so no mission state
// passes from one test to the next.
class MissionCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
    }
    void TearDown() override {
        // The previous context becomes current again before this one is destroyed, so the current
        // context is not a destroyed one.
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        // The mission query test changes both territories, so they go back to 0 for the next test.
        GcApiSetCurrentTerritory(0);
        GcApiTestSetAccountTerritory(0);
    }
    // The first mission of a type, or MISSIONS.
    static uint32_t MissionOfType(uint32_t type, uint32_t flagsWith = 0, uint32_t flagsWithout = 0) {
        // All bits of flagsWith must be set and no bit of flagsWithout may be; the default masks
        // of 0 accept any flags.
        for (uint32_t m = 0; m < MISSIONS; ++m) {
            const ConstMission &c = ConstMissionGetClientData(m);
            if (c.type == type && (c.flags & flagsWith) == flagsWith && !(c.flags & flagsWithout))
                return m;
        }
        return MISSIONS;
    }

    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

TEST_F(MissionCliTest, BeforeAnyMapAndAfterAResetTheContextNamesNoMapButKeepsWhatWasPlayed) {
    EXPECT_EQ(MissionCliGetMissionId(), MISSIONS);
    EXPECT_EQ(MissionCliGetPlayedMissionId(), MISSIONS);
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAPS);
    EXPECT_EQ(MissionCliGetDistrictInstance(), -1);
    // Init stores LANGUAGES here, so the literal also pins that count to 18.
    EXPECT_EQ(MissionCliGetDistrictLanguage(), 18u);
    EXPECT_EQ(MissionCliGetPlayerId(), 0u);
    EXPECT_FALSE(MissionCliIsConnected() || MissionCliIsObserver() || MissionCliIsTravelling());

    MissionCliContext *c = MissionCliContextGet();
    const uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    MissionCliSetCharacterId(id);
    MissionCliSetCharacterName(u"A name far longer than twenty characters");
    MissionCliSetAccountName(u"account@example");
    // The id 12 is used as a plain number: no query in this test reads the mission's constant
    // record.
    c->missionId = c->playedMissionId = 12;
    c->map = c->playedMap = MISSION_MAP_GAME;
    c->districtInstance = 3;
    c->districtLanguage = 2;
    c->playerId = 7;
    c->playerFlags = PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER;
    c->gameFlags = MISSION_GAME_FLAG_TRANSFER | MISSION_GAME_FLAG_MAP_INFO;
    c->serverTimeOffset = 5;
    c->itemServiceValue = 9;
    // The buffer has 20 units, so 19 characters and the terminator remain.
    EXPECT_EQ(std::u16string(MissionCliGetCharacterName()), u"A name far longer t");
    EXPECT_TRUE(MissionCliIsTravelling());
    // This word must come out as address.addr, which checks how the stored server words line up
    // with ExeAddr.
    c->transfer.server[1] = 0x0100007F;
    ExeAddr address;
    MissionCliGetServerAddress(&address);
    EXPECT_EQ(address.addr, 0x0100007Fu);

    MissionCliReset();
    // The transfer survives the reset with its server words; the address is zero because the
    // connected flag is gone.
    MissionCliGetServerAddress(&address);  // no longer connected
    EXPECT_EQ(address.addr, 0u);
    EXPECT_EQ(MissionCliGetMissionId(), MISSIONS);
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAPS);
    EXPECT_EQ(MissionCliGetDistrictInstance(), -1);
    EXPECT_EQ(MissionCliGetDistrictLanguage(), 18u);
    EXPECT_FALSE(MissionCliIsConnected() || MissionCliIsObserver() || MissionCliIsTravelling());
    EXPECT_EQ(MissionCliGetItemServiceValue(), 0u);
    // The pointer taken before the reset is still good, since the record is rewritten in place.
    EXPECT_EQ(c->serverTimeOffset, 0);
    EXPECT_EQ(MissionCliGetCharacterName()[0], 0);
    EXPECT_EQ(MissionCliGetPlayedMissionId(), 12u);
    EXPECT_EQ(MissionCliGetPlayedMap(), MISSION_MAP_GAME);
    EXPECT_EQ(MissionCliGetPlayerId(), 7u);
    uint8_t got[16];
    MissionCliGetCharacterId(got);
    EXPECT_EQ(memcmp(got, id, 16), 0);
    EXPECT_EQ(std::u16string(MissionCliGetAccountName()), u"account@example");
}

TEST_F(MissionCliTest, ContextsOfTwoEventContextsAreSeparate) {
    MissionCliContextGet()->playerId = 5;
    PropContext *other = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(other);
    // The second context has a zeroed record of its own, so the 5 stays behind in the first.
    EXPECT_EQ(MissionCliGetPlayerId(), 0u);
    // The switch back comes before the destroy, and the value then read must be the first
    // context's.
    PropContextSet(m_prop);
    PropContextDestroy(other);
    EXPECT_EQ(MissionCliGetPlayerId(), 5u);
}

TEST_F(MissionCliTest, MissionQueriesReadTheCurrentMissionsRecordAndTheTerritories) {
    MissionCliContext *c = MissionCliContextGet();
    struct Case {
        uint32_t mission;
        uint32_t map;
        uint32_t territory;
        bool check;
    };
    uint32_t type4 = MissionOfType(4);
    uint32_t type6 = MissionOfType(6);
    uint32_t restricted = MissionOfType(2, MISSION_FLAG_RESTRICTED_SKILLS);
    uint32_t plain = MissionOfType(2, 0, MISSION_FLAG_RESTRICTED_SKILLS);
    // Only the plain mission is required. The other three searches may return MISSIONS, and their
    // cases are then left out.
    ASSERT_NE(plain, MISSIONS);
    // The first two cases differ in territory alone. The third shows that the territory is tested
    // before the mission, and the last that having no mission gives false.
    std::vector<Case> cases = {
        {plain, MISSION_MAP_GAME, 0, false},
        {plain, MISSION_MAP_GAME, uint32_t(-2), true},
        {MISSIONS, MISSION_MAPS, uint32_t(-2), true},
        {MISSIONS, MISSION_MAPS, 0, false},
    };
    // An outpost is used because type 4 has to give true there as well, where type 6 does not.
    if (type4 != MISSIONS)
        cases.push_back({type4, MISSION_MAP_OUTPOST, 0, true});
    if (type6 != MISSIONS) {
        // This pair differs in the map kind alone, and so does the pair for restricted skills
        // below.
        cases.push_back({type6, MISSION_MAP_GAME, 0, true});
        cases.push_back({type6, MISSION_MAP_OUTPOST, 0, false});
    }
    if (restricted != MISSIONS) {
        cases.push_back({restricted, MISSION_MAP_GAME, 0, true});
        cases.push_back({restricted, MISSION_MAP_OUTPOST, 0, false});
    }
    for (const Case &k : cases) {
        c->missionId = k.mission;
        c->map = k.map;
        GcApiSetCurrentTerritory(k.territory);
        EXPECT_EQ(MissionCliGetChatCheckMode(), k.check) << k.mission << " " << k.map;
    }
    // The loop can end with the id at MISSIONS, and the queries below need a real mission.
    c->missionId = plain;
    const ConstMission &m = ConstMissionGetClientData(plain);
    EXPECT_EQ(MissionCliGetMissionType(), m.type);
    EXPECT_EQ(MissionCliGetMissionWorld(), m.world);
    EXPECT_EQ(MissionCliGetMissionFlags(), m.flags);
    EXPECT_EQ(MissionCliIsChapter5Mission(), m.chapter == 5);
    // Tries the neighbours 4 and 7 as well, to pin both ends of the accepted range.
    for (auto [territory, alt] : {std::pair{4u, false}, {5u, true}, {6u, true}, {7u, false}}) {
        GcApiTestSetAccountTerritory(territory);
        EXPECT_EQ(MissionCliIsAltArtTerritory(), alt) << territory;
    }
}

TEST_F(MissionCliTest, GameTypeOfATravelFollowsTheMissionTypeAndTheDestination) {
    struct Case {
        uint32_t type;
        uint32_t toGame;
        uint32_t toOutpost;
    };
    // 17 is GAME_TYPES, the answer when a table has no row. Type 10 has one only towards outposts,
    // type 20 only towards game maps, and type 17 in neither table.
    const Case cases[] = {{0, 6, 5}, {2, 1, 17}, {3, 10, 17}, {4, 17, 2}, {10, 17, 3}, {12, 8, 7},
                          {13, 17, 0}, {19, 17, 15}, {20, 16, 17}, {17, 17, 17}};
    for (const Case &k : cases) {
        uint32_t m = MissionOfType(k.type);
        // The constant data may have no mission of this type, and then there is no id to ask with.
        if (m == MISSIONS)
            continue;
        EXPECT_EQ(MissionCliGetGameType(m, 1), k.toGame) << k.type;
        EXPECT_EQ(MissionCliGetGameType(m, 0), k.toOutpost) << k.type;
    }
}

}  // namespace
