/*
 * Checks the float helpers against hand-computed results, against the standard library within a
 * relative tolerance, and against each other. The multi-component dampers are compared with the
 * single one run side by side, which ties them to one set of worked numbers. Several tests pass
 * the same object as input and output, because callers may rely on in-place use. Exact comparison
 * is kept for results that involve no rounding; the others allow a small error.
 */
#include "base/rtl/rtlmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

TEST(RtlMath, RoundingAndBits) {
    // Halves go to the even neighbour, so 2.5 goes down while 3.5 goes up.
    EXPECT_EQ(MathRound(2.5f), 2);
    EXPECT_EQ(MathRound(3.5f), 4);
    EXPECT_EQ(MathRound(-1.0f), -1);
    EXPECT_EQ(MathCeil(-1.5f), -1);
    EXPECT_EQ(MathFloor(-1.5f), -2);
    EXPECT_EQ(MathFloor(2.0f), 2);
    EXPECT_EQ(MathCeil(2.1f), 3);
    EXPECT_EQ(MathFloorUnsigned(0.0f), 0u);
    EXPECT_EQ(MathRoundUnsigned(7.6f), 8u);
    EXPECT_EQ(MathCeilUnsigned(7.2f), 8u);
    // Zero is accepted here and shares its result with 1, while MathLowBitPos requires a set bit.
    EXPECT_EQ(MathHighBitPos(0), 0u);
    EXPECT_EQ(MathHighBitPos(1), 0u);
    EXPECT_EQ(MathHighBitPos(0x80000000u), 31u);
    EXPECT_EQ(MathLowBitPos(0x50), 4u);
    // The limit is 0x1FFFFF = 2097151, so this value trips the range assertion.
    EXPECT_DEATH(MathRound(3000000.0f), "");
}

TEST(RtlMath, FastApproximations) {
    float r = 1.0f;
    MathFastReciprocal(&r);
    // The table samples the middle of an interval, so even 1.0 is not exact: 1 / (1 + 0.5 / 256)
    // is about 0.99805.
    EXPECT_NEAR(r, 0.998f, 0.0005f);
    float s = 1.0f;
    MathSqrt(&s);
    EXPECT_NEAR(s, 1.0039f, 0.0001f);
    // 1 and 100 have an even power of two and the rest an odd one, so both halves of the root
    // tables are read. The tolerance scales with the result, since the error is relative.
    for (float x : {0.01f, 0.7f, 1.0f, 2.0f, 3.3f, 100.0f, 12345.0f}) {
        float a = x, b = x, c = x;
        MathFastReciprocal(&a);
        MathFastInvSqrt(&b);
        MathSqrt(&c);
        EXPECT_NEAR(a, 1 / x, 1 / x / 128);
        EXPECT_NEAR(b, 1 / std::sqrt(x), 1 / std::sqrt(x) / 128);
        EXPECT_NEAR(c, std::sqrt(x), std::sqrt(x) / 128);
    }
}

