/*
 * Checks the matrix stacks, the projections, the frustum snapshot and the driver callbacks against
 * results worked out by hand. The tests drive the public calls in sequence and read back the
 * current matrix, slot or flags. The later ones fetch the device's callback table and query it as
 * a driver would. Transform state is static and carries over between calls, so tests set a stack
 * to identity before building on it. Limits and bad arguments are covered by death tests that
 * match the assertion text.
 */
#include "engine/gr/grtrans.h"

#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/testsupport/grtestmat.h"
#include "engine/gr/testsupport/grgeobuild.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr float PI = 3.14159265358979f;
// Sine and cosine of 45 degrees, the normal components of the side planes of a 90 degree frustum.
const float R = std::sqrt(0.5f);

using GrTransformTest = GrDeviceTest;

// Taking the array by reference lets callers pass a nested braced list. Flags are not compared, so
// tests that care check them separately.
void ExpectMatrix(const GrMatrix &m, const float (&want)[3][4], float tol = 1e-5f) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(m.m[i][j], want[i][j], tol) << "row " << i << " col " << j;
}

// Compares as many elements as the list holds, so got must have at least that many; anything
// beyond them goes unchecked.
void ExpectVec(const float *got, std::initializer_list<float> want, float tol = 1e-4f) {
    int i = 0;
    for (float w : want) {
        EXPECT_NEAR(got[i], w, tol) << "element " << i;
        ++i;
    }
}

TEST_F(GrTransformTest, SlotDiscipline) {
    const uint32_t t = GR_TRANSFORM_WORLD;
    GrTransformSetIdentity(t);
    GrTransformSetIdentity(t);
    // Each identity restarts from saved slot 0 and lands in slot 1, so repeating it uses no
    // further slots.
    EXPECT_EQ(GrTransformGetSlot(t), 1u);
    // Saves slot 1 as the start of level 1, which must still hold the identity at the end.
    GrTransformPush(t);
    const float a[3] = {1, 0, 0}, b[3] = {0, 2, 0};
    GrTransformTranslate(t, a);
    EXPECT_EQ(GrTransformGetSlot(t), 2u);  // fresh slot above the saved one
    GrTransformTranslate(t, b);
    EXPECT_EQ(GrTransformGetSlot(t), 2u);  // in place
    ExpectMatrix(*GrTransformGetCurrent(t), {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 0}});
    // Restore returns to the pushed matrix and keeps the level.
    GrTransformRestore(t, 1);
    EXPECT_EQ(GrTransformGetPushLevel(t), 1u);
    EXPECT_EQ(GrTransformGetSlot(t), 1u);
    // Writes slot 2 again after the restore. The pop then has to reach slot 1 untouched by either
    // translation.
    GrTransformTranslate(t, a);
    GrTransformPop(t, 1);
    EXPECT_EQ(GrTransformGetPushLevel(t), 0u);
    ExpectMatrix(*GrTransformGetCurrent(t), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
}

TEST_F(GrTransformTest, StackLimitsAreFatal) {
    const uint32_t t = GR_TRANSFORM_WORLD;
    GrTransformSetIdentity(t);
    const float axis[3] = {0, 0, 1};
    // The identity sits in slot 1, so 94 rotations reach slot 95, the last one, and the next must
    // stop the process.
    for (int i = 0; i < 94; ++i)
        GrTransformRotate(t, 0.1f, axis);
    // The pattern is a piece of the asserted expression, so renaming that variable breaks the
    // test. The statement runs in a child process and the stack here keeps its state.
    EXPECT_DEATH(GrTransformRotate(t, 0.1f, axis), "m_matrixIndex");
    GrTransformSetIdentity(t);
    // Level 0 takes one of the 30 entries, which leaves room for 29 pushes.
    for (int i = 0; i < 29; ++i)
        GrTransformPush(t);
    EXPECT_DEATH(GrTransformPush(t), "PUSH_COUNT");
    // One more than the current level of 29.
    EXPECT_DEATH(GrTransformPop(t, 30), "m_pushIndex >= popCount");
    // Squared length 4, far outside the tolerance around 1.
    const float bad[3] = {0, 2, 0};
    EXPECT_DEATH(GrTransformRotate(t, 1, bad), "magSq");
    const float neg[3] = {1, -1, 1};
    EXPECT_DEATH(GrTransformScale(t, neg), "scale.y > 0");
    // The view check comes before the sign checks, so the message names the view although the
    // factors are bad too.
    EXPECT_DEATH(GrTransformScale(GR_TRANSFORM_VIEW, neg), "GR_TRANSFORM_VIEW");
}

