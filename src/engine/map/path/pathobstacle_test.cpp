#include "engine/map/path/pathint.h"

#include "base/rtl/rtllog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr MapRect RECT{0, 0, 3072, 2048};  // 3 columns, 2 rows

std::vector<uint8_t> Write(const MapRect &rect, const std::vector<PathObstacleInput> &placements) {
    TArray<uint8_t> out;
    PathObstacleBuildWrite(rect, placements.data(), uint32_t(placements.size()), &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

uint32_t U16(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

struct Grid {
    PathObstacleGrid grid;
    bool ok = false;
    explicit Grid(const std::vector<uint8_t> &bytes) {
        const uint8_t *cursor = bytes.data();
        ok = PathObstacleRead(&grid, &cursor, bytes.data() + bytes.size());
        if (ok) {
            EXPECT_EQ(cursor, bytes.data() + bytes.size());
        }
    }
    // Indices of the cells that hold a circle at (x, y).
    std::vector<uint32_t> CellsOf(float x, float y) const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < grid.cells.Count(); ++i)
            for (uint32_t k = 0; k < grid.cells[i].count; ++k)
                if (grid.cells[i].first[k].x == x && grid.cells[i].first[k].y == y)
                    out.push_back(i);
        return out;
    }
};

std::vector<std::string> Lines(HLogQueue log) {
    std::vector<std::string> out;
    int severity = 0;
    while (const char16_t *line = LogQueueRead(log, &severity)) {
        std::string s;
        for (const char16_t *c = line; *c; ++c)
            s += char(*c);
        out.push_back(s);
    }
    return out;
}

TEST(PathObstacle, EmptyMapWritesEveryCellEmpty) {
    const std::vector<uint8_t> bytes = Write(RECT, {});
    ASSERT_EQ(bytes.size(), 6u + 6 * 3);
    EXPECT_EQ(U16(bytes, 0), 3u);
    EXPECT_EQ(U16(bytes, 2), 2u);
    EXPECT_EQ(U16(bytes, 4), 0u);
    for (size_t i = 6; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0u) << i;
    Grid g(bytes);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.grid.columns, 3u);
    EXPECT_EQ(g.grid.rows, 2u);
    EXPECT_EQ(g.grid.circles.Count(), 0u);
}

// Each record claims its radius plus 100 around it, clipped to the map.
TEST(PathObstacle, PlacementsGoToTheCellsTheirBoxesOverlap) {
    struct Case {
        PathObstacleInput p;
        std::vector<uint32_t> cells;  // row-major, row 0 at the top (y 1024..2048)
    };
    const Case cases[] = {
        {{50, 1500, 10}, {0}},                 // 50 from the left edge: the first column only
        {{1000, 1500, 10}, {0, 1}},            // box reaches x 1110, over the line at 1024
        {{50, 1000, 10}, {0, 3}},              // and over the row line
        {{1024, 1024, 5}, {0, 1, 3, 4}},       // on a corner: four cells
        {{-200, 500, 50}, {}},                 // box ends at -50: off the map
        {{-100, 500, 50}, {3}},                // box ends at 50 inside
        {{3000, 100, 2000}, {0, 1, 2, 3, 4, 5}},
        {{500, 500, 0}, {}},                   // no radius: no obstacle
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << " r " << c.p.radius);
        Grid g(Write(RECT, {c.p}));
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.CellsOf(c.p.x, c.p.y), c.cells);
    }
}

TEST(PathObstacle, CellsKeepPlacementOrderAndRunsFollowEachOther) {
    const std::vector<uint8_t> bytes = Write(RECT, {{100, 1900, 5}, {1500, 100, 7}, {200, 1800, 6}});
    ASSERT_EQ(U16(bytes, 4), 3u);
    Grid g(bytes);
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.grid.cells[0].count, 2u);
    EXPECT_EQ(g.grid.cells[0].first[0].radius, 5.0f);
    EXPECT_EQ(g.grid.cells[0].first[1].radius, 6.0f);
    EXPECT_EQ(g.grid.cells[4].count, 1u);
    EXPECT_EQ(g.grid.cells[4].first, g.grid.cells[0].first + 2);
    // Stored: cell 0 counts 2 from 0, cell 4 counts 1 from 2.
    EXPECT_EQ(bytes[6], 2u);
    EXPECT_EQ(U16(bytes, 7), 0u);
    EXPECT_EQ(bytes[6 + 4 * 3], 1u);
    EXPECT_EQ(U16(bytes, 6 + 4 * 3 + 1), 2u);
}

