// The executive: its operation table, the two worker threads with the idle
// procedures they run, shutdown, sleep and performance counters.
#pragma once
#include <cstdint>

// Slots of the operation table. The file and socket slots are empty until the
// asynchronous file and socket modules fill them with ExeApiSetSlot.
enum ExeApiSlot : uint32_t {
    EXE_API_REQUEST_SHUTDOWN = 0,
    EXE_API_WAIT_FOR_SHUTDOWN = 1,
    EXE_API_INITIALIZE = 2,
    EXE_API_DESTROY = 3,
    EXE_API_SLEEP = 4,
    EXE_API_NOT_IMPLEMENTED = 5,
    EXE_API_FILE_ALLOC = 6,
    EXE_API_FILE_7 = 7,
    EXE_API_FILE_OPEN = 8,
    EXE_API_FILE_OPEN_EX = 9,
    EXE_API_FILE_CLOSE = 10,  // sets the size, then drops the caller's reference
    EXE_API_FILE_READ = 11,
    EXE_API_FILE_WRITE = 12,
    EXE_API_FILE_FLUSH = 13,
    EXE_API_TRUE = 14,
    EXE_API_TASK_WAIT = 15,
    EXE_API_FILE_BARRIER = 16,
    EXE_API_FILE_SET_TIME = 17,
    EXE_API_SOCK_FIRST = 18,  // 18-24 and 26: socket operations
    EXE_API_SOCK_LAST = 24,
    EXE_API_NOP_25 = 25,
    EXE_API_SOCK_SET_OPT = 26,
    EXE_API_FALSE = 27,
    EXE_API_NOP_28 = 28,
    EXE_API_NOP_29 = 29,
    EXE_API_NUM_SLOTS = 30,
};

using ExeApiProc = void (*)();
// Fills a file or socket slot (any other slot asserts). The owner casts its
// procedure to ExeApiProc and callers cast it back to the same type.
void ExeApiSetSlot(ExeApiSlot slot, ExeApiProc proc);
// The procedure in a slot; an empty slot fails the assertion "Not implemented".
ExeApiProc ExeApiGetSlot(ExeApiSlot slot);
template <class Proc>
Proc ExeApiGet(ExeApiSlot slot) {
    return reinterpret_cast<Proc>(ExeApiGetSlot(slot));
}

// These three do not start the executive.
void ExeRequestShutdown();
// Wakes one worker, then blocks until ExeRequestShutdown.
void ExeWaitForShutdown();
void ExeSleep(uint32_t ms);

// Starts the executive (events and both "W9xWorker" threads) once; the first
// call also arranges its orderly stop at process exit. Idempotent.
void ExeInitialize();
// Waits until no task is pending or running, then stops the workers, each
// given up to timeoutMs (0xFFFFFFFF: no limit). ExeInitialize starts them again.
void ExeDestroy(uint32_t timeoutMs);
// The process-exit stop: workers, timers, lookups, watchdog, all without limit.
void ExeDestroyAll();
// Wakes one worker that waits for work (an idle procedure has new work).
void ExeSignalWorker();

// An idle procedure gets the worker's precise time in ms and the worker number
// (1 or 2) and returns the ms until it needs to run again: 0 = at once,
// 0xFFFFFFFF = not until something wakes a worker.
using ExeIdleProc = uint32_t (*)(uint32_t nowMs, uint32_t worker);
inline constexpr uint32_t EXE_IDLE_NO_NEED = 0xFFFFFFFF;
void ExeRegisterIdleProc(ExeIdleProc proc);
void ExeUnregisterIdleProc(ExeIdleProc proc);

// False on a thread that must not block on another executive thread (a worker
// outside its idle procedures).
bool ExeCanWait();

// Performance counters, ids 2 to 16.
inline constexpr uint32_t NUM_IOPERF_COUNTERS = 17;
inline constexpr uint32_t EXE_PERF_THREADS_STARTED = 2;
uint32_t ExeGetPerfCounter(uint32_t id);
void ExePerfCounterAdd(uint32_t id, int32_t delta);

// Modules that join the executive's stop at process exit.
struct ExeSocketHooks {
    bool (*hasNotifyProcs)();  // true while a socket still has its notify procedure
    void (*shutdown)();        // stops the socket thread
};
void ExeSetSockHooks(const ExeSocketHooks *hooks);
using ExeLookupDestroyProc = void (*)(uint32_t timeoutMs);
void ExeSetLookupDestroy(ExeLookupDestroyProc proc);

// Hides a topmost pop-up window so a message box shown next is not covered by
// it; the window layer installs the procedure (none: nothing to hide). Called
// by the memory error path and the crash report.
using OsHideTopmostWindowProc = void (*)();
void OsSetHideTopmostWindowProc(OsHideTopmostWindowProc proc);
void OsHideTopmostWindow();
