#include "engine/map/sight/stapi.h"

#include "engine/map/mapint.h"
#include "engine/map/write/mapsightwrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

const MapRect kRect{0, 0, 1000, 1000};
const uint32_t kParams[4] = {};

CSight *Import(const MapwBytes &chunk) {
    return StCreate(kParams, kRect, uint32_t(chunk.size()), chunk.data());
}

// One placement per box, all in the root.
CSight *Boxes(const std::vector<MapwSightBoxPlacement> &boxes) {
    return Import(MapwSightBoxesChunk(boxes));
}

float Query(CSight *sight, const MathVec3 &from, const MathVec3 &to, uint32_t mask, float radius = 0) {
    float t = 7;
    const bool hit = StQueryLine(sight, from, to, mask, &t, radius);
    EXPECT_EQ(hit, t < 1);
    return t;
}

// A root split at x = 500 over two leaves; placement 0 (a box at 100..200)
// is listed in both leaves.
MapwBytes SplitTree(float boxLo = 100, float boxHi = 200) {
    const MapwBytes model = MapwSightModel({MapwSightBox(8, {boxLo, -10, -10}, {boxHi, 10, 10})}, 0);
    const MapwBytes nodes = MapwSightNodes({{16, 36, 500, {}}, {0, 0, 0, {0}}, {0, 0, 0, {0}}});
    return MapwSightChunk(MAP_STAGE_BLOAT, nodes, MapwSightPlacement(0, MAPW_SIGHT_IDENTITY, 5), model);
}

}  // namespace

TEST(StQueryTest, DefaultElementAnswersNothingAndLeavesTheSlot) {
    CSight *sight = StCreateDefault(kParams, kRect);
    float t = 3;
    EXPECT_FALSE(StQueryLine(sight, {0, 0, 0}, {10, 0, 0}, 0x1C, &t, 0));
    EXPECT_FALSE(StQueryLine(sight, {0, 0, 0}, {10, 0, 0}, 0x1C, &t, 5));
    EXPECT_EQ(t, 3.0f);
    StSetState(sight, 1, 1);
    StDestroy(sight);
    StDestroy(nullptr);
}

