/*
 * Tests the adjacency build and both reduction entry points on small generated meshes. The helpers
 * fill plain float and index vectors; MeshAdjacencyBuild then turns them into neighbour and group
 * data, and the reducers take that data along with the very same vertex and index arrays.
 * Adjacency is stored by triangle and corner position, so it must be built again for a reordered
 * index list. Reduced triangles are appended to the output, which a test therefore clears before
 * reusing, and are judged by the input vertices they still index.
 */
#include "engine/services/meshreduce/meshreduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "engine/gr/grfvf.h"
#include "engine/services/meshreduce/meshreduceadj.h"

namespace {

// A closed cube with split normals: four vertices per face.
void Cube(std::vector<float> *v, std::vector<uint16_t> *idx) {
    // Face f owns vertices 4f to 4f + 3, so each cube corner appears three times. Both helpers
    // number vertices from zero and thus need empty vectors on entry.
    const int faces[6][4][3] = {
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}},
        {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}}};
    for (int f = 0; f < 6; ++f) {
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 3; ++c)
                v->push_back(float(faces[f][k][c]));
        uint16_t b = uint16_t(4 * f);
        // Reverses the table's corner order so that the triangles face outwards. For face 0 the
        // order 0, 2, 1 gives a normal towards negative z. Triangles 2f and 2f + 1 share the
        // diagonal from b to b + 2.
        idx->insert(idx->end(), {b, uint16_t(b + 2), uint16_t(b + 1), b, uint16_t(b + 3), uint16_t(b + 2)});
    }
}

// An n × n grid of quads in the plane z = 0.
void Grid(int n, std::vector<float> *v, std::vector<uint16_t> *idx) {
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            v->insert(v->end(), {float(x), float(y), 0});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // The index must fit 16 bits, which holds up to n = 255, where the grid has 256 × 256
            // = 65536 vertices.
            uint16_t a = uint16_t(y * (n + 1) + x), r = uint16_t(n + 1);
            // The two triangles run along their shared diagonal in opposite directions, a + 1 to a
            // + r and back, as neighbours with the same winding do.
            idx->insert(idx->end(), {a, uint16_t(a + 1), uint16_t(a + r), uint16_t(a + r), uint16_t(a + 1),
                                     uint16_t(a + r + 1)});
        }
}

TEST(MeshAdjacency, CubeHasEightGroupsOfThreeAndSeamsOnEveryFaceEdge) {
    std::vector<float> v;
    std::vector<uint16_t> idx;
    Cube(&v, &idx);
    MeshAdjacency adj;
    EXPECT_FALSE(MeshAdjacencyBuild(12, 24, v.data(), uint32_t(idx.size()), idx.data(), 0.1f, &adj));
    // A group is a size followed by that many entries: 8 corners × (1 + 3) = 32.
    ASSERT_EQ(adj.groups.Count(), 32u);
    for (uint32_t g = 0; g < 8; ++g)
        EXPECT_EQ(adj.groups[4 * g], 3);
    int faceEdges = 0;
    for (uint32_t i = 0; i < idx.size(); ++i) {
        EXPECT_NE(adj.positionAdj[i], -1);
        int32_t other = adj.positionAdj[i];
        // Neighbours are triangle numbers, and halving one gives its face. Triangles 4 and 5 both
        // give 2, so the edge between them is a diagonal, not a face edge.
        if (other / 2 != int32_t(i / 3) / 2) {  // an edge between two faces
            ++faceEdges;
            EXPECT_EQ(adj.indexAdj[i], -1);
        }
    }
    // The cube's 12 edges are each met from both sides; the other 12 of the 36 slots are
    // diagonals.
    EXPECT_EQ(faceEdges, 24);
}

TEST(MeshAdjacency, WeldToleranceBordersAndRepeatedTriangles) {
    const struct {
        float gap;
        // Length of the whole group array, not a number of groups: one welded pair takes a size
        // and two entries, hence 3. Only vertices 0 and 3 lie near each other, either side of the
        // 0.1 tolerance.
        uint32_t groups;
    } welds[] = {{0.05f, 3}, {0.11f, 0}};
    for (const auto &w : welds) {
        std::vector<float> v = {0, 0, 0, 1, 0, 0, 0, 1, 0, w.gap, 0, 0};
        std::vector<uint16_t> idx = {0, 1, 2, 3, 2, 1};
        MeshAdjacency adj;
        MeshAdjacencyBuild(12, 4, v.data(), 6, idx.data(), 0.1f, &adj);
        EXPECT_EQ(adj.groups.Count(), w.groups) << w.gap;
    }
    std::vector<float> v;
    std::vector<uint16_t> idx;
    Grid(1, &v, &idx);
    MeshAdjacency adj;
    EXPECT_FALSE(MeshAdjacencyBuild(12, 4, v.data(), 6, idx.data(), 0.1f, &adj));
    // Slot 3t + k is the edge from corner k of triangle t to its next corner. Triangles 0, 1, 2
    // and 2, 1, 3 meet at slots 1 and 3; the other four are borders and hold -1.
    EXPECT_EQ(std::vector<int32_t>(adj.indexAdj.Ptr(), adj.indexAdj.Term()),
              (std::vector<int32_t>{-1, 1, -1, 0, -1, -1}));
    EXPECT_EQ(std::vector<int32_t>(adj.positionAdj.Ptr(), adj.positionAdj.Term()),
              (std::vector<int32_t>{-1, 1, -1, 0, -1, -1}));
    idx.insert(idx.end(), {0, 1, 3});
    idx.insert(idx.end(), {0, 1, 3});
    // With the triangle added twice, edge 0 to 1 is used three times in the same direction, and
    // the build returns true instead of false.
    EXPECT_TRUE(MeshAdjacencyBuild(12, 4, v.data(), uint32_t(idx.size()), idx.data(), 0.1f, &adj));
}

