// Stand-ins for what the character client asks of the map's path data until
// the map is built. Tests set their answers.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/agent/agmove.h"
#include "mission/cli/mscliapi.h"
#include "mission/msnteam.h"

// Map path data.
void MapGetRect(float rect[4]);
bool MapPointOnPathMap(const AgentPoint &point);
void MapFindPath(const AgentPoint &from, const AgentPoint &to, float limit, uint32_t maxCount, uint32_t *count,
                 AgentPoint *points);
// The map's altitude at a point (mode 1: the ground under it), 0 when
// nothing is hit.
float MapGetAltitude(const float point[2], uint32_t mode);
void MapFindPathInDirection(const AgentPoint &from, const float vector[2], uint32_t maxCount, uint32_t *count,
                            AgentPoint *points);


struct CharNbWorld {
    float rect[4] = {0, 0, 8192, 8192};
    float offPathX = -1;  // points with x below it are off the path map
    // Paths: the searched points (empty: straight to the goal in one point).
    std::vector<AgentPoint> path;
    bool noPath = false;
    float altitude = 0;
};
CharNbWorld &CharNbGetWorld();
void CharNbWorldReset();
