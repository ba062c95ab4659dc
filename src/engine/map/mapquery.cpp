// The game's questions to the current map: where the ground is, what a ray or
// a line of sight hits, how far apart two positions are on foot and what lies
// under a position. The answers combine the map's element objects (terrain,
// props, path, path engine, sight) in a fixed order.
#include "engine/map/mapint.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapiter.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "engine/event/evtapi.h"
#include "engine/map/props/prapi.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/pathengine/peapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/mdlapi.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr uint32_t MAP_ELEMENTS = 2;  // grid levels: terrain chunk, terrain tile
// MapIntersectRay's reach. It scales the direction vector to get the hit, so with a direction that
// is not of unit length it counts lengths of that vector.
constexpr float MAP_RAY_DISTANCE = 25000.0f;
constexpr uint32_t MAP_PATH_DISTANCE_POINTS = 20;
// Added to the caller's maximum for the search alone; the answer is still cut at maximum + 1.
constexpr float MAP_PATH_DISTANCE_SLACK = 500.0f;
constexpr uint32_t MAP_SIGHT_TERRAIN = 0x10;
constexpr uint32_t MAP_WALK_SINGLE_LEG = 1;
// Paths between points closer than this (squared) are the target alone.
constexpr float MAP_PATH_SAME_POINT_SQ = 1.0f / 8388608.0f;  // 2^-23

// The queries that need a map get it here and assert when there is none. MapIsLoaded asks
// MapGetCurrent itself, so it is the one to call when a map may be missing.
CMapData *s_Current() {
    CMapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    return map;
}

// Squared, so that callers can compare distances without taking a root. Heights and planes play no
// part.
float s_PlanarDistSq(float ax, float ay, float bx, float by) {
    const float dx = bx - ax;
    const float dy = by - ay;
    return dx * dx + dy * dy;
}

bool s_HasMesh(const CMapData *map) {
    return map->pathEngine && PathEngineHasMesh(map->pathEngine);
}

// The point, or for a point off the map (logged) the nearest position at
// least a unit inside, so that the terrain's cell lookup stays on the map.
MathVec2 s_OnMap(const CMapData *map, const MapPoint &point) {
    MathVec2 at{point.x, point.y};
    const MapParams &r = map->params;
    // The edges count as on the map, so a corner is answered in place and not logged.
    if (at.x >= r.x0 && at.y >= r.y0 && at.x <= r.x1 && at.y <= r.y1)
        return at;
    if (!EventContextIsPlayback())
        LogMsgA(2, "MapQueryAltitude() invalid params point=(%f,%f,%u) mapRect=(%f,%f,%f,%f)", double(point.x),
                double(point.y), point.plane, double(r.x0), double(r.y0), double(r.x1), double(r.y1));
    // The inset shrinks with a map narrower than one unit, so the clamp still ends on the map. On
    // a map from -3072 to 3072, x = 3072.5 becomes 3071; on one 0.5 wide, any x off the map
    // becomes x0.
    const float dx = std::min(r.x1 - r.x0, 1.0f);
    const float dy = std::min(r.y1 - r.y0, 1.0f);
    at.x = std::min(std::max(at.x, r.x0 + dx), r.x1 - dx);
    at.y = std::min(std::max(at.y, r.y0 + dy), r.y1 - dy);
    return at;
}

MapPathPoint s_PathPoint(const MapPoint &p) {
    return MapPathPoint{p.x, p.y, p.plane, 0};
}

}  // namespace

// ---------------------------------------------------------------------------
// Identity and extent.

bool MapIsLoaded() {
    return MapGetCurrent() != nullptr;
}

uint32_t MapGetId() {
    return s_Current()->mapId;
}

void MapSetId(uint32_t id) {
    s_Current()->mapId = id;
}

MapRect *MapGetRect(MapRect *out) {
    const MapParams &p = s_Current()->params;
    *out = MapRect{p.x0, p.y0, p.x1, p.y1};
    return out;
}

