/*
 * Writes reports of stopped threads on request, and runs a detached watch thread that asks for one
 * when a marked unit of work overruns. A thread claims a slot in a fixed table at its first mark
 * and later marks update that slot without the mutex. Once per period the watch scans the table
 * and passes the claimed slots to ErrDeadlockReport. Start, stop and the settings share one mutex,
 * which the watch drops while a report is written.
 */
#include "base/os/exe/errdump/eddeadlock.h"

#include "base/os/exe/errdump/edcrash.h"
#include "base/os/exe/errdump/edreport.h"
#include "base/os/exe/errdump/edthread.h"
#include "base/os/exe/exethread.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <iterator>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint32_t ERR_MAX_WATCHED = 32;
constexpr uint32_t ERR_SNAPSHOT_WAIT_MS = 500;

// A slot is free while tid is 0. reportedUnit needs no atomic because only WatchLoop touches it;
// it starts at 0 and the first mark makes unit 1, so a first unit can be reported.
struct WatchedThread {
    std::atomic<pid_t> tid;
    char16_t name[16];
    std::atomic<bool> busy;
    std::atomic<uint64_t> since;
    std::atomic<uint32_t> unit;   // counts units so a report names one overrun once
    uint32_t reportedUnit;
};

WatchedThread s_watched[ERR_MAX_WATCHED];

// The watch thread is detached and may still wait when the process exits:
// its lock and condition are never destroyed.
struct WatchSync {
    std::mutex lock;
    std::condition_variable wake;
};
WatchSync &Sync() {
    static WatchSync *s_sync = new WatchSync;
    return *s_sync;
}
bool s_watchRunning;  // the watch thread is detached: it must not hold up the exit
bool s_watchStop;
uint32_t s_limitMs;
uint32_t s_periodMs;
std::atomic<uint32_t> s_reports;
std::atomic<uint32_t> s_passes;
// A thread's slot is given back when the thread ends.
struct WatchSlot {
    int index = -1;
    ~WatchSlot() {
        if (index >= 0) {
            // busy goes first: once tid is 0 another thread may claim the slot, and a late clear
            // would switch off its new unit.
            s_watched[index].busy.store(false);
            s_watched[index].tid.store(0);
        }
    }
};
thread_local WatchSlot t_watch;

uint64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

void WatchLoop() {
    std::unique_lock<std::mutex> lock(Sync().lock);
    while (!s_watchStop) {
        Sync().wake.wait_for(lock, std::chrono::milliseconds(s_periodMs));
        if (s_watchStop)
            break;
        uint64_t now = NowMs();
        s_passes.fetch_add(1);
        for (WatchedThread &w : s_watched) {
            if (!w.tid.load() || !w.busy.load())
                continue;
            // unit is read before since, while the marking side writes since first. A mark made in
            // between then gives an old unit with a new time, which is not overdue; the other
            // order could charge the old time to the new unit.
            uint32_t unit = w.unit.load();
            if (!ErrHangWatchOverdue(now, w.since.load(), s_limitMs) || w.reportedUnit == unit)
                continue;
            // A slot of a thread this process does not have (one inherited
            // through fork) is freed, not reported.
            if (syscall(SYS_tgkill, getpid(), pid_t(w.tid.load()), 0) != 0) {
                w.busy.store(false);
                w.tid.store(0);
                continue;
            }
            // Unit 7 is reported once however long it runs; the next mark makes it 8, which can be
            // reported again.
            w.reportedUnit = unit;
            ErrThreadInfo infos[ERR_MAX_WATCHED];
            uint32_t count = 0;
            for (WatchedThread &other : s_watched)
                if (other.tid.load())
                    infos[count++] = {other.tid.load(), other.name};
            // A report may wait for threads that do not answer, so the lock is free for a start or
            // stop meanwhile. A stop asked for now takes effect when this scan ends.
            lock.unlock();
            ErrDeadlockReport(infos, count, w.name);
            s_reports.fetch_add(1);
            lock.lock();
        }
    }
    s_watchRunning = false;
    Sync().wake.notify_all();
}

}  // namespace

