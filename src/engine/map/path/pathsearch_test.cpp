/*
 * Runs path searches on small test maps and compares the returned points with known coordinates,
 * with a plain straight walk, or with a walk along each leg. The search fixture owns one path
 * object at a time; its Find helper makes the search call and then checks that the object's
 * working state is empty again, so a leftover from one search shows up before the next. Straight
 * gives the reference result for cases where the search falls back to walking. The second fixture
 * needs no map: it drives the heap insert and remove directly and checks the exact array order.
 */
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathint.h"
#include "engine/map/path/testsupport/pathsearchmaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct PathSearchTest : ::testing::Test {
    CPath *path = nullptr;
    // A fatal failure inside Load during construction makes gtest skip the test body, so the tests
    // use path without checking it for null.
    PathSearchTest() {
        const PathMapFrame frame{72, MapRect{0, 0, 500, 500}};
        PathSetMapFrame(&frame);
        Load(0);
    }
    ~PathSearchTest() override {
        PathSetMapFrame(nullptr);
        PathObjectDestroy(path);
    }
    void Load(uint8_t portalFlags) {
        // On the call from the constructor path is still null, so the destroy call has to accept
        // null. Later calls drop the old map together with flags set on that path object.
        PathObjectDestroy(path);
        path = PathTestLoad(PathTestData(portalFlags));
        ASSERT_TRUE(path);
    }
    // The buffer and the count start with values no good result has. If the search never wrote the
    // count, the vector would grow to 12345 entries and the size checks would fail; a point
    // counted but not written would show as (-1, -1) on plane 99.
    std::vector<MapPathPoint> Find(MapPoint start, MapPoint goal, float maxLength = 10000, uint32_t maxCount = 32) {
        std::vector<MapPathPoint> out(maxCount, MapPathPoint{-1, -1, 99, 99});
        uint32_t count = 12345;
        PathFindPath(path, start, goal, maxLength, maxCount, &count, out.data());
        out.resize(count);
        ExpectStateEmpty();
        return out;
    }
    // The reference walk for the fallback tests. Its results are compared with exact equality, so
    // a different way of normalising the direction could change the last bits of the end point and
    // break them.
    std::vector<MapPathPoint> Straight(MapPoint start, MapPoint goal, float distance, uint32_t maxCount = 32) {
        MathVec2 dir{goal.x - start.x, goal.y - start.y};
        // Holds the squared length first; the next call replaces it in place with the inverse
        // length.
        float inv = dir.x * dir.x + dir.y * dir.y;
        MathFastInvSqrt(&inv);
        std::vector<MapPathPoint> out(maxCount);
        uint32_t count = 0;
        PathMoveDir(path, start, MathVec2{dir.x * inv, dir.y * inv}, distance, 1, maxCount, &count, out.data());
        out.resize(count);
        return out;
    }
    void ExpectStateEmpty() const {
        EXPECT_EQ(path->openQueue.Count(), 0u);
        EXPECT_EQ(path->allocatedNodes.Count(), 0u);
        EXPECT_EQ(path->crossings.Count(), 0u);
        EXPECT_EQ(path->nodeCache.count, 0u);
        // The table keeps its size between searches, but each slot has to be null again. The
        // assert stops at the first slot that is not, which avoids one failure per entry.
        for (uint32_t i = 0; i < path->nodeTable.Count(); ++i)
            ASSERT_EQ(path->nodeTable[i], nullptr);
    }
    // The word of a path point is compared with this serial to tell which trapezoid the point was
    // assigned to.
    uint32_t Serial(uint32_t plane, uint32_t index) const {
        return path->staticData->map[plane].trapezoids[index].serial;
    }
    void ExpectRandomPathsWalkable(uint32_t seed, int count);
    // The walker's report is text, empty when the legs hold, so a failure prints the reason. The
    // start is passed separately because the path does not contain it.
    void ExpectLegsWalkable(MapPoint from, const std::vector<MapPathPoint> &points) {
        EXPECT_EQ(PathTestWalkLegs(path, from, points.data(), uint32_t(points.size())), "");
    }
};

