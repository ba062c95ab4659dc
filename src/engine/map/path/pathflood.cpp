// The ground's walkable area: a grid of two triangles per terrain tile,
// classified by slope, flooded from the map's start points, its outlines
// traced around the flooded triangles, simplified and handed out as
// segments in a fixed shuffled order. Every rounding here ends up in the
// stored path data, so the arithmetic stays in the order it is written.
#include "engine/map/path/pathint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrand.h"
#include "engine/map/terrain/terrain.h"
#include "engine/services/gridwalk.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Side of a square terrain tile in world units. The flood grid, the outline lattice and the rows
// of the ground tile map all step by it.
constexpr float TILE = 96.0f;

// The flood does not enter blocked triangles. Steep ones are entered only from a triangle of
// similar slope, and the reached bit alone decides where outlines run.
constexpr uint32_t TRI_BLOCKED = 0x1;
constexpr uint32_t TRI_STEEP = 0x2;
constexpr uint32_t TRI_REACHED = 0x4;
constexpr uint32_t TRI_MARKED = 0x10;  // on a portal line or start point
constexpr uint32_t TRI_NEAR = 0x20;    // within two cells of one
// Sits only on the separator entries between outlines. It shares no bit with the triangle flags,
// because outline vertices carry a copy of those.
constexpr uint32_t OUTLINE_END = 0x40;

// Squared, so each vertex can be tested before its root is taken.
constexpr float CHORD_DIST_SQ = 18496.0f;  // 136 units
// Limits the summed distances of all vertices a chord skips: three at 96 units (288) pass, four
// (384) do not.
constexpr float CHORD_DIST_SUM = 300.0f;
constexpr uint32_t CHORD_MAX_FAILS = 7;

// Slope is in radians, 0 for level ground. It stays valid when marking clears the flags, since the
// step test in Flood still compares it.
struct FloodTriangle {
    float slope;
    uint32_t flags;
};

// Radians. Above first a triangle is steep, above second it is blocked, and step is the slope
// difference a steep triangle must stay under to be entered.
struct FloodAngles {
    float first, second, step;
};

// A directed lattice edge with its reached triangle on the right, seen with y up. Directions 0 and
// 1 run along +x and -x, 2 and 3 up and down, 4 up-right and 5 down-left along the tile diagonal.
struct TraceEdge {
    uint32_t x0, y0, x1, y1;
    uint32_t dir;
    uint32_t triangle;
    bool removed;
};

// The flags come from the reached triangle beside the edge that led to this vertex, so they tell
// whether the outline runs near a mark there.
struct OutlineVertex {
    float x, y;
    uint32_t flags;
};

// Turning around the end point of an edge of each direction: triangle
// offsets (a + b · triangles per row) from the edge's triangle, and the five
// candidate next edges (direction, lattice step).
struct RotOffset {
    int32_t a, b;
};
struct RotCandidate {
    uint32_t dir;
    int32_t dx, dy;
};
// Entry 0 is the edge's own triangle and the last is the one across the edge. For direction 0 that
// last entry is {1, -1}, the lower-right triangle of the tile above, which is unreached, so the
// search in TraceOne finds a turn.
constexpr RotOffset s_rotation[6][6] = {
    {{0, 0}, {1, 0}, {2, 0}, {3, -1}, {2, -1}, {1, -1}},
    {{0, 0}, {-1, 0}, {-2, 0}, {-3, 1}, {-2, 1}, {-1, 1}},
    {{0, 0}, {1, -1}, {0, -1}, {-1, -1}, {-2, 0}, {-1, 0}},
    {{0, 0}, {-1, 1}, {0, 1}, {1, 1}, {2, 0}, {1, 0}},
    {{0, 0}, {1, 0}, {2, -1}, {1, -1}, {0, -1}, {-1, 0}},
    {{0, 0}, {-1, 0}, {-2, 1}, {-1, 1}, {0, 1}, {1, 0}},
};
// Candidate k is the edge between entries k and k + 1 of the rotation, so both tables must be
// changed together. For direction 0, candidate 0 is the diagonal between a tile's two triangles,
// going one column back and one row down.
constexpr RotCandidate s_candidates[6][5] = {
    {{5, -1, 1}, {3, 0, 1}, {0, 1, 0}, {4, 1, -1}, {2, 0, -1}},
    {{4, 1, -1}, {2, 0, -1}, {1, -1, 0}, {5, -1, 1}, {3, 0, 1}},
    {{0, 1, 0}, {4, 1, -1}, {2, 0, -1}, {1, -1, 0}, {5, -1, 1}},
    {{1, -1, 0}, {5, -1, 1}, {3, 0, 1}, {0, 1, 0}, {4, 1, -1}},
    {{3, 0, 1}, {0, 1, 0}, {4, 1, -1}, {2, 0, -1}, {1, -1, 0}},
    {{2, 0, -1}, {1, -1, 0}, {5, -1, 1}, {3, 0, 1}, {0, 1, 0}},
};

