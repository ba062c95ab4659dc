// Temporary: a recording stand-in for the path-map builder and the portal
// extents until the builder lands. Deleted with pathtemp_c.cpp.
#pragma once

#include "engine/map/path/pathint.h"

#include <vector>

struct PathTempBuildCall {
    uint32_t stage;
    uint32_t map;
    std::vector<PathSegment> segments;
    std::vector<PathPortalInput> portals;
    std::vector<PathSeed> seeds;
    PortalExtents *extents;
    float progressSpan;  // of the task open during the call, 0 without progress
};
// Every call since the last clear.
std::vector<PathTempBuildCall> &PathTempBuildCalls();
// The call for this map index fails (UINT32_MAX: none).
void PathTempBuildFailAt(uint32_t map);
