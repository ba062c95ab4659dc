#include "engine/map/shore/shrbuild.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grgeo.h"
#include "engine/map/testsupport/maplogtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const MapRect kCell{0, 0, 3072, 3072};
constexpr uint32_t kTexture[2] = {64, 128};                   // W, H
constexpr float K = 128 * SHORE_TEXEL_UNITS / SHORE_TEXEL_TEXELS;  // strip width
constexpr float HEIGHT = 21;                                  // f = 20: shore z 20, outer z 10
constexpr uint32_t OPAQUE = 0xBFFFFFFF;                       // opacity 0.75

struct Strip {
    std::vector<ShoreVertex> v;
    std::vector<uint16_t> i;
};

class ShoreBuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // The strip's buffers; empty when no geoset was made.
    static Strip Build(const std::vector<MathVec2> &points, uint32_t loop, const MapRect &cell = kCell,
                       const uint32_t texture[2] = kTexture) {
        HGrGeoset geoset = ShoreBuildStrip(cell, uint32_t(points.size()), points.data(), HEIGHT, loop, texture, 0.75f);
        Strip s;
        if (!geoset)
            return s;
        const GrGeosetData *d = IGrGeosetFromHandle(geoset)->m_data;
        EXPECT_EQ(d->vertexFvf, SHORE_STRIP_FVF);
        const auto *v = reinterpret_cast<const ShoreVertex *>(d->vertices.Ptr());
        s.v.assign(v, v + d->vertexCount);
        s.i.assign(d->indices.Ptr(), d->indices.Term());
        HandleClose(HandleToRec(geoset));
        return s;
    }
    PropContext *m_context = nullptr;
};

float Advance(float length, uint32_t width = kTexture[0]) {
    MathSqrt(&length);
    return length / SHORE_TEXEL_UNITS * SHORE_TEXEL_TEXELS / float(width);
}

void ExpectVertex(const ShoreVertex &v, float x, float y, float z, uint32_t color, float u, float tv) {
    EXPECT_NEAR(v.x, x, 1e-3f);
    EXPECT_NEAR(v.y, y, 1e-3f);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.color, color) << std::hex << v.color;
    EXPECT_NEAR(v.u, u, 1e-5f);
    EXPECT_EQ(v.v, tv);
}

TEST(ShoreStripDirectionTest, PointsLeftOfTheChainAveragedOverTheSegmentsAround) {
    struct Case {
        const char *what;
        std::vector<MathVec2> points;
        uint32_t loop, index;
        MathVec2 want;
    };
    const float h = std::sqrt(0.5f);
    // An 8-point loop whose segment two back from point 0 is long and points
    // down: with w = 2 it decides the direction, with w = 1 (7 points) not.
    std::vector<MathVec2> eight{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}, {1000, 1}, {0, 1}};
    std::vector<MathVec2> seven{{0, 0}, {1, 0}, {2, 0}, {3, 1}, {2, 1}, {1000, 1}, {0, 1}};
    const float lean = 1 / std::sqrt(1.0f + 998.0f * 998.0f);
    const Case cases[] = {
        {"straight along +x", {{0, 0}, {10, 0}, {30, 0}}, 0, 1, {0, 1}},
        {"open chain end", {{0, 0}, {0, 10}}, 0, 1, {-1, 0}},
        {"square loop of 4 (w = 1)", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1, 0, {h, h}},
        {"loop index wraps", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1, 4, {h, h}},
        {"loop of 8 (w = 2)", eight, 1, 0, {lean, -998 * lean}},
        {"loop of 7 (w = 1)", seven, 1, 0, {h, h}},
        {"longer segments weigh more", {{0, 0}, {30, 0}, {30, 10}}, 0, 1,
         {-10 / std::sqrt(1000.0f), 30 / std::sqrt(1000.0f)}},
        {"back and forth cancels", {{0, 0}, {1, 0}, {0, 0}}, 0, 1, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MathVec2 d = ShoreStripDirection(uint32_t(c.points.size()), c.points.data(), c.loop, c.index);
        EXPECT_NEAR(d.x, c.want.x, 1e-5f);
        EXPECT_NEAR(d.y, c.want.y, 1e-5f);
    }
    const MathVec2 two[2] = {{0, 0}, {1, 0}};
    EXPECT_DEATH(ShoreStripDirection(2, two, 0, 2), "loop \\|\\| index < pointCount");
}

