// The ground under characters and placed models: the altitude and normal
// under a circle, on the full-resolution cells or on the triangulation
// currently drawn, and the small conversions between world positions and
// samples.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnquery.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr float D = float(XY_DIST);

// The square root of a value that is not negative, as the library's but
// without its call for errno on the way.
inline float Root(float v) {
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v)));
#else
    return std::sqrt(v);
#endif
}

// MathFastInvSqrt's table, read back once so that the triangle test looks it
// up inline with the same results.
struct InvSqrtTable {
    uint32_t q[256];
    InvSqrtTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            float f = std::bit_cast<float>(0x3F000000u | i << 16);
            MathFastInvSqrt(&f);
            q[i] = std::bit_cast<uint32_t>(f) + (0x3Fu << 23) - 0x5E800000u;
        }
    }
};
const InvSqrtTable s_invSqrt;

inline float FastInvSqrt(float v) {
    const uint32_t a = std::bit_cast<uint32_t>(v);
    return std::bit_cast<float>(s_invSqrt.q[(a >> 16) & 0xFF] - ((a >> 24) << 23) + 0x5E800000u);
}

// The cells and chunks a circle's bounding square covers, clipped to the
// terrain.
struct Cover {
    float r;
    MapTileRect cells, chunks;
};

bool CoverCircle(const CTerrain *terrain, const MathCircle &circle, Cover *cover) {
    const MapRect &w = terrain->worldRect;
    const float r = std::max(circle.radius, 1.0f);
    const float left = std::max(circle.x - r, w.x0), right = std::min(circle.x + r, w.x1);
    const float bottom = std::max(circle.y - r, w.y0), top = std::min(circle.y + r, w.y1);
    // Written so that a centre that is not a number misses too.
    if (!(left < right) || !(bottom < top))
        return false;
    cover->r = r;
    cover->cells.x0 = MathFloorUnsigned((left - w.x0) / D);
    cover->cells.y0 = MathFloorUnsigned((w.y1 - top) / D);
    cover->cells.x1 = MathCeilUnsigned((right - w.x0) / D);
    cover->cells.y1 = MathCeilUnsigned((w.y1 - bottom) / D);
    cover->chunks.x0 = cover->cells.x0 / CHUNK_SIZE;
    cover->chunks.y0 = cover->cells.y0 / CHUNK_SIZE;
    cover->chunks.x1 = (cover->cells.x1 + CHUNK_SIZE - 1) / CHUNK_SIZE;
    cover->chunks.y1 = (cover->cells.y1 + CHUNK_SIZE - 1) / CHUNK_SIZE;
    return true;
}

// A sample relative to the circle's centre with its squared distance from
// the centre in the plane, which every edge of the sample reads.
struct RelPoint {
    MathVec3 p;
    float d2;
};

RelPoint MakeRelPoint(const MathVec3 &p) {
    return {p, p.x * p.x + p.y * p.y};
}

// z of (b − a) × (p − a): not above 0 on the inside of a clockwise triangle.
float Side(float ax, float ay, float bx, float by, float px, float py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool InsideTriangle(const MathVec3 &a, const MathVec3 &b, const MathVec3 &c, float px, float py) {
    return Side(a.x, a.y, b.x, b.y, px, py) <= 0 && Side(b.x, b.y, c.x, c.y, px, py) <= 0 &&
           Side(c.x, c.y, a.x, a.y, px, py) <= 0;
}

// One edge against the circle: the lowest z where it lies in the disc.
[[gnu::always_inline]] inline bool EdgeStep(const RelPoint &sp, const RelPoint &ep, float r2, float *best) {
    const MathVec3 &s = sp.p, &e = ep.p;
    const MathVec3 d{e.x - s.x, e.y - s.y, e.z - s.z};
    const bool sInside = sp.d2 < r2, eInside = ep.d2 < r2;
    if (sInside && eInside) {
        *best = std::min(*best, std::min(s.z, s.z + d.z));
        return true;
    }
    // An end inside the disc counts as well as the crossing: a peak under a
    // small circle is the highest ground there.
    if (sInside)
        *best = std::min(*best, s.z);
    if (eInside)
        *best = std::min(*best, s.z + d.z);
    const float a = d.x * d.x + d.y * d.y;
    const float b = 2.0f * (s.x * d.x + s.y * d.y);
    const float c = sp.d2 - r2;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0)
        return sInside || eInside;
    const float q = Root(disc);
    if (a == 0) {
        const float t = 2.0f * c / ((b > 0 ? -q : q) - b);
        if (t >= 0.0f && t <= 1.0f) {
            *best = std::min(*best, s.z + t * d.z);
            return true;
        }
        return sInside || eInside;
    }
    // The roots' numerators over 2a: test the range before dividing, and
    // divide only for the root that lies higher (z is linear in t).
    const float twoA = 2.0f * a, n1 = -b - q, n2 = q - b;
    const bool in1 = n1 >= 0.0f && n1 <= twoA, in2 = n2 >= 0.0f && n2 <= twoA;
    if (!in1 && !in2)
        return sInside || eInside;
    const float n = in1 && (!in2 || d.z >= 0) ? n1 : n2;
    *best = std::min(*best, s.z + n / twoA * d.z);
    return true;
}

