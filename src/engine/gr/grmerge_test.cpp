/*
 * Builds small meshes, merges or instances them through GrModelCreateMerged and
 * GrModelCreateInstanced, and reads the resulting vertices, indices and bounds back from the
 * model's own geosets. Rows gathers one world and one texture transform per object, and the
 * fixture turns those rows into a model and owns the source geosets and materials. The expected
 * numbers follow from positions and coordinates that count up by vertex, so a value shows which
 * source vertex and which object it came from. Tests close the models they make before the fixture
 * closes the sources.
 */
#include "engine/gr/grmerge.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/testsupport/grtestmat.h"
#include "engine/gr/testsupport/grgeobuild.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Transforms kept as one array per matrix row, the layout the merge functions take. Entry i of all
// five vectors belongs to object i, so Add pushes to every one to keep them the same length. With
// the unit rows used here x' = x + tx and u' = u + tu.
struct Rows {
    std::vector<std::array<float, 4>> x, y, z;
    std::vector<std::array<float, 3>> u, v;
    void Add(float tx, float ty, float tz, float tu = 0, float tv = 0) {
        x.push_back({1, 0, 0, tx});
        y.push_back({0, 1, 0, ty});
        z.push_back({0, 0, 1, tz});
        u.push_back({1, 0, tu});
        v.push_back({0, 1, tv});
    }
};

class GrMergeTest : public GrDeviceTest {
protected:
    // Closes the source handles before the base class's TearDown runs, so they go while the
    // fixture's device set-up still stands.
    void TearDown() override {
        for (HGrGeoset g : m_geosets)
            HandleClose(HandleToRec(g));
        for (HGrMaterial m : m_materials)
            HandleClose(HandleToRec(m));
        GrDeviceTest::TearDown();
    }
    // Vertex i lies at x = i with u = uv0 + i, so a different uv0 tells two triangles apart after
    // a merge. The uv reaches the geoset only when fvf has set 0. The fixture closes the handle,
    // so tests must not.
    HGrGeoset Triangle(uint32_t fvf, float uv0 = 0) {
        GrTestMesh mesh(fvf);
        GrTestVertex v;
        for (int i = 0; i < 3; ++i) {
            v.pos[0] = float(i);
            v.uv[0][0] = uv0 + float(i);
            mesh.Add(v);
        }
        mesh.Triangle(0, 1, 2);
        HGrGeoset g = GrGeosetCreate(3, fvf, mesh.vertices.data(), 3, mesh.indices.data(), 0);
        m_geosets.push_back(g);
        return g;
    }
    HGrMaterial Material(uint32_t texSets) {
        HGrMaterial m = GrTestMaterialCreate({1, 0, 0, 0, 1}, 1, texSets);
        m_materials.push_back(m);
        return m;
    }
    // The casts rely on std::array<float, N> being laid out as a plain float[N]. The rows need at
    // least as many entries as g, because the count passed comes from g alone.
    HGrModel Merge(const std::vector<HGrGeoset> &g, HGrMaterial m, const Rows &r, uint32_t texGen) {
        using R4 = const float(*)[4];
        using R3 = const float(*)[3];
        return GrModelCreateMerged(uint32_t(g.size()), g.data(), m, R4(r.x.data()), R4(r.y.data()), R4(r.z.data()),
                                   R3(r.u.data()), R3(r.v.data()), texGen);
    }
    // Reaches past the handle to the submodel's geoset data. The reference is for use before the
    // model is closed.
    static const GrGeosetData &Data(HGrModel model, uint32_t submodel) {
        return *IGrModelFromHandle(model)->m_submodel[submodel].geoset->m_data;
    }
    // Steps by the stride in bytes, then indexes by float: in the formats tested here 0 to 2 are
    // the position, 6 and 7 set 0, 8 and 9 set 1, 10 and 11 set 2.
    static const float *Vertex(const GrGeosetData &d, uint32_t i) {
        return reinterpret_cast<const float *>(d.vertices.Ptr() + size_t(i) * d.stride);
    }

    std::vector<HGrGeoset> m_geosets;
    std::vector<HGrMaterial> m_materials;
};

