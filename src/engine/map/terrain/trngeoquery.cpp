// The ground's surface handed to the map in two forms: the drawn triangles
// under a circle or a convex quadrilateral, as a geoset for decals that hug
// the ground, and the surface normal at a point or over a circle.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/rtlmem.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trnquery.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float D = float(XY_DIST);
// The index builder takes fewer than 16 · 1024 indices: 5461 triangles.
constexpr uint32_t MAX_VERTICES = (16 * 1024 - 1) / 3 * 3;

// Scratch list shared by all geometry queries, three entries per triangle. It holds the result of
// one query at a time, so queries must not overlap.
TArray<MathVec3> s_geomVertices;

void CheckTerrain(const CTerrain *terrain) {
    ASSERTMSG(terrain, "terrainPtr");
    ASSERTMSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// ---------------------------------------------------------------------------
// Overlap tests in world x and y.

struct Rect {
    // World coordinates with y growing upward, so bottom is less than top, while sample rows grow
    // downward.
    float left, bottom, right, top;
};

// The circle is centred on the origin; p is the segment's start, d runs to its end and r2 is the
// squared radius. Solves |p + t·d|² = r2 and looks for a root with t in [0, 1].
bool SegmentTouchesCircle(const MathVec2 &p, const MathVec2 &d, float r2) {
    const MathVec2 e{p.x + d.x, p.y + d.y};
    // A segment wholly inside crosses the circle nowhere, so the roots below would miss it.
    if (p.x * p.x + p.y * p.y < r2 && e.x * e.x + e.y * e.y < r2)
        return true;
    const float a = d.x * d.x + d.y * d.y;
    const float b = 2.0f * (p.x * d.x + p.y * d.y);
    const float c = p.x * p.x + p.y * p.y - r2;
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0)
        return false;
    const float q = std::sqrt(disc);
    float t1, t2;
    // The square of a very short d can vanish, which leaves a linear equation with the root -c /
    // b. For b = 2 and c = -1, q is 2 and t1 = -2 / (-2 - 2) = 0.5. The second root is set outside
    // the range so that it cannot count.
    if (a == 0) {
        t1 = 2.0f * c / ((b > 0 ? -q : q) - b);
        t2 = -1.0f;
    } else {
        t1 = (-b - q) / (2.0f * a);
        t2 = (q - b) / (2.0f * a);
    }
    return (t1 >= 0 && t1 <= 1) || (t2 >= 0 && t2 <= 1);
}

