// Agent layer: neighbour searches through the agent map's cell grid beside a
// brute-force scan of the same agents in the same run, and agent updates per
// second with 1,000 and 10,000 moving, colliding agents.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/agent/agmap.h"
#include "engine/agent/agagent.h"
#include "engine/agent/agtimer.h"
#include "engine/agent/testsupport/agtestsupport.h"

namespace {

constexpr float WORLD = 20.0f * AgentMap::CELL_SIZE;  // 20 x 20 cells
constexpr float RADIUS = 50.0f;
constexpr float SEARCH = 600.0f;

struct Pos {
    float x, y;
};

void BM_AgentNeighbourSearch(benchmark::State &state) {
    uint32_t n = uint32_t(state.range(0));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(0.0f, WORLD);
    std::vector<Pos> pos(n + 1);
    AgentMap map;
    AgentMapSetDims(&map, {-1, -1, 21, 21});
    std::vector<AgentCellRect> rects(n + 1, AgentCellRect{0, 0, 0, 0});
    for (uint32_t id = 1; id <= n; ++id) {
        pos[id] = {coord(rng), coord(rng)};
        AgentMapMove(&map, 0, id, &rects[id], AgentMapRectFor(pos[id].x, pos[id].y, RADIUS));
    }
    AgentBitSet found{64};
    uint64_t queries = 0, gridHits = 0, bruteHits = 0;
    double gridNs = 0, bruteNs = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        for (uint32_t q = 1; q <= n; q += 7) {
            const Pos &c = pos[q];
            auto t0 = Clock::now();
            AgentMapGather(&map, &found, 0, AgentMapRectFor(c.x, c.y, SEARCH));
            for (uint32_t id = AgentBitSetNext(&found, 0); id != UINT32_MAX; id = AgentBitSetNext(&found, id + 1)) {
                float dx = pos[id].x - c.x, dy = pos[id].y - c.y;
                gridHits += dx * dx + dy * dy <= SEARCH * SEARCH;
            }
            auto t1 = Clock::now();
            for (uint32_t id = 1; id <= n; ++id) {
                float dx = pos[id].x - c.x, dy = pos[id].y - c.y;
                bruteHits += dx * dx + dy * dy <= SEARCH * SEARCH;
            }
            auto t2 = Clock::now();
            gridNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
            bruteNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
            ++queries;
        }
    }
    if (gridHits != bruteHits)
        state.SkipWithError("grid and scan disagree");
    state.counters["grid_ns_per_query"] = gridNs / double(queries);
    state.counters["scan_ns_per_query"] = bruteNs / double(queries);
    state.counters["scan_over_grid"] = bruteNs / gridNs;
    AgentMapDestroy(&map);
}
BENCHMARK(BM_AgentNeighbourSearch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Real agent updates: n colliding agents walk between random points in both
// worlds' layer (the client copies move, the server steps its clock each
// frame as in the game). Every agent that arrives or is stopped is sent on
// to a new point after the frame. One iteration is one 16 ms frame.
void BM_AgentUpdates(benchmark::State &state) {
    uint32_t n = uint32_t(state.range(0));
    AgentTestWorld world(WORLD);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(0.0f, WORLD);
    for (uint32_t id = 1; id <= n; ++id) {
        AgentTestEnter e;
        e.agent = id;
        e.x = coord(rng);
        e.y = coord(rng);
        AgentTestDispatch(AgentTestEnterRecord(e));
    }
    AgentContext *context = world.Context();
    auto sendOn = [&](uint32_t id) {
        CAgent *a = AgentWorldGet(context, WORLD_ASYNC, id);
        a->MoveTo({coord(rng), coord(rng), 0, 0}, 0, -1);
    };
    for (uint32_t id = 1; id <= n; ++id)
        sendOn(id);
    world.ClearNotes();
    const AgentTestRecord step = AgentTestMessage(AGENT_MSG_TIME_STEP, {16});
    uint64_t frames = 0, stops = 0;
    for (auto _ : state) {
        AgentTestDispatch(step);
        AgentUpdate(16);
        for (const AgentTestNote &note : world.Notes()) {
            if (note.code == NOTIFY_MOVE_ARRIVE || note.code == NOTIFY_MOVE_STOP) {
                ++stops;
                sendOn(note.target);
            }
        }
        world.ClearNotes();
        ++frames;
    }
    state.counters["agent_updates_per_s"] =
        benchmark::Counter(double(frames) * double(n), benchmark::Counter::kIsRate);
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["stops_per_frame"] = double(stops) / double(frames ? frames : 1);
}
BENCHMARK(BM_AgentUpdates)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
