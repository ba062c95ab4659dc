// The game screen on the software GL: the game view with its HUD windows
// (the "GmView" forms) over no map, the camera following the controlled
// character (arg 1), beside the same view with its HUD windows hidden (arg 2:
// the reference; goal: at least 0.8 of its frame rate) and the frame system
// drawing an empty root (arg 0). A frame is what the frame system's render
// does (update, layout, render-begin, content update, the cached render,
// render-end), then one pixel read back so that the GL work finishes inside
// the timing.
#include "base/os/exe/exefileq.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frformwrite.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grperf.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/mapvis.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/gmcontext.h"
#include "ui/game/view/gmview.h"

#include "benchframe.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t W = 1024, H = 768;
constexpr float DT = 1.0f / 60;
constexpr uint32_t PLAYER = 3, AGENT = 7;

void BM_GmViewFrame(benchmark::State &state) {
    const bool game = state.range(0) != 0;
    const bool withoutHud = state.range(0) == 2;
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    {
        std::vector<DataForm> forms;
        DataShellGameForms(&forms);
        const std::u16string formPath = FrameTestFormPath("gmviewbench");
        DataFormWrite(formPath, forms);
        // The character client's world with its own property context; the
        // frame root is made in it.
        auto world = std::make_unique<CharCliTestWorld>();
        // Started with the client: the world's map frames need it.
        MapVisInit();
        FrameSetUiMetrics(float(W), float(H), 1.0f);
        FrCacheSetDevice(device);
        FrameLoadFormFile(formPath.c_str());
        FrameId view = 0;
        if (game) {
            MissionCliContextGet()->map = MISSION_MAP_GAME;
            GmContextCreate();
            world->EnterControlled(AGENT, PLAYER);
            view = FrameCreate(0, 0, 6, GmViewProc, 0, u"GmView");
            FrameSetRect(view, {0, 0}, {float(W), float(H)});
            FrameLayoutUpdate();
            // The world is the view's own drawing; its children are the HUD.
            for (FrameId child = FrameGetRelation(view, FRAME_RELATION_FIRST_CHILD, 0); withoutHud && child;
                 child = FrameGetRelation(view, FRAME_RELATION_NEXT_CHILD, child))
                FrameShow(child, 0);
        }
        FrameLayoutUpdate();

        uint32_t pixel = 0;
        auto frameOnce = [&] {
            const FrameMsgUpdate update{DT, DT, 0};
            FrameBroadcastSystemMsg(FRAME_MSG_UPDATE, &update, nullptr);
            pixel = BenchFrameDraw(device, DT);
        };
        // Warm-up: programs compile and the camera settles behind the character.
        for (int i = 0; i < 120; ++i) {
            frameOnce();
            ExeFileTaskDrain();
        }
        for (auto _ : state)
            frameOnce();
        benchmark::DoNotOptimize(pixel);
        state.counters["draws"] = double(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 2));
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);

        if (view) {
            FrameDestroy(view);
            GmContextDestroy();
        }
        MapVisShutdown();
        world.reset();
        FrameFormReset();
        FrCacheSetDevice(nullptr);
        ExeFileTaskDrain();
        std::remove(std::string(formPath.begin(), formPath.end()).c_str());
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_GmViewFrame)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
