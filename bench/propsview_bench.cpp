// The props' view update with 20,000 props spread over a 150 × 150 km map
// (half a prop per partition cell on average, clustered into towns): the
// camera walks across the map and every update lists the props of the cells
// within the visibility distance that the map's bitmaps show (all of them
// here, the worst case). share is the update's part of a 16.7 ms frame.
#include "engine/map/props/prapi.h"
#include "engine/map/write/mappropswrite.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr float SIDE = 100 * 1536.0f;
constexpr uint32_t PROPS = 20000;
constexpr double FRAME_NS = 1e9 / 60;

CProps *MakeProps() {
    std::vector<MapwBloatedProp> props(PROPS);
    uint32_t seed = 1;
    auto next = [&seed] {
        seed = seed * 214013u + 2531011u;
        return float((seed >> 16) & 0x7FFF) / 32768.0f;
    };
    for (uint32_t i = 0; i < PROPS; ++i) {
        // Forty towns of 500 props each.
        const float cx = 4000 + (SIDE - 8000) * float((i / 500) % 8) / 7;
        const float cy = 4000 + (SIDE - 8000) * float((i / 500) / 8) / 4;
        props[i].position[0] = cx + (next() - 0.5f) * 12000;
        props[i].position[1] = cy + (next() - 0.5f) * 12000;
        props[i].radius = 150 + 600 * next();
        props[i].name = uint16_t(i % 4);
    }
    return MapwPropsMake(MapRect{0, 0, SIDE, SIDE}, {u"a.mdl", u"b.mdl", u"c.mdl", u"d.mdl"}, props);
}

void BM_PropsUpdateView(benchmark::State &state) {
    CProps *props = MakeProps();
    std::vector<uint32_t> all(PROPS_VIS_MAP_BITS * PROPS_VIS_MAP_WORDS, 0xFFFFFFFF);
    float x = 2000;
    size_t listed = 0;
    for (auto _ : state) {
        x = x + 700 > SIDE - 2000 ? 2000 : x + 700;
        const MathVec3 eye{x, SIDE / 3, -500};
        PropsUpdateView(props, eye, MathVec3{x + 300, SIDE / 3 + 200, 0}, 30000, all.data(), all.data());
        listed += props->viewList.Count();
        benchmark::DoNotOptimize(props->viewList.Ptr());
    }
    state.counters["listed"] = double(listed) / double(state.iterations());
    state.counters["share"] = benchmark::Counter(double(state.iterations()) * FRAME_NS / 1e9,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    PropsDestroy(props);
}
BENCHMARK(BM_PropsUpdateView)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
