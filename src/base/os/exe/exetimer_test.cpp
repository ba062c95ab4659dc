#include "base/os/exe/exetimer.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/testsupport/exefakeclock.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace {
// What a test timer does when it runs.
struct Probe {
    char name = '?';
    std::atomic<int> calls{0};
    std::atomic<int32_t> result{EXE_TIMER_STOP};  // the test changes it while the timer runs
    uint32_t lastRunAt = 0;
    PropContext *contextSeen = nullptr;
};

std::mutex s_orderLock;
std::string s_order;

int32_t RecordRun(void *param) {
    auto *probe = static_cast<Probe *>(param);
    probe->lastRunAt = ExeTimeGetMs();
    probe->contextSeen = PropContextGet();
    {
        std::lock_guard<std::mutex> lock(s_orderLock);
        s_order += probe->name;
    }
    ++probe->calls;
    return probe->result;
}

std::string Order() {
    std::lock_guard<std::mutex> lock(s_orderLock);
    return s_order;
}

class ExeTimerTest : public testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> lock(s_orderLock);
        s_order.clear();
    }
    // A sentinel due at the same time runs after every timer due earlier, so
    // once it has run, nothing due by then is still waiting.
    void Flush() {
        Probe sentinel;
        sentinel.name = '.';
        HExeTimer timer;
        ExeTimerCreate(&timer, RecordRun, 0, &sentinel, nullptr);
        ASSERT_TRUE(ExeTestWaitUntil([&] { return sentinel.calls == 1; }));
        ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
    }
};
}  // namespace

TEST_F(ExeTimerTest, DueTimesOrderAcrossTheClockWrap) {
    CExeFakeClock clock(0xFFFFF000);
    Probe a, b, c;
    a.name = 'a', b.name = 'b', c.name = 'c';
    HExeTimer ta, tb, tc;
    ExeTimerCreate(&tb, RecordRun, 0x1800, &b, nullptr);  // due 0x800, after the wrap
    ExeTimerCreate(&ta, RecordRun, 0x800, &a, nullptr);   // due 0xFFFFF800
    ExeTimerCreate(&tc, RecordRun, 0x1000, &c, nullptr);  // due 0 exactly
    clock.Advance(0x7FF);
    Flush();
    EXPECT_EQ(Order(), ".");
    clock.Advance(1);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return a.calls == 1; }));
    Flush();
    clock.Advance(0x1000);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return b.calls == 1; }));
    EXPECT_EQ(Order(), ".a.cb");
    EXPECT_EQ(a.lastRunAt, 0xFFFFF800u);
    EXPECT_EQ(b.lastRunAt, 0x800u);
    for (HExeTimer t : {ta, tb, tc})
        ExeTimerDelete(t, EXE_TIMER_DELETE_WAIT);
}

TEST_F(ExeTimerTest, ProcedureChoosesItsNextDelayAndMinusOneStops) {
    CExeFakeClock clock(0x10000);
    Probe p;
    p.result = 100;
    auto *context = reinterpret_cast<PropContext *>(&p);
    HExeTimer timer;
    ExeTimerCreate(&timer, RecordRun, 0, &p, context);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return p.calls == 1; }));
    Flush();  // re-armed from the clock before the test moves it
    EXPECT_EQ(p.contextSeen, context);
    p.result = EXE_TIMER_STOP;
    clock.Advance(100);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return p.calls == 2; }));
    clock.Advance(1000000);
    Flush();
    EXPECT_EQ(p.calls, 2);  // stopped: stays until armed again
    ExeTimerSet(timer, 0, 0);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return p.calls == 3; }));
    ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
}

namespace {
int CountLines(HLogQueue queue, const std::u16string &prefix) {
    int count = 0, severity = 0;
    while (const char16_t *line = LogQueueRead(queue, &severity))
        if (std::u16string(line).rfind(prefix, 0) == 0 && severity == 2)
            ++count;
    return count;
}
}  // namespace

