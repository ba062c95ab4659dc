/*
 * Checks bounds, culling tests and 3x4 matrices against results worked out by hand. The bound and
 * matrix cases build plain values, call the functions and compare, so they use no device fixture.
 * The hand-made frustum cases share five planes for which a positive distance means outside. The
 * last fixture derives from the device test class instead, because it first sets the projection
 * and view transforms and then culls against the current frustum.
 */
#include "engine/gr/grbound.h"

#include "engine/gr/grmatrix.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

// Fills the matrix row by row, the fourth value of each row being the translation. The list must
// hold a value for every cell, as the loop does not look for its end. The flags are computed last,
// from the finished cells.
GrMatrix Rows(std::initializer_list<float> v) {
    GrMatrix m{};
    auto it = v.begin();
    for (auto &row : m.m)
        for (float &x : row)
            x = *it++;
    m.flags = GrMatrixComputeFlags(&m);
    return m;
}

// Compares cells only, so a test that cares about flags has to check them separately.
void ExpectNear(const GrMatrix &a, const GrMatrix &b, float eps = 1e-5f) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], eps) << r << "," << c;
}

TEST(GrBoundTest, FromBoxPointsAndSpheres) {
    const float lo[3] = {0, 0, 0}, hi[3] = {2, 4, 6};
    GrBound b;
    GrBoundFromBox(&b, lo, hi);
    EXPECT_FLOAT_EQ(b.m_center.y, 2);
    EXPECT_FLOAT_EQ(b.m_boxExtent.z, 3);
    // Half the diagonal: sqrt(1 + 4 + 9) = 3.742.
    EXPECT_NEAR(b.m_sphereRadius, 3.742f, 0.04f);  // table root

    // The radius is the farthest point, not the box corner.
    const float pts[4][3] = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    GrBoundFromPoints(&b, 4, pts[0], 12);
    EXPECT_FLOAT_EQ(b.m_center.x, 0);
    EXPECT_FLOAT_EQ(b.m_boxExtent.x, 1);
    // The box corner (1, 1, 0) lies 1.414 from the centre, but no point is farther than 1.
    EXPECT_NEAR(b.m_sphereRadius, 1.0f, 0.01f);
    // A descending first axis must not leave the maximum at the first point.
    const float down[3][3] = {{5, 0, 0}, {3, 0, 0}, {9, 0, 0}};
    GrBoundFromPoints(&b, 3, down[0], 12);
    // The range is 3 to 9, so the centre is 6; a maximum stuck at the first point would give (3 +
    // 5) / 2 = 4.
    EXPECT_FLOAT_EQ(b.m_center.x, 6);
    // With count 0 the null pointer must not be read.
    GrBoundFromPoints(&b, 0, nullptr, 12);
    EXPECT_EQ(b.m_sphereRadius, 0);
    EXPECT_EQ(b.m_center.x, 0);
    // Corrupt coordinates give the zero bound, not a failed check.
    const float nan[1][3] = {{std::nanf(""), 0, 0}};
    GrBoundFromPoints(&b, 1, nan[0], 12);
    // NaN equals nothing, so this comparison would fail if the bad coordinate leaked into the
    // radius.
    EXPECT_EQ(b.m_sphereRadius, 0);

    const float spheres[2][4] = {{0, 0, 0, 1}, {4, 0, 0, 1}};
    GrBoundFromSpheres(&b, 2, spheres);
    // Together the spheres cover x from -1 to 5, hence centre 2 and extent 3.
    EXPECT_FLOAT_EQ(b.m_center.x, 2);
    EXPECT_FLOAT_EQ(b.m_boxExtent.x, 3);
    EXPECT_DEATH(GrBoundFromSpheres(&b, 0, spheres), "count");
}

