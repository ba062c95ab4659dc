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

constexpr float TERRAIN_SPACING = float(XY_DIST);
constexpr float TERRAIN_RAY_LIMIT = 40000.0f;
// Patches float this far above the ground (heights grow downwards).
constexpr float TERRAIN_PATCH_LIFT = 0.5f;
// Work units per pass (thousands) of each budget.
constexpr uint32_t s_budgetUnits[MAP_TERRAIN_BUDGETS] = {3000, 5000, 5000000};
constexpr float TERRAIN_MIN_LOD_SCALE = 0.1f;
// Walks stop this short of what blocks them, so the end point stays free.
constexpr float PATH_STOP_MARGIN = 0.01f;
constexpr uint32_t PATH_PLANES = 256;

}  // namespace

struct CPath {
    uint32_t masked[4] = {};
    std::vector<MathVec2> startPoints;
    uint8_t planes[PATH_PLANES] = {};
    bool debug = false;  // has a debug model
};

struct CPathEngine {};

namespace {

MapNbStandIn<MapNbTerrainSettings> s_nb;
uint32_t s_live;
float s_lodScale = 1.0f;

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

const CTerrain *Checked(const CTerrain *terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    return terrain;
}

CTerrain *Checked(CTerrain *terrain) {
    Checked(static_cast<const CTerrain *>(terrain));
    return terrain;
}

// A cell is split into the triangles (top-left, top-right, bottom-left) and
// (bottom-left, top-right, bottom-right), so planes come out exact and rays
// hit exactly.
struct GroundSample {
    float height;
    float dx, dy;  // slope per world unit east and north
};

bool GroundAt(const Ground &g, float x, float y, GroundSample *out) {
    float gx = (x - g.rect.x0) / TERRAIN_SPACING;
    float gy = (g.rect.y1 - y) / TERRAIN_SPACING;
    if (!(gx >= 0 && gy >= 0 && gx <= float(g.dims[0]) && gy <= float(g.dims[1])))
        return false;
    uint32_t cx = std::min(uint32_t(gx), g.dims[0] - 1);
    uint32_t cy = std::min(uint32_t(gy), g.dims[1] - 1);
    float u = gx - float(cx);  // east
    float v = gy - float(cy);  // south
    float tl = g.Sample(cx, cy);
    float tr = g.Sample(cx + 1, cy);
    float bl = g.Sample(cx, cy + 1);
    float br = g.Sample(cx + 1, cy + 1);
    float du, dv;
    if (u + v <= 1) {
        du = tr - tl;
        dv = bl - tl;
        out->height = tl + u * du + v * dv;
    } else {
        du = br - bl;
        dv = br - tr;
        out->height = br - (1 - u) * du - (1 - v) * dv;
    }
    out->dx = du / TERRAIN_SPACING;
    out->dy = -dv / TERRAIN_SPACING;
    return true;
}

MathVec3 GroundNormal(const GroundSample &g) {
    float len = std::sqrt(g.dx * g.dx + g.dy * g.dy + 1.0f);
    return {g.dx / len, g.dy / len, -1.0f / len};
}

// Parameters along a segment where its ground line bends: crossings of the
// cell edges and of the cells' diagonals (x − y constant), inside the terrain.
void SegmentBreaks(const Ground &g, float x0, float y0, float x1, float y1, std::vector<float> *breaks) {
    breaks->clear();
    float dx = x1 - x0, dy = y1 - y0;
    // Clip to the terrain's rectangle first.
    float lo = 0, hi = 1;
    auto clip = [&](float p, float q) {  // p·s ≤ q
        if (p == 0)
            return q >= 0;
        float r = q / p;
        if (p < 0)
            lo = std::max(lo, r);
        else
            hi = std::min(hi, r);
        return lo <= hi;
    };
    float mx0 = g.rect.x0, mx1 = g.rect.x0 + float(g.dims[0]) * TERRAIN_SPACING;
    float my1 = g.rect.y1, my0 = g.rect.y1 - float(g.dims[1]) * TERRAIN_SPACING;
    if (!clip(-dx, x0 - mx0) || !clip(dx, mx1 - x0) || !clip(-dy, y0 - my0) || !clip(dy, my1 - y0))
        return;
    breaks->push_back(lo);
    auto family = [&](float start, float delta, float origin) {
        // Lines origin + k·96 crossed by start + s·delta for s in (lo, hi).
        if (delta == 0)
            return;
        float a = (start + lo * delta - origin) / TERRAIN_SPACING;
        float b = (start + hi * delta - origin) / TERRAIN_SPACING;
        if (a > b)
            std::swap(a, b);
        for (float k = std::floor(a) + 1; k < b; k += 1) {
            float s = (origin + k * TERRAIN_SPACING - start) / delta;
            if (s > lo && s < hi)
                breaks->push_back(s);
        }
    };
    family(x0, dx, g.rect.x0);
    family(y0, dy, g.rect.y1);
    family(x0 - y0, dx - dy, g.rect.x0 - g.rect.y1);
    breaks->push_back(hi);
    std::sort(breaks->begin(), breaks->end());
}

// The first place where the segment from a to b goes from above the ground
// to on or below it, as a fraction of the segment.
bool SegmentHit(const Ground &g, const MathVec3 &a, const MathVec3 &b, float *fraction) {
    std::vector<float> breaks;
    SegmentBreaks(g, a.x, a.y, b.x, b.y, &breaks);
    float prevS = 0, prevG = 0;
    bool have = false;
    for (float s : breaks) {
        GroundSample gs;
        float x = a.x + s * (b.x - a.x), y = a.y + s * (b.y - a.y);
        if (!GroundAt(g, x, y, &gs))
            continue;
        // Positive: below the ground.
        float below = a.z + s * (b.z - a.z) - gs.height;
        if (have && prevG < 0 && below >= 0) {
            *fraction = prevS + (s - prevS) * (-prevG / (below - prevG));
            return true;
        }
        prevS = s;
        prevG = below;
        have = true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Patches.

bool BuildPatch(const Ground &g, float minX, float minY, float maxX, float maxY, HGrGeoset *patch) {
    ASSERT(patch);
    HandleCloseSafe(HandleToRec(*patch));
    *patch = nullptr;
    if (!(minX < maxX) || !(minY < maxY))
        return false;
    float gx0 = (minX - g.rect.x0) / TERRAIN_SPACING, gx1 = (maxX - g.rect.x0) / TERRAIN_SPACING;
    float gy0 = (g.rect.y1 - maxY) / TERRAIN_SPACING, gy1 = (g.rect.y1 - minY) / TERRAIN_SPACING;
    if (gx1 <= 0 || gy1 <= 0 || gx0 >= float(g.dims[0]) || gy0 >= float(g.dims[1]))
        return false;
    uint32_t cx0 = uint32_t(std::max(0.0f, std::floor(gx0)));
    uint32_t cy0 = uint32_t(std::max(0.0f, std::floor(gy0)));
    uint32_t cx1 = uint32_t(std::min(float(g.dims[0]), std::ceil(gx1)));
    uint32_t cy1 = uint32_t(std::min(float(g.dims[1]), std::ceil(gy1)));
    uint32_t w = cx1 - cx0 + 1, h = cy1 - cy0 + 1;
    if (uint64_t(w) * h > 0xFFFF)
        return false;
    std::vector<float> vertices;
    vertices.reserve(size_t(w) * h * 3);
    for (uint32_t y = cy0; y <= cy1; ++y)
        for (uint32_t x = cx0; x <= cx1; ++x) {
            vertices.push_back(g.rect.x0 + float(x) * TERRAIN_SPACING);
            vertices.push_back(g.rect.y1 - float(y) * TERRAIN_SPACING);
            vertices.push_back(g.Sample(x, y) - TERRAIN_PATCH_LIFT);
        }
    std::vector<uint16_t> indices;
    for (uint32_t y = 0; y + 1 < h; ++y)
        for (uint32_t x = 0; x + 1 < w; ++x) {
            auto tl = uint16_t(y * w + x), tr = uint16_t(tl + 1), bl = uint16_t(tl + w), br = uint16_t(bl + 1);
            // The ground's own split, so the patch follows it exactly.
            uint16_t tri[6] = {tl, tr, bl, bl, tr, br};
            indices.insert(indices.end(), tri, tri + 6);
        }
    *patch = GrGeosetCreate(w * h, GR_FVF_POSITION, vertices.data(), uint32_t(indices.size()), indices.data(), 0);
    return *patch != nullptr;
}

// ---------------------------------------------------------------------------
// Straight-line walking.

bool InHole(float x, float y) {
    for (const MapNbHole &hole : s_nb.settings.holes)
        if (x > hole.x0 && x < hole.x1 && y > hole.y0 && y < hole.y1)
            return true;
    return false;
}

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
        float b = fx * ux + fy * uy;
        float c = fx * fx + fy * fy - o.radius * o.radius;
        float disc = b * b - c;
        if (disc < 0)
            continue;
        float s = -b - std::sqrt(disc);
        if (c < 0)
            s = 0;  // already inside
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
        float lo = 0, hi = limit;
        bool miss = false;
        auto slab = [&](float p, float d, float a, float b) {
            if (d == 0) {
                if (!(p > a && p < b))
                    miss = true;
                return;
            }
            float s0 = (a - p) / d, s1 = (b - p) / d;
            if (s0 > s1)
                std::swap(s0, s1);
            lo = std::max(lo, s0);
            hi = std::min(hi, s1);
        };
        slab(x, ux, hole.x0, hole.x1);
        slab(y, uy, hole.y0, hole.y1);
        if (!miss && lo < hi && lo < best)
            best = lo;
    }
    return best;
}

float WalkLength(float x, float y, float ux, float uy, float length) {
    int which;
    float stop = std::min(ObstacleDistance(x, y, ux, uy, length, &which), HoleDistance(x, y, ux, uy, length));
    if (stop < length)
        stop = std::max(0.0f, stop - PATH_STOP_MARGIN);
    return stop;
}

void PutPoint(MapPathPoint *points, uint32_t *count, float x, float y, uint32_t plane) {
    points[(*count)++] = {x, y, plane, 0};
}

}  // namespace

