// Geometry occlusion: queries per second between random listener and source
// points through 10,000 polygons in 25 objects (blocks of a 1,000-unit town)
// (items_per_second), and how long finalising that geometry takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Sono/src/sono_geometry.h"
#include "Sono/src/sono_systemi.h"

namespace {

constexpr int kObjects = 25;
constexpr int kPolygonsPerObject = 400;

// A 5 x 5 grid of blocks 200 units apart, each an object of walls of 2 to 20
// units within 120 units of its centre, upright, facing any horizontal direction.
void Build(SonoGeometryManager *m, std::mt19937 *rng) {
    std::uniform_real_distribution<float> coord(-60, 60), size(1, 10), angle(0, 6.2831853f);
    for (int o = 0; o < kObjects; ++o) {
        SonoGeometry *g = nullptr;
        SonoGeometryCreate(m, kPolygonsPerObject, kPolygonsPerObject * 4, &g);
        const float bx = float(o % 5) * 200 - 400, bz = float(o / 5) * 200 - 400;
        for (int i = 0; i < kPolygonsPerObject; ++i) {
            float cx = bx + coord(*rng), cz = bz + coord(*rng), h = size(*rng), w = size(*rng), a = angle(*rng);
            float dx = std::cos(a) * w, dz = std::sin(a) * w;
            const SonoVector quad[4] = {
                {cx - dx, 0, cz - dz}, {cx + dx, 0, cz + dz}, {cx + dx, 2 * h, cz + dz}, {cx - dx, 2 * h, cz - dz}};
            SonoGeometryAddPolygon(g, 0.3f, 0.2f, i % 2 == 0, 4, quad, nullptr);
        }
    }
}

void BM_SonoGeometryOcclusion(benchmark::State &state) {
    SonoGeometryManager *m = nullptr;
    SonoGeometryManagerCreate(1000, &m);
    std::mt19937 rng(11);
    Build(m, &rng);
    std::uniform_real_distribution<float> coord(-500, 500), height(0, 15);
    std::vector<SonoVector> points(4096);
    for (SonoVector &p : points)
        p = {coord(rng), height(rng), coord(rng)};
    float direct = 0, reverb = 0;
    SonoGeometryGetOcclusion(m, &points[0], &points[1], &direct, &reverb);  // finalises
    size_t i = 0;
    double occluded = 0;
    for (auto _ : state) {
        // Sounds within 100 units of the listener, as a town's voices are.
        SonoVector from = points[i % points.size()];
        SonoVector to = points[(i + 1) % points.size()];
        to.x = from.x + (to.x - from.x) * 0.1f;
        to.z = from.z + (to.z - from.z) * 0.1f;
        SonoGeometryGetOcclusion(m, &from, &to, &direct, &reverb);
        occluded += direct;
        ++i;
    }
    benchmark::DoNotOptimize(occluded);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["mean_direct"] = occluded / double(i ? i : 1);
    SonoGeometryManagerRelease(m);
}
BENCHMARK(BM_SonoGeometryOcclusion);

void BM_SonoGeometryFinalise(benchmark::State &state) {
    for (auto _ : state) {
        SonoGeometryManager *m = nullptr;
        SonoGeometryManagerCreate(1000, &m);
        std::mt19937 rng(11);
        Build(m, &rng);
        SonoVector a = {0, 0, 0}, b = {1, 1, 1};
        float direct, reverb;
        SonoGeometryGetOcclusion(m, &a, &b, &direct, &reverb);
        SonoGeometryManagerRelease(m);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects * kPolygonsPerObject);
}
BENCHMARK(BM_SonoGeometryFinalise)->Unit(benchmark::kMillisecond);

}  // namespace
