// Altitude queries (radius 50) on a rough generated 1024 × 1024-cell terrain,
// beside a plain exhaustive test of every triangle of the covered cells in
// double precision, run on the same circles. ratio is queries per second of
// the terrain's query over the plain test's (goal at least 1).
#include "engine/map/terrain/testsupport/trnquerytest.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr uint32_t CELLS = 1024;

// The two waves add up to at most 850 either way, so heights stay between -1350 and 350.
float Rough(uint32_t x, uint32_t y) {
    const float fx = float(x), fy = float(y);
    return -(700 * std::sin(fx / 17) * std::cos(fy / 23) + 150 * std::sin((fx + 2 * fy) / 3.1f)) - 500;
}

struct Fixture {
    TrnQueryTestTerrain terrain{CELLS, CELLS, Rough};
    std::vector<MathCircle> circles;
    Fixture() {
        // The fixed seed gives the same circles on every run with the same standard library, which
        // keeps results comparable.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> pos(0, 96.0f * CELLS);
        // Rows run towards negative y, hence the negated coordinate. Centres reach up to the
        // terrain's border, so a circle may hang over it.
        for (int i = 0; i < 4096; ++i)
            circles.push_back({pos(rng), -pos(rng), 50});
    }
};

Fixture &Get() {
    static Fixture f;
    return f;
}

using V3 = TrnQueryTestV3;

double PlainAltitude(const TrnQueryTestTerrain &t, const MathCircle &c) {
    // Cell range with an exclusive end, clamped to the terrain for overhanging circles. With x =
    // 1000 and radius 50, 950 / 96 rounds down to 9 and 1050 / 96 rounds up to 11, so columns 9
    // and 10 are tested.
    const int i0 = std::max(0, int(std::floor((c.x - c.radius) / 96))), i1 = std::min(int(CELLS), int(std::ceil((c.x + c.radius) / 96)));
    const int j0 = std::max(0, int(std::floor((-c.y - c.radius) / 96))), j1 = std::min(int(CELLS), int(std::ceil((-c.y + c.radius) / 96)));
    double best = INFINITY;
    // Corners are taken relative to the circle's centre, so the triangle test needs only the
    // radius. The indices can reach CELLS itself, the far edge of the last cell.
    auto at = [&](int i, int j) { return V3{96.0 * i - c.x, -96.0 * j - c.y, t.Height(uint32_t(i), uint32_t(j))}; };
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i) {
            // Each cell is split along the diagonal from (i + 1, j) to (i, j + 1), which both
            // triangles share.
            best = std::min(best, TrnQueryTestTriangleLowest(at(i, j), at(i + 1, j), at(i, j + 1), c.radius));
            best = std::min(best, TrnQueryTestTriangleLowest(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), c.radius));
        }
    return best;
}

void BM_TerrainQueryAltitude(benchmark::State &state) {
    Fixture &f = Get();
    size_t n = 0;
    for (auto _ : state) {
        float altitude;
        MathVec3 normal;
        // Walks the circles in order and wraps after 4096. The normal is requested here too,
        // unlike in the ratio benchmark, so the two timings cover different work.
        benchmark::DoNotOptimize(TerrainQueryAltitude(f.terrain.terrain, f.circles[n++ % f.circles.size()], &altitude, &normal));
        benchmark::DoNotOptimize(altitude);
    }
    state.counters["queries_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TerrainQueryAltitude);

void BM_PlainAltitude(benchmark::State &state) {
    Fixture &f = Get();
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainAltitude(f.terrain, f.circles[n++ % f.circles.size()]));
    state.counters["queries_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainAltitude);

// Both on the same circles in one run.
void BM_AltitudeRatio(benchmark::State &state) {
    Fixture &f = Get();
    double query = 0, plain = 0;
    // One iteration runs the whole circle set through the terrain's query and then through the
    // plain test, adding to separate totals.
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const MathCircle &c : f.circles) {
            float altitude;
            benchmark::DoNotOptimize(TerrainQueryAltitude(f.terrain.terrain, c, &altitude, nullptr));
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (const MathCircle &c : f.circles)
            benchmark::DoNotOptimize(PlainAltitude(f.terrain, c));
        const auto t2 = std::chrono::steady_clock::now();
        query += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
    }
    // Both totals cover the same number of queries, so dividing the times gives the ratio of the
    // rates: 8 ms plain against 2 ms for the query is 4.
    state.counters["ratio"] = plain / query;
}
BENCHMARK(BM_AltitudeRatio)->Unit(benchmark::kMillisecond);

}  // namespace
