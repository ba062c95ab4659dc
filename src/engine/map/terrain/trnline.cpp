// Straight lines over the terrain: where a ray or segment first meets the
// stored height field (picking, sight), and the polyline that follows the
// drawn surface along a 2-D segment (lines drawn on the ground).
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/services/gridwalk.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float D = float(XY_DIST);
constexpr float MAX_RAY = 40000.0f;

TArray<MathVec3> s_lineVertices;

GridWalkRect WalkRect(const MapRect &r) {
    return {r.x0, r.y0, r.x1, r.y1};
}

// ---------------------------------------------------------------------------
// Intersection with the stored heights.

struct Segment {
    MathVec3 s, e, d, u;  // start, end, end − start, unit direction
    float minimum;
};

// Only surfaces seen from above count: a plane facing away is no hit.
bool SegmentPlane(const MathPlane &plane, const Segment &seg, float *fraction) {
    const MathVec3 &n = plane.normal;
    if (n.x * seg.u.x + n.y * seg.u.y + n.z * seg.u.z > 0)
        return false;
    const float e = n.x * seg.s.x + n.y * seg.s.y + n.z * seg.s.z + plane.d;
    const float g = n.x * seg.e.x + n.y * seg.e.y + n.z * seg.e.z + plane.d;
    if ((e > 0 && g > 0) || (e < 0 && g < 0))
        return false;
    const float f = e == g ? 0.0f : e / (e - g);
    if (!(f >= seg.minimum))
        return false;
    *fraction = f;
    return true;
}

bool TrnIntervalsOverlap(float a, float b, float lo, float hi) {
    return std::max(std::min(a, b), lo) <= std::min(std::max(a, b), hi);
}

bool TrnIntersectChunk(const CTerrain *terrain, uint32_t cx, uint32_t cy, const Segment &seg, float *fraction) {
    TrnChunkBox box;
    TrnMapGetChunkBox(terrain, cx, cy, &box);
    if (!TrnIntervalsOverlap(seg.s.x, seg.e.x, box.x0, box.x1) || !TrnIntervalsOverlap(seg.s.y, seg.e.y, box.y0, box.y1) ||
        !TrnIntervalsOverlap(seg.s.z, seg.e.z, box.minZ, box.maxZ))
        return false;
    GridWalker walker;
    GridWalkInit(&walker, {box.x0, box.y0, box.x1, box.y1}, CHUNK_SIZE, CHUNK_SIZE);
    if (!GridWalkBegin(&walker, {seg.s.x, seg.s.y}, {seg.e.x, seg.e.y}))
        return false;
    do {
        GridWalkRect cell;
        GridWalkGetCellRect(&walker, &cell);
        const uint32_t sx = cx * CHUNK_SIZE + walker.cell[0], sy = cy * CHUNK_SIZE + walker.cell[1];
        const MathVec3 tl{cell.minX, cell.maxY, TrnSampleHeight(terrain, sx, sy)};
        const MathVec3 tr{cell.maxX, cell.maxY, TrnSampleHeight(terrain, sx + 1, sy)};
        const MathVec3 bl{cell.minX, cell.minY, TrnSampleHeight(terrain, sx, sy + 1)};
        const MathVec3 br{cell.maxX, cell.minY, TrnSampleHeight(terrain, sx + 1, sy + 1)};
        MathPlane plane;
        float f;
        MathPlaneFromPoints(&plane, tl, tr, bl);
        if (SegmentPlane(plane, seg, &f)) {
            const float px = seg.s.x + f * seg.d.x, py = seg.s.y + f * seg.d.y;
            if (px >= cell.minX && py <= cell.maxY && py - cell.maxY >= px - cell.maxX) {
                *fraction = f;
                return true;
            }
        }
        MathPlaneFromPoints(&plane, tr, br, bl);
        if (SegmentPlane(plane, seg, &f)) {
            const float px = seg.s.x + f * seg.d.x, py = seg.s.y + f * seg.d.y;
            if (px <= cell.maxX && py >= cell.minY && py - cell.minY <= px - cell.minX) {
                *fraction = f;
                return true;
            }
        }
    } while (GridWalkNext(&walker));
    return false;
}