// Liang–Barsky: some part of p + t·d, t in [0, 1], lies in the closed
// rectangle.
bool SegmentTouchesRect(const MathVec2 &p, const MathVec2 &d, const Rect &r) {
    // t0 to t1 is the part of the segment still inside all sides handled so far. For a rectangle
    // from 0 to 10 on both axes, p = (-5, 5) and d = (20, 0), the left side raises t0 to 0.25 and
    // the right side lowers t1 to 0.75.
    float t0 = 0, t1 = 1;
    const float ps[4] = {-d.x, d.x, -d.y, d.y};
    const float qs[4] = {p.x - r.left, r.right - p.x, p.y - r.bottom, r.top - p.y};
    for (int k = 0; k < 4; ++k) {
        // Parallel to this side: the segment is wholly on one side of it, and no division by zero
        // may follow.
        if (ps[k] == 0) {
            if (qs[k] < 0)
                return false;
            continue;
        }
        const float t = qs[k] / ps[k];
        // A negative value means the segment enters across this side, a positive one that it
        // leaves. Entering later than leaving means a miss; equality passes, so a mere touch
        // counts.
        if (ps[k] < 0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
    }
    return true;
}

// Strict, with y up: a point on the edge's line is not to its right. For an edge from (0, 0) to
// (0, 1), the point (1, 0) gives 1 > 0.
bool PointRightOfEdge(const MathVec2 &p, const MathVec2 &a, const MathVec2 &b) {
    return (b.y - a.y) * (p.x - a.x) > (p.y - a.y) * (b.x - a.x);
}

// Needs a convex quadrilateral with its corners in clockwise order. In the other order an inner
// point is left of the edges and the test fails.
bool PointInQuad(const MathVec2 &p, const MathVec2 *quad) {
    for (int k = 0; k < 4; ++k)
        if (!PointRightOfEdge(p, quad[k], quad[(k + 1) % 4]))
            return false;
    return true;
}

struct CircleShape {
    MathCircle circle;

    // Tests the circle's bounding square, not the circle, so a box near a corner of that square
    // can pass without being touched. CollectLeaf narrows this per triangle; CollectRaw keeps such
    // cells.
    bool BoxTouches(const Rect &r) const {
        const float cx = circle.x, cy = circle.y, rad = circle.radius;
        if (rad > 0)
            return std::min(r.right, cx + rad) > std::max(r.left, cx - rad) &&
                   std::min(r.top, cy + rad) > std::max(r.bottom, cy - rad);
        return cx >= r.left && cx <= r.right && cy >= r.bottom && cy <= r.top;
    }

    // Moves the triangle so that the circle's centre is the origin, then tries the three ways to
    // overlap: a corner inside the circle, the centre inside the triangle, an edge crossing the
    // circle.
    bool TriangleTouches(const MathVec3 &a3, const MathVec3 &b3, const MathVec3 &c3) const {
        const MathVec2 a{a3.x - circle.x, a3.y - circle.y}, b{b3.x - circle.x, b3.y - circle.y},
            c{c3.x - circle.x, c3.y - circle.y};
        const float r2 = circle.radius * circle.radius;
        if (a.x * a.x + a.y * a.y < r2 || b.x * b.x + b.y * b.y < r2 || c.x * c.x + c.y * c.y < r2)
            return true;
        auto cross = [](const MathVec2 &p, const MathVec2 &e) { return p.x * e.y - e.x * p.y; };
        const MathVec2 ab{b.x - a.x, b.y - a.y}, bc{c.x - b.x, c.y - b.y}, ca{a.x - c.x, a.y - c.y};
        // Clockwise corners put an inner origin to the right of every edge, where the cross
        // products are negative. Zero is accepted, so a centre on an edge counts.
        if (cross(a, ab) <= 0 && cross(b, bc) <= 0 && cross(c, ca) <= 0)
            return true;
        return SegmentTouchesCircle(a, ab, r2) || SegmentTouchesCircle(b, bc, r2) || SegmentTouchesCircle(c, ca, r2);
    }
};

struct QuadShape {
    // Borrowed from the caller, and needed for as long as the shape is in use.
    const MathVec2 *quad;

    bool BoxTouches(const Rect &r) const {
        for (int k = 0; k < 4; ++k) {
            const MathVec2 &a = quad[k], &b = quad[(k + 1) % 4];
            if (SegmentTouchesRect(a, {b.x - a.x, b.y - a.y}, r))
                return true;
        }
        // No edge of the quadrilateral meets the rectangle here, so the rectangle is wholly inside
        // or wholly outside and one corner decides.
        return PointInQuad({r.right, r.top}, quad);
    }

    bool TriangleTouches(const MathVec3 &a3, const MathVec3 &b3, const MathVec3 &c3) const {
        const MathVec2 tri[3] = {{a3.x, a3.y}, {b3.x, b3.y}, {c3.x, c3.y}};
        for (int k = 0; k < 4; ++k) {
            const MathVec2 &a = quad[k], &b = quad[(k + 1) % 4];
            const MathVec2 da{b.x - a.x, b.y - a.y};
            for (int e = 0; e < 3; ++e) {
                const MathVec2 &s = tri[e], &t = tri[(e + 1) % 3];
                if (MathSegmentsIntersect2(a, da, s, {t.x - s.x, t.y - s.y}))
                    return true;
            }
        }
        // With no edges crossing, one shape contains the other or they are apart. One corner of
        // the quadrilateral settles the first case, one of the triangle the second; both tests
        // rely on clockwise corners.
        if (PointRightOfEdge(quad[0], tri[0], tri[1]) && PointRightOfEdge(quad[0], tri[1], tri[2]) &&
            PointRightOfEdge(quad[0], tri[2], tri[0]))
            return true;
        return PointInQuad(tri[0], quad);
    }
};

// ---------------------------------------------------------------------------
// Collecting triangles.

struct ChunkFrame {
    const CTerrain *terrain;
    uint32_t cx, cy;
    float x0, y0;  // top-left world corner

    // Box origins count cells right and down from the chunk's top-left corner, so the row offset
    // is subtracted from world y.
    Rect BoxRect(uint32_t box) const {
        const float left = x0 + D * float(s_boxOrigin[box].x), top = y0 - D * float(s_boxOrigin[box].y);
        const float side = D * float(s_boxSize[box]);
        return {left, top - side, left + side, top};
    }
    // Takes sample coordinates within the chunk, 0 to CHUNK_SIZE inclusive, and turns them into
    // terrain-wide ones for the height.
    MathVec3 Vertex(uint32_t sx, uint32_t sy) const {
        return {x0 + D * float(sx), y0 - D * float(sy),
                TrnSampleHeight(terrain, cx * CHUNK_SIZE + sx, cy * CHUNK_SIZE + sy)};
    }
};

void Append(const MathVec3 &a, const MathVec3 &b, const MathVec3 &c) {
    s_geomVertices.Add(a);
    s_geomVertices.Add(b);
    s_geomVertices.Add(c);
}

// Walks the box's two triangle trees, with roots 0 and 1 and children 2t + 2 and 2t + 3, and
// appends the unsplit triangles the shape touches. Lower numbers are pushed last and so come out
// first, which keeps the output order fixed for the checksum.
template <class Shape>
void CollectLeaf(const Shape &shape, const ChunkFrame &f, const TrnBoxState *state, uint32_t box) {
    const uint32_t s = uint32_t(s_boxSize[box]);
    // The split bits of all boxes lie in one array; this box has 4 · s · s of them from its own
    // offset on.
    const TrnTriView view{state->triBits, uint32_t(s_boxTriBitOffset[box]), 4 * s * s};
    const TrnPoint &origin = s_boxOrigin[box];
    auto corner = [&](int32_t vertex) {
        const TrnPoint &p = s_vertCoords[vertex];
        // One table of vertices serves boxes of every size: its coordinates span the whole chunk
        // and are scaled to the box. In a box of 8 cells, x = 16 becomes 16 · 8 / 32 = 4 cells
        // from the box's origin.
        return f.Vertex(uint32_t(origin.x) + uint32_t(p.x) * s / CHUNK_SIZE,
                        uint32_t(origin.y) + uint32_t(p.y) * s / CHUNK_SIZE);
    };
    // Depth of a triangle tree: at most one pending sibling a level.
    uint16_t stack[2 * 11 + 2];
    uint32_t top = 0;
    stack[top++] = 1;
    stack[top++] = 0;
    while (top) {
        const uint32_t t = stack[--top];
        const TrnTriVerts &v = s_triVerts[t];
        const MathVec3 a = corner(v.apex), b = corner(v.first), c = corner(v.second);
        // Children lie within their parent in x and y, so a miss here drops the whole subtree.
        if (!shape.TriangleTouches(a, b, c))
            continue;
        if (IsTriSplit(view, t)) {
            stack[top++] = uint16_t(2 * t + 3);
            stack[top++] = uint16_t(2 * t + 2);
        } else {
            Append(a, b, c);
        }
    }
}

// Depth first over the boxes the shape's box test keeps: a split box gives
// its four children, any other goes to leaf.
template <class Shape, class IsSplit, class Leaf>
void WalkBoxes(const Shape &shape, const ChunkFrame &f, IsSplit isSplit, Leaf leaf) {
    uint16_t stack[4 * 5 + 4];
    uint32_t top = 0;
    // A split root is not tested itself; its four children are. An unsplit one goes through the
    // loop like any other box.
    if (!isSplit(0)) {
        stack[top++] = 0;
    } else {
        for (uint32_t b = 4; b >= 1; --b)
            stack[top++] = uint16_t(b);
    }
    while (top) {
        const uint32_t box = stack[--top];
        if (!shape.BoxTouches(f.BoxRect(box)))
            continue;
        if (isSplit(box)) {
            // Pushed in reverse so that child 1 is visited first, before its siblings.
            for (uint32_t c = 4; c >= 1; --c)
                stack[top++] = uint16_t(4 * box + c);
        } else {
            leaf(box);
        }
    }
}

// Uses both levels of the drawn state: the box splits choose the leaves, then the triangle bits
// within each leaf choose the triangles.
template <class Shape>
void CollectDrawn(const Shape &shape, const ChunkFrame &f, const TrnBoxState *state) {
    WalkBoxes(
        shape, f, [state](uint32_t box) { return TrnBoxIsSplit(state, box); },
        [&](uint32_t box) { CollectLeaf(shape, f, state, box); });
}

// Chunks without a mesh: every cell whose square the shape's box test keeps.
template <class Shape>
void CollectRaw(const Shape &shape, const ChunkFrame &f) {
    // Every splittable box is treated as split, so the walk ends at the boxes of one cell, and the
    // chunk comes out at full detail.
    WalkBoxes(
        shape, f, [](uint32_t box) { return box < TRN_SPLITTABLE_BOXES; },
        [&](uint32_t box) {
            const uint32_t x = uint32_t(s_boxOrigin[box].x), y = uint32_t(s_boxOrigin[box].y);
            // The cell is cut from top-right to bottom-left, the same diagonal TerrainGetNormal
            // uses.
            const MathVec3 tl = f.Vertex(x, y), tr = f.Vertex(x + 1, y), bl = f.Vertex(x, y + 1),
                           br = f.Vertex(x + 1, y + 1);
            // Both clockwise, as the drawn triangles are.
            Append(tl, tr, bl);
            Append(tr, br, bl);
        });
}

// Chunks of the live window under a world rectangle; false when none.
bool QueryChunkRange(const CTerrain *terrain, const MapRect &bounds, MapTileRect *range) {
    // Rows count down from the terrain's top edge, so the first row comes from the upper bound y1
    // and the end row from y0. Starts are rounded down and ends up, giving a half-open range: with
    // chunks of 3072 units, offsets 4000 to 7000 along x give 1 to 3, that is chunks 1 and 2.
    MapRect r;
    TrnRectIntersect(&r, bounds, terrain->worldRect);
    // Wholly off the terrain (or not a number): no chunk at all.
    if (!(r.x0 < r.x1) || !(r.y0 < r.y1))
        return false;
    const MapRect &w = terrain->worldRect;
    MapTileRect c{MathFloorUnsigned((r.x0 - w.x0) / TRN_CHUNK_UNITS), MathFloorUnsigned((w.y1 - r.y1) / TRN_CHUNK_UNITS),
                  MathCeilUnsigned((r.x1 - w.x0) / TRN_CHUNK_UNITS), MathCeilUnsigned((w.y1 - r.y0) / TRN_CHUNK_UNITS)};
    // The unsigned ranges are intersected by larger start and smaller end, so a shape outside the
    // window can leave a start at or past its end. The return value reports that as no chunks, and
    // the range must then not be used.
    const MapTileRect &window = terrain->update.window;
    c.x0 = std::max(c.x0, window.x0);
    c.y0 = std::max(c.y0, window.y0);
    c.x1 = std::min({c.x1, window.x1, terrain->gridDims[0]});
    c.y1 = std::min({c.y1, window.y1, terrain->gridDims[1]});
    *range = c;
    return c.x0 < c.x1 && c.y0 < c.y1;
}

// Visits chunks row by row, so the same surface yields the same vertex order and the same
// checksum.
template <class Shape>
void Collect(CTerrain *terrain, const Shape &shape, const MapTileRect &range) {
    for (uint32_t cy = range.y0; cy < range.y1; ++cy) {
        for (uint32_t cx = range.x0; cx < range.x1; ++cx) {
            const ChunkFrame f{terrain, cx, cy, terrain->worldRect.x0 + D * float(CHUNK_SIZE * cx),
                               terrain->worldRect.y1 - D * float(CHUNK_SIZE * cy)};
            // May give no chunk. Settling is then skipped and the raw cells stand in for the mesh.
            TrnChunk *chunk = TrnUpdateLiveChunk(terrain, cx, cy);
            if (chunk)
                TrnUpdateSettleChunk(terrain, chunk, 3);
            // Asked after settling, so the triangles come from the state that settling leaves
            // behind.
            if (TrnChunkHasMesh(chunk))
                CollectDrawn(shape, f, chunk->drawnBoxes);
            else
                CollectRaw(shape, f);
        }
    }
}

// Reports a change on every call, even when the caller held no geoset before.
void ResultEmpty(HGrGeoset *geoset, uint32_t *checksum, uint32_t *changed) {
    HandleCloseSafe(HandleToRec(*geoset));
    *geoset = nullptr;
    *checksum = 0;
    *changed = 1;
}

// Triangles share no vertices in the list, so index i is simply i. The caller takes over the
// block.
uint16_t *MakeIndices(uint32_t count) {
    ASSERTMSG(count, "count");
    ASSERTMSG(count < 16 * 1024, "count < 16 * 1024");
    // Room is rounded up to an even number of indices: 3 gets space for 4, 6 stays 6. Only the
    // first count entries are written.
    auto *indices = static_cast<uint16_t *>(MemNew(((count + 1) & ~1u) * sizeof(uint16_t)));
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = uint16_t(i);
    return indices;
}

// Turns the collected list into a geoset, unless the caller's present one was made from the same
// vertices. The geoset and checksum handed in must therefore be the pair from the previous call,
// or start out empty.
void TrnGeomMakeGeoset(HGrGeoset *geoset, uint32_t *checksum, uint32_t *changed) {
    uint32_t count = s_geomVertices.Count();
    if (count > MAX_VERTICES) {
        LOG_THROTTLED_A(1, "Terrain: %u ground triangles under one shape, drawing the first %u.\n", count / 3,
                        MAX_VERTICES / 3);
        // The cap is a multiple of three, so the cut falls between triangles.
        count = MAX_VERTICES;
    }
    // Hashes only the vertices that will be drawn, after the cap, so a change beyond it does not
    // rebuild anything.
    const uint32_t key = HashBytes(s_geomVertices.Ptr(), count * sizeof(MathVec3)) ^ count;
    if (*geoset && key == *checksum) {
        *changed = 0;
        return;
    }
    // The old geoset goes before the new one is made. If creation fails, the handle is null and
    // the checksum 0, and the null handle makes the next call try again even for the same
    // vertices.
    HandleCloseSafe(HandleToRec(*geoset));
    *geoset = GrGeosetCreate(count, GR_FVF_POSITION, s_geomVertices.Ptr(), count, MakeIndices(count),
                             GR_GEOSET_ADOPT_INDICES);
    *checksum = *geoset ? key : 0;
    *changed = 1;
}

// The path shared by both shapes. The list is cleared first, so a range without chunks leaves it
// empty and ends in ResultEmpty, as does a shape that touches no triangle.
template <class Shape>
void GetGeometry(CTerrain *terrain, const Shape &shape, const MapRect &bounds, HGrGeoset *geoset, uint32_t *checksum,
                 uint32_t *changed) {
    s_geomVertices.Clear();
    MapTileRect range;
    if (QueryChunkRange(terrain, bounds, &range))
        Collect(terrain, shape, range);
    if (!s_geomVertices.Count())
        ResultEmpty(geoset, checksum, changed);
    else
        TrnGeomMakeGeoset(geoset, checksum, changed);
}

}  // namespace

