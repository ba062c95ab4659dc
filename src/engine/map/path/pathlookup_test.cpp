#include "base/rtl/rtllog.h"
#include "engine/map/path/pathint.h"
#include "engine/map/path/testsupport/pathsearchmaps.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct PathLookupTest : ::testing::Test {
    CPath *path = PathTestLoad(PathTestData());
    ~PathLookupTest() override { PathObjectDestroy(path); }
    const PathTrapezoid *Trap(uint32_t plane, uint32_t index) const {
        return &path->staticData->map[plane].trapezoids[index];
    }
};

bool Inside(const PathTrapezoid &t, float x, float y) {
    if (y <= t.bottomY || y >= t.topY)
        return false;
    const float f = (y - t.bottomY) / (t.topY - t.bottomY);
    const float left = t.bottomXLeft + (t.topXLeft - t.bottomXLeft) * f;
    const float right = t.bottomXRight + (t.topXRight - t.bottomXRight) * f;
    return x > left && x < right;
}

TEST_F(PathLookupTest, ExactLookupMatchesContainmentAtRandomPoints) {
    ASSERT_TRUE(path);
    std::mt19937 random(72);
    std::uniform_real_distribution<float> coord(-60, 520);
    for (uint32_t plane = 0; plane < 2; ++plane) {
        const PathMap &map = path->staticData->map[plane];
        for (int i = 0; i < 3000; ++i) {
            const float x = coord(random), y = coord(random);
            const PathTrapezoid *expected = nullptr;
            for (uint32_t k = 0; k < map.trapezoidCount; ++k)
                if (Inside(map.trapezoids[k], x, y))
                    expected = &map.trapezoids[k];
            const PathTrapezoid *found = PathFindTrapezoid(path, MapPoint{x, y, plane});
            // Points within a hair of an edge may go either way.
            if (expected || !found) {
                EXPECT_EQ(found, expected) << plane << " " << x << " " << y;
            } else {
                EXPECT_LT(PathTrapezoidDistance(MathVec2{x, y}, found), 1e-6f) << plane << " " << x << " " << y;
            }
        }
    }
}

TEST_F(PathLookupTest, PlaneBeyondTheMapsFindsNothing) {
    const MapPoint p{50, 50, 2};
    MapPoint moved;
    EXPECT_EQ(PathFindTrapezoid(path, p), nullptr);
    EXPECT_EQ(PathFindBufferTrapezoid(path, p), nullptr);
    EXPECT_EQ(PathFindNearestPoint(path, p, &moved), nullptr);
    EXPECT_EQ(moved.x, 50);
    EXPECT_EQ(moved.plane, 2u);
}

TEST_F(PathLookupTest, BufferedLookupReachesFiftyUnits) {
    struct Case {
        float x, y;
        uint32_t plane;
        int index;  // -1: none
    };
    const Case cases[] = {
        {150, 50, 0, 0},    // inside
        {-30, 50, 0, 0},    // 30 left of the bottom band
        {145, 130, 0, 1},   // in the lower hole, nearer the left trapezoid's side
        {150, 480, 0, 6},   // 30 above the top
        {-60, 50, 0, -1},   // 60 away
        {150, 500, 0, -1},  // exactly 50 away: not strictly within
        {350, 290, 1, 1},   // 30 above the layer
        {250, 150, 1, -1},  // the portal side lies 50 away in the layer
    };
    for (const Case &c : cases) {
        const PathTrapezoid *t = PathFindBufferTrapezoid(path, MapPoint{c.x, c.y, c.plane});
        EXPECT_EQ(t, c.index < 0 ? nullptr : Trap(c.plane, uint32_t(c.index))) << c.x << " " << c.y;
        EXPECT_EQ(path->nodeCache.count, 0u);
        EXPECT_EQ(path->walkStack.Count(), 0u);
    }
}