TEST_F(GrMergeTest, ObjectsMovedAndTexturedInOrder) {
    Rows r;
    r.Add(10, 20, 30, 0.5f, 0.25f);  // texture transform: translation only
    r.Add(-5, 0, 0);
    HGrModel m = Merge({Triangle(0x105, 1), Triangle(0x5)}, Material(1), r, 0);
    ASSERT_NE(m, nullptr);
    const GrGeosetData &d = Data(m, 0);
    EXPECT_EQ(d.vertexFvf, 0x105u);
    EXPECT_EQ(d.vertexCount, 6u);
    // Vertex 1 of object 0 starts at x = 1 and moves by 10.
    EXPECT_EQ(Vertex(d, 1)[0], 11);
    EXPECT_EQ(Vertex(d, 1)[2], 30);
    EXPECT_EQ(Vertex(d, 1)[6], 2.5f);   // u 2 moved by 0.5
    EXPECT_EQ(Vertex(d, 1)[7], 0.25f);
    // Vertex 4 is object 1's own vertex 1, after the three vertices of object 0: 1 - 5 = -4.
    EXPECT_EQ(Vertex(d, 4)[0], -4);
    EXPECT_EQ(Vertex(d, 4)[6], 0);      // the converter's zero set
    // Object 1's indices 0, 1, 2 are raised by the three vertices already placed before it.
    const std::vector<uint16_t> want = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(std::vector<uint16_t>(d.indices.Ptr(), d.indices.Term()), want);
    // Two objects still leave a single world transform, since their own matrices are already in
    // the vertices.
    EXPECT_EQ(IGrModelFromHandle(m)->m_combiner.m_worldToCombined.size(), 1u);
    HandleClose(HandleToRec(m));
}

TEST_F(GrMergeTest, GeneratedTextureSets) {
    Rows r;
    r.Add(7, 8, 0);
    r.Add(1, 2, 0);
    // Set 0 from the object's position where the geoset lacks it, set 1 zero.
    HGrModel m = Merge({Triangle(0x5), Triangle(0x105, 3)}, Material(1), r, 0x21);
    const GrGeosetData &d = Data(m, 0);
    // Texture sets show as one bit each from 0x100 up: 0x305 holds sets 0 and 1, although neither
    // source geoset had set 1.
    EXPECT_EQ(d.vertexFvf, 0x305u);
    // The generated u is the object's translation, 7, and not the vertex's x, which is 2 + 7 = 9
    // here.
    EXPECT_EQ(Vertex(d, 2)[6], 7);
    EXPECT_EQ(Vertex(d, 2)[7], 8);
    EXPECT_EQ(Vertex(d, 2)[8], 0);
    // Vertex 5 is object 1's vertex 2, whose u is 3 + 2; generation leaves a set alone when the
    // geoset brings it.
    EXPECT_EQ(Vertex(d, 5)[6], 5);  // its own set 0 stays
    EXPECT_EQ(Vertex(d, 5)[8], 0);
    HandleClose(HandleToRec(m));
}

TEST_F(GrMergeTest, LargeMergesSplitInsteadOfWrappingIndices) {
    // Two objects make 60000 vertices and fit in 65536, while a third would make 90000, so the
    // third must open a second submodel.
    const uint32_t n = 30000;
    GrTestMesh mesh(GR_FVF_POSITION);
    for (uint32_t i = 0; i < n; ++i)
        mesh.AddPoint(float(i), 0, 0);
    // Uses the last vertices on purpose: in one unsplit geoset object 2's last corner would be
    // 89999, which wraps to 24463 in 16 bits.
    mesh.Triangle(0, uint16_t(n - 2), uint16_t(n - 1));
    HGrGeoset g = GrGeosetCreate(n, mesh.fvf, mesh.vertices.data(), 3, mesh.indices.data(), 0);
    m_geosets.push_back(g);
    Rows r;
    for (int i = 0; i < 3; ++i)
        r.Add(0, float(i), 0);
    HGrModel m = Merge({g, g, g}, Material(0), r, 0);
    ASSERT_EQ(IGrModelFromHandle(m)->m_submodel.size(), 2u);
    const GrGeosetData &a = Data(m, 0), &b = Data(m, 1);
    EXPECT_EQ(a.vertexCount, 2 * n);
    EXPECT_EQ(b.vertexCount, n);
    // Object 1's last triangle corner is the vertex it was, not a wrapped one.
    const float *corner = Vertex(a, a.indices[5]);
    // Index 5 is object 1's third corner, 29999 + 30000 = 59999, whose x is still 29999 and whose
    // y is that object's 1.
    EXPECT_EQ(corner[0], float(n - 1));
    EXPECT_EQ(corner[1], 1);
    // Offsets restart in the second submodel, so its third index is plain 29999 and leads to
    // object 2's y of 2.
    EXPECT_EQ(Vertex(b, b.indices[2])[1], 2);
    // Both submodels follow world transform 0.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float up[3] = {0, 0, 4};
    GrTransformTranslate(GR_TRANSFORM_WORLD, up);
    GrModelSetTransform(m, 0);
    // Resetting the current transform shows that the model took its value when it was set.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    uint32_t count;
    const GrMatrix *xf;
    IGrModelGetSubmodelTransforms(IGrModelFromHandle(m), 0, &count, &xf);
    EXPECT_EQ(xf[0].m[2][3], 4);
    IGrModelGetSubmodelTransforms(IGrModelFromHandle(m), 1, &count, &xf);
    EXPECT_EQ(xf[0].m[2][3], 4);
    HandleClose(HandleToRec(m));
}

