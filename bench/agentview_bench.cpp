// Agent views: 1,000 views over 1,000 engine agents walking on the default
// test map, each showing an instance of one skinned model (a 200-triangle
// grid over 4 animated bones). A frame is AvUpdate and AvRender and drawing
// what they collected on the software GL (arg 0), against posing the same
// instances with ModelSetPosition and ModelUpdate and drawing them directly
// (arg 1; goal: the views at most 1.2 times as slow).
#include "agentview/avapi.h"
#include "agentview/avmanager.h"
#include "agentview/avprefs.h"
#include "agentview/avview.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/map/mapapi.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/model/mdlapi.h"
#include "engine/model/testsupport/mdlarchivetest.h"
#include "engine/model/testsupport/mdlwriteexp.h"

#include <benchmark/benchmark.h>

#include "avbenchframe.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FILE_ID = 0x5171;
constexpr uint32_t VIEWS = 1000;
constexpr uint32_t W = 640, H = 480;
constexpr float DT = 1.0f / 60;

class BenchView : public CAgentView {
public:
    BenchView(uint32_t id, HModel model) : CAgentView(id, AV_VIEW_GADGET) { SetModel(model); }
    // As every derived view: fade first, then pose and collect.
    bool AddRenderModels(bool culled, float seconds, TArray<HGrModel> *models) override {
        UpdateFade();
        if (culled || !m_opacity || !m_model)
            return false;
        ModelUpdate(m_model, seconds, models, 0);
        return true;
    }
};

// Agents on a 40 x 25 grid, 48 units apart, where the agents' world and the
// map overlap.
float AgentX(uint32_t i) {
    return 200 + float(i % 40) * 48;
}
float AgentY(uint32_t i) {
    return 200 + float(i / 40) * 48;
}
void EnterAgents() {
    for (uint32_t i = 0; i < VIEWS; ++i) {
        AgentTestEnter e;
        e.agent = i + 1;
        e.x = AgentX(i);
        e.y = AgentY(i);
        e.flags = 0;
        AgentTestDispatch(AgentTestEnterRecord(e));
    }
}
// Every view and the reference ask the map for the ground under each agent
// every frame (the views keep the answer while an agent stands).
void View() {
    const float eye[3] = {1200, -1800, -1500};
    const float at[3] = {1200, 800, 0};
    AvBenchView(eye, at, float(W) / float(H));
}

// Arg 0: the agent views; arg 1: the same instances posed and drawn directly.
void BM_AgentViewFrame(benchmark::State &state) {
    const bool direct = state.range(0) != 0;
    HGrDevice device = GrTestGlDeviceCreate(W, H, false);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    {
        CRtlTestArchive archive;
        archive.Open("ksavbench");
        const std::u16string path = MdlTestPutModel(
            FILE_ID, MdlTestModelFile(AvBenchGeometry(), MdlExpAnimatedSkeleton(4, 4), {u"t0", u"t1"}));
        AgentTestWorld world;
        MapTestLoadDefault();
        AvInitialize();
        EnterAgents();
        std::vector<HModel> models;
        for (uint32_t i = 0; i < VIEWS; ++i) {
            const float origin[3] = {0, 0, 0};
            models.push_back(ModelCreate(path.c_str(), origin));
            if (!direct)
                ManagerAddView(new BenchView(i + 1, models.back()));
        }
        TArray<HGrModel> list;
        uint32_t pixel = 0;
        uint32_t drawn = 0;
        uint32_t step = 0;
        auto frame = [&] {
            AvBenchWalk(step++, VIEWS, AgentX, AgentY);
            // Direct: what the views do, without them.
            pixel = AvBenchFrame(device, direct, models, DT, 1, View, &list, &drawn);
        };
        for (int i = 0; i < 3; ++i)
            frame();
        for (auto _ : state)
            frame();
        benchmark::DoNotOptimize(pixel);
        state.counters["models"] = double(drawn);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        list.Free();
        AvShutdown();  // destroys the views and their second handles
        for (HModel h : models)
            HandleClose(HandleToRec(h));
        MapTestUnload();
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_AgentViewFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
