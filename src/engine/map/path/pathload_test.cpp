/*
 * Tests loading a path from its Bloated bytes and building those bytes from the stripped form. The
 * load tests describe maps as PathwData, turn them into bytes with PathwBloated and hold the
 * result in Loaded, then check links, serials, ids, portal pairs, prop layers and point lookups
 * through the query tree. The failure tests break one thing at a time, in the description or in
 * the finished bytes, and expect a null path, a matching log line and a balanced progress. The
 * bloat tests run over a default terrain and feed their output back into the load, so both
 * directions have to agree on the format.
 */
#include "engine/map/path/pathint.h"

#include "base/rtl/rtlcrc.h"
#include "base/rtl/rtllog.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/write/pathwrite.h"
#include "engine/map/services/msprogress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

const uint32_t kGuid[4] = {1, 2, 3, 4};

// A fork of four trapezoids with a wall between the arms, and an island
// whose slanted sides cross several bands; the island carries a portal.
std::vector<PathwTrapezoid> GroundTrapezoids() {
    // The arguments run bottom y, top y, then left and right x at the bottom and left and right x
    // at the top. The first trapezoid thus spans x 0 to 200 at y 0 and x 20 to 180 at y 100.
    std::vector<PathwTrapezoid> t = {
        PathwTrap(0, 100, 0, 200, 20, 180),    PathwTrap(100, 200, 20, 80, 0, 80),   PathwTrap(100, 200, 120, 180, 120, 200),
        PathwTrap(200, 300, 0, 200, 10, 190),  PathwTrap(50, 150, 300, 400, 320, 410),
    };
    // Names portal 0, so a map built from these trapezoids needs at least one portal or the load
    // fails.
    t[4].portalRight = 0;
    return t;
}

// A 40 by 40 square whose left side carries portal 0. The target and pair id are left to the
// caller, since they decide which portal on another map becomes the partner.
PathwMap PropLayer(uint16_t target, uint16_t pairId) {
    std::vector<PathwTrapezoid> t = {PathwTrap(0, 40, 0, 40, 0, 40)};
    t[0].portalLeft = 0;
    PathwMap map = PathwMapFromTrapezoids(t);
    map.points = {{20, 20}};
    map.portalList = {0};
    PathwPortal portal;
    portal.count = 1;
    portal.first = 0;
    portal.target = target;
    portal.pairId = pairId;
    map.portals = {portal};
    return map;
}

PathwData TwoPlanes() {
    PathwData data;
    data.startPoints = {{50, 50}};
    PathwMap ground = PathwMapFromTrapezoids(GroundTrapezoids());
    ground.points = {{100, 50}, {350, 100}};
    // The portal's run is entry 0 of this list, which names trapezoid 4, the same one whose right
    // side names portal 0.
    ground.portalList = {4};
    PathwPortal portal;
    portal.count = 1;
    portal.target = 1;
    portal.pairId = 7;
    portal.flags = PORTAL_FLAG_CLOSED;
    ground.portals = {portal};
    // The two portals match because each targets the other's map and both have pair id 7.
    data.maps = {ground, PropLayer(0, 7)};
    // One entry per map. The ground's entry gives it no prop, while map 1 becomes prop 12, layer
    // 0.
    data.propTable = {0, 12};
    return data;
}

// Owns the loaded path for the length of a test. The path is null when the load failed, so tests
// assert on it before calling Map, and the destructor runs in both cases.
struct Loaded {
    CPath *path = nullptr;
    explicit Loaded(const std::vector<uint8_t> &bytes, MsProgress *progress = nullptr)
        : path(PathDataLoad(kGuid, uint32_t(bytes.size()), bytes.data(), progress)) {}
    ~Loaded() { PathObjectDestroy(path); }
    const PathMap &Map(uint32_t i) const { return path->staticData->map[i]; }
};

// The exact lookup as the searches walk the tree: ties try both children.
const PathTrapezoid *Walk(const PathMap &map, float px, float py) {
    // A stack instead of plain descent, because a tie leaves two subtrees open. The first sink
    // popped ends the lookup; a null child only drops that branch, so null comes back once no
    // branch is left.
    std::vector<const PathQueryNode *> stack{map.root};
    while (!stack.empty()) {
        const PathQueryNode *node = stack.back();
        stack.pop_back();
        if (!node)
            continue;
        if (node->type == SINK_NODE)
            return static_cast<const PathSinkNode *>(node)->trapezoid;
        if (node->type == Y_NODE) {
            const PathYNode *y = static_cast<const PathYNode *>(node);
            // Points are ordered by y and then by x, so a point level with the vertex still goes
            // to one side: x greater counts as above, x smaller as below. Only the vertex itself
            // is a tie.
            if (py > y->y || (py == y->y && px > y->x))
                stack.push_back(y->above);
            else if (py < y->y || px < y->x)
                stack.push_back(y->below);
            else {
                // The child pushed last is popped first, so a tie tries above before below.
                stack.push_back(y->below);
                stack.push_back(y->above);
            }
        } else {
            const PathXNode *x = static_cast<const PathXNode *>(node);
            // The cross product of the segment's direction with the offset to the point; positive
            // means left of the segment. For a segment from (0, 0) with dx 0 and dy 10, the point
            // (5, 0) gives 0 * 0 - 10 * 5 = -50 and goes right.
            const float c = x->dx * (py - x->y) - x->dy * (px - x->x);
            if (c > 0)
                stack.push_back(x->left);
            else if (c < 0)
                stack.push_back(x->right);
            else {
                // On the line itself left is tried first, as it is pushed last; right is reached
                // only if the left branch runs into null.
                stack.push_back(x->right);
                stack.push_back(x->left);
            }
        }
    }
    return nullptr;
}

