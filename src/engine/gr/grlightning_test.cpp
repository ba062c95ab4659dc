/*
 * Checks the lightning effect from its timing down to the vertices it hands the driver. A test
 * makes an effect with Make, adds ends with Pair or by hand, sets a source's accumulator so that a
 * bolt is due, runs GrLightningUpdate, and then reads the object behind the handle or the output
 * of Draw. Random results are compared with exact values: RandSeed fixes the engine's generator
 * and Lcg replays it, so these tests depend on the number and the order of the draws the effect
 * makes.
 */
#include "engine/gr/grlightning.h"

#include "base/rtl/rtlrand.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestdyn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The generator worked out on its own, to know which values were drawn.
struct Lcg {
    // Starts at 1 so that a fresh Lcg runs in step with the engine's generator after RandSeed(1).
    uint32_t state = 1;
    int Next() {
        state = state * 214013u + 2531011u;
        // Yields bits 16 to 30 of the state, a value from 0 to 32767.
        return int((state >> 16) & 0x7FFF);
    }
};

// Maps 0 to -1 and 32767 to 1, the signed form in which jitter and the texture offset use a draw.
float Signed(int r) {
    return float(double(r) * (2.0 / 32767.0) - 1);
}

// The generator state whose next value is v.
uint32_t StateBefore(int v) {
    // An odd number is its own inverse modulo 8, so the start has 3 correct bits. Each step
    // doubles them: 6, 12, 24, 48, which covers 32 bits after four of the five steps.
    uint32_t inv = 214013u;
    for (int i = 0; i < 5; ++i)
        inv *= 2 - 214013u * inv;  // Newton steps towards 214013^-1 mod 2^32
    // Undoes one step of Lcg::Next: from the returned state the next one is exactly v << 16, whose
    // bits 16 to 30 are v again. This needs v between 0 and 32767.
    return ((uint32_t(v) << 16) - 2531011u) * inv;
}

constexpr GrRange NONE{0, 0};

class GrLightningTest : public GrFxTest {
protected:
    // The defaults give the plainest bolt: one inner cross-section, a fixed life of 10, no flicker
    // and no jitter. A test then names only what it varies.
    HGrLightning Make(uint32_t segments = 1, GrRange life = {10, 10}, float flicker = 0, float jitter = 0,
                      float textureLength = 1, float halfWidth = 0.5f) {
        HGrLightning h = GrLightningCreate(0, life, flicker, segments, 0, textureLength, halfWidth, jitter, 0);
        m_owned.push_back(HandleToRec(h));
        return h;
    }
    // A source at from firing once at the next update towards a target at to.
    static void Pair(HGrLightning h, const float from[3], const float to[3], float period = 0.5f) {
        uint32_t s = GrLightningAddSource(h, GR_LIGHTNING_ENDPOINT_SPHERE, period, NONE, from, 1);
        GrLightningAddTarget(h, GR_LIGHTNING_ENDPOINT_SPHERE, NONE, to);
        // With the accumulator at the period, the next update with a positive dt goes over it: 0.5
        // + 0.1 is above 0.5, so one bolt is due.
        IGrLightningFromHandle(h)->m_sources[s].accumulator = period;
    }
    static std::vector<CloudVertex> Vertices(const GrTestDynasetDraw &d) {
        std::vector<CloudVertex> v(d.vertexCount);
        // The vector is sized by vertexCount but filled by the byte size of the draw, so the draw
        // must hold exactly vertexCount CloudVertex records.
        std::memcpy(v.data(), d.vertices.data(), d.vertices.size());
        return v;
    }
};

