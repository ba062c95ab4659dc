#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathint.h"
#include "engine/map/write/pathwrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using Piece = std::array<float, 4>;  // x0, y0, x1, y1 with the smaller point first

// The ground's wall pieces, direction and order left out.
std::vector<Piece> Walls(const std::vector<PathwTrapezoid> &trapezoids) {
    PathwData data;
    data.startPoints = {{1, 1}};
    data.maps = {PathwMapFromTrapezoids(trapezoids)};
    data.propTable = {0};
    const std::vector<uint8_t> bytes = PathwBloated(data);
    const uint32_t guid[4] = {};
    CPath *path = PathLoad(guid, uint32_t(bytes.size()), bytes.data(), nullptr);
    EXPECT_NE(path, nullptr);
    std::vector<Piece> out;
    if (!path)
        return out;
    TArray<MathVec2> points;
    PathDebugWalls(&path->staticData->map[0], &points);
    for (uint32_t i = 0; i + 1 < points.Count(); i += 2) {
        MathVec2 a = points[i], b = points[i + 1];
        if (b.x < a.x || (b.x == a.x && b.y < a.y))
            std::swap(a, b);
        out.push_back({a.x, a.y, b.x, b.y});
    }
    std::sort(out.begin(), out.end());
    PathDestroy(path);
    return out;
}

std::vector<Piece> Sorted(std::vector<Piece> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(PathDebug, OneTrapezoidHasItsFourSides) {
    PathwTrapezoid t = PathwBox(20, 30, 100, 90);
    t.topXLeft = 40;
    t.topXRight = 90;
    EXPECT_EQ(Walls({t}), Sorted({{20, 30, 40, 90}, {90, 90, 100, 30}, {40, 90, 90, 90}, {20, 30, 100, 30}}));
}

// One band over two narrower ones: the top of the gap between them is a
// wall, the shared lines are not.
TEST(PathDebug, TheGapUnderATrapezoidWithTwoBelowIsAWall) {
    EXPECT_EQ(Walls({PathwBox(0, 100, 100, 200), PathwBox(0, 0, 40, 100), PathwBox(60, 0, 100, 100)}),
              Sorted({{0, 100, 0, 200}, {100, 100, 100, 200}, {0, 200, 100, 200},   // the top band
                      {0, 0, 0, 100}, {40, 0, 40, 100}, {0, 0, 40, 0}, {40, 100, 60, 100},  // the left one
                      {60, 0, 60, 100}, {100, 0, 100, 100}, {60, 0, 100, 0}}));
}

TEST(PathDebug, TheGapOverATrapezoidWithTwoAboveIsAWall) {
    EXPECT_EQ(Walls({PathwBox(0, 100, 40, 200), PathwBox(60, 100, 100, 200), PathwBox(0, 0, 100, 100)}),
              Sorted({{0, 100, 0, 200}, {40, 100, 40, 200}, {0, 200, 40, 200},
                      {60, 100, 60, 200}, {100, 100, 100, 200}, {60, 200, 100, 200},
                      {0, 0, 0, 100}, {100, 0, 100, 100}, {0, 0, 100, 0}, {40, 100, 60, 100}}));
}

// A narrower trapezoid on a wider one: the uncovered ends of the line.
TEST(PathDebug, TheUncoveredEndsOfASharedLineAreWalls) {
    EXPECT_EQ(Walls({PathwBox(20, 100, 80, 200), PathwBox(0, 0, 100, 100)}),
              Sorted({{20, 100, 20, 200}, {80, 100, 80, 200}, {20, 200, 80, 200},
                      {0, 0, 0, 100}, {100, 0, 100, 100}, {0, 0, 100, 0}, {0, 100, 20, 100}, {80, 100, 100, 100}}));
}

}  // namespace
