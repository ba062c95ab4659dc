// "Check Deadlock" reports: every listed thread is stopped, its registers,
// code, trace and stack are written, and all are let go again; the process
// goes on. A hang watch reports a thread whose unit of work overruns.
#pragma once
#include <cstdint>
#include <sys/types.h>

struct ErrThreadInfo {
    pid_t tid;
    const char16_t *name;
};

// Writes the report of the given threads (the calling thread is left out)
// to "Morvayne.log"; stuckName, when given, names the thread that stopped
// making progress.
void ErrDeadlockReport(const ErrThreadInfo *threads, uint32_t count, const char16_t *stuckName);

// The report of the executive's thread list; the watchdog calls it with the
// list lock held.
void ErrDeadlockReportThreadList();

// A thread that runs units of work which must end in time marks each unit;
// the watch looks every periodMs and writes one report for each unit that
// has run longer than limitMs.
void ErrHangWatchStart(uint32_t limitMs, uint32_t periodMs);
void ErrHangWatchStop();
void ErrHangWatchEnter(const char16_t *name);
void ErrHangWatchLeave();
// A modal loop inside one unit (the start-up update's window, which pumps
// its own messages for as long as the update takes) says it still turns:
// the unit's clock starts again.
void ErrHangWatchAlive();
// Reports written by the watch since it started.
uint32_t ErrHangWatchReports();
// Times the watch has looked since it started.
uint32_t ErrHangWatchPasses();
// Whether a unit last marked at sinceMs has overrun limitMs at nowMs. A mark
// newer than the watch's clock reading (the thread turned while the watch
// was between reading its clock and the mark) is no overrun.
bool ErrHangWatchOverdue(uint64_t nowMs, uint64_t sinceMs, uint32_t limitMs);
