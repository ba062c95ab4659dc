/*
 * Runs AvMapLoad against chosen map kinds and mission ids written into the mission client's
 * context, then checks the three getters. Each case ends with AvMapUnload, which must bring back
 * the state without a map.
 */
#include "agentview/avmap.h"

#include <gtest/gtest.h>

#include "const/constids.h"
#include "const/constmission.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "mission/cli/mscliapi.h"

namespace {

TEST(AvMapTest, ContextFollowsTheMissionClientAndSurvivesBadIds) {
    AgentTestWorld world;
    // A mission whose third word is set, to tell its record from none.
    uint32_t mission = 0;
    // Stops at the last mission without testing it, so the index stays valid; the assertion below
    // catches a table with no such record.
    while (mission < MISSIONS - 1 && !ConstMissionGetClientData(mission).loadingArt)
        ++mission;
    const ConstMission &record = ConstMissionGetClientData(mission);
    ASSERT_NE(record.loadingArt, 0u);
    // The last row pairs map kind 7 with an id past the table: the kind falls back to MISSION_MAPS
    // and the record to none.
    struct Case {
        uint32_t map, missionId, kind, flags, value;
    } cases[] = {
        {MISSION_MAP_GAME, mission, MISSION_MAP_GAME, record.flags, record.loadingArt},
        {MISSION_MAP_OUTPOST, mission, MISSION_MAP_OUTPOST, record.flags, record.loadingArt},
        {MISSION_MAPS, MISSIONS, MISSION_MAPS, 0, 0},
        {7, MISSIONS + 5, MISSION_MAPS, 0, 0},
    };
    for (const Case &c : cases) {
        MissionCliContextGet()->map = c.map;
        MissionCliContextGet()->missionId = c.missionId;
        AvMapLoad();
        EXPECT_EQ(AvMapGetKind(), c.kind) << c.map;
        EXPECT_EQ(AvMapGetMissionFlags(), c.flags) << c.missionId;
        EXPECT_EQ(AvMapGetMissionValue(), c.value) << c.missionId;
        AvMapUnload();
        EXPECT_EQ(AvMapGetKind(), MISSION_MAPS);
        EXPECT_EQ(AvMapGetMissionFlags(), 0u);
    }
}

}  // namespace