// ---------------------------------------------------------------------------
// Terrain.

uint32_t TerrainBloatTextureFile(uint32_t bytes, const void *data, TArray<uint8_t> *dest) {
    ASSERT(dest);
    s_nb.Record("TerrainBloatTextureFile %u", bytes);
    dest->SetCount(0);
    if (bytes < 4 || !data || (memcmp(data, "DIVU", 4) && memcmp(data, "divu", 4)))
        return 0;
    dest->AddRange(static_cast<const uint8_t *>(data), bytes);
    const uint32_t trailer[3] = {bytes, 0, 0x41545458};
    dest->AddRange(reinterpret_cast<const uint8_t *>(trailer), sizeof trailer);
    return 1;
}

void NbTerrainSetBudget(CTerrain *terrain, uint32_t budget) {
    Checked(terrain);
    ASSERTMSG(budget < MAP_TERRAIN_BUDGETS, "budget < MAP_TERRAIN_BUDGETS");
    s_nb.Record("TerrainSetBudget %u", budget);
    terrain->update.budget = s_budgetUnits[budget];
}

void TerrainSetFlag(CTerrain *terrain, uint32_t on) {
    Checked(terrain);
    s_nb.Record("TerrainSetFlag %u", on);
    if (on)
        terrain->update.flags &= ~TRN_UPDATE_PAUSED;
    else
        terrain->update.flags |= TRN_UPDATE_PAUSED;
}

