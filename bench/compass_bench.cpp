// One compass tick on the headless frame system: 20 strokes of other
// players with 16 points each drawn as strips, 64 agents around the player,
// 32 map markers, and the player stepping 32 minimap texels (3072 world
// units) each tick so that the minimap refills its window every time. The
// figure is the tick's share of a 60 Hz frame (16.7 ms; goal under 3 %),
// with the heap allocations per tick once everything has grown (goal none)
// and, as a check of that count, the allocations of the first ticks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "agentview/avmanager.h"
#include "agentview/avview.h"
#include "base/rtl/rtltime.h"
#include "char/cli/charclimsg.h"
#include "const/constmission.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/compass/compass.h"
#include "ui/game/compass/compassdraw.h"
#include "ui/game/compass/compassmap.h"
#include "ui/game/compass/compassmarker.h"
#include "ui/game/compass/compasstarget.h"

#include "benchalloc.h"

namespace {

constexpr double FRAME_MS = 1000.0 / 60;
constexpr uint32_t TICK_MS = 16;
constexpr uint32_t ME = 5, PLAYER = 1;
constexpr uint32_t AGENTS = 64, MARKERS = 32, STROKES = 20, POINTS = 16;
constexpr float HOME_X = 8000, HOME_Y = 8000;
constexpr float CROSSING = 32 * 96.0f;
// Strokes are given fresh points before their first fades out.
constexpr uint32_t REFRESH_TICKS = 200;

// The headless frame system of the tests, held for a whole run.
class CompassBenchEnv : public CtlTest {
public:
    void TestBody() override {}
    void Up() {
        SetUp();
        TimeSetModeContext();
        world = std::make_unique<CharCliTestWorld>();
        world->EnterControlled(ME, PLAYER);
        view = ManagerFindAgent(ME);
        MissionCliContextGet()->map = MISSION_MAP_GAME;
        // A mission with a map rectangle; its chunk images are not in the
        // archive, so the refill copies the fallback blocks.
        for (uint32_t m = 0; m < MISSIONS; ++m)
            if (ConstMissionGetClientData(m).mapRectAlt.right) {
                MissionCliContextGet()->missionId = m;
                break;
            }
        wire = std::make_unique<CharTestWire>();
        // Agents on rings around the player, some beyond the dial's edge.
        for (uint32_t i = 0; i < AGENTS; ++i) {
            const float angle = float(i) * 0.7f, r = 500.0f + float(i) * 90.0f;
            world->Enter(100 + i, CHAR_CLASS_MONSTER_BASE + 4, i % 3, HOME_X + r * std::cos(angle),
                         HOME_Y + r * std::sin(angle));
        }
        // Compass markers shown whatever is explored.
        for (uint32_t i = 0; i < MARKERS; ++i) {
            const float x = HOME_X + float(int32_t(i % 8) - 4) * 900, y = HOME_Y + float(int32_t(i / 8) - 2) * 900;
            const uint32_t flags = COMPASS_MARKER_FLAG_COMPASS | COMPASS_MARKER_FLAG_ALWAYS;
            wire->Send(CharTestRecv(141, {i + 1, CharTestBits(x), CharTestBits(y), 0, 1, flags, 0, u"Marker"}));
        }
        compass = Make(CompassProc, 0, {0, 0, 256, 282});
        Place(0);
        Update();
        c = CompassGet(compass);
        for (uint32_t s = 0; s < STROKES; ++s) {
            int32_t pairs[2 * POINTS];
            for (uint32_t k = 0; k < POINTS; ++k) {
                pairs[2 * k] = int32_t(HOME_X / 96) + int32_t(k * 3) - 24;
                pairs[2 * k + 1] = int32_t(HOME_Y / 96) + int32_t(s * 2) - 20 + int32_t(k % 4);
            }
            c->canvas->OnRemoteStroke(1000 + s, 1, POINTS, pairs);
        }
    }
    void Down() {
        FrameDestroy(compass);
        wire.reset();
        world.reset();
        TimeSetModeSystem();
        TearDown();
    }
    // The player across a 32-texel line and back, by turns.
    void Place(uint32_t tick) {
        view->m_position[0] = HOME_X + ((tick & 1) ? CROSSING : 0);
        view->m_position[1] = HOME_Y;
    }
    // Every stroke point as if it had just arrived and was due.
    void Refresh() {
        for (CCompassStroke *s = c->canvas->strokes.Head(); s; s = c->canvas->strokes.Next(s))
            for (uint32_t k = 0; k < s->points.Count(); ++k)
                s->points[k].age = 0;
    }
    void Tick(uint32_t tick) {
        TimeAdvanceContext(TICK_MS);
        Place(tick);
        CompassTick(c, float(TICK_MS) / 1000);
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<CharTestWire> wire;
    CAgentView *view = nullptr;
    FrameId compass = 0;
    CCompass *c = nullptr;
};

void BM_CompassTick(benchmark::State &state) {
    CompassBenchEnv env;
    env.Up();
    uint32_t tick = 0;
    // Grow the per-tick arrays and the dynamic set first; the count shows
    // that counting works.
    t_allocs = 0;
    t_counting = true;
    for (int i = 0; i < 8; ++i)
        env.Tick(++tick);
    t_counting = false;
    const uint64_t warmupAllocs = t_allocs;

    uint64_t ticks = 0;
    double seconds = 0;
    t_allocs = 0;
    for (auto _ : state) {
        if (tick % REFRESH_TICKS == 0)
            env.Refresh();
        const auto t0 = std::chrono::steady_clock::now();
        t_counting = true;
        env.Tick(++tick);
        t_counting = false;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++ticks;
    }
    // Where the allocations are: each part's update alone, once more per part.
    auto count = [&](auto &&update) {
        t_allocs = 0;
        t_counting = true;
        for (int i = 0; i < 16; ++i) {
            TimeAdvanceContext(TICK_MS);
            env.Place(++tick);
            update();
        }
        t_counting = false;
        return double(t_allocs) / 16;
    };
    const uint64_t tickAllocs = t_allocs;
    CCompass *c = env.c;
    const float north[2] = {0, 1};
    const float at[2] = {HOME_X, HOME_Y};
    state.counters["allocs_canvas"] = count([&] { c->canvas->Update(at, north); });
    state.counters["allocs_minimap"] = count([&] {
        const float moved[2] = {env.view->m_position[0], env.view->m_position[1]};
        c->minimap->Update(moved, north);
    });
    state.counters["allocs_agents"] = count([&] { c->target->Update(at, north, north, float(TICK_MS) / 1000); });
    state.counters["allocs_markers"] = count([&] { c->markers->Update(at, north); });
    t_allocs = tickAllocs;
    const double ms = seconds * 1000 / double(ticks ? ticks : 1);
    state.counters["frame_ms"] = FRAME_MS;
    state.counters["frame_share_pct"] = ms / FRAME_MS * 100;
    state.counters["allocs_per_tick"] = double(t_allocs) / double(ticks ? ticks : 1);
    state.counters["warmup_allocs"] = double(warmupAllocs);
    state.counters["strokes"] = double(env.c->canvas->StrokeCount());
    state.counters["strip_vertices"] = double(env.c->canvas->vertexCount);
    env.Down();
}
BENCHMARK(BM_CompassTick);

}  // namespace