// -1 outside, 0 on the boundary (within eps), 1 inside.
int Contains(const PathTrapezoid &t, float x, float y, float eps) {
    // Points well above or below are ruled out first, so the fraction below stays within about 0
    // to 1. The trapezoid needs a height above zero for the division.
    if (y < t.bottomY - eps || y > t.topY + eps)
        return -1;
    // Interpolates both sides at the point's height. For the first ground trapezoid at y 50 the
    // fraction is 0.5, so the left side is at 10 and the right side at 190.
    const float f = (y - t.bottomY) / (t.topY - t.bottomY);
    const float left = t.bottomXLeft + (t.topXLeft - t.bottomXLeft) * f;
    const float right = t.bottomXRight + (t.topXRight - t.bottomXRight) * f;
    if (x < left - eps || x > right + eps)
        return -1;
    // Comes after the outside tests, so a point here is within eps of the shape and needs only to
    // be near one edge to count as boundary.
    if (y < t.bottomY + eps || y > t.topY - eps || x < left + eps || x > right - eps)
        return 0;
    return 1;
}

TEST(PathLoad, GroundAndPropPlaneLoadWithLinksSerialsAndIds) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    Loaded loaded(PathwBloated(TwoPlanes()), &progress);
    ASSERT_TRUE(loaded.path);
    // One task has to remain after the load, so whatever it pushed was also popped.
    EXPECT_EQ(progress.m_tasks.size(), 1u);
    EXPECT_FLOAT_EQ(progress.progress, 1.0f);
    const CPathStaticData *data = loaded.path->staticData;
    EXPECT_EQ(0, memcmp(data->guid, kGuid, sizeof kGuid));
    ASSERT_EQ(data->map.Count(), 2u);
    EXPECT_EQ(data->trapezoidCount, 6u);
    EXPECT_EQ(data->pathDataDiffers, 0u);
    EXPECT_EQ(data->startPoints.Count(), 0u);  // not loaded

    const PathMap &ground = loaded.Map(0);
    EXPECT_EQ(ground.propIndex, -1);
    EXPECT_EQ(ground.layer, -1);
    ASSERT_EQ(ground.trapezoidCount, 5u);
    EXPECT_EQ(ground.pointCount, 2u);
    EXPECT_EQ(ground.points[1].x, 350.0f);
    // The vertices do not outlast the load; the nodes hold the coordinates the lookup needs.
    EXPECT_FALSE(ground.vertices);
    const PathTrapezoid *t = ground.trapezoids;
    // The fork: the base links up to both arms, and the trapezoid on top links down to both. The
    // island touches neither and has null links.
    EXPECT_EQ(t[0].above[0], &t[1]);
    EXPECT_EQ(t[0].above[1], &t[2]);
    EXPECT_EQ(t[3].below[0], &t[1]);
    EXPECT_EQ(t[3].below[1], &t[2]);
    EXPECT_EQ(t[1].below[0], &t[0]);
    EXPECT_EQ(t[4].above[0], nullptr);
    EXPECT_EQ(t[4].portalRight, 0);
    EXPECT_EQ(t[4].portalLeft, PATH_PORTAL_NONE);
    EXPECT_EQ(t[2].bottomXLeft, 120.0f);
    EXPECT_EQ(t[2].topXRight, 200.0f);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(t[i].serial, i);
        // Links run both ways.
        for (const PathTrapezoid *a : t[i].above)
            EXPECT_TRUE(!a || a->below[0] == &t[i] || a->below[1] == &t[i]) << i;
        for (const PathTrapezoid *b : t[i].below)
            EXPECT_TRUE(!b || b->above[0] == &t[i] || b->above[1] == &t[i]) << i;
    }
    // Serials do not restart per map: the ground uses 0 to 4, so the prop map's only trapezoid
    // gets 5.
    EXPECT_EQ(loaded.Map(1).trapezoids[0].serial, 5u);

    // Ids run X, Y, sink per map and on over the maps, from 1.
    uint32_t id = 0;
    for (uint32_t m = 0; m < 2; ++m) {
        const PathMap &map = loaded.Map(m);
        for (uint32_t i = 0; i < map.xNodeCount; ++i)
            EXPECT_EQ(map.xNodes[i].id, ++id);
        for (uint32_t i = 0; i < map.yNodeCount; ++i)
            EXPECT_EQ(map.yNodes[i].id, ++id);
        for (uint32_t i = 0; i < map.sinkNodeCount; ++i) {
            EXPECT_EQ(map.sinkNodes[i].type, SINK_NODE);
            EXPECT_EQ(map.sinkNodes[i].id, ++id);
        }
    }

    // The portal pair, its run and flags.
    const PathPortal &down = ground.portals[0];
    const PathPortal &up = loaded.Map(1).portals[0];
    // Pairing has to be set on both sides, although the ground is read before its partner exists.
    EXPECT_EQ(down.pair, &up);
    EXPECT_EQ(up.pair, &down);
    EXPECT_EQ(down.map, 0);
    EXPECT_EQ(up.map, 1);
    EXPECT_EQ(down.target, 1);
    EXPECT_EQ(down.flags, PORTAL_FLAG_CLOSED);
    ASSERT_EQ(down.trapezoidCount, 1u);
    EXPECT_EQ(down.trapezoids[0], &t[4]);

    EXPECT_EQ(loaded.Map(1).propIndex, 12);
    EXPECT_EQ(loaded.Map(1).layer, 0);
    PathPropKey key;
    // A key holds the prop index in the upper 16 bits and the layer in the lower 16, so prop 12,
    // layer 0 is 12 << 16.
    key.m_value = 12u << 16;
    const PathPropKey *found = data->propHash.Find(key);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->mapIndex, 1u);

    // The object's arrays are sized for the data.
    EXPECT_EQ(loaded.path->planeFlags.Count(), 2u);
    // One entry per trapezoid over both maps, 5 + 1, so the highest serial, 5, is still a valid
    // index.
    EXPECT_EQ(loaded.path->nodeTable.Count(), 6u);
    EXPECT_EQ(loaded.path->nodeTable[5], nullptr);
    EXPECT_EQ(loaded.path->debugModel, nullptr);
}

