/*
 * Runs timer procedures one after another on a single thread, which sleeps until the earliest due
 * time or until it is woken. Clients change the queue under one lock and wake the thread when
 * their timer comes to the front; the lock is released while a procedure runs, so procedures may
 * themselves arm or delete timers. Deletion only puts the record on a list, which the timer thread
 * empties before it picks the next timer. Shutdown stops the thread, frees what is left on that
 * list and expects the queue to be empty.
 */
#include "base/os/exe/exetimer.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeint.h"
#include "base/os/exe/exethread.h"
#include "base/os/exe/exetime.h"
#include "base/os/oslock.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpriq.h"

#include <atomic>
#include <new>
#include <pthread.h>

struct ExeTimer {
    TPriority link;  // priority = due time in executive ms
    ExeTimerProc proc;
    ExeTimerProc deleteProc;  // never set by the client
    void *param;
    PropContext *context;
    ExeTimer *deleteNext;
    bool onDeleteList;
    bool negativeLogged;
};

namespace {
struct TimerSystem {
    CRITICAL_SECTION lock;
    TPriQ<ExeTimer> queue{LIST_LINK_OFFSET(ExeTimer, link)};
    ExeTimer *deleteHead = nullptr;
    ExeTimer *deleteTail = nullptr;
    HExeThread thread = nullptr;
    CExeEvent wake{false};
    std::atomic<bool> running{false};
    std::atomic<ExeTimerProc> runningProc{nullptr};
    std::atomic<unsigned long> threadId{0};
    std::atomic<uint32_t> deleteWaiters{0};
};

TimerSystem &Timers() {
    return ExeStatic<TimerSystem>();
}

// Caller holds the timer lock.
void FreeTimer(ExeTimer *timer) {
    // Explicit destruction pairs with the placement new in ExeTimerCreate, whose memory comes from
    // the allocator directly.
    timer->~ExeTimer();  // leaves the queue when still in it
    MemFree(timer);
}

// Caller holds the timer lock.
int32_t NormaliseDelay(ExeTimer *timer, int32_t delay) {
    // Callers deal with EXE_TIMER_STOP first, so -1 does not arrive here; a delay of -5 becomes
    // 120000.
    if (delay >= 0)
        return delay;
    if (!timer->negativeLogged) {
        timer->negativeLogged = true;
        LogMsgA(2, "ExeTimer: negative sleep from %p", reinterpret_cast<void *>(timer->proc));
    }
    return EXE_TIMER_NEGATIVE_DELAY;
}

uint32_t TimerThread(ExeThread *) {
    TimerSystem &sys = Timers();
    sys.threadId = (unsigned long)pthread_self();
    // The flag is tested only between passes, so timers already due still run after a stop is
    // requested.
    while (sys.running) {
        uint32_t wait = EXE_INFINITE;
        CritSectEnter(&sys.lock);
        uint32_t now = ExeTimeGetMs();
        for (;;) {
            if (ExeTimer *dead = sys.deleteHead) {
                sys.deleteHead = dead->deleteNext;
                if (!sys.deleteHead)
                    sys.deleteTail = nullptr;
                FreeTimer(dead);
                continue;
            }
            ExeTimer *first = sys.queue.Top();
            if (!first)
                break;
            // The signed difference keeps the order across the wrap: due 0x800 at now 0xFFFFF800
            // gives 0x1000, a wait of 4096 ms.
            int32_t diff = int32_t(first->link.Get() - now);
            if (diff > 0) {
                wait = uint32_t(diff);
                break;
            }
            // Unlinked before the call, so that a linked timer afterwards means it was armed again
            // during the run. The procedure is published under the lock, so a delete either sees
            // it running or lists the timer before it can start.
            sys.queue.Remove(first);
            sys.runningProc = first->proc;
            CritSectLeave(&sys.lock);
            PropContextSet(first->context);
            int32_t next = first->proc(first->param);
            PropContextSet(nullptr);
            sys.runningProc = nullptr;
            CritSectEnter(&sys.lock);
            // The next delay counts from the end of the run: a procedure that starts at 1000,
            // takes 30 ms and returns 100 is due at 1130.
            now = ExeTimeGetMs();
            // An arming made during the run survives this return value.
            if (next == EXE_TIMER_STOP)
                continue;
            uint32_t due = now + uint32_t(NormaliseDelay(first, next));
            if (first->link.IsLinked()) {
                // The procedure re-armed its own timer: keep the earlier time.
                if (PriorityBefore(due, first->link.Get()))
                    PrioritySet(&first->link, due);
            } else {
                PrioritySet(&first->link, due);
                // A timer deleted during its run may be queued again here, but the next turn of
                // the loop frees it, and its destructor takes it out of the queue before it can
                // run.
                sys.queue.Insert(first);
            }
        }
        CritSectLeave(&sys.lock);
        sys.wake.Wait(wait);
    }
    return 0;
}
}  // namespace

