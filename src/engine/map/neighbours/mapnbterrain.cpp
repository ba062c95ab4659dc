/*
 * Answers the map's terrain, path and path engine calls with simple models. Terrain calls read the
 * stored samples, tiles and intensities of the real terrain, while path calls move in straight
 * lines over a plane on which the test settings place holes and round obstacles. Path engine calls
 * reply straight from the settings. Calls write themselves to the log in s_nb before they answer,
 * and s_live follows the path and engine objects from creation to destruction.
 */
#include "engine/map/neighbours/mapnbterrain.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grtex.h"
#include "engine/map/mapint.h"
#include "engine/map/neighbours/mapnbelem.h"
#include "engine/map/neighbours/mapnbrecord.h"
#include "engine/map/terrain/trnint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Walks stop this short of what blocks them, so the end point stays free.
constexpr float PATH_STOP_MARGIN = 0.01f;
// Plane p above 0 stands for prop p - 1, so props 0 to 254 have a plane of their own.
constexpr uint32_t PATH_PLANES = 256;

}  // namespace

struct CPath {
    uint32_t masked[4] = {};
    std::vector<MathVec2> startPoints;
    // Bit 0 of a plane's byte means disabled; planes start enabled.
    uint8_t planes[PATH_PLANES] = {};
    bool debug = false;  // has a debug model
};

// Holds no state: its answers come from the settings, so two engines give the same ones.
struct CPathEngine {};

namespace {

MapNbStandIn<MapNbTerrainSettings> s_nb;
// Path and engine objects made and not yet destroyed. MapNbTerrainReset leaves it alone, so
// objects that outlive a reset can still be destroyed without tripping the assertion.
uint32_t s_live;

bool ChunkAccepted(uint32_t element, uint32_t bytes, const void *data) {
    return MapNbChunkAccepted(s_nb.settings.failImports, element, bytes, data);
}

uint32_t ChunkCopy(uint32_t element, uint32_t bytes, const void *data, TArray<uint8_t> *dest) {
    return MapNbChunkCopy(s_nb.settings.failImports, element, bytes, data, dest);
}

// ---------------------------------------------------------------------------
// The stored samples.

// What the queries read of a terrain: its rectangle, cells and samples.
struct Ground {
    const CTerrain *terrain;
    MapRect rect;
    uint32_t dims[2];