TEST(PathLoad, TreeFindsTheTrapezoidHoldingEachPoint) {
    Loaded loaded(PathwBloated(TwoPlanes()));
    ASSERT_TRUE(loaded.path);
    const PathMap &ground = loaded.Map(0);
    // A fixed seed makes a failure repeatable. The ranges reach 50 or so beyond the shapes, so
    // points outside are tested as well and have to give null.
    std::mt19937 random(72);
    std::uniform_real_distribution<float> x(-50, 450), y(-50, 350);
    int inside = 0;
    for (int i = 0; i < 4000; ++i) {
        const float px = x(random), py = y(random);
        const PathTrapezoid *expected = nullptr;
        bool boundary = false;
        for (uint32_t k = 0; k < ground.trapezoidCount; ++k) {
            const int c = Contains(ground.trapezoids[k], px, py, 1e-3f);
            boundary |= c == 0;
            if (c == 1)
                expected = &ground.trapezoids[k];
        }
        // Near an edge either neighbour may be the right answer, and rounding may differ between
        // the two methods, so such points are left to the edge cases below.
        if (boundary)
            continue;
        inside += expected != nullptr;
        EXPECT_EQ(Walk(ground, px, py), expected) << px << ", " << py;
    }
    // Guards against a test that passes on outside points alone. The trapezoids cover 60500 of the
    // 200000 square units drawn from, so about 1210 of the 4000 points should fall inside.
    EXPECT_GT(inside, 1000);

    // Points on edges: the top of the whole map, its bottom, a shared edge,
    // a slanted side, the wall between the arms and the island's corner.
    struct EdgePoint {
        float x, y;
    };
    // These need only a trapezoid whose boundary holds the point, not a particular one. At y 50
    // the base's right side is halfway from 200 to 180, which puts (190, 50) exactly on the
    // slanted side.
    for (const EdgePoint &p : {EdgePoint{100, 300}, EdgePoint{100, 0}, EdgePoint{50, 100}, EdgePoint{190, 50},
                               EdgePoint{80, 150}, EdgePoint{100, 200}, EdgePoint{410, 150}, EdgePoint{0, 0}}) {
        const PathTrapezoid *found = Walk(ground, p.x, p.y);
        ASSERT_TRUE(found) << p.x << ", " << p.y;
        EXPECT_EQ(Contains(*found, p.x, p.y, 1e-3f), 0) << p.x << ", " << p.y;
    }
    EXPECT_EQ(Walk(ground, 100, 150), nullptr);  // between the arms
    EXPECT_EQ(Walk(ground, 250, 300), nullptr);  // on the top line, beside the map
}


