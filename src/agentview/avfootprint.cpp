#include "agentview/avfootprint.h"

#include "engine/map/mapapi.h"

MathVec3 AvGroundPoint(float x, float y, uint32_t plane) {
    return {x, y, MapGetAltitude(MapPoint{x, y, plane}, 0)};
}

MathVec3 AvTerrainPoint(float x, float y) {
    return {x, y, MapGetTerrainAltitude(MathVec2{x, y}, 0) - 1.0f};
}