TEST(GrBoundTest, SimpleTests) {
    GrBound b{{0, 0, 0}, 1.8f, {1, 1, 1}};
    const float plane[4] = {0, 0, 1, -2};
    // The distance is that of the centre, 0 - 2; the radius of 1.8 is not taken off.
    EXPECT_FLOAT_EQ(GrBoundPlaneDistance(&b, plane), -2);
    const float lo[3] = {0.5f, -5, -5}, hi[3] = {3, 5, 5}, far[3] = {1, 5, 5};
    EXPECT_TRUE(GrBoundOverlapsBox(&b, lo, hi));
    // Here far is the minimum corner, so the box starts at 5 on y and z while the bound ends at 1.
    EXPECT_FALSE(GrBoundOverlapsBox(&b, far, hi));

    const float sphere[4] = {0, 0, 10, 2};
    const float origin[3] = {0, 0, 0}, up[3] = {0, 0, 1}, down[3] = {0, 0, -1}, x[3] = {1, 0, 0};
    EXPECT_NEAR(GrSphereRayDistance(sphere, origin, up), 8.0f, 0.05f);
    EXPECT_EQ(GrSphereRayDistance(sphere, origin, down), INF);
    const float inside[3] = {0, 0, 9};
    // The origin is 1 from the centre of a sphere of radius 2, so the direction does not matter.
    EXPECT_EQ(GrSphereRayDistance(sphere, inside, x), 0.0f);

    // Moving the apex by 3 puts the sphere centre 3 off the axis and 10 along it.
    const float apex[3] = {3, 0, 0};
    EXPECT_TRUE(GrSphereInCone(sphere, apex, up, 0.2f));    // 3 <= 10 * 0.2 + 2
    EXPECT_FALSE(GrSphereInCone(sphere, apex, up, 0.05f));  // 3 > 0.5 + 2
}

// GoogleTest makes a new fixture object for each test, so a test may change the planes without
// affecting the next one.
class GrFrustumCull : public ::testing::Test {
protected:
    // Side planes 1000 away; plane 4 through the origin facing +z.
    float planes[5][4] = {{1, 0, 0, -1000}, {0, 1, 0, -1000}, {-1, 0, 0, -1000}, {0, -1, 0, -1000}, {0, 0, 1, 0}};
};

TEST_F(GrFrustumCull, FadeOnTheNearPlane) {
    GrBound b{{0, 0, 0}, 10, {5, 5, 5}};
    float fade;
    ASSERT_TRUE(GrBoundInFrustum(&b, planes, 100, 0, nullptr, &fade));
    // The formula maps a fraction f to f * 1023/1024 + 1/1024, so 0 becomes 1/1024 and 1 stays 1.
    // Here f is 0.9, giving about 0.9001.
    EXPECT_FLOAT_EQ(fade, (90.0f * 1023.0f / 1024.0f) / 100.0f + 1.0f / 1024.0f);
    // The nearest point of the sphere is at 111 - 10 = 101, just past the limit of 100.
    b.m_center.z = -111;  // beyond the far distance
    EXPECT_FALSE(GrBoundInFrustum(&b, planes, 100, 0, nullptr, &fade));
}

TEST_F(GrFrustumCull, BoxCornerRejectsWhatTheSphereStraddles) {
    planes[0][3] = 1.2f;  // centre 1.2 outside plane 0: between min extent 1 and radius 1.75
    GrBound b{{0, 0, -10}, 1.75f, {1, 1, 1}};
    float fade;
    EXPECT_FALSE(GrBoundInFrustum(&b, planes, 100, 0, nullptr, &fade));
    // At 0.8 the box, with extent 1, reaches 0.2 inside the plane and must be kept.
    planes[0][3] = 0.8f;
    EXPECT_TRUE(GrBoundInFrustum(&b, planes, 100, 0, nullptr, &fade));
    // Plane 2 is only consulted when the sphere is fully inside plane 0.
    planes[0][3] = -5;
    // Plane 0 is now at distance -5, beyond the radius of 1.75, so plane 2 gets its turn; its
    // distance of 3 exceeds the radius and rejects the bound.
    planes[2][3] = 3;
    EXPECT_FALSE(GrBoundInFrustum(&b, planes, 100, 0, nullptr, &fade));
}

TEST_F(GrFrustumCull, OccluderHidesOnlyWhatIsFullyInside) {
    float occluder[1][5][4] = {{{1, 0, 0, -5}, {-1, 0, 0, -5}, {0, 1, 0, -5}, {0, -1, 0, -5}, {0, 0, 1, 0}}};
    GrBound b{{0, 0, -10}, 2, {1, 1, 1}};
    float fade;
    EXPECT_FALSE(GrBoundInFrustum(&b, planes, 100, 1, occluder, &fade));
    // The centre is now 1 inside the side plane at 5, less than the radius of 2, so the occluder
    // no longer covers the sphere.
    b.m_center.x = 4;  // pokes out of the occluder's side
    EXPECT_TRUE(GrBoundInFrustum(&b, planes, 100, 1, occluder, &fade));
}

