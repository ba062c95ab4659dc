// Geometry: vertex-format conversion of the common pairs (vertices per
// second, fast paths and the general converter) and ray queries against a
// 10,000-triangle geoset (queries per second).
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grgeoray.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grgeobuild.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

// Both benchmarks build their input once and time only the calls under test. Conversion takes its
// destination format, source format and transform flag from the registered arguments, and rewrites
// one output buffer on each pass. The ray benchmark makes a geoset from a generated height grid,
// then casts one downward query per pass from a start that shifts with a counter, and reports the
// share that hit.
constexpr uint32_t VERTICES = 4096;

void BM_GrFvfConvert(benchmark::State &state) {
    const uint32_t dest = uint32_t(state.range(0)), source = uint32_t(state.range(1));
    const uint32_t transform = uint32_t(state.range(2));
    const uint32_t ss = GrFvfGetVertexSize(source), ds = GrFvfGetVertexSize(dest);
    std::vector<uint8_t> src(size_t(VERTICES) * ss), dst(size_t(VERTICES) * ds);
    // The bytes are filled as floats from -0.5 to 0.46, so the converter reads ordinary finite
    // numbers.
    for (size_t k = 0; k + 4 <= src.size(); k += 4) {
        float f = float(k % 97) * 0.01f - 0.5f;
        std::memcpy(&src[k], &f, 4);
    }
    // The index after the three leading floats must select one of the four matrices in xf, so the
    // float pattern there is overwritten with 0 to 3.
    if (source & GR_FVF_GROUP)
        for (uint32_t v = 0; v < VERTICES; ++v) {
            uint32_t g = v & 3;
            std::memcpy(&src[size_t(v) * ss + 12], &g, 4);
        }
    GrMatrix xf[4];
    // A quarter turn about z plus a shift: matrix 2 takes (1, 0, 0) to (2, 3, 3).
    for (uint32_t i = 0; i < 4; ++i)
        xf[i] = GrMatrix{{{0, -1, 0, float(i)}, {1, 0, 0, 2}, {0, 0, 1, 3}}, GR_MATRIX_ROTATION};
    for (auto _ : state) {
        ConvertFvf(dst.data(), 0, dest, src.data(), source, VERTICES, xf, transform);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * VERTICES);
    // Dropping the group index also forces a transform, because the output can no longer name its
    // matrix. 0x7 to 0x5 therefore counts as transforming even with the flag at 0.
    const bool on = transform || ((source & GR_FVF_GROUP) && !(dest & GR_FVF_GROUP));
    state.SetLabel(dest == source && !on ? "copy" : GrFvfHasFastPath(dest, source, on) ? "fast" : "general");
}
BENCHMARK(BM_GrFvfConvert)
    ->Args({0x5, 0x7, 0})        // bake group transforms (implicit)
    ->Args({0x105, 0x107, 1})    // the same with one texture set
    ->Args({0x305, 0x305, 1})    // transform by matrix 0
    ->Args({0x1, 0x5, 0})        // drop normals
    ->Args({0x705, 0x105, 0})    // zero texture sets
    ->Args({0x341, 0x337, 1})    // transform and pack tangent frames
    ->Args({0x105, 0x105, 0})    // same format: a block copy
    ->Args({0x45, 0x35, 0})      // no fast path: general converter
    ->Args({0x10d, 0x307, 0});   // general, transforming

void BM_GrGeosetRay(benchmark::State &state) {
    // 50 x 100 quads: 10,000 triangles over 50 x 100 units.
    GrTestMesh mesh(GR_FVF_POSITION | GR_FVF_NORMAL);
    const uint32_t nx = 50, ny = 100;
    for (uint32_t y = 0; y <= ny; ++y)
        for (uint32_t x = 0; x <= nx; ++x)
            mesh.AddPoint(float(x), float(y), float((x * 7 + y * 3) % 5) * 0.1f);
    // A row holds nx + 1 = 51 points, so the last index is 100 * 51 + 50 = 5150, which fits 16
    // bits.
    auto at = [&](uint32_t x, uint32_t y) { return uint16_t(y * (nx + 1) + x); };
    for (uint32_t y = 0; y < ny; ++y)
        for (uint32_t x = 0; x < nx; ++x) {
            mesh.Triangle(at(x, y), at(x + 1, y), at(x + 1, y + 1));
            mesh.Triangle(at(x, y), at(x + 1, y + 1), at(x, y + 1));
        }
    HGrGeoset g = GrGeosetCreate(mesh.VertexCount(), mesh.fvf, mesh.vertices.data(), mesh.IndexCount(),
                                 mesh.indices.data(), 0);
    GrTransformResetAll();
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const float down[3] = {0, 0, -1};
    const float slope = float(state.range(0)) * 0.01f;
    uint32_t i = 0, hits = 0;
    for (auto _ : state) {
        // Starts stay within x 0.37 to 46.37 and y 0.61 to 96.61, inside the grid, and the unequal
        // fractions keep rays off the shared triangle edges.
        const float start[3] = {float(i % 47) + 0.37f, float(i % 97) + 0.61f, 20};
        float dist = std::numeric_limits<float>::infinity();
        hits += GrGeosetIntersectCone(g, start, down, slope, &dist);
        ++i;
    }
    state.counters["hit"] = double(hits) / double(i ? i : 1);
    state.SetItemsProcessed(int64_t(state.iterations()));
    HandleClose(HandleToRec(g));
}
BENCHMARK(BM_GrGeosetRay)->Arg(0)->Arg(5);

}  // namespace
