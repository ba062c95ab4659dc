/*
 * Tests the worker thread both as a class and through the plain start, wake and stop functions.
 * The routines count their runs and signal a semaphore, so the tests wait for real runs instead of
 * sleeping and guessing. Between them the tests cover a thread that runs once per wake, one that
 * repeats by itself and one that uses the overridden Body. They also check that closing adds no
 * run to a woken thread and can be repeated.
 */
#include "Sono/src/sono_thread.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>

namespace {

// Shared between a test and its worker thread, so it must live until that thread is closed.
struct Runs {
    std::atomic<int> count{0};
    HSonoSemaphore ran = nullptr;
    Runs() { SonoSemaphoreCreate(&ran); }
    ~Runs() { SonoSemaphoreDelete(ran); }
};

SonoResult CountRun(void *user) {
    Runs *runs = static_cast<Runs *>(user);
    // The count goes up before the signal, so a test released by the semaphore already sees the
    // new number.
    runs->count++;
    SonoSemaphoreSignal(runs->ran);
    return SONO_RESULT_OK;
}

TEST(SonoThread, NeverCreatedClosesAtOnceAndBadPriorityIsRefused) {
    SonoThread thread;
    // The running flag is still down, so Close returns before it touches a handle, and Wake finds
    // no semaphore to signal.
    EXPECT_EQ(thread.Close(), SONO_RESULT_OK);
    EXPECT_EQ(thread.Wake(), SONO_RESULT_OK);
    Runs runs;
    // 4 is one above the highest accepted priority.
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
        // Waiting for each run before the next wake keeps the count exactly at i.
        SonoSemaphoreWait(runs.ran);
        EXPECT_EQ(runs.count.load(), i);
    }
    EXPECT_EQ(thread.Close(), SONO_RESULT_OK);
    // Close signals the same wake semaphore as Wake does, yet the count stays at 3 because the
    // loop checks the running flag before it runs the routine.
    EXPECT_EQ(runs.count.load(), 3);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.Close(), SONO_RESULT_OK);
}

TEST(SonoThread, PeriodicThreadRepeatsUntilClosed) {
    Runs runs;
    SonoThread thread;
    // No name, so the placeholder is used; no wake semaphore, so the routine repeats with a pause
    // of 1 ms.
    ASSERT_EQ(thread.Create(nullptr, CountRun, &runs, 2, 16384, false, 1), SONO_RESULT_OK);
    EXPECT_STREQ(thread.Name(), "?????");
    for (int i = 0; i < 3; ++i)
        SonoSemaphoreWait(runs.ran);
    EXPECT_EQ(thread.Close(), SONO_RESULT_OK);
    // The thread has been joined by now, so the number can no longer change between the two reads.
    int after = runs.count.load();
    EXPECT_GE(after, 3);
    EXPECT_EQ(runs.count.load(), after);
}

// The runs are a member of the derived class and are destroyed before the base, so the thread has
// to be closed while the object is still whole.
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

// Runs once per call and remembers the name the system gave its thread.
struct NamedRuns : Runs {
    char osName[16] = {};
};

SonoResult NameRun(void *user) {
    NamedRuns *runs = static_cast<NamedRuns *>(user);
    // Has to run on the worker itself, as pthread_self names the calling thread. The name is
    // stored before CountRun signals, so the test can read it after its wait.
    pthread_getname_np(pthread_self(), runs->osName, sizeof(runs->osName));
    return CountRun(runs);
}

TEST(SonoThreadStart, TakesTheSixPrioritiesAndRefusesEveryOtherValue) {
    struct Case {
        int32_t priority;
        SonoResult result;
    };
    // Covers the whole accepted range from -2 to 3, its direct neighbours -3 and 4, and values far
    // outside.
    const Case cases[] = {{-2, SONO_RESULT_OK}, {-1, SONO_RESULT_OK}, {0, SONO_RESULT_OK}, {1, SONO_RESULT_OK},
                          {2, SONO_RESULT_OK},  {3, SONO_RESULT_OK},  {-3, SONO_RESULT_BAD_ARGUMENT},
                          {4, SONO_RESULT_BAD_ARGUMENT}, {15, SONO_RESULT_BAD_ARGUMENT},
                          {INT32_MIN, SONO_RESULT_BAD_ARGUMENT}};
    for (const Case &c : cases) {
        Runs runs;
        SonoThread thread;
        EXPECT_EQ(SonoThreadStart(&thread, "prio", CountRun, &runs, c.priority, 0, 0, true, 0), c.result)
            << c.priority;
        EXPECT_EQ(thread.IsRunning(), c.result == SONO_RESULT_OK) << c.priority;
        // Stopping works the same for both outcomes: a refused thread never ran and answers 0 at
        // once.
        EXPECT_EQ(SonoThreadStop(&thread), SONO_RESULT_OK);
        EXPECT_EQ(runs.count.load(), 0) << c.priority;  // never woken
    }
    Runs runs;
    EXPECT_EQ(SonoThreadStart(nullptr, "none", CountRun, &runs, 0, 0, 0, true, 0), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoThreadWake(nullptr, 0), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoThreadStop(nullptr), SONO_RESULT_BAD_ARGUMENT);
}

TEST(SonoThreadStart, WakeEventBodyRunsPerWakeAndPeriodBodyRunsAlone) {
    NamedRuns woken;
    SonoThread record;
    ASSERT_EQ(SonoThreadStart(&record, "Sono Record thread", NameRun, &woken, 3, 0, 0, true, 0), SONO_RESULT_OK);
    EXPECT_STREQ(record.Name(), "Sono Record thread");
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(SonoThreadWake(&record, 0), SONO_RESULT_OK);
        SonoSemaphoreWait(woken.ran);
        EXPECT_EQ(woken.count.load(), i);
    }
    EXPECT_STREQ(woken.osName, "Sono Record thr");  // the system keeps 15 characters
    EXPECT_EQ(SonoThreadStop(&record), SONO_RESULT_OK);
    EXPECT_EQ(woken.count.load(), 2);  // the stop's wake ends the loop without a run
    EXPECT_FALSE(record.IsRunning());

    NamedRuns periodic;
    SonoThread timer;
    // The 16384 and the 7 fill the stack size and the unused word; neither has an effect on the
    // thread.
    ASSERT_EQ(SonoThreadStart(&timer, "Sono mixer thread", NameRun, &periodic, 0, 16384, 7, false, 1),
              SONO_RESULT_OK);
    EXPECT_EQ(SonoThreadWake(&timer, 0), SONO_RESULT_OK);  // no wake event: nothing to signal
    // Three signals without any effective wake prove that the period alone drives the routine.
    for (int i = 0; i < 3; ++i)
        SonoSemaphoreWait(periodic.ran);
    EXPECT_EQ(SonoThreadStop(&timer), SONO_RESULT_OK);
    EXPECT_GE(periodic.count.load(), 3);
    EXPECT_STREQ(periodic.osName, "Sono mixer thre");
    EXPECT_EQ(SonoThreadStop(&timer), SONO_RESULT_OK);  // stopped twice: nothing left to do
}

}  // namespace