TEST(PathLoad, PropTableGivesLayersByRunsOfTheSameProp) {
    PathwData data = TwoPlanes();
    // Keeps the first two maps and adds three copies. Their pair ids are then made distinct, 101
    // to 104, so none matches the ground's id 7 or each other.
    data.maps.resize(5, PropLayer(0, 100));
    for (uint16_t i = 1; i < 5; ++i)
        data.maps[i].portals[0].pairId = uint16_t(100 + i);  // partners never read
    // The ground's entry, 9, is ignored. The second 3 follows a 3 and becomes layer 1; the 8
    // starts at 0, and the last 3 starts at 0 again because the run was broken.
    data.propTable = {9, 3, 3, 8, 3};
    Loaded loaded(PathwBloated(data));
    ASSERT_TRUE(loaded.path);
    const int32_t layers[5] = {-1, 0, 1, 0, 0};
    const int32_t props[5] = {-1, 3, 3, 8, 3};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(loaded.Map(i).layer, layers[i]) << i;
        EXPECT_EQ(loaded.Map(i).propIndex, props[i]) << i;
    }
    const CPathStaticData *sd = loaded.path->staticData;
    // Four keys, one per map other than the ground, although maps 1 and 4 have the same prop and
    // layer. The lookups below use the two keys that occur once.
    EXPECT_EQ(sd->propKeys.Count(), 4u);
    PathPropKey key;
    key.m_value = 3u << 16 | 1;
    ASSERT_TRUE(sd->propHash.Find(key));
    EXPECT_EQ(sd->propHash.Find(key)->mapIndex, 2u);
    key.m_value = 8u << 16;
    EXPECT_EQ(sd->propHash.Find(key)->mapIndex, 3u);
    // A portal that finds no partner is no error; its pair stays null.
    EXPECT_EQ(loaded.Map(1).portals[0].pair, nullptr);
}

TEST(PathLoad, GroundOnlyAndEmptyPropTable) {
    PathwData data;
    data.maps = {PathwMapFromTrapezoids({PathwTrap(0, 10, 0, 10, 0, 10)})};
    data.propTable = {0};
    Loaded one(PathwBloated(data));
    ASSERT_TRUE(one.path);
    EXPECT_EQ(one.Map(0).propIndex, -1);
    EXPECT_EQ(one.path->staticData->propKeys.Count(), 0u);

    // An empty table loads as well as one with only the ground's entry, and the ground keeps layer
    // -1 in both cases.
    data.propTable.clear();
    Loaded none(PathwBloated(data));
    ASSERT_TRUE(none.path);
    EXPECT_EQ(none.Map(0).layer, -1);

    // No path maps at all: nothing to look up, nothing sized.
    data.maps.clear();
    Loaded empty(PathwBloated(data));
    ASSERT_TRUE(empty.path);
    EXPECT_EQ(empty.path->planeFlags.Count(), 0u);
    EXPECT_EQ(empty.path->nodeTable.Count(), 0u);
}

TEST(PathLoad, PortalsPairWhenTheLaterMapIsRead) {
    PathwData data;
    // Maps 1 and 3 target each other with id 9. When map 1 is read, map 3 is still to come, so the
    // link can be made only on reading map 3 and has to be written back into map 1.
    data.maps = {PathwMapFromTrapezoids({PathwTrap(0, 10, 0, 10, 0, 10)}), PropLayer(3, 9), PropLayer(0, 4),
                 PropLayer(1, 9)};
    data.propTable = {0, 5, 6, 7};
    Loaded loaded(PathwBloated(data));
    ASSERT_TRUE(loaded.path);
    EXPECT_EQ(loaded.Map(1).portals[0].pair, &loaded.Map(3).portals[0]);
    EXPECT_EQ(loaded.Map(3).portals[0].pair, &loaded.Map(1).portals[0]);
    // Map 2 leads to the ground with id 4, but the ground has no portals.
    EXPECT_EQ(loaded.Map(2).portals[0].pair, nullptr);
}