TEST_F(GrLightningTest, SourcesFireWhileTheirPeriodIsBelowTheAccumulator) {
    // In the first case 0.02 + 0.2 = 0.22 pays for four periods of 0.05 and leaves 0.02. In the
    // third the capped step of 1 pays for three of 0.25; the rest equals the period and so stays.
    // The last takes nine steps of 0.01 out of 0.095.
    struct Case {
        float period, accumulator, dt;
        uint32_t bolts;
        float left;
    } cases[] = {
        {0.05f, 0.02f, 0.2f, 4, 0.02f},
        {0.5f, 0.25f, 0.25f, 0, 0.5f},  // equal to the period: no bolt yet
        {0.25f, 0, 3, 3, 0.25f},       // dt is capped at 1
        {0.001f, 0, 0.095f, 9, 0.005f},  // periods below 0.01 are raised to it
    };
    const float from[3] = {0, 0, 10}, to[3] = {1, 0, 10};
    for (const Case &c : cases) {
        HGrLightning h = Make();
        Pair(h, from, to, c.period);
        CIGrLightning *l = IGrLightningFromHandle(h);
        l->m_sources[0].accumulator = c.accumulator;
        // The result says whether bolts are alive, not how many: four bolts must still compare
        // equal to true.
        EXPECT_EQ(GrLightningUpdate(h, c.dt, 1, 1), c.bolts != 0) << c.period;
        EXPECT_EQ(l->m_bolts.Count(), c.bolts) << c.period;
        EXPECT_NEAR(l->m_sources[0].accumulator, c.left, 1e-5f) << c.period;
    }
}

TEST_F(GrLightningTest, TargetsAreChosenAmongTheAllowedBits) {
    HGrLightning h = Make();
    const float at[3] = {0, 0, 10};
    // The mask 0b10110 lets this source hit targets 1, 2 and 4. The update's last argument narrows
    // that further, and 0b01001 shares no bit with it.
    GrLightningAddSource(h, GR_LIGHTNING_ENDPOINT_SPHERE, 0.5f, NONE, at, 0b10110);
    for (int i = 0; i < 5; ++i) {
        const float p[3] = {float(i), 1, 10};
        GrLightningAddTarget(h, GR_LIGHTNING_ENDPOINT_SPHERE, NONE, p);
    }
    CIGrLightning *l = IGrLightningFromHandle(h);
    // No allowed target: no bolt and not one value drawn.
    for (uint32_t mask : {0u, 0b01001u}) {
        // Set again on each pass so that a bolt is due each time and only the mask can hold it
        // back.
        l->m_sources[0].accumulator = 0.5f;
        RandSeed(1);
        GrLightningUpdate(h, 0.1f, 1, mask);
        EXPECT_EQ(l->m_bolts.Count(), 0u);
        Lcg ref;
        EXPECT_EQ(Rand(), ref.Next()) << mask;
    }
    // allowed = 0b00110 has two bits; rand() = 7 picks the second: target 2.
    RandSeed(StateBefore(7));
    l->m_sources[0].accumulator = 0.5f;
    GrLightningUpdate(h, 0.1f, 1, 0b00110);
    ASSERT_EQ(l->m_bolts.Count(), 1u);
    EXPECT_EQ(l->m_bolts[0].target, 2u);
    // Target i was placed at x = i, so the bolt's end also proves which target was used.
    EXPECT_EQ(l->m_bolts[0].end[0], 2.0f);

    // 32 targets fit and the last can be hit; a 33rd is refused.
    HGrLightning wide = Make();
    // Only bit 31 is allowed, so a bolt appears only if the 32nd target is reachable.
    GrLightningAddSource(wide, GR_LIGHTNING_ENDPOINT_SPHERE, 0.5f, NONE, at, 0x80000000u);
    for (int i = 0; i < 32; ++i)
        GrLightningAddTarget(wide, GR_LIGHTNING_ENDPOINT_SPHERE, NONE, at);
    IGrLightningFromHandle(wide)->m_sources[0].accumulator = 0.5f;
    GrLightningUpdate(wide, 0.1f, 1, 0xFFFFFFFFu);
    ASSERT_EQ(IGrLightningFromHandle(wide)->m_bolts.Count(), 1u);
    EXPECT_EQ(IGrLightningFromHandle(wide)->m_bolts[0].target, 31u);
    EXPECT_DEATH(GrLightningAddTarget(wide, 0, NONE, at), "m_targets.Count\\(\\) < 32");
}