TEST_F(GrTransformTest, HandWorkedRotationsAndComposition) {
    const uint32_t t = GR_TRANSFORM_WORLD;
    GrTransformSetIdentity(t);
    const float yAxis[3] = {0, 1, 0};
    // The quarter turn puts the sine in row 2, column 0, so +x goes to +z.
    GrTransformRotate(t, PI / 2, yAxis);
    float p[1][3] = {{1, 0, 0}};
    GrTransformPoints(t, false, 1, p);
    ExpectVec(p[0], {0, 0, 1});

    // T(1,2,3) R_z(90) S(2): (1,0,0) -> (2,0,0) -> (0,-2,0) -> (1,0,3).
    GrTransformSetIdentity(t);
    const float move[3] = {1, 2, 3}, zAxis[3] = {0, 0, 1};
    GrTransformTranslate(t, move);
    GrTransformRotate(t, PI / 2, zAxis);
    GrTransformScaleUniform(t, 2);
    ExpectMatrix(*GrTransformGetCurrent(t), {{0, 2, 0, 1}, {-2, 0, 0, 2}, {0, 0, 2, 3}});
    // The translation adds no flag of its own.
    EXPECT_EQ(GrTransformGetCurrent(t)->flags, GR_MATRIX_ROTATION | GR_MATRIX_SCALE);
    // The second point goes to (-7, 1, 17) and must come back. The way back divides by the squared
    // length of row 0, here 4, so it also covers the scale handling of the rigid inverse.
    float q[2][3] = {{1, 0, 0}, {0.5f, -4, 7}};
    GrTransformPoints(t, false, 2, q);
    ExpectVec(q[0], {1, 0, 3});
    GrTransformPoints(t, true, 2, q);
    ExpectVec(q[0], {1, 0, 0});
    ExpectVec(q[1], {0.5f, -4, 7});
    float v[1][3] = {{1, 0, 0}};
    // As a vector, (1, 0, 0) is turned and scaled but not moved, unlike the point above, which
    // ended at (1, 0, 3).
    GrTransformVectors(t, false, 1, v);
    ExpectVec(v[0], {0, -2, 0});

    const float s[3] = {1, 2, 4};
    GrTransformSetIdentity(t);
    GrTransformScale(t, s);
    // The axis differences -1 and -2 give 1 + 4 = 5, well above the threshold for non-uniform
    // scale.
    EXPECT_EQ(GrTransformGetCurrent(t)->flags, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    // Removing scale divides each row by its own length, so three different factors all become 1.
    GrTransformStrip(t, 0x4);
    ExpectMatrix(*GrTransformGetCurrent(t), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}});
}

TEST_F(GrTransformTest, LookAtAndPopInverse) {
    const float eye[3] = {0, 0, -5}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    // Forward is (0, 0, 1) and side is (1, 0, 0), so only the translation remains: the eye at z =
    // -5 puts the world origin 5 in front.
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_VIEW), {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 5}});
    // Looking along +x from the origin: +x goes to +z, +z to -x.
    const float origin[3] = {0, 0, 0}, east[3] = {1, 0, 0};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, origin, east, up);
    // Side is up x forward = (0, 0, -1), which forms row 0, and forward (1, 0, 0) forms row 2.
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_VIEW), {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}});

    const uint32_t t = GR_TRANSFORM_WORLD;
    GrTransformSetIdentity(t);
    // The pushed identity is the right-hand factor of the result, so what remains is the inverse
    // of the translation alone.
    GrTransformPush(t);
    const float move[3] = {3, 0, 0};
    GrTransformTranslate(t, move);
    GrTransformPopInverse(t);  // inverse(T) x I
    EXPECT_EQ(GrTransformGetPushLevel(t), 0u);
    ExpectMatrix(*GrTransformGetCurrent(t), {{1, 0, 0, -3}, {0, 1, 0, 0}, {0, 0, 1, 0}});
}

