// Character views: 500 monster characters walking on the default test map,
// each built by the appearance code from one skinned model (a 200-triangle
// grid over 4 animated bones with idle, fidget and movement sequences). A
// frame is AvUpdate and AvRender and drawing what they collected on the
// software GL (arg 0), against posing the same model instances with their
// walking sequence, ModelSetPosition and ModelUpdate and drawing them directly
// (arg 1; goal: the views at most 1.3 times as slow).
#include "agentview/avapi.h"
#include "agentview/avchar.h"
#include "agentview/avcharanim.h"
#include "agentview/avmanager.h"
#include "agentview/avprefs.h"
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
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <benchmark/benchmark.h>

#include "avbenchframe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FILE_ID = 0x5172;
constexpr uint32_t CLASS = 6;
constexpr uint32_t CHARS = 500;
constexpr uint32_t W = 640, H = 480;
constexpr float DT = 1.0f / 60;

// Characters on a 25 x 20 grid, 64 units apart, where the agents' world
// and the map overlap.
float CharX(uint32_t i) {
    return 300 + float(i % 25) * 64;
}
float CharY(uint32_t i) {
    return 300 + float(i / 25) * 64;
}
void View() {
    const float eye[3] = {1100, -1500, -1400};
    const float at[3] = {1100, 900, 0};
    AvBenchView(eye, at, float(W) / float(H));
}

// Arg 0: the character views; arg 1: the same models posed and drawn directly.
void BM_CharViewFrame(benchmark::State &state) {
    const bool direct = state.range(0) != 0;
    HGrDevice device = GrTestGlDeviceCreate(W, H, false);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    {
        CRtlTestArchive archive;
        archive.Open("kscharbench");
        const std::u16string path = MdlTestPutModel(FILE_ID, AvBenchCharModelFile(false));
        CharCliTestWorld chars;  // the agents, the map and the character client
        const std::array<uint32_t, 5> monster{FILE_ID, 0, 0, 0, 0};
        CharCliMonsterSet(CLASS, monster.data(), 1, 1, u"Beast");
        AvInitialize();
        std::vector<HModel> models;
        for (uint32_t i = 0; i < CHARS; ++i) {
            // Not colliding: the rows walk through each other.
            AgentTestEnter e;
            e.agent = i + 1;
            e.serverWord = CHAR_CLASS_MONSTER_BASE + CLASS;
            e.flags = 0;
            e.x = CharX(i);
            e.y = CharY(i);
            AgentTestDispatch(AgentTestEnterRecord(e));
            AgentUpdate(0);  // the character client makes the agent's view
            if (direct) {
                ManagerDestroyView(CharViewFind(i + 1));
                const float origin[3] = {0, 0, 0};
                models.push_back(ModelCreate(path.c_str(), origin));
            }
        }
        ExeFileTaskDrain();
        // The direct models walk all the time.
        for (HModel model : models) {
            uint32_t walk = 0, walkCount = 0;
            ModelFindSequences(model, AnimSequenceId(g_charAnimTable[AV_BENCH_WALK_ANIMATION].key[0], AV_BENCH_LETTER), &walkCount,
                               &walk);
            if (walkCount)
                ModelSetSequenceByIndex(model, walk, 0);
        }
        TArray<HGrModel> list;
        uint32_t pixel = 0;
        uint32_t drawn = 0;
        uint32_t step = 0;
        auto frame = [&] {
            AvBenchWalk(step++, CHARS, CharX, CharY);
            pixel = AvBenchFrame(device, direct, models, DT, 0, View, &list, &drawn);
        };
        for (int i = 0; i < 3; ++i)
            frame();
        ExeFileTaskDrain();
        for (auto _ : state)
            frame();
        benchmark::DoNotOptimize(pixel);
        state.counters["models"] = double(drawn);
        // The views' own choice of animation: how many play a movement one.
        uint32_t walking = 0;
        for (uint32_t i = 0; i < CHARS && !direct; ++i)
            if (CCharView *view = CharViewFind(i + 1))
                walking += view->m_animation >= AV_BENCH_WALK_ANIMATION && view->m_animation <= 32;
        state.counters["walking"] = double(walking);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        list.Free();
        AvShutdown();  // destroys the views
        for (HModel h : models)
            HandleClose(HandleToRec(h));
        ModelShutdown();
        ExeFileTaskDrain();
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_CharViewFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