TEST_F(GrLightningTest, JitterDisplacesMidpointsLeftHalfFirst) {
    const float jitter = 0.5f;
    HGrLightning h = Make(3, {1, 1}, 0, jitter);
    const float from[3] = {0, 0, 10}, to[3] = {4, 0, 10};
    Pair(h, from, to);
    RandSeed(1);
    GrLightningUpdate(h, 0.1f, 1, 1);
    CIGrLightning *l = IGrLightningFromHandle(h);
    ASSERT_EQ(l->m_bolts.Count(), 1u);
    // Three inner points cut the bolt into four spans, so offsets 0 and 4 are the ends, which stay
    // at zero, and 2 is the middle.
    const GrLightningOffset *o = l->m_bolts[0].offsets;
    // Draws: the target pick, then (r1, r2) for offsets 2 (g = 4/3), 1 and
    // 3 (g = 2/3 each), then the phase. x takes r2, y takes r1.
    Lcg ref;
    // The target pick uses up a draw even with a single target to choose from.
    ref.Next();
    float r1 = Signed(ref.Next()), r2 = Signed(ref.Next());
    const float mid[2] = {r2 * (4.0f / 3) * jitter, r1 * (4.0f / 3) * jitter};
    r1 = Signed(ref.Next()), r2 = Signed(ref.Next());
    // A quarter point starts from the mean of its neighbours, here half of mid because the end is
    // zero, and adds its own displacement at half the middle's gain.
    const float left[2] = {mid[0] * 0.5f + r2 * (2.0f / 3) * jitter, mid[1] * 0.5f + r1 * (2.0f / 3) * jitter};
    r1 = Signed(ref.Next()), r2 = Signed(ref.Next());
    const float right[2] = {mid[0] * 0.5f + r2 * (2.0f / 3) * jitter, mid[1] * 0.5f + r1 * (2.0f / 3) * jitter};
    EXPECT_EQ(o[0].x, 0.0f);
    EXPECT_EQ(o[4].y, 0.0f);
    EXPECT_FLOAT_EQ(o[2].x, mid[0]);
    EXPECT_FLOAT_EQ(o[2].y, mid[1]);
    EXPECT_FLOAT_EQ(o[1].x, left[0]);
    EXPECT_FLOAT_EQ(o[1].y, left[1]);
    EXPECT_FLOAT_EQ(o[3].x, right[0]);
    EXPECT_FLOAT_EQ(o[3].y, right[1]);
    // The phase is mapped to 0..1 and not to -1..1. As the eighth draw it also proves that the
    // bolt took exactly seven before it.
    EXPECT_FLOAT_EQ(l->m_bolts[0].phase, float(ref.Next()) / 32767.0f);
}