// 90 degrees vertical, aspect 1, depth 1024: P = diag(1/1024) worked by hand.
void SetStandardProjection() {
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 2, 1024, 1, GR_PERSPECTIVE_VERTICAL);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
}

TEST_F(GrTransformTest, PerspectiveMatrixInverseAndDriverDepth) {
    SetStandardProjection();
    const float k = 1.0f / 1024;
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_PROJECTION), {{k, 0, 0, 0}, {0, k, 0, 0}, {0, 0, k, 0}}, 1e-7f);
    // The non-uniform flag is expected even though the three factors happen to be equal.
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_PROJECTION)->flags, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    // The tolerance is wider because the entries are about a million times larger than those of
    // the projection.
    ExpectMatrix(*GrTransformGetInverseProjection(), {{1024, 0, 0, 0}, {0, 1024, 0, 0}, {0, 0, 1024, 0}}, 1e-3f);
    float d[16];
    GrProjectionToDriver(d, GrTransformGetCurrent(GR_TRANSFORM_PROJECTION));
    // Maps depth 1 to 0 and depth 1024 to 1: z' = s x z - s and w = z, so at 1024 the ratio is s x
    // 1023 / 1024 = 1.
    const float s = 1024.0f / 1023.0f;
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, s, 1, 0, 0, -s, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(d[i], want[i], 1e-5f) << i;
    // Points on the near and far ends of that range, transformed in place; the test does the
    // division by w itself.
    float v[2][4] = {{0, 0, 1, 1}, {0, 0, 1024, 1}};
    GrTransformProjectToClip(2, v);
    EXPECT_NEAR(v[0][2] / v[0][3], 0.0f, 1e-5f);
    EXPECT_NEAR(v[1][2] / v[1][3], 1.0f, 1e-5f);
    float slopes[2];
    GrTransformGetViewSlopes(slopes);
    // Half the view is 45 degrees wide and high, and its tangent is 1.
    ExpectVec(slopes, {1, 1});
    float w[3];
    GrTransformScreenToWorld(w, 1, 1, true);
    // The top right corner at full depth. The near variant below gives the same corner at depth 1.
    ExpectVec(w, {1024, 1024, 1024}, 1e-2f);
    GrTransformScreenToWorld(w, 1, 1, false);
    ExpectVec(w, {1, 1, 1});
    GrTransformScreenToWorldDir(w, 0, 0);
    ExpectVec(w, {0, 0, 1}, 5e-3f);  // normalised with the fast inverse square root
}