TEST_F(GrMergeTest, GroupedOrMissingGeosetsGiveNoModel) {
    GrTestMesh mesh(GR_FVF_POSITION | GR_FVF_GROUP);
    // The last argument is the group, so the two points fall into groups 0 and 1, which is one
    // group too many for a merge.
    mesh.AddPoint(0, 0, 0, 0);
    mesh.AddPoint(0, 0, 0, 1);
    HGrGeoset grouped = GrGeosetCreateGrouped(2, mesh.fvf, mesh.vertices.data(), 0, nullptr, 2, nullptr, 0, nullptr, 0);
    m_geosets.push_back(grouped);
    Rows r;
    r.Add(0, 0, 0);
    r.Add(0, 0, 0);
    // A usable geoset comes first in both calls, so one bad entry later in the list must still
    // refuse the whole model.
    EXPECT_EQ(Merge({Triangle(0x5), grouped}, Material(0), r, 0), nullptr);
    EXPECT_EQ(Merge({Triangle(0x5), nullptr}, Material(0), r, 0), nullptr);
}

// Ground-cover clusters pass 0x120: set 1 zero and set 2 the instance's x and
// y beside the geoset's own set 0; the bounds take in every instance.
TEST_F(GrMergeTest, InstancedClusterFlagsAndBounds) {
    Rows r;
    r.Add(100, 200, 5);
    r.Add(-40, 10, 0);
    HGrGeoset g = Triangle(0x105, 1);
    // The same handle twice: the instances differ only in their rows, and the vertices are written
    // once for each.
    const HGrGeoset instances[2] = {g, g};
    HGrModel m = GrModelCreateInstanced(2, instances, Material(1),
                                        reinterpret_cast<const float(*)[4]>(r.x.data()),
                                        reinterpret_cast<const float(*)[4]>(r.y.data()),
                                        reinterpret_cast<const float(*)[4]>(r.z.data()),
                                        reinterpret_cast<const float(*)[3]>(r.u.data()),
                                        reinterpret_cast<const float(*)[3]>(r.v.data()), 0x120);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(IGrModelFromHandle(m)->m_submodel.size(), 1u);
    const GrGeosetData &d = Data(m, 0);
    // Set 0 from the geoset plus generated sets 1 and 2 give the bits 0x100, 0x200 and 0x400.
    EXPECT_EQ(d.vertexFvf, 0x705u);
    // a is instance 0's vertex 2, b is instance 1's vertex 1 (4 - 3).
    const float *a = Vertex(d, 2), *b = Vertex(d, 4);
    EXPECT_EQ(a[0], 102);
    EXPECT_EQ(a[6], 3);  // the geoset's own u
    EXPECT_EQ(a[8], 0);
    EXPECT_EQ(a[9], 0);
    EXPECT_EQ(a[10], 100);
    EXPECT_EQ(a[11], 200);
    EXPECT_EQ(b[10], -40);
    EXPECT_EQ(b[11], 10);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(m, 0);
    uint32_t count;
    const float(*spheres)[4];
    GrModelGetBoundSpheres(m, &count, &spheres);
    ASSERT_EQ(count, 1u);
    // These points include both ends of the cluster in x, -40 and 102, so a sphere round one
    // instance would fail. The factor 1.0001 allows for rounding.
    for (const float *p : {a, b, Vertex(d, 0), Vertex(d, 3)}) {
        const float dx = p[0] - spheres[0][0], dy = p[1] - spheres[0][1], dz = p[2] - spheres[0][2];
        EXPECT_LE(dx * dx + dy * dy + dz * dz, spheres[0][3] * spheres[0][3] * 1.0001f);
    }
    HandleClose(HandleToRec(m));
}

// Every array is required; each missing one is named.
TEST(GrMergeDeathTest, InstancedModelsNeedEveryArray) {
    const float row4[1][4] = {{1, 0, 0, 0}}, row3[1][3] = {{1, 0, 0}};
    const HGrGeoset geoset[1] = {nullptr};
    EXPECT_DEATH(GrModelCreateInstanced(1, nullptr, nullptr, row4, row4, row4, row3, row3, 0), "geoset");
    EXPECT_DEATH(GrModelCreateInstanced(1, geoset, nullptr, nullptr, row4, row4, row3, row3, 0), "xWorldTransform");
    EXPECT_DEATH(GrModelCreateInstanced(1, geoset, nullptr, row4, nullptr, row4, row3, row3, 0), "yWorldTransform");
    EXPECT_DEATH(GrModelCreateInstanced(1, geoset, nullptr, row4, row4, nullptr, row3, row3, 0), "zWorldTransform");
    EXPECT_DEATH(GrModelCreateInstanced(1, geoset, nullptr, row4, row4, row4, nullptr, row3, 0), "xTextureTransform");
    EXPECT_DEATH(GrModelCreateInstanced(1, geoset, nullptr, row4, row4, row4, row3, nullptr, 0), "yTextureTransform");
}

}  // namespace
