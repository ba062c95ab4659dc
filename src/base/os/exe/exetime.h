// The executive's clocks. Every millisecond time of the system comes from
// ExeTimeGetMs, which starts close to a 32-bit wrap: compare by signed difference.
#pragma once
#include <cstdint>

uint32_t ExeTimeGetMs();
// System time as 100-ns units since 1601-01-01 UTC.
uint64_t ExeTimeGetFileTime();

// Where every clock reads its time. Tests install their own record to drive
// time (across the 32-bit wrap, or a counter that disagrees with the
// millisecond tick); null fields fall back to the system.
struct ExeClock {
    uint32_t (*tickMs)();         // raw millisecond tick, wraps at 2^32
    uint64_t (*counter)();        // high-resolution counter
    uint64_t (*counterFreq)();    // counter units per second
    uint64_t (*fileTime)();       // 100-ns units since 1601-01-01 UTC
};
// Installs a clock (null restores the system clock). The millisecond offset is
// fixed again at the next ExeTimeGetMs.
void ExeTimeSetClock(const ExeClock *clock);
// Fixes the millisecond offset outright (0: fix it from the next reading).
void ExeTimeSetOffset(uint32_t offset);

// Smooths the high-resolution counter against the millisecond clock; one per
// worker thread, never shared.
struct ExePreciseClock {
    uint64_t freq;
    uint64_t counterBase;
    uint32_t msBase;
    uint32_t last;
};
void ExePreciseClockInit(ExePreciseClock *clock);
uint32_t ExePreciseClockRead(ExePreciseClock *clock);
