// The score history on the software GL: 8 teams with 3,600 time slices
// each, following the newest data while a slice arrives every frame
// (arg 1), beside the same chart without series (arg 0). Arg 1 measures
// the empty chart in the same run and reports its frame rate over that one
// as "ratio" (goal: at least 0.8), and the time of one rebuild of all
// series as a share of a 60 Hz frame ("rebuild_share_pct"). Arg 2 draws
// the same series without new slices, so without rebuilds. A frame ends
// with one pixel read back so that the GL work finishes inside the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "ui/game/score/scorehistory.h"
#include "ui/game/score/testsupport/scoretestfeed.h"

#include "benchframe.h"

namespace {

constexpr uint32_t W = 512, H = 256;
constexpr float DT = 1.0f / 60;
constexpr double FRAME_MS = 1000.0 / 60;
constexpr uint32_t TEAMS = 8, SLICES = 3600;
constexpr int WARM_FRAMES = 30, EMPTY_FRAMES = 120, REBUILDS = 20;

class ScoreBenchEnv : public CtlTest {
public:
    void TestBody() override {}
    void Up(HGrDevice device, bool withSeries) {
        SetUp();
        FrCacheSetDevice(device);
        world = std::make_unique<CharCliTestWorld>();
        feed = std::make_unique<ScoreTestFeed>();
        std::vector<std::vector<uint32_t>> values(TEAMS);
        if (withSeries)
            for (uint32_t team = 0; team < TEAMS; ++team)
                for (uint32_t i = 0; i < SLICES; ++i)
                    values[team].push_back((i * (team + 3) + team * 40) % 256);
        else
            values.clear();
        feed->History(values);
        slices = withSeries ? SLICES : 0;
        history = Make(ScoreHistoryProc, 0, {0, 0, float(W), float(H)}, 2);
        Update();
        const uint32_t range = ScoreHistoryScrollRange(slices, float(W));
        Send(history, SCORE_HISTORY_MSG_SET_SCROLL, FrameMsgFromValue(int32_t(range)));
    }
    void Down() {
        FrameDestroy(history);
        feed.reset();
        world.reset();
        FrCacheSetDevice(nullptr);
        ExeFileTaskDrain();
        TearDown();
    }
    // A new slice when there are series, the chart at its newest end, one frame.
    uint32_t Frame(HGrDevice device, bool arrive) {
        if (arrive) {
            std::vector<uint32_t> slice(TEAMS);
            for (uint32_t team = 0; team < TEAMS; ++team)
                slice[team] = (slices * (team + 3)) % 256;
            const auto t0 = std::chrono::steady_clock::now();
            feed->Slice(slice);
            sliceSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            ++slices;
            const uint32_t range = ScoreHistoryScrollRange(slices, float(W));
            Send(history, SCORE_HISTORY_MSG_SET_SCROLL, FrameMsgFromValue(int32_t(range)));
        }
        return BenchFrameDraw(device, DT);
    }

    void SetType(int32_t type) { Send(history, SCORE_HISTORY_MSG_SET_TYPE, FrameMsgFromValue(type)); }
    void RenderBegin() {
        const FrameMsgRenderBegin begin{DT};
        Send(history, FRAME_MSG_RENDER_BEGIN, &begin);
    }

    std::unique_ptr<CharCliTestWorld> world;
    std::unique_ptr<ScoreTestFeed> feed;
    FrameId history = 0;
    uint32_t slices = 0;
    double sliceSeconds = 0;  // the server's slices through the character client
};

double EmptyChartFps(HGrDevice device) {
    ScoreBenchEnv env;
    env.Up(device, false);
    uint32_t pixel = 0;
    for (int i = 0; i < WARM_FRAMES; ++i)
        pixel = env.Frame(device, false);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < EMPTY_FRAMES; ++i)
        pixel = env.Frame(device, false);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(pixel);
    env.Down();
    return EMPTY_FRAMES / took.count();
}

void BM_ScoreChart(benchmark::State &state) {
    const bool withSeries = state.range(0) != 0;
    const bool arriving = state.range(0) == 1;
    HGrDevice device = GrTestGlDeviceCreate(W, H, true);
    if (!device) {
        state.SkipWithError("no OpenGL here");
        return;
    }
    const double emptyFps = withSeries ? EmptyChartFps(device) : 0;
    {
        ScoreBenchEnv env;
        env.Up(device, withSeries);
        uint32_t pixel = 0;
        for (int i = 0; i < WARM_FRAMES; ++i)
            pixel = env.Frame(device, withSeries);
        env.sliceSeconds = 0;
        for (auto _ : state)
            pixel = env.Frame(device, arriving);
        state.counters["slice_in_ms"] = env.sliceSeconds * 1000 / double(state.iterations() ? state.iterations() : 1);
        benchmark::DoNotOptimize(pixel);
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        if (withSeries) {
            state.counters["empty_fps"] = emptyFps;
            state.counters["ratio"] =
                benchmark::Counter(double(state.iterations()) / emptyFps, benchmark::Counter::kIsRate);
            // One rebuild of every series: a new score type marks them all.
            double seconds = 0;
            for (int i = 0; i < REBUILDS; ++i) {
                env.SetType(i % 3);
                const auto t0 = std::chrono::steady_clock::now();
                env.RenderBegin();
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            }
            state.counters["rebuild_ms"] = seconds * 1000 / REBUILDS;
            state.counters["rebuild_share_pct"] = seconds * 1000 / REBUILDS / FRAME_MS * 100;
            state.counters["series"] = double(ScoreHistoryGetSeriesCount(env.history));
        }
        GrDeviceFlush(device);
        env.Down();
    }
    GrTestGlDeviceDestroy(device);
}
BENCHMARK(BM_ScoreChart)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