MathVec2 *MapGetGridSize(MathVec2 *out, uint32_t level) {
    // The assert comes first; if execution goes on after it, the caller still gets a defined size
    // of zero.
    if (level >= MAP_ELEMENTS) {
        ASSERTMSG(false, "element < MAP_ELEMENTS");
        *out = MathVec2{0, 0};
        return out;
    }
    float size[2];
    TerrainGetCellSize(size, int32_t(level));
    *out = MathVec2{size[0], size[1]};
    return out;
}

void MapGetStartView(MathVec3 *eye, MathVec3 *target) {
    MapMissionGetView(&s_Current()->mission, eye, target);
}

const MapStartPoint *MapGetStartPoint(uint32_t kind, uint32_t n) {
    return MapMissionGetStartPoint(&s_Current()->mission, kind, n);
}

uint32_t MapGetStartPointCount(uint32_t kind) {
    return MapMissionGetStartPointCount(&s_Current()->mission, kind);
}

// ---------------------------------------------------------------------------
// Ground and rays.

bool MapQueryAltitude(const MapPoint &point, float startHeight, float *altitude, MathVec3 *normal) {
    // Both outputs may be null. The sources are tried in order: a path engine mesh answers alone,
    // otherwise the terrain, and for a plane other than 0 the prop that carries the plane as well.
    CMapData *map = s_Current();
    // With a mesh, the plane and the start height are ignored and the point is not moved onto the
    // map. The normal is straight up, which is -z because heights grow downwards.
    if (s_HasMesh(map)) {
        if (normal)
            *normal = MathVec3{0, 0, -1};
        float a = 0;
        const bool found = PathEngineAltitude(map->pathEngine, point.x, point.y, &a);
        if (altitude)
            *altitude = found ? a : 0.0f;
        return found;
    }

    const MathVec2 at = s_OnMap(map, point);
    // The terrain answers the highest ground under the point; the start
    // height only bounds the props' search below.
    float ground = 0;
    const bool found = TerrainQueryAltitude(map->terrain, MathCircle{at.x, at.y, 0}, &ground, normal);
    // A miss does not end the query: on a prop plane the search goes on from ground 0, and a prop
    // that answers still makes the result true.
    if (!found)
        ground = 0;
    if (altitude)
        *altitude = ground;
    // Plane 0 is the ground itself, so the terrain's normal and result stand.
    if (point.plane == 0)
        return found;

    // This replaces the terrain's normal on every other plane, even if the plane or its prop then
    // turns out to give no answer.
    if (normal)
        *normal = MathVec3{0, 0, -1};
    // Without an altitude output the props are not asked, so the result tells only whether the
    // terrain answered. A caller that needs to know about the prop must pass altitude.
    if (!altitude)
        return found;
    uint32_t propIndex = 0, layer = 0;
    if (!MapGetPlaneProp(map, point.plane, &propIndex, &layer))
        return found;  // a plane the map does not have: the ground
    float onProp = 0;
    // No surface found on the prop means no answer, although *altitude already holds the ground.
    // With ground at -50 and a layer at -80, a start at -1000 gives -80, while a start at -60 lies
    // below the layer and gives false.
    if (!PropsQueryAltitude(map->props, propIndex, layer, MathVec3{at.x, at.y, ground}, startHeight, &onProp))
        return false;
    // Heights grow downwards: the smaller value is the higher surface.
    *altitude = ground < onProp ? ground : onProp;
    return true;
}

// A failed query gives 0, which is also a valid height; use MapQueryAltitude where the two must be
// told apart.
float MapGetAltitude(const MapPoint &point, float startHeight) {
    float altitude = 0;
    return MapQueryAltitude(point, startHeight, &altitude, nullptr) ? altitude : 0.0f;
}

// The terrain answers the highest ground under the point itself, whatever
// height the search starts at.
float MapGetTerrainAltitude(const MathVec2 &point, float) {
    const CMapData *map = s_Current();
    const MathVec2 at = s_OnMap(map, MapPoint{point.x, point.y, 0});
    float altitude = 0;
    const bool found = TerrainQueryAltitude(map->terrain, MathCircle{at.x, at.y, 0}, &altitude, nullptr);
    ASSERTMSG(found, "found");
    return altitude;
}

