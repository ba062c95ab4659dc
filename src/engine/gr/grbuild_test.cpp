/*
 * Builds each shape, copies its vertices, indices and bound out of the engine object, and checks
 * the copy after the handle is closed. Shared helpers verify the winding against the normals and
 * compare the bounds, while the individual tests check counts, positions and texture coordinates.
 * The fixture supplies a material for the model builders, whose result must hold exactly one
 * submodel using it. The last test feeds in refused arguments and expects the process to stop with
 * the matching assertion text.
 */
#include "engine/gr/grbuild.h"

#include "engine/gr/grbound.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/testsupport/grtestmat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Repeats the builders' private vertex layout, eight floats in the same order, so that the raw
// vertex memory can be read through it.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Owns copies, so it stays valid after the geoset or model it came from has been closed.
struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    GrBound bound;
};

Mesh Read(const CIGrGeoset *geoset) {
    Mesh m{};
    const GrGeosetData *data = geoset->m_data;
    EXPECT_EQ(data->vertexFvf, GR_BUILD_FVF);
    // The cast below relies on this stride and on the format checked above it.
    EXPECT_EQ(data->stride, sizeof(Vertex));
    const auto *v = reinterpret_cast<const Vertex *>(data->vertices.Ptr());
    m.vertices.assign(v, v + data->vertexCount);
    m.indices.assign(data->indices.Ptr(), data->indices.Ptr() + data->indices.Count());
    IGrGeosetGetGroupBounds(geoset, &m.bound);
    return m;
}

// Takes over the caller's handle: the data is copied first and the handle closed after, so the
// geoset must not be used again.
Mesh ReadAndClose(HGrGeoset geoset) {
    EXPECT_NE(geoset, nullptr);
    Mesh m = Read(IGrGeosetFromHandle(geoset));
    HandleClose(HandleToRec(geoset));
    return m;
}

// Every triangle must be wound so that it faces along its vertices' normals
// (a flipped triangle is culled away), and normals must be unit length.
void ExpectWoundAlongNormals(const Mesh &m) {
    // A failed ASSERT leaves only this helper; the calling test carries on with its own checks.
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        const uint16_t i0 = m.indices[t], i1 = m.indices[t + 1], i2 = m.indices[t + 2];
        // Checked before the lookups below, so a wrong index is reported instead of read out of
        // range.
        ASSERT_LT(std::max({i0, i1, i2}), m.vertices.size());
        const Vertex &a = m.vertices[i0], &b = m.vertices[i1], &c = m.vertices[i2];
        const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
        for (const Vertex *v : {&a, &b, &c}) {
            EXPECT_NEAR(v->nx * v->nx + v->ny * v->ny + v->nz * v->nz, 1.0f, 1e-5f);
            // The strict comparison also fails for triangles without area, whose cross product is
            // zero, so collapsed shapes cannot go through this helper.
            EXPECT_GT(cross[0] * v->nx + cross[1] * v->ny + cross[2] * v->nz, 0.0f) << "triangle " << t / 3;
        }
    }
}

// Covers the centre and the box extent only; the sphere radius is not compared.
void ExpectBound(const GrBound &b, const MathVec3 &centre, const MathVec3 &extent) {
    EXPECT_NEAR(b.m_center.x, centre.x, 1e-5f);
    EXPECT_NEAR(b.m_center.y, centre.y, 1e-5f);
    EXPECT_NEAR(b.m_center.z, centre.z, 1e-5f);
    EXPECT_NEAR(b.m_boxExtent.x, extent.x, 1e-5f);
    EXPECT_NEAR(b.m_boxExtent.y, extent.y, 1e-5f);
    EXPECT_NEAR(b.m_boxExtent.z, extent.z, 1e-5f);
}

class GrBuildTest : public ::testing::Test {
protected:
    void SetUp() override { m_material = GrTestMaterialCreate(GrMaterialDrawInfo{1, 0, 0, 0, 1}, 0, 0); }
    void TearDown() override { HandleClose(HandleToRec(m_material)); }

