/*
 * Runs the program's threads on pthreads and keeps a list of their records for the watchdog and
 * the shutdown check. ExeThreadCreate links a record under the list lock, and the new thread runs
 * its procedure, then unlinks and frees that record itself. The handle is a separate allocation
 * owned by the creator, so it outlives the record. A watchdog thread wakes periodically to call
 * the registered procedures, and ExeWatchdogStop ends it and then reports threads still listed.
 */
#include "base/os/exe/exethread.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeint.h"
#include "base/os/oslock.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

struct ExeThreadHandle {
    pthread_t tid;
    // Once this is set, tid must not be used again: joining or detaching a joined pthread is
    // undefined.
    bool joined;
};

namespace {
struct ThreadList {
    CRITICAL_SECTION lock;
    ExeThread *head = nullptr;
    ExeThread *tail = nullptr;
};

// Counts threads from just before their procedure runs until their record is freed.
// ExeWatchdogStop polls it.
std::atomic<uint32_t> s_liveThreads{0};

ThreadList &List() {
    return ExeStatic<ThreadList>();
}

// Caller holds the list lock, here and in ThreadUnlink.
void ListAppend(ExeThread *thread) {
    ThreadList &list = List();
    thread->next = nullptr;
    thread->prev = list.tail;
    if (list.tail)
        list.tail->next = thread;
    else
        list.head = thread;
    list.tail = thread;
}

void ThreadUnlink(ExeThread *thread) {
    // A missing neighbour means the list's own end is updated instead. For the sole thread both
    // conditions pick the list, so head and tail become null.
    ThreadList &list = List();
    (thread->prev ? thread->prev->next : list.head) = thread->next;
    (thread->next ? thread->next->prev : list.tail) = thread->prev;
    thread->next = thread->prev = nullptr;
}

void *ThreadStart(void *param) {
    auto *thread = static_cast<ExeThread *>(param);
    // The creator fills the record under the list lock; wait until it has.
    ExeThreadListLock();
    thread->osThreadId = int32_t(syscall(SYS_gettid));
    ExeThreadListUnlock();
    char name[16];
    int i = 0;
    // Linux limits a thread name to 15 characters and a terminator. Characters outside ASCII
    // become '?'.
    for (; i < 15 && thread->name[i]; ++i)
        name[i] = thread->name[i] < 0x80 ? char(thread->name[i]) : '?';
    name[i] = 0;
    pthread_setname_np(pthread_self(), name);

    ExePerfCounterAdd(EXE_PERF_THREADS_STARTED, 1);
    ++s_liveThreads;
    uint32_t result = thread->proc(thread);

    // Unlinking under the lock before freeing means that a walker holding the lock never meets a
    // freed record.
    ExeThreadListLock();
    ThreadUnlink(thread);
    ExeThreadListUnlock();
    MemFree(thread);
    --s_liveThreads;
    return reinterpret_cast<void *>(uintptr_t(result));
}

// Watchdog state.
struct Watchdog {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> flags{0};
    std::atomic<bool> started{false};
    std::atomic<uint32_t> periodMs{5000};
    std::atomic<uint32_t> exitWaitMs{10000};
    std::atomic<uint32_t> passes{0};
    CExeEvent wake{false};
    pthread_t tid{};
    // True while tid names a thread that can be joined. Start and Stop use it; the watchdog thread
    // does not.
    bool running = false;
};

std::atomic<ExeDeadlockReportProc> s_deadlockReporter{nullptr};
std::atomic<ExeChordHeldProc> s_chordHeld{nullptr};

Watchdog &Dog() {
    return ExeStatic<Watchdog>();
}

void WriteDeadlockReport() {
    if (ExeDeadlockReportProc proc = s_deadlockReporter.load())
        proc();
}

void *WatchdogThread(void *) {
    Watchdog &dog = Dog();
    for (;;) {
        // Returns after the period or as soon as ExeWatchdogStop signals. The stop flag, not the
        // cause of the wake, decides whether to leave.
        dog.wake.Wait(dog.periodMs.load());
        if (dog.stop)
            return nullptr;
        // Both procedures are called with the list lock held, so threads can neither join nor
        // leave the list during a report.
        ExeThreadListLock();
        ExeChordHeldProc chord = s_chordHeld.load();
        if ((dog.flags & EXE_WATCHDOG_CHORD_REPORT) && chord && chord())
            WriteDeadlockReport();
        ExeThreadListUnlock();
        dog.passes.fetch_add(1);
    }
}
}  // namespace