TEST_F(GrLightningTest, BoltsReachTheDriverAsRibbonsFacingTheCamera) {
    HGrLightning h = Make(1);
    const float from[3] = {0, 0, 10}, to[3] = {2, 0, 10};
    Pair(h, from, to);
    GrLightningUpdate(h, 0.1f, 1, 1);
    // The zero masks keep a second bolt from firing, so exactly one draw is expected below.
    GrLightningUpdate(h, 0.1f, 0, 0);  // the bolt enters the bounds
    std::vector<GrTestDynasetDraw> draws = Draw(HandleToRec(h));
    ASSERT_EQ(draws.size(), 1u);
    const GrTestDynasetDraw &d = draws[0];
    EXPECT_EQ(d.transformed, 0u);
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    std::vector<CloudVertex> v = Vertices(d);
    ASSERT_EQ(v.size(), 4u);
    // The eye is at the origin: the ribbon's width runs along y.
    const float want[4][5] = {{0, 0, 10, 0, 0.5f}, {1, -0.5f, 10, 1, 0}, {1, 0.5f, 10, 1, 1}, {2, 0, 10, 2, 0.5f}};
    // One inner cross-section gives four vertices: a tip, a pair half a width of 0.5 to either
    // side, and a tip. With a texture length of 1, u is the distance along the bolt: 0, 1, 1, 2.
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, want[k][0]) << k;
        EXPECT_NEAR(v[k].y, want[k][1], 0.01f) << k;
        EXPECT_FLOAT_EQ(v[k].z, want[k][2]) << k;
        EXPECT_FLOAT_EQ(v[k].u, want[k][3]) << k;
        EXPECT_EQ(v[k].v, want[k][4]) << k;
        EXPECT_EQ(v[k].color, 0xFFFFFFFFu);
    }

    // A vertical bolt has no jitter axes: its cross-sections stay centred.
    HGrLightning up = Make(3, {10, 10}, 0, 1.0f);
    const float bottom[3] = {1, 0, 10}, top[3] = {1, 0, 14};
    Pair(up, bottom, top);
    GrLightningUpdate(up, 0.1f, 1, 1);
    GrLightningUpdate(up, 0.1f, 0, 0);
    draws = Draw(HandleToRec(up));
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].indices.size(), 18u);
    v = Vertices(draws[0]);
    ASSERT_EQ(v.size(), 8u);
    // Vertices 0 and 7 are the tips; the pairs (1,2), (3,4) and (5,6) are cross-sections. The bolt
    // is 4 high in four spans, so they lie at z = 11, 12 and 13, and each pair averages to x = 1,
    // y = 0.
    for (int k = 1; k < 7; k += 2) {
        EXPECT_NEAR(v[k].x + v[k + 1].x, 2, 1e-5f);
        EXPECT_NEAR(v[k].y + v[k + 1].y, 0, 1e-5f);
        EXPECT_FLOAT_EQ(v[k].z, 10 + float(k + 1) / 2);
    }
}

TEST_F(GrLightningTest, WhatCannotBeIndexedIsNotDrawn) {
    const float from[3] = {0, 0, 10}, to[3] = {2, 0, 10};
    // Indices have 16 bits. A bolt of 20000 segments has 40002 vertices, so one fits and two, at
    // 80004, do not. At 40000 segments a single bolt already has 80002, and with 0 segments there
    // is nothing to draw.
    struct Case {
        uint32_t segments;
        uint32_t drawn;
    } cases[] = {{0, 0}, {20000, 1}, {40000, 0}};
    for (const Case &c : cases) {
        HGrLightning h = Make(c.segments);
        Pair(h, from, to, 0.05f);
        CIGrLightning *l = IGrLightningFromHandle(h);
        // 0.1 + 0.01 pays for two periods of 0.05, so two bolts compete for the index range.
        l->m_sources[0].accumulator = 0.1f;
        GrLightningUpdate(h, 0.01f, 1, 1);
        ASSERT_EQ(l->m_bolts.Count(), 2u);
        EXPECT_EQ(l->GetVertexCount(), c.drawn * (2 * c.segments + 2)) << c.segments;
        EXPECT_EQ(l->GetIndexCount(), c.drawn * 6 * c.segments) << c.segments;
        std::vector<CloudVertex> v(l->GetVertexCount());
        std::vector<uint16_t> ix(l->GetIndexCount());
        GrMatrix m{};
        m.m[0][0] = m.m[1][1] = m.m[2][2] = 1;
        // Starts at a value other than 0 to prove that OutputVertices writes it.
        uint32_t transformed = 7;
        l->OutputVertices(uint32_t(v.size()), v.data(), CloudVertex::Fvf, uint32_t(ix.size()), ix.data(), &m,
                          GrFrustumGetCurrent(), &transformed, 0);
        EXPECT_EQ(transformed, 0u);
        for (uint16_t i : ix)
            ASSERT_LT(i, v.size());
    }
}

