/*
 * Checks the ray, cone, cylinder, collecting and model queries against small meshes whose
 * distances can be worked out by hand. The fixture starts each test with an identity world matrix
 * and closes the geosets it has recorded. Because the distance is in/out, tests set it again
 * before a query that must not see an earlier hit.
 */
#include "engine/gr/grgeoray.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/testsupport/grtestmat.h"
#include "engine/gr/testsupport/grgeobuild.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
// For UP from ORIGIN the ray frame is the identity, so mesh coordinates can be read directly as
// ray space: z is the distance and x, y the offset from the axis.
const float UP[3] = {0, 0, 1}, DOWN[3] = {0, 0, -1};
const float ORIGIN[3] = {0, 0, 0};

class GrGeoRayTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    }
    // Each three points form a triangle with its own vertices. The handle is recorded so that
    // TearDown closes it, and callers must not close it themselves.
    HGrGeoset Make(std::initializer_list<std::array<float, 3>> points) {
        GrTestMesh mesh(GR_FVF_POSITION);
        for (const auto &p : points)
            mesh.AddPoint(p[0], p[1], p[2]);
        for (uint32_t i = 0; i + 2 < mesh.VertexCount(); i += 3)
            mesh.Triangle(uint16_t(i), uint16_t(i + 1), uint16_t(i + 2));
        HGrGeoset h = GrGeosetCreate(mesh.VertexCount(), mesh.fvf, mesh.vertices.data(), mesh.IndexCount(),
                                     mesh.indices.data(), 0);
        m_handles.push_back(h);
        return h;
    }
    void TearDown() override {
        // Geosets are closed before the base class takes down its part of the fixture.
        for (HGrGeoset h : m_handles)
            HandleClose(HandleToRec(h));
        GrDeviceTest::TearDown();
    }
    std::vector<HGrGeoset> m_handles;
};

// Facing a ray going up: clockwise in x, y seen from above.
const std::array<float, 3> FLAT5[3] = {{{-1, -1, 5}}, {{0, 1, 5}}, {{1, -1, 5}}};

TEST_F(GrGeoRayTest, RayCases) {
    // A miss must leave the entry distance as it was. Known hit 4 against a triangle at 5 fails
    // because its vertices share the far bit 0x20. The tilted plane is z = 4 + x, so 4 on the
    // axis, and the edge-on triangle reports its lowest vertex, 2. The degenerate one is already
    // rejected by Prepare, since its equal vertices share their side bits.
    struct Case {
        const char *name;
        std::initializer_list<std::array<float, 3>> tri;
        float entry, want;
        bool hit;
    } cases[] = {
        {"facing", {FLAT5[0], FLAT5[1], FLAT5[2]}, INF, 5, true},
        {"back face", {FLAT5[0], FLAT5[2], FLAT5[1]}, INF, INF, false},
        {"nearer hit known", {FLAT5[0], FLAT5[1], FLAT5[2]}, 4, 4, false},
        {"behind the start", {{{-1, -1, -5}}, {{0, 1, -5}}, {{1, -1, -5}}}, INF, INF, false},
        {"beside the ray", {{{2, -1, 5}}, {{3, 1, 5}}, {{4, -1, 5}}}, INF, INF, false},
        {"tilted", {{{-2, -2, 2}}, {{0, 2, 4}}, {{2, -2, 6}}}, INF, 4, true},
        {"parallel to the ray", {{{-1, -1, 2}}, {{1, 1, 3}}, {{0, 0, 6}}}, INF, 2, true},
        {"degenerate on the axis", {{{0, 0, 2}}, {{0, 0, 2}}, {{0, 0, 2}}}, INF, INF, false},
    };
    for (const Case &c : cases) {
        HGrGeoset g = Make(c.tri);
        float dist = c.entry;
        EXPECT_EQ(GrGeosetIntersectCone(g, ORIGIN, UP, 0, &dist), c.hit) << c.name;
        EXPECT_EQ(dist, c.want) << c.name;
    }
}

TEST_F(GrGeoRayTest, ConeAndCylinderFindTheNearestPartInside) {
    // The plane z = 10 + x, facing the start.
    HGrGeoset tilted = Make({{{-8, -8, 2}}, {{0, 8, 10}}, {{8, -8, 18}}});
    // A small flat triangle 1.5 to 3 off the axis at height 10.
    HGrGeoset aside = Make({{{1.5f, -1, 10}}, {{1.5f, 1, 10}}, {{3, 0, 10}}});
    // The vertices are at most 0.29 off the axis, so a cylinder of radius 1 holds them and the
    // lowest, 7, is the answer.
    HGrGeoset inside = Make({{{-0.2f, -0.2f, 7}}, {{0, 0.2f, 8}}, {{0.2f, -0.2f, 9}}});
    // On the tilt, slope 0.5 meets z = 10 - r where r = z / 2, so z = 10 / 1.5; radius 1 gives 10
    // - 1 = 9. At height 10 slope 0.2 has radius 2 and reaches the corners 1.8 off the axis, while
    // slope 0.1 has radius 1 and stops short of x = 1.5.
    struct Case {
        const char *name;
        HGrGeoset g;
        bool cone;
        float size, want;
    } cases[] = {
        {"ray on the tilt", tilted, true, 0, 10},
        {"cone on the tilt", tilted, true, 0.5f, 10.0f / 1.5f},
        {"cylinder on the tilt", tilted, false, 1, 9},
        {"cone reaches aside", aside, true, 0.2f, 10},
        {"narrow cone misses", aside, true, 0.1f, INF},
        {"cylinder reaches aside", aside, false, 2, 10},
        {"cylinder holds it all", inside, false, 1, 7},
    };
    for (const Case &c : cases) {
        float dist = INF;
        bool hit = c.cone ? GrGeosetIntersectCone(c.g, ORIGIN, UP, c.size, &dist)
                          : GrGeosetIntersectCylinder(c.g, ORIGIN, UP, c.size, &dist);
        EXPECT_EQ(hit, c.want < INF) << c.name;
        if (c.want < INF)
            EXPECT_NEAR(dist, c.want, 1e-4f) << c.name;
        else
            EXPECT_EQ(dist, INF) << c.name;
    }
}

