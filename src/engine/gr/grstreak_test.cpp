#include "engine/gr/grstreak.h"

#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestdyn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const float ZERO[3] = {0, 0, 0};
using DropHeights = std::vector<std::pair<float, float>>;

class GrStreakTest : public GrFxTest {
protected:
    HGrStreak Make() {
        HGrStreak h = GrStreakCreate(0);
        m_owned.push_back(HandleToRec(h));
        return h;
    }
    // Edge A at (x, 0, 10), edge B at (x, 1, 10), neither moving on its own.
    static void Move(HGrStreak h, uint32_t emitter, float step, float x) {
        const float a[3] = {x, 0, 10}, b[3] = {x, 1, 10};
        GrStreakUpdateEmitter(h, emitter, step, a, ZERO, b, ZERO);
    }
    // Drops from the oldest as (edge A z, life).
    static DropHeights Heights(HGrStreak h, uint32_t emitter) {
        const GrStreakEmitter *e = IGrStreakFromHandle(h)->m_emitters[emitter];
        DropHeights out;
        for (uint32_t i = 0; i < e->dropCount; ++i)
            out.emplace_back(GrStreakEmitterDrop(e, i)->edgeA[2], GrStreakEmitterDrop(e, i)->life);
        return out;
    }
    // Drops from the oldest as (edge A x, life).
    static std::vector<std::pair<float, float>> Drops(HGrStreak h, uint32_t emitter) {
        const GrStreakEmitter *e = IGrStreakFromHandle(h)->m_emitters[emitter];
        std::vector<std::pair<float, float>> out;
        for (uint32_t i = 0; i < e->dropCount; ++i)
            out.emplace_back(GrStreakEmitterDrop(e, i)->edgeA[0], GrStreakEmitterDrop(e, i)->life);
        return out;
    }
    static std::vector<CloudVertex> Vertices(const GrTestDynasetDraw &d) {
        std::vector<CloudVertex> v(d.vertexCount);
        std::memcpy(v.data(), d.vertices.data(), d.vertices.size());
        return v;
    }
};

using Drop = std::pair<float, float>;
using DropList = std::vector<Drop>;

TEST_F(GrStreakTest, DropsFollowTheEdgeAndAgeByHand) {
    // Life 2 steps, a drop per step, the edge moving one unit a step: each
    // update replaces the head, ages every drop by 0.5 (the tail rests at
    // life 0 until the drop behind it is spent too) and drops the edge.
    HGrStreak h = Make();
    GrStreakAddEmitter(h, 2, 1, 1, 0);
    const DropList want[4] = {
        {{0, 1}, {0, 1}},
        {{0, 0.5f}, {1, 1}, {1, 1}},
        {{0, 0}, {1, 0.5f}, {2, 1}, {2, 1}},
        {{1, 0}, {2, 0.5f}, {3, 1}, {3, 1}},
    };
    for (int t = 0; t < 4; ++t) {
        Move(h, 0, 1, float(t));
        EXPECT_EQ(Drops(h, 0), want[t]) << "update " << t;
        EXPECT_EQ(IGrStreakFromHandle(h)->m_totalSegments, want[t].size());
    }

    // Two drops a step sample the curve through the last three edges: the
    // first between edges 0, 0 and 1 lies at 0.40625 (weights -0.09375,
    // 0.6875, 0.40625 at t = 0.5); later ones fall on the straight path.
    HGrStreak half = Make();
    GrStreakAddEmitter(half, 2, 0.5f, 1, 0);
    Move(half, 0, 1, 0);
    Move(half, 0, 1, 1);
    EXPECT_EQ(Drops(half, 0), (DropList{{0, 0.25f}, {0, 0.5f}, {0.40625f, 0.75f}, {1, 1}, {1, 1}}));
    Move(half, 0, 1, 2);
    EXPECT_FLOAT_EQ(Drops(half, 0)[3].first, 1.5f);

    // Edges still but their drops rising at 1 a step: each drop climbs by
    // the step it ages, new ones from where they were dropped.
    HGrStreak rising = Make();
    GrStreakAddEmitter(rising, 2, 1, 1, 0);
    const float a[3] = {0, 0, 10}, b[3] = {0, 1, 10}, up[3] = {0, 0, 1};
    GrStreakUpdateEmitter(rising, 0, 0.5f, a, up, b, up);
    GrStreakUpdateEmitter(rising, 0, 0.5f, a, up, b, up);
    EXPECT_EQ(Heights(rising, 0), (DropHeights{{10.5f, 0.75f}, {10, 1}, {10, 1}}));
    GrStreakUpdateEmitter(rising, 0, 0.5f, a, up, b, up);
    EXPECT_EQ(Heights(rising, 0), (DropHeights{{11, 0.5f}, {10.5f, 0.75f}, {10, 1}}));

    float out[3];
    const float p0[3] = {1, 0, 0}, p1[3] = {0, 1, 0}, p2[3] = {0, 0, 1};
    GrStreakCurve(out, 0.5f, p0, p1, p2);
    EXPECT_FLOAT_EQ(out[0], -0.09375f);
    EXPECT_FLOAT_EQ(out[1], 0.6875f);
    EXPECT_FLOAT_EQ(out[2], 0.40625f);
}

