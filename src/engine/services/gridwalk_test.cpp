/*
 * Runs segments and bounded rays over small grids and compares the visited cells, in order, with
 * lists written by hand. Collect turns a started walk into such a list, and an empty list also
 * stands for a begin call that returns false. A separate test follows the cell rectangle, the
 * point and the remaining length through a single step.
 */
#include "engine/services/gridwalk.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using Cells = std::vector<std::pair<uint32_t, uint32_t>>;

// Cells are 1 by 1 and row 0 is the top one, so the point (0.5, 0.5) lies in column 0, row 3.
GridWalker Grid4() {
    GridWalker walker;
    GridWalkInit(&walker, {0, 0, 4, 4}, 4, 4);
    return walker;
}

Cells Collect(GridWalker *walker, bool first) {
    Cells cells;
    if (!first)
        return cells;
    do {
        // The cell is recorded before stepping, since a successful begin already stands on the
        // first one. The cap of 64 stops a walk that fails to end; a straight line crosses at most
        // 7 cells here.
        cells.emplace_back(walker->cell[0], walker->cell[1]);
    } while (GridWalkNext(walker) && cells.size() < 64);
    return cells;
}

struct WalkCase {
    const char *name;
    MathVec2 start, end;
    Cells cells;  // (column, row) in order; empty: no first cell
};

TEST(GridWalk, SegmentsVisitTheirCellsInOrder) {
    // A start on a shared edge belongs to the row below or the column to the right: y = 1 gives
    // row 4 - 1 = 3, and x = 2 gives column 2. Diagonals through corners come out as staircases,
    // the row changing first.
    const WalkCase cases[] = {
        {"along a row", {0.5f, 3.5f}, {3.5f, 3.5f}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"enters from outside", {-1, 0.5f}, {5, 0.5f}, {{0, 3}, {1, 3}, {2, 3}, {3, 3}}},
        {"misses the grid", {-1, 5}, {5, 6}, {}},
        {"stops short of the grid", {-3, 0.5f}, {-1, 0.5f}, {}},
        {"diagonal through corners", {0.5f, 0.5f}, {3.5f, 3.5f},
         {{0, 3}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {3, 0}}},
        {"diagonal downwards", {3.5f, 3.5f}, {0.5f, 0.5f},
         {{3, 0}, {3, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 3}, {0, 3}}},
        {"up a column", {0.5f, 0.5f}, {0.5f, 3.5f}, {{0, 3}, {0, 2}, {0, 1}, {0, 0}}},
        {"down a column", {2.5f, 3.5f}, {2.5f, 0.5f}, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}},
        {"right along a cell edge", {0.5f, 1}, {3.5f, 1}, {{0, 3}, {1, 3}, {2, 3}, {3, 3}}},
        {"left along a cell edge", {3.5f, 2}, {0.5f, 2}, {{3, 2}, {2, 2}, {1, 2}, {0, 2}}},
        {"up a vertical cell edge", {2, 0.5f}, {2, 3.5f}, {{2, 3}, {2, 2}, {2, 1}, {2, 0}}},
        {"ends inside a cell", {0.5f, 3.5f}, {1.5f, 3.5f}, {{0, 0}, {1, 0}}},
        {"zero length inside", {1.5f, 1.5f}, {1.5f, 1.5f}, {{1, 2}}},
        {"zero length outside", {5, 5}, {5, 5}, {}},
        {"leaves through the far side", {3.5f, 0.5f}, {9, 0.5f}, {{3, 3}}},
    };
    for (const WalkCase &c : cases) {
        GridWalker walker = Grid4();
        bool first = GridWalkBegin(&walker, c.start, c.end);
        EXPECT_EQ(first, !c.cells.empty()) << c.name;
        EXPECT_EQ(Collect(&walker, first), c.cells) << c.name;
    }
}

TEST(GridWalk, CellRectFollowsTheWalk) {
    GridWalker walker;
    GridWalkInit(&walker, {-8, 10, 8, 18}, 4, 2);  // cells 4 wide, 4 high
    ASSERT_TRUE(GridWalkBegin(&walker, {-7, 11}, {-7, 17}));
    GridWalkRect r;
    GridWalkGetCellRect(&walker, &r);
    // (18 - 11) / 4 is 1.75, which rounds down to row 1.
    EXPECT_EQ(walker.cell[1], 1u);
    EXPECT_FLOAT_EQ(r.minX, -8);
    EXPECT_FLOAT_EQ(r.maxX, -4);
    EXPECT_FLOAT_EQ(r.minY, 10);
    EXPECT_FLOAT_EQ(r.maxY, 14);
    ASSERT_TRUE(GridWalkNext(&walker));
    GridWalkGetCellRect(&walker, &r);
    EXPECT_EQ(walker.cell[1], 0u);
    EXPECT_FLOAT_EQ(r.minY, 14);
    EXPECT_FLOAT_EQ(r.maxY, 18);
    EXPECT_FLOAT_EQ(walker.point.y, 14);
    // The segment is 6 long and the crossing at y = 14 is 3 from its start.
    EXPECT_FLOAT_EQ(walker.remaining, 3);
    // The next edge, at y = 18, is 4 away with only 3 left.
    EXPECT_FALSE(GridWalkNext(&walker));
}

TEST(GridWalk, BoundedWalksStayInsideTheirCells) {
    // Limits ending at x = 2.5 still include column 2 but not column 3. With y from 1.5 to 3.5 the
    // rows are 0 to 2, so a start in row 3 fails although the ray heads towards them.
    struct Case {
        const char *name;
        MathVec2 start, dir;
        GridWalkRect limit;
        Cells cells;
    } cases[] = {
        {"stops at the limit", {0.5f, 3.5f}, {1, 0}, {0, 0, 2.5f, 4}, {{0, 0}, {1, 0}, {2, 0}}},
        {"starts outside the limit", {3.5f, 3.5f}, {-1, 0}, {0, 0, 2.5f, 4}, {}},
        {"endless ray crosses the grid", {-10, 2.5f}, {1, 0}, {-100, -100, 100, 100},
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {"limit off the grid", {0.5f, 0.5f}, {1, 0}, {10, 10, 20, 20}, {}},
        {"rows limited", {1.5f, 0.5f}, {0, 1}, {0, 1.5f, 4, 3.5f}, {}},
        {"rows limited from inside", {1.5f, 1.5f}, {0, 1}, {0, 1.5f, 4, 3.5f}, {{1, 2}, {1, 1}, {1, 0}}},
    };
    for (const Case &c : cases) {
        GridWalker walker = Grid4();
        bool first = GridWalkBeginBounded(&walker, c.start, c.dir, c.limit);
        EXPECT_EQ(first, !c.cells.empty()) << c.name;
        EXPECT_EQ(Collect(&walker, first), c.cells) << c.name;
    }
}

}  // namespace