MathVec3 RawNormal(const MathVec3 &a, const MathVec3 &b, const MathVec3 &c) {
    const MathVec3 u{c.x - b.x, c.y - b.y, c.z - b.z};
    const MathVec3 v{a.x - b.x, a.y - b.y, a.z - b.z};
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

// Inlined into the cell walk: the calls cost as much as the arithmetic.
[[gnu::always_inline]] inline bool AltitudeTriangle(TrnAltitudeQuery *query, const RelPoint &ap, const RelPoint &bp,
                                                    const RelPoint &cp) {
    const MathVec3 &a = ap.p, &b = bp.p, &c = cp.p;
    const float r = query->r, r2 = r * r;
    float best = INFINITY;
    bool edgeHit = EdgeStep(ap, bp, r2, &best);
    edgeHit |= EdgeStep(bp, cp, r2, &best);
    edgeHit |= EdgeStep(cp, ap, r2, &best);
    bool planeStep = true;
    if (!edgeHit) {
        if (ap.d2 < r2 || bp.d2 < r2 || cp.d2 < r2) {
            if (query->flags & TRN_ALTITUDE_HEIGHT)
                query->altitude = std::min(query->altitude, std::min(a.z, std::min(b.z, c.z)));
            planeStep = false;
        } else if (!InsideTriangle(a, b, c, 0, 0)) {
            return false;
        }
    }
    const MathVec3 n = RawNormal(a, b, c);
    if (planeStep && (query->flags & TRN_ALTITUDE_HEIGHT)) {
        query->altitude = std::min(query->altitude, best);
        if (n.x == 0 && n.y == 0) {
            query->altitude = std::min(query->altitude, a.z);
        } else {
            // The plane's lowest z on the circle lies along its slope; where
            // and how low does not depend on the normal's length.
            const float slope = Root(n.x * n.x + n.y * n.y);
            const float sign = n.z > 0 ? 1.0f : -1.0f;
            const float z = (n.x * a.x + n.y * a.y + n.z * a.z - sign * r * slope) / n.z;
            const float px = sign * r * n.x / slope, py = sign * r * n.y / slope;
            if (!edgeHit || InsideTriangle(a, b, c, px, py))
                query->altitude = std::min(query->altitude, z);
        }
    }
    if (query->flags & TRN_ALTITUDE_NORMAL) {
        const float f = FastInvSqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        query->normalSum.x += n.x * f;
        query->normalSum.y += n.y * f;
        query->normalSum.z += n.z * f;
    }
    return true;
}

// The two triangles of every cell of `cells` inside chunk (cx, cy). Each
// sample is read and placed once: the rows of samples above and below the
// cells being tested roll down the chunk.
void TestChunkCells(const CTerrain *terrain, const MathCircle &circle, const MapTileRect &cells, uint32_t cx,
                    uint32_t cy, TrnAltitudeQuery *query, bool *hit) {
    const uint32_t j0 = std::max(cells.y0, cy * CHUNK_SIZE), j1 = std::min(cells.y1, cy * CHUNK_SIZE + CHUNK_SIZE);
    const uint32_t i0 = std::max(cells.x0, cx * CHUNK_SIZE), i1 = std::min(cells.x1, cx * CHUNK_SIZE + CHUNK_SIZE);
    if (i0 >= i1 || j0 >= j1)
        return;
    const float r2 = query->r * query->r;
    const float x0 = terrain->worldRect.x0, y1 = terrain->worldRect.y1;
    RelPoint rows[2][CHUNK_SIZE + 1];
    auto fill = [&](RelPoint *row, uint32_t j) {
        const float y = y1 - D * float(j) - circle.y;
        for (uint32_t i = i0; i <= i1; ++i)
            row[i - i0] = MakeRelPoint({x0 + D * float(i) - circle.x, y, TrnSampleHeight(terrain, i, j)});
    };
    fill(rows[0], j0);
    bool any = false;
    for (uint32_t j = j0; j < j1; ++j) {
        const RelPoint *upper = rows[(j - j0) & 1];
        RelPoint *lower = rows[(j - j0 + 1) & 1];
        fill(lower, j + 1);
        const float top = upper[0].p.y, bottom = top - D;
        const float dy = top < 0 ? top : bottom > 0 ? bottom : 0.0f;
        for (uint32_t k = 0; k < i1 - i0; ++k) {
            // A cell wholly apart from the disc holds no touching triangle.
            const float left = upper[k].p.x, right = left + D;
            const float dx = left > 0 ? left : right < 0 ? right : 0.0f;
            if (dx * dx + dy * dy > r2)
                continue;
            any |= AltitudeTriangle(query, upper[k], upper[k + 1], lower[k]);
            any |= AltitudeTriangle(query, upper[k + 1], lower[k + 1], lower[k]);
        }
    }
    *hit |= any;
}

// ---------------------------------------------------------------------------
// The drawn triangulation of one chunk.

struct LodWalk {
    const CTerrain *terrain;
    const TrnChunk *chunk;
    const MathCircle *circle;
    TrnAltitudeQuery *query;
    uint16_t *leaves;  // query stack 0
    uint16_t *stack;   // query stack 1
    bool hit;
};

constexpr uint32_t STACK_ENTRIES = TRN_STACK_BYTES / sizeof(uint16_t);

// Local sample (x, y) of the chunk relative to the circle's centre.
MathVec3 RelLocal(const LodWalk &w, uint32_t x, uint32_t y) {
    return {w.chunk->origin[0] + D * float(x) - w.circle->x, w.chunk->origin[1] - D * float(y) - w.circle->y,
            TrnSampleHeight(w.terrain, w.chunk->coord[0] * CHUNK_SIZE + x, w.chunk->coord[1] * CHUNK_SIZE + y)};
}

// 0: the box lies apart from the disc; 1: it overlaps; 2: all of it is inside.
uint32_t BoxAgainstDisc(const LodWalk &w, uint32_t box) {
    const float r2 = w.query->r * w.query->r;
    const float x0 = w.chunk->origin[0] + D * float(s_boxOrigin[box].x) - w.circle->x;
    const float y1 = w.chunk->origin[1] - D * float(s_boxOrigin[box].y) - w.circle->y;
    const float side = D * float(s_boxSize[box]);
    const float x1 = x0 + side, y0 = y1 - side;
    uint32_t inside = 0;
    for (float x : {x0, x1})
        for (float y : {y0, y1})
            inside += x * x + y * y < r2;
    if (inside == 4)
        return 2;
    if (inside)
        return 1;
    const float cx = std::clamp(0.0f, x0, x1), cy = std::clamp(0.0f, y0, y1);
    return cx * cx + cy * cy <= r2 ? 1 : 0;
}

void SettleBox(LodWalk *w, uint32_t box) {
    if (!(w->query->flags & TRN_ALTITUDE_HEIGHT))
        return;
    float z;
    if (box >= TRN_SPLITTABLE_BOXES) {
        const uint32_t x = uint32_t(s_boxOrigin[box].x), y = uint32_t(s_boxOrigin[box].y);
        z = std::min(std::min(RelLocal(*w, x, y).z, RelLocal(*w, x + 1, y).z),
                     std::min(RelLocal(*w, x, y + 1).z, RelLocal(*w, x + 1, y + 1).z));
    } else {
        const TrnPoint &p = s_vertCoords[w->chunk->m_peakField[box]];
        z = RelLocal(*w, uint32_t(p.x), uint32_t(p.y)).z;
    }
    w->query->altitude = std::min(w->query->altitude, z);
    w->hit = true;
}

void WalkLeaf(LodWalk *w, uint32_t box) {
    const TrnBoxState *state = w->chunk->drawnBoxes;
    const uint32_t s = uint32_t(s_boxSize[box]);
    const TrnTriView view{state->triBits, uint32_t(s_boxTriBitOffset[box]), 4 * s * s};
    const TrnPoint &origin = s_boxOrigin[box];
    auto corner = [&](int32_t vertex) {
        const TrnPoint &p = s_vertCoords[vertex];
        return RelLocal(*w, uint32_t(origin.x) + uint32_t(p.x) * s / CHUNK_SIZE,
                        uint32_t(origin.y) + uint32_t(p.y) * s / CHUNK_SIZE);
    };
    uint32_t top = 0;
    w->stack[top++] = 1;
    w->stack[top++] = 0;
    while (top) {
        const uint32_t t = w->stack[--top];
        const TrnTriVerts &v = s_triVerts[t];
        const MathVec3 a = corner(v.apex), b = corner(v.first), c = corner(v.second);
        if (IsTriSplit(view, t)) {
            TrnAltitudeQuery contact = *w->query;
            contact.flags = 0;
            if (TrnAltitudeTriangle(&contact, a, b, c)) {
                ASSERT(top + 2 <= STACK_ENTRIES);
                w->stack[top++] = uint16_t(2 * t + 3);
                w->stack[top++] = uint16_t(2 * t + 2);
            }
        } else {
            w->hit |= TrnAltitudeTriangle(w->query, a, b, c);
        }
    }
}

void WalkDrawnMesh(LodWalk *w) {
    const TrnBoxState *state = w->chunk->drawnBoxes;
    uint32_t leafCount = 0;
    if (!TrnBoxIsSplit(state, 0)) {
        w->leaves[leafCount++] = 0;
    } else {
        uint32_t top = 0;
        for (uint32_t b = 4; b >= 1; --b)
            w->stack[top++] = uint16_t(b);
        while (top) {
            const uint32_t box = w->stack[--top];
            const uint32_t against = BoxAgainstDisc(*w, box);
            if (against == 2) {
                SettleBox(w, box);
            } else if (against == 1) {
                if (TrnBoxIsSplit(state, box)) {
                    ASSERT(top + 4 <= STACK_ENTRIES);
                    for (uint32_t c = 4; c >= 1; --c)
                        w->stack[top++] = uint16_t(4 * box + c);
                } else {
                    ASSERT(leafCount < STACK_ENTRIES);
                    w->leaves[leafCount++] = uint16_t(box);
                }
            }
        }
    }
    for (uint32_t i = 0; i < leafCount; ++i)
        WalkLeaf(w, w->leaves[i]);
}

void Finish(const CTerrain *terrain, TrnAltitudeQuery *query, bool *hit, float *altitude, MathVec3 *normal) {
    if (normal) {
        if (*hit) {
            MathVec3 &n = query->normalSum;
            float f = n.x * n.x + n.y * n.y + n.z * n.z;
            MathFastInvSqrt(&f);
            *normal = {n.x * f, n.y * f, n.z * f};
        } else {
            *normal = {0, 0, 0};
        }
    }
    if (!altitude)
        return;
    if (query->altitude > 0 && (terrain->mapFlags & 0x01)) {
        query->altitude = 0;
        if (normal)
            *normal = {0, 0, -1};
        *hit = true;
    } else if (!*hit) {
        query->altitude = 0;
    }
    *altitude = query->altitude;
}

}  // namespace

