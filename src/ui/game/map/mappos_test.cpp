/*
 * Checks the map position functions against client state built for each test. The fixture sets up
 * a character test world, a message wire and a mission table whose records the tests edit. Faction
 * values and quests arrive as encoded messages over the wire, while unlock bits, the map kind and
 * player flags are written straight into the client contexts. Each test starts on a game map in
 * world 2, and steps within one test share state, so a change made early stays in force until it
 * is undone.
 */
#include "ui/game/map/mappos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "base/rtl/rtlbits.h"
#include "char/cli/charclimarker.h"
#include "char/cli/charcliplayer.h"
#include "char/cli/charcliprogress.h"
#include "char/cli/charcliquest.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constids.h"
#include "engine/map/mapapi.h"
#include "guild/cli/guclimsg.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/map/testsupport/maptestworld.h"

namespace {

constexpr uint32_t QUEST = 7;
constexpr uint32_t HERE = 100;  // the current mission

class MapPosTest : public testing::Test {
protected:
    // The guild messages are registered before the wire is given their definitions. The current
    // mission is put in world 2 because marker positions exist only for missions of the current
    // world.
    void SetUp() override {
        world = std::make_unique<CharCliTestWorld>();
        GuildCliMsgRegister();
        wire = std::make_unique<CharTestWire>(
            std::initializer_list<std::pair<const MsgRecvDef *, uint32_t>>{{g_guildRecvDefs, GUILD_MSG_RECV_COUNT}});
        CharCliQuestInstall();
        MissionCliContextGet()->missionId = HERE;
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        map.Mission(HERE).world = 2;
    }
    // Torn down in reverse order of creation, the wire before the world it was built on.
    void TearDown() override {
        wire.reset();
        world.reset();
    }
    void Guild(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire->Send(CharTestEncodeRecv(g_guildRecvDefs, id, values)));
    }
    // The quest must first arrive from the server, with the mission as its fifth value, before it
    // can be made active. TakeSent then empties what the client sent in the process.
    void ActiveQuest(uint32_t mission) {
        ASSERT_TRUE(wire->Send(CharTestRecv(73, {QUEST, CharCliTestBits(1), CharCliTestBits(2), 0, mission, 0,
                                                 u"name", u"log", u"t3", 4})));
        CharCliQuestSetActive(QUEST);
        world->TakeSent();
    }
    static void Unlock(uint32_t mission) { CharCliMissionBits4()->BitArraySetBit(mission); }
    // Both coordinates must be positive infinity, so a result with only one of them written does
    // not pass.
    static bool IsInf(const MathVec2 &p) { return std::isinf(p.x) && std::isinf(p.y) && p.x > 0 && p.y > 0; }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    CMapTestWorld map;
};

TEST_F(MapPosTest, ContestedLocationsGoToTheFactionTheFactionValueReaches) {
    ConstMission &contested = map.Mission(200);
    contested.world = 2;
    contested.mapDisplayState = MAP_FACTION_NONE;
    contested.guildThreshold = 10;
    ConstMission &unclaimable = map.Mission(201);
    // Copies the contested record so that the zero threshold is the only difference between the
    // two missions.
    unclaimable = contested;
    unclaimable.guildThreshold = 0;
    map.Mission(202).world = 2;
    map.Mission(202).mapDisplayState = 1;
    // Mission 203 has the same display state as 202, so its missing owner can come only from the
    // world check.
    map.Mission(203).world = 3;  // another world: nobody's
    map.Mission(203).mapDisplayState = 1;
    struct Case {
        uint32_t value, mission, owner;
    };
    // The threshold is 10: 9 lies just below it, 10 exactly on it and 11 above, which pins the
    // comparison as "less than". Mission 202 keeps its fixed owner at any value.
    for (const Case &c : {Case{9, 200, 1}, Case{10, 200, 0}, Case{11, 200, 0}, Case{0, 200, 1}, Case{9, 201, 4},
                          Case{10, 202, 1}, Case{10, 203, 4}}) {
        Guild(286, {0, c.value});
        EXPECT_EQ(MapMissionGetFactionOwner(c.mission), c.owner) << c.mission << " at " << c.value;
    }
    // Owner 3 is no faction, yet takes the same colour as 4 through the default branch.
    for (auto [owner, color] : {std::pair{0u, 1u}, {1u, 2u}, {4u, 5u}, {3u, 5u}})
        EXPECT_EQ(MapFactionGetColorId(owner), color) << owner;
}

