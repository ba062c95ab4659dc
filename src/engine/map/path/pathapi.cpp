// The path element's entry points: the map loader's procedures and the
// queries the map forwards. Searches and movement live in their own files;
// here are creation, the plane and prop mapping, plane closing, obstacle and
// walkability tests and the ground's walkable-tile map.
#include "engine/map/path/pathapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/map/mapint.h"
#include "engine/map/path/pathint.h"
#include "engine/map/terrain/terrain.h"

#include <cstring>

CPath *PathCreate(const uint32_t guid[4], uint32_t startCount, const MathVec2 *startPoints) {
    ASSERTMSG(!startCount || startPoints, "!startCount || startPoints");
    CPathStaticData *data = PathStaticDataCreate(guid);
    for (uint32_t i = 0; i < startCount && startPoints; ++i)
        data->startPoints.Add(startPoints[i]);
    return PathObjectCreate(data);
}

CPath *PathLoad(const uint32_t guid[4], uint32_t bytes, const void *data, MsProgress *progress) {
    ASSERTMSG(data || !bytes, "bloatData || !bloatDataLength");
    if (!data && bytes)
        return nullptr;
    return PathDataLoad(guid, bytes, data, progress);
}

bool PathBloat(uint8_t floodSetting, const MapParams *params, uint32_t flags, uint32_t bytes, const void *data,
               const CTerrain *terrain, const CProps *props, CZones *zones, const MapCollision *collision,
               MsProgress *progress, TArray<uint8_t> *out) {
    ASSERTMSG(data || !bytes, "stripData || !stripDataLength");
    ASSERTMSG(out, "buffer");
    ASSERT(params);
    if (!data && bytes)
        return false;
    PathBloatInput input{};
    input.floodSetting = floodSetting;
    input.floodFlag = flags;
    input.rect = MapParamsRect(*params);
    input.terrain = terrain;
    input.props = props;
    input.zones = zones;
    input.collision = collision;
    return PathDataBloat(input, bytes, data, progress, out);
}

void PathDestroy(CPath *path) {
    ASSERTMSG(path, "path");
    PathObjectDestroy(path);
}

float PathObstacleRay(const CPath *path, const MapRect &rect, const MapPoint &start, const MathVec2 &direction,
                      float moverRadius, const MapRect &search, MathVec2 *obstacleCenter, float *obstacleRadius) {
    ASSERTMSG(path, "path");
    return PathObstacleRayGrid(&path->staticData->obstacles, rect, MathVec2{start.x, start.y}, direction, moverRadius,
                               search, obstacleCenter, obstacleRadius);
}

bool PathIsPointFree(CPath *path, const MapRect &rect, const MapPoint &point) {
    ASSERTMSG(path, "path");
    if (!PathFindTrapezoid(path, point))
        return false;
    return !PathObstacleTestPoint(&path->staticData->obstacles, rect, point.x, point.y);
}

bool PathIsPointOnMap(CPath *path, const MapPoint &point) {
    ASSERTMSG(path, "path");
    return PathFindTrapezoid(path, point) || PathFindBufferTrapezoid(path, point);
}

void PathGetProp(const CPath *path, uint32_t mapIndex, int32_t *propIndex, int32_t *propLayer) {
    ASSERTMSG(path, "path");
    const CPathStaticData *data = path->staticData;
    const bool known = mapIndex < data->map.Count();
    // The ground answers for itself even on a path made without data.
    if (!known && mapIndex != 0)
        LogMsgA(1, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", int(mapIndex), data->guid[0], data->guid[1],
                data->guid[2], data->guid[3]);
    ASSERTMSG(propIndex && propLayer, "propIndex && propLayer");
    if (!known) {
        // A plane the data does not have is no prop: logged and answered as
        // the ground, not a fault of the caller's process.
        if (mapIndex != 0)
            LogMsgA(1, "PathGetProp: mission=%d map=%d", int(PathMapFrameId()), int(mapIndex));
        *propIndex = -1;
        *propLayer = -1;
        return;
    }
    *propIndex = data->map[mapIndex].propIndex;
    *propLayer = data->map[mapIndex].layer;
}

uint32_t PathFindPlane(const CPath *path, uint32_t propIndex, uint32_t layer) {
    ASSERTMSG(path, "path");
    THashKeyVal key;
    key.m_value = propIndex << 16 | layer;
    const PathPropKey *found = path->staticData->propHash.Find(key);
    return found ? found->mapIndex : 0;
}

void PathClosePlane(CPath *path, uint32_t mapIndex) {
    ASSERTMSG(path, "path");
    ASSERTMSG(mapIndex < path->planeFlags.Count(), "index < m_count");
    if (mapIndex < path->planeFlags.Count())
        path->planeFlags[mapIndex] |= PATH_PLANE_CLOSED;
}

void PathOpenPlane(CPath *path, uint32_t mapIndex) {
    ASSERTMSG(path, "path");
    ASSERTMSG(mapIndex < path->planeFlags.Count(), "index < m_count");
    if (mapIndex < path->planeFlags.Count())
        path->planeFlags[mapIndex] &= ~PATH_PLANE_CLOSED;
}

bool PathDataMatches(const CPath *path) {
    ASSERTMSG(path, "path");
    return !path->staticData->pathDataDiffers;
}

// Twice the widest terrain: a rectangle wider than this is no map's.
constexpr uint32_t PATH_TILE_MAP_SIDE_MAX = 2 * TERRAIN_MAX_DIMS;

void PathBuildTileMap(CPath *path, uint32_t tileDims[2], TArray<uint8_t> *tileMap) {
    ASSERTMSG(path, "path");
    ASSERTMSG(tileDims, "tileDims");
    ASSERTMSG(tileMap, "tileMap");
    MapRect rect;
    MapGetRect(&rect);
    // The rectangle comes from the map file: one the tile map cannot cover
    // (not finite, inverted, or wider than the terrain can be) gives none.
    const float w = (rect.x1 - rect.x0) / 96.0f, h = (rect.y1 - rect.y0) / 96.0f;
    if (!(w >= 0 && w <= float(PATH_TILE_MAP_SIDE_MAX) && h >= 0 && h <= float(PATH_TILE_MAP_SIDE_MAX))) {
        LogMsgA(1, "Path: no walkable-tile map for the map rectangle (%g, %g)-(%g, %g)", rect.x0, rect.y0, rect.x1,
                rect.y1);
        tileDims[0] = tileDims[1] = 0;
        tileMap->SetCount(0);
        return;
    }
    tileDims[0] = MathRoundUnsigned(w);
    tileDims[1] = MathRoundUnsigned(h);
    const uint32_t count = tileDims[0] * tileDims[1];
    tileMap->SetCount(count);
    if (!count)
        return;
    memset(tileMap->Ptr(), 1, count);
    PathGroundTileMap(path, MathVec2{rect.x0, rect.y1}, tileDims, tileMap->Ptr());
}
