/*
 * Tests cloth expansion at two levels: validation and edge building are called directly on small
 * index lists, and whole cloths are packed by the test writer and expanded through MdlExpandCloth.
 * The whole-cloth tests build a strip of quads, then read the result at fixed byte offsets, so
 * they also pin the layout of the expanded record and must change along with it.
 */
#include "engine/model/mdlcloth.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "engine/model/mdlcodec.h"
#include "engine/model/testsupport/mdltestlog.h"
#include "engine/model/testsupport/mdlwrite.h"

namespace {

TEST(MdlCloth, ValidationNeedsEveryEdgeToHangOnALockedVertex) {
    // In order: two separate triangles, two triangles joined at vertex 2, a locked vertex outside
    // the mesh, seven indices, no locked vertex, and an index past the vertices. Only a loose edge
    // is logged, so the other failures expect silence.
    const struct {
        std::vector<uint16_t> idx;
        uint32_t vertices;
        uint32_t locks;
        bool ok;
        const char *line;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5}, 6, 1, false, "Cloth edge (3, 4) is not connected to a locked vertex."},
        {{0, 1, 2, 2, 3, 4}, 5, 1, true, nullptr},
        {{0, 1, 3, 1, 3, 4}, 5, 3, false, nullptr},  // locked vertex 2 in no triangle
        {{0, 1, 2, 2, 3, 4, 4}, 5, 1, false, nullptr},
        {{0, 1, 2}, 3, 0, false, nullptr},
        {{0, 1, 9}, 3, 1, false, nullptr},
    };
    for (const auto &c : cases) {
        HLogQueue q = LogQueueCreate(0);
        EXPECT_EQ(MdlClothValidate(c.vertices, uint32_t(c.idx.size()), c.idx.data(), c.locks), c.ok);
        auto lines = MdlTestLogLines(q);
        LogQueueDestroy(q);
        if (c.line) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST(MdlCloth, BendingAddsTheEdgeAcrossNeighbours) {
    // A unit square cut along 1-2. The first triangle adds its three sides and then 0-3 across the
    // cut; the second adds only 1-3 and 2-3, because the rest is already known.
    const float v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const uint16_t idx[] = {0, 1, 2, 2, 1, 3};
    MeshAdjacency adj;
    MeshAdjacencyBuild(12, 4, v, 6, idx, 0.1f, &adj);
    TArray<uint16_t> edges;
    TArray<float> rest;
    ASSERT_TRUE(MdlClothEdges(4, 12, v, 6, idx, 1, adj, true, &edges, &rest));
    EXPECT_EQ(std::vector<uint16_t>(edges.Ptr(), edges.Term()),
              (std::vector<uint16_t>{0, 1, 1, 2, 0, 2, 0, 3, 1, 3, 2, 3}));
    // The fourth pair is 0-3, the diagonal of the square.
    EXPECT_FLOAT_EQ(rest[3], std::sqrt(2.0f));
}

// Builds a strip two vertices wide with 2 * (rows + 1) vertices and 2 * rows triangles. Vertices
// are numbered row by row, so lockCount locks the lowest rows first: Strip(4, 3) has 8 vertices,
// with rows 0 and 1 locked.
MdlwCloth Strip(uint16_t lockCount, int rows) {
    MdlwCloth c;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x < 2; ++x)
            c.vertices.insert(c.vertices.end(), {float(x), float(y), 0});
    for (int y = 0; y < rows; ++y) {
        uint16_t a = uint16_t(2 * y);
        c.indexes.insert(c.indexes.end(), {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 2), uint16_t(a + 1),
                                           uint16_t(a + 3)});
    }
    c.lockCount = lockCount;
    c.words.assign(lockCount, 7);
    return c;
}

bool Expand(const std::vector<MdlwCloth> &cloths, TArray<uint8_t> *out) {
    MdlwGeometry g;
    g.cloths = cloths;
    MdlBytes chunk = MdlwGeometryChunk(g);
    // Section: {bytes, count} then the records.
    uint32_t bytes = MdlGetU32(chunk.data() + 48), count = MdlGetU32(chunk.data() + 52);
    return MdlExpandCloth(bytes, count, chunk.data() + 56, out);
}