TEST(PathLoad, SingleSinkRootAndNodeReferenceRanges) {
    // Root type 2 over one sink: every point finds that trapezoid.
    PathwMap map;
    map.trapezoids = {PathwTrap(0, 10, 0, 10, 0, 10)};
    map.sinks = {0};
    PathwData data;
    data.maps = {map};
    Loaded single(PathwBloated(data));
    ASSERT_TRUE(single.path);
    // With no X or Y node in the way the tree does no test at all, so even a point far outside the
    // trapezoid gets it. A hit is only as exact as the tree above the sink.
    EXPECT_EQ(Walk(single.Map(0), -500, 500), &single.Map(0).trapezoids[0]);

    // 0x40000000 is Y node 0, 0x80000000 sink node 0, 0xFFFFFFFF none.
    map.rootType = X_NODE;
    map.vertices = {{0, 0}, {0, 10}};
    // The order here is vertex, above, below; for the X node it is two vertices, right, left. The
    // checks below rely on that to tell the null child from the set one.
    map.yNodes = {{1, 0x80000000, 0xFFFFFFFF}};
    map.xNodes = {{0, 1, 0x40000000, 0xFFFFFFFF}};
    data.maps = {map};
    Loaded refs(PathwBloated(data));
    ASSERT_TRUE(refs.path);
    const PathMap &m = refs.Map(0);
    EXPECT_EQ(m.root, &m.xNodes[0]);
    EXPECT_EQ(m.xNodes[0].right, &m.yNodes[0]);
    EXPECT_EQ(m.xNodes[0].left, nullptr);
    EXPECT_EQ(m.yNodes[0].above, &m.sinkNodes[0]);
    EXPECT_EQ(m.yNodes[0].below, nullptr);
    EXPECT_EQ(m.xNodes[0].dy, 10.0f);
    EXPECT_EQ(m.yNodes[0].y, 10.0f);

    // A root kind the map has none of: a map without a tree.
    map.rootType = Y_NODE;
    map.yNodes.clear();
    map.xNodes.clear();
    data.maps = {map};
    Loaded rootless(PathwBloated(data));
    ASSERT_TRUE(rootless.path);
    EXPECT_EQ(rootless.Map(0).root, nullptr);
}

TEST(PathLoad, DiffersFlagAndSeedLengths) {
    PathwData data = TwoPlanes();
    data.differs = 1;
    Loaded differs(PathwBloated(data));
    ASSERT_TRUE(differs.path);
    EXPECT_EQ(differs.path->staticData->pathDataDiffers, 1u);

    // The seeds' length field claims twice their bytes; with many seeds at
    // the end of a small map it runs past the data and still loads.
    data = TwoPlanes();
    // The 200 points take 1600 bytes and the field claims 3200, more than the rest of this small
    // map, so the load has to go by the point count when it checks against the end of the data.
    data.maps[1].points.assign(200, MathVec2{20, 20});
    const std::vector<uint8_t> bytes = PathwBloated(data);
    Loaded many(bytes);
    ASSERT_TRUE(many.path);
    EXPECT_EQ(many.Map(1).pointCount, 200u);
}

// Offsets into TwoPlanes() without start points: the map count, the first
// map's counts and its seeds' header.
constexpr size_t kMapCountAt = 12 + 7 + 5;
constexpr size_t kCountsAt = kMapCountAt + 4 + 5;
// Skips eight 32-bit counts, from 33 to 65. The seed chunk's tag is here and its length one byte
// further on.
constexpr size_t kSeedsAt = kCountsAt + 32;

// Overwrites four bytes in the host's byte order. A memcpy is needed because offsets such as 33
// are not aligned, and the caller has to make sure that at + 4 is within the buffer.
void PutU32(std::vector<uint8_t> *bytes, size_t at, uint32_t value) {
    memcpy(bytes->data() + at, &value, 4);
}

// One way to break good data. A case sets one of the two functions and leaves the other null.
struct Corruption {
    const char *name;
    const char *reason;  // in the load's log line
    // Runs before the bytes are written, so chunk lengths and counts still fit the changed data
    // and only the wrong value can fail.
    std::function<void(PathwData *)> data;
    // Runs on the finished bytes, for values the writer fills in itself, such as lengths, counts
    // and the end tag.
    std::function<void(std::vector<uint8_t> *)> bytes;
};