TEST_F(GrTransformTest, PerspectiveKindsAndFovConversion) {
    const float fov = PI / 3, depth = 100;
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, depth, 2.0f, GR_PERSPECTIVE_DIAGONAL);
    // The diagonal split clamps the aspect to 16:9; the width uses the real aspect.
    float h = depth * std::tan(fov / 2) / std::sqrt(1.777778f * 1.777778f + 1);
    EXPECT_NEAR(GrTransformGetCurrent(GR_TRANSFORM_PROJECTION)->m[1][1], 1 / h, 1e-5f);
    EXPECT_NEAR(GrTransformGetCurrent(GR_TRANSFORM_PROJECTION)->m[0][0], 1 / (2 * h), 1e-5f);
    // Doubling the tangent of the half angle takes 60 degrees vertical to about 98 degrees
    // horizontal.
    EXPECT_NEAR(GrPerspectiveConvertFov(fov, 2, GR_PERSPECTIVE_VERTICAL, GR_PERSPECTIVE_HORIZONTAL),
                2 * std::atan(2 * std::tan(PI / 6)), 1e-5f);
    // No clamp to 16:9 here: the divisor is sqrt(2 x 2 + 1), giving about 29 degrees.
    EXPECT_NEAR(GrPerspectiveConvertFov(fov, 2, GR_PERSPECTIVE_DIAGONAL, GR_PERSPECTIVE_VERTICAL),
                2 * std::atan(std::tan(PI / 6) / std::sqrt(5.0f)), 1e-5f);
    // Compared exactly, since converting a type to itself must return the input unchanged.
    EXPECT_EQ(GrPerspectiveConvertFov(fov, 2, GR_PERSPECTIVE_HORIZONTAL, GR_PERSPECTIVE_HORIZONTAL), fov);
    EXPECT_DEATH(GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, depth, 1, 3), "EGrPerspectiveType");
    // Off-centre window: shear flag; orthographic: its own flag and the plain driver form.
    const float rect[4] = {0, 0, 2, 1};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformFrustum(GR_TRANSFORM_PROJECTION, rect, 10);
    // The rectangle lies at full depth: row 0 is x - 0.1 z, so at z = 10 x = 0 maps to -1 and x =
    // 2 to 1.
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_PROJECTION), {{1, 0, -0.1f, 0}, {0, 2, -0.1f, 0}, {0, 0, 0.1f, 0}});
    // 0x2, 0x4 and 0x8 together: scale, non-uniform scale and shear.
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_PROJECTION)->flags, 0xEu);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 10);
    // Without perspective the offset sits in the translation column, so x = 0 maps to -1 at every
    // depth.
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_PROJECTION), {{1, 0, 0, -1}, {0, 2, 0, -1}, {0, 0, 0.1f, 0}});
    // 0x10, 0x4 and 0x2 together: orthographic, non-uniform scale and scale, with no shear.
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_PROJECTION)->flags, 0x16u);
    // Its kept inverse undoes it.
    float p[1][3] = {{0.5f, 0.25f, 3}};
    // Forward gives (-0.5, -0.5, 0.3). The return trip goes through the kept inverse stack, not a
    // computed inverse.
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, p);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, true, 1, p);
    ExpectVec(p[0], {0.5f, 0.25f, 3});
}

TEST_F(GrTransformTest, FrustumPlanesPointsAndReach) {
    SetStandardProjection();
    GrFrustum *f = GrFrustumGetCurrent();
    const float(*planes)[4];
    const float(*points)[3];
    GrFrustumGetPlanesAndPoints(f, &planes, &points);
    // Point 0 is the eye. Points 1 and 3 are opposite corners of the far face.
    ExpectVec(points[0], {0, 0, 0});
    ExpectVec(points[1], {-1024, -1024, 1024}, 1e-2f);
    ExpectVec(points[3], {1024, 1024, 1024}, 1e-2f);
    // Normals point outwards, so inside is negative: -x - z < 0 means x > -z, the left side.
    // Bottom, right, top and far follow in that order.
    ExpectVec(planes[0], {-R, 0, -R, 0});
    ExpectVec(planes[1], {0, -R, -R, 0});
    ExpectVec(planes[2], {R, 0, -R, 0});
    ExpectVec(planes[3], {0, R, -R, 0});
    ExpectVec(planes[4], {0, 0, 1, -1024}, 1e-2f);
    // A point on the axis at half depth. It gives about -362 for the sides and -512 for the far
    // plane.
    const float mid[3] = {0, 0, 512};
    for (int j = 0; j < 5; ++j)
        EXPECT_LT(planes[j][0] * mid[0] + planes[j][1] * mid[1] + planes[j][2] * mid[2] + planes[j][3], 0) << j;
    uint32_t id, occluders;
    float reach;
    const float(*cull)[4];
    const float(*occ)[4];
    GrFrustumGetCullData(f, &id, &cull, &reach, &occluders, &occ);
    EXPECT_NEAR(reach, 1023, 1e-2f);
    EXPECT_EQ(occluders, 0u);

    // The driver reads the snapshot back through its callback.
    const float back[3] = {0, 0, -10};
    GrTransformTranslate(GR_TRANSFORM_VIEW, back);  // camera moves to z = +10
    // Translating the view released the old snapshot, so it must be fetched again before its id is
    // used.
    f = GrFrustumGetCurrent();
    float view[16], proj[16], eye[3];
    DdiRecGetCallbacks(GrDeviceGetId(m_device))->frustumMatrices(GrFrustumGetId(f), view, proj, eye);
    ExpectVec(eye, {0, 0, 10});
    // The driver form uses row vectors, so the translation sits in elements 12 to 14. Element 11
    // of the projection copies z into w.
    EXPECT_FLOAT_EQ(view[14], -10);
    EXPECT_FLOAT_EQ(proj[11], 1);
}