// Translation alone sets no flag, and a scale of 1.004 still counts as unscaled.
TEST(GrMatrixTest, Flags) {
    struct Case {
        GrMatrix m;
        uint32_t flags;
    } cases[] = {
        {Rows({1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7}), 0},
        {Rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}), GR_MATRIX_ROTATED},
        {Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0}), GR_MATRIX_SCALED},
        {Rows({2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), GR_MATRIX_SCALED | GR_MATRIX_NON_UNIFORM_SCALE},
        {Rows({1.004f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.m.flags, c.flags);
    GrMatrix m;
    const float r0[3] = {2, 0, 5}, r1[3] = {0, 2, 7};
    GrMatrixFrom2d(&m, r0, r1);
    // The z axis keeps scale 1 beside 2 on x and y, yet the 2D constructor reports plain scaling
    // without the non-uniform flag.
    EXPECT_EQ(m.flags, GR_MATRIX_SCALED);
    EXPECT_EQ(m.m[1][3], 7);
    EXPECT_EQ(m.m[2][2], 1);
}

TEST(GrMatrixTest, MultiplyAndTranslate) {
    GrMatrix rot = Rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0});
    GrMatrix move = Rows({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3});
    GrMatrix out;
    GrMatrixMultiply(&out, &rot, &move);  // move first, then rotate
    float p[3] = {0, 0, 0}, q[3];
    GrMatrixTransformPoint(q, &out, p);
    // The origin moves to (1, 2, 3), and the quarter turn takes (x, y) to (-y, x), giving (-2, 1).
    EXPECT_FLOAT_EQ(q[0], -2);
    EXPECT_FLOAT_EQ(q[1], 1);
    EXPECT_EQ(out.flags, GR_MATRIX_ROTATED);
    const float t[3] = {1, 0, 0};
    // Before means the offset is rotated too, so (1, 0, 0) ends up on y; after leaves it on x.
    GrMatrixTranslateBefore(&out, &rot, t);
    EXPECT_FLOAT_EQ(out.m[1][3], 1);
    GrMatrixTranslateAfter(&out, t, &rot);
    EXPECT_FLOAT_EQ(out.m[0][3], 1);
    const float a[4] = {1, 0, 0, 4}, b[4] = {0, 1, 0, 0}, c[4] = {0, 0, 1, 0};
    // The rows hold no shear; the flag passed in is simply combined with the flags of the matrix.
    GrMatrixMultiplyRowsLeft(&out, a, b, c, GR_MATRIX_SHEAR, &rot);
    EXPECT_FLOAT_EQ(out.m[0][3], 4);
    EXPECT_EQ(out.flags, GR_MATRIX_SHEAR | GR_MATRIX_ROTATED);
    GrMatrixMultiplyRowsRight(&out, &rot, a, b, c, 0);
    EXPECT_FLOAT_EQ(out.m[1][3], 4);
}

TEST(GrMatrixTest, InvertGeneralMirrorAndSingular) {
    // The determinants are -1, 7 and 4, which covers both signs; in the last one the two mirrors
    // cancel.
    const GrMatrix cases[] = {
        Rows({-1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0}),           // mirror, determinant -1
        Rows({2, 1, 0, 1, 0, 3, 1, -2, 1, 0, 1, 5}),            // general
        Rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -4, 1}),            // two mirrors and a scale
    };
    for (const GrMatrix &m : cases) {
        // Inversion works in place, so the original is kept for the product check.
        GrMatrix inv = m, prod;
        GrMatrixInvert(&inv);
        EXPECT_EQ(inv.flags, m.flags);
        GrMatrixMultiply(&prod, &m, &inv);
        GrMatrix id;
        GrMatrixIdentity(&id);
        ExpectNear(prod, id);
    }
    // The third row has no linear part, so the determinant is 0 and the whole result, translation
    // included, must be zero.
    GrMatrix flat = Rows({1, 0, 0, 3, 0, 1, 0, 1, 0, 0, 0, 2});
    GrMatrixInvert(&flat);
    ExpectNear(flat, GrMatrix{});
    // A true inverse would hold values of 1000, so the zero result shows that a tiny determinant
    // is treated as singular.
    GrMatrix tiny = Rows({1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, -1e-3f, 0});  // |det| 1e-9
    GrMatrixInvert(&tiny);
    ExpectNear(tiny, GrMatrix{});
}

