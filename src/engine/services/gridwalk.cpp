/*
 * Steps a ray through a grid by intersecting it with the edges of the current cell. Both begin
 * functions set the point, direction and remaining length, then Enter brings the point onto the
 * grid, picks its cell and builds that cell's edges. GridWalkNext crosses one edge, shifts the
 * edges by a cell and moves the point to the crossing. GridWalkInit must run first, and
 * GridWalkNext relies on a begin call that returned true.
 */
#include "engine/services/gridwalk.h"

#include "base/os/exe/errdump/ederror.h"

#include <algorithm>
#include <cmath>
#include <limits>

static void SetEdges(GridWalkEdge edges[4], const GridWalkRect &r) {
    float w = r.maxX - r.minX, h = r.maxY - r.minY;
    edges[GRIDWALK_EDGE_TOP] = {{r.minX, r.maxY}, {w, 0}};
    edges[GRIDWALK_EDGE_BOTTOM] = {{r.maxX, r.minY}, {-w, 0}};
    edges[GRIDWALK_EDGE_LEFT] = {{r.minX, r.minY}, {0, h}};
    edges[GRIDWALK_EDGE_RIGHT] = {{r.maxX, r.maxY}, {0, -h}};
}

// Ray parameter where the walker's ray crosses the edge, within [0, limit].
static bool CrossEdge(const GridWalker *walker, const GridWalkEdge &edge, float limit, float *t) {
    float u;
    if (!MathLineIntersect2d(walker->point, walker->direction, edge.start, edge.dir, t, &u))
        return false;
    // An edge's dir spans its whole length, so u from 0 to 1 covers it. Both ends count, which
    // lets a ray through a corner hit either edge that meets there.
    return u >= 0 && u <= 1 && *t >= 0 && *t <= limit;
}

static void Advance(GridWalker *walker, float t) {
    walker->point.x += walker->direction.x * t;
    walker->point.y += walker->direction.y * t;
    walker->remaining -= t;
}

// Stepping below column or row 0 wraps the unsigned index to a huge value, which the upper bound
// rejects.
static bool CellInside(const GridWalker *walker) {
    uint32_t col = walker->cell[0], row = walker->cell[1];
    if (walker->bounded)
        return col >= walker->limits[0] && col < walker->limits[2] && row >= walker->limits[1] &&
               row < walker->limits[3];
    return col < walker->dims[0] && row < walker->dims[1];
}

static bool Enter(GridWalker *walker) {
    const GridWalkRect &r = walker->rect;
    MathVec2 &p = walker->point;
    bool inside = p.x >= r.minX && p.x < r.maxX && p.y >= r.minY && p.y < r.maxY;
    if (!inside) {
        if (walker->direction.x == 0 && walker->direction.y == 0)
            return false;
        GridWalkEdge world[4];
        SetEdges(world, r);
        // Shrinking best with each hit leaves the nearest crossing. From (-1, 0.5) towards (5,
        // 0.5) on a 4 by 4 grid, the left side hits at 1 and the right side, at 5, is then too
        // far.
        float best = walker->remaining;
        bool hit = false;
        for (const GridWalkEdge &edge : world) {
            float t;
            if (CrossEdge(walker, edge, best, &t)) {
                best = t;
                hit = true;
            }
        }
        if (!hit)
            return false;
        Advance(walker, best);
    }
    // Rounding in Advance can leave the point just off the rectangle; a negative offset must not
    // reach the unsigned conversion.
    p.x = std::clamp(p.x, r.minX, r.maxX);
    p.y = std::clamp(p.y, r.minY, r.maxY);
    uint32_t col = MathFloorUnsigned((p.x - r.minX) / walker->cellSize.x);
    uint32_t row = MathFloorUnsigned((r.maxY - p.y) / walker->cellSize.y);
    // A point on maxX or minY divides out to dims itself, one past the last cell, so it is pulled
    // back.
    walker->cell[0] = std::min(col, walker->dims[0] - 1);
    walker->cell[1] = std::min(row, walker->dims[1] - 1);
    // The walk ends here if its first cell is outside the limits, even when the ray would reach
    // them later.
    if (walker->bounded && !CellInside(walker))
        return false;
    GridWalkRect cellRect;
    GridWalkGetCellRect(walker, &cellRect);
    SetEdges(walker->edges, cellRect);
    return true;
}