// Three points along +x in one cell: pairs at each point, the open chain
// fading in at its first point and out at its last; the strip reaches one
// texture height to the left (+y).
TEST_F(ShoreBuildTest, StraightOpenChainInOneCell) {
    const Strip s = Build({{100, 200}, {200, 200}, {400, 200}}, 0);
    ASSERT_EQ(s.v.size(), 6u);
    EXPECT_EQ(s.i, (std::vector<uint16_t>{0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5}));
    const float u1 = Advance(100 * 100), u2 = u1 + Advance(200 * 200);
    EXPECT_NEAR(u1, 100 / 96.0f * 112 / 64, 0.02f);  // the table square root
    ExpectVertex(s.v[0], 100, 200 + K, 10, SHORE_CLEAR_COLOR, 0, 1);
    ExpectVertex(s.v[1], 100, 200, 20, SHORE_CLEAR_COLOR, 0, 0);
    ExpectVertex(s.v[2], 200, 200 + K, 10, SHORE_CLEAR_COLOR, u1, 1);
    ExpectVertex(s.v[3], 200, 200, 20, OPAQUE, u1, 0);
    ExpectVertex(s.v[4], 400, 200 + K, 10, SHORE_CLEAR_COLOR, u2, 1);
    ExpectVertex(s.v[5], 400, 200, 20, SHORE_CLEAR_COLOR, u2, 0);
}

// Each segment belongs to the cell holding its start: the pair at point 2
// closes this cell's strip, and point 2 starts nothing in the next cell.
TEST_F(ShoreBuildTest, ASegmentLeavingTheCellIsClosedByTheCellOfItsStart) {
    const std::vector<MathVec2> points{{2800, 200}, {3000, 200}, {3200, 200}};
    const Strip here = Build(points, 0);
    ASSERT_EQ(here.v.size(), 6u);
    EXPECT_EQ(here.i.size(), 12u);
    EXPECT_EQ(here.v[4].x, 3200.0f);
    EXPECT_EQ(here.v[5].color, SHORE_CLEAR_COLOR);
    EXPECT_TRUE(Build(points, 0, MapRect{3072, 0, 6144, 3072}).v.empty());
    // A chain that only touches the cell's far edges starts nothing in it.
    EXPECT_TRUE(Build({{3072, 100}, {3100, 100}}, 0).v.empty());
    EXPECT_TRUE(Build({{100, 3072}, {200, 3072}}, 0).v.empty());

    // Inside a chain, a segment into the next cell ends on an opaque pair;
    // the next cell starts its own pair there.
    const std::vector<MathVec2> longer{{2800, 200}, {3000, 200}, {3200, 200}, {3400, 200}};
    const Strip first = Build(longer, 0), second = Build(longer, 0, MapRect{3072, 0, 6144, 3072});
    ASSERT_EQ(first.v.size(), 6u);
    EXPECT_EQ(first.v[5].color, OPAQUE);
    ASSERT_EQ(second.v.size(), 4u);
    EXPECT_EQ(second.v[1].x, 3200.0f);
    EXPECT_EQ(second.v[1].color, OPAQUE);
    EXPECT_EQ(second.v[3].color, SHORE_CLEAR_COLOR);
}