TEST_F(GrLightningTest, BoltsFollowTheirEndsAndDieOut) {
    HGrLightning h = Make(1, {0.5f, 0.5f});
    const float from[3] = {0, 0, 10}, to[3] = {2, 0, 10};
    Pair(h, from, to);
    GrLightningUpdate(h, 0.1f, 1, 1);
    CIGrLightning *l = IGrLightningFromHandle(h);
    ASSERT_EQ(l->m_bolts.Count(), 1u);
    // Moving the ends must carry along a bolt that is already in flight, not just later ones.
    const float to2[3] = {3, 0, 10}, from2[3] = {0, 1, 10};
    GrLightningSetTarget(h, 0, GR_LIGHTNING_ENDPOINT_SPHERE, NONE, to2);
    GrLightningSetSource(h, 0, GR_LIGHTNING_ENDPOINT_SPHERE, 10, NONE, from2, 1);
    EXPECT_EQ(l->m_bolts[0].end[0], 3.0f);
    EXPECT_EQ(l->m_bolts[0].start[1], 1.0f);
    EXPECT_EQ(l->m_sources[0].period, 10.0f);

    // Past its lifetime the bolt dies and its offsets wait for the next one.
    EXPECT_EQ(GrLightningUpdate(h, 0.5f, 0, 0), 1u);  // age 0.5 = lifetime: alive
    EXPECT_EQ(GrLightningUpdate(h, 0.1f, 0, 0), 0u);
    EXPECT_EQ(l->spareOffsets.Count(), 1u);
    GrLightningOffset *spare = l->spareOffsets[0];
    // The period is now 10, so the accumulator has to be raised to it before another bolt can
    // fire.
    l->m_sources[0].accumulator = 10;
    GrLightningUpdate(h, 0.1f, 1, 1);
    ASSERT_EQ(l->m_bolts.Count(), 1u);
    // The same pointer shows that the storage was reused and not allocated anew.
    EXPECT_EQ(l->m_bolts[0].offsets, spare);
    EXPECT_EQ(l->spareOffsets.Count(), 0u);
    EXPECT_DEATH(GrLightningSetSource(h, 1, 0, 1, NONE, from, 1), "index < m_sources.Count\\(\\)");
}

TEST_F(GrLightningTest, ColourRampAndFlicker) {
    HGrLightning h = Make(1, {0.5f, 1}, 10);
    CIGrLightning *l = IGrLightningFromHandle(h);
    const float times[2] = {0, 1};
    const uint32_t colors[2] = {0xFF000000, 0xFFFFFFFF};
    GrLightningSetColorRamp(h, 2, times, colors);
    ASSERT_EQ(l->colorTable.Count(), 16u);
    // The 16 table entries span 15 steps over a key time of 1. A single key needs one entry and a
    // rate of 0.
    EXPECT_FLOAT_EQ(l->colorRate, 15);
    EXPECT_EQ(l->colorTable[0], 0xFF000000u);
    GrLightningSetColorRamp(h, 1, times, &colors[1]);
    EXPECT_EQ(l->colorTable.Count(), 1u);
    EXPECT_EQ(l->colorRate, 0.0f);

    // At 10 flickers a second, 0.1 s re-jitters and redraws the texture offset.
    const float from[3] = {0, 0, 10}, to[3] = {2, 0, 10};
    Pair(h, from, to);
    RandSeed(1);
    // The zero masks keep the primed source from firing, so the texture offset takes the first
    // value drawn after the seed.
    GrLightningUpdate(h, 0.1f, 0, 0);
    Lcg ref;
    EXPECT_FLOAT_EQ(l->textureOffset, Signed(ref.Next()));
    EXPECT_FLOAT_EQ(l->flickerTimer, 0.1f);
    // The statement runs in a child process, so the effect made with the unknown shape 5 leaves
    // nothing behind in this one.
    EXPECT_DEATH(
        {
            HGrLightning bad = Make();
            GrLightningAddSource(bad, 5, 0.5f, NONE, from, 1);
            GrLightningAddTarget(bad, 0, NONE, to);
            IGrLightningFromHandle(bad)->m_sources[0].accumulator = 1;
            GrLightningUpdate(bad, 0.1f, 1, 1);
        },
        "No valid case for switch variable 'ep.shape'");
}

}  // namespace