// The point goes to the terrain as given, without the move onto the map that the altitude queries
// make.
void MapGetGroundNormal(const MapPoint &point, float, MathVec3 *normal) {
    const CMapData *map = s_Current();
    if (point.plane != 0) {
        *normal = MathVec3{0, 0, -1};
        return;
    }
    TerrainGetNormal(map->terrain, MathVec2{point.x, point.y}, normal);
}

bool MapIntersectRay(const MathVec3 &start, const MathVec3 &direction, MathVec3 *hit, uint32_t *plane) {
    const CMapData *map = s_Current();
    float distance = MAP_RAY_DISTANCE;
    bool any = false;
    uint32_t hitPlane = 0;

    uint32_t propIndex = 0, layer = 0;
    // The distance goes in as the limit and comes back as the prop hit, which then limits the
    // terrain. PathFindPlane gives 0 for a layer without a plane, so such a hit is reported with
    // the ground's plane.
    if (PropsIntersectWalkable(map->props, start, direction, &distance, &propIndex, &layer)) {
        any = true;
        // The props count layers from 1, the path data from 0.
        hitPlane = PathFindPlane(map->path, propIndex, layer - 1);
    }
    // The terrain's own limit is larger; only a nearer hit counts.
    float ground = distance;
    // On a tie the prop wins. From z = -50 straight down to ground at 0, a layer at -20 is hit at
    // 30 and the terrain's 50 is dropped; a layer below the ground loses to the terrain.
    if (TerrainIntersectRay(map->terrain, start, direction, &ground) && ground < distance) {
        any = true;
        distance = ground;
        hitPlane = 0;
    }

    // A miss clears both outputs. Plane 0 is also the ground's, so only the return value tells a
    // miss from a ground hit.
    if (!any) {
        *hit = MathVec3{0, 0, 0};
        *plane = 0;
        return false;
    }
    *hit = MathVec3{start.x + direction.x * distance, start.y + direction.y * distance,
                    start.z + direction.z * distance};
    *plane = hitPlane;
    return true;
}

// *distance is the limit on entry and the nearest hit so far afterwards, so each prop has to beat
// the ones before it. Index 0 is also what a miss leaves; check the return value.
bool MapPickProp(const MathVec3 &start, const MathVec3 &direction, float *distance, uint32_t *propIndex) {
    const CMapData *map = s_Current();
    const uint32_t count = PropsGetCount(map->props);
    bool found = false;
    *propIndex = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The bounds test works on a copy: a ray can enter a prop's bounds and miss its models,
        // and that must not shorten the limit for the props after it.
        float bound = *distance;
        if (!PropsIntersectBounds(map->props, i, start, direction, &bound))
            continue;
        const float before = *distance;
        if (PropsIntersectModels(map->props, i, start, direction, distance) && *distance < before) {
            found = true;
            *propIndex = i;
        }
    }
    return found;
}

bool MapIntersectTerrain(const MathVec3 &start, const MathVec3 &direction, float *distance) {
    return TerrainIntersectRay(s_Current()->terrain, start, direction, distance);
}

bool MapGetTerrainLine(const MathVec3 &from, const MathVec3 &to, TArray<MathVec3> *vertices) {
    return TerrainGetLine(s_Current()->terrain, MathVec2{from.x, from.y}, MathVec2{to.x, to.y}, vertices);
}

// Works on the map passed in, not the current one, and accepts a map without path or props. The
// layer counts from 0, as in the path data. On failure the outputs are left as they were.
bool MapGetPlaneProp(const CMapData *map, uint32_t plane, uint32_t *propIndex, uint32_t *layer) {
    if (!plane || !map->path || !map->props)
        return false;
    int32_t prop = -1, pathLayer = -1;
    PathGetProp(map->path, plane, &prop, &pathLayer);
    // The path data names props by index, so the index is checked against the props the map really
    // has before anyone uses it.
    if (prop < 0 || pathLayer < 0 || uint32_t(prop) >= PropsGetCount(map->props))
        return false;
    *propIndex = uint32_t(prop);
    *layer = uint32_t(pathLayer);
    return true;
}