TEST(StQueryTest, ThinAndThickSegmentsAgainstOneBox) {
    CSight *sight = Boxes({{{100, -10, -10}, {200, 10, 10}}});
    ASSERT_NE(sight, nullptr);
    struct {
        MathVec3 from, to;
        float radius, want;
    } cases[] = {
        {{0, 0, 0}, {1000, 0, 0}, 0, 0.1f},      // enters at x = 100
        {{1000, 0, 0}, {0, 0, 0}, 0, 0.8f},      // from the other side
        {{150, 0, 0}, {1000, 0, 0}, 0, 1},       // starts inside: passes out
        {{150, 0, 0}, {1000, 0, 0}, 5, 0},       // thick: hit at once
        {{0, 15, 0}, {1000, 15, 0}, 0, 1},       // beside the box
        {{0, 15, 0}, {1000, 15, 0}, 10, 0.09f},  // the grown box reaches it
        {{0, 0, 0}, {50, 0, 0}, 0, 1},           // ends short
        {{0, 0, 0}, {150, 0, 0}, 0, 100.0f / 150},
        // Passing a corner at a distance: no hit though no single plane
        // separates the ends.
        {{-1000, 520, 0}, {1300, -630, 0}, 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_NEAR(Query(sight, c.from, c.to, 8, c.radius), c.want, 1e-5f);
    }
    StDestroy(sight);
}

TEST(StQueryTest, MasksAndStatesSelectSolids) {
    CSight *sight = Boxes({{{100, -10, -10}, {110, 10, 10}, 0x4, 1},
                           {{200, -10, -10}, {210, 10, 10}, 0x8 | 0x1, 2},
                           {{300, -10, -10}, {310, 10, 10}, 0x8 | 0x2, 3},
                           {{400, -10, -10}, {410, 10, 10}, 0x8, 3}});
    ASSERT_NE(sight, nullptr);
    const MathVec3 from{0, 0, 0}, to{1000, 0, 0};
    EXPECT_NEAR(Query(sight, from, to, 0), 0.4f, 1e-5f);  // mask 0: class 8 only, state 0
    EXPECT_NEAR(Query(sight, from, to, 4), 0.1f, 1e-5f);
    EXPECT_EQ(Query(sight, from, to, 0x10), 1.0f);       // no class at all
    StSetState(sight, 2, 1);
    EXPECT_NEAR(Query(sight, from, to, 0x8), 0.2f, 1e-5f);
    StSetState(sight, 2, 2);
    StSetState(sight, 3, 2);  // the first placement with id 3
    EXPECT_NEAR(Query(sight, from, to, 0x8), 0.3f, 1e-5f);
    StSetState(sight, 99, 1);  // no such id
    EXPECT_EQ(sight->states[0] + sight->states[1] + sight->states[2] + sight->states[3], 4u);
    StDestroy(sight);
}

TEST(StQueryTest, TreeWalksTestAPlacementOncePerQuery) {
    CSight *sight = Import(SplitTree());
    ASSERT_NE(sight, nullptr);
    // Crossing the split walks both leaves; the placement is stamped once.
    EXPECT_NEAR(Query(sight, {0, 0, 0}, {1000, 0, 0}, 8), 0.1f, 1e-5f);
    EXPECT_EQ(sight->stamps[0], sight->queryCounter);
    // A segment on the split goes to the low side.
    EXPECT_EQ(Query(sight, {500, -100, 0}, {500, 100, 0}, 8), 1.0f);
    StDestroy(sight);
    // Lying on the split, the segment walks only the low side thin; within
    // the radius of it, thick, the high side too, and the fraction stays finite.
    const MapwBytes model = MapwSightModel({MapwSightBox(8, {505, -10, -10}, {520, 10, 10})}, 0);
    const MapwBytes nodes = MapwSightNodes({{16, 32, 500, {}}, {0, 0, 0, {}}, {0, 0, 0, {0}}});
    sight = Import(MapwSightChunk(MAP_STAGE_BLOAT, nodes, MapwSightPlacement(0, MAPW_SIGHT_IDENTITY, 5), model));
    ASSERT_NE(sight, nullptr);
    EXPECT_EQ(Query(sight, {500, -100, 0}, {500, 100, 0}, 8, 0), 1.0f);
    const float t = Query(sight, {500, -100, 0}, {500, 100, 0}, 8, 6);
    EXPECT_NEAR(t, 0.42f, 1e-5f);  // the box grown by 6 reaches x = 499, y = -16
    StDestroy(sight);
}

TEST(StQueryTest, DamagedChunksAreRefused) {
    const MapwBytes model = MapwSightModel({MapwSightBox(8, {0, 0, 0}, {1, 1, 1})}, 0);
    const MapwBytes one = MapwSightPlacement(0, MAPW_SIGHT_IDENTITY, 1);
    const auto chunk = [&](const std::vector<MapwSightNode> &nodes, const MapwBytes &placements,
                           const MapwBytes &models) {
        return MapwSightChunk(MAP_STAGE_BLOAT, MapwSightNodes(nodes), placements, models);
    };
    MapwBytes longer = one;
    longer.push_back(0);  // 57 bytes
    MapwBytes badMagic = chunk({{}}, one, model), badVersion = badMagic, noEnd = badMagic;
    badMagic[0] ^= 1;
    badVersion[4] = 3;
    noEnd.resize(noEnd.size() - 5);
    MapwBytes solidPastEnd = model;
    solidPastEnd[4] = 200;  // the solid's offset
    MapwBytes countPastEnd = chunk({{0, 0, 0, {0}}}, one, model);
    countPastEnd[8 + 5 + 12] = 9;  // the root's count, behind the header and the tag
    MapwBytes planesPastEnd = model;
    planesPastEnd[12] = 7;  // plane count
    const std::vector<std::pair<const char *, MapwBytes>> cases = {
        {"magic", badMagic},
        {"version", badVersion},
        {"no end tag", noEnd},
        {"57 placement bytes", chunk({{}}, longer, model)},
        {"placement index", chunk({{0, 0, 0, {1}}}, one, model)},
        {"child past the nodes", chunk({{64, 0, 0, {0}}}, one, model)},
        {"node count past the nodes", countPastEnd},
        {"node loop", chunk({{16, 0, 0, {}}, {16, 0, 0, {}}}, one, model)},
        {"model offset", chunk({{0, 0, 0, {0}}}, MapwSightPlacement(4, MAPW_SIGHT_IDENTITY, 1), model)},
        {"solid offset", chunk({{0, 0, 0, {0}}}, one, solidPastEnd)},
        {"plane count", chunk({{0, 0, 0, {0}}}, one, planesPastEnd)},
    };
    for (const auto &[what, bytes] : cases) {
        SCOPED_TRACE(what);
        CSight *sight = Import(bytes);
        EXPECT_EQ(sight, nullptr);
        StDestroy(sight);
    }
    // A tree deeper than any the build makes.
    std::vector<MapwSightNode> chain(ST_MAX_DEPTH + 1);
    for (uint32_t i = 0; i + 1 < chain.size(); ++i)
        chain[i].child0 = 16 * (i + 1);
    EXPECT_EQ(Import(chunk(chain, one, model)), nullptr);
    chain.pop_back();
    chain.back().child0 = 0;
    CSight *deep = Import(chunk(chain, one, model));
    EXPECT_NE(deep, nullptr);
    StDestroy(deep);
    // Bytes after the end tag are not read.
    MapwBytes trailing = chunk({{}}, one, model);
    trailing.push_back(0xEE);
    CSight *sight = Import(trailing);
    EXPECT_NE(sight, nullptr);
    StDestroy(sight);
}