bool TerrainQueryAltitude(const CTerrain *terrain, const MathVec3 &point, float *altitude, MathVec3 *normal) {
    const Ground g(Checked(terrain));
    ASSERT(altitude);
    s_nb.Record("TerrainQueryAltitude %g %g %g", point.x, point.y, point.z);
    GroundSample gs;
    if (!GroundAt(g, point.x, point.y, &gs))
        return false;
    *altitude = gs.height;
    if (normal)
        *normal = GroundNormal(gs);
    return true;
}

void TerrainGetNormal(const CTerrain *terrain, const MathVec3 &point, float startHeight, MathVec3 *normal) {
    const Ground g(Checked(terrain));
    ASSERT(normal);
    s_nb.Record("TerrainGetNormal %g %g %g", point.x, point.y, startHeight);
    GroundSample gs;
    *normal = GroundAt(g, point.x, point.y, &gs) ? GroundNormal(gs) : MathVec3{0, 0, -1};
}

bool NbTerrainIntersectRay(const CTerrain *terrain, const MathVec3 &start, const MathVec3 &direction, float *distance) {
    const Ground g(Checked(terrain));
    ASSERT(distance);
    s_nb.Record("TerrainIntersectRay %g %g %g %g %g %g %g", start.x, start.y, start.z, direction.x, direction.y,
                direction.z, *distance);
    float limit = std::min(*distance, TERRAIN_RAY_LIMIT);
    float len = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(limit > 0) || !(len > 0))
        return false;
    float scale = limit / len;
    MathVec3 end{start.x + direction.x * scale, start.y + direction.y * scale, start.z + direction.z * scale};
    float fraction;
    if (direction.x == 0 && direction.y == 0) {
        GroundSample gs;
        if (!GroundAt(g, start.x, start.y, &gs) || start.z >= gs.height || end.z < gs.height)
            return false;
        fraction = (gs.height - start.z) / (end.z - start.z);
    } else if (!SegmentHit(g, start, end, &fraction)) {
        return false;
    }
    *distance = fraction * limit;
    return true;
}