// With both ends in one trapezoid the path is just the goal; the start is not repeated as a first
// point.
TEST_F(PathSearchTest, StartAndGoalInOneTrapezoid) {
    std::vector<MapPathPoint> out = Find(MapPoint{250, 50, 0}, MapPoint{20, 80, 0});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, 20);
    EXPECT_EQ(out[0].y, 80);
    EXPECT_EQ(out[0].word, Serial(0, 0));
    // A goal 30 units outside is moved onto the side, 0.01 inside.
    out = Find(MapPoint{250, 50, 0}, MapPoint{-30, 50, 0});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].x, 0.01f);
    EXPECT_EQ(out[0].y, 50);
}

// A start without a trapezoid gives no points at all: it is neither pulled onto the map like a
// near goal nor replaced by a straight walk.
TEST_F(PathSearchTest, NoStartTrapezoid) {
    EXPECT_TRUE(Find(MapPoint{-100, 50, 0}, MapPoint{50, 50, 0}).empty());
    EXPECT_TRUE(Find(MapPoint{50, 50, 3}, MapPoint{50, 50, 0}).empty());
}

TEST_F(PathSearchTest, AroundAHole) {
    // From left of the lower hole to right of it: over its top corners or
    // under its point.
    const MapPoint start{40, 150, 0};
    const MapPoint goal{260, 150, 0};
    const std::vector<MapPathPoint> out = Find(start, goal);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.back().x, 260);
    EXPECT_EQ(out.back().y, 150);
    EXPECT_EQ(out.back().word, Serial(0, 2));
    // The first point is the first turn, as the start is left out. Under the hole the way is about
    // 241.7 units (twice 120.8), over it about 256.2 (78.1 + 100 + 78.1). The test accepts either
    // side, so it does not demand the shortest way.
    const MapPathPoint &corner = out[0];
    const bool under = corner.x == 150 && corner.y == 100;
    const bool over = corner.y == 200 && (corner.x == 100 || corner.x == 200);
    EXPECT_TRUE(under || over) << corner.x << "," << corner.y;
    ExpectLegsWalkable(start, out);
    // Only the end and the legs are checked here; the number of turns is left free.
    const std::vector<MapPathPoint> direct = Find(MapPoint{20, 20, 0}, MapPoint{250, 420, 0});
    ASSERT_GE(direct.size(), 1u);
    EXPECT_EQ(direct.back().x, 250);
    ExpectLegsWalkable(MapPoint{20, 20, 0}, direct);
}

TEST_F(PathSearchTest, OntoThePropLayer) {
    const MapPoint start{40, 150, 0};
    const MapPoint goal{380, 240, 1};
    const std::vector<MapPathPoint> out = Find(start, goal);
    ASSERT_GE(out.size(), 2u);
    // A point on the portal with the layer's plane, then the goal.
    bool crossed = false;
    // The last point is the goal and is left out, which also keeps i + 1 in range. The point on
    // the portal at x 300 must already carry the plane and trapezoid being entered, not those
    // being left.
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        if (std::fabs(out[i].x - 300) < 1e-3f) {
            crossed = true;
            EXPECT_EQ(out[i].plane, 1u);
            EXPECT_EQ(out[i].word, Serial(1, 0));
        }
        // Equal consecutive positions collapse into one.
        EXPECT_FALSE(out[i].x == out[i + 1].x && out[i].y == out[i + 1].y);
    }
    EXPECT_TRUE(crossed);
    EXPECT_EQ(out.back().x, 380);
    EXPECT_EQ(out.back().plane, 1u);
    EXPECT_EQ(out.back().word, Serial(1, 1));
    ExpectLegsWalkable(start, out);
}

TEST_F(PathSearchTest, GoalCoveredByAnotherPlane) {
    // The goal names the ground, but only the layer holds (350, 150): the
    // path ends there on the layer.
    const std::vector<MapPathPoint> out = Find(MapPoint{40, 150, 0}, MapPoint{350, 150, 0});
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.back().x, 350);
    EXPECT_EQ(out.back().y, 150);
    // The plane comes from the trapezoid found, 1, and not from the goal passed in, 0. A caller
    // must take the plane from the path.
    EXPECT_EQ(out.back().plane, 1u);
    EXPECT_EQ(out.back().word, Serial(1, 0));
}