// The key keeps the direction: the same edge walked the other way gets another key. Coordinates
// must fit in 16 bits or they run into their neighbours.
uint64_t s_EdgeKey(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return uint64_t(x0) | uint64_t(y0) << 16 | uint64_t(x1) << 32 | uint64_t(y1) << 48;
}

// NaN goes to the low end.
float s_Clamp(float v, float lo, float hi) {
    // The comparisons are negated on purpose: with NaN both v >= lo and v < lo are false, and only
    // the negated form returns here.
    if (!(v >= lo))
        return lo;
    if (!(v <= hi))
        return hi;
    return v;
}

// Slope of the plane through a, b, c: the unit normal of (b − a) × (c − a)
// and the angle between it and the upward normal (0, 0, −1).
float s_SlopeAngle(const MathVec3 &a, const MathVec3 &b, const MathVec3 &c) {
    // The corner order matters, since swapping two corners turns the angle into pi minus it. With
    // the order used by Classify, level ground gives 0 and a rise of 96 across one 96-unit tile
    // gives 45 degrees.
    const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const float nx = uy * vz - uz * vy;
    const float ny = uz * vx - ux * vz;
    const float nz = ux * vy - uy * vx;
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    return std::acos(-(nz / len));
}

// Holds the grid for one trace, padded by one cell on every side. Call Classify first, then the
// marks, then LayBorder, because each may overwrite flags set before it. After that, each start
// point runs Flood, CollectEdges, TraceOutlines and EmitSegments in this order. Reached flags stay
// from one start point to the next, while edges and outlines are rebuilt.
class FloodContext {
public:
    FloodContext(uint32_t floodSetting, const uint32_t dims[2], const MathVec2 &corner);

    void Classify(const uint32_t dims[2], const float *heights, bool floodFlag);
    void MarkPortalLine(const MathVec2 &a, const MathVec2 &b);
    void MarkStartPoint(const MathVec2 &p);
    void LayBorder();
    void Flood(const MathVec2 &start);
    void CollectEdges();
    void TraceOutlines();
    void EmitSegments(TArray<PathSegment> *segments) const;

private:
    // k is 0 for the upper-left triangle of a tile and 1 for the lower-right one. A row holds an
    // even number of triangles, so the lowest bit of an index is k, which Flood relies on.
    FloodTriangle &Tri(uint32_t col, uint32_t row, uint32_t k) { return m_grid[size_t(row) * m_t2 + 2 * col + k]; }
    void Mark(uint32_t col, uint32_t row);
    void CellOf(const MathVec2 &p, uint32_t *col, uint32_t *row, float *fx, float *fy) const;
    void AddEdge(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t dir, uint32_t triangle);
    bool TraceOne(const TraceEdge &first);
    OutlineVertex World(uint32_t x, uint32_t y, uint32_t triangle) const {
        return {m_left + TILE * float(x), m_top - TILE * float(y), m_grid[triangle].flags};
    }
    void Simplify();
    bool ChordPasses(uint32_t anchor, uint32_t end);
    bool ChordCrossesMark(const OutlineVertex &a, const OutlineVertex &b);

    FloodAngles m_angles;
    // Grid size in cells including the padding, and the triangles per row. Keep m_w declared
    // before m_t2, which is initialised from it.
    uint32_t m_w, m_h, m_t2;
    float m_left, m_top;
    std::vector<FloodTriangle> m_grid;
    // Shared by the marking and the chord tests, so one walk must be finished before another
    // begins.
    GridWalker m_walker;
    std::vector<uint32_t> m_fifo;
    std::vector<TraceEdge> m_edges;
    // Maps an edge key to its index in m_edges. Used edges are flagged as removed and not erased,
    // which keeps these indices valid.
    std::unordered_map<uint64_t, uint32_t> m_edgeTable;
    // All edges before this index have been used, so the search for the next outline does not
    // start over.
    uint32_t m_edgeHead = 0;
    std::vector<OutlineVertex> m_work;
    std::vector<OutlineVertex> m_simple;
    std::vector<OutlineVertex> m_outlines;
};