TEST_F(PathLookupTest, NearestPointMovesOntoTheBoundary) {
    struct Case {
        MapPoint in;
        int index;
        float x, y;
    };
    const Case cases[] = {
        {{120, 60, 0}, 0, 120, 60},      // inside: unchanged
        {{-30, 50, 0}, 0, 0.01f, 50},    // onto a side, 0.01 inside the corners
        {{-20, -20, 0}, 0, 0, 0},        // past a corner: onto the bottom edge's end
        {{150, 480, 0}, 6, 150, 450},    // onto the top edge
        {{145, 120, 0}, 1, 0, 0},        // in the hole: onto the nearer slanted side
        {{-60, 50, 0}, -1, -60, 50},     // nothing near: unchanged
    };
    for (const Case &c : cases) {
        MapPoint moved;
        const PathTrapezoid *t = PathFindNearestPoint(path, c.in, &moved);
        ASSERT_EQ(t, c.index < 0 ? nullptr : Trap(0, uint32_t(c.index))) << c.in.x << " " << c.in.y;
        EXPECT_EQ(moved.plane, c.in.plane);
        if (c.in.x == 145) {
            // The side from (150, 100) to (100, 200), 0.01 in from its ends.
            EXPECT_LT(PathTrapezoidDistance(MathVec2{moved.x, moved.y}, t), 1e-3f);
            EXPECT_NEAR(2 * moved.x + moved.y, 400, 0.05f);
            continue;
        }
        EXPECT_FLOAT_EQ(moved.x, c.x);
        EXPECT_FLOAT_EQ(moved.y, c.y);
        if (c.index >= 0) {
            EXPECT_EQ(PathFindTrapezoid(path, moved), t);
        }
    }
}

TEST_F(PathLookupTest, TrapezoidDistance) {
    const PathTrapezoid *t = Trap(0, 1);  // y 100..200, x 0..150 at the bottom, 0..100 at the top
    EXPECT_EQ(PathTrapezoidDistance(MathVec2{50, 150}, t), 0);
    EXPECT_EQ(PathTrapezoidDistance(MathVec2{0, 150}, t), 0);  // on a side counts as inside
    // Outside, the squared distance to the nearest edge (table reciprocal:
    // about 1% off along slanted edges).
    EXPECT_NEAR(PathTrapezoidDistance(MathVec2{50, 230}, t), 900, 1);
    EXPECT_NEAR(PathTrapezoidDistance(MathVec2{-10, 150}, t), 100, 1);
    EXPECT_NEAR(PathTrapezoidDistance(MathVec2{150, 200}, t), 2000, 40);
}

TEST_F(PathLookupTest, TrapezoidPlane) {
    EXPECT_EQ(PathTrapezoidPlane(path, Trap(0, 6)), 0u);
    EXPECT_EQ(PathTrapezoidPlane(path, Trap(1, 0)), 1u);
    const PathTrapezoid stray{};
    EXPECT_EQ(PathTrapezoidPlane(path, &stray), PATH_INDEX_NONE);
}

}  // namespace

namespace {

// A query graph of Y nodes on one point whose both children are the next
// one, ending in nothing: a point exactly on it doubles the walk at every
// level.
CPath *LoadDoublingGraph(uint32_t levels) {
    PathwMap map = PathwMapFromTrapezoids({PathwTrap(0, 10, 0, 10, 0, 10)});
    map.vertices = {{5, 5}};
    map.xNodes.clear();
    map.yNodes.clear();
    for (uint32_t i = 0; i < levels; ++i) {
        const uint32_t next = i + 1 < levels ? FIRST_Y_NODE_INDEX + i + 1 : PATH_INDEX_NONE;
        map.yNodes.push_back(PathwYNode{0, next, next});
    }
    map.sinks = {0};
    map.rootType = uint8_t(Y_NODE);
    PathwData data;
    data.maps = {map};
    data.propTable = {0};
    return PathTestLoad(data);
}

TEST(PathLookupLimit, ExactLookupGivesUpAfterItsNodeLimit) {
    CPath *path = LoadDoublingGraph(20);
    ASSERT_TRUE(path);
    HLogQueue log = LogQueueCreate(0);
    EXPECT_EQ(PathFindTrapezoid(path, MapPoint{5, 5, 0}), nullptr);
    bool logged = false;
    int severity = 0;
    while (const char16_t *line = LogQueueRead(log, &severity))
        logged |= std::u16string(line).find(u"Path: FindTrapezoid loop count exceeded") != std::u16string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(path->walkStack.Count(), 0u);
    // The buffered lookup visits each node once.
    EXPECT_EQ(PathFindBufferTrapezoid(path, MapPoint{5, 5, 0}), nullptr);
    EXPECT_EQ(path->nodeCache.count, 0u);
    LogQueueDestroy(log);
    PathObjectDestroy(path);
}

}  // namespace
