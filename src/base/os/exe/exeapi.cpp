#include "base/os/exe/exeapi.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeint.h"
#include "base/os/exe/exetask.h"
#include "base/os/exe/exethread.h"
#include "base/os/exe/exetime.h"
#include "base/os/oslock.h"
#include "base/os/osmem.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {
// The workers wait on the destroy and signal events together; the main
// thread alone on the shutdown event.
ExeEventGroup &WorkerEvents() {
    return ExeStatic<ExeEventGroup>();
}

struct ShutdownGroup : ExeEventGroup {};
ExeEventGroup &ShutdownEvents() {
    return ExeStatic<ShutdownGroup>();
}

struct Executive {
    CRITICAL_SECTION initLock;
    CRITICAL_SECTION idleLock;
    ExeIdleProc *idleProcs = nullptr;
    uint32_t idleCount = 0;
    uint32_t idleAlloc = 0;
    HExeThread workers[2] = {};
    bool exitRegistered = false;
};

Executive &Exe() {
    return ExeStatic<Executive>();
}

constinit ExeGroupEvent s_destroyEvent{WorkerEvents, true, false};     // stops the workers
constinit ExeGroupEvent s_signalEvent{WorkerEvents, false, false};     // wakes one worker
constinit ExeGroupEvent s_shutdownEvent{ShutdownEvents, true, false};  // ends the main thread's wait

std::atomic<int32_t> s_idleToken{-1};
// Bumped by every wake, so the token holder can tell that a wake (a new
// procedure, new work for one) came while its procedures ran.
std::atomic<uint32_t> s_wakeGeneration{0};
std::atomic<uint32_t> s_perf[NUM_IOPERF_COUNTERS];
thread_local uint32_t s_tlsFailWaitCall = 0;
std::atomic<const ExeSocketHooks *> s_sockHooks{nullptr};
std::atomic<ExeLookupDestroyProc> s_lookupDestroy{nullptr};
std::atomic<OsHideTopmostWindowProc> s_hideTopmost{nullptr};

// True when destroy ended the wait.
bool WorkerWait(uint32_t ms) {
    ExeGroupEvent *const events[] = {&s_destroyEvent, &s_signalEvent};
    return ExeGroupEventWaitAny(events, ms ? 2 : 1, ms) == 0;
}

uint32_t RunIdleProcs(uint32_t now, uint32_t worker) {
    Executive &exe = Exe();
    PropContextSet(nullptr);
    // Procedures run from a copy, without the lock, so they may register and
    // unregister procedures themselves.
    ExeIdleProc copy[64];
    ExeIdleProc *procs = copy;
    CritSectEnter(&exe.idleLock);
    uint32_t count = exe.idleCount;
    if (count > 64)
        procs = static_cast<ExeIdleProc *>(MEMALLOC(count * sizeof(ExeIdleProc)));
    for (uint32_t i = 0; i < count; ++i)
        procs[i] = exe.idleProcs[i];
    CritSectLeave(&exe.idleLock);

    s_tlsFailWaitCall = 0;
    uint32_t ms = EXE_IDLE_NO_NEED;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t result = procs[i](now, worker);
        if (result < ms)
            ms = result;
    }
    s_tlsFailWaitCall = 1;
    PropContextSet(nullptr);
    if (procs != copy)
        MemFree(procs);
    return ms;
}

uint32_t WorkerProc(ExeThread *thread) {
    uint32_t worker = uint32_t(reinterpret_cast<uintptr_t>(thread->arg)) + 1;
    ExePreciseClock clock;
    ExePreciseClockInit(&clock);
    bool holdsToken = false;
    for (;;) {
        uint32_t ms = EXE_INFINITE;
        bool runTasks = true;
        if (!holdsToken) {
            // Taken by exchange from -1 rather than increment and undo: the
            // undo's transient lets both workers miss a free token and sleep.
            int32_t free = -1;
            holdsToken = s_idleToken.compare_exchange_strong(free, 0);
        }
        if (holdsToken) {
            uint32_t generation = s_wakeGeneration.load();
            ms = RunIdleProcs(ExePreciseClockRead(&clock), worker);
            if (ms) {
                s_idleToken.fetch_sub(1);
                holdsToken = false;
                // A wake that came while these ran may have been taken by the
                // other worker, which found the token held: look again.
                if (s_wakeGeneration.load() != generation)
                    ms = 0;
            } else {
                // Keep the token and poll the procedures again; tasks are
                // left to the other worker.
                runTasks = false;
            }
        }
        if (runTasks && ExeTaskRunNext())
            ms = 0;
        else if (!runTasks && ExeTaskHasPending())
            ExeSignalWorker();  // the wake we took was meant for a task: pass it on
        if (WorkerWait(ms))
            break;
    }
    // A worker that stops while holding the token hands it back, so workers
    // started later can take it.
    if (holdsToken)
        s_idleToken.fetch_sub(1);
    return 0;
}