TEST_F(PathSearchTest, FallbacksWalkStraight) {
    const MapPoint start{150, 50, 0};
    // 60 units off: no goal trapezoid, the search runs dry, the walker heads
    // for the goal and stops at the wall.
    const MapPoint off{-60, 60, 0};
    // The length of 1000 is well beyond the roughly 210 units to the goal, so the wall ends this
    // walk and not the limit.
    std::vector<MapPathPoint> out = Find(start, off, 1000);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].x, 0, 1e-3f);
    const std::vector<MapPathPoint> straight = Straight(start, off, 1000);
    ASSERT_EQ(out.size(), straight.size());
    EXPECT_EQ(out[0].x, straight[0].x);
    EXPECT_EQ(out[0].y, straight[0].y);

    // A maximum length short of the next trapezoid: only the start is
    // searched, and the walk goes the maximum length.
    const MapPoint goal{40, 250, 0};
    // The goal is about 228 units away. Forty units towards it end near (130.7, 85.0), still below
    // the hole's point at y 100.
    out = Find(start, goal, 40);
    const std::vector<MapPathPoint> short40 = Straight(start, goal, 40);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(short40.size(), 1u);
    EXPECT_EQ(out[0].x, short40[0].x);
    EXPECT_EQ(out[0].y, short40[0].y);
}

TEST_F(PathSearchTest, ClosedPortalsAndPlanesAreNotCrossed) {
    const MapPoint start{40, 150, 0};
    const MapPoint goal{380, 150, 1};
    const std::vector<MapPathPoint> open = Find(start, goal);
    ASSERT_GE(open.size(), 2u);
    EXPECT_EQ(open.back().x, 380);

    // A plane closed on the path object: the walker treats the portal as a
    // wall too.
    path->planeFlags[1] |= PATH_PLANE_CLOSED;
    std::vector<MapPathPoint> out = Find(start, goal);
    // The distance must equal Find's default maximum length, or the two walks could end at
    // different points.
    std::vector<MapPathPoint> straight = Straight(start, goal, 10000);
    ASSERT_EQ(out.size(), straight.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].x, straight[i].x);
        EXPECT_EQ(out[i].plane, 0u);
    }
    path->planeFlags[1] = 0;

    // A portal flagged closed: the search does not cross it; the straight
    // walk does not look at portal flags.
    Load(PORTAL_FLAG_CLOSED);
    out = Find(start, goal);
    straight = Straight(start, goal, 10000);
    ASSERT_EQ(out.size(), straight.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i].x, straight[i].x);
    ASSERT_FALSE(out.empty());
    // Agreement with the straight walk would prove little if that walk reached the goal itself, so
    // the end is also checked against 380.
    EXPECT_NE(out.back().x, 380);
}

TEST_F(PathSearchTest, MaxCountOneKeepsTheFirstPoint) {
    const MapPoint start{40, 150, 0};
    const MapPoint goal{380, 240, 1};
    const std::vector<MapPathPoint> full = Find(start, goal);
    // At least three points are needed here, so that a limit of one really cuts the path. The cut
    // drops the tail and keeps the first leg usable.
    ASSERT_GE(full.size(), 3u);
    const std::vector<MapPathPoint> one = Find(start, goal, 10000, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].x, full[0].x);
    EXPECT_EQ(one[0].y, full[0].y);
    EXPECT_EQ(one[0].plane, full[0].plane);
}

// Searches between random points with a fixed seed, so a failing case number can be run again with
// the same standard library. Both points are drawn in separate statements, which fixes the order
// in which the generator is used.
void PathSearchTest::ExpectRandomPathsWalkable(uint32_t seed, int count) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> plane(0, 3);
    const uint32_t planes = path->staticData->map.Count();
    for (int i = 0; i < count; ++i) {
        // Three in four points on the ground.
        const MapPoint start = PathTestRandomPoint(path, plane(random) == 3 ? planes - 1 : 0, &random);
        // The draw is 0 to 3 and only 3 picks the last plane, so about one goal in four lies
        // there.
        const MapPoint goal = PathTestRandomPoint(path, plane(random) == 3 ? planes - 1 : 0, &random);
        const std::vector<MapPathPoint> out = Find(start, goal);
        ASSERT_FALSE(out.empty()) << i;
        EXPECT_EQ(out.back().x, goal.x) << i;
        EXPECT_EQ(out.back().y, goal.y) << i;
        EXPECT_EQ(out.back().plane, goal.plane) << i;
        ExpectLegsWalkable(start, out);
        // HasFailure looks at the whole test so far, including the state checks inside Find. The
        // loop ends at the first bad case and prints its end points, since the messages above give
        // only the index.
        if (HasFailure()) {
            ADD_FAILURE() << "case " << i << ": " << start.x << "," << start.y << "," << start.plane << " -> "
                          << goal.x << "," << goal.y << "," << goal.plane;
            break;
        }
    }
}

