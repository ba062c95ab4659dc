/*
 * Exercises geosets through their create, replace and query calls, and looks into the data record
 * where a query does not show enough. Most tests start from a mesh of three groups with two
 * vertices each, small enough to work out counts and bounds by hand. They cover accepted and
 * refused input, the swap of indices together with the notice to devices, and the ownership of
 * adopted buffers.
 */
#include "engine/gr/grgeo.h"

#include "base/os/osmem.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grid.h"
#include "engine/gr/testsupport/grgeobuild.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Three groups of two vertices each, one triangle.
GrTestMesh ThreeGroups() {
    GrTestMesh m(GR_FVF_POSITION | GR_FVF_GROUP);
    for (uint32_t g = 0; g < 3; ++g) {
        m.AddPoint(float(g), 0, 0, g);
        m.AddPoint(float(g), 1, 0, g);
    }
    m.Triangle(0, 1, 2);
    return m;
}

HGrGeoset Create(const GrTestMesh &m, uint32_t groups = 3) {
    return GrGeosetCreateGrouped(m.VertexCount(), m.fvf, m.vertices.data(), m.IndexCount(), m.indices.data(), groups,
                                 nullptr, 0, nullptr, 0);
}

using GrGeosetTest = GrDeviceTest;

TEST_F(GrGeosetTest, CreationCountsGroupsAndTransforms) {
    GrTestMesh plain(GR_FVF_POSITION);
    plain.AddPoint(0, 0, 0);
    plain.AddPoint(1, 0, 0);
    HGrGeoset h = GrGeosetCreateGrouped(2, plain.fvf, plain.vertices.data(), 0, nullptr, 0, nullptr, 0, nullptr, 0);
    CIGrGeoset *g = IGrGeosetFromHandle(h);
    EXPECT_EQ(IGrGeosetGetGroupCount(g), 1u);  // 0 groups counts as 1
    EXPECT_EQ(g->m_data->groupVertexCount[0], 2u);
    EXPECT_EQ(IGrGeosetGetTransformCount(g), 1u);
    HandleClose(HandleToRec(h));

    GrTestMesh m = ThreeGroups();
    // The groups use 1 + 2 + 1 = 4 of the five entries. The unused fifth, 9, still counts towards
    // the transform count, which is therefore 10.
    const uint32_t counts[3] = {1, 2, 1}, list[5] = {0, 3, 4, 2, 9};
    h = GrGeosetCreateGrouped(m.VertexCount(), m.fvf, m.vertices.data(), 3, m.indices.data(), 3, counts, 5, list, 0);
    g = IGrGeosetFromHandle(h);
    EXPECT_EQ(IGrGeosetGetTransformCount(g), 10u);
    EXPECT_EQ(g->m_data->groupVertexCount[2], 2u);
    GrBound bounds[3];
    IGrGeosetGetGroupBounds(g, bounds);
    // Group 2 holds the points (2, 0, 0) and (2, 1, 0), so this centre comes out only if the walk
    // skips the four vertices of the first two groups.
    EXPECT_FLOAT_EQ(bounds[2].m_center.x, 2);
    EXPECT_FLOAT_EQ(bounds[2].m_center.y, 0.5f);
    HandleClose(HandleToRec(h));

    EXPECT_EQ(GrGeosetGetStride(0x501), 36u);  // sets 0 and 2 reserve set 1 too
    // Five fields of 12 bytes and two of 4 make 60 + 8 = 68.
    EXPECT_EQ(GrGeosetGetStride(0x7f), 68u);
}

