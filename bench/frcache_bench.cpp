// A screen of 2,000 frames drawn through the render cache: every render
// unchanged (the compiled instructions are reused) and after one frame's
// content changed. Arg 0 draws into the recording driver (the UI side's own
// cost), arg 1 into the OpenGL back-end when one is available.
#include <benchmark/benchmark.h>

#include "engine/frame/frcontent.h"
#include "engine/frame/frint.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/gl/dxgl.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtrans.h"

namespace {

// Draws a grid of coloured quads through the render cache and times whole frames. Screen chooses
// the driver, creates the device, builds the frames and renders once, so the timed loop does not
// include the first build. QuadProc supplies a quad only when the paint message includes layer bit
// 0x10, and takes its colour from the frame's user data; the second benchmark changes that value
// and invalidates the same bit.
int32_t QuadProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_PAINT && (static_cast<const FrameMsgPaint *>(msg)->layers & 0x10)) {
        const uint32_t argb = 0xFF000000u | uint32_t(FrameGetUserData(hdr->frameId));
        HGrMaterial material = GrMaterialCreateSolid(&argb, 0x3E0, 0);
        const FrameRect r = static_cast<const FrameMsgPaint *>(msg)->client;
        FrameContentAddMaterial(hdr->frameId, &r, material, {1, 1}, {0, 0}, 4, nullptr);
        GrMaterialClose(material);
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

struct Screen {
    explicit Screen(bool gl) {
        if (gl) {
            // A trial system shows whether OpenGL is available. If not, the constructor returns
            // with device still null, which the benchmarks test before rendering; the destructor
            // still runs.
            IDxSystem *probe = DxGlCreateSystem();
            if (!probe)
                return;
            probe->Release();
            // The factory and the driver proc are both set before GrDeviceCreate, so the device is
            // created with them in place.
            DxSetSystemFactory(DxGlCreateSystem);
            GrDeviceSetDriverProc(DdiProc);
        } else {
            DdiRecReset();
            DdiRecSetLogging(false);
            GrDeviceSetDriverProc(nullptr);
        }
        device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, 1024);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, 768);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        FrCacheSetDevice(device);
        FrameCreateRoot();
        // 50 x 40 cells of 20 x 19 units.
        for (int i = 0; i < 2000; ++i) {
            const FrameId f = FrameCreate(0, 0, i, QuadProc, 0, nullptr);
            // The last cell starts at (980, 741) and its quad ends at (998, 758), inside the 1024
            // x 768 window. Quads are 2 units smaller than their cells, so none overlap.
            FrameSetRect(f, {float(i % 50) * 20, float(i / 50) * 19}, {18, 17});
            // Gives each frame its own colour; the largest, 1999 * 997 = 1,993,003, fits in 24
            // bits and leaves the alpha byte alone.
            FrameSetUserData(f, i * 997);
            last = f;
        }
        Render();
    }
    // Frames and their content go first, then the cache lets go of the device before it is
    // destroyed. The driver proc and factory are global, so they are reset for the next run.
    ~Screen() {
        FrameDestroyRoot();
        FrameIdFlush();
        FrameContentReset();
        FrCacheSetDevice(nullptr);
        GrFrustumRelease();
        if (device)
            GrDeviceDestroy(device);
        GrDeviceSetDriverProc(nullptr);
        DxSetSystemFactory(nullptr);
    }
    // Layout comes first because paint messages carry the client rectangle; content must be
    // current before the cache draws it.
    void Render() {
        FrameLayoutUpdate();
        FrameContentUpdate(0.016f);
        FrCacheRender(0.016f);
        GrDeviceEndFrame(device);
    }
    HGrDevice device = nullptr;
    FrameId last = 0;
};

void BM_Screen2000Unchanged(benchmark::State &state) {
    Screen screen(state.range(0) == 1);
    if (!screen.device) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        screen.Render();
    // Without UseRealTime the library divides by CPU time, so time spent waiting is not in this
    // rate.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Screen2000Unchanged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Screen2000OneFrameChanged(benchmark::State &state) {
    Screen screen(state.range(0) == 1);
    if (!screen.device) {
        state.SkipWithError("no device");
        return;
    }
    int32_t colour = 0;
    for (auto _ : state) {
        // The value rises on each pass, so the quad's colour always differs from the one just
        // drawn.
        FrameSetUserData(screen.last, ++colour);
        FrameInvalidateLayers(screen.last, 0x10);
        screen.Render();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Screen2000OneFrameChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