TEST_F(GrTransformTest, OrthographicFrustumPlanes) {
    const float rect[4] = {-2, -1, 2, 1};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, rect, 10);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const float(*planes)[4];
    const float(*points)[3];
    GrFrustumGetPlanesAndPoints(GrFrustumGetCurrent(), &planes, &points);
    ExpectVec(points[0], {0, 0, 0});
    ExpectVec(points[1], {-2, -1, 10});
    // The side planes are parallel to the depth axis, so the distances hold the rectangle: -x - 2
    // < 0 means x > -2.
    ExpectVec(planes[0], {-1, 0, 0, -2});
    ExpectVec(planes[1], {0, -1, 0, -1});
    ExpectVec(planes[2], {1, 0, 0, -2});
    ExpectVec(planes[3], {0, 1, 0, -1});
    ExpectVec(planes[4], {0, 0, 1, -10});
}

TEST_F(GrTransformTest, SnapshotsAreCachedHeldOrRecycled) {
    SetStandardProjection();
    GrFrustum *a = GrFrustumGetCurrent();
    // Nothing changed in between, so the same snapshot must come back.
    EXPECT_EQ(GrFrustumGetCurrent(), a);
    uint32_t idA = GrFrustumGetId(a);
    GrFrustumAddRef(a);  // a model keeps it
    const float move[3] = {1, 0, 0};
    // Changing the view releases the current snapshot. As a is still referenced, it cannot be
    // reused and b must be a different object with its own id.
    GrTransformTranslate(GR_TRANSFORM_VIEW, move);
    GrFrustum *b = GrFrustumGetCurrent();
    EXPECT_NE(b, a);
    EXPECT_NE(GrFrustumGetId(b), idA);
    EXPECT_EQ(GrFrustumGetId(a), idA);  // still alive for its model
    GrFrustumDropRef(a);
    // Nobody took b: the next snapshot reuses it.
    GrTransformTranslate(GR_TRANSFORM_VIEW, move);
    // The view moved again, so the contents are new, yet the object is the same because no
    // reference was held on b.
    EXPECT_EQ(GrFrustumGetCurrent(), b);
}

TEST_F(GrTransformTest, OccluderPlanesDoNotDependOnCornerOrder) {
    SetStandardProjection();
    const float quad[1][4][3] = {{{-1, -1, 10}, {1, -1, 10}, {1, 1, 10}, {-1, 1, 10}}};
    // The same square with its corners listed in the opposite direction, which flips a normal
    // computed directly from them.
    const float reversed[1][4][3] = {{{-1, 1, 10}, {1, 1, 10}, {1, -1, 10}, {-1, -1, 10}}};
    auto planesOf = [](const float(*q)[4][3]) {
        // The occluders have to be set before the snapshot is queried for them.
        GrFrustumSetOccluders(1, q);
        uint32_t id, count;
        float reach;
        const float(*cull)[4];
        const float(*occ)[4];
        GrFrustumGetCullData(GrFrustumGetCurrent(), &id, &cull, &reach, &count, &occ);
        std::vector<std::array<float, 4>> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back({std::round(occ[i][0] * 1e4f), std::round(occ[i][1] * 1e4f), std::round(occ[i][2] * 1e4f),
                           std::round(occ[i][3] * 1e4f)});
        return out;
    };
    auto a = planesOf(quad);
    auto b = planesOf(reversed);
    // The plane of the square itself comes first, followed by one for each of its four edges.
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0], b[0]);
    // The eye (origin) lies on the non-negative side of the quad's plane.
    EXPECT_GE(a[0][3], 0);
    // The edge planes follow the corner order and may come in a different sequence, so they are
    // sorted. Entry 0 stays in place because its position is fixed.
    std::sort(a.begin() + 1, a.end());
    std::sort(b.begin() + 1, b.end());
    EXPECT_EQ(a, b);
}

