// Expansion of a 20,000-triangle, 60-bone model with both reduced levels,
// and its edge-collapse reduction beside meshoptimizer's simplifier reducing
// the same mesh to the same triangle count (the reference point).
#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <cmath>
#include <vector>

#include "base/services/riff.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlbloat.h"
#include "engine/model/testsupport/mdlwrite.h"
#include "engine/services/meshreduce/meshreduce.h"

namespace {

// Vertex indexes and the vertex count are narrowed to uint16_t below. 100 gives 101 × 101 = 10,201
// vertices; at 255 the count would be 65,536 and wrap to 0, so 254 is the largest grid that fits.
constexpr int GRID = 100;  // 100 × 100 quads: 20,000 triangles

// Builds a wavy height field with one vertex per grid corner, shared by the quads around it, so
// the reducers get a connected surface whose only open edges are its rim.
MdlwGeoset Terrain() {
    MdlwGeoset g;
    for (int y = 0; y <= GRID; ++y)
        for (int x = 0; x <= GRID; ++x) {
            float z = 3.0f * std::sin(x * 0.15f) * std::cos(y * 0.11f);
            g.positions.insert(g.positions.end(), {float(x), float(y), z});
            g.normals.insert(g.normals.end(), {0, 0, 1});
            g.coords.insert(g.coords.end(), {x / float(GRID), y / float(GRID)});
        }
    for (int y = 0; y < GRID; ++y)
        for (int x = 0; x < GRID; ++x) {
            // a is the quad's first corner and r the step to the next row. Quad (0, 0) becomes
            // triangles 0, 1, 101 and 101, 1, 102, which share the diagonal 1–101 and wind the
            // same way.
            uint16_t a = uint16_t(y * (GRID + 1) + x), r = uint16_t(GRID + 1);
            g.indexes.insert(g.indexes.end(), {a, uint16_t(a + 1), uint16_t(a + r), uint16_t(a + r),
                                               uint16_t(a + 1), uint16_t(a + r + 1)});
        }
    g.setCount = 1;
    g.groupVertices = {uint16_t((GRID + 1) * (GRID + 1))};
    return g;
}

MdlBytes Model() {
    MdlwGeometry geom;
    geom.lod1 = 0.05f;
    geom.lod2 = 0.2f;
    geom.geosets.push_back(Terrain());
    MdlwSkeleton skel;
    skel.cylinders = MdlBytes(16, 0);
    for (int b = 0; b < 60; ++b) {
        MdlwBone bone;
        // Keys run from 0 to 29 * 3333 = 96,657, inside the 100,000 ticks used for the sequence
        // below. The rotation codes vary with key and bone and stay within 16 bits: the largest is
        // 32768 + 2900 = 35,668.
        for (uint32_t k = 0; k < 30; ++k) {
            bone.posTimes.push_back(k * 3333);
            bone.posValues.insert(bone.posValues.end(), {float(k), 0, float(b)});
            bone.rotTimes.push_back(k * 3333);
            bone.rotCodes.insert(bone.rotCodes.end(),
                                 {uint16_t(32768 + k * 100), uint16_t(32768 - k * 50), uint16_t(30000 + b * 10)});
        }
        skel.bones.push_back(bone);
    }
    skel.timeTicks = {0, 100000};
    skel.timeCodes = {1, 2};
    skel.sequences.push_back({100, 0, 100000, 0, 2});
    return MdlwChunkFile(2, {{3000, MdlwGeometryChunk(geom)}, {3001, MdlwSkeletonChunk(skel)}});
}

void BM_ExpandModel(benchmark::State &state) {
    // Built once outside the timing; each iteration opens these same bytes in place, so the buffer
    // has to outlive every source handle.
    MdlBytes file = Model();
    const char16_t path[] = {0x121, 0x100, 0};
    for (auto _ : state) {
        HRiff source = RiffOpen(RIFF_OPEN_INPLACE, uint32_t(file.size()), file.data());
        HRiff expanded = RiffCreate(2), collision = RiffCreate(2);
        bool ok = MdlExpandFile(path, source, expanded, collision);
        TArray<uint8_t> out;
        RiffSerialize(expanded, &out);
        benchmark::DoNotOptimize(out.Ptr());
        // Marking the run as failed does not leave the loop body, so the three handles are still
        // closed.
        if (!ok)
            state.SkipWithError("expansion failed");
        HandleClose(HandleToRec(source));
        HandleClose(HandleToRec(expanded));
        HandleClose(HandleToRec(collision));
    }
}
BENCHMARK(BM_ExpandModel)->Unit(benchmark::kMillisecond);

// Each vertex is five floats, x, y, z, u, v, which is the stride of 20 bytes and the division by 5
// used below.
struct Mesh {
    std::vector<float> vertices;  // position and one texture set
    std::vector<uint16_t> indexes;
    MeshAdjacency adj;
};

const Mesh &TheMesh() {
    static Mesh mesh;
    // The static's initialiser fills the mesh exactly once, on the first call. Both reducers call
    // this before their loops, so the building is not timed.
    static bool made = [] {
        MdlwGeoset g = Terrain();
        const size_t n = g.positions.size() / 3;
        for (size_t i = 0; i < n; ++i)
            mesh.vertices.insert(mesh.vertices.end(), {g.positions[3 * i], g.positions[3 * i + 1],
                                                       g.positions[3 * i + 2], g.coords[2 * i], g.coords[2 * i + 1]});
        mesh.indexes = g.indexes;
        MeshAdjacencyBuild(20, uint32_t(n), mesh.vertices.data(), uint32_t(mesh.indexes.size()),
                           mesh.indexes.data(), 0.1f, &mesh.adj);
        return true;
    }();
    (void)made;
    return mesh;
}

// Both reduce to the same count: the edge-collapse reducer's half.
void BM_ReduceEdgeCollapse(benchmark::State &state) {
    const Mesh &m = TheMesh();
    const uint32_t vertexCount = uint32_t(m.vertices.size() / 5);
    size_t tris = 0;
    for (auto _ : state) {
        TArray<uint16_t> out;
        MeshAdjacency adj;
        // The adjacency is rebuilt in each iteration instead of taking the shared one, so that its
        // cost counts here: meshoptimizer gets only vertices and indexes and has to work out
        // connectivity inside its own timed call.
        MeshAdjacencyBuild(20, vertexCount, m.vertices.data(), uint32_t(m.indexes.size()), m.indexes.data(), 0.1f,
                           &adj);
        // The target is 60,000 / 6 = 10,000 triangles, half of the 20,000 that the 60,000 indexes
        // describe.
        MeshReduceToCount(GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), vertexCount, m.vertices.data(),
                          uint32_t(m.indexes.size()), m.indexes.data(), 0, nullptr, adj,
                          uint32_t(m.indexes.size() / 6), 100, 100, &out);
        tris = out.Count() / 3;
    }
    state.counters["triangles"] = double(tris);
}
BENCHMARK(BM_ReduceEdgeCollapse)->Unit(benchmark::kMillisecond);