    // The model's single submodel, read and the model closed.
    Mesh ReadModelAndClose(HGrModel model) {
        // ASSERT macros need a function returning void, so the null case is reported here and left
        // by the explicit return below.
        EXPECT_NE(model, nullptr);
        if (!model)
            return {};
        CIGrModel *obj = IGrModelFromHandle(model);
        EXPECT_EQ(obj->m_submodel.size(), 1u);
        // The submodel must refer to the very object behind the fixture's handle, not to an equal
        // one.
        EXPECT_EQ(obj->m_submodel[0].material, IGrMaterialFromHandle(m_material));
        // The geoset is reached through the model, so it has to be read before the model is
        // closed.
        Mesh m = Read(obj->m_submodel[0].geoset);
        HandleClose(HandleToRec(model));
        return m;
    }

    HGrMaterial m_material = nullptr;
};

TEST_F(GrBuildTest, BoxHasWrappedFacesAroundItsBounds) {
    const Mesh m = ReadAndClose(GrBuildBoxGeoset(MathVec3{0, 0, 0}, MathVec3{1, 2, 3}));
    // Two z faces of 5 vertices and four sides of 4 make 26; 8 triangles on the z faces and 8 on
    // the sides make 48 indices.
    ASSERT_EQ(m.vertices.size(), 26u);
    ASSERT_EQ(m.indices.size(), 48u);
    ExpectWoundAlongNormals(m);
    ExpectBound(m.bound, {0.5f, 1, 1.5f}, {0.5f, 1, 1.5f});
    // The samples touch each of the six faces: 0 and 3 at the bottom, 5 at the top, then 13, 17,
    // 19 and 25 on the sides -y, +x, +y and -x.
    struct Expected {
        int index;
        Vertex v;
    } const cases[] = {
        {0, {0.5f, 1, 0, 0, 0, -1, 0, 0}},       {5, {0.5f, 1, 3, 0, 0, 1, 0, 1}},
        {3, {1, 2, 0, 0, 0, -1, 0.5f, 0.25f}},   {13, {1, 0, 3, 0, -1, 0, 0.25f, 0.75f}},
        {17, {1, 2, 3, 1, 0, 0, 0.5f, 0.75f}},   {19, {0, 2, 0, 0, 1, 0, 0.75f, 0.25f}},
        {25, {0, 0, 3, -1, 0, 0, 1, 0.75f}},
    };
    for (const Expected &e : cases) {
        const Vertex &v = m.vertices[e.index];
        // Exact comparison works because these coordinates, halves and quarters included, have
        // exact float values.
        EXPECT_EQ((std::vector<float>{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v}),
                  (std::vector<float>{e.v.x, e.v.y, e.v.z, e.v.nx, e.v.ny, e.v.nz, e.v.u, e.v.v}))
            << "vertex " << e.index;
    }
    // A flat box (equal min and max z) is allowed.
    const Mesh flat = ReadAndClose(GrBuildBoxGeoset(MathVec3{-1, -1, 2}, MathVec3{1, 1, 2}));
    // The sides have collapsed to zero area, so only the bound is checked, not the winding.
    ExpectBound(flat.bound, {0, 0, 2}, {1, 1, 0});
}