TEST_F(GrTransformTest, DriverReadsSubmodelTextureAndStageTransforms) {
    SetStandardProjection();
    GrTestMesh mesh(GR_FVF_POSITION);
    mesh.Triangle(mesh.AddPoint(0, 0, 0), mesh.AddPoint(1, 0, 0), mesh.AddPoint(0, 1, 0));
    HGrGeoset geoset = GrGeosetCreate(mesh.VertexCount(), mesh.fvf, mesh.vertices.data(), mesh.IndexCount(),
                                      mesh.indices.data(), 0);
    HGrMaterial material = GrTestMaterialCreate({1, 0, 1, 0, 12}, 1, 1);
    HandleRec *geometry = HandleToRec(geoset);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    const uint32_t modelId = IGrModelFromHandle(model)->m_id;

    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float move[3] = {1, 2, 5};
    GrTransformTranslate(GR_TRANSFORM_WORLD, move);
    GrModelSetTransform(model, 0);
    // Texture stack: u = 2s + 3t + 4, v = 5s + 6t + 7. Stage stack: a
    // perturbation of (0.5, 0.25, -0.25, 0.75).
    const float u[4] = {2, 3, 0, 4}, v[4] = {5, 6, 0, 7}, w[4] = {0, 0, 1, 0};
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    // These rows are not a rotation. That is fine on this stack, since the inverse derived from
    // them is used for the projection only.
    GrTransformMultiply(GR_TRANSFORM_TEXTURE, u, v, w);
    GrModelSetTextureTransform(model, 0);
    // The rows of the matrix are (0.5, -0.25) and (0.25, 0.75). The driver receives them column by
    // column, which gives the order expected below.
    const float bu[4] = {0.5f, -0.25f, 0, 0}, bv[4] = {0.25f, 0.75f, 0, 0};
    GrTransformSetIdentity(GR_TRANSFORM_STAGE);
    GrTransformMultiply(GR_TRANSFORM_STAGE, bu, bv, w);
    GrModelSetStageTransform(model, 0);

    const DdiCallbackTable *table = DdiRecGetCallbacks(GrDeviceGetId(m_device));
    uint32_t count;
    const GrMatrix *transforms;
    table->submodelTransforms(modelId, 0, &count, &transforms);
    ASSERT_EQ(count, 1u);
    ExpectMatrix(transforms[0], {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 5}});
    const float(*matrices)[12];
    table->submodelMatrices(modelId, 0, &count, &matrices);
    ASSERT_EQ(count, 1u);
    // The same transform as above, now as twelve floats row by row, with the translation in
    // elements 3, 7 and 11.
    ExpectVec(matrices[0], {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 5});
    // Depth fraction z / 1024 of the world point, as a plane over model
    // coordinates: the model's origin lies at depth 5 / 1024.
    const float(*planes)[4];
    table->submodelDepthPlanes(GrFrustumGetId(GrFrustumGetCurrent()), modelId, 0, &planes);
    ExpectVec(planes[0], {0, 0, 1.0f / 1024, 5.0f / 1024}, 1e-7f);

    // Bump perturbation from the stage transforms; -1 leaves its entry
    // alone; only the low 8 bits of an index count; a slot past the array
    // reads as identity.
    const uint32_t index[3] = {0x100, DDI_INVALID_ID, 7};
    // The nines mark the entry that must not be written; zeros there would not show the
    // difference.
    float tex[3][4] = {{}, {9, 9, 9, 9}, {}};
    table->textureTransforms(modelId, 3, index, tex);
    ExpectVec(tex[0], {0.5f, 0.25f, -0.25f, 0.75f});
    ExpectVec(tex[1], {9, 9, 9, 9});
    ExpectVec(tex[2], {1, 0, 0, 1});
    // Coordinate transforms from the texture transforms, whole or 2-D.
    const uint32_t stages[3] = {0, 0, 7};
    const uint32_t full[3] = {1, 0, 0};
    float stage[3][16];
    table->stageTransforms(modelId, 3, stages, full, stage);
    // Whole form: the constants 4 and 7 sit in the fourth row. For s = t = 1 this gives u = 9 and
    // v = 18.
    ExpectVec(stage[0], {2, 5, 0, 0, 3, 6, 0, 0, 0, 0, 1, 0, 4, 7, 0, 1});
    // 2-D form: the constants move to the third row, so they apply to an input of (s, t, 1).
    ExpectVec(stage[1], {2, 5, 0, 0, 3, 6, 0, 0, 4, 7, 1, 0, 0, 0, 0, 1});
    ExpectVec(stage[2], {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

    HandleClose(HandleToRec(model));
    HandleClose(geometry);
    HandleClose(HandleToRec(material));
}

// A material whose layers use texture-transform slots but no texture op 23
// gives its model no stage transforms: the coordinate transforms the driver
// asks for come from the texture-transform slots, and a bump query reads as
// identity instead of stopping the process.
TEST_F(GrTransformTest, LayerTransformsWithoutStageTransformsReachTheDriver) {
    GrTestMesh mesh(GR_FVF_POSITION);
    mesh.Triangle(mesh.AddPoint(0, 0, 0), mesh.AddPoint(1, 0, 0), mesh.AddPoint(0, 1, 0));
    HGrGeoset geoset = GrGeosetCreate(mesh.VertexCount(), mesh.fvf, mesh.vertices.data(), mesh.IndexCount(),
                                      mesh.indices.data(), 0);
    HGrMaterial material = GrTestMaterialCreate({1, 0, 1, 0, 12}, 2, 1);
    HandleRec *geometry = HandleToRec(geoset);
    HGrModel model = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    CIGrModel *m = IGrModelFromHandle(model);
    // Preset to a nonzero value, so the check below proves that the call writes the count.
    uint32_t count = 9;
    const GrMatrix *transforms;
    IGrModelGetStageTransforms(m, &count, &transforms);
    ASSERT_EQ(count, 0u);

    // Slot 1 scrolls u by 0.25.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const float scroll[3] = {0.25f, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, scroll);
    GrModelSetTextureTransform(model, 1);

    const DdiCallbackTable *table = DdiRecGetCallbacks(GrDeviceGetId(m_device));
    // Slot 1, the one that was set, is asked for first, so its result has to land in entry 0 of
    // the output.
    const uint32_t slots[2] = {1, 0};
    const uint32_t flat[2] = {0, 0};
    float stage[2][16];
    table->stageTransforms(m->m_id, 2, slots, flat, stage);
    // The scroll of 0.25 appears in the third row, as the full flag is 0 and the 2-D form applies.
    ExpectVec(stage[0], {1, 0, 0, 0, 0, 1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1});
    float bump[1][4];
    // Reads just the first index, slot 1. It must yield the identity although the model has no
    // stage transforms at all.
    table->textureTransforms(m->m_id, 1, slots, bump);
    ExpectVec(bump[0], {1, 0, 0, 1});

    HandleClose(HandleToRec(model));
    HandleClose(geometry);
    HandleClose(HandleToRec(material));
}

}  // namespace