    explicit Ground(const CTerrain *t) : terrain(t), rect(TerrainGetWorldRect(t)) { TerrainGetDims(t, dims); }
    float Sample(uint32_t x, uint32_t y) const { return TerrainGetSample(terrain, x, y); }
};

// Returns its argument so that it can wrap one: Ground g(Checked(terrain)) asserts before the
// constructor reads from the terrain.
const CTerrain *Checked(const CTerrain *terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    return terrain;
}

CTerrain *Checked(CTerrain *terrain) {
    // The cast selects the const overload; without it this function would call itself without end.
    Checked(static_cast<const CTerrain *>(terrain));
    return terrain;
}

// ---------------------------------------------------------------------------
// Straight-line walking.

bool InHole(float x, float y) {
    for (const MapNbHole &hole : s_nb.settings.holes)
        if (x > hole.x0 && x < hole.x1 && y > hole.y0 && y < hole.y1)
            return true;
    return false;
}

// Compares squares, which saves the root. A point on the rim is not under the obstacle.
bool UnderObstacle(float x, float y) {
    for (const MapNbObstacle &o : s_nb.settings.obstacles)
        if ((x - o.x) * (x - o.x) + (y - o.y) * (y - o.y) < o.radius * o.radius)
            return true;
    return false;
}

// Distance along the unit direction to the first obstacle circle (index in
// *which) within limit; limit when none.
float ObstacleDistance(float x, float y, float ux, float uy, float limit, int *which) {
    float best = limit;
    *which = -1;
    for (size_t i = 0; i < s_nb.settings.obstacles.size(); ++i) {
        const MapNbObstacle &o = s_nb.settings.obstacles[i];
        float fx = x - o.x, fy = y - o.y;
        // Solves s² + 2bs + c = 0 for the distance s at which the line meets the circle. The
        // leading factor is 1 only for a direction of length 1, so callers must pass a unit
        // vector. From (0, 0) along +x to a circle of radius 20 at (100, 0): b = -100, c = 9600,
        // disc = 400 and s = 100 - 20 = 80.
        float b = fx * ux + fy * uy;
        float c = fx * fx + fy * fy - o.radius * o.radius;
        float disc = b * b - c;
        // No real root: the line passes the circle by.
        if (disc < 0)
            continue;
        float s = -b - std::sqrt(disc);
        // From inside, the nearer root lies behind the start. Distance 0 blocks the walk at once,
        // whichever way it heads.
        if (c < 0)
            s = 0;  // already inside
        // A negative s is a circle behind the start. The strict comparison keeps the first of two
        // equally near circles and ignores one met exactly at the limit.
        if (s >= 0 && s < best) {
            best = s;
            *which = int(i);
        }
    }
    return best;
}

float HoleDistance(float x, float y, float ux, float uy, float limit) {
    float best = limit;
    for (const MapNbHole &hole : s_nb.settings.holes) {
        // lo to hi is the stretch of the walk that lies within the hole's x range and y range at
        // once. For a hole with x 50 to 100 and y -10 to 10, a walk of 200 from (0, 0) along +x
        // gets 50 to 100 from the x range and no limit from the y range, so it is blocked at 50.
        float lo = 0, hi = limit;
        bool miss = false;
        auto slab = [&](float p, float d, float a, float b) {
            // Parallel to this pair of edges there is no crossing to compute, and the division
            // would be by zero. The walk misses unless it runs strictly between them, so walking
            // along an edge is allowed.
            if (d == 0) {
                if (!(p > a && p < b))
                    miss = true;
                return;
            }
            float s0 = (a - p) / d, s1 = (b - p) / d;
            // Moving towards smaller values meets the far edge first, so entry and exit change
            // places.
            if (s0 > s1)
                std::swap(s0, s1);
            lo = std::max(lo, s0);
            hi = std::min(hi, s1);
        };
        slab(x, ux, hole.x0, hole.x1);
        slab(y, uy, hole.y0, hole.y1);
        // An empty stretch, such as a touched corner, does not block. For a hole behind the start
        // hi falls below 0 while lo stays at 0 or more, so it drops out here too.
        if (!miss && lo < hi && lo < best)
            best = lo;
    }
    return best;
}

float WalkLength(float x, float y, float ux, float uy, float length) {
    int which;
    float stop = std::min(ObstacleDistance(x, y, ux, uy, length, &which), HoleDistance(x, y, ux, uy, length));
    // Only a blocked walk is shortened: an obstacle at 80 gives 79.99, a free walk its exact
    // length. The clamp to 0 stops a start within the margin from being pushed backwards.
    if (stop < length)
        stop = std::max(0.0f, stop - PATH_STOP_MARGIN);
    return stop;
}

// Does not know the array's capacity, so callers compare with maxPoints before they call it.
void PutPoint(MapPathPoint *points, uint32_t *count, float x, float y, uint32_t plane) {
    points[(*count)++] = {x, y, plane, 0};
}

}  // namespace

// ---------------------------------------------------------------------------
// Terrain.

const uint32_t *TerrainGetTileList(const CTerrain *terrain, uint32_t *count) {
    Checked(terrain);
    ASSERTMSG(count, "count");
    s_nb.Record("TerrainGetTileList");
    return TrnMapGetTileSurfaces(terrain, count);
}