// Settings 0 and 1 use 30, 35 and 15 degrees, higher ones 40, 45 and 10. With 4 by 4 samples and
// the corner at (0, 0) the grid is 6 by 6 and starts at (-96, 96), so inner column 1 begins at x =
// 0.
FloodContext::FloodContext(uint32_t floodSetting, const uint32_t dims[2], const MathVec2 &corner)
    : m_angles(floodSetting < 2 ? FloodAngles{0.5235988f, 0.6108653f, 0.2617994f}
                                : FloodAngles{0.6981317f, 0.7853982f, 0.1745329f}),
      m_w(dims[0] + 2),
      m_h(dims[1] + 2),
      m_t2(2 * m_w),
      m_left(corner.x - TILE),
      m_top(corner.y + TILE) {
    m_grid.assign(size_t(m_h) * m_t2, FloodTriangle{0, 0});
    const GridWalkRect rect{m_left, m_top - TILE * float(m_h), m_left + TILE * float(m_w), m_top};
    GridWalkInit(&m_walker, rect, m_w, m_h);
}

// Takes dims[0] by dims[1] height samples, row by row, and sets slope and flags of the inner
// triangles. Up is -z here, so the test against 40 blocks triangles whose three corners all lie
// deeper than that.
void FloodContext::Classify(const uint32_t dims[2], const float *heights, bool floodFlag) {
    const uint32_t dx = dims[0];
    // Writing the bound as row + 1 keeps it from wrapping for small sizes; a single row or column
    // of samples has no quads.
    for (uint32_t row = 0; row + 1 < dims[1]; ++row) {
        for (uint32_t col = 0; col + 1 < dims[0]; ++col) {
            const float h00 = heights[size_t(row) * dx + col];
            const float h10 = heights[size_t(row) * dx + col + 1];
            const float h01 = heights[size_t(row + 1) * dx + col];
            const float h11 = heights[size_t(row + 1) * dx + col + 1];
            const MathVec3 tri[2][3] = {
                {{0, 0, h00}, {TILE, 0, h10}, {0, -TILE, h01}},
                {{TILE, 0, h10}, {TILE, -TILE, h11}, {0, -TILE, h01}},
            };
            for (uint32_t k = 0; k < 2; ++k) {
                const MathVec3 *p = tri[k];
                FloodTriangle &t = Tri(col + 1, row + 1, k);
                t.slope = s_SlopeAngle(p[0], p[1], p[2]);
                // This test comes first, so with the flag set a triangle whose first corner has z
                // of 0 or more is free whatever its slope.
                if (floodFlag && p[0].z >= 0)
                    t.flags = 0;
                else if ((p[0].z > 40.0f && p[1].z > 40.0f && p[2].z > 40.0f) || t.slope > m_angles.second)
                    t.flags = TRI_BLOCKED;
                else if (t.slope > m_angles.first)
                    t.flags = TRI_STEEP;
                else
                    t.flags = 0;
            }
        }
    }
    // The quads end one sample short of the last inner column and row.
    const uint32_t lastCol = m_w - 2, lastRow = m_h - 2;
    // Four samples per row fill columns 1 to 3, and column 4 copies column 3. With a single sample
    // there is no computed column to copy, and the cells keep their cleared flags.
    if (lastCol >= 2)
        for (uint32_t row = 1; row < lastRow; ++row)
            for (uint32_t k = 0; k < 2; ++k)
                Tri(lastCol, row, k) = Tri(lastCol - 1, row, k);
    // Copies the whole row after the columns are done, so the corner cell gets its value too.
    if (lastRow >= 2)
        std::copy_n(&m_grid[size_t(lastRow - 1) * m_t2], m_t2, &m_grid[size_t(lastRow) * m_t2]);
}

// Neighbours only gain the near bit and keep their classification. The ranges are cut at the
// grid's edges, with the subtraction guarded because the indices are unsigned.
void FloodContext::Mark(uint32_t col, uint32_t row) {
    const uint32_t r0 = row >= 2 ? row - 2 : 0, r1 = std::min(row + 2, m_h - 1);
    const uint32_t c0 = col >= 2 ? col - 2 : 0, c1 = std::min(col + 2, m_w - 1);
    for (uint32_t r = r0; r <= r1; ++r)
        for (uint32_t c = c0; c <= c1; ++c) {
            Tri(c, r, 0).flags |= TRI_NEAR;
            Tri(c, r, 1).flags |= TRI_NEAR;
        }
    // Assigns instead of adding: blocked and steep are dropped, so ground under a portal line or
    // start point can be flooded at any slope.
    Tri(col, row, 0).flags = TRI_MARKED | TRI_NEAR;
    Tri(col, row, 1).flags = TRI_MARKED | TRI_NEAR;
}