uint32_t MapGetSurfaceType(const MapPoint &point) {
    const CMapData *map = s_Current();
    if (point.plane != 0) {
        uint32_t propIndex = 0, layer = 0;
        if (!MapGetPlaneProp(map, point.plane, &propIndex, &layer))
            return 0;
        HModel model = PropsGetModel(map->props, propIndex);
        if (!model)
            return 0;
        // The model handle is this function's to close, so the flags are read first and the handle
        // is closed before any of the returns below.
        const uint32_t flags = ModelGetClassFlags(model);
        HandleClose(HandleToRec(model));
        // The order decides when several flags are set: 0x190 gives 28, 0x90 gives 40, 0x80 gives
        // 12 and 0x40 alone gives 0.
        if (flags & 0x100)
            return 28;
        if (flags & 0x10)
            return 40;
        if (flags & 0x80)
            return 12;
        return 0;
    }
    int32_t coord[2] = {0, 0};
    if (!TerrainNearestSample(map->terrain, MathVec2{point.x, point.y}, coord))
        return 0;
    // The samples on the east and south edges take the surface of the cell
    // inside.
    uint32_t dims[2];
    TerrainGetDims(map->terrain, dims);
    // There is one more sample than cells along each side: with 64 cells across, sample 64 takes
    // cell 63.
    const uint32_t x = std::min(uint32_t(coord[0]), dims[0] - 1), y = std::min(uint32_t(coord[1]), dims[1] - 1);
    // Only bits 2 to 5 of the tile's value count, and none set reads as 4: 0xFF gives 0x3C, 0xC3
    // gives 4.
    const uint32_t code = TrnMapGetSurface(map->terrain, x, y) & 0x3C;
    return code ? code : 4;
}

// ---------------------------------------------------------------------------
// Walking and sight.

float MapGetPathDistance(const MapPoint &a, const MapPoint &b, float maximum, bool straightOnly) {
    const CMapData *map = s_Current();
    // A fixed order (higher plane, then greater y, then greater x first)
    // makes the search, and so the answer, the same both ways round.
    const MapPoint *first = &a;
    const MapPoint *second = &b;
    // For (0,0) and (300,400) on one plane the search starts at (300,400) whichever is passed as
    // a. Without the swap the two directions could find different routes.
    if (b.plane != a.plane ? b.plane > a.plane : (b.y != a.y ? b.y > a.y : b.x > a.x))
        std::swap(first, second);

    const float unreachable = maximum + 1.0f;
    const float dSq = s_PlanarDistSq(first->x, first->y, second->x, second->y);
    float result;
    // Up to one unit apart on the same plane, or when the caller asks for it, the straight line is
    // the answer and no search is made. straightOnly ignores planes and anything in the way.
    if ((first->plane == second->plane && dSq <= 1.0f) || straightOnly) {
        result = std::sqrt(dSq);
    } else {
        MapPathPoint points[MAP_PATH_DISTANCE_POINTS];
        uint32_t count = 0;
        PathFindPath(map->path, *first, *second, maximum + MAP_PATH_DISTANCE_SLACK, MAP_PATH_DISTANCE_POINTS, &count,
                     points);
        if (count == 0) {
            result = unreachable;
        } else {
            // The legs from the first point and to the second are added around the returned
            // points; a leg is zero where the route already holds that end. A single point skips
            // the loop and leaves just these two legs.
            result = std::sqrt(s_PlanarDistSq(first->x, first->y, points[0].x, points[0].y));
            for (uint32_t i = 1; i < count; ++i)
                result += std::sqrt(s_PlanarDistSq(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y));
            result += std::sqrt(s_PlanarDistSq(points[count - 1].x, points[count - 1].y, second->x, second->y));
        }
    }
    // Any result above maximum means too far or no route: points 500 apart with a maximum of 100
    // give 101.
    return std::min(result, unreachable);
}

