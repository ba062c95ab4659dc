// The texture task of one chunk at each level, phase by phase, in
// microseconds per budget unit: the frame budget assumes 1000 units take at
// most a millisecond. The chunk's cells mix six tiles of four types in
// patches with ragged seams; the low tiles are random DXT3 blocks, half of
// them partly transparent, so more blocks are blended than real tiles ask.
// Phase 0 (the blend codes) costs no units and is given in microseconds.
#include "engine/map/terrain/testsupport/trnblendtest.h"
#include "engine/map/terrain/trnint.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

constexpr uint32_t PHASES = 6;
constexpr uint32_t CX = 1, CY = 1;

struct TextureScene {
    TrnBlendTestTerrain t{96, 96, {0, 1, 2, 3, 1, 2}, 6, 5};
    TrnChunk *chunk = nullptr;

    TextureScene() {
        std::mt19937 random(17);
        std::vector<uint8_t> patch(24 * 24);
        for (uint8_t &p : patch)
            p = uint8_t(random() % 6);
        t.FillTiles([&](uint32_t x, uint32_t y) {
            return random() % 10 == 0 ? random() % 6 : patch[(y / 4) * 24 + x / 4];
        });
        for (uint32_t y = 0; y < 96; ++y)
            for (uint32_t x = 0; x < 96; ++x)
                if (random() % 6 == 0)
                    t.SetVariant(x, y, random() % 4);
        chunk = TrnChunkMgrGetOrCreate(&t.terrain->chunks, CX, CY);
        TrnChunkSetPosition(chunk, CX, CY, t.terrain->worldRect);
        chunk->FlagSet(CHUNK_FLAG_BUILT);
    }
};

void BM_TrnTextureTask(benchmark::State &state) {
    const int32_t level = int32_t(state.range(0));
    TextureScene scene;
    CTerrain *terrain = scene.t.terrain;
    scene.chunk->distanceLevel = level;
    double seconds[PHASES] = {};
    uint64_t units[PHASES] = {};
    for (auto _ : state) {
        terrain->tex.blendChunk[0] = terrain->tex.blendChunk[1] = UINT32_MAX;  // not held: phase 0 works
        TrnTaskAdd(&terrain->tasks, TASK_TEXTURE, 1, CX, CY);
        TrnTaskCurrentKey(&terrain->tasks);
        while (const auto *task = static_cast<const TrnTextureTask *>(TrnTaskHead(&terrain->tasks, TASK_TEXTURE))) {
            const uint32_t phase = task->phase;
            int32_t budget = 1000;
            const auto start = std::chrono::steady_clock::now();
            const uint32_t done = TrnTexTaskStep(terrain, &budget);
            seconds[phase] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!done) {
                state.SkipWithError("a step could not pay 1000 units");
                return;
            }
            units[phase] += uint64_t(1000 - budget);
        }
    }
    const double n = double(state.iterations());
    state.counters["phase0_us"] = seconds[0] * 1e6 / n;
    for (uint32_t p = 1; p < PHASES; ++p) {
        state.counters["phase" + std::to_string(p) + "_us_per_unit"] = units[p] ? seconds[p] * 1e6 / double(units[p]) : 0;
        state.counters["phase" + std::to_string(p) + "_units"] = double(units[p]) / n;
    }
}
BENCHMARK(BM_TrnTextureTask)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
