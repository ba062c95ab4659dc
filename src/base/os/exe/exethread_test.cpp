#include "base/os/exe/exethread.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/testsupport/exefakeclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <semaphore>
#include <string>

namespace {
std::binary_semaphore s_go{0};
std::binary_semaphore s_named{0};
char s_osName[32];  // written by the thread before it releases s_named

uint32_t NamedThread(ExeThread *thread) {
    pthread_getname_np(pthread_self(), s_osName, sizeof(s_osName));
    s_named.release();
    s_go.acquire();
    return uint32_t(reinterpret_cast<uintptr_t>(thread->arg));
}

bool Listed(const std::u16string &name) {
    bool found = false;
    ExeThreadListLock();
    for (const ExeThread *t = ExeThreadListFirst(); t; t = ExeThreadListNext(t))
        found |= name == t->name;
    ExeThreadListUnlock();
    return found;
}
}  // namespace

// The thread is listed while it runs, under its name cut to 15 characters.
TEST(ExeThread, NamedListedAndGoneAfterItReturns) {
    HExeThread handle = ExeThreadCreate(NamedThread, reinterpret_cast<void *>(uintptr_t(5)), u"ThreadWithALongName");
    EXPECT_TRUE(Listed(u"ThreadWithALong"));
    s_named.acquire();
    EXPECT_GE(ExeThreadLiveCount(), 1u);
    EXPECT_FALSE(ExeThreadWait(handle, 5));
    s_go.release();
    EXPECT_TRUE(ExeThreadWait(handle, 0xFFFFFFFF));
    ExeThreadCloseHandle(handle);
    EXPECT_STREQ(s_osName, "ThreadWithALong");
    EXPECT_FALSE(Listed(u"ThreadWithALong"));
}

namespace {
std::atomic<bool> s_chord{false};
std::atomic<int> s_chordPolls{0};
std::atomic<int> s_reports{0};
std::atomic<int> s_listedInReport{0};

void CountReport() {
    int n = 0;
    for (const ExeThread *t = ExeThreadListFirst(); t; t = ExeThreadListNext(t))
        ++n;
    s_listedInReport = n;
    ++s_reports;  // last: the test waits on the count, then reads the listing
}
}  // namespace

TEST(ExeWatchdog, ReportsOnlyWhileTheChordIsHeldAndEnabled) {
    s_chord = false;
    s_reports = 0;
    ExeInitialize();  // the workers are listed
    ExeSetDeadlockReporter(CountReport);
    s_chordPolls = 0;
    ExeSetWatchdogChordProc([] {
        ++s_chordPolls;
        return s_chord.load();
    });
    ExeWatchdogSetPeriod(2);
    ExeWatchdogStart(EXE_WATCHDOG_CHORD_REPORT, 0);
    ASSERT_TRUE(ExeTestWaitUntil([] { return s_chordPolls >= 3; }));
    EXPECT_EQ(s_reports, 0);  // chord not held while the watchdog looked three times
    s_chord = true;
    ASSERT_TRUE(ExeTestWaitUntil([] { return s_reports > 0; }));
    EXPECT_GE(s_listedInReport, 2);
    ExeWatchdogStart(0, EXE_WATCHDOG_CHORD_REPORT);  // disabled: no more reports
    // A pass reads the flags under the list lock: once the lock is ours, a
    // pass that still saw them enabled has finished its report. The next two
    // passes look with the chord still held.
    ExeThreadListLock();
    ExeThreadListUnlock();
    const int reports = s_reports;
    const uint32_t passes = ExeWatchdogPassCount();
    ASSERT_TRUE(ExeTestWaitUntil([&] { return ExeWatchdogPassCount() >= passes + 2; }));
    EXPECT_EQ(s_reports, reports);

    // Stopping with threads still listed reports them as stuck at once here.
    ExeWatchdogSetExitWait(0);
    s_reports = 0;
    ExeWatchdogStop(0xFFFFFFFF);
    EXPECT_EQ(s_reports, 1);
    ExeWatchdogSetExitWait(10000);
    ExeWatchdogSetPeriod(5000);
    ExeSetWatchdogChordProc(nullptr);
    ExeSetDeadlockReporter(nullptr);
}
