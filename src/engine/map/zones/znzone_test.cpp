/*
 * Adds zones to a list over a 3072 x 3072 map, 16 squares of 192 units a side, and checks what
 * ZoneAdd stores and what the queries answer. Most outlines go through the fixture's Add, which
 * has the coverage computed, and are then probed by square, point, disc or segment. The tests also
 * pin down that trees and bitmaps repeat exactly, that outlines off the map get boxes on its
 * border, and that refused zones leave no trace. Definitions and list are shared within a test and
 * made afresh for the next.
 */
#include "engine/map/zones/znint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Clockwise with y up: the inside lies to the right of every edge.
std::vector<MathVec2> Rect(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

struct ZoneListTest : testing::Test {
    ZoneDefs defs;
    ZoneList list;
    void SetUp() override {
        ZoneDefsInit(&defs, 1);
        ZoneListInit(&list, &defs, ZoneRect{0, 0, 3072, 3072}, true);
    }
    void TearDown() override {
        // The list goes first: clearing it still purges and releases definitions.
        ZoneListDestroy(&list);
        ZoneDefsDestroy(&defs);
    }
    // The seed 9 is read back by a test below. The empty box is a filler, since the computed one
    // replaces it.
    IZones::Zone *Add(const std::vector<MathVec2> &v, uint32_t defId = 0) {
        return ZoneAdd(&list, defId, uint32_t(v.size()), v.data(), 9, 12.5f, ZONE_COVERAGE_COMPUTE, ZoneBox{});
    }
};

// Builds the same star behind a triangle in one list and alone in another. Seed, reference height
// and partition differ between the two, so the match also shows that none of them enters the tree
// or the bitmap.
TEST_F(ZoneListTest, BspIsTheSameOnEveryBuild) {
    const std::vector<MathVec2> tri = {{100, 100}, {400, 900}, {900, 200}};
    IZones::Zone *a = Add(tri);
    ASSERT_NE(a, nullptr);
    EXPECT_GE(list.m_nodes.Count(), 3u);

    std::vector<MathVec2> star;
    for (int i = 0; i < 14; ++i) {
        // Radii alternate between 900 and 300 in steps of a seventh of a half turn. The angle is
        // negative to keep the outline clockwise.
        float r = i % 2 ? 300.0f : 900.0f, ang = -float(i) * 3.14159265f / 7;
        star.push_back({1500 + r * std::cos(ang), 1500 + r * std::sin(ang)});
    }
    ZoneDefs defs2;
    ZoneList other;
    ZoneDefsInit(&defs2, 1);
    ZoneListInit(&other, &defs2, list.m_world, false);
    uint32_t before = list.m_nodes.Count();
    ASSERT_NE(Add(star), nullptr);
    ASSERT_NE(ZoneAdd(&other, 0, uint32_t(star.size()), star.data(), 0, 0, ZONE_COVERAGE_COMPUTE, ZoneBox{}),
              nullptr);
    uint32_t nodes = list.m_nodes.Count() - before;
    ASSERT_EQ(nodes, other.m_nodes.Count());
    for (uint32_t i = 0; i < nodes; ++i) {
        ZoneBspNode x = list.m_nodes[before + i], y = other.m_nodes[i];
        // Children at 0 or above index the shared node array, so the star's are shifted back by
        // the nodes ahead of it. Negative values are no indices and are compared as they are.
        if (x.front >= 0)
            x.front -= int32_t(before);
        if (x.back >= 0)
            x.back -= int32_t(before);
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << i;
    }
    uint32_t bytesA, bytesB;
    const uint8_t *covA = ZoneGetCoverageBytes(&list, &bytesA);
    const uint8_t *covB = ZoneGetCoverageBytes(&other, &bytesB);
    IZones::Zone *starZone = list.m_zones[1];
    // The star is the last zone of its list, so its bytes run to the end of the array; in the
    // other list they are the whole array.
    ASSERT_EQ(bytesA - starZone->coverageOffset, bytesB);
    EXPECT_EQ(std::memcmp(covA + starZone->coverageOffset, covB, bytesB), 0);

    // The star's points and its hollows.
    EXPECT_TRUE(ZoneContainsPoint(&list, starZone, {1500, 1500}));
    // 800 units from the centre, within the point whose tip is at 2400. The next probe is 600 out,
    // in the direction where the outline comes in to 300.
    EXPECT_TRUE(ZoneContainsPoint(&list, starZone, {2300, 1500}));
    EXPECT_FALSE(ZoneContainsPoint(&list, starZone, {1500 + 600 * std::cos(3.14159265f / 7),
                                                     1500 - 600 * std::sin(3.14159265f / 7)}));
    ZoneListDestroy(&other);
    ZoneDefsDestroy(&defs2);
}

// Bounds are clamped to the map before squares are counted, so a zone past the far side gets an
// empty box at 16. The strip from 100 to 300 spans squares 0 to 2: it keeps 2 rows in y, but is
// widened to 4 columns in x.
TEST_F(ZoneListTest, ZonesFarBeyondTheMapKeepBoxesOnIt) {
    const struct {
        std::vector<MathVec2> vertices;
        ZoneBox box;
    } cases[] = {
        {Rect(1e9f, 1e9f, 1e9f + 500, 1e9f + 500), {16, 16, 16, 16}},
        {Rect(-1e9f, -1e9f, -1e9f + 500, -1e9f + 500), {0, 0, 0, 0}},
        {Rect(-1e9f, 100, 1e9f, 300), {0, 0, 16, 2}},
        {Rect(100, 1e12f, 300, 3e12f), {0, 16, 4, 16}},
    };
    for (const auto &c : cases) {
        IZones::Zone *z = Add(c.vertices);
        ASSERT_NE(z, nullptr) << c.vertices[0].x << "," << c.vertices[0].y;
        EXPECT_EQ(z->box.x0, c.box.x0) << c.vertices[0].x;
        EXPECT_EQ(z->box.y0, c.box.y0) << c.vertices[0].x;
        EXPECT_EQ(z->box.x1, c.box.x1) << c.vertices[0].x;
        EXPECT_EQ(z->box.y1, c.box.y1) << c.vertices[0].x;
    }
    // Bounds the fast rounding cannot take on a map as wide as a float.
    ZoneDefs defs2;
    ZoneList wide;
    ZoneDefsInit(&defs2, 1);
    // On this map clamping leaves 1e30 as it is. Both sides then stop at the last square SquareOf
    // allows, which makes the box empty and small enough to be accepted.
    ZoneListInit(&wide, &defs2, ZoneRect{-3e38f, -3e38f, 3e38f, 3e38f}, false);
    const std::vector<MathVec2> far = Rect(1e30f, 1e30f, 2e30f, 2e30f);
    IZones::Zone *z = ZoneAdd(&wide, 0, 4, far.data(), 0, 0, ZONE_COVERAGE_COMPUTE, ZoneBox{});
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->box.x1, z->box.x0);
    EXPECT_EQ(z->box.y1, z->box.y0);
    ZoneListDestroy(&wide);
    ZoneDefsDestroy(&defs2);
}

