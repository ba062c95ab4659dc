// Stand-ins of what the terrain does not provide until its drawing lands
// (light constants), the map's forwards over its grids, the path object and
// the path-engine wrapper (built by the pathing subsystem later). The terrain stand-ins read and write the real
// terrain: its stored samples, tile ids and tables and texturing state; the
// path walks straight lines and keeps the obstacles and holes a test places.
// Every call is recorded (MapNbTerrainRecords).
#pragma once

#include "engine/map/mapapi.h"
#include "engine/map/mapiter.h"
#include "engine/map/terrain/terrain.h"

#include <cstdint>
#include <string>
#include <vector>

struct MsProgress;
struct MapParams;
struct CProps;
struct CZones;
struct MapCollision;
HANDLE_DECLARE(HGrGeoset);

struct CPath;
struct CPathEngine;

// The tile surfaces table.
const uint32_t *TerrainGetTileList(const CTerrain *terrain, uint32_t *count);
// Grey of the cell's light intensity, alpha 255.
void TerrainGetLightColor(const CTerrain *terrain, const uint32_t coord[2], uint8_t colour[4]);
uint32_t TerrainGetVertices(const CTerrain *terrain, const MapTileRect &rect, uint32_t level,
                            const MapTileRect *vertexRect, float *heights, uint32_t *count);
// Iterators over the samples' heights (floats stored as 32-bit cells) and the
// tile ids of a rectangle (sample / cell coordinates from the terrain's
// top-left corner: columns from x0 east, rows from y1 south).
void TerrainTilesBegin(MapGridIter *it, const CTerrain *terrain, const MapTileRect &rect);
void TerrainTileTypesBegin(MapByteGridIter *it, const CTerrain *terrain, const MapTileRect &rect);
CPath *PathCreate(const uint32_t masked[4], uint32_t startCount, const MathVec2 *startPoints);
CPath *PathImport(const uint32_t masked[4], uint32_t bytes, const void *data, MsProgress *progress);
uint32_t PathBloat(uint8_t paramsVersion, const MapParams *params, uint32_t paramFlags, uint32_t bytes,
                   const void *data, CTerrain *terrain, CProps *props, CZones *zones, MapCollision *collision,
                   MsProgress *progress, TArray<uint8_t> *dest);
void PathDestroy(CPath *path);
bool PathIsInSync(const CPath *path);
uint32_t PathGetPlane(const CPath *path, uint32_t propIndex, uint32_t layer);
void PathGetProp(const CPath *path, uint32_t plane, uint32_t *propIndex, uint32_t *layer);
void PathPlaneDisable(CPath *path, uint32_t plane);
void PathPlaneEnable(CPath *path, uint32_t plane);
void PathWalk(const CPath *path, const MapPoint &start, const MathVec2 &unitDirection, float length, uint32_t flags,
              uint32_t maxPoints, uint32_t *count, MapPathPoint *points);
void PathFindRoute(const CPath *path, const MapPoint &from, const MapPoint &to, float searchLimit, uint32_t maxPoints,
                   uint32_t *count, MapPathPoint *points);
float PathGetObstacle(const CPath *path, const MapParams *params, const MapPoint &point, const MathVec2 &direction,
                      float distance, const MapRect &bounds, MathVec2 *centre, float *radius);
bool PathIsPointWalkable(const CPath *path, const MapParams *params, const MapPoint &point);
bool PathIsPointOnPath(const CPath *path, const MapPoint &point);

CPathEngine *PathEngineCreate();
CPathEngine *PathEngineImport(uint32_t bytes, const void *data);
void PathEngineDestroy(CPathEngine *engine);
bool PathEngineHasMesh(const CPathEngine *engine);
bool PathEngineQueryAltitude(const CPathEngine *engine, const MapPoint &point, float *altitude);
void PathEngineWalk(const CPathEngine *engine, const MapPoint &start, const MathVec2 &direction, uint32_t flags,
                    uint32_t maxPoints, uint32_t *count, MapPathPoint *points);
void PathEngineFindPath(const CPathEngine *engine, const MapPoint &from, const MapPoint &to, uint32_t word,
                        float maxDistance, uint32_t maxPoints, uint32_t *count, MapPathPoint *points);

// ---------------------------------------------------------------------------
// Test controls of the stand-ins.

struct MapNbObstacle {
    float x, y, radius;
};
struct MapNbHole {
    float x0, y0, x1, y1;  // not on the path
};
struct MapNbTerrainSettings {
    std::vector<MapNbObstacle> obstacles;
    std::vector<MapNbHole> holes;
    float pathFactor = 1.0f;  // route length = straight length × factor (extra point at the middle)
    bool noRoute = false;
    bool inSync = true;
    bool pathEngineMesh = false;
    float pathEngineAltitude = 0.0f;  // what the mesh answers everywhere
    bool failImports = false;         // path and path-engine imports
    bool record = true;
    // What PathGetCoverage gives: one byte per tile, rows of coverageDims[0].
    uint32_t coverageDims[2] = {0, 0};
    std::vector<uint8_t> coverage;
};
MapNbTerrainSettings &MapNbTerrainGetSettings();
std::vector<std::string> MapNbTerrainRecords();
void MapNbTerrainReset();
// Paths and path engines alive.
uint32_t MapNbTerrainLiveObjects();

// ---------------------------------------------------------------------------
// What the map's frame and its settings call on the terrain and the path.

HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrModel);

// Display mode 1 (the overview texture over the tiles) or 0.
void TerrainShowOverview(CTerrain *terrain, uint32_t on);
// Keeps a duplicate of the handle (closing the one it held).
void TerrainSetOverviewTexture(CTerrain *terrain, HGrTexture texture);

void PathToggleDebug(CPath *path, uint32_t colour);
void PathRenderGather(CPath *path, TArray<HGrModel> *models);
void PathGetCoverage(CPath *path, uint32_t tileDims[2], TArray<uint8_t> *tileMap);