// A loop draws its closing segment back to point 0, opaque all round.
TEST_F(ShoreBuildTest, LoopClosesAtItsFirstPoint) {
    const Strip s = Build({{100, 100}, {300, 100}, {300, 300}, {100, 300}}, 1);
    ASSERT_EQ(s.v.size(), 10u);
    EXPECT_EQ(s.i.size(), 24u);
    for (size_t k = 1; k < s.v.size(); k += 2)
        EXPECT_EQ(s.v[k].color, OPAQUE) << k;
    EXPECT_EQ(s.v[9].x, 100.0f);
    EXPECT_EQ(s.v[9].y, 100.0f);
    EXPECT_NEAR(s.v[9].u, 4 * Advance(200 * 200), 1e-4f);
}

TEST_F(ShoreBuildTest, ATextureTwoHundredAndFiftySixTexelsHighMakesAStrip219UnitsWide) {
    const uint32_t texture[2] = {128, 256};
    const Strip s = Build({{100, 200}, {200, 200}}, 0, kCell, texture);
    ASSERT_EQ(s.v.size(), 4u);
    EXPECT_NEAR(s.v[0].y - s.v[1].y, 219.43f, 0.005f);
    EXPECT_NEAR(s.v[2].u, Advance(100 * 100, 128), 1e-6f);
}

// At a sharp inward corner a wide strip folds over: each folded quad has its
// outer vertices exchanged, and the exchange feeds the next quads' tests, so
// the first outer vertex that folded travels to the end of the strip.
TEST_F(ShoreBuildTest, FoldedQuadsExchangeTheirOuterVerticesInTurn) {
    const std::vector<MathVec2> corner{{-300, 0}, {-200, 0}, {-100, 0}, {0, 0}, {0, 100}, {0, 200}};
    const MapRect cell{-3072, -3072, 3072, 3072};
    const uint32_t wide[2] = {64, 1024};
    std::vector<MathVec2> outer;
    const float k = 1024 * SHORE_TEXEL_UNITS / SHORE_TEXEL_TEXELS;
    for (uint32_t i = 0; i < corner.size(); ++i) {
        const MathVec2 d = ShoreStripDirection(uint32_t(corner.size()), corner.data(), 0, i);
        outer.push_back({corner[i].x + k * d.x, corner[i].y + k * d.y});
    }
    const Strip s = Build(corner, 0, cell, wide);
    ASSERT_EQ(s.v.size(), 12u);
    const uint32_t order[6] = {0, 2, 3, 4, 5, 1};
    for (uint32_t n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_NEAR(s.v[2 * n].x, outer[order[n]].x, 1e-3f);
        EXPECT_NEAR(s.v[2 * n].y, outer[order[n]].y, 1e-3f);
        EXPECT_EQ(s.v[2 * n + 1].x, corner[n].x);  // the shore side stays
    }
    // A narrow strip does not fold.
    const Strip narrow = Build(corner, 0, cell);
    for (uint32_t n = 0; n < 6; ++n)
        EXPECT_NEAR(narrow.v[2 * n].x, corner[n].x + K * ShoreStripDirection(6, corner.data(), 0, n).x, 1e-3f);
}

TEST_F(ShoreBuildTest, StripsBeyondSixteenBitIndicesAreLeftOutWithALogLine) {
    HLogQueue log = LogQueueCreate(0);
    std::vector<MathVec2> dense;
    for (uint32_t i = 0; i < 33000; ++i)
        dense.push_back({10 + 0.05f * float(i), 100});
    EXPECT_TRUE(Build(dense, 0).v.empty());
    EXPECT_EQ(MapLogTestLines(log),
              std::vector<std::string>{"2 Shore: strip of 33000 points has too many vertices for one cell.\n"});
    dense.resize(16000);
    EXPECT_EQ(Build(dense, 0).v.size(), 32000u);
    LogQueueDestroy(log);
    const MathVec2 one[1] = {{1, 1}};
    EXPECT_DEATH(ShoreBuildStrip(kCell, 1, one, 0, 0, kTexture, 1), "pointCount >= 2");
}

}  // namespace