void FloodContext::MarkPortalLine(const MathVec2 &a, const MathVec2 &b) {
    if (!GridWalkBegin(&m_walker, a, b))
        return;
    // The walker already stands on the first cell after GridWalkBegin, so that cell is marked
    // before stepping.
    do
        Mark(m_walker.cell[0], m_walker.cell[1]);
    while (GridWalkNext(&m_walker));
}

// The cell of a point clamped into the grid, with its offsets in cells.
void FloodContext::CellOf(const MathVec2 &p, uint32_t *col, uint32_t *row, float *fx, float *fy) const {
    // A point on the far right edge gets fx = m_w, one past the last column, and std::min brings
    // it back. The same holds for the bottom row.
    const float x = s_Clamp(p.x, m_left, m_left + TILE * float(m_w));
    const float y = s_Clamp(p.y, m_top - TILE * float(m_h), m_top);
    *fx = (x - m_left) / TILE;
    *fy = (m_top - y) / TILE;
    *col = std::min(uint32_t(std::floor(*fx)), m_w - 1);
    *row = std::min(uint32_t(std::floor(*fy)), m_h - 1);
}

void FloodContext::MarkStartPoint(const MathVec2 &p) {
    uint32_t col, row;
    float fx, fy;
    CellOf(p, &col, &row, &fx, &fy);
    Mark(col, row);
}

// Closes the grid with a ring of blocked triangles. It has to follow the marking, since a mark in
// an outer cell would open the ring and let Flood index outside the grid.
void FloodContext::LayBorder() {
    const FloodTriangle border{1.5707964f, TRI_BLOCKED};
    for (uint32_t col = 0; col < m_w; ++col)
        for (uint32_t k = 0; k < 2; ++k)
            Tri(col, 0, k) = Tri(col, m_h - 1, k) = border;
    for (uint32_t row = 0; row < m_h; ++row)
        for (uint32_t k = 0; k < 2; ++k)
            Tri(0, row, k) = Tri(m_w - 1, row, k) = border;
}

// Breadth-first fill from the triangle under the start point. Starting in an area that was already
// reached adds nothing, because the first triangle is skipped at once.
void FloodContext::Flood(const MathVec2 &start) {
    uint32_t col, row;
    float fx, fy;
    CellOf(start, &col, &row, &fx, &fy);
    // The tile is split from its upper-right to its lower-left corner. Offsets 0.7 and 0.6 add up
    // to 1.3 and pick the lower-right triangle; a point exactly on the diagonal belongs to the
    // upper-left one.
    const uint32_t k = (fx - float(col)) + (fy - float(row)) > 1.0f ? 1 : 0;
    const uint32_t first = row * m_t2 + 2 * col + k;
    if (m_grid[first].flags & TRI_BLOCKED)
        return;
    m_fifo.clear();
    m_fifo.push_back(first);
    for (size_t head = 0; head < m_fifo.size(); ++head) {
        const uint32_t cur = m_fifo[head];
        FloodTriangle &t = m_grid[cur];
        // A triangle can be queued by several neighbours before its turn comes, so repeats are
        // dropped here.
        if (t.flags & TRI_REACHED)
            continue;
        t.flags |= TRI_REACHED;
        // Reached triangles are never on the border, so every neighbour exists.
        const uint32_t next[3] = {cur - 1, cur + 1, (cur & 1) ? cur + m_t2 - 1 : cur - m_t2 + 1};
        for (uint32_t n : next) {
            const FloodTriangle &o = m_grid[n];
            if (o.flags & (TRI_BLOCKED | TRI_REACHED))
                continue;
            // Only the slope of the triangle being entered decides whether this test applies. With
            // a step of 15 degrees, a steep one of 32 can be entered from 20 but not from 10. A
            // refused triangle stays open to its other neighbours.
            if ((o.flags & TRI_STEEP) && !(std::fabs(o.slope - t.slope) < m_angles.step))
                continue;
            m_fifo.push_back(n);
        }
    }
}