bool TrnIntersectSegment(const CTerrain *terrain, const MathVec3 &start, const MathVec3 &end, float minimum,
                      float *fraction) {
    GridWalker walker;
    GridWalkInit(&walker, WalkRect(terrain->worldRect), terrain->gridDims[0], terrain->gridDims[1]);
    if (!GridWalkBegin(&walker, {start.x, start.y}, {end.x, end.y}))
        return false;
    Segment seg{start, end, {end.x - start.x, end.y - start.y, end.z - start.z}, {}, minimum};
    MathNormalize3Fast(&seg.u, seg.d);
    bool planeHit = false;
    float planeFraction = 0;
    if (terrain->mapFlags & 0x1) {
        // The zero level counts as ground over the terrain's rectangle.
        const MathPlane zero{{0, 0, -1}, 0};
        if (SegmentPlane(zero, seg, &planeFraction)) {
            const float px = start.x + planeFraction * seg.d.x, py = start.y + planeFraction * seg.d.y;
            const MapRect &w = terrain->worldRect;
            planeHit = px >= w.x0 && px < w.x1 && py >= w.y0 && py < w.y1;
        }
    }
    do {
        float f;
        if (TrnIntersectChunk(terrain, walker.cell[0], walker.cell[1], seg, &f)) {
            *fraction = planeHit ? std::min(f, planeFraction) : f;
            return true;
        }
    } while (GridWalkNext(&walker));
    if (planeHit)
        *fraction = planeFraction;
    return planeHit;
}

// ---------------------------------------------------------------------------
// The polyline on the drawn surface.

struct LineTrace {
    CTerrain *terrain;
    const TrnChunk *chunk;
    uint16_t *stack;  // query stack 0
    MathVec2 p, r;    // current point, rest of the segment
    uint32_t box, triangle;
};

constexpr uint32_t STACK_ENTRIES = TRN_STACK_BYTES / sizeof(uint16_t);

MathVec2 LineLocal(const LineTrace &lt, const MathVec2 &p) {
    return {std::clamp(p.x - lt.chunk->origin[0], 0.0f, TRN_CHUNK_UNITS),
            std::clamp(lt.chunk->origin[1] - p.y, 0.0f, TRN_CHUNK_UNITS)};
}

bool BoxContains(uint32_t box, const MathVec2 &local) {
    const float x0 = D * float(s_boxOrigin[box].x), y0 = D * float(s_boxOrigin[box].y);
    const float side = D * float(s_boxSize[box]);
    return local.x >= x0 && local.x <= x0 + side && local.y >= y0 && local.y <= y0 + side;
}

// The leaf box of the drawn state holding the position; on a shared border
// the higher-numbered box.
uint32_t TrnLineFindBox(const LineTrace &lt, const MathVec2 &local) {
    const TrnBoxState *state = lt.chunk->drawnBoxes;
    if (!TrnBoxIsSplit(state, 0))
        return 0;
    uint32_t top = 0;
    for (uint32_t c = 1; c <= 4; ++c)
        lt.stack[top++] = uint16_t(c);
    while (top) {
        const uint32_t box = lt.stack[--top];
        if (!BoxContains(box, local))
            continue;
        if (!TrnBoxIsSplit(state, box))
            return box;
        ASSERT(top + 4 <= STACK_ENTRIES);
        for (uint32_t c = 1; c <= 4; ++c)
            lt.stack[top++] = uint16_t(4 * box + c);
    }
    ASSERTMSG(false, "found");
    return 0;
}