bool TrnAltitudeTriangle(TrnAltitudeQuery *query, const MathVec3 &a, const MathVec3 &b, const MathVec3 &c) {
    return AltitudeTriangle(query, MakeRelPoint(a), MakeRelPoint(b), MakeRelPoint(c));
}

bool TerrainQueryAltitude(const CTerrain *terrain, const MathCircle &circle, float *altitude, MathVec3 *normal) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(circle.radius >= 0, "circle.radius >= 0");
    Cover cover;
    if (!CoverCircle(terrain, circle, &cover)) {
        if (altitude)
            *altitude = 0;
        if (normal)
            *normal = {0, 0, 0};
        return false;
    }
    TrnAltitudeQuery query{cover.r, 0, INFINITY, {0, 0, 0}};
    if (altitude)
        query.flags |= TRN_ALTITUDE_HEIGHT;
    if (normal)
        query.flags |= TRN_ALTITUDE_NORMAL;
    bool hit = false;
    for (uint32_t cy = cover.chunks.y0; cy < cover.chunks.y1; ++cy)
        for (uint32_t cx = cover.chunks.x0; cx < cover.chunks.x1; ++cx)
            TestChunkCells(terrain, circle, cover.cells, cx, cy, &query, &hit);
    Finish(terrain, &query, &hit, altitude, normal);
    return hit;
}