// Frees the storage that stays with the list between queries. No query depends on what an earlier
// one left there.
void TrnGeomReleaseScratch() {
    s_geomVertices.Free();
}

void TerrainGetGeometryCircle(CTerrain *terrain, const MathCircle &circle, HGrGeoset *geoset, uint32_t *checksum,
                              uint32_t *changed) {
    CheckTerrain(terrain);
    ASSERT(geoset && checksum && changed);
    // Written as a negation so that a radius that is not a number is turned away along with zero
    // and negative ones.
    if (!(circle.radius > 0)) {
        ResultEmpty(geoset, checksum, changed);
        return;
    }
    const MapRect bounds{circle.x - circle.radius, circle.y - circle.radius, circle.x + circle.radius,
                         circle.y + circle.radius};
    GetGeometry(terrain, CircleShape{circle}, bounds, geoset, checksum, changed);
}

// The corners must be convex and clockwise in world x and y, since the containment tests of
// QuadShape depend on it.
void TerrainGetGeometryQuad(CTerrain *terrain, const MathVec2 quad[4], HGrGeoset *geoset, uint32_t *checksum,
                            uint32_t *changed) {
    CheckTerrain(terrain);
    ASSERT(quad && geoset && checksum && changed);
    // Grows from the first corner, so the box is right whichever corner is leftmost or lowest.
    MapRect bounds{quad[0].x, quad[0].y, quad[0].x, quad[0].y};
    for (int k = 1; k < 4; ++k) {
        bounds.x0 = std::min(bounds.x0, quad[k].x);
        bounds.y0 = std::min(bounds.y0, quad[k].y);
        bounds.x1 = std::max(bounds.x1, quad[k].x);
        bounds.y1 = std::max(bounds.y1, quad[k].y);
    }
    GetGeometry(terrain, QuadShape{quad}, bounds, geoset, checksum, changed);
}