void MapFindPath(const MapPoint &from, const MapPoint &to, float maxDistance, uint32_t maxPoints, uint32_t *count,
                 MapPathPoint *points) {
    ASSERTMSG(maxPoints, "maxCount");
    ASSERTMSG(count, "pathCount");
    ASSERTMSG(points, "pathArray");
    const CMapData *map = s_Current();
    const float dSq = s_PlanarDistSq(from.x, from.y, to.x, to.y);
    // Also keeps the division by the distance below away from zero.
    if (dSq < MAP_PATH_SAME_POINT_SQ) {
        points[0] = s_PathPoint(to);
        *count = 1;
        return;
    }
    // The mesh search takes no distance limit, so maxDistance has no effect here.
    if (s_HasMesh(map)) {
        PathEngineFindPath(map->pathEngine, from, to, false, maxPoints, count, points);
        return;
    }

    // Most moves are straight: walk first and search only when that fails.
    const float distance = std::sqrt(dSq);
    const MathVec2 unit{(to.x - from.x) / distance, (to.y - from.y) / distance};
    uint32_t n = 0;
    // The walk aims half a unit past the target, so that rounding does not leave its end short in
    // the test below. To (300,400) it covers 500.5 and ends near (300.3,400.4). The count stays in
    // n until the walk is accepted.
    PathMoveDir(map->path, from, unit, distance + 0.5f, MAP_WALK_SINGLE_LEG, maxPoints, &n, points);
    if (n > 0) {
        MapPathPoint &last = points[n - 1];
        // The walk counts only if it got at least as far as the target, ended on its plane and the
        // target itself is free. Otherwise the search below fills the caller's array afresh.
        if (s_PlanarDistSq(from.x, from.y, last.x, last.y) >= dSq && last.plane == to.plane &&
            MapIsPointWalkable(to)) {
            last.x = to.x;
            last.y = to.y;
            last.plane = to.plane;
            // Points the walk left on the target itself fold into the end.
            while (n > 1 && points[n - 2].x == to.x && points[n - 2].y == to.y) {
                // This point becomes the new end once the last one is dropped, so it has to carry
                // the target's plane.
                points[n - 2].plane = to.plane;
                --n;
            }
            *count = n;
            return;
        }
    }
    PathFindPath(map->path, from, to, maxDistance, maxPoints, count, points);
}

// The direction's length is the distance to walk, so it must not be normalised by the caller.
void MapPathWalk(const MapPoint &start, const MathVec2 &direction, uint32_t flags, uint32_t maxPoints,
                 uint32_t *count, MapPathPoint *points) {
    ASSERTMSG(maxPoints, "maxCount");
    ASSERTMSG(count, "pathCount");
    ASSERTMSG(points, "pathArray");
    const CMapData *map = s_Current();
    if (s_HasMesh(map)) {
        // The mesh walk knows flags only as zero or not; the path data walk gets the whole value.
        PathEngineMove(map->pathEngine, start, direction, flags != 0, maxPoints, count, points);
    } else {
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
        // A zero vector has no direction to divide out, so the walk is the start alone.
        if (length == 0.0f) {
            points[0] = s_PathPoint(start);
            *count = 1;
        } else {
            const MathVec2 unit{direction.x / length, direction.y / length};
            // The end is not pulled back as in MapFindPath: (30,40) on open ground walks 50.5,
            // half a unit more than asked.
            PathMoveDir(map->path, start, unit, length + 0.5f, flags, maxPoints, count, points);
        }
    }
    ASSERTMSG(*count <= maxPoints, "*pathCount <= maxCount");
}