TEST_F(GrGeosetTest, CorruptGeometryIsRefused) {
    GrTestMesh m = ThreeGroups();
    // With four transforms in each group, 12 indices are needed, but without a list there are just
    // 3 zeros, one per group.
    const uint32_t zero[3] = {1, 0, 1}, five[3] = {1, 5, 1}, huge[3] = {0, 1, 0x7fffffff}, four[3] = {4, 4, 4};
    struct Case {
        const char *name;
        uint32_t fvf, vertexCount, groups;
        std::vector<uint16_t> indices;
        const uint32_t *counts, *list;
    } cases[] = {
        {"no position", GR_FVF_GROUP | GR_FVF_NORMAL, 2, 3, {}, nullptr, nullptr},
        {"index past vertices", m.fvf, 6, 3, {0, 1, 6}, nullptr, nullptr},
        {"group past groups", m.fvf, 6, 2, {}, nullptr, nullptr},
        {"groups without group field", GR_FVF_POSITION, 6, 3, {}, nullptr, nullptr},
        {"zero transforms in a group", m.fvf, 6, 3, {}, zero, nullptr},
        {"five transforms in a group", m.fvf, 6, 3, {}, five, nullptr},
        {"huge transform index", m.fvf, 6, 3, {}, nullptr, huge},
        {"transform counts without a list", m.fvf, 6, 3, {0, 1, 2}, four, nullptr},
        {"unknown bits", m.fvf | 0x80, 6, 3, {}, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // Each list above has three entries, so the count is 3 whenever a list is passed.
        HGrGeoset h = GrGeosetCreateGrouped(c.vertexCount, c.fvf, m.vertices.data(), uint32_t(c.indices.size()),
                                            c.indices.data(), c.groups, c.counts, c.list ? 3 : 0, c.list, 0);
        EXPECT_EQ(h, nullptr) << c.name;
    }
    // Vertices out of group order.
    GrTestMesh shuffled(m.fvf);
    // Both group words are valid for two groups, so only the order, 1 before 0, can cause the
    // refusal.
    shuffled.AddPoint(0, 0, 0, 1);
    shuffled.AddPoint(0, 0, 0, 0);
    EXPECT_EQ(Create(shuffled, 2), nullptr);
    // Handed-over buffers of refused data are freed (the leak checker sees).
    auto *ix = static_cast<uint16_t *>(MEMALLOC(6));
    ix[0] = ix[1] = 0;
    ix[2] = 40;
    // Only the indices are flagged as handed over. The vertices belong to the mesh's vector and
    // must not be freed by the geoset.
    EXPECT_EQ(GrGeosetCreate(2, GR_FVF_POSITION, m.vertices.data(), 3, ix, GR_GEOSET_ADOPT_INDICES), nullptr);
}

TEST_F(GrGeosetTest, SetIndicesRecountsGroupsAndFreesDeviceCopies) {
    GrTestMesh m = ThreeGroups();
    HGrGeoset h = Create(m);
    CIGrGeoset *g = IGrGeosetFromHandle(h);
    // Groups hold two vertices each, so 4 and 2 fall exactly on a group's end, where the group
    // that follows is still counted.
    const struct {
        uint32_t used, groups;
    } cases[] = {{6, 3}, {4, 3}, {3, 2}, {2, 2}, {0, 1}};
    const uint16_t ix[3] = {0, 0, 0};
    for (auto c : cases) {
        // With a used count of 0 no index is valid, so the index list must be empty as well.
        ASSERT_TRUE(GrGeosetSetIndices(h, c.used ? 3 : 0, ix, c.used, 0));
        EXPECT_EQ(IGrGeosetGetGroupCount(g), c.groups) << c.used;
        EXPECT_EQ(IGrGeosetGetVertexCount(g), c.used);
    }
    const uint16_t beyond[3] = {0, 1, 2};
    // Index 2 is not below the used count of 2. The next call fails earlier, since 7 exceeds the
    // six stored vertices.
    EXPECT_FALSE(GrGeosetSetIndices(h, 3, beyond, 2, 0));
    EXPECT_FALSE(GrGeosetSetIndices(h, 3, beyond, 7, 0));
    EXPECT_EQ(IGrGeosetGetVertexCount(g), 0u);  // unchanged

    // A device that loaded the geoset is told to drop it.
    uint32_t dev = GrDeviceGetId(m_device);
    // Marks the geoset as held by the device, so that the invalidation has a copy to free.
    DdiIdMarkHeld(dev, DDI_ID_GEOSET, g->m_id);
    ASSERT_TRUE(GrGeosetSetIndices(h, 3, beyond, 6, 0));
    // The queues are flushed before the log is searched, so that the free command has reached it.
    GrDeviceFlushQueues(nullptr);
    bool freed = false;
    for (const DdiRecRequest &r : DdiRecGetLog())
        freed |= r.type == DDI_CMD_FREE && r.Word(8) == DDI_ID_GEOSET && r.Word(12) == g->m_id;
    EXPECT_TRUE(freed);

    uint32_t count, used, fvf;
    const uint16_t *indices;
    const void *verts;
    GrGeosetGetIndexData(g->m_id, &count, &indices, &used);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(indices[2], 2);
    EXPECT_EQ(used, 6u);
    GrGeosetGetVertexData(g->m_id, &count, &verts, &fvf);
    EXPECT_EQ(fvf, m.fvf);
    EXPECT_EQ(0, std::memcmp(verts, m.vertices.data(), m.vertices.size()));
    HandleClose(HandleToRec(h));
}

TEST_F(GrGeosetTest, AdoptedBuffersAndCopiesWithOtherIndices) {
    GrTestMesh m = ThreeGroups();
    // The block is larger than the 6 bytes in use, which shows that the capacity of 20 comes from
    // the block's size and not from the index count.
    auto *ix = static_cast<uint16_t *>(MEMALLOC(40));
    ix[0] = 0, ix[1] = 1, ix[2] = 2;
    auto *vx = MEMALLOC(m.vertices.size());
    std::memcpy(vx, m.vertices.data(), m.vertices.size());
    HGrGeoset h = GrGeosetCreateGrouped(6, m.fvf, vx, 3, ix, 3, nullptr, 0, nullptr,
                                        GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
    CIGrGeoset *g = IGrGeosetFromHandle(h);
    // The same address means that the block was taken over and not copied.
    EXPECT_EQ(g->m_data->indices.Ptr(), ix);
    EXPECT_GE(g->m_data->indices.Alloc(), 20u);
    // Here ix is the geoset's own block. It is copied into the new record before the old record is
    // released, and must not be used after this call because that release frees it.
    ASSERT_TRUE(GrGeosetSetIndices(h, 3, ix, 5, 0));
    const uint16_t one[3] = {0, 0, 1};
    HGrGeoset copy = GrGeosetCreateWithIndices(h, 3, one, 0);
    CIGrGeoset *c = IGrGeosetFromHandle(copy);
    EXPECT_EQ(IGrGeosetGetVertexCount(c), 5u);  // the source's used count stays
    // A separate id lets devices hold the copy and its source side by side.
    EXPECT_NE(c->m_id, g->m_id);
    EXPECT_EQ(c->m_data->indices[2], 1);
    HandleClose(HandleToRec(copy));
    HandleClose(HandleToRec(h));
}

}  // namespace
