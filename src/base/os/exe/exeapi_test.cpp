#include "base/os/exe/exeapi.h"

#include "base/os/exe/exemain.h"
#include "base/os/exe/exetask.h"
#include "base/os/exe/exethread.h"
#include "base/os/exe/testsupport/exefakeclock.h"
#include "base/os/oslock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

namespace {
// Records the order its tasks ran in, under its own lock.
class CRecorder : public CExeTaskHandler {
public:
    ~CRecorder() override { *m_destroyed = true; }
    void Run(void *, uintptr_t extra, uint32_t key, CRITICAL_SECTION *taskLock) override {
        CritSectEnter(&m_lock);
        CritSectLeave(taskLock);
        m_log.push_back(extra);
        m_keys.push_back(key);
        CritSectLeave(&m_lock);
    }
    void ReleaseArg(void *) override { ++m_argsReleased; }

    CRITICAL_SECTION m_lock;
    std::vector<uintptr_t> m_log;
    std::vector<uint32_t> m_keys;
    std::atomic<int> m_argsReleased{0};
    std::atomic<bool> *m_destroyed = nullptr;
};

// Occupies a worker until released.
class CBlocker : public CExeTaskHandler {
public:
    void Run(void *, uintptr_t, uint32_t, CRITICAL_SECTION *taskLock) override {
        CritSectLeave(taskLock);
        m_started.release();
        m_unblock.acquire();
    }
    void ReleaseArg(void *) override {}

    std::counting_semaphore<4> m_started{0};
    std::counting_semaphore<4> m_unblock{0};
};

uint32_t CountWorkers() {
    uint32_t count = 0;
    ExeThreadListLock();
    for (const ExeThread *t = ExeThreadListFirst(); t; t = ExeThreadListNext(t))
        if (std::u16string(t->name) == u"W9xWorker")
            ++count;
    ExeThreadListUnlock();
    return count;
}
}  // namespace

