// The terrain's update passes on a rough generated 1024 × 1024-cell terrain
// (32 × 32 chunks): the unbounded pass that opens a 17 × 17-chunk window
// around a first camera, then a camera flight at the default budget (3000
// units a pass). Reported: the opening pass in ms; µs per 1000 work units of
// the build, decimate and light tasks (the light tasks from relighting the
// window, as a lighting change does); the flight's passes as a share of a
// 16.7 ms frame (mean and worst; goal at most 0.25), each frame the least of
// three flights.
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/map/terrain/testsupport/trnlodtest.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t CHUNKS = 32;
constexpr double FRAME_MS = 16.7;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Device {
    HGrDevice device = nullptr;
    Device() {
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    }
    ~Device() {
        if (device)
            GrDeviceDestroy(device);
    }
};

CTerrain *Rough() {
    return TrnTestLodTerrain(CHUNKS, CHUNKS, [](uint32_t c, uint32_t r) { return TrnTestLodRoughHeight(c, r, 3); });
}

MathVec3 At(const CTerrain *t, float chunkX, float chunkY) {
    return {t->worldRect.x0 + chunkX * TRN_CHUNK_UNITS, t->worldRect.y1 - chunkY * TRN_CHUNK_UNITS, -1500};
}

constexpr MathVec3 AHEAD{0, 1, 0};

// Units and time spent by task kind.
struct KindStats {
    double ms[TASKS] = {};
    double units[TASKS] = {};
    double UsPer1000(uint32_t kind) const { return units[kind] > 0 ? 1e6 * ms[kind] / units[kind] : 0; }
};

// One pass run step by step the way the update pass runs it, each step
// timed; the pass itself runs when nothing is queued (it then installs or
// re-evaluates).
void TimedPass(CTerrain *t, KindStats *stats) {
    TrnUpdate *u = &t->update;
    if (!t->tasks.total) {
        TrnUpdatePass(t, 0);
        return;
    }
    int32_t units = int32_t(1000 * std::max(u->budget, u->motion));
    u->motion = u->motion == 5000 ? 3 : std::max(u->motion - 1, 3u);
    for (;;) {
        const int32_t before = units;
        uint32_t kind;
        const auto t0 = Clock::now();
        const bool more = TrnUpdateStep(t, &units, &kind);
        const auto t1 = Clock::now();
        if (kind < TASKS) {
            stats->ms[kind] += Ms(t0, t1);
            stats->units[kind] += before - units;
        }
        if (!more || units <= 0)
            break;
    }
    if (!t->tasks.total && u->installList.Count())
        TrnUpdatePass(t, 0);
}

// The flight: 100 units a frame with a turn every 200 frames.
MathVec3 FlightPoint(const CTerrain *t, uint32_t frame) {
    const float step = 100.0f / TRN_CHUNK_UNITS;
    const uint32_t leg = frame / 200, k = frame % 200;
    float x = 16, y = 16;
    if (leg == 0) {
        x += float(k) * step;
    } else if (leg == 1) {
        x += 200 * step;
        y += float(k) * step;
    } else {
        x += float(200 - k) * step;
        y += 200 * step;
    }
    return At(t, x, y);
}
constexpr uint32_t FLIGHT_FRAMES = 600;
constexpr uint32_t FLIGHTS = 3;

void BM_TerrainOpenWindow(benchmark::State &state) {
    Device device;
    double ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CTerrain *t = Rough();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        TerrainUpdate(t, At(t, 16.5f, 16.5f), AHEAD, 1);
        ms += Ms(t0, Clock::now());
        state.PauseTiming();
        const MapTileRect &w = t->update.window;
        state.counters["window_chunks"] = double((w.x1 - w.x0) * (w.y1 - w.y0));
        state.counters["left_queued"] = double(t->tasks.total);
        TerrainDestroy(t);
        TrnLodReleaseScratch();
        state.ResumeTiming();
    }
    state.counters["open_ms"] = ms / double(state.iterations());
}
BENCHMARK(BM_TerrainOpenWindow)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TerrainFlight(benchmark::State &state) {
    Device device;
    for (auto _ : state) {
        // The real passes, timed per frame; each frame's time is the least
        // of FLIGHTS flights, so that a busy machine's preemption does not
        // set the worst frame.
        std::vector<double> frameMs(FLIGHT_FRAMES, 1e30);
        CTerrain *t = nullptr;
        for (uint32_t flight = 0; flight < FLIGHTS; ++flight) {
            state.PauseTiming();
            t = Rough();
            TerrainUpdate(t, FlightPoint(t, 0), AHEAD, 1);
            state.ResumeTiming();
            for (uint32_t f = 1; f < FLIGHT_FRAMES; ++f) {
                const auto t0 = Clock::now();
                TerrainUpdate(t, FlightPoint(t, f), AHEAD, 1);
                frameMs[f] = std::min(frameMs[f], Ms(t0, Clock::now()));
            }
            state.PauseTiming();
            // Work the flight leaves queued: what the passes fell behind by.
            state.counters["left_queued"] = double(t->tasks.total);
            TerrainDestroy(t);
            TrnLodReleaseScratch();
            state.ResumeTiming();
        }
        double total = 0, worst = 0;
        for (uint32_t f = 1; f < FLIGHT_FRAMES; ++f) {
            total += frameMs[f];
            worst = std::max(worst, frameMs[f]);
        }
        state.PauseTiming();

        // The same flight step by step, by task kind; then a relight of the
        // window for the light tasks.
        KindStats stats;
        t = Rough();
        TerrainUpdate(t, FlightPoint(t, 0), AHEAD, 1);
        for (uint32_t f = 1; f < FLIGHT_FRAMES; ++f) {
            TerrainUpdate(t, FlightPoint(t, f), AHEAD, 0);
            TimedPass(t, &stats);
        }
        for (int i = 0; i < 100000 && t->tasks.total; ++i)
            TimedPass(t, &stats);
        TrnUpdateRefreshRect(t, t->update.window, 2);
        for (int i = 0; i < 100000 && t->tasks.total; ++i)
            TimedPass(t, &stats);
        TerrainDestroy(t);
        TrnLodReleaseScratch();
        state.ResumeTiming();

        state.counters["pass_share_mean"] = total / (FLIGHT_FRAMES - 1) / FRAME_MS;
        state.counters["pass_share_worst"] = worst / FRAME_MS;
        state.counters["build_us_per_1000"] = stats.UsPer1000(TASK_BUILD);
        state.counters["predecimate_us_per_1000"] = stats.UsPer1000(TASK_PREDECIMATE);
        state.counters["decimate_us_per_1000"] = stats.UsPer1000(TASK_DECIMATE);
        state.counters["light_us_per_1000"] = stats.UsPer1000(TASK_LIGHT);
        state.counters["texture_us_per_1000"] = stats.UsPer1000(TASK_TEXTURE);
    }
}
BENCHMARK(BM_TerrainFlight)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
