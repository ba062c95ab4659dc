#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathint.h"
#include "engine/map/path/testsupport/pathsearchmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct PathDirTest : ::testing::Test {
    CPath *path = PathTestLoad(PathTestData());
    PathDirTest() {
        const PathMapFrame frame{72, MapRect{0, 0, 500, 500}};
        PathSetMapFrame(&frame);
    }
    ~PathDirTest() override {
        PathSetMapFrame(nullptr);
        PathObjectDestroy(path);
    }
    std::vector<MapPathPoint> Walk(MapPoint start, MathVec2 dir, float distance, uint32_t singleLeg,
                                   uint32_t maxCount = 16) {
        std::vector<MapPathPoint> out(maxCount, MapPathPoint{-1, -1, 99, 99});
        uint32_t count = 12345;
        PathMoveDir(path, start, dir, distance, singleLeg, maxCount, &count, out.data());
        out.resize(count);
        return out;
    }
    void ExpectWalksOnTheArea(uint32_t seed, int walks);
    uint32_t Serial(uint32_t plane, uint32_t index) const {
        return path->staticData->map[plane].trapezoids[index].serial;
    }
};

TEST_F(PathDirTest, AxisDirectionsAreTilted) {
    struct Case {
        MathVec2 dir;
        float x, y;
    };
    const Case cases[] = {
        {{1, 0}, 0.9999989867210388f, 0.0010000000474974513f},
        {{-1, 0}, -0.9999989867210388f, 0.0010000000474974513f},
        {{0, 0}, -0.9999989867210388f, 0.0010000000474974513f},
        {{1, 0.0009f}, 0.9999989867210388f, 0.0010000000474974513f},
        {{0, 1}, 0.0010000000474974513f, 0.9999989867210388f},
        {{0, -1}, 0.0010000000474974513f, -0.9999989867210388f},
    };
    for (const Case &c : cases) {
        // Ends inside the bottom band: one point, the end position.
        const std::vector<MapPathPoint> out = Walk(MapPoint{150, 50, 0}, c.dir, 40, 1);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].x, 150.0f + c.x * 40.0f);
        EXPECT_EQ(out[0].y, 50.0f + c.y * 40.0f);
        EXPECT_EQ(out[0].plane, 0u);
        EXPECT_EQ(out[0].word, Serial(0, 0));
    }
    EXPECT_FLOAT_EQ(0.9999989867210388f, 0.99999899f);
}

TEST_F(PathDirTest, EndOutsideTheEnlargedRectangleIsNotStored) {
    const PathMapFrame far{72, MapRect{5000, 5000, 6000, 6000}};
    PathSetMapFrame(&far);
    uint32_t count = 7;
    MapPathPoint out[4];
    PathMoveDir(path, MapPoint{150, 50, 0}, MathVec2{0.6f, 0.8f}, 10, 1, 4, &count, out);
    EXPECT_EQ(count, 0u);
    // 1024 of margin on every side.
    const PathMapFrame near{72, MapRect{1100, 1050, 2000, 2000}};
    PathSetMapFrame(&near);
    PathMoveDir(path, MapPoint{150, 50, 0}, MathVec2{0.6f, 0.8f}, 10, 1, 4, &count, out);
    EXPECT_EQ(count, 1u);
}

TEST_F(PathDirTest, WallHitAndSlide) {
    // Down and right into the bottom wall at (187.5, 0).
    const MathVec2 dir{0.6f, -0.8f};
    std::vector<MapPathPoint> out = Walk(MapPoint{150, 50, 0}, dir, 500, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].x, 187.5f, 1e-3f);
    EXPECT_EQ(out[0].y, 0);

    // Without the single-leg flag it slides right along the wall and stops in
    // the corner, where the right wall turns against the direction.
    out = Walk(MapPoint{150, 50, 0}, dir, 500, 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0].x, 187.5f, 1e-3f);
    EXPECT_EQ(out[1].x, 300);
    EXPECT_EQ(out[1].y, 0);

    // Short of the corner: the slide ends where the distance does.
    out = Walk(MapPoint{150, 50, 0}, dir, 62.5f + 50, 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[1].x, 237.5f, 1e-3f);
    EXPECT_EQ(out[1].y, 0);

    // Almost head-on, leaning left: slides left for the rest of the distance.
    out = Walk(MapPoint{150, 50, 0}, MathVec2{-0.05f, -0.99875f}, 100, 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].y, 0);
    EXPECT_NEAR(out[1].x, out[0].x - (100 - 50 / 0.99875f), 0.01f);
}

TEST_F(PathDirTest, SlideLeavesTheWallWhereItTurnsAway) {
    // Up and right from the left band into the upper hole's left side, which
    // slants up and left: the slide follows it to the hole's top corner and
    // then walks on up.
    const MathVec2 dir{0.6f, 0.8f};
    std::vector<MapPathPoint> out = Walk(MapPoint{100, 320, 0}, dir, 200, 0);
    ASSERT_GE(out.size(), 2u);
    const MapPathPoint &last = out.back();
    EXPECT_EQ(last.plane, 0u);
    EXPECT_GT(last.y, 400);
    EXPECT_LE(last.y, 450);
    for (const MapPathPoint &p : out)
        EXPECT_TRUE(PathFindTrapezoid(path, MapPoint{p.x, p.y, p.plane}) || PathFindBufferTrapezoid(path, MapPoint{p.x, p.y, p.plane}));
}

