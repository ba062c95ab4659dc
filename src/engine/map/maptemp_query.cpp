// Temporary: the current map and the mission record's queries until their
// modules land on this branch.
#include "engine/map/mapint.h"

#include "base/rtl/rtlprop.h"

CMapData *MapGetCurrent() {
    return static_cast<CMapData *>(PropGetValue(PROP_SLOT_MAP));
}

void MapMissionGetView(const MapMission *mission, MathVec3 *eye, MathVec3 *target) {
    *eye = mission->eye;
    *target = mission->target;
}

const MapStartPoint *MapMissionGetStartPoint(const MapMission *mission, uint32_t kind, uint32_t n) {
    return n < mission->points[kind].size() ? &mission->points[kind][n] : nullptr;
}

uint32_t MapMissionGetStartPointCount(const MapMission *mission, uint32_t kind) {
    return uint32_t(mission->points[kind].size());
}
