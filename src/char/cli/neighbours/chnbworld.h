// Stand-ins for what the character client asks of the mission, party and
// item clients, of the map's path data and of the character client's own
// components that are not built yet (effects). Tests set their answers; every call that changes something
// records a line (CharNbRecord).
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "engine/agent/agmove.h"
#include "mission/cli/mscliapi.h"
#include "mission/msnteam.h"

// The mission client (map kind, player id, teams) is the real one.
// Item client: what the character client reads of an item.
struct CharNbItem {
    uint32_t type;
    uint32_t dataWord;  // first data word: the costume key
};
// Null for an unknown item.
const CharNbItem *ItemCliGetData(uint32_t item);
// An item's current quantity (0 for an unknown item).
uint32_t ItemCliItemGetQuantity(uint32_t item);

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
    std::map<uint32_t, CharNbItem> items;
    std::map<uint32_t, uint32_t> quantities;  // item -> quantity
    float rect[4] = {0, 0, 8192, 8192};
    float offPathX = -1;  // points with x below it are off the path map
    // Paths: the searched points (empty: straight to the goal in one point).
    std::vector<AgentPoint> path;
    bool noPath = false;
    float altitude = 0;
};
CharNbWorld &CharNbGetWorld();
void CharNbWorldReset();
