// Map load of a 1024 × 1024-cell terrain: the bloat of its stripped element
// data (height decode, lists, intensities, shadows) and the import of the
// bloated data into a terrain (grids, bounds, tables, shadow store), apart
// and together.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/map/services/msprogress.h"
#include "engine/map/write/trnwrite.h"
#include "engine/map/terrain/trnint.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t CELLS = 1024;
constexpr float UNITS = float(CELLS * XY_DIST);

// The same terrain in both forms, so that the import can be timed without the bloat that normally
// feeds it.
struct Sample {
    Bytes stripped;
    Bytes bloated;
};

const MapRect s_rect{0, 0, UNITS, UNITS};

// Rolling ground with ridges, eight tiles in bands, shadows on the slopes.
const Sample &GetSample() {
    static Sample s;
    // Built once, on the first call, and shared by the three benchmarks. Each fetches it before
    // its timing loop, so the generation is not measured.
    if (!s.stripped.empty())
        return s;
    TrnTestTerrain t = TrnTestTerrainFor(0, 0, UNITS, UNITS, [](float x, float y) {
        const float i = x / float(XY_DIST), j = y / float(XY_DIST);
        return 2000.0f * std::sin(i / 53.0f) * std::cos(j / 71.0f) + 400.0f * std::sin((i + 2 * j) / 9.0f);
    });
    const uint32_t n = CELLS * CELLS;
    t.tileIds.resize(n);
    // The bands are 40 cells wide and 56 high, and the index wraps at 8: cell (100, 60) gets 100 /
    // 40 + 60 / 56 = 2 + 1 = 3.
    for (uint32_t k = 0; k < n; ++k)
        t.tileIds[k] = uint8_t(((k % CELLS) / 40 + (k / CELLS) / 56) % 8);
    t.tileTypes = {0, 1, 2, 3, 4, 5, 6, 7};
    t.tileSurfaces = {1, 2, 3, 4, 5, 6, 7, 8};
    t.variants.assign(n / 4, 0);
    for (uint32_t k = 0; k < n / 4; k += 7)
        t.variants[k] = 0x1B;
    // One bitmap and one mask for each block of 1024 cells, 1024 blocks in all.
    for (uint32_t c = 0; c < n / 1024; ++c) {
        std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES, 0);
        // Sets every fifth byte from a start that moves with the row and the block: row 3 of block
        // 0 fills bytes 3, 8, 13 and so on. The pattern ignores the heights; a start at or past
        // the row's end leaves that row clear.
        for (uint32_t row = 0; row < TRN_SHADOW_ROWS; ++row)
            for (uint32_t b = (row + c) % 17; b < TRN_SHADOW_ROW_BYTES; b += 5)
                bitmap[row * TRN_SHADOW_ROW_BYTES + b] = 0xFF;
        t.shadowBitmaps.push_back(bitmap);
        t.shadowMasks.push_back(std::vector<uint8_t>(TRN_SHADOW_MASK_BYTES, 0));
    }
    t.shiny = true;
    t.shinyValues[3] = 0.5f;
    // Both forms are written from the same t, so the separate timings describe one terrain.
    s.stripped = TrnTestWriteStripped(t);
    s.bloated = TrnTestWriteBloated(t);
    return s;
}

bool Bloat(const Sample &s, TArray<uint8_t> *out) {
    const TrnBloatContext context{s_rect, 0};
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    return TerrainBloatData(&context, uint32_t(s.stripped.size()), s.stripped.data(), &progress, out);
}

bool Import(const uint8_t *data, uint32_t bytes) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    // The terrain is destroyed before returning, so the caller's data outlives it and terrains do
    // not pile up over the iterations. The destruction therefore counts in the import and load
    // times.
    CTerrain *terrain = TerrainCreate(s_rect, 0, bytes, data, u"", &progress);
    if (!terrain)
        return false;
    TerrainDestroy(terrain);
    return true;
}

void BM_TrnTerrainBloat(benchmark::State &state) {
    const Sample &s = GetSample();
    TArray<uint8_t> out;
    for (auto _ : state) {
        // The array lives outside the loop and is emptied for each pass, so after the loop it
        // holds the last pass's output alone, whose size is reported below.
        out.Clear();
        if (!Bloat(s, &out))
            state.SkipWithError("bloat failed");
        benchmark::DoNotOptimize(out.Ptr());
    }
    state.counters["stripped"] = double(s.stripped.size());
    state.counters["bloated"] = double(out.Count());
}
BENCHMARK(BM_TrnTerrainBloat)->Unit(benchmark::kMillisecond);

void BM_TrnTerrainImport(benchmark::State &state) {
    const Sample &s = GetSample();
    for (auto _ : state) {
        if (!Import(s.bloated.data(), uint32_t(s.bloated.size())))
            state.SkipWithError("import failed");
    }
}
BENCHMARK(BM_TrnTerrainImport)->Unit(benchmark::kMillisecond);

// What a map load pays for its terrain the first time: bloat, then import.
void BM_TrnTerrainLoad(benchmark::State &state) {
    const Sample &s = GetSample();
    TArray<uint8_t> out;
    for (auto _ : state) {
        out.Clear();
        // The import takes the bytes just bloated, not the prepared s.bloated, and is not reached
        // when the bloat fails.
        if (!Bloat(s, &out) || !Import(out.Ptr(), out.Count()))
            state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_TrnTerrainLoad)->Unit(benchmark::kMillisecond);

}  // namespace