void BM_ReduceMeshoptimizer(benchmark::State &state) {
    const Mesh &m = TheMesh();
    // The same count the edge-collapse reducer reaches.
    TArray<uint16_t> ours;
    // Runs once, untimed, with the shared adjacency; only the size of its result is used, as the
    // index count to aim for.
    MeshReduceToCount(GR_FVF_POSITION | GR_FVF_TEXCOORDS(1), uint32_t(m.vertices.size() / 5), m.vertices.data(),
                      uint32_t(m.indexes.size()), m.indexes.data(), 0, nullptr, m.adj,
                      uint32_t(m.indexes.size() / 6), 100, 100, &ours);
    // Indexes are widened to 32 bits ahead of the timing. The output is as large as the input
    // because the simplifier needs room for the full index count, not just the target.
    std::vector<unsigned> idx(m.indexes.begin(), m.indexes.end()), out(idx.size());
    size_t tris = 0;
    for (auto _ : state) {
        // The error limit of 1.0 is relative to the mesh's extent, so loose that the index count
        // should decide where it stops. Only the three position floats of each 20-byte vertex are
        // read; the texture coordinates are stepped over.
        size_t n = meshopt_simplify(out.data(), idx.data(), idx.size(), m.vertices.data(), m.vertices.size() / 5,
                                    20, ours.Count(), 1.0f, 0, nullptr);
        tris = n / 3;
        benchmark::DoNotOptimize(out.data());
    }
    // Reports the count actually reached, since the simplifier may stop above its target; compare
    // it with the other reducer's counter before comparing times.
    state.counters["triangles"] = double(tris);
}
BENCHMARK(BM_ReduceMeshoptimizer)->Unit(benchmark::kMillisecond);

}  // namespace
