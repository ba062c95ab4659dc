// The post-processing chain on a 1280 x 720 frame on the software GL:
// saturation, downsample, two blur rounds and the tint composite with bloom,
// beside the same frame drawn directly (the chain's cost is the difference).
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/services/postproc/postproc.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t W = 1280, H = 720;

void BM_PostProcFrame(benchmark::State &state) {
    const bool chain = state.range(0) != 0;
    GrTransformResetAll();
    GrDeviceSetDriverProc(DdiProc);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        GrDeviceSetDriverProc(nullptr);
        return;
    }
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, H);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_SHADER_LEVEL, 3);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    const uint32_t black = 0xFF000000;
    GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &black);
    GrDeviceFlush(device);
    GrDeviceEndFrame(device);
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
    const uint32_t one[2] = {1, 1};
    // Warm-up: the pass programs compile and the targets fill on the first frames.
    for (int i = 0; i < 3; ++i) {
        PostProcRenderFrame(0, nullptr, 0, nullptr, true, 0xFF336699);
        GrDeviceReadBack(device, 0, one, &pixel);
        GrDeviceEndFrame(device);
    }
    for (auto _ : state) {
        PostProcUpdate(1.0f / 60);
        PostProcRenderFrame(0, nullptr, 0, nullptr, true, 0xFF336699);
        GrDeviceReadBack(device, 0, one, &pixel);
        GrDeviceEndFrame(device);
    }
    benchmark::DoNotOptimize(pixel);
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    PostProcShutdown();
    GrFrustumRelease();
    GrDeviceDestroy(device);
    GrDeviceSetDriverProc(nullptr);
}
BENCHMARK(BM_PostProcFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
