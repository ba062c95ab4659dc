// The map's path element: walkable planes, path search, movement steered by
// direction, static obstacles and the debug model. Every point the path
// system returns carries the trapezoid that holds it in its last word.
#pragma once

#include "base/rtl/rtlarray.h"
#include "engine/map/mapapi.h"

#include <cstdint>

struct CPath;
struct MsProgress;
struct MapParams;
struct CTerrain;
struct CProps;
struct CZones;
struct MapCollision;
HANDLE_DECLARE(HGrModel);

// Element procedures.
CPath *PathCreate(const uint32_t guid[4], uint32_t startCount, const MathVec2 *startPoints);
CPath *PathLoad(const uint32_t guid[4], uint32_t bytes, const void *data, MsProgress *progress);
bool PathBloat(uint8_t floodSetting, const MapParams *params, uint32_t flags, uint32_t bytes, const void *data,
               const CTerrain *terrain, const CProps *props, CZones *zones, const MapCollision *collision,
               MsProgress *progress, TArray<uint8_t> *out);
void PathDestroy(CPath *path);

// Queries.
void PathFindPath(CPath *path, const MapPoint &start, const MapPoint &goal, float maxLength, uint32_t maxCount,
                  uint32_t *pathCount, MapPathPoint *pathArray);
void PathMoveDir(CPath *path, const MapPoint &start, const MathVec2 &direction, float distance, uint32_t singleLeg,
                 uint32_t maxCount, uint32_t *pathCount, MapPathPoint *pathArray);
float PathObstacleRay(const CPath *path, const MapRect &rect, const MapPoint &start, const MathVec2 &direction,
                      float moverRadius, const MapRect &search, MathVec2 *obstacleCenter, float *obstacleRadius);
bool PathIsPointFree(CPath *path, const MapRect &rect, const MapPoint &point);
bool PathIsPointOnMap(CPath *path, const MapPoint &point);
// −1, −1 for the ground and for a map index the data does not have (logged).
void PathGetProp(const CPath *path, uint32_t mapIndex, int32_t *propIndex, int32_t *propLayer);
uint32_t PathFindPlane(const CPath *path, uint32_t propIndex, uint32_t layer);
void PathClosePlane(CPath *path, uint32_t mapIndex);
void PathOpenPlane(CPath *path, uint32_t mapIndex);
bool PathDataMatches(const CPath *path);
void PathBuildTileMap(CPath *path, uint32_t tileDims[2], TArray<uint8_t> *tileMap);
void PathToggleDebugModel(CPath *path, uint32_t colour);
void PathAddDebugModel(CPath *path, TArray<HGrModel> *models);