bool TriContainsPoint(uint32_t box, uint32_t t, const MathVec2 &local) {
    const uint32_t s = uint32_t(s_boxSize[box]);
    const float ox = D * float(uint32_t(s_boxOrigin[box].x) + uint32_t(s_triSquareOrigin[t].x) * s / CHUNK_SIZE);
    const float oy = D * float(uint32_t(s_boxOrigin[box].y) + uint32_t(s_triSquareOrigin[t].y) * s / CHUNK_SIZE);
    const float w = D * float(uint32_t(s_triSpan[t]) * s / CHUNK_SIZE);
    const float u = local.x - ox, v = local.y - oy;
    if (u < 0 || v < 0 || u > w || v > w)
        return false;
    switch (s_triOrientation[t]) {
    case 0:
        return u + v <= w;
    case 1:
        return u + v >= w;
    case 2:
        return u <= v;
    case 3:
        return u >= v;
    case 4:
        return u + v <= w && u <= v;
    case 5:
        return u + v <= w && u >= v;
    case 6:
        return u + v >= w && u >= v;
    case 7:
        return u + v >= w && u <= v;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'triIndex'");
        return false;
    }
}

uint32_t TrnLineFindTriangle(const LineTrace &lt, uint32_t box, const MathVec2 &local) {
    const uint32_t s = uint32_t(s_boxSize[box]);
    const TrnTriView view{lt.chunk->drawnBoxes->triBits, uint32_t(s_boxTriBitOffset[box]), 4 * s * s};
    const uint32_t finest = 2 * s * s - 2;
    uint32_t top = 0;
    lt.stack[top++] = 0;
    lt.stack[top++] = 1;
    while (top) {
        const uint32_t t = lt.stack[--top];
        if (!TriContainsPoint(box, t, local))
            continue;
        if (t >= finest || !IsTriSplit(view, t))
            return t;
        ASSERT(top + 2 <= STACK_ENTRIES);
        lt.stack[top++] = uint16_t(2 * t + 3);
        lt.stack[top++] = uint16_t(2 * t + 2);
    }
    return 0;
}

MathVec3 TriangleCorner(const LineTrace &lt, int32_t vertex) {
    const uint32_t s = uint32_t(s_boxSize[lt.box]);
    const uint32_t x = uint32_t(s_boxOrigin[lt.box].x) + uint32_t(s_vertCoords[vertex].x) * s / CHUNK_SIZE;
    const uint32_t y = uint32_t(s_boxOrigin[lt.box].y) + uint32_t(s_vertCoords[vertex].y) * s / CHUNK_SIZE;
    return {lt.chunk->origin[0] + D * float(x), lt.chunk->origin[1] - D * float(y),
            TrnSampleHeight(lt.terrain, lt.chunk->coord[0] * CHUNK_SIZE + x, lt.chunk->coord[1] * CHUNK_SIZE + y)};
}

struct Crossing {
    bool found = false;
    float s = 0, t = 0;
    const MathVec3 *start = nullptr;
    MathVec3 edge{};
};

// Where p + s·r meets the edge a + t·e, both parameters in [0, 1]; a
// collinear edge gives the ends of the overlap.
uint32_t SegmentsCross(const MathVec3 &a, const MathVec3 &e, const MathVec2 &p, const MathVec2 &r, float s[2],
                       float t[2]) {
    float te, sr;
    if (MathLineIntersect2d({a.x, a.y}, {e.x, e.y}, p, r, &te, &sr)) {
        if (te < 0 || te > 1 || sr < 0 || sr > 1)
            return 0;
        s[0] = sr;
        t[0] = te;
        return 1;
    }
    ASSERTMSG(e.x != 0 || e.y != 0, "seg1Ray.y");
    const float ee = e.x * e.x + e.y * e.y;
    const float side = (p.x - a.x) * e.y - (p.y - a.y) * e.x;
    if (std::fabs(side) / std::sqrt(ee) > 0.0001f)
        return 0;
    const float rr = r.x * r.x + r.y * r.y;
    if (rr == 0)
        return 0;
    // t along the edge of the segment's ends; the overlap in s.
    const float t0 = ((p.x - a.x) * e.x + (p.y - a.y) * e.y) / ee;
    const float t1 = ((p.x + r.x - a.x) * e.x + (p.y + r.y - a.y) * e.y) / ee;
    if (t0 == t1)
        return 0;
    float s0 = (0 - t0) / (t1 - t0), s1 = (1 - t0) / (t1 - t0);
    if (s0 > s1)
        std::swap(s0, s1);
    s0 = std::max(s0, 0.0f);
    s1 = std::min(s1, 1.0f);
    if (s0 > s1)
        return 0;
    s[0] = s0;
    s[1] = s1;
    t[0] = std::clamp(t0 + s0 * (t1 - t0), 0.0f, 1.0f);
    t[1] = std::clamp(t0 + s1 * (t1 - t0), 0.0f, 1.0f);
    return 2;
}

