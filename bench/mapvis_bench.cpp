// Visibility levels on a 25 × 25-chunk hilly map (the whole window): a full
// re-sweep (the camera steps to the next block every update) and a
// frustum-only update (the camera stands still), each beside a plain pass
// over the 400 × 416 block grid computing the same top and solid heights
// from a flat array of vertex heights. frame_pct is the share of a 60 Hz
// frame.
#include "base/rtl/rtlprop.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapint.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/testsupport/trnshapetest.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float CHUNK = 3072.0f;
constexpr uint32_t CHUNKS = 25;
constexpr float SIDE = CHUNKS * CHUNK;
constexpr double FRAME_NS = 1e9 / 60;

float Hills(float x, float y) {
    return -(700 * std::sin(x / 1700) * std::cos(y / 2300) + 350 * std::sin((x + 2 * y) / 900) +
             150 * std::cos(x / 310) * std::sin(y / 270)) - 500;
}

struct Scene {
    CMapData *map = nullptr;
    HGrDevice device = nullptr;
    float eye[3];

    Scene() {
        map = MapDataAlloc(MAP_TYPE_CLIENT);
        map->params.x0 = map->params.y0 = 0;
        map->params.x1 = map->params.y1 = SIDE;
        map->terrain = TerrainCreateDefault({0, 0, SIDE, SIDE}, 0);
        TrnTestShapeHeights(map->terrain, Hills);
        PropSetValue(PROP_SLOT_MAP, map);

        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        eye[0] = SIDE / 2 + 96;
        eye[1] = SIDE / 2 + 96;
        eye[2] = Hills(eye[0], eye[1]) - 250;
        const float target[3] = {eye[0] + 1000, eye[1] + 600, eye[2] + 150};
        const float up[3] = {0, 0, -1};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 40000, 16.0f / 9, 2);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);

        MapVisInit();
        uint32_t changed, water;
        MapVisUpdate(eye[0], eye[1], eye[2], 0, &changed, &water);
    }
    ~Scene() {
        MapVisShutdown();
        GrFrustumRelease();
        GrDeviceDestroy(device);
        DdiRecReset();
        PropSetValue(PROP_SLOT_MAP, nullptr);
        TerrainDestroy(map->terrain);
        MapDataFree(map);
    }
};

// The same top and solid heights by a plain loop over a flat vertex array.
struct PlainGrid {
    std::vector<float> vertices;  // (2 × 416 + 1) columns, 801 rows
    std::vector<MapVisBlock> blocks;
    static constexpr uint32_t COLS = 2 * MAP_VIS_ROW_ENTRIES + 1, ROWS = 2 * MAP_CY + 1;
    PlainGrid() : vertices(size_t(COLS) * ROWS), blocks(size_t(MAP_CY) * MAP_VIS_ROW_ENTRIES) {
        for (uint32_t y = 0; y < ROWS; ++y) {
            for (uint32_t x = 0; x < COLS; ++x)
                vertices[size_t(y) * COLS + x] = std::min(0.0f, Hills(float(x) * 96, SIDE - float(y) * 96));
        }
    }
    void Pass(float margin) {
        for (uint32_t by = 0; by < MAP_CY; ++by) {
            for (uint32_t bx = 0; bx < MAP_VIS_ROW_ENTRIES; ++bx) {
                const float *v = &vertices[size_t(2 * by) * COLS + 2 * bx];
                float lo = v[0], hi = v[0];
                for (uint32_t j = 0; j < 3; ++j) {
                    for (uint32_t i = 0; i < 3; ++i) {
                        lo = std::min(lo, v[j * COLS + i]);
                        hi = std::max(hi, v[j * COLS + i]);
                    }
                }
                blocks[size_t(by) * MAP_VIS_ROW_ENTRIES + bx] = {lo - margin, hi};
            }
        }
    }
};

// Arg 0: re-sweep each update; 1: frustum and levels only; 2: the plain pass.
void BM_MapVisUpdate(benchmark::State &state) {
    const int64_t mode = state.range(0);
    if (mode == 2) {
        PlainGrid grid;
        for (auto _ : state) {
            grid.Pass(240);
            benchmark::DoNotOptimize(grid.blocks.data());
            benchmark::ClobberMemory();
        }
    } else {
        Scene scene;
        uint32_t changed = 0, water = 0, sweeps = 0;
        uint64_t i = 1;  // the scene swept at the first position
        for (auto _ : state) {
            // Two neighbouring blocks of one chunk: the window stays put.
            const float x = scene.eye[0] + (mode == 0 ? float(i++ & 1) * 192 : 0);
            MapVisUpdate(x, scene.eye[1], scene.eye[2], 0, &changed, &water);
            sweeps += changed;
            benchmark::DoNotOptimize(water);
        }
        if (mode == 0 && sweeps != state.iterations())
            state.SkipWithError("an update did not re-sweep");
        if (mode == 1 && sweeps != 0)
            state.SkipWithError("a frustum-only update re-swept");
    }
    // Seconds per iteration over a frame's seconds, in percent.
    state.counters["frame_pct"] = benchmark::Counter(double(state.iterations()) * FRAME_NS / 1e9 / 100,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MapVisUpdate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