void FloodContext::AddEdge(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t dir, uint32_t triangle) {
    // Must run before the push, while the size of m_edges is still the index the new edge will
    // get.
    m_edgeTable.emplace(s_EdgeKey(x0, y0, x1, y1), uint32_t(m_edges.size()));
    m_edges.push_back({x0, y0, x1, y1, dir, triangle, false});
}

// Rebuilds the boundary of everything reached so far, including by earlier start points. A side
// becomes an edge when the triangle across it is unreached, directed so that the reached one is on
// its right; TraceOne depends on that.
void FloodContext::CollectEdges() {
    m_edges.clear();
    m_edgeTable.clear();
    m_edgeHead = 0;
    auto unreached = [this](uint32_t t) { return !(m_grid[t].flags & TRI_REACHED); };
    for (uint32_t row = 1; row + 1 < m_h; ++row) {
        for (uint32_t col = 1; col + 1 < m_w; ++col) {
            const uint32_t t0 = row * m_t2 + 2 * col, t1 = t0 + 1;
            if (!unreached(t0)) {
                if (unreached(t0 - m_t2 + 1))
                    AddEdge(col, row, col + 1, row, 0, t0);
                if (unreached(t0 - 1))
                    AddEdge(col, row + 1, col, row, 2, t0);
                if (unreached(t0 + 1))
                    AddEdge(col + 1, row, col, row + 1, 5, t0);
            }
            if (!unreached(t1)) {
                if (unreached(t1 + m_t2 - 1))
                    AddEdge(col + 1, row + 1, col, row + 1, 1, t1);
                if (unreached(t1 + 1))
                    AddEdge(col + 1, row, col + 1, row + 1, 3, t1);
                if (unreached(t1 - 1))
                    AddEdge(col, row + 1, col + 1, row, 4, t1);
            }
        }
    }
}

// Follows the boundary from `first` until it closes, turning tightly around
// each end point so that outlines touching at a corner stay apart. False
// when the walk breaks off (the boundary of a flooded set always closes).
bool FloodContext::TraceOne(const TraceEdge &first) {
    m_work.clear();
    m_work.push_back(World(first.x0, first.y0, first.triangle));
    // A copy, because it moves along the boundary while first is kept to recognise the end.
    TraceEdge cur = first;
    for (;;) {
        m_work.push_back(World(cur.x1, cur.y1, cur.triangle));
        const RotOffset *rot = s_rotation[cur.dir];
        TraceEdge next{};
        bool found = false;
        for (uint32_t k = 0; k < 5 && !found; ++k) {
            const int64_t probe = int64_t(cur.triangle) + rot[k + 1].a + int64_t(rot[k + 1].b) * m_t2;
            // Still inside the reached area, so keep turning around the end point. The first
            // unreached triangle gives the next edge, owned by the reached triangle just before
            // it.
            if (m_grid[size_t(probe)].flags & TRI_REACHED)
                continue;
            const RotCandidate &c = s_candidates[cur.dir][k];
            const int64_t owner = int64_t(cur.triangle) + rot[k].a + int64_t(rot[k].b) * m_t2;
            next = {cur.x1, cur.y1, uint32_t(int64_t(cur.x1) + c.dx), uint32_t(int64_t(cur.y1) + c.dy), c.dir,
                    uint32_t(owner), false};
            found = true;
        }
        ASSERTMSG(found, "No adjacent edge");
        if (!found)
            return false;
        // Has to be checked before the table: the first edge is already flagged as removed and
        // would fail the lookup.
        if (next.x0 == first.x0 && next.y0 == first.y0 && next.x1 == first.x1 && next.y1 == first.y1)
            return true;
        const auto it = m_edgeTable.find(s_EdgeKey(next.x0, next.y0, next.x1, next.y1));
        const bool inTable = it != m_edgeTable.end() && !m_edges[it->second].removed;
        ASSERTMSG(inTable, "tableEdge");
        if (!inTable)
            return false;
        // Each edge is used once, which also guarantees that the walk ends.
        m_edges[it->second].removed = true;
        cur = m_edges[it->second];
    }
}

bool FloodContext::ChordCrossesMark(const OutlineVertex &a, const OutlineVertex &b) {
    if (!GridWalkBegin(&m_walker, {a.x, a.y}, {b.x, b.y}))
        return false;
    do {
        const uint32_t col = m_walker.cell[0], row = m_walker.cell[1];
        if ((Tri(col, row, 0).flags | Tri(col, row, 1).flags) & TRI_MARKED)
            return true;
    } while (GridWalkNext(&m_walker));
    return false;
}