TEST(MeshReduce, NoCollapseKeepsTheInputAndCountStepsHalveTheDifference) {
    std::vector<float> v;
    std::vector<uint16_t> idx;
    Grid(8, &v, &idx);
    MeshAdjacency adj;
    MeshAdjacencyBuild(12, uint32_t(v.size() / 3), v.data(), uint32_t(idx.size()), idx.data(), 0.1f, &adj);
    TArray<uint16_t> out;
    // A collapse must cost less than the limit, so with a limit of 0 even the free collapses of a
    // flat grid are refused, and the triangles come back in their input order.
    MeshReduceToError(GR_FVF_POSITION, uint32_t(v.size() / 3), v.data(), uint32_t(idx.size()), idx.data(), 0,
                      nullptr, adj, 0, 100, 100, &out);
    EXPECT_EQ(std::vector<uint16_t>(out.Ptr(), out.Term()), idx);

    // 128 triangles to 64: 32 collapses of two triangles each.
    out.Clear();
    MeshReduceToCount(GR_FVF_POSITION, uint32_t(v.size() / 3), v.data(), uint32_t(idx.size()), idx.data(), 0,
                      nullptr, adj, 64, 100, 100, &out);
    EXPECT_LE(out.Count() / 3, 64u);
    EXPECT_LT(out.Count() / 3, 128u);
    // A flat grid reduces at no cost.
    out.Clear();
    MeshReduceToError(GR_FVF_POSITION, uint32_t(v.size() / 3), v.data(), uint32_t(idx.size()), idx.data(), 0,
                      nullptr, adj, 0.01f, 100, 100, &out);
    EXPECT_LT(out.Count(), idx.size() / 2);
}

// The triangles of a list, each turned to start at its least vertex (the
// winding kept), sorted.
std::vector<std::array<uint16_t, 3>> TriangleSet(const TArray<uint16_t> &list) {
    std::vector<std::array<uint16_t, 3>> tris;
    // Adding to i rather than subtracting from the unsigned count keeps an empty list from
    // wrapping round.
    for (uint32_t i = 0; i + 2 < list.Count(); i += 3) {
        std::array<uint16_t, 3> t = {list[i], list[i + 1], list[i + 2]};
        // Rotation makes 7, 2, 5 into 2, 5, 7, while the flipped 5, 2, 7 becomes 2, 7, 5, so a
        // reversed triangle still compares as different. Repeated triangles stay in the result.
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        tris.push_back(t);
    }
    std::sort(tris.begin(), tris.end());
    return tris;
}

TEST(MeshReduce, EqualCostsCollapseInOneOrderWhateverTheTriangleOrder) {
    // A flat grid costs the same for most collapses; the same triangles listed
    // backwards, each starting at another corner, must reduce alike.
    std::vector<float> v;
    std::vector<uint16_t> idx;
    Grid(6, &v, &idx);
    const uint32_t n = uint32_t(v.size() / 3), count = uint32_t(idx.size());
    std::vector<uint16_t> turned;
    // Counts down from triangle 71 to 0; the test comes before the decrement because t is
    // unsigned. Starting at corner t % 3 only rotates a triangle, so its winding is unchanged.
    for (uint32_t t = count / 3; t-- > 0;)
        for (uint32_t k = 0; k < 3; ++k)
            turned.push_back(idx[3 * t + (k + t) % 3]);
    MeshAdjacency adj, turnedAdj;
    MeshAdjacencyBuild(12, n, v.data(), count, idx.data(), 0.1f, &adj);
    MeshAdjacencyBuild(12, n, v.data(), count, turned.data(), 0.1f, &turnedAdj);
    const struct {
        bool byError;
        // The argument is a triangle target or an error limit. From 72 triangles, the target 64
        // asks for (72 - 64) / 2 = 4 collapses and 0 asks for 36.
        float arg;
    } cases[] = {{false, 64}, {false, 40}, {false, 12}, {false, 0}, {true, 0.01f}, {true, 1.0f}};
    for (const auto &c : cases) {
        TArray<uint16_t> a, b;
        if (c.byError) {
            MeshReduceToError(GR_FVF_POSITION, n, v.data(), count, idx.data(), 0, nullptr, adj, c.arg, 100, 100, &a);
            MeshReduceToError(GR_FVF_POSITION, n, v.data(), count, turned.data(), 0, nullptr, turnedAdj, c.arg, 100,
                              100, &b);
        } else {
            MeshReduceToCount(GR_FVF_POSITION, n, v.data(), count, idx.data(), 0, nullptr, adj, uint32_t(c.arg), 100,
                              100, &a);
            MeshReduceToCount(GR_FVF_POSITION, n, v.data(), count, turned.data(), 0, nullptr, turnedAdj,
                              uint32_t(c.arg), 100, 100, &b);
        }
        // Without this, two runs that reduced nothing would pass the comparison below.
        EXPECT_LT(a.Count(), count) << c.byError << " " << c.arg;
        EXPECT_EQ(TriangleSet(a), TriangleSet(b)) << c.byError << " " << c.arg;
    }
}