HExeThread ExeThreadCreate(ExeThreadProc proc, void *arg, const char16_t *name) {
    auto *thread = static_cast<ExeThread *>(MEMALLOCZ(sizeof(ExeThread)));
    thread->proc = proc;
    // The procedure receives the record, not arg itself, and finds arg there.
    thread->arg = arg;
    thread->osThreadId = -1;
    for (int i = 0; name && i < 15 && name[i]; ++i)
        thread->name[i] = name[i];
    auto *handle = static_cast<ExeThreadHandle *>(MEMALLOCZ(sizeof(ExeThreadHandle)));

    // The list lock is held across creation so the thread cannot leave the
    // list before it has joined it.
    ExeThreadListLock();
    int err = pthread_create(&handle->tid, nullptr, ThreadStart, thread);
    if (err) {
        ExeThreadListUnlock();
        LogMsgA(2, "%s (%u)", __FILE__, unsigned(err));
        ErrAssert("_beginthreadex", __FILE__, __LINE__);
    }
    thread->pthreadId = (unsigned long)handle->tid;
    ListAppend(thread);
    ExeThreadListUnlock();
    return handle;
}

bool ExeThreadWait(HExeThread thread, uint32_t ms) {
    ASSERT(thread);
    if (thread->joined)
        return true;
    if (ms == EXE_INFINITE) {
        thread->joined = pthread_join(thread->tid, nullptr) == 0;
        return thread->joined;
    }
    // pthread_timedjoin_np takes an absolute CLOCK_REALTIME time. For 2500 ms at .7 s past a
    // second, adding 2 s and 500000000 ns gives 1200000000 ns, which is carried to 3 s and
    // 200000000 ns.
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += long(ms % 1000) * 1000000;
    if (until.tv_nsec >= 1000000000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000;
    }
    thread->joined = pthread_timedjoin_np(thread->tid, nullptr, &until) == 0;
    return thread->joined;
}

void ExeThreadCloseHandle(HExeThread thread) {
    if (!thread)
        return;
    // A thread that was not joined keeps running. Detaching lets the system reclaim it when it
    // ends.
    if (!thread->joined)
        pthread_detach(thread->tid);
    MemFree(thread);
}

void ExeWaitAndCloseHandle(HExeThread thread) {
    ExeThreadWait(thread, EXE_INFINITE);
    ExeThreadCloseHandle(thread);
}

uint32_t ExeThreadLiveCount() {
    return s_liveThreads;
}

void ExeThreadListLock() {
    CritSectEnter(&List().lock);
}

void ExeThreadListUnlock() {
    CritSectLeave(&List().lock);
}

// The caller holds the list lock for the whole walk, since a thread frees its record once it is
// unlinked.
const ExeThread *ExeThreadListFirst() {
    return List().head;
}

const ExeThread *ExeThreadListNext(const ExeThread *thread) {
    return thread->next;
}

void ExeSetDeadlockReporter(ExeDeadlockReportProc proc) {
    s_deadlockReporter = proc;
}

void ExeSetWatchdogChordProc(ExeChordHeldProc proc) {
    s_chordHeld = proc;
}

uint32_t ExeWatchdogPassCount() {
    return Dog().passes.load();
}

void ExeWatchdogSetPeriod(uint32_t ms) {
    Dog().periodMs = ms;
}

void ExeWatchdogSetExitWait(uint32_t ms) {
    Dog().exitWaitMs = ms;
}

void ExeWatchdogStart(uint32_t setBits, uint32_t clearBits) {
    Watchdog &dog = Dog();
    uint32_t flags = dog.flags.load();
    // Retries until no other thread has changed the flags in between. Clearing wins over setting:
    // flags 1 with set 2 and clear 1 become 2.
    while (!dog.flags.compare_exchange_weak(flags, (flags | setBits) & ~clearBits)) {
    }
    // A call that just clears bits starts no thread, and the exchange lets one of several callers
    // create it.
    if (!setBits || dog.started.exchange(true))
        return;
    // Drops a signal left by an earlier stop, which could end the first wait at once.
    dog.wake.Reset();
    int err = pthread_create(&dog.tid, nullptr, WatchdogThread, nullptr);
    if (err)
        ERRFATAL("_beginthreadex %#x", unsigned(err));
    dog.running = true;
    // Its "highest" priority is not granted to ordinary users here; the
    // thread runs at normal priority.
    pthread_setname_np(dog.tid, "Watchdog");
}

void ExeWatchdogStop(uint32_t timeoutMs) {
    Watchdog &dog = Dog();
    if (dog.running) {
        dog.stop = true;
        dog.wake.Set();
        // A handle on the stack is enough to reuse ExeThreadWait. It must not go to
        // ExeThreadCloseHandle, which would free it.
        ExeThreadHandle handle{dog.tid, false};
        if (!ExeThreadWait(&handle, timeoutMs))
            pthread_detach(dog.tid);
        dog.stop = false;
        dog.running = false;
        dog.started = false;
    }
    // Gives the other threads time to finish, by default up to 1000 sleeps of 10 ms.
    for (uint32_t waited = 0; s_liveThreads.load() && waited < dog.exitWaitMs.load(); waited += 10)
        ExeSleep(10);
    ExeThreadListLock();
    // A record still linked here belongs to a thread whose procedure has not returned or which has
    // not yet unlinked itself.
    if (List().head) {
        LogMsgA(2, "Deadlock on shutdown");
        WriteDeadlockReport();
    }
    ExeThreadListUnlock();
}
