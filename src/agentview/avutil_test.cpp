#include "agentview/avutil.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

constexpr float PI = std::numbers::pi_v<float>;

TEST(AvUtilTest, HitCylinderCases) {
    // Radius 10 at (0, 0), from z -100 (top) down to z 0 (bottom).
    const AvCylinder c{0, 0, 10, -100, 0};
    struct Case {
        const char *name;
        MathVec3 origin, direction;
        float distance;
        bool hit;
        float nearest;
    } cases[] = {
        {"level ray through the middle", {-50, 0, -50}, {1, 0, 0}, 1000, true, 40},
        {"vertical ray has no 2-D direction", {0, 0, -500}, {0, 0, 1}, 1000, false, 1000},
        {"both crossings beyond the distance", {-50, 0, -50}, {1, 0, 0}, 30, false, 30},
        {"passes above the top", {-50, 0, -150}, {1, 0, 0}, 1000, false, 1000},
        {"passes below the bottom", {-50, 0, 5}, {1, 0, 0}, 1000, false, 1000},
        {"misses the circle", {-50, 20, -50}, {1, 0, 0}, 1000, false, 1000},
    };
    for (const Case &k : cases) {
        float d = k.distance;
        EXPECT_EQ(HitCylinder(c, k.origin, k.direction, &d), k.hit) << k.name;
        EXPECT_NEAR(d, k.nearest, 1e-3f) << k.name;
    }
}

TEST(AvUtilTest, WrapAngleTakesOneStep) {
    float a = 3 * PI;
    AvWrapAngle(&a);
    EXPECT_NEAR(a, PI, 1e-5f);
    a = -1.5f * PI;
    AvWrapAngle(&a);
    EXPECT_NEAR(a, 0.5f * PI, 1e-5f);
    a = PI;
    AvWrapAngle(&a);
    EXPECT_EQ(a, PI);
}

}  // namespace
