// Agent layer: neighbour searches through the agent map's cell grid beside a
// brute-force scan of the same agents in the same run, and the throughput of
// the world timer queue with 1,000 and 10,000 moving timer objects that wake
// at their cell-border crossings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/agent/agmap.h"
#include "engine/agent/agtimer.h"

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

// A moving timer object: straight-line motion, woken when its presence
// rectangle would change, re-registered in the map, re-armed at the next
// border crossing (at most 60 s ahead, at least 1 ms).
struct Mover : CAgentTimer {
    AgentMap *map;
    AgentTimerQueue *queue;
    float x, y, vx, vy;
    uint32_t t0;
    AgentCellRect rect{0, 0, 0, 0};
    uint64_t *updates;
    void OnTimer(uint32_t now) override {
        float dt = float(now - t0) * 0.001f;
        x += vx * dt;
        y += vy * dt;
        if (x < 0 || x > WORLD)
            vx = -vx, x = std::fmin(std::fmax(x, 0.0f), WORLD);
        if (y < 0 || y > WORLD)
            vy = -vy, y = std::fmin(std::fmax(y, 0.0f), WORLD);
        t0 = now;
        AgentMapMove(map, 0, m_tie, &rect, AgentMapRectFor(x, y, RADIUS));
        ++*updates;
        float bx = vx > 0 ? (float(rect.x1) * AgentMap::CELL_SIZE - (x + RADIUS)) / vx
                          : ((x - RADIUS) - float(rect.x0) * AgentMap::CELL_SIZE) / -vx;
        float by = vy > 0 ? (float(rect.y1) * AgentMap::CELL_SIZE - (y + RADIUS)) / vy
                          : ((y - RADIUS) - float(rect.y0) * AgentMap::CELL_SIZE) / -vy;
        float s = std::fmin(std::fmax(std::fmin(bx, by), 0.0f), 60.0f);
        uint32_t ms = uint32_t(std::ceil(s * 1000.0f));
        AgentTimerQueueSet(queue, this, now + (ms ? ms : 1));
    }
};

void BM_AgentTimerUpdates(benchmark::State &state) {
    uint32_t n = uint32_t(state.range(0));
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> coord(0.0f, WORLD), vel(-400.0f, 400.0f);
    AgentMap map;
    AgentMapSetDims(&map, {-1, -1, 21, 21});
    AgentTimerQueue queue;
    uint64_t updates = 0;
    std::vector<Mover> movers(n);
    for (uint32_t i = 0; i < n; ++i) {
        Mover &m = movers[i];
        m.m_tie = i + 1;
        m.map = &map;
        m.queue = &queue;
        m.x = coord(rng);
        m.y = coord(rng);
        m.vx = vel(rng);
        m.vy = vel(rng);
        m.t0 = 0;
        m.updates = &updates;
        AgentTimerQueueSet(&queue, &m, 1 + i % 1000);
    }
    for (auto _ : state)
        AgentTimerQueueAdvance(&queue, 16);  // one frame
    state.counters["updates_per_s"] = benchmark::Counter(double(updates), benchmark::Counter::kIsRate);
    state.counters["updates_per_frame"] = double(updates) / double(state.iterations());
    AgentTimerQueueDestroy(&queue);
    AgentMapDestroy(&map);
}
BENCHMARK(BM_AgentTimerUpdates)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