bool InsideChunk(const LineTrace &lt, const MathVec2 &p) {
    const float x0 = lt.chunk->origin[0], y1 = lt.chunk->origin[1];
    return p.x >= x0 && p.x <= x0 + TRN_CHUNK_UNITS && p.y >= y1 - TRN_CHUNK_UNITS && p.y <= y1;
}

bool LineStep(LineTrace *lt) {
    const TrnTriVerts &tv = s_triVerts[lt->triangle];
    const MathVec3 corners[3] = {TriangleCorner(*lt, tv.apex), TriangleCorner(*lt, tv.first),
                                 TriangleCorner(*lt, tv.second)};
    Crossing entry, exit;
    for (uint32_t k : {2u, 1u, 0u}) {  // c → a, b → c, a → b
        const MathVec3 &a = corners[k], &b = corners[(k + 1) % 3];
        const MathVec3 e{b.x - a.x, b.y - a.y, b.z - a.z};
        float s[2], t[2];
        const uint32_t n = SegmentsCross(a, e, lt->p, lt->r, s, t);
        for (uint32_t i = 0; i < n; ++i) {
            if (!entry.found || s[i] < entry.s)
                entry = {true, s[i], t[i], &a, e};
            if (!exit.found || s[i] > exit.s)
                exit = {true, s[i], t[i], &a, e};
        }
    }
    if (!entry.found || !exit.found) {
        // The segment ends in this triangle: its end on the triangle's plane.
        const MathVec3 &a = corners[0], &b = corners[1], &c = corners[2];
        const MathVec3 ab{b.x - a.x, b.y - a.y, b.z - a.z}, bc{c.x - b.x, c.y - b.y, c.z - b.z};
        MathVec3 n{ab.y * bc.z - ab.z * bc.y, ab.z * bc.x - ab.x * bc.z, ab.x * bc.y - ab.y * bc.x};
        MathNormalize3Fast(&n, n);
        const MathVec2 end{lt->p.x + lt->r.x, lt->p.y + lt->r.y};
        const float z = -(n.x * end.x + n.y * end.y - (n.x * a.x + n.y * a.y + n.z * a.z)) / n.z;
        s_lineVertices.Add({end.x, end.y, z});
        lt->p = end;
        lt->r = {0, 0};
        return false;
    }
    s_lineVertices.Add({entry.start->x + entry.t * entry.edge.x, entry.start->y + entry.t * entry.edge.y,
                        entry.start->z + entry.t * entry.edge.z});
    // Starting on an edge (a chunk's border) the triangle is crossed whole:
    // its exit is a vertex of the line too, or the line would cut straight
    // through the next triangle.
    if (exit.s > entry.s)
        s_lineVertices.Add({exit.start->x + exit.t * exit.edge.x, exit.start->y + exit.t * exit.edge.y,
                            exit.start->z + exit.t * exit.edge.z});
    lt->p = {exit.start->x + exit.t * exit.edge.x, exit.start->y + exit.t * exit.edge.y};
    lt->r = {lt->r.x * (1 - exit.s), lt->r.y * (1 - exit.s)};
    // One unit on, into the next triangle.
    float f = lt->r.x * lt->r.x + lt->r.y * lt->r.y;
    MathFastInvSqrt(&f);
    const MathVec2 step{lt->r.x * f, lt->r.y * f};
    lt->p = {lt->p.x + step.x, lt->p.y + step.y};
    lt->r = {lt->r.x - step.x, lt->r.y - step.y};
    if (!InsideChunk(*lt, lt->p))
        return false;
    const MathVec2 local = LineLocal(*lt, lt->p);
    const uint32_t box = TrnLineFindBox(*lt, local);
    const uint32_t triangle = TrnLineFindTriangle(*lt, box, local);
    // Still in the same triangle (the step began on its edge, at a chunk's
    // border): the next step finds its exit or the line's end in it.
    lt->box = box;
    lt->triangle = triangle;
    return true;
}

