// Stand-ins of the terrain, the path object and the path-engine wrapper
// (built by the terrain and pathing subsystem later). The terrain answers
// from a height field a test sets (one height per 96-unit vertex, world z:
// negative above the zero level); the path walks straight lines and keeps
// the obstacles and holes a test places. Every call is recorded
// (MapNbTerrainRecords).
#pragma once

#include "engine/map/mapiter.h"
#include "engine/map/mapapi.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MsProgress;
struct MapParams;
struct CProps;
struct CZones;
struct MapCollision;
HANDLE_DECLARE(HGrGeoset);

struct CTerrain;
struct CPath;
struct CPathEngine;

inline constexpr float TERRAIN_TILE_SIZE = 96.0f;
inline constexpr float TERRAIN_CHUNK_SIZE = 3072.0f;
inline constexpr uint32_t MAP_TERRAIN_BUDGETS = 3;

CTerrain *NbTerrainCreateDefault(const MapRect &rect, uint32_t paramFlags);
CTerrain *TerrainImport(const MapRect &rect, uint32_t paramFlags, uint32_t bytes, const void *data,
                        const char16_t *deps, MsProgress *progress);
uint32_t TerrainBloat(const MapParams *params, uint32_t bytes, const void *data, MsProgress *progress,
                      TArray<uint8_t> *dest);
void NbTerrainDestroy(CTerrain *terrain);
// 1 on success: the array holds the stored form of the texture file.
uint32_t TerrainBloatTextureFile(uint32_t bytes, const void *data, TArray<uint8_t> *dest);
void TerrainSetBudget(CTerrain *terrain, uint32_t budget);
void TerrainSetFlag(CTerrain *terrain, uint32_t on);
// point: x, y and the start height in z.
bool TerrainQueryAltitude(const CTerrain *terrain, const MathVec3 &point, float *altitude, MathVec3 *normal);
void TerrainGetNormal(const CTerrain *terrain, const MathVec3 &point, float startHeight, MathVec3 *normal);
// The distance is limited to 40000 and shortened on a hit.
bool TerrainIntersectRay(const CTerrain *terrain, const MathVec3 &start, const MathVec3 &direction, float *distance);
bool TerrainIntersectSegment(const CTerrain *terrain, const MathVec3 &from, const MathVec3 &to, float *distance);
bool TerrainGetLine(const CTerrain *terrain, const MathVec3 &from, const MathVec3 &to, TArray<MathVec3> *vertices);
MathVec2 *TerrainGetGridSize(MathVec2 *out, uint32_t level);
bool TerrainGetTileCoord(const CTerrain *terrain, const MathVec3 &point, uint32_t coord[2]);
uint32_t TerrainGetTileType(const CTerrain *terrain, const uint32_t coord[2]);
const uint32_t *TerrainGetTileList(const CTerrain *terrain, uint32_t *count);
const uint16_t *TerrainGetTextureList(const CTerrain *terrain, uint32_t *count);
void TerrainGetLightColor(const CTerrain *terrain, const uint32_t coord[2], uint8_t colour[4]);
MapTileRect *TerrainGetVertexRect(MapTileRect *out, const CTerrain *terrain);
uint32_t TerrainGetVertices(const CTerrain *terrain, const MapTileRect &rect, uint32_t level,
                            const MapTileRect *vertexRect, float *heights, uint32_t *count);
// Iterators over the vertex heights (floats stored as 32-bit cells) and the
// tile types of a rectangle (vertex / tile coordinates from the map's
// north-west corner: columns from x0 east, rows from y1 south).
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
    // Height of world point (x, y) (z, negative above zero); null: flat 0.
    std::function<float(float x, float y)> height;
    uint32_t tileType = 0;
    std::vector<MapNbObstacle> obstacles;
    std::vector<MapNbHole> holes;
    float pathFactor = 1.0f;  // route length = straight length × factor (extra point at the middle)
    bool noRoute = false;
    bool inSync = true;
    bool pathEngineMesh = false;
    bool failImports = false;
    bool record = true;
    // What PathGetCoverage gives: one byte per tile, rows of coverageDims[0].
    uint32_t coverageDims[2] = {0, 0};
    std::vector<uint8_t> coverage;
};
MapNbTerrainSettings &MapNbTerrainGetSettings();
std::vector<std::string> MapNbTerrainRecords();
void MapNbTerrainReset();
uint32_t MapNbTerrainLiveObjects();

// ---------------------------------------------------------------------------
// What the map's frame and its settings call on the terrain and the path.

HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrModel);

// Process-wide preferences: 1 reflections, 2 texture quality.
uint32_t NbTerrainPrefGet(uint32_t pref);
void NbTerrainPrefSet(uint32_t pref, uint32_t value);
void NbTerrainApplyPrefs(CTerrain *terrain);
void TerrainSetDetailLevel(uint32_t level);  // 0 means 1
void TerrainSetLodScale(CTerrain *terrain, float scale);
void TerrainToggleDebug(CTerrain *terrain);
void TerrainUpdate(CTerrain *terrain, const MathVec3 &eye, const MathVec3 &target, uint32_t rebuild);
void TerrainSetLight(CTerrain *terrain, const uint8_t colour1[3], float intensity1, const uint8_t colour2[3],
                     float intensity2, const MathVec3 &sunDirection);
void TerrainRenderGather(CTerrain *terrain, uint32_t pass, TArray<HGrModel> *models);
void TerrainShowOverview(CTerrain *terrain, uint32_t on);
// Keeps a new handle (closing the one it held).
void TerrainSetOverviewTexture(CTerrain *terrain, HGrTexture texture);

void PathToggleDebug(CPath *path, uint32_t colour);
void PathRenderGather(CPath *path, TArray<HGrModel> *models);
void PathGetCoverage(CPath *path, uint32_t tileDims[2], TArray<uint8_t> *tileMap);

// Test reads: the terrain's overview texture (borrowed), texture quality,
// level-of-detail scale and detail level.
HGrTexture MapNbTerrainGetOverview(const CTerrain *terrain);
float MapNbTerrainGetLodScale(const CTerrain *terrain);
uint32_t MapNbTerrainGetDetailLevel();
// Back to the start values (2 reflections, 3 texture quality).
void MapNbTerrainResetPrefs();