TEST(MeshReduce, LockedVerticesNeverMove) {
    std::vector<float> v;
    std::vector<uint16_t> idx;
    Grid(6, &v, &idx);
    const uint32_t n = uint32_t(v.size() / 3);
    std::vector<uint16_t> locks;
    // Rows hold 7 vertices, so the even indices form a checkerboard: 25 of the 49 are locked, and
    // every horizontal or vertical edge has exactly one locked end.
    for (uint16_t i = 0; i < n; i += 2)
        locks.push_back(i);
    MeshAdjacency adj;
    MeshAdjacencyBuild(12, n, v.data(), uint32_t(idx.size()), idx.data(), 0.1f, &adj);
    TArray<uint16_t> out;
    // Target 0 asks for 36 collapses, but only 24 vertices are free to move, so the run has to end
    // on infinite costs.
    MeshReduceToCount(GR_FVF_POSITION, n, v.data(), uint32_t(idx.size()), idx.data(), uint32_t(locks.size()),
                      locks.data(), adj, 0, 100, 100, &out);
    // A vertex that moved onto another is no longer indexed, so a locked one must still appear
    // here.
    std::set<uint16_t> used(out.Ptr(), out.Term());
    for (uint16_t l : locks)
        EXPECT_TRUE(used.count(l)) << l;
    // Everything locked: the first edge costs infinity and ends the reduction.
    std::vector<uint16_t> all;
    for (uint16_t i = 0; i < n; ++i)
        all.push_back(i);
    out.Clear();
    MeshReduceToCount(GR_FVF_POSITION, n, v.data(), uint32_t(idx.size()), idx.data(), n, all.data(), adj, 0, 100,
                      100, &out);
    EXPECT_EQ(std::vector<uint16_t>(out.Ptr(), out.Term()), idx);
}

TEST(MeshReduce, SeamCopiesMoveTogether) {
    // Two grids side by side sharing their middle column by position, with
    // different texture coordinates: the seam must stay closed.
    const int n = 4;
    std::vector<float> v;
    std::vector<uint16_t> idx;
    for (int side = 0; side < 2; ++side) {
        uint16_t base = uint16_t(v.size() / 5);
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x)
                v.insert(v.end(), {float(side * n + x), float(y), 0, float(side) + x * 0.1f, y * 0.1f});
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                uint16_t a = uint16_t(base + y * (n + 1) + x), r = uint16_t(n + 1);
                idx.insert(idx.end(), {a, uint16_t(a + 1), uint16_t(a + r), uint16_t(a + r), uint16_t(a + 1),
                                       uint16_t(a + r + 1)});
            }
    }
    const uint32_t count = uint32_t(v.size() / 5);
    // Must describe the layout built above: three position floats and one texture coordinate pair,
    // the 20 bytes passed as stride below.
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
    MeshAdjacency adj;
    MeshAdjacencyBuild(20, count, v.data(), uint32_t(idx.size()), idx.data(), 0.1f, &adj);
    TArray<uint16_t> out;
    // Goes from 64 triangles towards 16, which is 24 collapses.
    MeshReduceToCount(fvf, count, v.data(), uint32_t(idx.size()), idx.data(), 0, nullptr, adj, 16, 100, 100, &out);
    ASSERT_GT(out.Count(), 0u);
    // Every position on the seam column used by one side is used by the other.
    std::set<int> left, right;
    for (uint32_t i = 0; i < out.Count(); ++i) {
        uint16_t vi = out[i];
        // Exact comparison works because output indices refer to unmoved input vertices, whose
        // positions are small whole numbers. Vertices 0 to 24 belong to the left grid and 25 to 49
        // to the right.
        if (v[5 * vi] != n)
            continue;
        (vi < count / 2 ? left : right).insert(int(v[5 * vi + 1]));
    }
    EXPECT_EQ(left, right);
}

}  // namespace