TEST(ExeTask, RunsInOrderAndWaitsByKey) {
    ExeInitialize();
    std::atomic<bool> destroyed{false};
    auto *handler = new CRecorder;
    handler->m_destroyed = &destroyed;
    auto *blocker = new CBlocker;

    // With both workers held, posted tasks stay pending.
    uint32_t busy = ExeTaskPost(blocker, nullptr, 0);
    ExeTaskPost(blocker, nullptr, 0);
    blocker->m_started.acquire();
    blocker->m_started.acquire();
    std::vector<uint32_t> keys;
    for (uintptr_t i = 1; i <= 5; ++i)
        keys.push_back(ExeTaskPost(handler, nullptr, i));
    EXPECT_FALSE(ExeTaskWait(keys.back(), 0));
    EXPECT_FALSE(ExeTaskWait(keys.back(), 5));  // times out, waiter removed
    EXPECT_FALSE(ExeTaskWait(busy, 0));         // running
    blocker->m_unblock.release(2);
    EXPECT_TRUE(ExeTaskWait(keys.back(), 0xFFFFFFFF));
    for (uint32_t key : keys)
        EXPECT_TRUE(ExeTaskWait(key, 0xFFFFFFFF));  // tasks start in order; they may finish out of it
    EXPECT_TRUE(ExeTaskWait(busy, 0xFFFFFFFF));
    EXPECT_TRUE(ExeTaskWait(0x12345, 0));  // never posted

    EXPECT_EQ(handler->m_log, (std::vector<uintptr_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(handler->m_keys, keys);
    EXPECT_EQ(handler->m_argsReleased, 5);
    EXPECT_FALSE(destroyed);
    ExeTaskHandlerRelease(handler);  // the creator's reference was the last
    EXPECT_TRUE(destroyed);
    ExeTaskHandlerRelease(blocker);
}

TEST(ExeTask, KeysSkipZero) {
    ExeInitialize();
    std::atomic<bool> destroyed{false};
    auto *handler = new CRecorder;
    handler->m_destroyed = &destroyed;
    ExeTaskSetLastKey(0xFFFFFFFE);
    EXPECT_EQ(ExeTaskPost(handler, nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(ExeTaskPost(handler, nullptr, 0), 1u);
    EXPECT_TRUE(ExeTaskWait(1, 0xFFFFFFFF));
    ExeTaskHandlerRelease(handler);
    EXPECT_TRUE(ExeTestWaitUntil([&] { return destroyed.load(); }));
}

namespace {
std::atomic<int> s_inIdle{0};
std::atomic<int> s_maxInIdle{0};
std::atomic<int> s_idleRuns{0};
std::atomic<uint32_t> s_workersSeen{0};
std::atomic<int> s_busyRuns{0};

uint32_t CountingIdle(uint32_t, uint32_t worker) {
    int inside = ++s_inIdle;
    int seen = s_maxInIdle.load();
    while (inside > seen && !s_maxInIdle.compare_exchange_weak(seen, inside)) {
    }
    s_workersSeen |= 1u << worker;
    ++s_idleRuns;
    std::this_thread::yield();
    --s_inIdle;
    return 1;  // again in a millisecond: the token keeps passing around
}

uint32_t BusyIdle(uint32_t, uint32_t) {
    ++s_busyRuns;
    return 0;  // keeps the token
}
}  // namespace

TEST(ExeIdle, OneWorkerAtATimeHoldsTheToken) {
    s_idleRuns = 0;
    ExeRegisterIdleProc(CountingIdle);
    ASSERT_TRUE(ExeTestWaitUntil([] { return s_idleRuns > 200; }));
    ExeUnregisterIdleProc(CountingIdle);
    ExeUnregisterIdleProc(CountingIdle);  // not listed: ignored
    EXPECT_EQ(s_maxInIdle, 1);
    EXPECT_EQ(s_workersSeen & ~6u, 0u);  // worker numbers are 1 and 2
}

// Tasks posted at once, while the wake they cause may be taken by the worker
// that goes on to keep the token, still run on the other worker.
TEST(ExeIdle, TasksStillRunWhileTheIdleProcedurePolls) {
    for (int round = 0; round < 20; ++round) {
        s_busyRuns = 0;
        ExeRegisterIdleProc(BusyIdle);
        std::atomic<bool> destroyed{false};
        auto *handler = new CRecorder;
        handler->m_destroyed = &destroyed;
        uint32_t key = 0;
        for (uintptr_t i = 0; i < 20; ++i)
            key = ExeTaskPost(handler, nullptr, i);
        EXPECT_TRUE(ExeTaskWait(key, 5000));
        EXPECT_TRUE(ExeTestWaitUntil([] { return s_busyRuns > 10; }));
        ExeUnregisterIdleProc(BusyIdle);
        EXPECT_EQ(handler->m_log.size(), 20u);
        ExeTaskHandlerRelease(handler);
    }
}

TEST(ExeApi, SlotsAndCounters) {
    EXPECT_EQ(ExeApiGet<uint32_t (*)()>(EXE_API_TRUE)(), 1u);
    EXPECT_EQ(ExeApiGet<uint32_t (*)()>(EXE_API_FALSE)(), 0u);
    EXPECT_TRUE(ExeApiGet<bool (*)(uint32_t, uint32_t)>(EXE_API_TASK_WAIT)(0x777, 0));
    // Stopped, the executive starts no worker of its own meanwhile.
    ExeDestroy(5000);
    uint32_t started = ExeGetPerfCounter(EXE_PERF_THREADS_STARTED);
    ExeWaitAndCloseHandle(ExeThreadCreate([](ExeThread *) -> uint32_t { return 0; }, nullptr, u"Probe"));
    EXPECT_EQ(ExeGetPerfCounter(EXE_PERF_THREADS_STARTED), started + 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExeGetPerfCounter(NUM_IOPERF_COUNTERS), testing::ExitedWithCode(1), "id < NUM_IOPERF_COUNTERS");
    EXPECT_EXIT(ExeApiGetSlot(EXE_API_FILE_OPEN), testing::ExitedWithCode(1), "Not implemented");
    EXPECT_EXIT(ExeApiGet<void (*)()>(EXE_API_NOT_IMPLEMENTED)(), testing::ExitedWithCode(1), "Not implemented");
}

namespace {
std::atomic<int> s_slowRan{0};
std::counting_semaphore<2> s_slowStarted{0};
std::counting_semaphore<2> s_slowGo{0};

// Runs only once the test lets it go: the work is still under way when the
// executive is told to stop.
class CSlow : public CExeTaskHandler {
public:
    void Run(void *, uintptr_t, uint32_t, CRITICAL_SECTION *taskLock) override {
        CritSectLeave(taskLock);
        s_slowStarted.release();
        s_slowGo.acquire();
        ++s_slowRan;
    }
    void ReleaseArg(void *) override {}
};

std::vector<std::string> s_mainSteps;
}  // namespace

// Destroy lets queued work finish, then stops both workers; the executive
// starts again on the next use.
TEST(ExeApi, OrderlyShutdownAndRestart) {
    s_slowRan = 0;
    ExeInitialize();
    EXPECT_EQ(CountWorkers(), 2u);
    auto *slow = new CSlow;
    ExeTaskPost(slow, nullptr, 0);
    ExeTaskPost(slow, nullptr, 0);
    s_slowStarted.acquire();
    s_slowGo.release(2);
    ExeDestroy(5000);
    s_slowStarted.acquire();  // the second one ran too
    EXPECT_EQ(s_slowRan, 2);
    EXPECT_EQ(CountWorkers(), 0u);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExeTaskPost(slow, nullptr, 0), testing::ExitedWithCode(1), "!s_destroying");
    ExeTaskHandlerRelease(slow);

    ExeInitialize();
    EXPECT_EQ(CountWorkers(), 2u);
}

TEST(ExeApi, ProcessMainRunsStartupWaitsAndRunsExit) {
    s_mainSteps.clear();
    // An executive left running by an earlier test may hold a shutdown
    // request of its own: this run starts from a stopped one.
    ExeDestroy(5000);
    // The request comes from another thread, before or while the main waits.
    static std::thread s_requester;
    int code = ExeProcessMain(
        [] {
            ExeInitialize();
            s_mainSteps.push_back("startup");
            s_requester = std::thread([] {
                s_mainSteps.push_back("request");
                ExeRequestShutdown();
            });
        },
        [] { s_mainSteps.push_back("exit"); });
    s_requester.join();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(s_mainSteps, (std::vector<std::string>{"startup", "request", "exit"}));
    // A later start forgets the request; a later use of a running executive does not.
    ExeDestroy(5000);
    ExeInitialize();
    ExeRequestShutdown();
    ExeInitialize();
    ExeWaitForShutdown();
}