void StartWorkers() {
    Executive &exe = Exe();
    ExeTaskSetDestroying(false);
    if (!exe.workers[0] && !exe.workers[1]) {
        // A fresh start forgets an earlier run's stop. Later calls (every file,
        // socket and idle operation makes one) leave a pending shutdown
        // request alone, so a request is never lost to them.
        ExeGroupEventReset(&s_destroyEvent);
        ExeGroupEventReset(&s_shutdownEvent);
    }
    for (uintptr_t i = 0; i < 2; ++i) {
        if (!exe.workers[i])
            exe.workers[i] = ExeThreadCreate(WorkerProc, reinterpret_cast<void *>(i), u"W9xWorker");
    }
}

void AtExitDestroy() {
    ExeDestroyAll();
}

void NotImplemented() {
    ErrAssert("Not implemented", __FILE__, __LINE__);
}

uint32_t ReturnTrue() {
    return 1;
}

uint32_t ReturnFalse() {
    return 0;
}

void Ignore() {
}

bool IsHookSlot(uint32_t slot) {
    return (slot >= EXE_API_FILE_ALLOC && slot <= EXE_API_FILE_FLUSH) || slot == EXE_API_FILE_BARRIER ||
           slot == EXE_API_FILE_SET_TIME || (slot >= EXE_API_SOCK_FIRST && slot <= EXE_API_SOCK_LAST) ||
           slot == EXE_API_SOCK_SET_OPT;
}

// The operation table. Constant-initialised, so modules may fill their slots
// from static initialisers in any order.
std::atomic<ExeApiProc> s_api[EXE_API_NUM_SLOTS] = {
    reinterpret_cast<ExeApiProc>(ExeRequestShutdown),
    reinterpret_cast<ExeApiProc>(ExeWaitForShutdown),
    reinterpret_cast<ExeApiProc>(StartWorkers),
    reinterpret_cast<ExeApiProc>(ExeDestroy),
    reinterpret_cast<ExeApiProc>(ExeSleep),
    NotImplemented,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 6-13
    reinterpret_cast<ExeApiProc>(ReturnTrue),
    reinterpret_cast<ExeApiProc>(ExeTaskWait),
    nullptr, nullptr,                                                        // 16-17
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,           // 18-24
    Ignore,
    nullptr,                                                                 // 26
    reinterpret_cast<ExeApiProc>(ReturnFalse),
    Ignore,
    Ignore,
};
}  // namespace

void ExeApiSetSlot(ExeApiSlot slot, ExeApiProc proc) {
    ASSERT(slot < EXE_API_NUM_SLOTS && IsHookSlot(slot));
    s_api[slot] = proc;
}

ExeApiProc ExeApiGetSlot(ExeApiSlot slot) {
    ASSERT(slot < EXE_API_NUM_SLOTS);
    ExeApiProc proc = s_api[slot].load();
    ASSERTMSG(proc, "Not implemented");
    return proc;
}

void ExeRequestShutdown() {
    ExeGroupEventSet(&s_shutdownEvent);
}

void ExeWaitForShutdown() {
    ExeSignalWorker();
    ExeGroupEvent *const shutdown = &s_shutdownEvent;
    ExeGroupEventWaitAny(&shutdown, 1, EXE_INFINITE);
}

void ExeSleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ExeSignalWorker() {
    ++s_wakeGeneration;
    ExeGroupEventSet(&s_signalEvent);
}

void ExeInitialize() {
    Executive &exe = Exe();
    CritSectEnter(&exe.initLock);
    if (!exe.exitRegistered) {
        exe.exitRegistered = true;
        atexit(AtExitDestroy);
    }
    ExeApiGet<void (*)()>(EXE_API_INITIALIZE)();
    CritSectLeave(&exe.initLock);
}