TEST_F(GrGeoRayTest, WorldMatrixPlacesTheGeoset) {
    HGrGeoset g = Make({FLAT5[0], FLAT5[1], FLAT5[2]});
    const float move[3] = {0, 0, 3};
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, move);
    float dist = INF;
    const float start[3] = {0.2f, 0, 0};
    // Radius 0 sends the cylinder entry point to the ray test. The triangle at 5 moved up by 3 is
    // met at 8.
    EXPECT_TRUE(GrGeosetIntersectCylinder(g, start, UP, 0, &dist));
    EXPECT_FLOAT_EQ(dist, 8);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
}

TEST_F(GrGeoRayTest, CollectTriangles) {
    GrTestMesh grid = GrTestGrid(GR_FVF_POSITION, 2, 2, 0);
    HGrGeoset g = GrGeosetCreate(grid.VertexCount(), grid.fvf, grid.vertices.data(), grid.IndexCount(),
                                 grid.indices.data(), 0);
    m_handles.push_back(g);
    std::vector<float> points;
    const float above[3] = {0.75f, 0.25f, 10};
    GrGeosetCollectTriangles(g, above, DOWN, 0, &points);
    ASSERT_EQ(points.size(), 9u);
    EXPECT_EQ(points[0], 0);  // triangle (0,0) (1,0) (1,1)
    EXPECT_EQ(points[3], 1);
    // Collecting appends, so old points would otherwise be counted again.
    points.clear();
    const float middle[3] = {1, 1, 10};
    // The remaining two of the eight triangles come no closer than about 0.71 to the middle, well
    // outside radius 0.1.
    GrGeosetCollectTriangles(g, middle, DOWN, 0.1f, &points);
    EXPECT_EQ(points.size(), 6u * 9u);  // the six triangles with the middle as a corner
    points.clear();
    GrGeosetCollectTriangles(g, middle, UP, 0, &points);  // from below: back faces
    EXPECT_TRUE(points.empty());
}

TEST_F(GrGeoRayTest, ModelRay) {
    GrTestMesh grid = GrTestGrid(GR_FVF_POSITION, 4, 4, 0);
    HGrGeoset g = GrGeosetCreate(grid.VertexCount(), grid.fvf, grid.vertices.data(), grid.IndexCount(),
                                 grid.indices.data(), 0);
    m_handles.push_back(g);
    HGrMaterial opaque = GrTestMaterialCreate({1, 0, 0, 0, 1}, 0, 0);
    HGrMaterial glass = GrTestMaterialCreate({1, GR_SHADER_FLAG_TRANSLUCENT, 0, 0, 1}, 0, 0);
    HandleRec *geometry[1] = {HandleToRec(g)};
    HGrModel model = GrModelCreate(1, geometry, &opaque, nullptr, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float move[3] = {0, 0, 5};
    GrTransformTranslate(GR_TRANSFORM_WORLD, move);
    GrModelSetTransform(model, 0);
    // With the world matrix back at identity, the distance 20 - 5 = 15 below can only come from
    // the transform the model was given.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);

    const float start[3] = {1.5f, 2.5f, 20};
    float dist = INF;
    EXPECT_TRUE(GrModelIntersectRay(model, start, DOWN, 0, &dist, 0));
    EXPECT_FLOAT_EQ(dist, 15);
    const float beside[3] = {9, 9, 20};
    dist = INF;
    EXPECT_FALSE(GrModelIntersectRay(model, beside, DOWN, 0, &dist, 0));
    dist = INF;
    // The corner (4, 4) is about 7.07 from the axis at (9, 9), and at depth 15 slope 0.5 gives a
    // radius of 7.5.
    EXPECT_TRUE(GrModelIntersectRay(model, beside, DOWN, 0.5f, &dist, 0));  // the cone reaches the corner

    // The squares are about 1.018 and 1.022, just either side of the 0.02 tolerance.
    const struct {
        float length;
        bool accepted;
    } lengths[] = {{1.009f, true}, {1.011f, false}, {0, false}};
    for (auto l : lengths) {
        const float dir[3] = {0, 0, -l.length};
        dist = INF;
        EXPECT_EQ(GrModelIntersectRay(model, start, dir, 0, &dist, 0), l.accepted) << l.length;
    }

    GrModelSetMaterial(model, glass);
    dist = INF;
    EXPECT_FALSE(GrModelIntersectRay(model, start, DOWN, 0, &dist, GR_INTERSECT_SKIP_TRANSLUCENT));
    // dist is still INF here, because the skipped submodel left it alone.
    EXPECT_TRUE(GrModelIntersectRay(model, start, DOWN, 0, &dist, 0));
    GrModelSetVisible(model, 0);
    dist = INF;
    EXPECT_FALSE(GrModelIntersectRay(model, start, DOWN, 0, &dist, 0));
    HandleClose(HandleToRec(model));
    HandleClose(HandleToRec(opaque));
    HandleClose(HandleToRec(glass));
}

}  // namespace
