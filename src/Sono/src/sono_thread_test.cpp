#include "Sono/src/sono_thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Runs {
    std::atomic<int> count{0};
    HSonoSemaphore ran = nullptr;
    Runs() { SonoSemaphoreCreate(&ran); }
    ~Runs() { SonoSemaphoreDelete(ran); }
};

SonoResult CountRun(void *user) {
    Runs *runs = static_cast<Runs *>(user);
    runs->count++;
    SonoSemaphoreSignal(runs->ran);
    return SONO_RESULT_OK;
}

TEST(SonoThread, NeverCreatedClosesAtOnceAndBadPriorityIsRefused) {
    SonoThread thread;
    EXPECT_EQ(thread.Close(), SONO_RESULT_OK);
    EXPECT_EQ(thread.Wake(), SONO_RESULT_OK);
    Runs runs;
    EXPECT_EQ(thread.Create("Sono stream thread", CountRun, &runs, 4, 16384, false, 10), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(SonoThread, WokenThreadRunsOncePerSignalAndCloseEndsWithoutAnotherRun) {
    Runs runs;
    SonoThread thread;
    ASSERT_EQ(thread.Create("Sono file thread", CountRun, &runs, 1, 0, true, 0), SONO_RESULT_OK);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_STREQ(thread.Name(), "Sono file thread");
    for (int i = 1; i <= 3; ++i) {
        thread.Wake();
        SonoSemaphoreWait(runs.ran);
        EXPECT_EQ(runs.count.load(), i);
    }
    EXPECT_EQ(thread.Close(), SONO_RESULT_OK);
    EXPECT_EQ(runs.count.load(), 3);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.Close(), SONO_RESULT_OK);
}

TEST(SonoThread, PeriodicThreadRepeatsUntilClosed) {
    Runs runs;
    SonoThread thread;
    ASSERT_EQ(thread.Create(nullptr, CountRun, &runs, 2, 16384, false, 1), SONO_RESULT_OK);
    EXPECT_STREQ(thread.Name(), "?????");
    for (int i = 0; i < 3; ++i)
        SonoSemaphoreWait(runs.ran);
    EXPECT_EQ(thread.Close(), SONO_RESULT_OK);
    int after = runs.count.load();
    EXPECT_GE(after, 3);
    EXPECT_EQ(runs.count.load(), after);
}

class CountingThread : public SonoThread {
public:
    SonoResult Body() override { return CountRun(&runs); }
    Runs runs;
};

TEST(SonoThread, WithoutRoutineTheBodyRuns) {
    CountingThread thread;
    ASSERT_EQ(thread.Create("body", nullptr, nullptr, 0, 0, true, 0), SONO_RESULT_OK);
    thread.Wake();
    SonoSemaphoreWait(thread.runs.ran);
    EXPECT_EQ(thread.Close(), SONO_RESULT_OK);
    EXPECT_EQ(thread.runs.count.load(), 1);
}

}  // namespace
