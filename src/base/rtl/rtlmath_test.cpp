#include "base/rtl/rtlmath.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(RtlMath, RoundingAndBits) {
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
    EXPECT_EQ(MathHighBitPos(0), 0u);
    EXPECT_EQ(MathHighBitPos(1), 0u);
    EXPECT_EQ(MathHighBitPos(0x80000000u), 31u);
    EXPECT_EQ(MathLowBitPos(0x50), 4u);
    EXPECT_DEATH(MathRound(3000000.0f), "");
}

TEST(RtlMath, FastApproximations) {
    float r = 1.0f;
    MathFastReciprocal(&r);
    EXPECT_NEAR(r, 0.998f, 0.0005f);
    float s = 1.0f;
    MathSqrt(&s);
    EXPECT_NEAR(s, 1.0039f, 0.0001f);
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
    MathClosestPointOnSegment3(&out, {-5, 5, 0}, {0, 0, 0}, {10, 0, 0});
    EXPECT_FLOAT_EQ(out.x, 0);
    float t;
    EXPECT_FLOAT_EQ(MathDistSqPointSegment2T({20, 3}, {0, 0}, {10, 0}, &t), 109);
    EXPECT_FLOAT_EQ(t, 1);
    float t1, t2;
    ASSERT_TRUE(MathIntersectLineCircle({0, 0, 1}, {-2, 0}, {1, 0}, &t1, &t2));
    EXPECT_FLOAT_EQ(t1, 1);
    EXPECT_FLOAT_EQ(t2, 3);
    EXPECT_FALSE(MathIntersectLineCircle({0, 0, 1}, {-2, 0}, {0, 0}, &t1, &t2));
    EXPECT_TRUE(MathIntersectSegmentCircle({0, 0, 5}, {-1, 0}, {2, 0}, &t1, &t2));  // inside
    EXPECT_FALSE(MathIntersectSegmentCircle({0, 0, 1}, {-9, 0}, {1, 0}, &t1, &t2));
    EXPECT_TRUE(MathSegmentsIntersect2({0, 0}, {2, 2}, {0, 2}, {2, -2}));
    EXPECT_FALSE(MathSegmentsIntersect2({0, 0}, {1, 1}, {0, 1}, {1, 1}));
    MathPlane plane;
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