TEST_F(PathDirTest, CrossesOpenPortalsOnly) {
    const MathVec2 dir{1, 0};
    std::vector<MapPathPoint> out = Walk(MapPoint{250, 150, 0}, dir, 100, 1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0].x, 300);
    EXPECT_EQ(out[0].plane, 1u);
    EXPECT_EQ(out[0].word, Serial(1, 0));
    EXPECT_NEAR(out[1].x, 350, 1e-3f);
    EXPECT_EQ(out[1].plane, 1u);

    // A closed target plane is a wall.
    path->planeFlags[1] |= PATH_PLANE_CLOSED;
    out = Walk(MapPoint{250, 150, 0}, dir, 100, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].x, 300, 1e-3f);
    EXPECT_EQ(out[0].plane, 0u);
    // Sliding along it: up the portal side and on up the straight right
    // walls of the trapezoids above, with no point where they meet.
    out = Walk(MapPoint{250, 150, 0}, MathVec2{0.8f, 0.6f}, 200, 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0].y, 187.5f, 1e-3f);
    EXPECT_EQ(out[1].x, 300);
    EXPECT_NEAR(out[1].y, 325, 1e-3f);
    EXPECT_EQ(out[1].word, Serial(0, 5));
    for (const MapPathPoint &p : out)
        EXPECT_EQ(p.plane, 0u);
    path->planeFlags[1] = 0;

    // Back again from the layer into the ground.
    out = Walk(MapPoint{350, 150, 1}, MathVec2{-1, 0}, 100, 1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].plane, 0u);
    EXPECT_EQ(out[0].word, Serial(0, 2));
    EXPECT_NEAR(out[1].x, 250, 1e-3f);
}

TEST_F(PathDirTest, OutputLimitAndFailures) {
    // maxCount 1 keeps the first point.
    std::vector<MapPathPoint> out = Walk(MapPoint{250, 150, 0}, MathVec2{1, 0}, 100, 1, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].plane, 1u);
    EXPECT_FLOAT_EQ(out[0].x, 300);
    // No trapezoid within 50 units of the start.
    EXPECT_TRUE(Walk(MapPoint{-100, 50, 0}, MathVec2{1, 0}, 100, 0).empty());
    EXPECT_TRUE(Walk(MapPoint{50, 50, 5}, MathVec2{1, 0}, 100, 0).empty());
    // A start a little outside is moved in first.
    out = Walk(MapPoint{-30, 50, 0}, MathVec2{0.6f, 0.8f}, 10, 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].x, 0.01f + 6, 1e-3f);
}

}  // namespace

namespace {

// Exact distance from a point to a trapezoid (0 inside or on it).
float Distance(const PathTrapezoid &t, float x, float y) {
    const MathVec2 c[4] = {{t.topXLeft, t.topY}, {t.topXRight, t.topY}, {t.bottomXRight, t.bottomY},
                           {t.bottomXLeft, t.bottomY}};
    bool inside = y >= t.bottomY && y <= t.topY;
    float best = 1e30f;
    for (int i = 0; i < 4; ++i) {
        const MathVec2 a = c[i], b = c[(i + 1) & 3];
        const float wx = b.x - a.x, wy = b.y - a.y;
        // Clockwise edges: the inside is on the right.
        if (wx * (y - a.y) - wy * (x - a.x) > 0)
            inside = false;
        const float lengthSq = wx * wx + wy * wy;
        float u = lengthSq > 0 ? ((x - a.x) * wx + (y - a.y) * wy) / lengthSq : 0;
        u = u < 0 ? 0 : (u > 1 ? 1 : u);
        best = std::min(best, std::hypot(x - (a.x + u * wx), y - (a.y + u * wy)));
    }
    return inside ? 0 : best;
}

void PathDirTest::ExpectWalksOnTheArea(uint32_t seed, int walks) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> angle(0, 6.2831853f);
    std::uniform_real_distribution<float> length(0, 700);
    std::uniform_int_distribution<uint32_t> plane(0, 3);
    uint32_t failed = 0;
    const uint32_t planes = path->staticData->map.Count();
    for (int i = 0; i < walks; ++i) {
        const MapPoint start = PathTestRandomPoint(path, plane(random) == 3 ? planes - 1 : 0, &random);
        const float a = angle(random);
        const MathVec2 dir{std::cos(a), std::sin(a)};
        const float distance = length(random);
        const std::vector<MapPathPoint> out = Walk(start, dir, distance, 0, 64);
        if (out.empty()) {
            ++failed;
            continue;
        }
        float walked = 0;
        MathVec2 at{start.x, start.y};
        for (const MapPathPoint &p : out) {
            walked += std::hypot(p.x - at.x, p.y - at.y);
            at = MathVec2{p.x, p.y};
            const PathTrapezoid *t = &path->staticData->map[p.plane].trapezoids[0];
            const PathTrapezoid *end = t + path->staticData->map[p.plane].trapezoidCount;
            for (; t != end && t->serial != p.word; ++t) {
            }
            ASSERT_NE(t, end) << i;
            EXPECT_LT(Distance(*t, p.x, p.y), 0.01f)
                << i << ": " << start.x << "," << start.y << "," << start.plane << " dir " << dir.x << "," << dir.y
                << " d " << distance << " -> " << p.x << "," << p.y << "," << p.plane;
        }
        // Corners cut nothing: the points lie along what was walked.
        EXPECT_LE(walked, distance + 0.05f) << i;
        if (HasFailure())
            break;
    }
    EXPECT_EQ(failed, 0u);
}

TEST_F(PathDirTest, SlidingStaysOnTheWalkableArea) {
    ExpectWalksOnTheArea(63, 2000);
    PathObjectDestroy(path);
    path = PathTestLoad(PathTestDiamondData());
    ASSERT_TRUE(path);
    ExpectWalksOnTheArea(64, 2000);
}

}  // namespace
