// The game camera's per-frame step: the follow camera behind a character
// that walks a circle over rolling terrain, with the slope lift's two
// terrain profiles, the obstacle query and the push-out over the height grid
// every frame. The figure is read against one 60 Hz frame (16.7 ms): the
// step's share of it is reported beside it, with the heap allocations per
// step once the scratch has grown (the goal is none) and, as a check of that
// count, the allocations of the first frames, while it grows.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "agentview/avmanager.h"
#include "agentview/avview.h"
#include "char/cli/testsupport/charclitest.h"
#include "base/rtl/rtlprop.h"
#include "engine/map/mapapi.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/map/testsupport/mapterraintest.h"
#include "ui/game/camera/gmcam.h"

#include "benchalloc.h"

namespace {

constexpr uint32_t ME = 5;
constexpr double FRAME_MS = 1000.0 / 60;
constexpr float DT = 1.0f / 60;
// Rolling hills: z down, so a negative height is a hill.
float Height(float x, float y) {
    return -120 * std::sin(x * 0.004f) * std::cos(y * 0.003f);
}

void BM_CameraFollowFrame(benchmark::State &state) {
    CharCliTestWorld world;
    world.EnterControlled(ME, 1);
    CAgentView *view = ManagerFindAgent(ME);
    view->m_cylinder[1][1] = 72;
    PropContext *previousProp = PropContextGet();
    PropContext *prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    // The default map, its terrain shaped into the hills; the walk circles
    // its middle.
    MapTestLoadDefault();
    MapTestShapeTerrain(Height);
    MapRect rect;
    MapGetRect(&rect);
    const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
    GmCamRestart();
    GmCamSetAgent(ME);

    float angle = 0;
    float position[3], target[3], fov;
    auto step = [&] {
        angle += DT * 0.5f;
        const float x = cx + 1200 * std::cos(angle), y = cy + 1200 * std::sin(angle);
        view->m_position[0] = x;
        view->m_position[1] = y;
        view->m_position[2] = Height(x, y);
        view->m_facing[0] = -std::sin(angle);
        view->m_facing[1] = std::cos(angle);
        GmCamUpdate(DT, position, target, &fov);
    };
    // Grow the scratch first; its growth shows that the count works.
    t_allocs = 0;
    t_counting = true;
    for (int i = 0; i < 120; ++i)
        step();
    t_counting = false;
    const uint64_t warmupAllocs = t_allocs;

    uint64_t updates = 0;
    t_allocs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        t_counting = true;
        step();
        t_counting = false;
        benchmark::DoNotOptimize(position[0]);
        ++updates;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double ms = seconds * 1000 / double(updates ? updates : 1);
    state.counters["frame_ms"] = FRAME_MS;
    state.counters["frame_share_pct"] = ms / FRAME_MS * 100;
    state.counters["allocs_per_update"] = double(t_allocs) / double(updates ? updates : 1);
    state.counters["warmup_allocs"] = double(warmupAllocs);

    GmCamRestart();
    MapTestUnload();
    PropContextSet(previousProp);
    PropContextDestroy(prop);
}
BENCHMARK(BM_CameraFollowFrame);

}  // namespace
