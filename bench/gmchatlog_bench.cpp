// The chat log at its 512 lines: adding a line (the oldest item reused and
// moved to the end) and a channel-filter change (a pass over every line),
// each reported as a share of a 16.7 ms frame (goals: under 5 % and under
// 50 %).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/game/chat/gmchatlog.h"

namespace {

constexpr double FRAME_SECONDS = 1.0 / 60.0;

// The headless frame system of the tests, held for a whole run.
class ChatLogBenchEnv : public CtlTest {
public:
    void TestBody() override {}
    void Up() {
        SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        log = Make(GmChatLogProc, 0, {0, 0, 400, 300});
        for (uint32_t i = 0; i < CHAT_LOG_SIZE; ++i)
            Line(uint32_t(i % 3 == 0 ? 0 : 6));
    }
    void Down() {
        FrameDestroy(log);
        world.reset();
        TearDown();
    }
    void Line(uint32_t commType) {
        const GmChatLogFromText m{commType, TextEncodeId(1)};
        FrameBroadcastMsg(GM_CHAT_LOG_MSG_TEXT, &m, nullptr);
    }
    std::unique_ptr<CharCliTestWorld> world;
    FrameId log = 0;
};

void Report(benchmark::State &state, double seconds, uint64_t count) {
    const double each = count ? seconds / double(count) : 0;
    state.counters["frame_share_pct"] = 100.0 * each / FRAME_SECONDS;
}

void BM_ChatLogAddLineAtCapacity(benchmark::State &state) {
    ChatLogBenchEnv env;
    env.Up();
    double seconds = 0;
    uint64_t count = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        env.Line(0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++count;
    }
    Report(state, seconds, count);
    env.Down();
}
BENCHMARK(BM_ChatLogAddLineAtCapacity);

void BM_ChatLogFilterChange(benchmark::State &state) {
    ChatLogBenchEnv env;
    env.Up();
    double seconds = 0;
    uint64_t count = 0;
    uint32_t value = 0;
    for (auto _ : state) {
        value ^= 1;
        PrefSetFlag(6, value);
        const uint32_t pref[2] = {6, value};
        const auto t0 = std::chrono::steady_clock::now();
        FrameBroadcastMsg(GM_CHAT_LOG_MSG_PREF, pref, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++count;
    }
    Report(state, seconds, count);
    PrefSetFlag(6, 0);
    env.Down();
}
BENCHMARK(BM_ChatLogFilterChange);

}  // namespace