bool TerrainQueryAltitudeLod(CTerrain *terrain, const MathCircle &circle, float *altitude) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERTMSG(circle.radius >= 0, "circle.radius >= 0");
    ASSERT(altitude);
    Cover cover;
    if (!CoverCircle(terrain, circle, &cover)) {
        *altitude = 0;
        return false;
    }
    TrnAltitudeQuery query{cover.r, TRN_ALTITUDE_HEIGHT, INFINITY, {0, 0, 0}};
    bool hit = false;
    TrnStackAlloc(0);
    TrnStackAlloc(1);
    LodWalk walk{terrain, nullptr, &circle, &query, static_cast<uint16_t *>(TrnStackGet(0)),
                 static_cast<uint16_t *>(TrnStackGet(1)), false};
    for (uint32_t cy = cover.chunks.y0; cy < cover.chunks.y1; ++cy) {
        for (uint32_t cx = cover.chunks.x0; cx < cover.chunks.x1; ++cx) {
            TrnChunk *chunk = TrnUpdateLiveChunk(terrain, cx, cy);
            if (chunk)
                TrnUpdateSettleChunk(terrain, chunk, 3);
            if (!TrnChunkHasMesh(chunk)) {
                TestChunkCells(terrain, circle, cover.cells, cx, cy, &query, &hit);
                continue;
            }
            walk.chunk = chunk;
            walk.hit = false;
            WalkDrawnMesh(&walk);
            hit |= walk.hit;
        }
    }
    TrnStackFree(1);
    TrnStackFree(0);
    Finish(terrain, &query, &hit, altitude, nullptr);
    return hit;
}