bool NbTerrainIntersectSegment(const CTerrain *terrain, const MathVec3 &from, const MathVec3 &to, float *distance) {
    const Ground g(Checked(terrain));
    ASSERT(distance);
    s_nb.Record("TerrainIntersectSegment %g %g %g %g %g %g", from.x, from.y, from.z, to.x, to.y, to.z);
    if (from.x == to.x && from.y == to.y) {
        GroundSample gs;
        if (!GroundAt(g, from.x, from.y, &gs) || from.z >= gs.height || to.z < gs.height)
            return false;
        *distance = (gs.height - from.z) / (to.z - from.z);
        return true;
    }
    return SegmentHit(g, from, to, distance);
}

bool TerrainGetLine(const CTerrain *terrain, const MathVec3 &from, const MathVec3 &to, TArray<MathVec3> *vertices) {
    const Ground g(Checked(terrain));
    ASSERT(vertices);
    s_nb.Record("TerrainGetLine %g %g %g %g", from.x, from.y, to.x, to.y);
    std::vector<float> breaks;
    SegmentBreaks(g, from.x, from.y, to.x, to.y, &breaks);
    bool any = false;
    for (float s : breaks) {
        float x = from.x + s * (to.x - from.x), y = from.y + s * (to.y - from.y);
        GroundSample gs;
        if (!GroundAt(g, x, y, &gs))
            continue;
        vertices->Add(MathVec3{x, y, gs.height});
        any = true;
    }
    return any;
}

MathVec2 *TerrainGetGridSize(MathVec2 *out, uint32_t level) {
    ASSERT(out);
    s_nb.Record("TerrainGetGridSize %u", level);
    switch (level) {
    case 0:
        *out = {TRN_CHUNK_UNITS, TRN_CHUNK_UNITS};
        break;
    case 1:
        *out = {TERRAIN_SPACING, TERRAIN_SPACING};
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'element'");
        *out = {0, 0};
        break;
    }
    return out;
}

bool TerrainGetTileCoord(const CTerrain *terrain, const MathVec3 &point, uint32_t coord[2]) {
    const Ground g(Checked(terrain));
    ASSERT(coord);
    s_nb.Record("TerrainGetTileCoord %g %g", point.x, point.y);
    float gx = std::floor((point.x - g.rect.x0) / TERRAIN_SPACING);
    float gy = std::floor((g.rect.y1 - point.y) / TERRAIN_SPACING);
    if (!(gx >= 0 && gy >= 0 && gx < float(g.dims[0]) && gy < float(g.dims[1])))
        return false;
    coord[0] = uint32_t(gx);
    coord[1] = uint32_t(gy);
    return true;
}

uint32_t TerrainGetTileType(const CTerrain *terrain, const uint32_t coord[2]) {
    const Ground g(Checked(terrain));
    ASSERT(coord);
    s_nb.Record("TerrainGetTileType %u %u", coord[0], coord[1]);
    if (coord[0] >= g.dims[0] || coord[1] >= g.dims[1])
        return 0;
    return TrnMapGetSurface(terrain, coord[0], coord[1]);
}

const uint32_t *TerrainGetTileList(const CTerrain *terrain, uint32_t *count) {
    Checked(terrain);
    ASSERTMSG(count, "count");
    s_nb.Record("TerrainGetTileList");
    return TrnMapGetTileSurfaces(terrain, count);
}

const uint16_t *TerrainGetTextureList(const CTerrain *terrain, uint32_t *count) {
    Checked(terrain);
    ASSERT(count);
    s_nb.Record("TerrainGetTextureList");
    *count = terrain->tex.tileColors.Count();
    return terrain->tex.tileColors.Ptr();
}