TEST(MdlCloth, AllLockedClothHasNoReducedLevelAndNoEdges) {
    MdlwCloth c = Strip(4, 1);
    TArray<uint8_t> out;
    ASSERT_TRUE(Expand({c}, &out));
    // Skips the size and count that precede the first record; offsets from h are offsets in the
    // expanded head.
    const uint8_t *h = out.Ptr() + 8;
    EXPECT_EQ(h[12] & 2, 2);
    EXPECT_EQ(MdlGetU16(h + 36), 0u);
    EXPECT_EQ(MdlGetU16(h + 38), 0u);
    EXPECT_EQ(MdlGetU32(h + 42), 0u);
    EXPECT_EQ(MdlGetU32(out.Ptr()), out.Count() - 8);
}

TEST(MdlCloth, SoftLockWeightsFollowTheirVertices) {
    MdlwCloth c = Strip(4, 3);
    // Turns the reduced level off, so the vertices keep their numbers and the weight slots can be
    // predicted.
    c.flags = 2;
    c.softLocks = {{5, 51}, {7, 255}};
    TArray<uint8_t> out;
    ASSERT_TRUE(Expand({c}, &out));
    const uint8_t *h = out.Ptr() + 8;
    // Two soft locks still give four weights, one for each free vertex from 4 to 7. Vertices 5 and
    // 7 land in slots 1 and 3, and 51 / 255 is 0.2.
    ASSERT_EQ(MdlGetU16(h + 34), 4u);
    // Head, groups, transforms, words, vertices, indexes, then the weights.
    const uint8_t *w = h + 46 + 4 + 4 + 16 + 8 * 12 + 18 * 2;
    EXPECT_EQ(MdlGetF32(w), 0);
    EXPECT_FLOAT_EQ(MdlGetF32(w + 4), 0.2f);
    EXPECT_EQ(MdlGetF32(w + 8), 0);
    EXPECT_FLOAT_EQ(MdlGetF32(w + 12), 1);
}

TEST(MdlCloth, ReducedLevelEmbedsTheDroppedVertices) {
    // 18 vertices and 16 triangles, so 48 indices, with a target of 8 triangles for the reduced
    // level.
    MdlwCloth c = Strip(2, 8);
    TArray<uint8_t> out;
    ASSERT_TRUE(Expand({c}, &out));
    const uint8_t *h = out.Ptr() + 8;
    EXPECT_EQ(h[12] & 2, 0);
    uint32_t lodVertices = MdlGetU16(h + 40), lodIndexes = MdlGetU32(h + 42);
    EXPECT_GT(lodIndexes, 0u);
    EXPECT_LT(lodIndexes, 48u);  // four collapses, of border edges too
    EXPECT_LT(lodVertices, 18u);
    const uint32_t edges0 = MdlGetU16(h + 36), edges1 = MdlGetU16(h + 38);
    EXPECT_GT(edges0, edges1);
    // Everything after the head adds up, with a transition per dropped vertex.
    const uint32_t transitions = 18 - lodVertices;
    // An edge costs 8 bytes, two 16-bit vertices and a float rest length. A transition costs 18,
    // three float weights and three 16-bit corners.
    const uint32_t size = 46 + 4 + 4 + 2 * 4 + 18 * 12 + 48 * 2 + 8 * (edges0 + edges1) + 2 * lodIndexes +
                          transitions * (12 + 6);
    EXPECT_EQ(out.Count(), 8 + size);
}

TEST(MdlCloth, BrokenClothsAreRefused) {
    // The soft locks name a locked vertex and then the first number past the 8 vertices. The loose
    // cloth has a ninth vertex that no triangle uses.
    MdlwCloth lockedSoft = Strip(4, 3);
    lockedSoft.softLocks = {{1, 10}};
    MdlwCloth beyondSoft = Strip(4, 3);
    beyondSoft.softLocks = {{8, 10}};
    MdlwCloth loose = Strip(2, 3);
    loose.vertices.insert(loose.vertices.end(), {5, 5, 5});
    MdlwCloth shortEdge = Strip(2, 3);
    // Puts vertex 7 only 0.0005 from vertex 6. Both are free and share a side, so its rest length
    // falls under the 0.001 limit.
    shortEdge.vertices[3 * 7] = shortEdge.vertices[3 * 6] + 0.0005f;
    shortEdge.vertices[3 * 7 + 1] = shortEdge.vertices[3 * 6 + 1];
    MdlwCloth badIndex = Strip(2, 3);
    badIndex.indexes[4] = 40;
    for (const MdlwCloth *c : {&lockedSoft, &beyondSoft, &loose, &shortEdge, &badIndex}) {
        TArray<uint8_t> out;
        EXPECT_FALSE(Expand({*c}, &out));
    }
}

}  // namespace