// Tests whether one straight line may replace the outline between two vertices of m_work, judging
// each vertex in between.
bool FloodContext::ChordPasses(uint32_t anchor, uint32_t end) {
    const OutlineVertex &a = m_work[anchor];
    const OutlineVertex &c = m_work[end];
    const float dx = c.x - a.x, dy = c.y - a.y;
    float reciprocal = dx * dx + dy * dy;
    MathFastReciprocal(&reciprocal);
    float sum = 0;
    int crossesMark = -1;  // not walked yet
    for (uint32_t i = anchor + 1; i < end; ++i) {
        const OutlineVertex &m = m_work[i];
        const float mx = m.x - a.x, my = m.y - a.y;
        // The vertex lies right of the chord, on the reached side, so the chord would take in
        // unreached ground. For a chord from (0, 0) to (192, 0) a vertex at (96, -96) fails here,
        // while (96, 96) goes on to the distance tests.
        if (my * dx - mx * dy < 0)
            return false;
        float t = (mx * dx + my * dy) * reciprocal;
        if (t < 0)
            t = 0;
        else if (t > 1)
            t = 1;
        const float ex = m.x - (a.x + dx * t), ey = m.y - (a.y + dy * t);
        const float distSq = ex * ex + ey * ey;
        // Negated so that a NaN distance fails as well.
        if (!(distSq <= CHORD_DIST_SQ))
            return false;
        sum += std::sqrt(distSq);
        if (sum > CHORD_DIST_SUM)
            return false;
        if (m.flags & TRI_NEAR) {
            // Walking the grid is put off until a skipped vertex is near a mark, and the result is
            // kept for the rest of this chord.
            if (crossesMark < 0)
                crossesMark = ChordCrossesMark(a, c) ? 1 : 0;
            if (crossesMark)
                return false;
        }
    }
    return true;
}

bool s_SamePos(const OutlineVertex &a, const OutlineVertex &b) {
    return a.x == b.x && a.y == b.y;
}

// m_work (closed: its last vertex repeats the first) → m_simple.
void FloodContext::Simplify() {
    m_simple.clear();
    const uint32_t n = uint32_t(m_work.size());
    if (n < 3)
        return;
    std::vector<OutlineVertex> &out = m_simple;
    out.push_back(m_work[0]);
    for (uint32_t anchor = 0; anchor + 1 < n;) {
        // The next vertex is the fallback, so the anchor moves on even when no chord passes.
        uint32_t best = anchor + 1, fails = 0;
        for (uint32_t c = anchor + 2; c < n; ++c) {
            // The farthest passing chord wins. A failure does not end the search, since a longer
            // chord may pass again; only seven failures in a row do.
            if (ChordPasses(anchor, c)) {
                best = c;
                fails = 0;
            } else if (++fails == CHORD_MAX_FAILS) {
                break;
            }
        }
        const OutlineVertex &b = m_work[best];
        if (!s_SamePos(b, out.back())) {
            const size_t k = out.size();
            if (k >= 2) {
                const OutlineVertex &p0 = out[k - 2], &p1 = out[k - 1];
                // Zero when the last two points and the new one are in line. For (0, 0), (96, 0)
                // and (192, 0) the middle point is replaced by the new one.
                const float cross = (p1.x - p0.x) * (b.y - p0.y) - (p1.y - p0.y) * (b.x - p0.x);
                if (cross == 0) {
                    // Straight on: the last point slides to the new end. Straight
                    // back onto the point before it is a spike, dropped whole.
                    if (s_SamePos(b, p0))
                        out.pop_back();
                    else
                        out.back() = b;
                } else {
                    out.push_back(b);
                }
            } else {
                out.push_back(b);
            }
        }
        anchor = best;
    }

    const size_t count = out.size();
    // Second pass, blunting sharp corners. The first point and its closing copy are not moved, so
    // the outline stays closed.
    if (count > 3) {
        for (size_t i = 1; i + 1 < count; ++i) {
            OutlineVertex &p = out[i];
            const OutlineVertex &prev = out[i - 1];
            const OutlineVertex &next = i + 2 == count ? out[0] : out[i + 1];
            const float ux = prev.x - p.x, uy = prev.y - p.y;
            const float wx = next.x - p.x, wy = next.y - p.y;
            const float dot = ux * wx + uy * wy;
            if (!(dot > 0))
                continue;
            const float uu = ux * ux + uy * uy, ww = wx * wx + wy * wy;
            // Squared cosine of the corner's angle. Corners under 30 degrees are always blunted,
            // those under 45 only if one side is at most 136 long.
            const float c = dot * dot / (uu * ww);
            if (!(c > 0.75f || (c > 0.4999999701976776f && (uu <= CHORD_DIST_SQ || ww <= CHORD_DIST_SQ))))
                continue;
            // Moves the corner along its longer side to the foot of the perpendicular from the
            // other side's far end. With the corner at (0, 0) and neighbours at (100, 0) and (200,
            // 40), s is about 0.481 and the corner lands on (96, 19) after rounding.
            if (uu <= ww) {
                const float s = dot / ww;
                p.x = p.x + wx * s;
                p.y = p.y + wy * s;
            } else {
                const float s = dot / uu;
                p.x = p.x + ux * s;
                p.y = p.y + uy * s;
            }
            p.x = std::nearbyint(p.x);
            p.y = std::nearbyint(p.y);
        }
    }
    // Rounding can put a moved corner onto its neighbour. Such repeats must go, because
    // EmitSegments asserts that segments have a length.
    out.erase(std::unique(out.begin(), out.end(), s_SamePos), out.end());
}