void TerrainGetLightColor(const CTerrain *terrain, const uint32_t coord[2], uint8_t colour[4]) {
    Checked(terrain);
    ASSERTMSG(coord[0] < terrain->dims[0] && coord[1] < terrain->dims[1],
              "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    s_nb.Record("TerrainGetLightColor %u %u", coord[0], coord[1]);
    const void *cell = MapTiledGridAt(terrain->mapMgr.intensity, coord[0], coord[1]);
    const uint8_t intensity = *static_cast<const uint8_t *>(cell);
    colour[0] = colour[1] = colour[2] = intensity;
    colour[3] = 0xFF;
}

MapTileRect *TerrainGetVertexRect(MapTileRect *out, const CTerrain *terrain) {
    ASSERT(out);
    const Ground g(Checked(terrain));
    s_nb.Record("TerrainGetVertexRect");
    *out = {0, 0, g.dims[0] + 1, g.dims[1] + 1};
    return out;
}

uint32_t TerrainGetVertices(const CTerrain *terrain, const MapTileRect &rect, uint32_t level,
                            const MapTileRect *vertexRect, float *heights, uint32_t *count) {
    const Ground g(Checked(terrain));
    ASSERTMSG(vertexRect, "vertexRect");
    ASSERT(count);
    s_nb.Record("TerrainGetVertices %u %u %u %u %u", rect.x0, rect.y0, rect.x1, rect.y1, level);
    *count = 0;
    if (level >= 31)
        return 0;
    uint32_t step = 1u << level;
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

bool TerrainBuildDiscPatch(const CTerrain *terrain, const float disc[3], HGrGeoset *patch) {
    const Ground g(Checked(terrain));
    ASSERT(disc);
    s_nb.Record("TerrainBuildDiscPatch %g %g %g", disc[0], disc[1], disc[2]);
    float r = disc[2];
    if (!(r > 0)) {
        ASSERT(patch);
        HandleCloseSafe(HandleToRec(*patch));
        *patch = nullptr;
        return false;
    }
    return BuildPatch(g, disc[0] - r, disc[1] - r, disc[0] + r, disc[1] + r, patch);
}

bool TerrainBuildQuadPatch(const CTerrain *terrain, const MathVec2 corners[4], HGrGeoset *patch) {
    const Ground g(Checked(terrain));
    ASSERT(corners);
    s_nb.Record("TerrainBuildQuadPatch %g %g %g %g %g %g %g %g", corners[0].x, corners[0].y, corners[1].x, corners[1].y,
                corners[2].x, corners[2].y, corners[3].x, corners[3].y);
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, corners[i].x);
        maxX = std::max(maxX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxY = std::max(maxY, corners[i].y);
    }
    return BuildPatch(g, minX, minY, maxX, maxY, patch);
}

// ---------------------------------------------------------------------------
// Path.

CPath *PathCreate(const uint32_t masked[4], uint32_t startCount, const MathVec2 *startPoints) {
    ASSERT(!startCount || startPoints);
    s_nb.Record("PathCreate %u", startCount);
    auto *path = new CPath;
    ++s_live;
    if (masked)
        memcpy(path->masked, masked, sizeof path->masked);
    path->startPoints.assign(startPoints, startPoints + startCount);
    return path;
}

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

uint32_t PathBloat(uint8_t paramsVersion, const MapParams *, uint32_t paramFlags, uint32_t bytes, const void *data,
                   CTerrain *terrain, CProps *props, CZones *zones, MapCollision *collision, MsProgress *,
                   TArray<uint8_t> *dest) {
    s_nb.Record("PathBloat %u %#x %u %d %d %d %d", paramsVersion, paramFlags, bytes, terrain ? 1 : 0, props ? 1 : 0,
                zones ? 1 : 0, collision ? 1 : 0);
    return ChunkCopy(MAP_ELEMENT_PATH, bytes, data, dest);
}

void PathDestroy(CPath *path) {
    s_nb.Record("PathDestroy");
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

uint32_t PathGetPlane(const CPath *path, uint32_t propIndex, uint32_t layer) {
    ASSERT(path);
    s_nb.Record("PathGetPlane %u %u", propIndex, layer);
    // One plane per prop: its walkable layer (layer 0 here).
    if (layer != 0 || propIndex + 1 >= PATH_PLANES)
        return 0;
    return propIndex + 1;
}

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

void PathPlaneDisable(CPath *path, uint32_t plane) {
    ASSERT(path);
    s_nb.Record("PathPlaneDisable %u", plane);
    if (plane < PATH_PLANES)
        path->planes[plane] |= 1;
}

void PathPlaneEnable(CPath *path, uint32_t plane) {
    ASSERT(path);
    s_nb.Record("PathPlaneEnable %u", plane);
    if (plane < PATH_PLANES)
        path->planes[plane] &= uint8_t(~1u);
}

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
    float walked = length > 0 ? WalkLength(start.x, start.y, unitDirection.x, unitDirection.y, length) : 0.0f;
    PutPoint(points, count, start.x + unitDirection.x * walked, start.y + unitDirection.y * walked, start.plane);
}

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
    float factor = std::max(1.0f, s_nb.settings.pathFactor);
    if (straight * factor > searchLimit)
        return;
    if (factor > 1.0f && straight > 0) {
        if (maxPoints < 2)
            return;
        // A detour through a point beside the middle: two equal legs
        // summing to the straight length times the factor.
        float leg = straight * factor * 0.5f;
        float side = std::sqrt(std::max(0.0f, leg * leg - straight * straight * 0.25f));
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
        if (o.x + o.radius < bounds.x0 || o.x - o.radius > bounds.x1 || o.y + o.radius < bounds.y0 ||
            o.y - o.radius > bounds.y1)
            continue;
        const float dx = point.x - o.x, dy = point.y - o.y;
        const float r = distance + o.radius;
        const float c = dx * dx + dy * dy - r * r;
        const float b = dx * direction.x + dy * direction.y;
        if (a == 0 || b >= 0)
            continue;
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
    return best;
}

bool PathIsPointWalkable(const CPath *path, const MapParams *params, const MapPoint &point) {
    ASSERT(path);
    s_nb.Record("PathIsPointWalkable %g %g %u", point.x, point.y, point.plane);
    if (params && !(point.x >= params->x0 && point.x <= params->x1 && point.y >= params->y0 && point.y <= params->y1))
        return false;
    return !InHole(point.x, point.y) && !UnderObstacle(point.x, point.y);
}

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
    ASSERT(s_live);
    --s_live;
    delete engine;
}