TEST_F(MapPosTest, MarkersStandAbovePlacedLocationsAndTagsOnThem) {
    const ConstRect m{0, 0, 1000, 1000};
    ConstMission &placed = map.Mission(300);
    placed.world = 2;
    placed.mapX = 100;
    placed.mapY = 200;
    MathVec2 p;
    MapMissionGetWorldMapPos(&p, m, 300);
    EXPECT_EQ(p.x, 100.0f);
    // 200 less the lift of 35; the tag below stays at 200.
    EXPECT_EQ(p.y, 165.0f);
    MapMissionGetTagPos(&p, 300);
    EXPECT_EQ(p.x, 100.0f);
    EXPECT_EQ(p.y, 200.0f);

    // Without a position: the centre of the map rect; markers round down.
    ConstMission &area = map.Mission(301);
    area.world = 2;
    area.mapRect = {10, 20, 15, 31};     // outpost
    area.mapRectAlt = {40, 50, 61, 70};  // game
    MapMissionGetWorldMapPos(&p, m, 301);
    // The centre of 40 and 61 is 50.5; the marker drops the half and the tag further down keeps
    // it.
    EXPECT_EQ(p.x, 50.0f);
    EXPECT_EQ(p.y, 60.0f);
    MapMissionGetTagPos(&p, 301);
    EXPECT_EQ(p.x, 50.5f);
    EXPECT_EQ(p.y, 60.0f);
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    MapMissionGetWorldMapPos(&p, m, 301);
    // On an outpost the other rectangle counts: (10 + 15) / 2 and (20 + 31) / 2, both rounded
    // down.
    EXPECT_EQ(p.x, 12.0f);
    EXPECT_EQ(p.y, 25.0f);
    area.mapRect = {};  // an outpost falls back to the game rect
    MapMissionGetTagPos(&p, 301);
    EXPECT_EQ(p.x, 50.5f);

    // No place at all: another world, no mission, an empty rect, nothing stored.
    map.Mission(302).world = 2;
    ConstMission &elsewhere = map.Mission(303);
    // A copy of the placed mission, so only the differing world can make its position infinite.
    elsewhere = placed;
    elsewhere.world = 4;
    // The last pair uses the placed mission 300 with a rectangle of zero width, which shows that
    // the rectangle is checked before the explicit position.
    for (auto [rect, mission] : {std::pair{m, 302u}, {m, 303u}, {m, MISSIONS}, {ConstRect{5, 5, 5, 9}, 300u}})
        EXPECT_TRUE(IsInf(*MapMissionGetWorldMapPos(&p, rect, mission))) << mission;
}

TEST_F(MapPosTest, WorldPositionsBecomeMapUnitsInsideTheWorldRect) {
    MapRect r;
    MapGetRect(&r);
    MathVec2 p;
    // Built from the map's own rectangle so the numbers hold for any world size: 10 units right of
    // its left edge and 4 below its top give 100 + 10 and 200 + 4.
    MapWorldToMap(&p, {100, 200, 300, 400}, {r.x0 + 96 * 10, r.y1 - 96 * 4});
    EXPECT_FLOAT_EQ(p.x, 110.0f);
    EXPECT_FLOAT_EQ(p.y, 204.0f);
    // A rectangle with left equal to right is empty, so the world position is ignored and the
    // corner comes back.
    MapWorldToMap(&p, {100, 200, 100, 400}, {r.x0 + 96 * 10, r.y1});
    EXPECT_EQ(p.x, 100.0f);
    EXPECT_EQ(p.y, 200.0f);
}