void ErrDeadlockReport(const ErrThreadInfo *threads, uint32_t count, const char16_t *stuckName) {
    ErrReportPrepareOnce();
    ErrSnapshotInstall();
    ErrReport *report = ErrReportCreate();
    if (!report)
        return;
    ErrReportTitle(report, "Crash");
    ErrReportPrintf(report, "%s\r\n", "Check Deadlock");
    if (stuckName) {
        char narrow[32];
        size_t n = 0;
        for (; stuckName[n] && n + 1 < sizeof(narrow); ++n)
            narrow[n] = stuckName[n] < 0x80 ? char(stuckName[n]) : '?';
        narrow[n] = 0;
        ErrReportPrintf(report, "Stuck: %s\r\n", narrow);
    }
    ErrSymbolEngine engine;
    ErrSymbolEngineInit(&engine);
    ErrReportWriteHeader(report);

    pid_t self = pid_t(syscall(SYS_gettid));
    ErrSnapshot snaps[ERR_MAX_WATCHED];
    uint32_t n = 0;
    // The loop that writes the dumps must skip the same threads, since only the order links snaps
    // to threads. With ids 11, 0, 12, 13 and self 12, snaps holds 11 and 13, which pair with
    // entries 0 and 3.
    for (uint32_t i = 0; i < count && n < ERR_MAX_WATCHED; ++i)
        if (threads[i].tid && threads[i].tid != self)
            snaps[n++].tid = threads[i].tid;
    ErrSnapshotTake(snaps, n, ERR_SNAPSHOT_WAIT_MS);
    for (uint32_t i = 0, s = 0; i < count && s < n; ++i) {
        if (!threads[i].tid || threads[i].tid == self)
            continue;
        const ErrSnapshot &snap = snaps[s++];
        if (snap.taken) {
            ErrReportDumpThread(report, &engine, threads[i].name, snap.tid, snap.regs, true, snap.frames,
                                snap.frameCount);
        } else {
            ErrReportPrintf(report, "*--> Thread %#x <--*\r\nno answer\r\n\r\n", unsigned(snap.tid));
        }
    }
    // Comes after the last dump, which needs the threads stopped, and before the log is written,
    // so that they are not held up by the file.
    ErrSnapshotRelease();
    ErrReportAppendToLog(report);
    ErrReportRelease(report);
    ErrSymbolEngineClose(&engine);
}

void ErrDeadlockReportThreadList() {
    ErrThreadInfo infos[ERR_MAX_WATCHED];
    uint32_t count = 0;
    for (const ExeThread *t = ExeThreadListFirst(); t && count < ERR_MAX_WATCHED; t = ExeThreadListNext(t))
        if (t->osThreadId > 0)
            infos[count++] = {pid_t(t->osThreadId), t->name};
    ErrDeadlockReport(infos, count, nullptr);
}

void ErrHangWatchStart(uint32_t limitMs, uint32_t periodMs) {
    ErrReportPrepareOnce();
    ErrSnapshotInstall();
    std::lock_guard<std::mutex> lock(Sync().lock);
    s_limitMs = limitMs;
    // A period of 0 would make the wait return at once and the loop spin.
    s_periodMs = periodMs ? periodMs : 1;
    if (s_watchRunning)
        return;
    s_watchStop = false;
    s_watchRunning = true;
    s_reports = 0;
    s_passes = 0;
    std::thread(WatchLoop).detach();
}

void ErrHangWatchStop() {
    std::unique_lock<std::mutex> lock(Sync().lock);
    s_watchStop = true;
    Sync().wake.notify_all();
    // Returns at once when no watch runs; otherwise WatchLoop clears the flag under this lock and
    // wakes the waiter.
    Sync().wake.wait(lock, [] { return !s_watchRunning; });
}

void ErrHangWatchEnter(const char16_t *name) {
    // The claim is kept until the thread ends. When all 32 slots are taken the thread goes
    // unwatched, its leave and alive calls do nothing, and its next enter tries again.
    if (t_watch.index < 0) {
        pid_t self = pid_t(syscall(SYS_gettid));
        for (uint32_t i = 0; i < ERR_MAX_WATCHED; ++i) {
            pid_t expected = 0;
            if (s_watched[i].tid.compare_exchange_strong(expected, self)) {
                t_watch.index = int(i);
                break;
            }
        }
        if (t_watch.index < 0)
            return;
        ErrCrashThreadInit();
    }
    WatchedThread &w = s_watched[t_watch.index];
    size_t n = 0;
    for (; name && name[n] && n + 1 < std::size(w.name); ++n)
        w.name[n] = name[n];
    w.name[n] = 0;
    w.since.store(NowMs());
    w.unit.fetch_add(1);
    // Set last, so that a slot turning busy already carries the start time and number of its new
    // unit.
    w.busy.store(true);
}

void ErrHangWatchLeave() {
    if (t_watch.index >= 0)
        s_watched[t_watch.index].busy.store(false);
}

void ErrHangWatchAlive() {
    if (t_watch.index < 0 || !s_watched[t_watch.index].busy.load())
        return;
    WatchedThread &w = s_watched[t_watch.index];
    w.since.store(NowMs());
    w.unit.fetch_add(1);
}

uint32_t ErrHangWatchReports() {
    return s_reports.load();
}

// With a limit of 1000 and a mark at 5000, 5999 is in time and 6000 is overdue.
bool ErrHangWatchOverdue(uint64_t nowMs, uint64_t sinceMs, uint32_t limitMs) {
    // The unsigned difference of a newer mark would wrap into a false hang.
    return sinceMs < nowMs && nowMs - sinceMs >= limitMs;
}

uint32_t ErrHangWatchPasses() {
    return s_passes.load();
}