TEST(PathLoad, CorruptDataFailsTheLoad) {
    // Many cases use the first value out of range, which catches an off-by-one: neighbour 5 with
    // trapezoids 0 to 4, portal 1 with only portal 0. The short check writes at size - 14 because
    // the last 15 bytes are a 10-byte check chunk and a 5-byte end chunk, and the length follows
    // the tag.
    const Corruption cases[] = {
        {"magic", "bad header", nullptr, [](auto *b) { (*b)[0] ^= 1; }},
        {"header size", "bad header", nullptr, [](auto *b) { PutU32(b, 4, 13); }},
        {"fast-save sequence", "fast-save", [](PathwData *d) { d->sequence = PATH_SEQUENCE_FAST_SAVE; }, nullptr},
        {"map count beyond data", "map count beyond the data", nullptr, [](auto *b) { PutU32(b, kMapCountAt, 0x1000); }},
        {"one map too many", "map 2: bad counts", nullptr, [](auto *b) { PutU32(b, kMapCountAt, 3); }},
        {"huge map count", "map count beyond the data", nullptr, [](auto *b) { PutU32(b, kMapCountAt, 0x7FFFFFFF); }},
        {"trapezoid count beyond data", "counts beyond the data", nullptr, [](auto *b) { PutU32(b, kCountsAt + 8, 0x10000000); }},
        {"seed count beyond data", "counts beyond the data", nullptr, [](auto *b) { PutU32(b, kCountsAt, 0x1000000); }},
        {"seed length", "bad seed points", nullptr, [](auto *b) { PutU32(b, kSeedsAt + 1, 17); }},
        {"neighbour", "trapezoid neighbour out of range", [](PathwData *d) { d->maps[0].trapezoids[0].above[1] = 5; }, nullptr},
        {"portal on a side", "trapezoid portal out of range", [](PathwData *d) { d->maps[0].trapezoids[1].portalLeft = 1; }, nullptr},
        {"root type", "bad root type", [](PathwData *d) { d->maps[0].rootType = 3; }, nullptr},
        {"X vertex", "X node vertex out of range", [](PathwData *d) { d->maps[0].xNodes[0].vertex1 = uint32_t(d->maps[0].vertices.size()); },
         nullptr},
        {"X child", "X node child out of range", [](PathwData *d) { d->maps[0].xNodes[0].left = uint32_t(d->maps[0].xNodes.size()); }, nullptr},
        {"Y vertex", "Y node vertex out of range", [](PathwData *d) { d->maps[0].yNodes[0].vertex = 0x7FFFFFFF; }, nullptr},
        {"Y child", "Y node child out of range",
         [](PathwData *d) { d->maps[0].yNodes[0].below = FIRST_Y_NODE_INDEX + uint32_t(d->maps[0].yNodes.size()); },
         nullptr},
        {"sink child", "Y node child out of range",
         [](PathwData *d) {
             // One past the last sink; the base is added because a reference's range tells the
             // kind of node.
             d->maps[0].yNodes[0].above = FIRST_SINK_NODE_INDEX + uint32_t(d->maps[0].sinks.size());
         },
         nullptr},
        {"sink trapezoid", "sink node trapezoid out of range", [](PathwData *d) { d->maps[1].sinks[0] = 1; }, nullptr},
        {"sink without trapezoid", "sink node trapezoid out of range", [](PathwData *d) { d->maps[1].sinks[0] = PATH_INDEX_NONE; }, nullptr},
        {"cycle", "cycle", [](PathwData *d) { d->maps[0].xNodes[0].left = FIRST_Y_NODE_INDEX; }, nullptr},
        {"portal list entry", "portal list trapezoid out of range", [](PathwData *d) { d->maps[0].portalList[0] = 5; }, nullptr},
        {"portal run", "portal run beyond", [](PathwData *d) { d->maps[0].portals[0].count = 2; }, nullptr},
        {"portal run start", "portal run beyond", [](PathwData *d) { d->maps[0].portals[0].first = 1; }, nullptr},
        {"portal target", "portal target out of range", [](PathwData *d) { d->maps[0].portals[0].target = 2; }, nullptr},
        {"portal paired twice", "already paired",
         [](PathwData *d) {
             // The copy has the same target and pair id, so it looks for a ground portal that the
             // first one has already taken. The right side names the copy, with an index that is
             // in range.
             d->maps[1].portals.push_back(d->maps[1].portals[0]);
             d->maps[1].trapezoids[0].portalRight = 1;
         },
         nullptr},
        {"pair leading elsewhere", "paired with one leading elsewhere",
         [](PathwData *d) { d->maps[0].portals[0].target = 0; }, nullptr},
        {"trapezoid upside down", "trapezoid edges out of order",
         [](PathwData *d) { std::swap(d->maps[0].trapezoids[0].topY, d->maps[0].trapezoids[0].bottomY); }, nullptr},
        {"trapezoid edge not finite", "trapezoid edge not finite",
         [](PathwData *d) { d->maps[0].trapezoids[0].topXLeft = std::numeric_limits<float>::quiet_NaN(); }, nullptr},
        {"prop table longer than the maps", "prop table longer", [](PathwData *d) { d->propTable = {0, 1, 2}; }, nullptr},
        {"obstacle grid short", "bad obstacle grid", [](PathwData *d) { d->obstacles = {1, 0, 1, 0, 0, 0}; }, nullptr},
        {"check short", "bad data check", nullptr, [](auto *b) { PutU32(b, b->size() - 14, 4); }},
        {"no end tag", "no end tag", nullptr, [](auto *b) { b->resize(b->size() - 5); }},
    };
    PathwData good = TwoPlanes();
    // The fixed byte offsets hold only without start points.
    good.startPoints.clear();
    // Shows that the uncorrupted data load, so each failure below comes from its corruption.
    ASSERT_TRUE(Loaded(PathwBloated(good)).path);
    for (const Corruption &c : cases) {
        PathwData data = good;
        if (c.data)
            c.data(&data);
        std::vector<uint8_t> bytes = PathwBloated(data);
        if (c.bytes)
            c.bytes(&bytes);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        // The queue has to exist before the load to receive its lines, and is read before it is
        // destroyed.
        HLogQueue log = LogQueueCreate(0);
        Loaded loaded(bytes, &progress);
        std::string lines;
        int severity = 0;
        // Reads until the queue is empty. The lines are narrowed to char by plain cast, which
        // suffices for the ASCII reasons searched for.
        while (const char16_t *line = LogQueueRead(log, &severity))
            for (const char16_t *ch = line; *ch; ++ch)
                lines += char(*ch);
        LogQueueDestroy(log);
        EXPECT_FALSE(loaded.path) << c.name;
        // Failing is not enough: the reason has to appear, or a case could pass because some
        // earlier check rejected it.
        EXPECT_NE(lines.find(c.reason), std::string::npos) << c.name << ": " << lines;
        EXPECT_EQ(progress.m_tasks.size(), 1u) << c.name;
    }
}