void TerrainGetLightColor(const CTerrain *terrain, const uint32_t coord[2], uint8_t colour[4]) {
    Checked(terrain);
    ASSERTMSG(coord[0] < terrain->dims[0] && coord[1] < terrain->dims[1],
              "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    s_nb.Record("TerrainGetLightColor %u %u", coord[0], coord[1]);
    const void *cell = MapTiledGridAt(terrain->mapMgr.intensity, coord[0], coord[1]);
    const uint8_t intensity = *static_cast<const uint8_t *>(cell);
    // The single intensity fills three channels: 0x80 becomes 80 80 80 FF.
    colour[0] = colour[1] = colour[2] = intensity;
    colour[3] = 0xFF;
}

// With null heights the vertices are only counted, so a caller can ask for the number, allocate
// and call again with the same rectangles. Heights come row by row, y in the outer loop. The step
// is 2 to the power of level, counted from the clipped corner: level 2 from x0 = 0 to x1 = 9 takes
// 0, 4 and 8.
uint32_t TerrainGetVertices(const CTerrain *terrain, const MapTileRect &rect, uint32_t level,
                            const MapTileRect *vertexRect, float *heights, uint32_t *count) {
    const Ground g(Checked(terrain));
    ASSERTMSG(vertexRect, "vertexRect");
    ASSERT(count);
    s_nb.Record("TerrainGetVertices %u %u %u %u %u", rect.x0, rect.y0, rect.x1, rect.y1, level);
    *count = 0;
    // Keeps the shift below within range, since shifting a 32-bit value by 32 or more is
    // undefined. The count is already 0 at this point.
    if (level >= 31)
        return 0;
    uint32_t step = 1u << level;
    // The upper ends are exclusive, and n cells have n + 1 vertices, hence the + 1. If the
    // rectangles do not overlap, the loops do not run and the count stays 0.
    uint32_t x1 = std::min({rect.x1, vertexRect->x1, g.dims[0] + 1});
    uint32_t y1 = std::min({rect.y1, vertexRect->y1, g.dims[1] + 1});
    uint32_t x0 = std::max(rect.x0, vertexRect->x0), y0 = std::max(rect.y0, vertexRect->y0);
    for (uint32_t y = y0; y < y1; y += step)
        for (uint32_t x = x0; x < x1; x += step) {
            if (heights)
                heights[*count] = g.Sample(x, y);
            ++*count;
        }
    return *count;
}

namespace {

// The ends are exclusive, so dims + 1 takes in the last row of vertices. An empty rectangle, with
// equal start and end, passes.
void CheckIterRect(const CTerrain *terrain, const MapTileRect &rect) {
    Checked(terrain);
    ASSERTMSG(rect.x1 <= terrain->dims[0] + 1, "rect.x1 <= terrain->dims.x + 1");
    ASSERTMSG(rect.y1 <= terrain->dims[1] + 1, "rect.y1 <= terrain->dims.y + 1");
    ASSERTMSG(rect.x0 <= rect.x1, "rect.x0 <= rect.x1");
    ASSERTMSG(rect.y0 <= rect.y1, "rect.y0 <= rect.y1");
}

}  // namespace

void TerrainTilesBegin(MapGridIter *it, const CTerrain *terrain, const MapTileRect &rect) {
    CheckIterRect(terrain, rect);
    s_nb.Record("TerrainTilesBegin %u %u %u %u", rect.x0, rect.y0, rect.x1, rect.y1);
    TrnMapHeightIterBegin(it, terrain, rect);
}

void TerrainTileTypesBegin(MapByteGridIter *it, const CTerrain *terrain, const MapTileRect &rect) {
    CheckIterRect(terrain, rect);
    s_nb.Record("TerrainTileTypesBegin %u %u %u %u", rect.x0, rect.y0, rect.x1, rect.y1);
    TrnMapTileIterBegin(it, terrain, rect);
}

// ---------------------------------------------------------------------------
// Path.

CPath *PathCreate(const uint32_t masked[4], uint32_t startCount, const MathVec2 *startPoints) {
    ASSERT(!startCount || startPoints);
    s_nb.Record("PathCreate %u", startCount);
    auto *path = new CPath;
    ++s_live;
    // Without an id the four words keep their initial zeros.
    if (masked)
        memcpy(path->masked, masked, sizeof path->masked);
    path->startPoints.assign(startPoints, startPoints + startCount);
    return path;
}

// The live count goes up only after the chunk is accepted, so a refused import leaves nothing to
// destroy. An imported path has no start points.
CPath *PathImport(const uint32_t masked[4], uint32_t bytes, const void *data, MsProgress *) {
    s_nb.Record("PathImport %u", bytes);
    if (!ChunkAccepted(MAP_ELEMENT_PATH, bytes, data))
        return nullptr;
    auto *path = new CPath;
    ++s_live;
    if (masked)
        memcpy(path->masked, masked, sizeof path->masked);
    return path;
}

// The map's objects are not read; the log notes with 1 or 0 which of them were given. The output
// and the result come from copying the chunk.
uint32_t PathBloat(uint8_t paramsVersion, const MapParams *, uint32_t paramFlags, uint32_t bytes, const void *data,
                   CTerrain *terrain, CProps *props, CZones *zones, MapCollision *collision, MsProgress *,
                   TArray<uint8_t> *dest) {
    s_nb.Record("PathBloat %u %#x %u %d %d %d %d", paramsVersion, paramFlags, bytes, terrain ? 1 : 0, props ? 1 : 0,
                zones ? 1 : 0, collision ? 1 : 0);
    return ChunkCopy(MAP_ELEMENT_PATH, bytes, data, dest);
}

void PathDestroy(CPath *path) {
    s_nb.Record("PathDestroy");
    // A null path is logged like any other call and then ignored; it must not reach the live
    // count.
    if (!path)
        return;
    ASSERT(s_live);
    --s_live;
    delete path;
}

bool PathIsInSync(const CPath *path) {
    ASSERT(path);
    s_nb.Record("PathIsInSync");
    return s_nb.settings.inSync;
}

// Prop 0 gets plane 1 and prop 254 gets plane 255. Other layers and props beyond that get 0, which
// stands for no prop plane.
uint32_t PathGetPlane(const CPath *path, uint32_t propIndex, uint32_t layer) {
    ASSERT(path);
    s_nb.Record("PathGetPlane %u %u", propIndex, layer);
    // One plane per prop: its walkable layer (layer 0 here).
    if (layer != 0 || propIndex + 1 >= PATH_PLANES)
        return 0;
    return propIndex + 1;
}

// The reverse of PathGetPlane: plane 5 gives prop 4, layer 0. Plane 0 quietly gives prop 0, and a
// plane past the table gives the same with two log messages. Plane 1 also yields prop 0, so a
// caller that must tell them apart has to look at the plane itself.
void PathGetProp(const CPath *path, uint32_t plane, uint32_t *propIndex, uint32_t *layer) {
    ASSERT(path);
    ASSERT(propIndex && layer);
    s_nb.Record("PathGetProp %u", plane);
    if (plane == 0 || plane >= PATH_PLANES) {
        if (plane)
            LogMsgA(1, "PathGetProp: Map=%d (guid=%08x-%08x-%08x-%08x)", 0, path->masked[0], path->masked[1],
                    path->masked[2], path->masked[3]);
        if (plane)
            LogMsgA(1, "PathGetProp: mission=%d map=%d", 0, 0);
        *propIndex = 0;
        *layer = 0;
        return;
    }
    *propIndex = plane - 1;
    *layer = 0;
}

// Sets one bit and keeps the others. A plane past the table is logged and otherwise ignored.
void PathPlaneDisable(CPath *path, uint32_t plane) {
    ASSERT(path);
    s_nb.Record("PathPlaneDisable %u", plane);
    if (plane < PATH_PLANES)
        path->planes[plane] |= 1;
}

void PathPlaneEnable(CPath *path, uint32_t plane) {
    ASSERT(path);
    s_nb.Record("PathPlaneEnable %u", plane);
    // ~1u cut to a byte is 0xFE, which clears bit 0 alone.
    if (plane < PATH_PLANES)
        path->planes[plane] &= uint8_t(~1u);
}

// Gives either no point or exactly one, the end of the walk on the start's own plane. No point
// means that the start is in a hole, that its plane is disabled or past the table, or that there
// is no room for a result.
void PathWalk(const CPath *path, const MapPoint &start, const MathVec2 &unitDirection, float length, uint32_t flags,
              uint32_t maxPoints, uint32_t *count, MapPathPoint *points) {
    ASSERT(path);
    ASSERT(count);
    ASSERT(points);
    s_nb.Record("PathWalk %g %g %u %g %g %g %#x %u", start.x, start.y, start.plane, unitDirection.x, unitDirection.y,
                length, flags, maxPoints);
    *count = 0;
    if (!maxPoints || InHole(start.x, start.y) || start.plane >= PATH_PLANES || (path->planes[start.plane] & 1))
        return;
    // A length of zero or less skips the search and returns the start itself, which still counts
    // as a result.
    float walked = length > 0 ? WalkLength(start.x, start.y, unitDirection.x, unitDirection.y, length) : 0.0f;
    PutPoint(points, count, start.x + unitDirection.x * walked, start.y + unitDirection.y * walked, start.plane);
}

// Only the two ends are tested against holes; what lies between them does not bend the route. The
// limit is compared with the lengthened route: with factor 1.5, a straight 100 needs a limit of at
// least 150.
void PathFindRoute(const CPath *path, const MapPoint &from, const MapPoint &to, float searchLimit, uint32_t maxPoints,
                   uint32_t *count, MapPathPoint *points) {
    ASSERT(path);
    ASSERT(count);
    ASSERT(points);
    s_nb.Record("PathFindRoute %g %g %u %g %g %u %g %u", from.x, from.y, from.plane, to.x, to.y, to.plane, searchLimit,
                maxPoints);
    *count = 0;
    if (s_nb.settings.noRoute || InHole(from.x, from.y) || InHole(to.x, to.y))
        return;
    float dx = to.x - from.x, dy = to.y - from.y;
    float straight = std::sqrt(dx * dx + dy * dy);
    // A route cannot be shorter than the straight line, so smaller factors count as 1.
    float factor = std::max(1.0f, s_nb.settings.pathFactor);
    if (straight * factor > searchLimit)
        return;
    // Equal ends have no direction to step aside from, and the division by straight below would be
    // by zero.
    if (factor > 1.0f && straight > 0) {
        // A detour takes two points; with room for one the result is no route rather than half of
        // one.
        if (maxPoints < 2)
            return;
        // A detour through a point beside the middle: two equal legs
        // summing to the straight length times the factor.
        float leg = straight * factor * 0.5f;
        // Half the straight line and the side step form a right angle with the leg as the long
        // side. Straight 60 and factor 1.25 give a leg of 37.5 and a side of 22.5, so both legs
        // together are 75. The max catches a rounding error just below 0 under the root.
        float side = std::sqrt(std::max(0.0f, leg * leg - straight * straight * 0.25f));
        // The direction turned by a quarter and scaled to length 1, so that side is a true
        // distance.
        float nx = -dy / straight, ny = dx / straight;
        PutPoint(points, count, from.x + dx * 0.5f + nx * side, from.y + dy * 0.5f + ny * side, to.plane);
    } else if (maxPoints < 1) {
        return;
    }
    PutPoint(points, count, to.x, to.y, to.plane);
}

float PathGetObstacle(const CPath *path, const MapParams *, const MapPoint &point, const MathVec2 &direction,
                      float distance, const MapRect &bounds, MathVec2 *centre, float *radius) {
    ASSERT(path);
    ASSERT(centre);
    ASSERT(radius);
    s_nb.Record("PathGetObstacle %g %g %u %g %g %g", point.x, point.y, point.plane, direction.x, direction.y, distance);
    // Seconds until a circle of radius distance moving by direction each
    // second touches an obstacle reaching into bounds: the agents' obstacle
    // check. Touching counts only while moving further in.
    float best = INFINITY;
    const float a = direction.x * direction.x + direction.y * direction.y;
    for (const MapNbObstacle &o : s_nb.settings.obstacles) {
        // Leaves out an obstacle whose enclosing square lies wholly outside bounds; one that just
        // touches the edge is still considered.
        if (o.x + o.radius < bounds.x0 || o.x - o.radius > bounds.x1 || o.y + o.radius < bounds.y0 ||
            o.y - o.radius > bounds.y1)
            continue;
        const float dx = point.x - o.x, dy = point.y - o.y;
        // Adding the mover's radius to the obstacle's turns the mover into a point. At (0, 0) with
        // radius 5, moving 10 a second along +x towards an obstacle of radius 15 at (100, 0): r =
        // 20, c = 9600, b = -1000, a = 100, disc = 40000, and t = (1000 - 200) / 100 = 8 seconds.
        const float r = distance + o.radius;
        const float c = dx * dx + dy * dy - r * r;
        const float b = dx * direction.x + dy * direction.y;
        // Without movement a is 0 and could not be divided by. With b at 0 or above the distance
        // to the centre is not shrinking.
        if (a == 0 || b >= 0)
            continue;
        // Stays 0 if the two circles already touch or overlap.
        float t = 0;
        if (c > 0) {
            const float disc = b * b - a * c;
            if (disc < 0)
                continue;
            t = std::max(0.0f, (-b - std::sqrt(disc)) / a);
        }
        if (t < best) {
            best = t;
            *centre = {o.x, o.y};
            *radius = o.radius;
        }
    }
    // INFINITY means that nothing is hit; centre and radius then keep what the caller had in them.
    return best;
}

bool PathIsPointWalkable(const CPath *path, const MapParams *params, const MapPoint &point) {
    ASSERT(path);
    s_nb.Record("PathIsPointWalkable %g %g %u", point.x, point.y, point.plane);
    // The edges of the map belong to it. Negating the whole test also turns away a coordinate that
    // is not a number, and null params skip the test.
    if (params && !(point.x >= params->x0 && point.x <= params->x1 && point.y >= params->y0 && point.y <= params->y1))
        return false;
    return !InHole(point.x, point.y) && !UnderObstacle(point.x, point.y);
}

// Looks at holes alone: a point under an obstacle is on the path here although PathIsPointWalkable
// refuses it.
bool PathIsPointOnPath(const CPath *path, const MapPoint &point) {
    ASSERT(path);
    s_nb.Record("PathIsPointOnPath %g %g %u", point.x, point.y, point.plane);
    return !InHole(point.x, point.y);
}

// ---------------------------------------------------------------------------
// Path engine.

CPathEngine *PathEngineCreate() {
    s_nb.Record("PathEngineCreate");
    ++s_live;
    return new CPathEngine;
}

CPathEngine *PathEngineImport(uint32_t bytes, const void *data) {
    s_nb.Record("PathEngineImport %u", bytes);
    if (!ChunkAccepted(MAP_ELEMENT_PATH_ENGINE, bytes, data))
        return nullptr;
    ++s_live;
    return new CPathEngine;
}

void PathEngineDestroy(CPathEngine *engine) {
    s_nb.Record("PathEngineDestroy");
    if (!engine)
        return;
    // Fails when more objects are destroyed than were made, before the unsigned count could wrap.
    ASSERT(s_live);
    --s_live;
    delete engine;
}

bool PathEngineHasMesh(const CPathEngine *engine) {
    ASSERT(engine);
    s_nb.Record("PathEngineHasMesh");
    return s_nb.settings.pathEngineMesh;
}

// The answer is the same height for any point. Without a mesh altitude is left unwritten, so
// callers must look at the result first.
bool PathEngineQueryAltitude(const CPathEngine *engine, const MapPoint &point, float *altitude) {
    ASSERT(engine);
    ASSERT(altitude);
    s_nb.Record("PathEngineQueryAltitude %g %g %u", point.x, point.y, point.plane);
    if (!s_nb.settings.pathEngineMesh)
        return false;
    *altitude = s_nb.settings.pathEngineAltitude;
    return true;
}

void PathEngineWalk(const CPathEngine *engine, const MapPoint &start, const MathVec2 &direction, uint32_t flags,
                    uint32_t maxPoints, uint32_t *count, MapPathPoint *points) {
    ASSERT(engine);
    ASSERT(count);
    ASSERT(points);
    s_nb.Record("PathEngineWalk %g %g %u %g %g %#x %u", start.x, start.y, start.plane, direction.x, direction.y, flags,
                maxPoints);
    *count = 0;
    if (!maxPoints || !s_nb.settings.pathEngineMesh)
        return;
    // Here direction carries its own length, unlike the unit vector and length of PathWalk, and
    // holes and obstacles do not stop the move.
    PutPoint(points, count, start.x + direction.x, start.y + direction.y, start.plane);
}

void PathEngineFindPath(const CPathEngine *engine, const MapPoint &from, const MapPoint &to, uint32_t word,
                        float maxDistance, uint32_t maxPoints, uint32_t *count, MapPathPoint *points) {
    ASSERT(engine);
    ASSERT(count);
    ASSERT(points);
    s_nb.Record("PathEngineFindPath %g %g %u %g %g %u %u %g %u", from.x, from.y, from.plane, to.x, to.y, to.plane, word,
                maxDistance, maxPoints);
    *count = 0;
    if (!maxPoints || !s_nb.settings.pathEngineMesh || s_nb.settings.noRoute)
        return;
    // The route is the target alone, reached in one step; word and maxDistance go to the log but
    // do not limit it.
    PutPoint(points, count, to.x, to.y, to.plane);
}

// ---------------------------------------------------------------------------
// Test controls.

MapNbTerrainSettings &MapNbTerrainGetSettings() {
    return s_nb.settings;
}

std::vector<std::string> MapNbTerrainRecords() {
    return s_nb.records;
}

void MapNbTerrainReset() {
    s_nb.Reset();
}

uint32_t MapNbTerrainLiveObjects() {
    return s_live;
}

// ---------------------------------------------------------------------------
// The map's frame and settings.

void TerrainShowOverview(CTerrain *terrain, uint32_t on) {
    Checked(terrain);
    s_nb.Record("TerrainShowOverview %u", on);
    // Any nonzero value counts as on.
    TrnTexSetDisplayMode(terrain, on ? 1 : 0);
}

void TerrainSetOverviewTexture(CTerrain *terrain, HGrTexture texture) {
    Checked(terrain);
    s_nb.Record("TerrainSetOverviewTexture %s", texture ? "1" : "0");
    TrnTexSetOverlay(terrain, texture);
}

// Flips the state on each call, so two calls cancel out. The colour is logged only when switching
// on.
void PathToggleDebug(CPath *path, uint32_t colour) {
    ASSERTMSG(path, "path");
    path->debug = !path->debug;
    if (path->debug)
        s_nb.Record("PathToggleDebug on %08X", colour);
    else
        s_nb.Record("PathToggleDebug off");
}

// Adds nothing to models; the log line shows that the path was asked while its debug state was on.
void PathRenderGather(CPath *path, TArray<HGrModel> *models) {
    ASSERTMSG(path, "path");
    ASSERTMSG(models, "models");
    if (path->debug)
        s_nb.Record("PathRenderGather");
}

void PathGetCoverage(CPath *path, uint32_t tileDims[2], TArray<uint8_t> *tileMap) {
    ASSERTMSG(path, "path");
    ASSERTMSG(tileDims, "tileDims");
    ASSERTMSG(tileMap, "tileMap");
    s_nb.Record("PathGetCoverage");
    tileDims[0] = s_nb.settings.coverageDims[0];
    tileDims[1] = s_nb.settings.coverageDims[1];
    // Old content is dropped first, so the map holds exactly the product of the dimensions.
    // Coverage that is too short is filled up with 0 and a longer one is cut: 4 × 2 tiles with 5
    // values end in three zeros.
    tileMap->SetCount(0);
    const size_t want = size_t(tileDims[0]) * tileDims[1];
    for (size_t i = 0; i < want; ++i)
        tileMap->Add(i < s_nb.settings.coverage.size() ? s_nb.settings.coverage[i] : 0);
}