bool TerrainNearestSample(const CTerrain *terrain, const MathVec2 &point, int32_t coord[2]) {
    ASSERT(terrain);
    ASSERTMSG(coord, "coord");
    const float dx = point.x - terrain->worldRect.x0, dy = terrain->worldRect.y1 - point.y;
    const float half = D / 2;
    if (!(dx >= -half) || !(dy >= -half) || !(dx < TRN_CHUNK_UNITS * float(terrain->gridDims[0]) + half) ||
        !(dy < TRN_CHUNK_UNITS * float(terrain->gridDims[1]) + half))
        return false;
    coord[0] = MathRound(dx / D);
    coord[1] = MathRound(dy / D);
    return true;
}

bool TerrainVertexRect(const CTerrain *terrain, const MapRect &worldRect, uint32_t alignment, MapTileRect *vertexRect,
                       uint32_t centre[2], int32_t size[2]) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(vertexRect, "vertexRect");
    ASSERTMSG(worldRect.x1 >= worldRect.x0, "worldRect.x1 >= worldRect.x0");
    ASSERTMSG(worldRect.y1 >= worldRect.y0, "worldRect.y1 >= worldRect.y0");
    ASSERTMSG(MathBitCount(alignment) == 1, "MathBitCount(alignment) == 1");
    const MapRect &w = terrain->worldRect;
    const float hx = (worldRect.x1 - worldRect.x0) / 2, hy = (worldRect.y1 - worldRect.y0) / 2;
    const float cx = D * float(MathRound((worldRect.x0 + hx) / D));
    const float cy = D * float(MathRound((worldRect.y0 + hy) / D));
    if (size) {
        size[0] = MathRound((cx + hx) / D) - MathRound((cx - hx) / D) + 1;
        size[1] = MathRound((cy + hy) / D) - MathRound((cy - hy) / D) + 1;
    }
    if (centre) {
        // Signed: a rectangle may be centred off the terrain's west or north
        // edge and still cover some of it.
        centre[0] = uint32_t(MathRound((cx - w.x0) / D));
        centre[1] = uint32_t(MathRound((w.y1 - cy) / D));
    }
    const float left = std::max(cx - hx, w.x0), right = std::min(cx + hx, w.x1);
    const float bottom = std::max(cy - hy, w.y0), top = std::min(cy + hy, w.y1);
    if (!(left <= right) || !(bottom <= top)) {
        // Wholly off the terrain: nothing to round into samples.
        *vertexRect = MapTileRect{0, 0, 0, 0};
        return false;
    }
    MapTileRect r{MathRoundUnsigned((left - w.x0) / D), MathRoundUnsigned((w.y1 - top) / D),
                  MathRoundUnsigned((right - w.x0) / D) + 1, MathRoundUnsigned((w.y1 - bottom) / D) + 1};
    if (alignment > 1) {
        r.x0 &= ~(alignment - 1);
        r.y0 &= ~(alignment - 1);
        r.x1 = std::min(uint32_t(MathNextMultiplePow2(r.x1, alignment)), terrain->dims[0]);
        r.y1 = std::min(uint32_t(MathNextMultiplePow2(r.y1, alignment)), terrain->dims[1]);
    }
    *vertexRect = r;
    return r.x0 < r.x1 && r.y0 < r.y1;
}