void GridWalkInit(GridWalker *walker, const GridWalkRect &rect, uint32_t dimX, uint32_t dimY) {
    // A zero dimension would divide by zero below and wrap dims - 1 in Enter.
    ASSERT(dimX && dimY);
    *walker = {};
    walker->rect = rect;
    walker->dims[0] = dimX;
    walker->dims[1] = dimY;
    walker->cellSize = {(rect.maxX - rect.minX) / float(dimX), (rect.maxY - rect.minY) / float(dimY)};
}

bool GridWalkBegin(GridWalker *walker, const MathVec2 &start, const MathVec2 &end) {
    walker->bounded = 0;
    walker->point = start;
    float dx = end.x - start.x, dy = end.y - start.y;
    float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0) {
        walker->direction = {dx / length, dy / length};
        walker->remaining = length;
    } else {
        // A zero direction makes GridWalkNext return false at once, so the walk is just the start
        // cell.
        walker->direction = {0, 0};
        walker->remaining = 0;
    }
    return Enter(walker);
}

static uint32_t CellIndex(float v, uint32_t dim) {
    // Rectangles wholly off the grid give an empty range rather than a wrap.
    return uint32_t(std::clamp(v, 0.0f, float(dim)));
}

bool GridWalkBeginBounded(GridWalker *walker, const MathVec2 &start, const MathVec2 &direction,
                          const GridWalkRect &limit) {
    const GridWalkRect &r = walker->rect;
    MathVec2 cs = walker->cellSize;
    walker->bounded = 1;
    // Starts round down and ends round up, so partly covered cells count: on unit cells, x from 0
    // to 2.5 gives columns 0 to 2.
    walker->limits[0] = CellIndex(std::floor((std::max(limit.minX, r.minX) - r.minX) / cs.x), walker->dims[0]);
    walker->limits[1] = CellIndex(std::floor((r.maxY - std::min(limit.maxY, r.maxY)) / cs.y), walker->dims[1]);
    walker->limits[2] = CellIndex(std::ceil((std::min(limit.maxX, r.maxX) - r.minX) / cs.x), walker->dims[0]);
    walker->limits[3] = CellIndex(std::ceil((r.maxY - std::max(limit.minY, r.minY)) / cs.y), walker->dims[1]);
    walker->point = start;
    walker->direction = direction;
    // Length never ends this walk; an infinite remainder stays infinite as distances are
    // subtracted.
    walker->remaining = std::numeric_limits<float>::infinity();
    return Enter(walker);
}

static void MoveEdges(GridWalker *walker, float dx, float dy) {
    for (GridWalkEdge &edge : walker->edges) {
        edge.start.x += dx;
        edge.start.y += dy;
    }
}

bool GridWalkNext(GridWalker *walker) {
    const MathVec2 d = walker->direction;
    const MathVec2 cs = walker->cellSize;
    float t;
    // Only edges ahead of the ray are tested, because the point still lies on the edge it came in
    // through. At a corner the row step wins and the column step follows at distance 0.
    if (d.y > 0 && CrossEdge(walker, walker->edges[GRIDWALK_EDGE_TOP], walker->remaining, &t)) {
        walker->cell[1] -= 1;
        MoveEdges(walker, 0, cs.y);
    } else if (d.y < 0 && CrossEdge(walker, walker->edges[GRIDWALK_EDGE_BOTTOM], walker->remaining, &t)) {
        walker->cell[1] += 1;
        MoveEdges(walker, 0, -cs.y);
    } else if (d.x > 0) {
        if (!CrossEdge(walker, walker->edges[GRIDWALK_EDGE_RIGHT], walker->remaining, &t))
            return false;
        walker->cell[0] += 1;
        MoveEdges(walker, cs.x, 0);
    } else if (d.x < 0) {
        if (!CrossEdge(walker, walker->edges[GRIDWALK_EDGE_LEFT], walker->remaining, &t))
            return false;
        walker->cell[0] -= 1;
        MoveEdges(walker, -cs.x, 0);
    } else {
        return false;
    }
    Advance(walker, t);
    // The cell has already moved when this is false, so it then lies outside the grid or the
    // limits.
    return CellInside(walker);
}

// Works from the cell index and not the shifted edges, so repeated steps add no rounding error.
void GridWalkGetCellRect(const GridWalker *walker, GridWalkRect *out) {
    out->minX = walker->rect.minX + walker->cellSize.x * float(walker->cell[0]);
    out->maxX = out->minX + walker->cellSize.x;
    out->maxY = walker->rect.maxY - walker->cellSize.y * float(walker->cell[1]);
    out->minY = out->maxY - walker->cellSize.y;
}