// Gives the normal of the full-detail triangle under the point, straight from the height samples
// and whatever detail is drawn. The left and top edges belong to the terrain, the right and bottom
// ones do not.
void TerrainGetNormal(const CTerrain *terrain, const MathVec2 &point, MathVec3 *normal) {
    CheckTerrain(terrain);
    ASSERT(normal);
    const MapRect &w = terrain->worldRect;
    // Off the terrain the ground is taken as level.
    if (!(point.x >= w.x0 && point.x < w.x1 && point.y > w.y0 && point.y <= w.y1)) {
        *normal = {0, 0, -1};
        return;
    }
    // Rounding in the division can reach the count for a point just inside the far edge; the clamp
    // keeps it in the last chunk.
    const uint32_t cx = std::min(MathFloorUnsigned((point.x - w.x0) / TRN_CHUNK_UNITS), terrain->gridDims[0] - 1);
    const uint32_t cy = std::min(MathFloorUnsigned((w.y1 - point.y) / TRN_CHUNK_UNITS), terrain->gridDims[1] - 1);
    const float x0 = w.x0 + D * float(CHUNK_SIZE * cx), y0 = w.y1 - D * float(CHUNK_SIZE * cy);
    // The chunk's corner is itself rounded and may land just past the point. Clamping keeps the
    // offsets below from going negative before they become unsigned.
    const float px = std::max(point.x, x0), py = std::min(point.y, y0);
    const uint32_t i = std::min(MathFloorUnsigned((px - x0) / D), CHUNK_SIZE - 1);
    const uint32_t j = std::min(MathFloorUnsigned((y0 - py) / D), CHUNK_SIZE - 1);
    // Offsets from the cell's top-left corner, fx to the right and fy downward.
    const float fx = px - (x0 + D * float(i)), fy = (y0 - D * float(j)) - py;
    const uint32_t sx = cx * CHUNK_SIZE + i, sy = cy * CHUNK_SIZE + j;
    const float h00 = TrnSampleHeight(terrain, sx, sy), h10 = TrnSampleHeight(terrain, sx + 1, sy);
    const float h01 = TrnSampleHeight(terrain, sx, sy + 1), h11 = TrnSampleHeight(terrain, sx + 1, sy + 1);
    // The diagonal is fx + fy = D: with D = 96, the offsets 60 and 50 fall in the lower-right
    // triangle. Each normal is (slope x, slope y, -1) times D², which avoids divisions. If h10 -
    // h00 is 96 and h00 equals h01, it is (9216, 0, -9216), about (0.71, 0, -0.71) once
    // normalized.
    const MathVec3 n = fx + fy < D ? MathVec3{D * (h10 - h00), D * (h00 - h01), -D * D}
                                   : MathVec3{D * (h11 - h01), D * (h10 - h11), -D * D};
    MathNormalize3Fast(normal, n);
}

