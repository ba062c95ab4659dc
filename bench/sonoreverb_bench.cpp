// The room reverb engine's cost per 1024-frame stereo block at 48 kHz, with
// every line and tap running (ns per block; items are frames).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Sono/src/sfxdsp.h"

namespace {

void BM_SonoSfxReverbBlock(benchmark::State &state) {
    constexpr int32_t kFrames = 1024;
    SfxReverbEngine e;
    if (SfxReverbInit(&e, 48000) != 0 || !SfxReverbSetBlockLength(&e, kFrames)) {
        state.SkipWithError("engine set-up failed");
        return;
    }
    SfxReverbClear(&e);
    for (SfxLateLine &l : e.lines)
        l.gain.target = std::pow(10.0f, -3 * l.seconds / 1.5f);
    e.reverb.target = 0.3f;
    e.reflections.target = 0.2f;
    e.shelfGain = -3;  // shelf on
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> in(size_t(kFrames) * 2), out(in.size());
    for (float &x : in)
        x = d(rng);
    for (auto _ : state) {
        SfxReverbProcess(&e, in.data(), out.data(), 2, kFrames, 48000, 0.5f, 3);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    SfxReverbFree(&e);
}
BENCHMARK(BM_SonoSfxReverbBlock);

}  // namespace