TEST(RtlMath, Geometry) {
    MathVec3 out;
    MathClosestPointOnSegment3(&out, {5, 5, 0}, {0, 0, 0}, {10, 0, 0});
    EXPECT_FLOAT_EQ(out.x, 5);
    // The projection falls before a, so the result is the end point itself.
    MathClosestPointOnSegment3(&out, {-5, 5, 0}, {0, 0, 0}, {10, 0, 0});
    EXPECT_FLOAT_EQ(out.x, 0);
    float t;
    // The nearest point is the end (10,0): 10 * 10 + 3 * 3 = 109, with t clamped to 1.
    EXPECT_FLOAT_EQ(MathDistSqPointSegment2T({20, 3}, {0, 0}, {10, 0}, &t), 109);
    EXPECT_FLOAT_EQ(t, 1);
    float t1, t2;
    ASSERT_TRUE(MathIntersectLineCircle({0, 0, 1}, {-2, 0}, {1, 0}, &t1, &t2));
    EXPECT_FLOAT_EQ(t1, 1);
    EXPECT_FLOAT_EQ(t2, 3);
    // A zero direction describes no line and must be refused before the division by its squared
    // length.
    EXPECT_FALSE(MathIntersectLineCircle({0, 0, 1}, {-2, 0}, {0, 0}, &t1, &t2));
    // The line meets the circle at t = -2 and t = 3, both outside 0 to 1, so this passes only
    // through the wholly-inside case.
    EXPECT_TRUE(MathIntersectSegmentCircle({0, 0, 5}, {-1, 0}, {2, 0}, &t1, &t2));  // inside
    // Here the roots are 8 and 10: the line hits, but the segment ends long before.
    EXPECT_FALSE(MathIntersectSegmentCircle({0, 0, 1}, {-9, 0}, {1, 0}, &t1, &t2));
    // The diagonals of a square cross at (1,1), with t = u = 0.5. The next pair is parallel.
    EXPECT_TRUE(MathSegmentsIntersect2({0, 0}, {2, 2}, {0, 2}, {2, -2}));
    EXPECT_FALSE(MathSegmentsIntersect2({0, 0}, {1, 1}, {0, 1}, {1, 1}));
    MathPlane plane;
    // Counter-clockwise seen from above at height 1: the normal is +z, and d = -1 puts those
    // points on the plane.
    MathPlaneFromPoints(&plane, {0, 0, 1}, {1, 0, 1}, {0, 1, 1});
    EXPECT_FLOAT_EQ(plane.normal.z, 1);
    EXPECT_FLOAT_EQ(plane.d, -1);
    MathVec2 v{0, 0};
    MathNormalize2InPlace(&v);
    EXPECT_EQ(v.x, 0);
    MathVec3 n;
    MathNormalize3(&n, {3, 0, 4});
    EXPECT_FLOAT_EQ(n.z, 0.8f);
}

TEST(RtlMath, SmoothDampSteps) {
    // One second of a one-second spring from rest at 0 towards 1.
    SmoothDamp s = {1.0f, 0.0f, 1.0f, 0.0f};
    // smoothTime 1 gives omega 2 and a decay of 1 / 6.3333, from which both expected values
    // follow.
    MathSmoothDamp(&s, 1.0f);
    EXPECT_FLOAT_EQ(s.current, 0.5263158f);
    EXPECT_FLOAT_EQ(s.velocity, 0.6315789f);

    struct Case {
        const char *what;
        SmoothDamp start;
        float seconds;
        float current, velocity;
    };
    // A zero step must change nothing. In the long step the decay is about 7.5e-13, which leaves a
    // velocity near 1.7e-6, inside the tolerance of 1e-5.
    const Case cases[] = {
        {"no time passes", {0.2f, 3.0f, 7.0f, 1.5f}, 0.0f, 3.0f, 1.5f},
        {"at rest on the target", {0.5f, 4.0f, 4.0f, 0.0f}, 0.016f, 4.0f, 0.0f},
        {"a very long step lands", {0.1f, -5.0f, 2.0f, 30.0f}, 1000.0f, 2.0f, 0.0f},
    };
    for (const Case &c : cases) {
        SmoothDamp d = c.start;
        MathSmoothDamp(&d, c.seconds);
        EXPECT_NEAR(d.current, c.current, 1e-5f) << c.what;
        EXPECT_NEAR(d.velocity, c.velocity, 1e-5f) << c.what;
    }

    // Frame after frame towards a target above: never past it.
    SmoothDamp f = {0.1f, 0.0f, 1.0f, 0.0f};
    // 200 frames of 0.016 s make 3.2 s, or 32 smooth times, so the value has settled by the end.
    // Each frame is checked, as an overshoot could be gone again by the last one.
    for (int i = 0; i < 200; ++i) {
        MathSmoothDamp(&f, 0.016f);
        ASSERT_LE(f.current, 1.0f);
    }
    EXPECT_NEAR(f.current, 1.0f, 1e-4f);

    // The pair moves each component as the single step does.
    SmoothDamp2 p = {0.5f, {0.0f, 10.0f}, {1.0f, -2.0f}, {0.0f, 3.0f}};
    // The same numbers as p, split into one spring per component.
    SmoothDamp x = {0.5f, 0.0f, 1.0f, 0.0f}, y = {0.5f, 10.0f, -2.0f, 3.0f};
    for (int i = 0; i < 5; ++i) {
        MathSmoothDamp2(&p, 0.03f);
        MathSmoothDamp(&x, 0.03f);
        MathSmoothDamp(&y, 0.03f);
    }
    EXPECT_FLOAT_EQ(p.current[0], x.current);
    EXPECT_FLOAT_EQ(p.velocity[0], x.velocity);
    EXPECT_FLOAT_EQ(p.current[1], y.current);
    EXPECT_FLOAT_EQ(p.velocity[1], y.velocity);
    // Tightly packed floats: one smoothTime plus three per component, so 4, 7 and 10 floats.
    static_assert(sizeof(SmoothDamp) == 16 && sizeof(SmoothDamp2) == 28 && sizeof(SmoothDamp3) == 40);
}

