#include "base/os/exe/exeint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct TestEvents : ExeEventGroup {};
ExeEventGroup &TestGroup() {
    return ExeStatic<TestEvents>();
}

// The executive's wait for several events: the first set one wins, a
// manual-reset event stays set, an auto-reset one is taken once.
TEST(ExeGroupEvent, WaitAnyTakesTheFirstSetOneAndAutoResetOnce) {
    ExeGroupEvent manual{TestGroup, true, false}, once{TestGroup, false, false};
    ExeGroupEvent *const both[] = {&manual, &once};
    EXPECT_EQ(ExeGroupEventWaitAny(both, 2, 0), 2u);
    EXPECT_EQ(ExeGroupEventWaitAny(both, 2, 10), 2u);  // time-out

    ExeGroupEventSet(&once);
    EXPECT_EQ(ExeGroupEventWaitAny(both, 2, 0), 1u);
    EXPECT_EQ(ExeGroupEventWaitAny(both, 2, 0), 2u);  // taken

    ExeGroupEventSet(&once);
    ExeGroupEventSet(&manual);
    EXPECT_EQ(ExeGroupEventWaitAny(both, 2, 0), 0u);
    EXPECT_EQ(ExeGroupEventWaitAny(both, 2, EXE_INFINITE), 0u);  // still set, still first
    EXPECT_EQ(ExeGroupEventWaitAny(both, 1, 0), 0u);             // only the first looked at
    ExeGroupEventReset(&manual);
    EXPECT_EQ(ExeGroupEventWaitAny(both, 2, 0), 1u);

    // A thread waiting without end is woken by either.
    std::atomic<uint32_t> woke{99};
    std::thread waiter([&] { woke = ExeGroupEventWaitAny(both, 2, EXE_INFINITE); });
    ExeGroupEventSet(&manual);
    waiter.join();
    EXPECT_EQ(woke.load(), 0u);
}

// One set of an auto-reset event lets exactly one of two waiters through;
// the other runs into its time-out, whichever comes first.
TEST(ExeGroupEvent, AutoResetReleasesOneOfTwoWaiters) {
    ExeGroupEvent once{TestGroup, false, false};
    ExeGroupEvent *const events[] = {&once};
    std::atomic<int> released{0}, timedOut{0};
    auto wait = [&] { (ExeGroupEventWaitAny(events, 1, 100) == 0 ? released : timedOut)++; };
    ExeGroupEventSet(&once);
    std::thread a(wait), b(wait);
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 1);
    EXPECT_EQ(timedOut.load(), 1);
    EXPECT_EQ(ExeGroupEventWaitAny(events, 1, 0), 1u);
}

}  // namespace