TEST(GrMatrixTest, OrthogonalInverseMaxScaleAndStrip) {
    GrMatrix m = Rows({0, -2, 0, 1, 2, 0, 0, 2, 0, 0, 2, 3});  // rotation, uniform scale 2
    GrMatrix inv = m, prod, id;
    GrMatrixInvertOrthogonal(&inv);
    GrMatrixMultiply(&prod, &m, &inv);
    GrMatrixIdentity(&id);
    ExpectNear(prod, id);
    EXPECT_NEAR(GrMatrixMaxScale(&m), 2.0f, 0.02f);
    GrMatrix skew = Rows({1, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0});
    EXPECT_NEAR(GrMatrixMaxScale(&skew), 3.0f, 0.03f);
    // The shortcut for orthogonal matrices takes uniform scale only; this one scales y by 3 and
    // must stop on the assertion.
    EXPECT_DEATH(GrMatrixInvertOrthogonal(&skew), "GR_MATRIX_NON_UNIFORM_SCALE");

    GrMatrix s = m;
    GrMatrixStrip(&s, GR_MATRIX_STRIP_ROTATION | GR_MATRIX_STRIP_SCALE);
    ExpectNear(s, Rows({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}));
    EXPECT_EQ(s.flags, 0u);
    // Strip changes its argument, so the second case starts again from m.
    s = m;
    GrMatrixStrip(&s, GR_MATRIX_STRIP_SCALE | GR_MATRIX_STRIP_TRANSLATION);
    ExpectNear(s, Rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}), 0.01f);
    EXPECT_EQ(s.flags, GR_MATRIX_ROTATED);
}

TEST(GrMatrixTest, LookAt) {
    const float eye[3] = {0, 0, 5}, dir[3] = {0, 0, -1}, up[3] = {0, 1, 0};
    GrMatrix m;
    GrMatrixLookAt(&m, eye, dir, up);
    const float origin[3] = {0, 0, 0};
    float v[3];
    GrMatrixTransformPoint(v, &m, origin);
    EXPECT_FLOAT_EQ(v[2], 5);  // five ahead along the view direction
    EXPECT_FLOAT_EQ(v[1], 0);
    EXPECT_EQ(m.flags, GR_MATRIX_ROTATED);
}

}  // namespace

namespace {

// The base SetUp has to run first, since the transform calls need the device. The perspective is
// applied to a fresh identity: opening angle 1.5, far plane 1000, near plane 1.
class GrBoundCullFrustumTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5f, 1000, 1, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    }
};

TEST_F(GrBoundCullFrustumTest, OutsideIsCulledTheEdgeIsKeptAndDepthGrowsAlongTheView) {
    // The view looks along +z; the side planes open by tan(0.75) per unit.
    const float edge = 100 * std::tan(0.75f);
    struct Case {
        MathVec3 center;
        bool in;
    } cases[] = {
        {{0, 0, 100}, true},
        {{0, 0, -100}, false},        // behind the viewer
        {{0, 0, 1100}, false},        // beyond the far plane
        {{edge, 0, 100}, true},       // centre on the side plane
        {{0, -edge, 100}, true},
        {{edge + 5, 0, 100}, false},  // wholly outside it
    };
    for (const Case &c : cases) {
        GrBound b{c.center, 1, {0.5f, 0.5f, 0.5f}};
        float depth = -1;
        EXPECT_EQ(GrBoundCullFrustum(&b, GrFrustumGetCurrent(), &depth), c.in) << c.center.x << "," << c.center.z;
    }
    GrBound nearer{{0, 0, 10}, 1, {0.5f, 0.5f, 0.5f}}, further{{0, 0, 500}, 1, {0.5f, 0.5f, 0.5f}};
    float d1 = 0, d2 = 0;
    ASSERT_TRUE(GrBoundCullFrustum(&nearer, GrFrustumGetCurrent(), &d1));
    ASSERT_TRUE(GrBoundCullFrustum(&further, GrFrustumGetCurrent(), &d2));
    EXPECT_GT(d1, 8.0f);
    EXPECT_LT(d1, 10.0f);
    // The difference drops the near plane offset, which both depths share, leaving 500 - 10.
    EXPECT_NEAR(d2 - d1, 490.0f, 0.01f);
}

}  // namespace