void LineTraceChunk(LineTrace *lt, const GridWalker &walker) {
    lt->p = walker.point;
    lt->r = {walker.direction.x * walker.remaining, walker.direction.y * walker.remaining};
    const MathVec2 local = LineLocal(*lt, lt->p);
    lt->box = TrnLineFindBox(*lt, local);
    lt->triangle = TrnLineFindTriangle(*lt, lt->box, local);
    for (uint32_t loop = 0;; ++loop) {
        ASSERTMSG(loop < 1000, "loop < 1000");
        if (!LineStep(lt) || lt->r.x * lt->r.x + lt->r.y * lt->r.y < 10)
            break;
    }
}

void LineAppendSimplified(TArray<MathVec3> *out) {
    const uint32_t n = s_lineVertices.Count();
    const MathVec3 *v = s_lineVertices.Ptr();
    if (n <= 2) {
        out->AddRange(v, n);
        return;
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        if (std::fabs(v[i].x - v[i + 1].x) > 0.1f || std::fabs(v[i].y - v[i + 1].y) > 0.1f ||
            std::fabs(v[i].z - v[i + 1].z) > 0.1f)
            out->Add(v[i]);
    }
    out->Add(v[n - 1]);
}

}  // namespace

void TrnLineReleaseScratch() {
    s_lineVertices.Free();
}

bool TerrainIntersectRay(const CTerrain *terrain, const MathVec3 &start, const MathVec3 &direction, float *distance) {
    ASSERTMSG(terrain, "terrain");
    ASSERT(distance);
    const float length = std::min(*distance, MAX_RAY);
    const MathVec3 end{start.x + length * direction.x, start.y + length * direction.y, start.z + length * direction.z};
    float f;
    if (!TrnIntersectSegment(terrain, start, end, 0, &f))
        return false;
    *distance = f * length;
    return true;
}

bool TerrainIntersectSegment(const CTerrain *terrain, const MathVec3 &start, const MathVec3 &end, float *fraction) {
    ASSERTMSG(terrain, "terrain");
    ASSERT(fraction);
    return TrnIntersectSegment(terrain, start, end, 0, fraction);
}

bool TerrainGetLine(CTerrain *terrain, const MathVec2 &start, const MathVec2 &end, TArray<MathVec3> *vertices) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERTMSG(vertices, "lineVertices");
    GridWalker walker;
    GridWalkInit(&walker, WalkRect(terrain->worldRect), terrain->gridDims[0], terrain->gridDims[1]);
    if (!GridWalkBegin(&walker, start, end))
        return false;
    s_lineVertices.Clear();
    float altitude;
    TerrainQueryAltitudeLod(terrain, {walker.point.x, walker.point.y, 0}, &altitude);
    s_lineVertices.Add({walker.point.x, walker.point.y, altitude});
    TrnStackAlloc(0);
    LineTrace lt{terrain, nullptr, static_cast<uint16_t *>(TrnStackGet(0)), {}, {}, 0, 0};
    do {
        TrnChunk *chunk = TrnUpdateLiveChunk(terrain, walker.cell[0], walker.cell[1]);
        if (!chunk)
            continue;
        TrnUpdateSettleChunk(terrain, chunk, 3);
        if (!TrnChunkHasMesh(chunk))
            continue;
        lt.chunk = chunk;
        LineTraceChunk(&lt, walker);
    } while (GridWalkNext(&walker));
    TrnStackFree(0);
    LineAppendSimplified(vertices);
    return true;
}