void ExeTimerCreate(HExeTimer *timer, ExeTimerProc proc, int32_t delayMs, void *param, PropContext *context) {
    ASSERT(timer && proc);
    auto *record = new (MEMALLOCZ(sizeof(ExeTimer))) ExeTimer();
    record->proc = proc;
    record->param = param;
    record->context = context;
    TimerSystem &sys = Timers();
    CritSectEnter(&sys.lock);
    if (!sys.thread) {
        // Set before the thread exists, or its loop could end at once. Holding the lock keeps two
        // creators from starting two threads, and the reset drops a wake left over from an earlier
        // shutdown.
        sys.running = true;
        sys.wake.Reset();
        sys.thread = ExeThreadCreate(TimerThread, nullptr, u"ExeTimer");
    }
    bool first = false;
    if (delayMs != EXE_TIMER_STOP) {
        PrioritySet(&record->link, ExeTimeGetMs() + uint32_t(NormaliseDelay(record, delayMs)));
        sys.queue.Insert(record);
        // Only a timer at the front can shorten the thread's current sleep; a later one is found
        // when the thread next looks.
        first = sys.queue.Top() == record;
    }
    CritSectLeave(&sys.lock);
    *timer = record;
    if (first)
        sys.wake.Set();
}

void ExeTimerSet(HExeTimer timer, int32_t delayMs, uint32_t flags) {
    ASSERT(timer);
    TimerSystem &sys = Timers();
    bool first = false;
    CritSectEnter(&sys.lock);
    if (delayMs == EXE_TIMER_STOP) {
        // A timer whose procedure is running is not linked, so a stop has no effect then and the
        // returned delay still arms it.
        if (!(flags & EXE_TIMER_SET_EARLIER_ONLY) && timer->link.IsLinked())
            sys.queue.Remove(timer);
    } else {
        uint32_t due = ExeTimeGetMs() + uint32_t(NormaliseDelay(timer, delayMs));
        // An unarmed timer is armed whatever the flags. With EARLIER_ONLY, one due in 100 ms stays
        // put when asked for 500 and moves when asked for 50.
        if (!timer->link.IsLinked()) {
            PrioritySet(&timer->link, due);
            sys.queue.Insert(timer);
        } else if (!(flags & EXE_TIMER_SET_EARLIER_ONLY) || !PriorityBefore(timer->link.Get(), due)) {
            PrioritySet(&timer->link, due);
        }
        first = sys.queue.Top() == timer;
    }
    CritSectLeave(&sys.lock);
    if (first)
        sys.wake.Set();
}

void ExeTimerDelete(HExeTimer timer, uint32_t flags) {
    ASSERT(timer);
    TimerSystem &sys = Timers();
    CritSectEnter(&sys.lock);
    // The record has a single list link, so each timer may be deleted only once.
    ASSERTMSG(!timer->onDeleteList, "!timer->deleteLink.IsLinked()");
    timer->onDeleteList = true;
    timer->deleteNext = nullptr;
    (sys.deleteTail ? sys.deleteTail->deleteNext : sys.deleteHead) = timer;
    sys.deleteTail = timer;
    ExeTimerProc proc = timer->proc;  // the record may be freed once we leave the lock
    CritSectLeave(&sys.lock);
    // The timer thread frees deleted timers before it runs anything else.
    sys.wake.Set();
    if (!(flags & EXE_TIMER_DELETE_WAIT))
        return;
    ASSERTMSG(ExeCanWait(), "AssertCanWait");
    // A procedure that deletes its own timer cannot wait for itself.
    if (sys.threadId.load() == (unsigned long)pthread_self() && sys.running)
        return;
    if (sys.runningProc.load() != proc)
        return;
    sys.deleteWaiters.fetch_add(1);
    // Procedures are compared, not timers, so this also waits for another timer that shares the
    // procedure. A caller holding a lock the procedure needs would wait forever.
    while (sys.runningProc.load() == proc)
        ExeSleep(1);
    sys.deleteWaiters.fetch_sub(1);
}

uint32_t ExeTimerDeleteWaiters() {
    return Timers().deleteWaiters.load();
}

void ExeTimerWake() {
    Timers().wake.Set();
}

void ExeTimerDestroy(uint32_t timeoutMs) {
    TimerSystem &sys = Timers();
    // Cleared before the wake, so the woken thread sees it and leaves its loop.
    sys.running = false;
    if (sys.thread) {
        sys.wake.Set();
        ExeThreadWait(sys.thread, timeoutMs);
        ExeThreadCloseHandle(sys.thread);
        sys.thread = nullptr;
        sys.threadId = 0;
    }
    CritSectEnter(&sys.lock);
    // The thread can end without another look at the list. Freeing these records also unlinks them
    // from the queue, so this must come before the check that no timer remains.
    while (ExeTimer *dead = sys.deleteHead) {
        sys.deleteHead = dead->deleteNext;
        FreeTimer(dead);
    }
    sys.deleteTail = nullptr;
    ASSERTMSG(!sys.queue.Count(), "!s_timerProcs.Root()");
    ASSERTMSG(!ExeIdleProcCount(), "!s_idleProcs.Count()");
    CritSectLeave(&sys.lock);
}
