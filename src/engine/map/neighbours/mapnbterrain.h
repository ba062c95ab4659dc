// Stand-ins of what the terrain does not answer yet (its queries, patches,
// per-frame calls and switches), of the path object and of the path-engine
// wrapper (built by the terrain and pathing subsystem later). The terrain
// stand-ins read and write the real terrain: its stored samples (world z:
// negative above the zero level), tile ids and tables, update record and
// texturing state; the path walks straight lines and keeps the obstacles and
// holes a test places. Every call is recorded (MapNbTerrainRecords).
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

inline constexpr uint32_t MAP_TERRAIN_BUDGETS = 3;

// 1 on success: the array holds the stored form of the texture file.
uint32_t TerrainBloatTextureFile(uint32_t bytes, const void *data, TArray<uint8_t> *dest);
// Work units per pass: 0 → 3000, 1 → 5000, 2 → 5000000 (thousands).
void TerrainSetBudget(CTerrain *terrain, uint32_t budget);
// on = 0 pauses the update passes, 1 lets them run.
void TerrainSetFlag(CTerrain *terrain, uint32_t on);
// point: x, y and the start height in z. The ground is two triangles per
// cell, split from the top-right to the bottom-left corner.
bool TerrainQueryAltitude(const CTerrain *terrain, const MathVec3 &point, float *altitude, MathVec3 *normal);
void TerrainGetNormal(const CTerrain *terrain, const MathVec3 &point, float startHeight, MathVec3 *normal);
// The distance is limited to 40000 and shortened on a hit.
bool TerrainIntersectRay(const CTerrain *terrain, const MathVec3 &start, const MathVec3 &direction, float *distance);
bool TerrainIntersectSegment(const CTerrain *terrain, const MathVec3 &from, const MathVec3 &to, float *distance);
bool TerrainGetLine(const CTerrain *terrain, const MathVec3 &from, const MathVec3 &to, TArray<MathVec3> *vertices);
MathVec2 *TerrainGetGridSize(MathVec2 *out, uint32_t level);
bool TerrainGetTileCoord(const CTerrain *terrain, const MathVec3 &point, uint32_t coord[2]);
// The surface code of the tile at the cell.
uint32_t TerrainGetTileType(const CTerrain *terrain, const uint32_t coord[2]);
// The tile surfaces table.
const uint32_t *TerrainGetTileList(const CTerrain *terrain, uint32_t *count);
// The tile colours (none before the tile textures are loaded).
const uint16_t *TerrainGetTextureList(const CTerrain *terrain, uint32_t *count);
// Grey of the cell's light intensity, alpha 255.
void TerrainGetLightColor(const CTerrain *terrain, const uint32_t coord[2], uint8_t colour[4]);
MapTileRect *TerrainGetVertexRect(MapTileRect *out, const CTerrain *terrain);
uint32_t TerrainGetVertices(const CTerrain *terrain, const MapTileRect &rect, uint32_t level,
                            const MapTileRect *vertexRect, float *heights, uint32_t *count);
// Iterators over the samples' heights (floats stored as 32-bit cells) and the
// tile ids of a rectangle (sample / cell coordinates from the terrain's
// top-left corner: columns from x0 east, rows from y1 south).
void TerrainTilesBegin(MapGridIter *it, const CTerrain *terrain, const MapTileRect &rect);
void TerrainTileTypesBegin(MapByteGridIter *it, const CTerrain *terrain, const MapTileRect &rect);
// The ground patch under a disc {x, y, radius} or a quad (four corners x, y),
// a position-only geoset a little above the height field; the handle in
// *patch is replaced (closed first). False when nothing is under it.
bool TerrainBuildDiscPatch(const CTerrain *terrain, const float disc[3], HGrGeoset *patch);
bool TerrainBuildQuadPatch(const CTerrain *terrain, const MathVec2 corners[4], HGrGeoset *patch);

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

// Module-wide; a terrain (may be null) re-evaluates its detail.
void TerrainSetLodScale(CTerrain *terrain, float scale);
void TerrainUpdate(CTerrain *terrain, const MathVec3 &eye, const MathVec3 &target, uint32_t rebuild);
void TerrainSetLight(CTerrain *terrain, const uint8_t colour1[3], float intensity1, const uint8_t colour2[3],
                     float intensity2, const MathVec3 &sunDirection);
void TerrainRenderGather(CTerrain *terrain, uint32_t pass, TArray<HGrModel> *models);
// Display mode 1 (the overview texture over the tiles) or 0.
void TerrainShowOverview(CTerrain *terrain, uint32_t on);
// Keeps a duplicate of the handle (closing the one it held).
void TerrainSetOverviewTexture(CTerrain *terrain, HGrTexture texture);

void PathToggleDebug(CPath *path, uint32_t colour);
void PathRenderGather(CPath *path, TArray<HGrModel> *models);
void PathGetCoverage(CPath *path, uint32_t tileDims[2], TArray<uint8_t> *tileMap);

// Test read: the level-of-detail scale in effect.
float MapNbTerrainGetLodScale();
