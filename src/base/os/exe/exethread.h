// Named threads of the executive, kept in one list so the deadlock report can
// name every one of them, and the watchdog that writes that report.
#pragma once
#include <cstdint>

struct ExeThread;
struct ExeThreadHandle;
// A thread handle; the creator owns it and closes it (ExeWaitAndCloseHandle,
// or ExeThreadCloseHandle to let the thread run on unobserved).
using HExeThread = ExeThreadHandle *;
using ExeThreadProc = uint32_t (*)(ExeThread *thread);

// One record per thread created through ExeThreadCreate, listed from just
// before the thread runs until its procedure has returned.
struct ExeThread {
    ExeThread *next;
    ExeThread *prev;
    ExeThreadProc proc;
    void *arg;
    int32_t osThreadId;          // -1 until the thread runs
    unsigned long pthreadId;
    char16_t name[16];           // at most 15 characters and a terminator
};

// Starts a named thread calling proc(record); never fails (failure is fatal).
HExeThread ExeThreadCreate(ExeThreadProc proc, void *arg, const char16_t *name);
// Waits up to ms (0xFFFFFFFF: no limit) for the thread to end; true when it has.
bool ExeThreadWait(HExeThread thread, uint32_t ms);
void ExeThreadCloseHandle(HExeThread thread);
void ExeWaitAndCloseHandle(HExeThread thread);
// Threads created here that have started and not yet left the list.
uint32_t ExeThreadLiveCount();

// The thread list; walk it only between Lock and Unlock (the lock is recursive).
void ExeThreadListLock();
void ExeThreadListUnlock();
const ExeThread *ExeThreadListFirst();
const ExeThread *ExeThreadListNext(const ExeThread *thread);

// Watchdog flags: bit 0 enables the key-chord report.
inline constexpr uint32_t EXE_WATCHDOG_CHORD_REPORT = 1;
void ExeWatchdogStart(uint32_t setBits, uint32_t clearBits);
// Stops the watchdog, then waits up to 10 s for listed threads to end and
// reports those that did not ("Deadlock on shutdown").
void ExeWatchdogStop(uint32_t timeoutMs);

// Writes the "Check Deadlock" report of the thread list; called with the list
// lock held. The crash reporter installs it; none means no report.
using ExeDeadlockReportProc = void (*)();
void ExeSetDeadlockReporter(ExeDeadlockReportProc proc);
// True while the report chord (D, L, Alt, Shift, Control) is held; the input
// layer installs it. None means the chord is never held.
using ExeChordHeldProc = bool (*)();
void ExeSetWatchdogChordProc(ExeChordHeldProc proc);
// How long the watchdog sleeps between looks (5000 ms unless changed), and how
// long its stop waits for listed threads to end (10000 ms unless changed).
void ExeWatchdogSetPeriod(uint32_t ms);
void ExeWatchdogSetExitWait(uint32_t ms);
// Looks the watchdog has finished since the process started; tests wait on it
// to know that a pass has seen a change of the flags.
uint32_t ExeWatchdogPassCount();