TEST_F(ZoneListTest, CoverageOfSquares) {
    IZones::Zone *z = Add(Rect(100, 100, 860, 860));
    ASSERT_NE(z, nullptr);
    // Bounds span 5 squares in x: the box is 8 wide.
    EXPECT_EQ(z->box.x0, 0);
    EXPECT_EQ(z->box.y0, 0);
    EXPECT_EQ(z->box.x1, 8);
    EXPECT_EQ(z->box.y1, 5);
    // 8 squares of 2 bits are 2 bytes a row, times 5 rows.
    EXPECT_EQ(list.m_coverage.Count(), 10u);
    const struct {
        int32_t x, y;
        // 1 is a square cut by the outline, 3 one wholly inside, 0 one outside. Square (1, 3)
        // covers 192 to 384 by 576 to 768 and is inside; (4, 4) starts at 768 and is cut at 860.
        // (7, 4) lies in the columns added by widening, (9, 9) beyond the box.
        uint32_t value;
    } cases[] = {{0, 0, 1}, {2, 2, 3}, {1, 3, 3}, {4, 4, 1}, {4, 2, 1}, {0, 2, 1}, {5, 0, 0}, {7, 4, 0}, {9, 9, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ZoneGetCoverage(&list, z, c.x, c.y), c.value) << c.x << "," << c.y;

    // 4 squares stay 4; a zone inside one square touching none of its edges
    // is outside there.
    IZones::Zone *four = Add(Rect(100, 100, 700, 300));
    // 700 falls in the fourth square, so the width is already a multiple of 4.
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->box.x1 - four->box.x0, 4);
    IZones::Zone *tiny = Add(Rect(250, 250, 260, 260));
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->box.x0, 1);
    EXPECT_EQ(tiny->box.x1, 5);
    EXPECT_EQ(ZoneGetCoverage(&list, tiny, 1, 1), 0u);
    EXPECT_TRUE(ZoneContainsPoint(&list, tiny, {255, 255}));

    // Off the map: an empty box and no bytes.
    uint32_t bytes = list.m_coverage.Count();
    IZones::Zone *off = Add(Rect(-900, -900, -500, -500));
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(list.m_coverage.Count(), bytes);
    EXPECT_EQ(ZoneGetCoverage(&list, off, 0, 0), 0u);

    // A stored offset and box are kept as given.
    const std::vector<MathVec2> v = Rect(0, 0, 500, 500);
    // Any offset but ZONE_COVERAGE_COMPUTE counts as stored, so no bytes are appended.
    IZones::Zone *stored = ZoneAdd(&list, 0, 4, v.data(), 0, 0, 3, ZoneBox{0, 0, 4, 2});
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->coverageOffset, 3u);
    EXPECT_EQ(list.m_coverage.Count(), bytes);
}