// Averages the normals of the samples within the circle, weighted toward its centre. Below one
// cell of radius the circle may hold no sample at all, so the triangle under the centre answers
// directly.
void TerrainGetNormalCircle(const CTerrain *terrain, const MathCircle &circle, MathVec3 *normal) {
    CheckTerrain(terrain);
    ASSERTMSG(circle.radius >= 0, "circle.radius >= 0");
    ASSERT(normal);
    const MathVec2 centre{circle.x, circle.y};
    const float r = circle.radius;
    if (r < D) {
        TerrainGetNormal(terrain, centre, normal);
        return;
    }
    const MapRect &w = terrain->worldRect;
    MapRect b;
    TrnRectIntersect(&b, {circle.x - r, circle.y - r, circle.x + r, circle.y + r}, w);
    if (!(b.x0 < b.x1) || !(b.y0 < b.y1)) {
        *normal = {0, 0, -1};
        return;
    }
    // Every sample used has its four neighbours.
    const uint32_t i0 = std::max(MathFloorUnsigned((b.x0 - w.x0) / D), 1u);
    const uint32_t j0 = std::max(MathFloorUnsigned((w.y1 - b.y1) / D), 1u);
    // The ends are exclusive. A sample exactly on the circle's far side is left out, which loses
    // nothing as its weight would be zero.
    uint32_t i1 = MathCeilUnsigned((b.x1 - w.x0) / D), j1 = MathCeilUnsigned((w.y1 - b.y0) / D);
    // At the far edge the range ends one sample earlier: with 64 cells the last column used is 62.
    if (i1 == terrain->dims[0])
        --i1;
    if (j1 == terrain->dims[1])
        --j1;
    MathVec3 sum{0, 0, 0};
    bool any = false;
    const float r2 = r * r;
    for (uint32_t j = j0; j < j1; ++j) {
        for (uint32_t i = i0; i < i1; ++i) {
            const float dx = w.x0 + D * float(i) - circle.x, dy = w.y1 - D * float(j) - circle.y;
            // Falls from 1 at the centre to 0 on the circle with the square of the distance. For r
            // = 192, a sample 96 away weighs 1 - 9216 / 36864 = 0.75.
            const float weight = 1.0f - (dx * dx + dy * dy) / r2;
            if (weight < 0)
                continue;
            const float hl = TrnSampleHeight(terrain, i - 1, j), hr = TrnSampleHeight(terrain, i + 1, j);
            const float hu = TrnSampleHeight(terrain, i, j - 1), hd = TrnSampleHeight(terrain, i, j + 1);
            // Central differences scaled by 4D²: the slope (hr - hl) / 2D becomes 2D · (hr - hl),
            // and z becomes -4D².
            const MathVec3 n{2 * D * (hr - hl), 2 * D * (hu - hd), -4 * D * D};
            float f = n.x * n.x + n.y * n.y + n.z * n.z;
            // Goes in as the squared length and comes out as the reciprocal length. Each normal is
            // brought to unit length before weighting, or steep samples would count for more than
            // flat ones.
            MathFastInvSqrt(&f);
            sum.x += weight * n.x * f;
            sum.y += weight * n.y * f;
            sum.z += weight * n.z * f;
            // A sample exactly on the circle has weight zero and adds nothing, so it must not
            // count as found; the sum would have no direction.
            any |= weight > 0;
        }
    }
    // No sample strictly inside (a circle reaching only the outermost
    // samples): the triangle under the centre stands in.
    if (!any) {
        TerrainGetNormal(terrain, centre, normal);
        return;
    }
    // Normalizing the sum makes a division by the total weight unnecessary. Every term has a
    // negative z, so the terms cannot cancel out.
    float f = sum.x * sum.x + sum.y * sum.y + sum.z * sum.z;
    MathFastInvSqrt(&f);
    *normal = {sum.x * f, sum.y * f, sum.z * f};
}
