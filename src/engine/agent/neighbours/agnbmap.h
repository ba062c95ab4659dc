// Stand-ins for the map queries the agent layer relies on until the map and
// its path data are built: a flat map of circular obstacles and rectangles
// that are no location. Each answers from the shapes a test placed and
// records what it was asked, so tests can check it. They are replaced when
// the map arrives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/agent/agmove.h"

// Nonzero when the point lies on a location of the map's path data.
int MapTestPoint(const AgentPoint &point);
// Seconds until a circle of radius moving with velocity from point touches
// an obstacle inside area {x0, y0, x1, y1} (world units); +infinity when
// none, never negative. Writes the obstacle's centre and radius.
float MapTimeToObstacle(const AgentPoint &point, const float velocity[2], float radius, const float area[4],
                        float centre[2], float *obstacleRadius);
// Points (with their planes) along the straight line from start over
// vector, at most maxCount.
void MapLineQuery(const AgentPoint &start, const float vector[2], uint32_t mode, uint32_t maxCount,
                  uint32_t *count, AgentPoint *points);
// Walking distance between two points, capped at max + 1.
float MapGetPathDistance(const AgentPoint &from, const AgentPoint &to, float max, bool straight);
// A path of at most maxCount points within limit from one point to another;
// count 0 when none.
void MapFindShortPath(const AgentPoint &from, const AgentPoint &to, float limit, uint32_t maxCount,
                      uint32_t *count, AgentPoint *points);

struct MapNbObstacle {
    float x, y, radius;
};
struct MapNbHole {
    float x0, y0, x1, y1;  // MapTestPoint refuses points inside
};

struct MapNbSettings {
    std::vector<MapNbObstacle> obstacles;
    std::vector<MapNbHole> holes;
    uint32_t linePlane = 0;       // plane MapLineQuery reports after the start (0: the start's)
    float pathFactor = 1.0f;      // walking distance = straight distance x factor
    bool record = false;          // benchmarks leave recording off
};
MapNbSettings &MapNbGetSettings();
// One line per query since the last reset.
std::vector<std::string> MapNbRecords();
void MapNbReset();