TEST_F(PathSearchTest, EveryLegIsWalkable) {
    ExpectRandomPathsWalkable(1972, 2000);
    PathObjectDestroy(path);
    // Load can only build the first test map, so the second one is put into path by hand after the
    // old object is destroyed.
    path = PathTestLoad(PathTestDiamondData());
    ASSERT_TRUE(path);
    ExpectRandomPathsWalkable(1973, 2000);
}

}  // namespace

namespace {

// The queue holds pointers into nodes, so a node's number is its distance from the start of the
// array, and the array has to stay in place while the queue is used.
struct PathQueueTest : ::testing::Test {
    PathNode nodes[8] = {};
    TArray<PathNode *> queue;
    // Resets the slot, so a node can be used again after queue.Clear(). The queue index starts as
    // PATH_INDEX_NONE, the same value a removed node gets.
    PathNode *Node(uint32_t i, float key) {
        nodes[i] = PathNode{};
        nodes[i].queueIndex = PATH_INDEX_NONE;
        nodes[i].key = key;
        return &nodes[i];
    }
    // Lists node numbers in array order and checks that each node's queueIndex matches its slot,
    // since a removal needs that index to find the node.
    std::vector<uint32_t> Order() const {
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i < queue.Count(); ++i) {
            EXPECT_EQ(queue[i]->queueIndex, i);
            order.push_back(uint32_t(queue[i] - nodes));
        }
        return order;
    }
    ~PathQueueTest() override { queue.Free(); }
};

TEST_F(PathQueueTest, LargestKeyOnTopAndEqualKeysKeepTheHeapsOrder) {
    // An equal key does not move up past its parent.
    PathQueueInsert(&queue, Node(0, -5));
    PathQueueInsert(&queue, Node(1, -5));
    PathQueueInsert(&queue, Node(2, -3));
    EXPECT_EQ(Order(), (std::vector<uint32_t>{2, 1, 0}));
    PathQueueInsert(&queue, Node(3, -3));
    // Node 4 starts in slot 4, passes node 3 in slot 1 and then node 2 at the top, which leaves 4,
    // 2, 0, 1, 3.
    PathQueueInsert(&queue, Node(4, -1));
    EXPECT_EQ(Order(), (std::vector<uint32_t>{4, 2, 0, 1, 3}));

    // Removing the top: the last node (3, key -3) fills the hole and moves
    // down past the child with an equal key (2).
    PathQueueRemove(&queue, &nodes[4]);
    EXPECT_EQ(nodes[4].queueIndex, PATH_INDEX_NONE);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{2, 3, 0, 1}));

    // Of two equal children the left one is taken.
    queue.Clear();
    PathQueueInsert(&queue, Node(0, -1));
    PathQueueInsert(&queue, Node(1, -2));
    PathQueueInsert(&queue, Node(2, -2));
    PathQueueInsert(&queue, Node(3, -4));
    // Node 3 (key -4) fills the top and sinks below node 1, not node 2, though both have key -2.
    PathQueueRemove(&queue, &nodes[0]);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 3, 2}));

    // A node taken from the middle whose replacement is larger moves it up.
    queue.Clear();
    PathQueueInsert(&queue, Node(0, -1));
    PathQueueInsert(&queue, Node(1, -10));
    PathQueueInsert(&queue, Node(2, -2));
    PathQueueInsert(&queue, Node(3, -11));
    PathQueueInsert(&queue, Node(4, -12));
    PathQueueInsert(&queue, Node(5, -3));
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    // Node 5 (key -3) fills slot 3, beats its parent node 1 (key -10) and moves up to slot 1,
    // where node 0 (key -1) stops it. Sinking alone would leave it below a smaller key.
    PathQueueRemove(&queue, &nodes[3]);
    EXPECT_EQ(Order(), (std::vector<uint32_t>{0, 5, 2, 1, 4}));
}

}  // namespace