// A disc is inside only if it stays clear of every edge. At (150, 480) the left edge is 50 away,
// so radius 100 fails and 10 passes; from (480, 480) all edges are 380 away, and 379 just fits.
TEST_F(ZoneListTest, DiscTouchingAnEdgeLineIsNotInside) {
    IZones::Zone *z = Add(Rect(100, 100, 860, 860));
    ASSERT_NE(z, nullptr);
    const struct {
        MathVec2 p;
        float r;
        bool inside;
    } cases[] = {{{480, 480}, 100, true},  {{150, 480}, 100, false}, {{150, 480}, 10, true},
                 {{480, 820}, 50, false},  {{50, 480}, 10, false},   {{480, 480}, 379, true}};
    for (const auto &c : cases)
        EXPECT_EQ(ZoneContainsDisc(&list, z, c.p, c.r), c.inside) << c.p.x << "," << c.p.y << " r " << c.r;

    // The second vector is a direction, not an end point: the first segment runs from (200, 200)
    // to (500, 500). The last one stays at x 50 or less, left of the zone.
    const struct {
        MathVec2 p, d;
        bool any, all;
    } segs[] = {{{200, 200}, {300, 300}, true, true},
                {{0, 480}, {400, 0}, true, false},
                {{0, 0}, {50, 900}, false, false}};
    for (const auto &s : segs) {
        ZoneSegmentResult r = ZoneSegmentTest(&list, z, s.p, s.d);
        EXPECT_EQ(r.anyInside, s.any) << s.p.x;
        EXPECT_EQ(r.allInside, s.all) << s.p.x;
    }
}

// Two vertices, a NaN, 101 vertices and two unknown definition ids are refused in turn. The counts
// of 0 show that nothing was appended, and the good zone then starts at vertex 0.
TEST_F(ZoneListTest, BadZonesAreRefusedAndTheNextIsKept) {
    const uint8_t pattern = 4;
    const uint32_t zero = 0, one = 1;
    const float spacing = 5, none = 0, full = 1, scale = 0.1f;
    ZoneDefDesc desc{2, nullptr, 1, &zero, &spacing, &none, &full, &scale, &pattern, &one, &full, u"g\0", &zero};
    ZoneDef *def = ZoneDefCreate(&defs, desc);
    ASSERT_NE(def, nullptr);

    std::vector<MathVec2> nan = Rect(0, 0, 500, 500);
    nan[2].x = NAN;
    std::vector<MathVec2> many(101, MathVec2{1, 1});
    EXPECT_EQ(Add({{0, 0}, {0, 100}}), nullptr);
    EXPECT_EQ(Add(nan), nullptr);
    EXPECT_EQ(Add(many), nullptr);
    EXPECT_EQ(Add(Rect(0, 0, 500, 500), 3), nullptr);
    EXPECT_EQ(Add(Rect(0, 0, 500, 500), 70000), nullptr);
    EXPECT_EQ(list.m_vertices.Count(), 0u);
    EXPECT_EQ(list.m_zones.Count(), 0u);

    IZones::Zone *z = Add(Rect(0, 0, 500, 500), 2);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->def, def);
    // Creating a definition takes no reference; this one is the zone's.
    EXPECT_EQ(def->refCount, 1u);
    EXPECT_EQ(z->firstVertex, 0u);
    EXPECT_EQ(z->seed, 9u);
    EXPECT_EQ(z->queryStamp, 0xFFFFFFFFu);
    // ZoneAdd does not file the zone, so the link is set only by this call.
    ZoneInsertPartition(&list, z);
    EXPECT_NE(z->partition.head, nullptr);

    ZoneListCompact(&list);
    EXPECT_EQ(list.m_vertices.Alloc(), list.m_vertices.Count());
    ZoneListClear(&list);
    EXPECT_EQ(list.m_zones.Count(), 0u);
    // The definition can still be read here because ZoneListClear purges before it releases. The
    // purge below removes it.
    EXPECT_EQ(def->refCount, 0u);
    ZoneDefsPurge(&defs);
    EXPECT_EQ(ZoneDefsFind(&defs, 2), nullptr);
}

// Three equal points pass the checks on count and finite values. The box is 1 to 5 by 1 to 2, so
// the loop visits four squares.
TEST_F(ZoneListTest, PointLikeOutlineIsKeptAndCoversNothing) {
    IZones::Zone *d = Add(std::vector<MathVec2>(3, MathVec2{300, 300}));
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(ZoneContainsPoint(&list, d, {300, 300}));
    EXPECT_FALSE(ZoneContainsDisc(&list, d, {300, 300}, 1));
    for (int32_t y = d->box.y0; y < d->box.y1; ++y)
        for (int32_t x = d->box.x0; x < d->box.x1; ++x)
            EXPECT_EQ(ZoneGetCoverage(&list, d, x, y), ZONE_COVER_OUTSIDE);
}

}  // namespace
