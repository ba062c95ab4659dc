// The post-processing chain on a 1280 x 720 frame on the software GL:
// saturation, downsample, the blur (both rounds in one pass each way) and the
// tint composite with bloom, the saturation merged into the passes,
// beside the same frame drawn directly (the chain's cost is the difference).
#include "engine/gr/grdev.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/services/postproc/postproc.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t W = 1280, H = 720;

void BM_PostProcFrame(benchmark::State &state) {
    const bool chain = state.range(0) != 0;
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    PostProcReset();
    PostProcInit();
    if (chain) {
        const uint8_t amber[3] = {255, 190, 90};
        PostProcFadeIn(0);
        PostProcSetSaturation(0.4f, 1.1f);
        PostProcSetTint(0.3f, amber, 0.95f);
        PostProcSetBloom(0.4f, false);
    }
    PostProcUpdate(1.0f / 60);
    // Read one pixel back each frame so the GL work is finished inside the timing.
    uint32_t pixel = 0;
    // Warm-up: the pass programs compile and the targets fill on the first frames.
    for (int i = 0; i < 3; ++i) {
        PostProcRenderFrame(0, nullptr, 0, nullptr, true, 0xFF336699);
        pixel = GrTestGlReadBack(device, 1, 1)[0];
    }
    for (auto _ : state) {
        PostProcUpdate(1.0f / 60);
        PostProcRenderFrame(0, nullptr, 0, nullptr, true, 0xFF336699);
        pixel = GrTestGlReadBack(device, 1, 1)[0];
    }
    benchmark::DoNotOptimize(pixel);
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    PostProcShutdown();
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_PostProcFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