float MapGetPathObstacle(const MapPoint &point, const MathVec2 &direction, float distance, const MapRect &bounds,
                         MathVec2 *centre, float *radius) {
    const CMapData *map = s_Current();
    const MapRect rect = MapParamsRect(map->params);
    return PathObstacleRay(map->path, rect, point, direction, distance, bounds, centre, radius);
}

bool MapIsPointWalkable(const MapPoint &point) {
    const CMapData *map = s_Current();
    const MapRect rect = MapParamsRect(map->params);
    return PathIsPointFree(map->path, rect, point);
}

bool MapIsPointOnPath(const MapPoint &point) {
    return PathIsPointOnMap(s_Current()->path, point);
}

bool MapPathIsInSync() {
    return PathDataMatches(s_Current()->path);
}

void MapSetPropPathEnabled(uint32_t propId, uint32_t layer, bool enable) {
    CMapData *map = s_Current();
    const int32_t propIndex = PropsFindById(map->props, propId);
    if (propIndex < 0)
        return;
    // Plane 0 means no such layer and is also the ground, so the ground can never be closed here.
    // The layer counts from 0.
    const uint32_t plane = PathFindPlane(map->path, uint32_t(propIndex), layer);
    if (plane == 0)
        return;
    if (enable)
        PathOpenPlane(map->path, plane);
    else
        PathClosePlane(map->path, plane);
}

// The distance is a fraction of the line: a blocker at x = 100 on a line from 0 to 1000 gives 0.1.
// With both ends equal nothing blocks and *distance is not written.
bool MapSightTest(const MathVec3 &from, const MathVec3 &to, uint32_t flags, float *distance, float limit) {
    CMapData *map = s_Current();
    if (from.x == to.x && from.y == to.y && from.z == to.z)
        return false;
    bool blocked = StQueryLine(map->sight, from, to, flags, distance, limit);
    if (flags & MAP_SIGHT_TERRAIN) {
        float ground = 0;
        // *distance is compared only when the sight data reported a blocker, as it may hold
        // nothing useful otherwise. The nearer blocker wins and a tie keeps the sight data's. The
        // limit does not apply to the terrain.
        if (TerrainIntersectSegment(map->terrain, from, to, &ground) && (!blocked || ground < *distance)) {
            *distance = ground;
            blocked = true;
        }
    }
    return blocked;
}

void MapSightSetState(uint32_t key, uint32_t state) {
    StSetState(s_Current()->sight, key, state);
}

// ---------------------------------------------------------------------------
// Terrain forwards.

MapTileRect *MapGetTerrainVertexRect(MapTileRect *out) {
    return TerrainGetVertexRectAll(out, s_Current()->terrain);
}

uint32_t MapGetTerrainVertices(const MapTileRect &rect, uint32_t level, const MapTileRect *vertexRect,
                               float *heights, uint32_t *count) {
    return TerrainGetVertices(s_Current()->terrain, rect, level, vertexRect, heights, count);
}

void MapTerrainTilesBegin(MapGridIter *it, const MapTileRect &rect) {
    TerrainTilesBegin(it, s_Current()->terrain, rect);
}

void MapTerrainTileTypesBegin(MapByteGridIter *it, const MapTileRect &rect) {
    TerrainTileTypesBegin(it, s_Current()->terrain, rect);
}

// Moves the iterator alone and needs no current map; MapTerrainTileTypesBegin must have set it up.
void MapTerrainTileTypesSeek(MapByteGridIter *it, uint32_t x, uint32_t y) {
    MapByteGridIterSeek(it, x, y);
}

const uint32_t *MapGetTerrainTileList(uint32_t *count) {
    return TerrainGetTileList(s_Current()->terrain, count);
}

const uint16_t *MapGetTerrainTextureList(uint32_t *count) {
    return TrnTexGetTileColors(s_Current()->terrain, count);
}

void MapGetTerrainLight(uint32_t tileX, uint32_t tileY, uint8_t colour[4]) {
    const uint32_t coord[2] = {tileX, tileY};
    TerrainGetLightColor(s_Current()->terrain, coord, colour);
}
