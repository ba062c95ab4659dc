// The mission state the compass reads, for the fixture's life: a mission
// of the test's own mission table on a world with chunks, a game map, a
// current map over a world rectangle, and the saved mission client fields.
#pragma once
#include <cstdint>

#include "engine/map/testsupport/mapquerytest.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/map/testsupport/maptestworld.h"

inline constexpr uint32_t COMPASS_TEST_MISSION = 5;
inline constexpr uint32_t COMPASS_TEST_WORLD = 0;  // 4 x 3 chunks
inline constexpr float COMPASS_TEST_MAP_SIDE = 96.0f * 2048;  // world units: 2048 texels

class CCompassTestMission {
public:
    CCompassTestMission() {
        MissionCliContext *m = MissionCliContextGet();
        m_saved[0] = m->missionId;
        m_saved[1] = m->map;
        m_saved[2] = m->playerFlags;
        m->missionId = COMPASS_TEST_MISSION;
        m->map = MISSION_MAP_GAME;
        m->playerFlags &= ~PLAYER_FLAG_OBSERVER;
        ConstMission &mission = m_world.Mission(COMPASS_TEST_MISSION);
        mission.world = COMPASS_TEST_WORLD;
        mission.mapRectAlt = {0, 0, 2048, 1536};  // map texel (0, 0) is world-map texel (0, 0)
        m_map.Install({0, 0, COMPASS_TEST_MAP_SIDE, COMPASS_TEST_MAP_SIDE});
    }
    ~CCompassTestMission() {
        m_map.Remove();
        MissionCliContext *m = MissionCliContextGet();
        m->missionId = m_saved[0];
        m->map = m_saved[1];
        m->playerFlags = m_saved[2];
    }
    CCompassTestMission(const CCompassTestMission &) = delete;
    CCompassTestMission &operator=(const CCompassTestMission &) = delete;

    ConstMission &Mission() { return m_world.Mission(COMPASS_TEST_MISSION); }
    // World point of map texel (x, y): x grows east, y south.
    static void TexelToWorld(float tx, float ty, float out[2]) {
        out[0] = tx * 96.0f;
        out[1] = COMPASS_TEST_MAP_SIDE - ty * 96.0f;
    }

private:
    CMapTestWorld m_world;
    CMapTestCurrent m_map;
    uint32_t m_saved[3] = {};
};