TEST_F(GrStreakTest, ShortStepsAndStillEdgesOnlyReplaceTheHead) {
    HGrStreak h = Make();
    GrStreakAddEmitter(h, 2, 1, 1, 0);
    GrStreakAddEmitter(h, 2, 1, 1, GR_STREAK_BY_DISTANCE);
    // A first step under the period makes no drop, only the head; the next
    // keeps that lone drop and adds a new head.
    Move(h, 0, 0.25f, 0);
    EXPECT_EQ(Drops(h, 0), (DropList{{0, 1}}));
    Move(h, 0, 0.25f, 5);
    EXPECT_EQ(Drops(h, 0), (DropList{{0, 0.875f}, {5, 1}}));
    // By distance, an edge that did not move ages nothing.
    Move(h, 1, 99, 3);
    Move(h, 1, 99, 3);
    Move(h, 1, 99, 3);
    EXPECT_EQ(Drops(h, 1), (DropList{{3, 1}, {3, 1}}));
    Move(h, 1, 99, 4);  // moved by 1: one drop, everything aged by 0.5
    EXPECT_EQ(Drops(h, 1), (DropList{{3, 0.5f}, {4, 1}, {4, 1}}));
    EXPECT_EQ(IGrStreakFromHandle(h)->m_totalSegments, 5u);
}

TEST_F(GrStreakTest, RibbonsReachTheDriverFadingTowardsTheTail) {
    HGrStreak h = Make();
    GrStreakAddEmitter(h, 2, 1, 1, 0);
    GrStreakAddEmitter(h, 2, 1, 1, GR_STREAK_FULL_ALPHA | GR_STREAK_TEXTURE_FIXED);
    GrStreakSetEmitterColor(h, 0, 0x80FF0000);
    GrStreakSetEmitterColor(h, 1, 0x80FF0000);
    for (int t = 0; t < 3; ++t)
        Move(h, 0, 1, float(t));
    Move(h, 1, 0.5f, 7);  // one drop
    GrStreakUpdateBounds(h);
    std::vector<GrTestDynasetDraw> draws = Draw(HandleToRec(h));
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].transformed, 0u);
    // Emitter 0: drops at 0, 1, 2 and the head; emitter 1's lone drop adds
    // two vertices and no triangle.
    EXPECT_EQ(draws[0].indices,
              (std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5}));
    std::vector<CloudVertex> v = Vertices(draws[0]);
    ASSERT_EQ(v.size(), 10u);
    // Alpha follows life x 128; u runs from 0 at the tail to 1 at the head.
    const float wantX[5] = {0, 1, 2, 2, 7};
    const uint32_t wantAlpha[5] = {0, 64, 128, 128, 255};
    const float wantU[5] = {0, 0.5f, 1, 1, 0.25f};  // fixed: scale x stamp / life
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v[2 * i].x, wantX[i]) << i;
        EXPECT_EQ(v[2 * i].y, 0.0f);
        EXPECT_EQ(v[2 * i + 1].y, 1.0f);
        EXPECT_EQ(v[2 * i].color, wantAlpha[i] << 24 | 0xFF0000) << i;
        EXPECT_FLOAT_EQ(v[2 * i].u, wantU[i]) << i;
        EXPECT_EQ(v[2 * i].v, 0.0f);
        EXPECT_EQ(v[2 * i + 1].v, 1.0f);
    }
    // A halving pass halves every channel.
    draws = Draw(HandleToRec(h), GR_FX_PASS_HALF_COLOR);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(Vertices(draws[0])[4].color, 0x407F0000u);
}