void FloodContext::TraceOutlines() {
    m_outlines.clear();
    for (;;) {
        while (m_edgeHead < m_edges.size() && m_edges[m_edgeHead].removed)
            ++m_edgeHead;
        if (m_edgeHead == m_edges.size())
            break;
        TraceEdge &first = m_edges[m_edgeHead];
        // Flagged before tracing, so a walk that breaks off cannot be started again from the same
        // edge.
        first.removed = true;
        if (!TraceOne(first))
            continue;
        Simplify();
        // Three points including the closing one are just a line there and back, with no area.
        if (m_simple.size() <= 3)
            continue;
        m_outlines.insert(m_outlines.end(), m_simple.begin(), m_simple.end());
        m_outlines.push_back({0, 0, OUTLINE_END});
    }
}

void FloodContext::EmitSegments(TArray<PathSegment> *segments) const {
    for (size_t i = 0; i + 1 < m_outlines.size(); ++i) {
        const OutlineVertex &p = m_outlines[i], &q = m_outlines[i + 1];
        if ((p.flags | q.flags) & OUTLINE_END)
            continue;
        // Segments run from the higher end to the lower, and level ones from right to left,
        // whatever way the outline was traced. An edge from (0, 0) to (96, 0) is stored starting
        // at (96, 0) with vector (-96, 0).
        const bool pFirst = p.y > q.y || (p.y == q.y && p.x > q.x);
        const OutlineVertex &s = pFirst ? p : q, &e = pFirst ? q : p;
        PathSegment seg;
        seg.startX = s.x;
        seg.startY = s.y;
        seg.endX = e.x;
        seg.endY = e.y;
        seg.vectorX = seg.endX - seg.startX;
        seg.vectorY = seg.endY - seg.startY;
        seg.map = 0;
        seg.portal = PATH_PORTAL_NONE;
        // Consecutive duplicates are gone after simplifying.
        ASSERTMSG(seg.vectorX != 0 || seg.vectorY != 0, "segment->vector.x || segment->vector.y");
        segments->Add(seg);
    }
}

}  // namespace