TEST_F(GrBuildTest, CylinderCapsAndSideCloseTheRing) {
    const float cx = 2, cy = -3, radius = 1;
    // Three is the smallest count accepted, giving 18 vertices and 36 indices.
    const uint32_t n = 3;
    const Mesh m = ReadAndClose(GrBuildCylinderGeoset(cx, cy, radius, 0, 4, n));
    ASSERT_EQ(m.vertices.size(), 4 * n + 6);
    ASSERT_EQ(m.indices.size(), 12 * n);
    ExpectWoundAlongNormals(m);
    const float top = std::atan2(2.0f, 1.0f) / float(M_PI) + 0.5f;
    // The fixed number anchors the formula: atan2(2, 1) / pi is 0.3524, plus 0.5. The lower rim
    // mirrors it at 1 - 0.8524 = 0.1476.
    EXPECT_NEAR(top, 0.8524f, 1e-4f);
    EXPECT_EQ(m.vertices[0].z, 4.0f);
    EXPECT_EQ(m.vertices[n + 2].z, 0.0f);
    for (uint32_t k = 0; k <= n; ++k) {
        const float a = float(k) * 2.0f * float(M_PI) / float(n);
        const float u = float(k) / float(n);
        // top ring, bottom ring, then the side's top and bottom of the angle
        const struct {
            uint32_t index;
            float z, v;
        } ring[] = {{1 + k, 4, top}, {n + 3 + k, 0, 1 - top}, {2 * n + 4 + 2 * k, 4, top}, {2 * n + 5 + 2 * k, 0, 1 - top}};
        for (const auto &r : ring) {
            const Vertex &v = m.vertices[r.index];
            EXPECT_NEAR(v.x, cx + radius * std::cos(a), 1e-5f) << r.index;
            EXPECT_NEAR(v.y, cy + radius * std::sin(a), 1e-5f) << r.index;
            EXPECT_EQ(v.z, r.z) << r.index;
            EXPECT_NEAR(v.u, u, 1e-6f) << r.index;
            EXPECT_NEAR(v.v, r.v, 1e-5f) << r.index;
        }
    }
    // The seam: the last ring vertex repeats the first position.
    EXPECT_NEAR(m.vertices[n + 1].x, m.vertices[1].x, 1e-5f);
    EXPECT_NEAR(m.vertices[n + 1].y, m.vertices[1].y, 1e-5f);

    // Four segments reach the circle's extremes, so the bound is the exact box;
    // the model carries the same geometry on the material.
    const Mesh four = ReadModelAndClose(GrBuildCylinderModel(cx, cy, radius, -1, 3, 4, m_material));
    ASSERT_EQ(four.vertices.size(), 22u);
    ExpectWoundAlongNormals(four);
    ExpectBound(four.bound, {cx, cy, 1}, {radius, radius, 2});
}

// The column stands between its two heights given in either order.
TEST_F(GrBuildTest, SphereModelIsAColumnBetweenItsHeights) {
    // Both orders must give the same column, centred at -36 with half height 36. The winding check
    // matters here, since unsorted heights would turn the sides inward.
    const float spans[2][2] = {{-72, 0}, {0, -72}};
    for (const auto &span : spans) {
        const Mesh m = ReadModelAndClose(GrBuildSphereModel(0, 0, 36, span[0], span[1], 4, m_material));
        ASSERT_EQ(m.vertices.size(), 22u);
        ExpectWoundAlongNormals(m);
        ExpectBound(m.bound, {0, 0, -36}, {36, 36, 36});
    }
}

TEST_F(GrBuildTest, DiscFacesDownWithEitherMapping) {
    struct Case {
        uint32_t uvMode;
        float centreUv[2];
        // Mode 7 must act like 0, as only mode 1 selects the unit square.
        float ringUv[4][2];
    } const cases[] = {
        {1, {0.5f, 0.5f}, {{1, 0.5f}, {0.5f, 0}, {0, 0.5f}, {0.5f, 1}}},
        {0, {0, 0}, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}},
        {7, {0, 0}, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}},
    };
    const float ring[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};  // cos, sin of the ring angles
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uvMode);
        const Mesh m = ReadModelAndClose(GrBuildDiscModel(MathVec3{1, 2, 3}, 2.0f, 4, c.uvMode, m_material));
        ASSERT_EQ(m.vertices.size(), 5u);
        // Each triangle names the next ring vertex before the current one, and the last returns to
        // vertex 1, so five vertices close the disc without a repeated seam.
        EXPECT_EQ(m.indices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4}));
        ExpectWoundAlongNormals(m);
        ExpectBound(m.bound, {1, 2, 3}, {2, 2, 0});
        EXPECT_EQ(m.vertices[0].x, 1.0f);
        EXPECT_EQ(m.vertices[0].u, c.centreUv[0]);
        EXPECT_EQ(m.vertices[0].v, c.centreUv[1]);
        for (int k = 0; k < 4; ++k) {
            const Vertex &v = m.vertices[k + 1];
            // For example, k = 1 sits at a quarter turn, so the vertex is at (1, 2 + 2, 3).
            EXPECT_NEAR(v.x, 1 + 2 * ring[k][0], 1e-5f);
            EXPECT_NEAR(v.y, 2 + 2 * ring[k][1], 1e-5f);
            EXPECT_EQ(v.z, 3.0f);
            EXPECT_NEAR(v.u, c.ringUv[k][0], 1e-6f);
            EXPECT_NEAR(v.v, c.ringUv[k][1], 1e-6f);
        }
    }
    // Many segments: the float-accumulated angle still closes the ring.
    const Mesh many = ReadModelAndClose(GrBuildDiscModel(MathVec3{0, 0, 0}, 1.0f, 1000, 1, m_material));
    ASSERT_EQ(many.indices.size(), 3000u);
    ExpectWoundAlongNormals(many);
    // The count 1000 is divisible by 4, so the ring samples the circle's four extremes and the
    // extent is 1 within the tolerance despite the summed angle.
    ExpectBound(many.bound, {0, 0, 0}, {1, 1, 0});
}

