// Agent shadows: 100 monster characters walking on the default test map,
// all within shadow range of the camera. A frame is the map's update,
// AvUpdate and AvRender and drawing what they collected with the ground
// overlays on the software GL, at shadow detail 4 (arg 4: the 32 characters
// nearest the focus render their model from the light into a 256 x 256
// target each, shown on the ground; the rest cast blobs) beside detail 0
// (arg 0: blobs only; goal: detail 4 at most 2 times as slow).
#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/avcharanim.h"
#include "agentview/avmanager.h"
#include "agentview/avprefs.h"
#include "agentview/avshadow.h"
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclimsg.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/agent/agapi.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <benchmark/benchmark.h>

#include "avbenchframe.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FILE_ID = 0x5173;
constexpr uint32_t CLASS = 6;
constexpr uint32_t CHARS = 100;
constexpr uint32_t W = 640, H = 480;
constexpr float DT = 1.0f / 60;

// A 10 x 10 grid, 64 units apart; walking 300 units east keeps every
// character within 1500 units of the eye.
float CharX(uint32_t i) {
    return 1000 + float(i % 10) * 64;
}
float CharY(uint32_t i) {
    return 1000 + float(i / 10) * 64;
}
void View() {
    const float eye[3] = {1288, 400, -600};
    const float at[3] = {1288, 1288, 0};
    AvBenchView(eye, at, float(W) / float(H));
}

// Arg: the shadow detail.
void BM_AvShadowFrame(benchmark::State &state) {
    const uint32_t detail = uint32_t(state.range(0));
    HGrDevice device = GrTestGlDeviceCreate(W, H, false);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    MapVisInit();
    {
        CRtlTestArchive archive;
        archive.Open("ksshadowbench");
        MdlTestPutModel(FILE_ID, AvBenchCharModelFile(true));
        CharCliTestWorld chars;  // the agents, the map and the character client
        const std::array<uint32_t, 5> monster{FILE_ID, 0, 0, 0, 0};
        CharCliMonsterSet(CLASS, monster.data(), 1, 1, u"Beast");
        AvInitialize();
        AvPrefSet(AV_PREF_SHADOW_DETAIL, detail);
        for (uint32_t i = 0; i < CHARS; ++i) {
            AgentTestEnter e;
            e.agent = i + 1;
            e.serverWord = CHAR_CLASS_MONSTER_BASE + CLASS;
            e.flags = 0;
            e.x = CharX(i);
            e.y = CharY(i);
            AgentTestDispatch(AgentTestEnterRecord(e));
            AgentUpdate(0);  // the character client makes the agent's view
        }
        ExeFileTaskDrain();
        CMapData *map = MapGetCurrent();
        TArray<HGrModel> list, ground;
        uint32_t pixel = 0, drawn = 0, step = 0;
        auto frame = [&] {
            AvBenchWalk(step++, CHARS, CharX, CharY);
            // The map's update (the ground under the overlays) validates
            // materials: before the frame opens.
            View();
            const MathVec3 eye{1288, 400, -600}, at{1288, 1288, 0}, up{0, 0, -1};
            MathVec3 direction{};
            MapUpdate(DT, eye, at, up, &direction);
            pixel = GrTestGlFrame(device, 1, 1, 0xFF000000, [&] {
                View();
                list.Clear();
                ground.Clear();
                AvUpdate(DT);
                uint32_t first = 0, count = 0;
                AvRender(DT, &list, &first, &count);
                // The shadows' ground overlays, then the characters on them.
                MapOverlayRender(map, DT, &ground);
                GrModelArraySetFrustum(ground.Count(), ground.Ptr());
                GrDeviceRenderModels(device, ground.Count(), ground.Ptr(), 0);
                GrModelArraySetFrustum(count, list.Ptr() + first);
                GrDeviceRenderModels(device, count, list.Ptr() + first, 0);
                drawn = count + ground.Count();
            })[0];
        };
        for (int i = 0; i < 3; ++i)
            frame();
        ExeFileTaskDrain();
        for (auto _ : state)
            frame();
        benchmark::DoNotOptimize(pixel);
        uint32_t projected = 0, blobs = 0;
        for (uint32_t i = 0; i < CHARS; ++i)
            if (CCharView *view = CharViewFind(i + 1); view && view->m_shadow)
                ++(ShadowGetInfo(view->m_shadow).group >= 0 ? projected : blobs);
        state.counters["models"] = double(drawn);
        state.counters["projected"] = double(projected);
        state.counters["blobs"] = double(blobs);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        list.Free();
        ground.Free();
        AvShutdown();  // destroys the views and their shadows
        AvPrefSet(AV_PREF_SHADOW_DETAIL, 0);
        ModelShutdown();
        ExeFileTaskDrain();
    }
    MapVisShutdown();
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_AvShadowFrame)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