void ExeDestroy(uint32_t timeoutMs) {
    Executive &exe = Exe();
    // Queued work runs to its end first. The start-up lock is not held while
    // it does: a task may itself start a file operation, which initialises.
    for (;;) {
        ExeTaskLock();
        if (ExeTaskListsEmpty())
            break;
        ExeTaskUnlock();
        ExeSleep(10);
    }
    ExeTaskSetDestroying(true);
    ExeTaskUnlock();
    CritSectEnter(&exe.initLock);
    ExeGroupEventSet(&s_destroyEvent);
    for (int i = 1; i >= 0; --i) {
        if (exe.workers[i]) {
            ExeThreadWait(exe.workers[i], timeoutMs);
            ExeThreadCloseHandle(exe.workers[i]);
            exe.workers[i] = nullptr;
        }
    }
    if (const ExeSocketHooks *hooks = s_sockHooks.load(); hooks && hooks->shutdown)
        hooks->shutdown();
    CritSectLeave(&exe.initLock);
}

void ExeDestroyAll() {
    const ExeSocketHooks *hooks = s_sockHooks.load();
    ASSERTMSG(!(hooks && hooks->hasNotifyProcs && hooks->hasNotifyProcs()), "NotifyProc");
    ExeDestroy(EXE_INFINITE);
    ExeTimerDestroy(EXE_INFINITE);
    if (ExeLookupDestroyProc lookup = s_lookupDestroy.load())
        lookup(EXE_INFINITE);
    ExeWatchdogStop(EXE_INFINITE);
}

void ExeRegisterIdleProc(ExeIdleProc proc) {
    ASSERT(proc);
    ExeInitialize();
    Executive &exe = Exe();
    CritSectEnter(&exe.idleLock);
    if (exe.idleCount == exe.idleAlloc) {
        uint32_t alloc = exe.idleAlloc ? exe.idleAlloc * 2 : 8;
        exe.idleProcs = static_cast<ExeIdleProc *>(MEMREALLOC(exe.idleProcs, alloc * sizeof(ExeIdleProc)));
        exe.idleAlloc = alloc;
    }
    exe.idleProcs[exe.idleCount++] = proc;
    CritSectLeave(&exe.idleLock);
    // A worker may be asleep without limit; let it look at the new procedure.
    ExeSignalWorker();
}

void ExeUnregisterIdleProc(ExeIdleProc proc) {
    Executive &exe = Exe();
    CritSectEnter(&exe.idleLock);
    for (uint32_t i = 0; i < exe.idleCount; ++i) {
        if (exe.idleProcs[i] == proc) {
            exe.idleProcs[i] = exe.idleProcs[--exe.idleCount];
            break;
        }
    }
    CritSectLeave(&exe.idleLock);
}

uint32_t ExeIdleProcCount() {
    Executive &exe = Exe();
    CritSectEnter(&exe.idleLock);
    uint32_t count = exe.idleCount;
    CritSectLeave(&exe.idleLock);
    return count;
}

bool ExeCanWait() {
    return s_tlsFailWaitCall == 0;
}

void ExeSetFailWaitCall(uint32_t value) {
    s_tlsFailWaitCall = value;
}

uint32_t ExeGetFailWaitCall() {
    return s_tlsFailWaitCall;
}

uint32_t ExeGetPerfCounter(uint32_t id) {
    ASSERTMSG(id < NUM_IOPERF_COUNTERS, "id < NUM_IOPERF_COUNTERS");
    return s_perf[id].load();
}

void ExePerfCounterAdd(uint32_t id, int32_t delta) {
    ASSERTMSG(id < NUM_IOPERF_COUNTERS, "id < NUM_IOPERF_COUNTERS");
    s_perf[id].fetch_add(uint32_t(delta));
}

void ExeSetSockHooks(const ExeSocketHooks *hooks) {
    s_sockHooks = hooks;
}

void ExeSetLookupDestroy(ExeLookupDestroyProc proc) {
    s_lookupDestroy = proc;
}

void OsSetHideTopmostWindowProc(OsHideTopmostWindowProc proc) {
    s_hideTopmost = proc;
}

void OsHideTopmostWindow() {
    if (OsHideTopmostWindowProc proc = s_hideTopmost.load())
        proc();
}