TEST(RtlMath, SmoothDamp3MovesEachComponentAsTheSingleStep) {
    // Component 0: the one-second step from 0 to 1; 1: no time passes for it
    // in effect (at rest on its target); 2: coming from above with speed.
    SmoothDamp3 t = {1.0f, {0.0f, 4.0f, 9.0f}, {1.0f, 4.0f, -1.0f}, {0.0f, 0.0f, 2.5f}};
    MathSmoothDamp3(&t, 1.0f);
    EXPECT_FLOAT_EQ(t.current[0], 0.5263158f);
    EXPECT_FLOAT_EQ(t.velocity[0], 0.6315789f);
    // Exact, because with no offset and no velocity the step adds zero to the target.
    EXPECT_EQ(t.current[1], 4.0f);
    EXPECT_EQ(t.velocity[1], 0.0f);
    SmoothDamp z = {1.0f, 9.0f, -1.0f, 2.5f};
    MathSmoothDamp(&z, 1.0f);
    EXPECT_FLOAT_EQ(t.current[2], z.current);
    EXPECT_FLOAT_EQ(t.velocity[2], z.velocity);

    SmoothDamp3 still = {0.3f, {1.0f, 2.0f, 3.0f}, {5.0f, 6.0f, 7.0f}, {0.5f, -0.5f, 1.0f}};
    const SmoothDamp3 before = still;
    // With zero seconds the decay is exactly 1 and current becomes target + (current - target),
    // which is exact for these small whole numbers. Comparing the bytes also shows that smoothTime
    // and the targets are untouched.
    MathSmoothDamp3(&still, 0.0f);
    EXPECT_EQ(memcmp(&still, &before, sizeof(still)), 0);
}

TEST(RtlMath, SmoothDamp4MovesEachChannelAsTheSingleStep) {
    // A colour fading in: channels rising, falling with speed, at rest, and
    // one whose velocity carries it away from its target first.
    SmoothDamp4 c = {0.25f, {0.0f, 255.0f, 40.0f, 10.0f}, {200.0f, 0.0f, 40.0f, 20.0f}, {0.0f, -30.0f, 0.0f, -50.0f}};
    SmoothDamp single[4];
    // Copied before the first step, so that both versions start from the same state.
    for (int i = 0; i < 4; ++i)
        single[i] = {c.smoothTime, c.current[i], c.target[i], c.velocity[i]};
    // Uneven steps, a zero step in the middle and one of eight smooth times; the errors of both
    // versions must stay alike as the state carries over.
    for (float dt : {0.016f, 0.1f, 0.5f, 0.0f, 2.0f}) {
        MathSmoothDamp4(&c, dt);
        for (int i = 0; i < 4; ++i) {
            MathSmoothDamp(&single[i], dt);
            EXPECT_FLOAT_EQ(c.current[i], single[i].current) << i << " after " << dt;
            EXPECT_FLOAT_EQ(c.velocity[i], single[i].velocity) << i << " after " << dt;
            EXPECT_EQ(c.target[i], single[i].target);
        }
    }
    EXPECT_EQ(c.current[2], 40.0f);
    EXPECT_EQ(c.smoothTime, 0.25f);
    // One smoothTime and three groups of four floats: 13 * 4 bytes.
    static_assert(sizeof(SmoothDamp4) == 52);
}