TEST(PathLoad, EveryTruncationFails) {
    const std::vector<uint8_t> bytes = PathwBloated(TwoPlanes());
    // Stops one short of the full size, so each proper prefix is tried, from no bytes up to a
    // missing last byte.
    for (size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        EXPECT_FALSE(Loaded(cut).path) << n;
    }
    EXPECT_FALSE(PathDataLoad(kGuid, 0, nullptr, nullptr));
}


TEST(PathObject, WithoutDataHasNoArraysAndFreesItsNodes) {
    // Made from static data that no load has filled, so there are no maps or trapezoids to size
    // the arrays by.
    CPath *path = PathObjectCreate(PathStaticDataCreate(kGuid));
    EXPECT_EQ(path->planeFlags.Count(), 0u);
    EXPECT_EQ(path->nodeTable.Count(), 0u);
    EXPECT_EQ(path->allocatedNodes.Chunk(), 64u);
    EXPECT_EQ(path->crossings.Chunk(), 10u);
    PathStaticDataAddPropKey(path->staticData, 5u << 16, 1);
    // 300 nodes go well past one chunk of 64, so the list has to grow. They come from the path's
    // own pool and stay listed until the path is destroyed.
    for (int i = 0; i < 300; ++i)
        path->allocatedNodes.Add(static_cast<PathNode *>(SparePoolAlloc(&path->nodePool, sizeof(PathNode), "PathNode")));
    PathObjectSizeArrays(path);
    EXPECT_EQ(path->nodeTable.Count(), 0u);
    // The node cache gets its slots even with no trapezoids, while the node table stays empty.
    EXPECT_GE(path->nodeCache.slots.Count(), 512u);
    PathObjectDestroy(path);  // the sanitizer finds what is left
}

// Bloat over a level default terrain and an empty props object.
class PathBloat : public ::testing::Test {
protected:
    void SetUp() override {
        terrain = TerrainCreateDefault(rect, 0);
        props = PropsCreate(rect);
        ASSERT_TRUE(terrain && props);
        // The input only points at the terrain and props, so both have to live until the test's
        // last Bloat; TearDown frees them afterwards.
        input = {0, 0, rect, terrain, props, nullptr, nullptr};
    }
    void TearDown() override {
        TerrainDestroy(terrain);
        PropsDestroy(props);
    }
    bool Bloat(const std::vector<uint8_t> &stripped, TArray<uint8_t> *out, MsProgress *progress = nullptr) {
        return PathDataBloat(input, uint32_t(stripped.size()), stripped.data(), progress, out);
    }
    static std::vector<uint8_t> Bytes(const TArray<uint8_t> &a) { return {a.Ptr(), a.Ptr() + a.Count()}; }

    const MapRect rect{0, 0, 3072, 3072};
    CTerrain *terrain = nullptr;
    CProps *props = nullptr;
    PathBloatInput input{};
};

// One entry of the bloated format: a tag byte and a 32-bit length in the data, followed by that
// many payload bytes.
struct Chunk {
    uint8_t tag;
    std::vector<uint8_t> payload;
};

// The top-level sub-chunks after the 12-byte header.
std::vector<Chunk> Chunks(const std::vector<uint8_t> &bytes) {
    std::vector<Chunk> chunks;
    // Starts behind the three 32-bit header words. Each step moves on by 5 + length, so the empty
    // end chunk takes 5 bytes.
    size_t at = 12;
    while (at + 5 <= bytes.size()) {
        uint32_t length;
        memcpy(&length, &bytes[at + 1], 4);
        chunks.push_back({bytes[at], {bytes.begin() + at + 5, bytes.begin() + at + 5 + length}});
        at += 5 + length;
    }
    // The chunks have to fill the data exactly, with no stray bytes after the last one.
    EXPECT_EQ(at, bytes.size());
    return chunks;
}

