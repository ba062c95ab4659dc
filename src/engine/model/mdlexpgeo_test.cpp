/*
 * Checks geoset expansion end to end: a small grid is packed by the writer helpers, run through
 * MdlExpandGeometry and read back from the raw output bytes. Expand does that round trip and picks
 * out the level counts, the vertex format, the stored index lists and the size of what follows.
 * The tests then compare these for different reduction factors, flags, locked seams and group
 * setups.
 */
#include "engine/model/mdlexpgeo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/gr/grfvf.h"
#include "engine/model/mdlfvf.h"
#include "engine/services/meshreduce/meshreduce.h"
#include "engine/model/testsupport/mdlwrite.h"

namespace {

// A bumpy 8 × 8 grid that the reducer can halve.
MdlwGeoset Bumpy() {
    // 64 vertices and 49 quads of two triangles each give 294 indexes. The single group covers
    // every vertex.
    MdlwGeoset g;
    const int n = 8;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            g.positions.insert(g.positions.end(), {float(x), float(y), 0.2f * std::sin(x * 0.9f + y * 0.4f)});
            g.normals.insert(g.normals.end(), {0, 0, 1});
        }
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            const uint16_t a = uint16_t(y * n + x);
            g.indexes.insert(g.indexes.end(), {a, uint16_t(a + 1), uint16_t(a + n), uint16_t(a + n),
                                               uint16_t(a + 1), uint16_t(a + n + 1)});
        }
    g.groupVertices = {uint16_t(n * n)};
    return g;
}

struct Expanded {
    uint32_t counts[3];
    uint32_t fvf;
    std::vector<std::vector<uint16_t>> lists;  // the index lists as stored
    uint32_t bytesAfterLists;
};

Expanded Expand(const MdlwGeoset &s, float lod1, float lod2, uint32_t sectionFlags = 0) {
    MdlwGeometry g;
    g.sectionFlags = sectionFlags;
    g.lod1 = lod1;
    g.lod2 = lod2;
    g.geosets.push_back(s);
    const MdlBytes in = MdlwGeometryChunk(g);
    TArray<uint8_t> out;
    uint32_t classFlags;
    EXPECT_TRUE(MdlExpandGeometry(in.data(), in.data() + in.size(), &out, &classFlags));
    Expanded e{};
    // No other section is filled in, so the geoset record starts right after the expanded head and
    // everything past the lists belongs to it.
    const uint8_t *head = out.Ptr() + MDL_GEOM_EXPANDED_HEAD_BYTES;
    for (int k = 0; k < 3; ++k)
        e.counts[k] = MdlGetU32(head + 4 + 4 * k);
    e.fvf = MdlGetU32(head + 20);
    const uint8_t *p = head + 36;
    for (int k = 0; k < 3; ++k) {
        // Mirrors the storage rule: a level whose count equals the one before has no list of its
        // own, so the pointer must not move.
        if (k && e.counts[k] == e.counts[k - 1])
            continue;
        e.lists.emplace_back(e.counts[k]);
        memcpy(e.lists.back().data(), p, 2 * e.counts[k]);
        p += 2 * e.counts[k];
    }
    e.bytesAfterLists = uint32_t(out.Ptr() + out.Count() - p);
    return e;
}

