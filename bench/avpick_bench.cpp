// Picking and target cycling among 1,000 seen agent views (gadgets on a
// 40 x 25 grid, 100 units apart, in front of the camera): one ManagerPickRay
// under a mouse that sweeps the screen (arg 0), and one CycleSelectNext on
// its first round through the views (arg 1), each timed per call against a
// budget of 1 ms.
#include "agentview/avcycle.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avprefs.h"
#include "agentview/avselect.h"
#include "agentview/avview.h"
#include "base/rtl/rtlarray.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapapi.h"
#include "engine/map/testsupport/mapdefaulttest.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

constexpr uint32_t VIEWS = 1000;
constexpr uint32_t COLUMNS = 40;
constexpr uint32_t FOCUS_ID = VIEWS + 1;

class BenchView : public CAgentView {
public:
    BenchView(uint32_t id, float x, float y) : CAgentView(0, AV_VIEW_GADGET) {
        m_agentId = id;
        m_position[0] = x;
        m_position[1] = y;
        m_position[2] = -100;  // the default map's ground
        m_cylinder[1][0] = 20;
        m_cylinder[1][1] = 80;
    }
    bool AddRenderModels(bool, float, TArray<HGrModel> *) override { return false; }
};

// Without a render pass every view counts as seen.
void BM_AvPick(benchmark::State &state) {
    const bool cycling = state.range(0) != 0;
    AgentTestWorld world;  // the character and mission clients the focus asks
    MapTestLoadDefault();
    ManagerStartupRect(MapRect{0, 0, 30000, 30000});
    for (uint32_t i = 0; i < VIEWS; ++i)
        ManagerAddView(new BenchView(i + 1, 3000 + float(i % COLUMNS) * 100, 3000 + float(i / COLUMNS) * 100));
    // The focus in the middle of the grid, facing along it.
    auto *focus = new BenchView(FOCUS_ID, 5000, 4250);
    focus->m_kind = AV_VIEW_ITEM;  // not a candidate itself
    ManagerAddView(focus);
    ManagerSetFocusAgent(FOCUS_ID);
    const float eye[3] = {5000, 1500, -1500}, at[3] = {5000, 4250, -100}, up[3] = {0, 0, -1};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, at, up);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 10000, 4.0f / 3.0f, GR_PERSPECTIVE_HORIZONTAL);
    AvSetViewPoint({eye[0], eye[1], eye[2]}, {at[0], at[1], at[2]});

    uint32_t step = 0, found = 0;
    for (auto _ : state) {
        CAgentView *view;
        if (cycling) {
            // Starting again every round keeps the calls on the first visits,
            // which search every view that has not been visited.
            if (step % VIEWS == 0)
                CycleReset();
            view = CycleSelectNext(AV_VIEW_GADGET);
        } else {
            // Rows of 64 points across the middle of the screen.
            const float x = -0.9f + 1.8f * float(step % 64) / 63.0f, y = -0.5f + float((step / 64) % 16) / 16.0f;
            view = ManagerPickRay(AV_VIEW_GADGET, x, y);
        }
        found += view != nullptr;
        ++step;
        benchmark::DoNotOptimize(view);
    }
    state.counters["found"] = benchmark::Counter(double(found) / double(step ? step : 1));
    CycleReset();
    ManagerShutdown();
    MapTestUnload();
}
BENCHMARK(BM_AvPick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
