// Line-of-sight queries on 5,000 prop placements of three models, through
// the element's tree beside a test of every placement's solids one by one,
// on the same 1000-unit segments in one run (goal: ratio at least 10).
// Thin queries (the sound occlusion's, mask 0x1C) and thick ones (the
// camera's, mask 4, radius 20).
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/write/mappropswrite.h"
#include "engine/map/sight/stapi.h"
#include "engine/map/write/mapsightwrite.h"
#include "engine/model/write/mdlcollwrite.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds one synthetic sight map, then times the same segments through StQueryLine and through a
// linear scan of every placement. The fixture writes three box models to a temporary folder,
// scatters placements of them, bakes these into sight data and keeps the resulting CSight with a
// list of segment end points. Both benchmarks share that fixture through Get(), and Run() does the
// timing, so they differ only in mask and radius.
const MapRect kRect{-6144, -6144, 6144, 6144};
constexpr int PLACEMENTS = 5000;

struct Fixture {
    CSight *sight = nullptr;
    std::vector<MathVec3> ends;
    Fixture() {
        char dir[] = "/tmp/sightbenchXXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        // Half extents: each box runs from minus to plus these values, so the first is 60 × 40 ×
        // 120 units before scaling.
        const float sizes[3][3] = {{30, 20, 60}, {8, 8, 8}, {120, 15, 40}};
        std::u16string names[3];
        for (int m = 0; m < 3; ++m) {
            const float lo[3] = {-sizes[m][0], -sizes[m][1], -sizes[m][2]};
            const float hi[3] = {sizes[m][0], sizes[m][1], sizes[m][2]};
            const MdlBytes stream =
                MdlwCollisionStream({}, {}, {}, MdlwPlaneGroupsChunk({MdlwBoxPlanes(uint32_t(m ? 0 : 3), lo, hi)}));
            const std::string path = std::string(dir) + "/m" + std::to_string(m) + ".mdl";
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before anything loads it.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char *>(stream.data()), std::streamsize(stream.size()));
            names[m] = std::u16string(path.begin(), path.end());
        }
        // The fixed seed feeds placements first and segments afterwards, so adding or reordering a
        // draw changes everything generated after it.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> pos(-6000, 6000), angle(-3.14159f, 3.14159f), scale(0.5f, 2.5f),
            height(-100, 0);
        std::vector<MapwBloatedProp> placed(PLACEMENTS);
        for (int i = 0; i < PLACEMENTS; ++i) {
            MapwBloatedProp &p = placed[size_t(i)];
            p.name = uint16_t(i % 3);
            p.position[0] = pos(rng);
            p.position[1] = pos(rng);
            const float a = angle(rng);
            p.forward[0] = std::sin(a);
            p.forward[1] = std::cos(a);
            p.up[2] = 1;
            p.scale = scale(rng);
        }
        CProps *props = MapwPropsMake(kRect, {names[0], names[1], names[2]}, placed);
        if (!props)
            std::abort();
        const MapwBytes stripped = MapwSightChunk(MAP_STAGE_STRIP);
        TArray<uint8_t> out;
        if (!StBloat(kRect, 0, uint32_t(stripped.size()), stripped.data(), props, nullptr, nullptr, &out))
            std::abort();
        PropsDestroy(props);
        const uint32_t params[4] = {};
        sight = StCreate(params, kRect, out.Count(), out.Ptr());
        if (!sight)
            std::abort();
        std::string rm = std::string("rm -rf ") + dir;
        if (std::system(rm.c_str()) != 0)
            std::abort();
        // End points are stored in pairs, start at the even index and end right after it. The 1000
        // units are horizontal; heights differ by up to 100, and a segment starting near 6000 can
        // end outside the map rectangle.
        for (int i = 0; i < 4096; ++i) {
            const MathVec3 from{pos(rng), pos(rng), height(rng)};
            const float a = angle(rng);
            ends.push_back(from);
            ends.push_back(MathVec3{from.x + 1000 * std::cos(a), from.y + 1000 * std::sin(a), height(rng)});
        }
    }
};

Fixture &Get() {
    // Built on the first call and then reused, so the second benchmark to run skips the setup.
    static Fixture f;
    return f;
}

// Every placement's solids, one by one, with the query's selection rules.
float BruteForce(const CSight *sight, const MathVec3 &from, const MathVec3 &to, uint32_t mask, float radius) {
    const StData *data = sight->data;
    // The nearest hit as a fraction of the segment; 1 is also what comes back when nothing is hit.
    float best = 1;
    for (uint32_t k = 0; k < data->placements.Count(); ++k) {
        const StPlacement &p = data->placements[k];
        float a[3], b[3];
        // The segment is moved into the placement's own space instead of moving the solids into
        // the map's.
        StTransform(p.matrix, from, a);
        StTransform(p.matrix, to, b);
        // A model starts with a 4-byte solid count followed by one 4-byte offset per solid. Those
        // offsets count from the start of the whole models block, not from this model.
        const uint8_t *model = data->models.Ptr() + p.model;
        uint32_t solids;
        std::memcpy(&solids, model, 4);
        for (uint32_t s = 0; s < solids; ++s) {
            uint32_t offset, flags;
            std::memcpy(&offset, model + 4 + 4 * s, 4);
            std::memcpy(&flags, data->models.Ptr() + offset, 4);
            const uint32_t state = sight->states[k];
            // A solid needs bit 4 or 8 in common with the mask, so 0x1C selects by both and 0x4 by
            // the first alone. Bit 1 further demands placement state 1 and bit 2 state 2; with
            // flags 5 and mask 4, for example, the solid counts only in state 1.
            if (!(flags & mask & 0xC) || ((flags & 1) && state != 1) || ((flags & 2) && state != 2))
                continue;
            const float t = StSolidTest(data->models.Ptr() + offset, a, b, radius);
            if (t >= 0 && t < best)
                best = t;
        }
    }
    return best;
}

void Run(benchmark::State &state, uint32_t mask, float radius) {
    // Fetched before the loop, which keeps the fixture's construction out of the measured time.
    Fixture &f = Get();
    double tree = 0, brute = 0;
    size_t queries = 0, hits = 0;
    for (auto _ : state) {
        // The benchmark's own time covers both passes together, so separate clock readings split
        // them for the counters.
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < f.ends.size(); i += 2) {
            float t;
            hits += StQueryLine(f.sight, f.ends[i], f.ends[i + 1], mask, &t, radius);
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < f.ends.size(); i += 2)
            benchmark::DoNotOptimize(BruteForce(f.sight, f.ends[i], f.ends[i + 1], mask, radius));
        const auto t2 = std::chrono::steady_clock::now();
        tree += std::chrono::duration<double>(t1 - t0).count();
        brute += std::chrono::duration<double>(t2 - t1).count();
        queries += f.ends.size() / 2;
    }
    state.counters["tree_queries_per_s"] = double(queries) / tree;
    state.counters["brute_queries_per_s"] = double(queries) / brute;
    // Both passes run the same number of queries, so the plain time quotient is the speedup: 30 ms
    // against 2 ms gives 15.
    state.counters["ratio"] = brute / tree;
    state.counters["hit_share"] = double(hits) / double(queries);
}

void BM_SightQueryThin(benchmark::State &state) {
    Run(state, 0x1C, 0);
}
BENCHMARK(BM_SightQueryThin)->Unit(benchmark::kMillisecond);

void BM_SightQueryThick(benchmark::State &state) {
    Run(state, 0x4, 20);
}
BENCHMARK(BM_SightQueryThick)->Unit(benchmark::kMillisecond);

}  // namespace