// The stored form counts a cell's circles in a byte and all of them in a
// word: the first that fit are kept and the drop is logged once.
TEST(PathObstacle, OverfullCellsAndGridsKeepTheFirstCircles) {
    HLogQueue log = LogQueueCreate(0);
    std::vector<PathObstacleInput> crowd;
    for (int i = 0; i < 300; ++i)
        crowd.push_back({500, 500, float(i + 1)});
    Grid cell(Write(MapRect{0, 0, 1024, 1024}, crowd));
    ASSERT_TRUE(cell.ok);
    ASSERT_EQ(cell.grid.cells[0].count, 255u);
    EXPECT_EQ(cell.grid.cells[0].first[254].radius, 255.0f);
    std::vector<std::string> lines = Lines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("dropped"), std::string::npos) << lines[0];

    // 300 × 300 cells, one circle each but the last few hundred.
    std::vector<PathObstacleInput> spread;
    const MapRect wide{0, 0, 300 * 1024.0f, 300 * 1024.0f};
    for (int r = 0; r < 300; ++r)
        for (int c = 0; c < 300; ++c)
            spread.push_back({c * 1024.0f + 512, wide.y1 - r * 1024.0f - 512, 1});
    const std::vector<uint8_t> bytes = Write(wide, spread);
    EXPECT_EQ(U16(bytes, 4), 65535u);
    Grid all(bytes);
    ASSERT_TRUE(all.ok);
    EXPECT_EQ(all.grid.cells[65534].count, 1u);
    EXPECT_EQ(all.grid.cells[65535].count, 0u);
    EXPECT_EQ(Lines(log).size(), 1u);
    LogQueueDestroy(log);
}

TEST(PathObstacle, ReadRefusesShortDataAndRunsBeyondTheCircles) {
    const std::vector<uint8_t> good = Write(RECT, {{100, 1900, 5}, {2000, 100, 7}});
    for (size_t n = 0; n < good.size(); ++n) {
        Grid g(std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(n)));
        EXPECT_FALSE(g.ok) << n;
    }
    const uint8_t total = uint8_t(U16(good, 4));
    std::vector<uint8_t> bad = good;
    bad[6 + 5 * 3] = 1;  // the last cell's run starts at the end of the circles
    bad[6 + 5 * 3 + 1] = total;
    bad[6 + 5 * 3 + 2] = 0;
    EXPECT_FALSE(Grid(bad).ok);
    bad = good;
    bad[6] = uint8_t(total + 1);  // the first cell counts more than there are
    EXPECT_FALSE(Grid(bad).ok);
    EXPECT_TRUE(Grid(good).ok);
}

TEST(PathObstacle, PointTestIsStrictlyInsideACircleOnTheMap) {
    Grid g(Write(RECT, {{100, 1900, 50}, {0, 500, 100}}));
    ASSERT_TRUE(g.ok);
    struct Case {
        float x, y;
        bool inside;
    };
    const Case cases[] = {
        {100, 1900, true},   {149, 1900, true},  {150, 1900, false},  // exactly the radius
        {100, 1951, false},  {0, 500, false},                         // on the map's border
        {1, 500, true},      {3072, 10, false},  {-1, 500, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PathObstacleTestPoint(&g.grid, RECT, c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(PathObstacle, RaysFindTheFirstTouchOfTheMovingCircle) {
    Grid g(Write(RECT, {{1000, 500, 50}, {1500, 500, 20}, {300, 1500, 30}}));
    ASSERT_TRUE(g.ok);
    MathVec2 centre{};
    float radius = -1;
    // Along +x from (500, 500) with a mover of 10: touches at 1000 - 60.
    EXPECT_FLOAT_EQ(PathObstacleRayGrid(&g.grid, RECT, {500, 500}, {1, 0}, 10, RECT, &centre, &radius), 440.0f);
    EXPECT_EQ(centre.x, 1000.0f);
    EXPECT_EQ(radius, 50.0f);
    // t counts in lengths of the direction.
    EXPECT_FLOAT_EQ(PathObstacleRayGrid(&g.grid, RECT, {500, 500}, {2, 0}, 10, RECT, &centre, &radius), 220.0f);

    // The mover's circle already overlaps an obstacle: 0 and that obstacle.
    EXPECT_EQ(PathObstacleRayGrid(&g.grid, RECT, {945, 500}, {1, 0}, 10, RECT, &centre, &radius), 0.0f);
    EXPECT_EQ(centre.x, 1000.0f);
    EXPECT_EQ(centre.y, 500.0f);
    EXPECT_EQ(radius, 50.0f);

    // Moving away from every centre, or not moving at all: none.
    EXPECT_EQ(PathObstacleRayGrid(&g.grid, RECT, {500, 500}, {-1, 0}, 10, RECT, &centre, &radius), INF);
    EXPECT_EQ(centre.x, INF);
    EXPECT_EQ(radius, 0.0f);
    EXPECT_EQ(PathObstacleRayGrid(&g.grid, RECT, {945, 500}, {0, 0}, 10, RECT, &centre, &radius), INF);
    // Passing beside: none.
    EXPECT_EQ(PathObstacleRayGrid(&g.grid, RECT, {500, 600}, {1, 0}, 10, RECT, &centre, &radius), INF);
    // A search rectangle short of the obstacle's cells ends the walk.
    const MapRect near{0, 0, 900, 1000};
    EXPECT_EQ(PathObstacleRayGrid(&g.grid, RECT, {1100, 1500}, {-1, 0}, 10, near, &centre, &radius), INF);
    EXPECT_FLOAT_EQ(PathObstacleRayGrid(&g.grid, RECT, {1100, 1500}, {-1, 0}, 10, RECT, &centre, &radius), 760.0f);
    EXPECT_EQ(centre.y, 1500.0f);
}

}  // namespace
