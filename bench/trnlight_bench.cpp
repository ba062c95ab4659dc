// The light-map phases of the terrain's texture task (shadow decode, light
// steps, compression with the mip chain) on one chunk at each level, in
// microseconds per budget unit: the frame budget assumes 1000 units take at
// most a millisecond. The chunk has rolling intensities, shadow patches
// with ragged edges and a few fully shadowed cells.
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trntexlight.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

void AddU32(std::vector<uint8_t> *out, uint32_t v) {
    for (uint32_t b = 0; b < 4; ++b)
        out->push_back(uint8_t(v >> (8 * b)));
}

struct LightScene {
    CTerrain *terrain = nullptr;
    TrnChunk *chunk = nullptr;

    LightScene() {
        terrain = TerrainCreateDefault(MapRect{0, 0, 64 * 96, 64 * 96}, 0);
        std::mt19937 random(42);
        for (uint32_t y = 0; y <= 64; ++y)
            for (uint32_t x = 0; x <= 64; ++x)
                *static_cast<uint8_t *>(MapTiledGridAt(terrain->mapMgr.intensity, x, y)) =
                    uint8_t(180 + 60 * std::sin(float(x) * 0.3f) * std::cos(float(y) * 0.2f) + float(random() % 15));
        // Shadow patches: discs of a few cells with noisy rims.
        std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES, 0);
        for (uint32_t d = 0; d < 12; ++d) {
            const float cx = float(random() % 272), cy = float(random() % 272), r = float(8 + random() % 40);
            for (uint32_t row = 0; row < 272; ++row)
                for (uint32_t col = 0; col < 272; ++col) {
                    const float dx = float(col) - cx, dy = float(row) - cy;
                    if (dx * dx + dy * dy < r * r * (0.8f + 0.4f * float(random() % 100) / 100))
                        bitmap[row * 34 + col / 8] |= uint8_t(0x80 >> (col % 8));
                }
        }
        std::vector<uint8_t> coded(4 * TRN_SHADOW_BITMAP_BYTES);
        uint32_t bytes = 0;
        TrnShadowEncode(bitmap.data(), 272, 34, 272, uint32_t(coded.size()), coded.data(), &bytes);
        std::vector<uint8_t> payload;
        for (uint32_t i = 0; i < 4; ++i) {
            AddU32(&payload, bytes);
            payload.insert(payload.end(), coded.begin(), coded.begin() + bytes);
            for (uint32_t m = 0; m < TRN_SHADOW_MASK_BYTES; ++m)
                payload.push_back(m % 37 == 5 ? 0xF0 : 0);
        }
        TrnMapReadShadows(&terrain->mapMgr.shadows, payload.data(), uint32_t(payload.size()));
        chunk = TrnChunkMgrGetOrCreate(&terrain->chunks, 0, 0);
    }
    ~LightScene() { TerrainDestroy(terrain); }
};

void BM_TrnLightChunk(benchmark::State &state) {
    const uint32_t level = uint32_t(state.range(0));
    LightScene scene;
    scene.chunk->textureLevel = int32_t(level);
    const uint32_t units = TRN_SHADOW_STEP_COST +
                           TRN_LIGHT_STEP_COUNT[level] * std::min(TRN_LIGHT_STEP_COST[level], TRN_LIGHT_STEP_MAX_COST) +
                           TRN_LIGHT_COMPRESS_COST[level];
    for (auto _ : state) {
        TrnTextureTask task{};
        task.phase = 1;
        uint32_t budget = units;
        TrnTexShadowStep(scene.terrain, &task, &budget);
        while (task.phase == 2)
            TrnTexLightStep(scene.terrain, &task, &budget);
        if (budget != 0)
            state.SkipWithError("the phases did not use their units");
        benchmark::DoNotOptimize(scene.terrain->tex.m_lightMap);
        TrnTexDropPendingImages(&scene.terrain->tex);
    }
    // Time per budget unit (1 us a unit is the limit the budget assumes).
    state.counters["time_per_unit"] = benchmark::Counter(double(state.iterations()) * units,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["units"] = units;
}
BENCHMARK(BM_TrnLightChunk)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