TEST_F(PathBloat, WritesTheBloatedFormAndComparesTheChecksum) {
    const std::vector<MathVec2> starts = {{1536, 1536}, {1000.5f, 2000}};
    TArray<uint8_t> out;
    out.Add(0xAB);  // what the caller had stays
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    ASSERT_TRUE(Bloat(PathwStripped(starts, 0x12345678, 77), &out, &progress));
    EXPECT_EQ(progress.m_tasks.size(), 1u);
    EXPECT_FLOAT_EQ(progress.progress, 1.0f);
    const std::vector<uint8_t> all = Bytes(out);
    ASSERT_EQ(all[0], 0xAB);
    // Drops the caller's byte, since the bloat is appended to the output.
    const std::vector<uint8_t> bloated(all.begin() + 1, all.end());
    const uint32_t header[3] = {PATH_MAGIC, 12, 77};
    ASSERT_EQ(0, memcmp(bloated.data(), header, 12));

    const std::vector<Chunk> chunks = Chunks(bloated);
    ASSERT_EQ(chunks.size(), 6u);
    const uint8_t tags[6] = {7, 8, 12, 13, 14, 255};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(chunks[i].tag, tags[i]);
    // A 16-bit count and two points of 8 bytes. The second point's x is therefore at 2 + 8 = 10.
    EXPECT_EQ(chunks[0].payload.size(), 2u + 16u);
    float x;
    memcpy(&x, &chunks[0].payload[10], 4);
    EXPECT_EQ(x, 1000.5f);
    uint16_t planes;
    memcpy(&planes, chunks[2].payload.data(), 2);
    // The prop table has a 16-bit entry for each plane after its 16-bit count.
    EXPECT_EQ(chunks[2].payload.size(), 2u + 2u * planes);
    ASSERT_EQ(chunks[4].payload.size(), 5u);
    // The check payload is the stored checksum in bytes 0 to 3 and the differs flag in byte 4.
    EXPECT_EQ(chunks[4].payload[4], 1);  // 0x12345678 is not the data's checksum
    EXPECT_TRUE(chunks[5].payload.empty());

    Loaded differs(bloated);
    ASSERT_TRUE(differs.path);
    EXPECT_EQ(differs.path->staticData->pathDataDiffers, 1u);
    EXPECT_GE(differs.path->staticData->map.Count(), 1u);

    // With the checksum of the built maps and grid stored, the data match;
    // the bloat is the same byte for byte.
    const uint32_t checksum = CrcCompute(0, chunks[1].payload.data(), chunks[1].payload.size()) ^
                              CrcCompute(0, chunks[3].payload.data(), chunks[3].payload.size());
    TArray<uint8_t> again;
    ASSERT_TRUE(Bloat(PathwStripped(starts, checksum, 77), &again));
    std::vector<uint8_t> expected = bloated;
    // The check chunk starts 15 bytes before the end and its checksum 5 bytes into it. The flag is
    // its last byte, just before the 5-byte end chunk, hence size - 6. Nothing else may differ
    // between the two bloats.
    memcpy(&expected[expected.size() - 15 + 5], &checksum, 4);
    expected[expected.size() - 6] = 0;
    EXPECT_EQ(Bytes(again), expected);
    Loaded matches(Bytes(again));
    ASSERT_TRUE(matches.path);
    EXPECT_EQ(matches.path->staticData->pathDataDiffers, 0u);
}

TEST_F(PathBloat, BadStrippedDataFailsAndLeavesTheOutput) {
    // One start point and the end tag as a single last byte, which is why dropping or changing
    // that byte is enough for the end tag cases.
    const std::vector<uint8_t> good = PathwStripped({{1536, 1536}}, 0);
    const struct {
        const char *name;
        std::function<void(std::vector<uint8_t> *)> corrupt;
    } cases[] = {
        {"magic", [](auto *b) { (*b)[3] ^= 0x10; }},
        {"header size", [](auto *b) { (*b)[4] = 13; }},
        {"start point tag", [](auto *b) { (*b)[9] = 8; }},
        {"start points beyond the data", [](auto *b) { (*b)[10] = 200; }},
        {"check tag", [](auto *b) { (*b)[b->size() - 7] = 15; }},
        {"check short", [](auto *b) { b->erase(b->end() - 3, b->end()); }},
        {"no end tag", [](auto *b) { b->pop_back(); }},
        {"wrong end tag", [](auto *b) { b->back() = 7; }},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bytes = good;
        c.corrupt(&bytes);
        TArray<uint8_t> out;
        // A byte already in the output shows whether a failed bloat appended anything before it
        // gave up.
        out.Add(1);
        MsProgress progress;
        MsProgressInit(&progress, nullptr, 0);
        EXPECT_FALSE(Bloat(bytes, &out, &progress)) << c.name;
        EXPECT_EQ(out.Count(), 1u) << c.name;
        // The early returns have to leave the progress as balanced as a full run does.
        EXPECT_EQ(progress.m_tasks.size(), 1u) << c.name;
    }
    for (size_t n = 0; n < good.size(); ++n) {
        TArray<uint8_t> out;
        EXPECT_FALSE(Bloat({good.begin(), good.begin() + n}, &out)) << n;
    }
    TArray<uint8_t> out;
    // A size above zero with a null pointer has to be refused before anything is read.
    EXPECT_FALSE(PathDataBloat(input, 5, nullptr, nullptr, &out));
}

}  // namespace