bool PathEngineHasMesh(const CPathEngine *engine) {
    ASSERT(engine);
    s_nb.Record("PathEngineHasMesh");
    return s_nb.settings.pathEngineMesh;
}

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

void NbTerrainSetLodScale(CTerrain *terrain, float scale) {
    s_nb.Record("TerrainSetLodScale %g", scale);
    s_lodScale = std::max(scale, TERRAIN_MIN_LOD_SCALE);
    // Every chunk's detail is evaluated again on the next pass.
    if (terrain)
        Checked(terrain)->update.flags |= TRN_UPDATE_DIRTY;
}

void NbTerrainUpdate(CTerrain *terrain, const MathVec3 &eye, const MathVec3 &target, uint32_t rebuild) {
    Checked(terrain);
    s_nb.Record("TerrainUpdate %g %g %g %g %g %g %u", eye.x, eye.y, eye.z, target.x, target.y, target.z, rebuild);
}

void TerrainSetLight(CTerrain *terrain, const uint8_t colour1[3], float intensity1, const uint8_t colour2[3],
                     float intensity2, const MathVec3 &sunDirection) {
    Checked(terrain);
    s_nb.Record("TerrainSetLight %u %u %u %g %u %u %u %g %g %g %g", colour1[0], colour1[1], colour1[2], intensity1,
                colour2[0], colour2[1], colour2[2], intensity2, sunDirection.x, sunDirection.y, sunDirection.z);
}

void TerrainRenderGather(CTerrain *terrain, uint32_t pass, TArray<HGrModel> *models) {
    Checked(terrain);
    ASSERTMSG(models, "models");
    s_nb.Record("TerrainRenderGather %u", pass);
}

void TerrainShowOverview(CTerrain *terrain, uint32_t on) {
    Checked(terrain);
    s_nb.Record("TerrainShowOverview %u", on);
    TrnTexSetDisplayMode(terrain, on ? 1 : 0);
}

void TerrainSetOverviewTexture(CTerrain *terrain, HGrTexture texture) {
    Checked(terrain);
    s_nb.Record("TerrainSetOverviewTexture %s", texture ? "1" : "0");
    TrnTexSetOverlay(terrain, texture);
}

void PathToggleDebug(CPath *path, uint32_t colour) {
    ASSERTMSG(path, "path");
    path->debug = !path->debug;
    if (path->debug)
        s_nb.Record("PathToggleDebug on %08X", colour);
    else
        s_nb.Record("PathToggleDebug off");
}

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
    tileMap->SetCount(0);
    const size_t want = size_t(tileDims[0]) * tileDims[1];
    for (size_t i = 0; i < want; ++i)
        tileMap->Add(i < s_nb.settings.coverage.size() ? s_nb.settings.coverage[i] : 0);
}

float MapNbTerrainGetLodScale() {
    return s_lodScale;
}