TEST(RtlMath, RectanglesLerpAndFirstWord) {
    const float pos[2] = {10, 20}, size[2] = {30, 5};
    float r[4];
    EXPECT_EQ(MathRectFromPosSize(r, pos, size), r);
    // Position plus size gives the far corner: 10 + 30 = 40 and 20 + 5 = 25.
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{10, 20, 40, 25}));
    const float margins[4] = {-3, -5, 3, 12};
    // The margins are added with their signs: negative left and bottom values move those edges
    // outwards, from 10 to 7 and from 20 to 15.
    EXPECT_EQ(MathRectAdd(r, r, margins), r);  // in place
    EXPECT_EQ(std::vector<float>(r, r + 4), (std::vector<float>{7, 15, 43, 37}));
    float p[2] = {1, 2};
    const float b[2] = {3, -2};
    // x is 1 + 2 * 1.5 = 4 and y is 2 - 4 * 1.5 = -4, with the output written over the first
    // input.
    EXPECT_EQ(MathLerp2(p, p, b, 1.5f), p);  // past the end: not clamped
    EXPECT_FLOAT_EQ(p[0], 4.0f);
    EXPECT_FLOAT_EQ(p[1], -4.0f);
    const uint32_t record[3] = {7, 8, 9};
    EXPECT_EQ(ReturnFirstDword(record), 7u);
}

TEST(RtlMath, BitCount) {
    // Includes the extremes 0 and 32, the top bit alone, which falls in the short two-bit group,
    // and mixed digits: 0x12345678 has 1+1+2+1+2+2+3+1 = 13 bits.
    const std::pair<uint32_t, unsigned> cases[] = {
        {0u, 0u}, {0xFFFFFFFFu, 32u}, {0x80000001u, 2u}, {0x7u, 3u}, {0x80000000u, 1u},
        {0xAAAAAAAAu, 16u}, {0x12345678u, 13u}, {0xFFFFFFFEu, 31u},
    };
    for (const auto &[value, bits] : cases)
        EXPECT_EQ(MathBitCount(value), bits) << std::hex << value;
}

TEST(RtlMath, Normalize3Fast) {
    MathVec3 v = {3, 0, 4};
    // The squared length is 25, so the factor is close to 0.2. The zero component stays exactly
    // zero, as it is just multiplied.
    EXPECT_EQ(MathNormalize3Fast(&v, v), &v);  // in place
    EXPECT_NEAR(v.x, 0.6f, 0.6f / 128);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_NEAR(v.z, 0.8f, 0.8f / 128);
    MathVec3 out;
    // A very short vector must still reach unit length, and the positive factor must keep its
    // sign.
    MathNormalize3Fast(&out, {0, -0.001f, 0});
    EXPECT_NEAR(out.y, -1.0f, 1.0f / 128);
}

TEST(RtlMath, RotateAxisAngle) {
    const float halfPi = 1.5707963f;
    // The axes have unit length, which the rotation needs. The quarter turns fix the sense of
    // rotation: about z, x goes to -y and y goes to x.
    struct Case {
        const char *name;
        MathVec3 v, axis;
        float angle;
        MathVec3 expect;
    } cases[] = {
        {"x about z, quarter turn", {1, 0, 0}, {0, 0, 1}, halfPi, {0, -1, 0}},
        {"y about z, quarter turn", {0, 1, 0}, {0, 0, 1}, halfPi, {1, 0, 0}},
        {"y about x, quarter turn", {0, 1, 0}, {1, 0, 0}, halfPi, {0, 0, -1}},
        {"along the axis stays", {0, 0, 2}, {0, 0, 1}, 1.0f, {0, 0, 2}},
        {"zero angle", {1, 2, 3}, {0.6f, 0.8f, 0}, 0, {1, 2, 3}},
        {"half turn about a diagonal", {1, 0, 0}, {0.70710678f, 0.70710678f, 0}, 3.14159265f, {0, 1, 0}},
    };
    for (const Case &c : cases) {
        MathVec3 out;
        MathRotateAxisAngle(&out, c.v, c.axis, c.angle);
        // halfPi is a rounded value, so its cosine is not exactly zero and the results need a
        // tolerance.
        EXPECT_NEAR(out.x, c.expect.x, 1e-6f) << c.name;
        EXPECT_NEAR(out.y, c.expect.y, 1e-6f) << c.name;
        EXPECT_NEAR(out.z, c.expect.z, 1e-6f) << c.name;
    }
    // In place, and the length is kept.
    MathVec3 v = {3, -1, 2};
    // A turn of 60 degrees about a tilted unit axis; the squared length stays 9 + 1 + 4 = 14.
    // Input read after being overwritten would break this.
    MathRotateAxisAngle(&v, v, {0, 0.6f, 0.8f}, 1.0471976f);
    EXPECT_NEAR(v.x * v.x + v.y * v.y + v.z * v.z, 14, 1e-4f);
}
