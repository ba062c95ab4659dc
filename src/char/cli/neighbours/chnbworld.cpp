/*
 * Answers the map queries from one shared CharNbWorld, which a test changes through
 * CharNbGetWorld. A search by direction is turned into a search for a goal point, so path and
 * noPath steer both kinds. Resetting assigns in place, so a reference taken earlier stays valid
 * and sees the defaults.
 */
#include "char/cli/neighbours/chnbworld.h"

#include <cmath>
#include <cstdio>

#include "char/cli/neighbours/chnbview.h"

namespace {
CharNbWorld s_world;
}  // namespace

CharNbWorld &CharNbGetWorld() {
    return s_world;
}
void CharNbWorldReset() {
    s_world = CharNbWorld{};
}

void MapGetRect(float rect[4]) {
    for (int i = 0; i < 4; ++i)
        rect[i] = s_world.rect[i];
}
bool MapPointOnPathMap(const AgentPoint &point) {
    return point.x >= s_world.offPathX;
}
void MapFindPath(const AgentPoint &from, const AgentPoint &to, float, uint32_t maxCount, uint32_t *count,
                 AgentPoint *points) {
    (void)from;
    *count = 0;
    if (s_world.noPath)
        return;
    if (s_world.path.empty()) {
        points[(*count)++] = to;
        return;
    }
    for (const AgentPoint &p : s_world.path) {
        // With five points in path and a maxCount of 3, the first three are returned.
        if (*count == maxCount)
            break;
        points[(*count)++] = p;
    }
}
float MapGetAltitude(const float[2], uint32_t) {
    return s_world.altitude;
}
void MapFindPathInDirection(const AgentPoint &from, const float vector[2], uint32_t maxCount, uint32_t *count,
                            AgentPoint *points) {
    AgentPoint to{from.x + vector[0], from.y + vector[1], from.plane, 0};
    MapFindPath(from, to, 0, maxCount, count, points);
}