TEST_F(MapPosTest, BlocksOutsideTheExploredGridCountAsUnexplored) {
    CMapTestWorld::SetExplored(0, 0);
    EXPECT_TRUE(MapIsBlockExplored({1e9f, -5.0f}));  // no grid: everything shows
    // Only blocks (2, 1) and (63, 3) are explored.
    CMapTestWorld::SetExplored(64, 4, {{2, 1}, {63, 3}});
    struct Case {
        float x, y;
        bool explored;
    };
    // Block (2, 1) spans x 64 up to 96 and y 32 up to 64, so 95.9 is still inside, 96 is one block
    // too far and 63.9 one too near. The rest lie outside the grid or are not finite.
    const Case cases[] = {
        {64, 32, true},       {95.9f, 63.9f, true}, {96, 32, false},     {63.9f, 32, false},
        {63 * 32 + 5, 3 * 32 + 1, true},           {64 * 32, 3 * 32, false},  // past the right edge
        {5, 4 * 32, false},   {-1, 40, false},      {40, -0.5f, false},  {NAN, 40, false},
        {40, INFINITY, false}, {1e30f, 1e30f, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MapIsBlockExplored({c.x, c.y}), c.explored) << c.x << ", " << c.y;
    // A grid larger than its stored words: the missing words are unexplored.
    CMapTestWorld::SetExplored(64, 1000, {{0, 0}});
    // Block (10, 900) is bit 900 * 64 + 10 = 57610, which falls in word 1800.
    EXPECT_FALSE(MapIsBlockExplored({32 * 10, 32 * 900}));
}

TEST_F(MapPosTest, InstanceModeAndTrail) {
    EXPECT_FALSE(MapIsInstanceMode());
    map.Mission(HERE).overlayFileId = 777;
    // The overlay picture alone is not enough; the own-picture flag has to join it.
    EXPECT_FALSE(MapIsInstanceMode());
    map.Mission(HERE).flags = MAP_MISSION_FLAG_OWN_PICTURE;
    EXPECT_TRUE(MapIsInstanceMode());
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    EXPECT_FALSE(MapIsInstanceMode());
    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    // The map is still an outpost here, so only the observer flag can have turned the mode on.
    EXPECT_TRUE(MapIsInstanceMode());
    MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;

    EXPECT_TRUE(MapMissionUsesTrail(1, 0));
    EXPECT_FALSE(MapMissionUsesTrail(0, 0));
    EXPECT_FALSE(MapMissionUsesTrail(1, MAP_MISSION_FLAG_OWN_PICTURE));
}

TEST_F(MapPosTest, TravelFlagsFollowTypeLockHidingAndTheActiveQuest) {
    struct Case {
        const char *what;
        uint32_t type, flags;
        bool unlocked, placed, quest;
        uint32_t bits;
    };
    // Bits are 1 travel, 2 second and 4 show. A quest restores only the 4, and an unplaced town
    // loses everything because its type also asks for the second bit.
    const Case cases[] = {
        {"open town", 0, 0, true, true, false, 7},
        {"never locked", 0, MAP_MISSION_FLAG_NEVER_LOCKED, false, true, false, 7},
        {"locked", 0, 0, false, true, false, 0},
        {"locked quest", 0, 0, false, true, true, 4},
        {"hidden", 0, MAP_MISSION_FLAG_HIDE, true, true, false, 0},
        {"hidden quest", 0, MAP_MISSION_FLAG_HIDE, true, true, true, 4},
        {"show only", 2, 0, true, false, false, 4},
        {"none", 14, 0, true, true, true, 0},
        {"second", 17, 0, true, true, false, 2},
        {"second unplaced", 18, 0, true, false, false, 0},
        {"unplaced town", 0, 0, true, false, false, 0},
        {"unplaced town quest", 0, 0, true, false, true, 4},
    };
    // Each case takes a fresh mission id, since an unlock bit set for one case is never cleared.
    uint32_t id = 400;
    for (const Case &c : cases) {
        ConstMission &m = map.Mission(id);
        m.type = c.type;
        m.flags = c.flags;
        if (c.placed)
            m.mapX = 10, m.mapY = 20;
        if (c.unlocked)
            Unlock(id);
        if (c.quest)
            ActiveQuest(id);
        else
            CharCliQuestClearActive();
        // The quest has been set or cleared just before, so no case inherits the previous one's
        // quest.
        EXPECT_EQ(MapMissionGetTravelFlags(id), c.bits) << c.what;
        ++id;
    }
    // A location travelled through its successor answers for the successor.
    CharCliQuestClearActive();
    map.Mission(500).flags = MAP_MISSION_FLAG_SUCCESSOR;
    map.Mission(500).successor = 501;
    map.Mission(501).type = 2;
    EXPECT_EQ(MapMissionGetTravelFlags(500), 0u);  // the successor's lock counts
    Unlock(501);
    EXPECT_EQ(MapMissionGetTravelFlags(500), 4u);
    // The comma expression spoils the successor inside the death statement itself, so the change
    // is made in the process that is expected to die.
    EXPECT_DEATH(MapMissionGetTravelFlags((map.Mission(500).successor = MISSIONS, 500)), "successor");
}

TEST_F(MapPosTest, MissionsBeyondTheTableNameNoLocation) {
    EXPECT_EQ(MapGetActiveQuestMission(), MISSIONS);
    ActiveQuest(321);
    EXPECT_EQ(MapGetActiveQuestMission(), 321u);
    ActiveQuest(0xFFFFFFF0);  // the server's word
    EXPECT_EQ(MapGetActiveQuestMission(), MISSIONS);
    for (uint32_t mission : {MISSIONS, 0xFFFFFFF0u}) {
        // Starts with non-zero values so that a function leaving its output untouched would fail.
        ConstRect r{1, 2, 3, 4};
        EXPECT_TRUE(MapRectIsNone(*MapMissionGetMapRect(&r, mission)));
        MathVec2 p;
        EXPECT_TRUE(IsInf(*MapMissionGetTagPos(&p, mission)));
        EXPECT_EQ(MapMissionGetFactionOwner(mission), MAP_FACTION_NONE);
        EXPECT_EQ(MapMissionGetTravelFlags(mission), 0u);
    }
}

TEST_F(MapPosTest, PortsAreTheUnlockedChapterPortsNewestFirstThenHome) {
    auto ports = [](uint32_t world) {
        TArray<uint32_t> list{8};
        // A stale entry, which must be gone from each result.
        list.Add(99);  // emptied first
        MapGetPortList(world, &list);
        return std::vector<uint32_t>(list.Ptr(), list.Ptr() + list.Count());
    };
    std::vector<uint32_t> chapterPorts;
    for (uint32_t c = 0; c < MISSION_CHAPTER_RECORDS; ++c)
        chapterPorts.push_back(ConstMissionGetChapterData(c).missions[0]);
    EXPECT_EQ(ports(0), std::vector<uint32_t>{});  // home only follows another port
    Unlock(chapterPorts[0]);
    // Unlocking home changes nothing while no other chapter port is open.
    EXPECT_EQ(ports(0), std::vector<uint32_t>{});
    Unlock(chapterPorts[2]);
    Unlock(chapterPorts[5]);
    EXPECT_EQ(ports(0), (std::vector<uint32_t>{chapterPorts[5], chapterPorts[2], chapterPorts[0]}));

    // The extra port joins a list holding a port of its world, once its bit is known.
    map.Mission(MAP_PORT_EXTRA_MISSION).world = 5;
    map.Mission(chapterPorts[2]).world = 5;
    // Sharing the world is not sufficient while the extra mission's own bit is unset.
    EXPECT_EQ(ports(0).size(), 3u);
    Unlock(MAP_PORT_EXTRA_MISSION);
    EXPECT_EQ(ports(0), (std::vector<uint32_t>{chapterPorts[5], chapterPorts[2], chapterPorts[0],
                                                MAP_PORT_EXTRA_MISSION}));

    MissionCliContextGet()->playerFlags |= PLAYER_FLAG_OBSERVER;
    EXPECT_EQ(ports(0), std::vector<uint32_t>{});
    MissionCliContextGet()->playerFlags &= ~PLAYER_FLAG_OBSERVER;

    // Player flag 11: home alone, and nothing from world 3.
    CharCliContextGet()->playerId = 3;
    CharCliPlayerGrow(3)->data[CHAR_DATA_FLAGS] |= CHAR_PLAYER_FLAG_11;
    // Chapter ports 2 and 5 are still unlocked, yet the flag leaves only home. The extra port is
    // absent too, because no listed port is in its world.
    EXPECT_EQ(ports(0), std::vector<uint32_t>{chapterPorts[0]});
    EXPECT_EQ(ports(MAP_PORT_NO_CHAPTER_WORLD), std::vector<uint32_t>{});
    EXPECT_DEATH(ports(WORLDS), "sourceWorld < WORLDS");
}

}  // namespace
