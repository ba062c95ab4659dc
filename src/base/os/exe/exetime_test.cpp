#include "base/os/exe/exetime.h"

#include "base/os/exe/testsupport/exefakeclock.h"

#include <gtest/gtest.h>

namespace {
uint32_t s_raw;
const ExeClock s_rawClock = {[] { return s_raw; }, nullptr, nullptr, nullptr};
}  // namespace

// The first reading lies within 65536 ms below 0x80000000 or below 2^32 (bit
// 31 the inverse of t's bit 7), and the offset is odd so it is never 0. Later
// readings follow the raw tick exactly, across the wrap.
TEST(ExeTime, StartOffsetPutsTheFirstReadingNearAWrap) {
    const struct {
        uint32_t t;
        uint32_t first;
    } cases[] = {
        {0x00000000, 0xFFFF0001}, {0x00000080, 0x7FFF0081}, {0x0000007F, 0xFFFF0080},
        {0x12345678, 0xFFFF5679}, {0xFFFFFFFF, 0x80000000}, {0x0001FFFF, 0x80000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.t);
        s_raw = c.t;
        ExeTimeSetClock(&s_rawClock);
        uint32_t first = ExeTimeGetMs();
        EXPECT_EQ(first, c.first);
        s_raw = c.t + 70000;  // passes a wrap in every case
        EXPECT_EQ(ExeTimeGetMs() - first, 70000u);
        EXPECT_EQ(int32_t(ExeTimeGetMs() - first), 70000);
    }
    ExeTimeSetClock(nullptr);
}

TEST(ExeTime, FakeClockDrivesEveryClockAcrossTheWrap) {
    CExeFakeClock clock(0xFFFFFC00);
    uint64_t file = ExeTimeGetFileTime();
    EXPECT_EQ(ExeTimeGetMs(), 0xFFFFFC00u);
    clock.Advance(2000);
    EXPECT_EQ(ExeTimeGetMs(), 0x3D0u);
    EXPECT_EQ(int32_t(ExeTimeGetMs() - 0xFFFFFC00u), 2000);
    EXPECT_EQ(ExeTimeGetFileTime() - file, 2000u * 10000u);
}

TEST(ExeTime, SystemFileTimeIsAfter2001) {
    // 2001-01-01 in 100-ns units since 1601.
    EXPECT_GT(ExeTimeGetFileTime(), 126227808000000000ull);
}

TEST(ExePreciseClock, FollowsTheCounterBetweenTicks) {
    CExeFakeClock clock(0xFFFFFF00);
    ExePreciseClock precise;
    ExePreciseClockInit(&precise);
    EXPECT_EQ(ExePreciseClockRead(&precise), 0xFFFFFF00u);
    clock.AdvanceCounterUs(40000);  // the tick lags 40 ms: within 100, the counter wins
    EXPECT_EQ(ExePreciseClockRead(&precise), 0xFFFFFF28u);
    for (int i = 0; i < 30; ++i)
        clock.Advance(100);  // across the wrap, in step
    EXPECT_EQ(ExePreciseClockRead(&precise), 0xFFFFFF28u + 3000u);
}

TEST(ExePreciseClock, NeverStepsBackWhenItResynchronises) {
    CExeFakeClock clock(0x7FFFFF00);
    ExePreciseClock precise;
    ExePreciseClockInit(&precise);
    uint32_t last = ExePreciseClockRead(&precise);
    // The counter runs far ahead of the tick, then stalls while the tick
    // catches up, then jumps again: every reading is at or after the last.
    const struct {
        uint64_t counterUs;
        uint32_t tickMs;
    } steps[] = {{90000, 0}, {500000, 10}, {0, 100}, {0, 300}, {0, 200}, {2000000, 5}, {0, 2500}, {1000, 1}};
    for (int round = 0; round < 20; ++round) {
        for (const auto &step : steps) {
            clock.AdvanceCounterUs(step.counterUs);
            clock.AdvanceTick(step.tickMs);
            uint32_t now = ExePreciseClockRead(&precise);
            EXPECT_GE(int32_t(now - last), 0) << std::hex << last << " -> " << now;
            last = now;
        }
    }
}