TEST(MdlExpandGeoset, ReducedLevelsFollowTheirFactorsAndFlags) {
    const MdlwGeoset plain = Bumpy();
    MdlwGeoset noLod2 = plain;
    noLod2.flags = MDL_GEOSET_NO_LOD2;
    MdlwGeoset noLod1 = plain;
    noLod1.flags = MDL_GEOSET_NO_LOD1;
    const uint32_t n = uint32_t(plain.indexes.size());
    // The level-1 buffer of factor 0.5, against which the others compare.
    const Expanded half = Expand(plain, 0.5f, 0);
    const uint32_t r = half.counts[1];
    // Without a reduction that is really kept, the cases below would prove nothing, since all
    // counts would be n.
    ASSERT_LT(float(r), 0.9f * float(n));
    ASSERT_EQ(half.lists.size(), 2u);
    const struct {
        const char *what;
        const MdlwGeoset *geoset;
        float lod1, lod2;
        uint32_t counts[3];
        uint32_t lists;
    } cases[] = {
        {"0.5, 0", &plain, 0.5f, 0, {n, r, r}, 2},
        {"0.5, 0.5 without level 2", &noLod2, 0.5f, 0.5f, {n, r, r}, 2},
        {"0, 0.5", &plain, 0, 0.5f, {n, n, r}, 2},
        {"0.5, 0.5 without level 1", &noLod1, 0.5f, 0.5f, {n, n, r}, 2},
        {"0, 0", &plain, 0, 0, {n, n, n}, 1},
        {"0.5, 0.5", &plain, 0.5f, 0.5f, {n, r, r}, 2},
    };
    for (const auto &c : cases) {
        const Expanded e = Expand(*c.geoset, c.lod1, c.lod2);
        EXPECT_EQ(std::vector<uint32_t>(e.counts, e.counts + 3), std::vector<uint32_t>(c.counts, c.counts + 3))
            << c.what;
        ASSERT_EQ(e.lists.size(), c.lists) << c.what;
        EXPECT_EQ(e.lists[0], plain.indexes) << c.what;
        // Whichever level holds it, the reduced buffer follows the full list.
        if (c.lists == 2) {
            EXPECT_EQ(e.lists[1], half.lists[1]) << c.what;
        }
        // Vertices, groups and the rest must not depend on the levels.
        EXPECT_EQ(e.bytesAfterLists, half.bytesAfterLists) << c.what;
    }
}

TEST(MdlExpandGeoset, AReductionKeepingMoreThanNineTenthsIsDropped) {
    // Seams lock all but three vertices: the reducer takes out a few
    // triangles only.
    MdlwGeoset g = Bumpy();
    g.seams.clear();
    // Each seam is three words, of which the first is the vertex to lock; this locks 61 of the 64.
    for (uint32_t v = 0; v < 64; ++v)
        if (v != 18 && v != 21 && v != 42)
            g.seams.insert(g.seams.end(), {v, 0, 0});
    const uint32_t n = uint32_t(g.indexes.size());
    std::vector<uint16_t> locks;
    for (size_t i = 0; i < g.seams.size(); i += 3)
        locks.push_back(uint16_t(g.seams[i]));
    // Runs the reducer directly with the same locks and factor to prove that its result lies
    // between 264.6 and 294 indexes, so the unreduced counts below come from the nine-tenths rule
    // and not from a reducer that did nothing.
    MeshAdjacency adj;
    MeshAdjacencyBuild(12, 64, g.positions.data(), n, g.indexes.data(), 0.1f, &adj);
    TArray<uint16_t> reduced;
    MeshReduceToError(GR_FVF_POSITION, 64, g.positions.data(), n, g.indexes.data(), uint32_t(locks.size()),
                      locks.data(), adj, 0.5f, 100, 100, &reduced);
    ASSERT_LT(reduced.Count(), n);
    ASSERT_GE(float(reduced.Count()), 0.9f * float(n));
    const Expanded e = Expand(g, 0.5f, 0.5f);
    EXPECT_EQ(std::vector<uint32_t>(e.counts, e.counts + 3), (std::vector<uint32_t>{n, n, n}));
    EXPECT_EQ(e.lists.size(), 1u);
}

TEST(MdlExpandGeoset, GroupIndexOnlyWhenSkinnedOrSeveralGroups) {
    MdlwGeoset two = Bumpy();
    two.groupVertices = {32, 32};
    two.groupWords = {1, 1};
    const struct {
        const MdlwGeoset geoset;
        uint32_t sectionFlags;
        bool group;
    } cases[] = {{Bumpy(), 0, false}, {Bumpy(), MDL_GEOM_SKINNED, true}, {two, 0, true}};
    for (const auto &c : cases) {
        const Expanded e = Expand(c.geoset, 0, 0, c.sectionFlags);
        EXPECT_EQ((e.fvf & MDL_FVF_GROUP) != 0, c.group) << c.geoset.groupVertices.size() << c.sectionFlags;
        uint32_t stride;
        // The wanted answer goes in as the skinned argument with one group, so the stride has a
        // group index exactly when the case expects it, also for the two-group geoset.
        MdlFvfBuild(true, false, false, c.group, 0, 1, nullptr, &stride);
        // After the vertices come 4 bytes per group and one 4-byte transform id.
        EXPECT_EQ(e.bytesAfterLists, stride * 64 + 4 * uint32_t(c.geoset.groupVertices.size()) + 4) << c.group;
    }
}

}  // namespace