TEST_F(ExeTimerTest, NegativeDelayIsLoggedOnceAndRunsAgainAfterTwoMinutes) {
    HLogQueue log = LogQueueCreate(0);
    CExeFakeClock clock(0x20000);
    Probe p;
    p.result = -5;
    HExeTimer timer;
    ExeTimerCreate(&timer, RecordRun, 0, &p, nullptr);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return p.calls == 1; }));
    // A run counts itself before its timer is re-armed: the clock moves only
    // once the timer thread is past that.
    Flush();
    clock.Advance(EXE_TIMER_NEGATIVE_DELAY - 1);
    Flush();
    EXPECT_EQ(p.calls, 1);
    clock.Advance(1);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return p.calls == 2; }));
    Flush();
    p.result = EXE_TIMER_STOP;
    ExeTimerSet(timer, -7, 0);  // also two minutes, logged no more
    clock.Advance(EXE_TIMER_NEGATIVE_DELAY);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return p.calls == 3; }));
    ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
    EXPECT_EQ(CountLines(log, u"ExeTimer: negative sleep from "), 1);
    LogQueueDestroy(log);
}

TEST_F(ExeTimerTest, SetEarlierOnlyLeavesALaterTimeAlone) {
    CExeFakeClock clock(0x30000);
    Probe p;
    HExeTimer timer;
    ExeTimerCreate(&timer, RecordRun, 100, &p, nullptr);
    ExeTimerSet(timer, 500, EXE_TIMER_SET_EARLIER_ONLY);     // later: unchanged
    ExeTimerSet(timer, EXE_TIMER_STOP, EXE_TIMER_SET_EARLIER_ONLY);  // not a stop either
    clock.Advance(100);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return p.calls == 1; }));
    EXPECT_EQ(p.lastRunAt, 0x30000u + 100);

    ExeTimerSet(timer, 500, 0);
    ExeTimerSet(timer, 50, EXE_TIMER_SET_EARLIER_ONLY);  // earlier: moved
    clock.Advance(50);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return p.calls == 2; }));

    ExeTimerSet(timer, 10, 0);
    ExeTimerSet(timer, EXE_TIMER_STOP, 0);  // disarmed
    clock.Advance(1000);
    Flush();
    EXPECT_EQ(p.calls, 2);
    ExeTimerDelete(timer, 0);
}

namespace {
std::binary_semaphore s_entered{0};
std::binary_semaphore s_release{0};
std::atomic<int> s_blockingCalls{0};

int32_t BlockOnce(void *) {
    ++s_blockingCalls;
    s_entered.release();
    s_release.acquire();
    return 0;  // would run again at once, were the timer not deleted
}
}  // namespace

TEST_F(ExeTimerTest, DeleteWithWaitReturnsOnlyAfterTheRunningCall) {
    s_blockingCalls = 0;
    HExeTimer timer;
    ExeTimerCreate(&timer, BlockOnce, 0, nullptr, nullptr);
    s_entered.acquire();
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
        deleted = true;
    });
    ASSERT_TRUE(ExeTestWaitUntil([] { return ExeTimerDeleteWaiters() == 1; }));
    EXPECT_FALSE(deleted);
    s_release.release();
    deleter.join();
    EXPECT_TRUE(deleted);
    Flush();
    EXPECT_EQ(s_blockingCalls, 1);  // freed, not re-armed
}

namespace {
// The timer may run before its creator has the handle: it waits for it.
std::atomic<HExeTimer> s_self;
std::atomic<int> s_selfCalls{0};

int32_t DeleteSelf(void *) {
    ++s_selfCalls;
    s_self.wait(nullptr);
    ExeTimerDelete(s_self, EXE_TIMER_DELETE_WAIT);  // must not wait for itself
    return 0;
}
}  // namespace

TEST_F(ExeTimerTest, ProcedureMayDeleteItsOwnTimer) {
    s_selfCalls = 0;
    s_self = nullptr;
    HExeTimer timer;
    ExeTimerCreate(&timer, DeleteSelf, 0, nullptr, nullptr);
    s_self = timer;
    s_self.notify_all();
    ASSERT_TRUE(ExeTestWaitUntil([] { return s_selfCalls == 1; }));
    Flush();
    EXPECT_EQ(s_selfCalls, 1);
}

TEST_F(ExeTimerTest, RealClockRunsATimer) {
    Probe p;
    HExeTimer timer;
    uint32_t start = ExeTimeGetMs();
    ExeTimerCreate(&timer, RecordRun, 20, &p, nullptr);
    ASSERT_TRUE(ExeTestWaitUntil([&] { return p.calls == 1; }));
    EXPECT_GE(int32_t(p.lastRunAt - start), 20);
    ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
}
