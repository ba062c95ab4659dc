// Walks the cells of a uniform 2-D grid that a segment or ray crosses, in
// order. Columns count from the rectangle's minimum x upward, rows from its
// maximum y downward.
#pragma once
#include "base/rtl/rtlmath.h"

#include <cstdint>

struct GridWalkRect {
    float minX, minY, maxX, maxY;
};

struct GridWalkEdge {
    MathVec2 start;
    MathVec2 dir;
};

// Cell edges: 0 top (along +x), 1 bottom (along -x), 2 left (along +y), 3 right (along -y).
inline constexpr uint32_t GRIDWALK_EDGE_TOP = 0;
inline constexpr uint32_t GRIDWALK_EDGE_BOTTOM = 1;
inline constexpr uint32_t GRIDWALK_EDGE_LEFT = 2;
inline constexpr uint32_t GRIDWALK_EDGE_RIGHT = 3;

struct GridWalker {
    uint32_t bounded;
    uint32_t limits[4];  // half-open cell range x0, y0, x1, y1 of a bounded walk
    float remaining;
    uint32_t dims[2];
    GridWalkRect rect;
    MathVec2 point;
    MathVec2 direction;
    uint32_t cell[2];  // column, row
    GridWalkEdge edges[4];
    MathVec2 cellSize;
};

void GridWalkInit(GridWalker *walker, const GridWalkRect &rect, uint32_t dimX, uint32_t dimY);
// False when the segment never reaches the grid.
bool GridWalkBegin(GridWalker *walker, const MathVec2 &start, const MathVec2 &end);
// An endless ray limited to the cells that the rectangle covers.
bool GridWalkBeginBounded(GridWalker *walker, const MathVec2 &start, const MathVec2 &direction,
                          const GridWalkRect &limit);
// False when the walk has left the grid (or its limits) or run out of length.
bool GridWalkNext(GridWalker *walker);
void GridWalkGetCellRect(const GridWalker *walker, GridWalkRect *out);