TEST_F(GrStreakTest, BoundsCoverTheLastUpdatedDrops) {
    HGrStreak h = Make();
    CIGrStreak *s = IGrStreakFromHandle(h);
    GrStreakUpdateBounds(h);  // no emitters: a zero box
    EXPECT_EQ(s->m_bound.m_sphereRadius, 0.0f);
    GrStreakAddEmitter(h, 2, 1, 1, 0);
    GrStreakAddEmitter(h, 2, 1, 1, 0);
    Move(h, 0, 1, 0);
    Move(h, 0, 1, 4);
    GrStreakUpdateBounds(h);  // emitter 1, never updated, adds nothing
    EXPECT_FLOAT_EQ(s->m_bound.m_center.x, 2);
    Move(h, 1, 1, -2);
    GrStreakUpdateBounds(h);
    EXPECT_FLOAT_EQ(s->m_bound.m_center.x, 1);
    EXPECT_FLOAT_EQ(s->m_bound.m_boxExtent.x, 3);
    EXPECT_FLOAT_EQ(s->m_bound.m_boxExtent.y, 0.5f);
}

TEST_F(GrStreakTest, OnlyWhatSixteenBitIndicesReachIsDrawn) {
    HGrStreak h = Make();
    for (uint32_t e = 0; e < 2; ++e) {
        GrStreakAddEmitter(h, 20000, 1, 1, 0);
        Move(h, e, 20000, float(e));  // 20,000 drops and the head
    }
    CIGrStreak *s = IGrStreakFromHandle(h);
    EXPECT_EQ(s->m_totalSegments, 40002u);
    ASSERT_EQ(s->GetVertexCount(), 65536u);
    // All of emitter 0, then the newest 12,767 drops of emitter 1.
    EXPECT_EQ(s->GetIndexCount(), 6u * 20001 - 6 + 6u * 12767 - 6);
    std::vector<CloudVertex> v(s->GetVertexCount());
    std::vector<uint16_t> ix(s->GetIndexCount());
    uint32_t transformed = 7;
    s->OutputVertices(uint32_t(v.size()), v.data(), CloudVertex::Fvf, uint32_t(ix.size()), ix.data(), nullptr,
                      nullptr, &transformed, 0);
    EXPECT_EQ(v.back().x, 1.0f);  // the head of emitter 1
    uint32_t top = 0;
    for (uint16_t i : ix)
        top = std::max<uint32_t>(top, i);
    EXPECT_EQ(top, 65535u);
    EXPECT_EQ(ix[6 * 20000], 40002u);  // emitter 1's first triangle
}

TEST_F(GrStreakTest, MisuseIsFatal) {
    HGrStreak h = Make();
    GrStreakAddEmitter(h, 2, 1, 1, 0);
    EXPECT_DEATH(GrStreakAddEmitter(h, 2, 0, 1, 0), "period > 0");
    EXPECT_DEATH(GrStreakAddEmitter(h, 0, 1, 1, 0), "lifeTime > 0");
    EXPECT_DEATH(GrStreakSetEmitterColor(h, 1, 0), "emitter < m_emitters.Count\\(\\)");
    EXPECT_DEATH(Move(h, 1, 1, 0), "emitter < m_emitters.Count\\(\\)");
    uint32_t transformed;
    EXPECT_DEATH(IGrStreakFromHandle(h)->OutputVertices(0, nullptr, 0x105, 0, nullptr, nullptr, nullptr,
                                                        &transformed, 0),
                 "vertexFvf == Vertex::Fvf");
}

}  // namespace