TEST_F(GrBuildTest, QuadCornersAndMappings) {
    struct Case {
        uint32_t uvMode;
        float u[4], v[4];
    } const cases[] = {{1, {0, 0, 1, 1}, {1, 0, 1, 0}}, {0, {-1, -1, 1, 1}, {-1, 1, -1, 1}}};
    // Listed in the builder's vertex order, y changing faster than x. In mode 1 the lower y takes
    // v = 1, in the other mode v = -1.
    const float corners[4][2] = {{-2, -1}, {-2, 1}, {2, -1}, {2, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uvMode);
        const Mesh geo = ReadAndClose(GrBuildQuadGeoset(-2, -1, 2, 1, 5, c.uvMode));
        const Mesh model = ReadModelAndClose(GrBuildQuadModel(-2, -1, 2, 1, 5, c.uvMode, m_material));
        // The geoset and the model built from the same arguments must carry identical geometry.
        for (const Mesh *m : {&geo, &model}) {
            ASSERT_EQ(m->vertices.size(), 4u);
            EXPECT_EQ(m->indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
            ExpectWoundAlongNormals(*m);
            ExpectBound(m->bound, {0, 0, 5}, {2, 1, 0});
            for (int k = 0; k < 4; ++k) {
                const Vertex &v = m->vertices[k];
                EXPECT_EQ((std::vector<float>{v.x, v.y, v.z, v.u, v.v}),
                          (std::vector<float>{corners[k][0], corners[k][1], 5, c.u[k], c.v[k]}))
                    << "corner " << k;
            }
        }
    }
}

TEST_F(GrBuildTest, RefusedArguments) {
    HGrGeoset notMaterial = GrBuildQuadGeoset(0, 0, 1, 1, 0, 1);
    // A live handle of the wrong kind: it is not null, so it gets as far as the handle lookup, and
    // the expected message differs from that of a null material.
    const HGrMaterial wrongHandle = reinterpret_cast<HGrMaterial>(HandleToRec(notMaterial));
    const struct {
        const char *message;
        // Stored as callables so that each refused call runs inside the death test, not while the
        // table is being built.
        std::function<void()> call;
    } cases[] = {
        {"maxPoint.x >= minPoint.x", [] { GrBuildBoxGeoset(MathVec3{1, 0, 0}, MathVec3{0, 1, 1}); }},
        {"maxPoint.y >= minPoint.y", [] { GrBuildBoxGeoset(MathVec3{0, 0, 0}, MathVec3{1, -1, 1}); }},
        {"maxPoint.z >= minPoint.z", [] { GrBuildBoxGeoset(MathVec3{0, 0, 2}, MathVec3{1, 1, 1}); }},
        {"rings >= 3", [] { GrBuildCylinderGeoset(0, 0, 1, 0, 1, 2); }},
        {"rings >= 3", [this] { GrBuildCylinderModel(0, 0, 1, 0, 1, 0, m_material); }},
        {"rings >= 3", [this] { GrBuildDiscModel(MathVec3{0, 0, 0}, 1, 2, 1, m_material); }},
        {"materialPtr", [] { GrBuildQuadModel(0, 0, 1, 1, 0, 1, nullptr); }},
        {"materialPtr", [] { GrBuildDiscModel(MathVec3{0, 0, 0}, 1, 8, 1, nullptr); }},
        {"materialPtr", [] { GrBuildCylinderModel(0, 0, 1, 0, 1, 8, nullptr); }},
        {"accessKey", [wrongHandle] { GrBuildQuadModel(0, 0, 1, 1, 0, 1, wrongHandle); }},
    };
    for (const auto &c : cases)
        EXPECT_DEATH(c.call(), c.message);
    // Death tests run their statement in a child process, so the handle is still open here and has
    // to be closed once.
    HandleClose(HandleToRec(notMaterial));
}

}  // namespace