void TerrainGetCellSize(float out[2], int32_t element) {
    switch (element) {
    case 0:
        out[0] = out[1] = TRN_CHUNK_UNITS;
        break;
    case 1:
        out[0] = out[1] = D;
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'element'");
        out[0] = out[1] = 0;
        break;
    }
}

MapTileRect *TerrainGetVertexRectAll(MapTileRect *out, const CTerrain *terrain) {
    ASSERT(out && terrain);
    *out = MapTileRect{0, 0, terrain->dims[0] + 1, terrain->dims[1] + 1};
    return out;
}

bool TerrainIsPointLit(const CTerrain *terrain, const MathVec2 &point) {
    ASSERT(terrain);
    const MapRect &w = terrain->worldRect;
    if (!(point.x >= w.x0 && point.x < w.x1 && point.y >= w.y0 && point.y < w.y1))
        return false;
    const float u = (point.x - w.x0) / TRN_CHUNK_UNITS, v = (w.y1 - point.y) / TRN_CHUNK_UNITS;
    const uint32_t cx = MathFloorUnsigned(u), cy = MathFloorUnsigned(v);
    if (cx >= terrain->gridDims[0] || cy >= terrain->gridDims[1])
        return false;
    uint32_t level = 0;
    HGrTexture lightMap = TrnTexGetLightMap(terrain, cx * CHUNK_SIZE, cy * CHUNK_SIZE, &level);
    if (!lightMap)
        return false;
    // A chunk not textured yet reads as level 0.
    const int32_t textureLevel = std::max(int32_t(level), 0);
    const uint32_t mip = textureLevel > 1 ? 0 : uint32_t(2 - textureLevel);
    const uint32_t alpha = GrTextureSampleAlpha(lightMap, ImgUv{u - float(cx), v - float(cy)}, mip);
    HandleClose(HandleToRec(lightMap));
    return alpha == 255;
}

MapRect *TrnRectIntersect(MapRect *out, const MapRect &a, const MapRect &b) {
    ASSERT(out);
    const MapRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    *out = r;
    return out;
}
