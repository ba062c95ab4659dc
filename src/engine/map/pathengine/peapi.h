// The outside navigation-mesh library's wrapper. The library is not shipped:
// the wrapper stays empty, loads succeed without a mesh and every query
// answers off the mesh, so the map always uses its own path data.
#pragma once

#include "engine/map/mapapi.h"

#include <cstdint>

struct PathEngineWrapper;

PathEngineWrapper *PathEngineCreate();
PathEngineWrapper *PathEngineLoad(uint32_t bytes, const void *data);
void PathEngineDestroy(PathEngineWrapper *wrapper);
bool PathEngineHasMesh(const PathEngineWrapper *wrapper);
bool PathEngineAltitude(const PathEngineWrapper *wrapper, float x, float y, float *altitude);
void PathEngineFindPath(const PathEngineWrapper *wrapper, const MapPoint &from, const MapPoint &to, bool smooth,
                        uint32_t maxCount, uint32_t *count, MapPathPoint *points);
void PathEngineMove(const PathEngineWrapper *wrapper, const MapPoint &start, const MathVec2 &vector,
                    bool stopAtContact, uint32_t maxCount, uint32_t *count, MapPathPoint *points);