// Appends to segments and leaves entries that were there before in place. Portal points are read
// in pairs, each pair being one line.
void PathFloodTrace(uint32_t floodSetting, const uint32_t tileDims[2], const float *heights, const MathVec2 &corner,
                    uint32_t floodFlag, uint32_t startCount, const MathVec2 *startPoints, uint32_t portalPointCount,
                    const MathVec2 *portalPoints, TArray<PathSegment> *segments) {
    ASSERT(tileDims && segments);
    // Terrains stop at TERRAIN_MAX_DIMS; triangle indices and the edge keys'
    // 16-bit lattice coordinates hold that with room to spare.
    if (!tileDims[0] || !tileDims[1] || tileDims[0] > TERRAIN_MAX_DIMS || tileDims[1] > TERRAIN_MAX_DIMS)
        return;
    if (portalPointCount % 2) {
        LogMsgA(1, "Path flood: %u portal points, the unpaired last one at (%g, %g) is ignored\n", portalPointCount,
                double(portalPoints[portalPointCount - 1].x), double(portalPoints[portalPointCount - 1].y));
        --portalPointCount;
    }
    const uint32_t firstSegment = segments->Count();
    {
        // Scoped so the grid and its tables are released before the shuffle.
        FloodContext flood(floodSetting, tileDims, corner);
        flood.Classify(tileDims, heights, floodFlag != 0);
        for (uint32_t i = 0; i < portalPointCount; i += 2)
            flood.MarkPortalLine(portalPoints[i], portalPoints[i + 1]);
        for (uint32_t i = 0; i < startCount; ++i)
            flood.MarkStartPoint(startPoints[i]);
        flood.LayBorder();
        for (uint32_t i = 0; i < startCount; ++i) {
            flood.Flood(startPoints[i]);
            flood.CollectEdges();
            flood.TraceOutlines();
            flood.EmitSegments(segments);
        }
    }

    const uint32_t n = segments->Count() - firstSegment;
    PathSegment *seg = segments->Ptr() + firstSegment;
    // The fixed seed gives the same order for the same input. Partners are drawn from all n
    // segments in every step, so changing the draw or the loop direction would change the stored
    // order.
    CRandom random(0);
    // The signed index lets an empty range start at -1 and skip the loop, so the modulo by n is
    // not reached with zero.
    for (int64_t i = int64_t(n) - 1; i >= 0; --i)
        std::swap(seg[i], seg[random.Next() % n]);
}

void PathGroundTileMap(const CPath *path, const MathVec2 &origin, const uint32_t tileDims[2], uint8_t *tiles) {
    ASSERT(path && path->staticData && tileDims && tiles);
    const CPathStaticData *data = path->staticData;
    // Loaded data without maps has no ground to show.
    if (!data->map.Count())
        return;
    const PathMap &ground = data->map[0];
    const uint32_t cols = tileDims[0], rows = tileDims[1];
    const float rowLimit = TILE * float(rows);
    for (uint32_t i = 0; i < ground.trapezoidCount; ++i) {
        const PathTrapezoid &t = ground.trapezoids[i];
        if (t.topY == t.bottomY)
            continue;
        if (!std::isfinite(t.topXLeft) || !std::isfinite(t.topXRight) || !std::isfinite(t.topY) ||
            !std::isfinite(t.bottomXLeft) || !std::isfinite(t.bottomXRight) || !std::isfinite(t.bottomY))
            continue;
        const float height = t.topY - t.bottomY;
        // Change in x per unit going down, for moving both sides along from row to row. The check
        // for equal top and bottom above keeps the division from hitting zero.
        const float slopeLeft = (t.bottomXLeft - t.topXLeft) / height;
        const float slopeRight = (t.bottomXRight - t.topXRight) / height;
        float lx = t.topXLeft - origin.x, rx = t.topXRight - origin.x;
        float ry = origin.y - t.topY;
        const float ryEnd = origin.y - t.bottomY;
        if (ry < -TILE) {
            // Above the map: step over the rows in one go.
            const float skip = std::floor(-ry / TILE);
            // At ry = -250 two rows are skipped and ry becomes -58; the loop below then steps once
            // more to 38, in row 0.
            lx += TILE * slopeLeft * skip;
            rx += TILE * slopeRight * skip;
            ry += TILE * skip;
            if (ry < -TILE)
                continue;
        }
        // Each row is sampled at one height, 96 units apart counting from the trapezoid's top, and
        // the span between the sides at that height decides the tiles.
        for (; ry < ryEnd && ry < rowLimit; lx += TILE * slopeLeft, rx += TILE * slopeRight, ry += TILE) {
            if (ry < 0)
                continue;
            const uint32_t row = MathFloorUnsigned(ry / TILE);
            if (row >= rows)
                break;
            // Tiles left of the map count against the width but are not written.
            double first = std::floor(double(lx) / double(TILE));
            float width = rx - lx;
            if (lx >= 0 && lx <= float(0x003FFFFF)) {
                first = MathFloorUnsigned(lx / TILE);
            } else if (lx < 0) {
                // For lx = -150 and rx = 200, first is -2 and the width drops from 350 to 158,
                // which clears columns 0 and 1.
                width -= TILE * float(-first);
                first = 0;
            } else {
                // Reached by offsets beyond the limit above and by NaN.
                continue;
            }
            uint8_t *tile = tiles + size_t(row) * cols;
            // A width of zero still clears one tile and a negative one clears none. The column is
            // a double so that it compares with the column count without wrapping.
            for (double col = first; width >= 0 && col < double(cols); col += 1, width -= TILE)
                tile[size_t(col)] = 0;
        }
    }
}
