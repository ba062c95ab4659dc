/*
 * Checks the ray test, the angle wrap and the action point lookups on small cases with known
 * answers. The lookups run against a model built by hand, with its skeleton and records on the
 * test's stack and a real handle around it.
 */
#include "agentview/avutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>

#include "engine/model/mdlanim.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;

TEST(AvUtilTest, HitCylinderCases) {
    // Radius 10 at (0, 0), from z -100 (top) down to z 0 (bottom).
    const AvCylinder c{0, 0, 10, -100, 0};
    struct Case {
        const char *name;
        MathVec3 origin, direction;
        // The limit passed in; nearest is what the variable must hold afterwards. A hit from x -50
        // on radius 10 gives 50 - 10 = 40, and a miss leaves the limit unchanged.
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
        {"lies behind the origin", {50, 0, -50}, {1, 0, 0}, 1000, false, 1000},
        {"origin inside the cylinder", {5, 0, -50}, {1, 0, 0}, 1000, true, 0},
    };
    for (const Case &k : cases) {
        float d = k.distance;
        EXPECT_EQ(HitCylinder(c, k.origin, k.direction, &d), k.hit) << k.name;
        EXPECT_NEAR(d, k.nearest, 1e-3f) << k.name;
    }
}

TEST(AvUtilTest, WrapAngleTakesOneStep) {
    // One turn of 2 pi takes 3 pi to pi and -1.5 pi to 0.5 pi; pi itself is inside the range and
    // stays.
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

// A posed instance over a hand-filled skeleton with action points of keys
// 7, 9, 7 at x = 1, 2, 3.
TEST(AvUtilTest, ActionPointLookups) {
    CModelSkeleton skel;
    uint8_t records[3 * MDL_ACTION_POINT_BYTES] = {};
    const uint32_t keys[3] = {7, 9, 7};
    // The key fills the first four bytes of a record; the rest stays zero.
    for (uint32_t i = 0; i < 3; ++i)
        std::memcpy(records + i * MDL_ACTION_POINT_BYTES, &keys[i], 4);
    skel.m_actionPoints = records;
    skel.m_actionPointCount = 3;
    skel.m_fileName = u"points.mdl";
    auto *m = new CModel;
    m->m_skel = &skel;
    m->m_flags |= MODEL_FLAG_HAS_GEOMETRY | MODEL_FLAG_POSED;
    m->m_actionPoints.resize(3);
    for (uint32_t i = 0; i < 3; ++i)
        m->m_actionPoints[i].position[0] = float(i + 1);
    HModel h = HModel(HandleCreate(m, "HModel", MODEL_ACCESS_KEY, nullptr, nullptr));

    // Starts at 9, so the later 0 proves that a failed lookup writes the point.
    MathVec3 p{9, 9, 9};
    EXPECT_TRUE(AvModelGetActionPoint(h, 7, &p));
    EXPECT_EQ(p.x, 1);
    EXPECT_FALSE(AvModelGetActionPoint(h, 8, &p));
    EXPECT_EQ(p.x, 0);
    MathVec3 two[2] = {};
    EXPECT_TRUE(AvModelGetActionPoints(h, 7, 2, two));
    // Key 7 matches the first and third records, so its second position is x = 3.
    EXPECT_EQ(two[1].x, 3);
    EXPECT_FALSE(AvModelGetActionPoints(h, 9, 2, two));
    // The scratch array is empty again after each lookup.
    EXPECT_TRUE(AvModelGetActionPoint(h, 9, &p));
    EXPECT_EQ(p.x, 2);
    AvUtilShutdown();

    // The skeleton is a local variable, so the model lets go of it before its handle is closed.
    m->m_skel = nullptr;
    HandleClose(HandleToRec(h));
}

}  // namespace
