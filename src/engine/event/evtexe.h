// The executive services the event system stands on. The defaults are the
// process's own; tests put in a fake that drives time.
#pragma once
#include <cstdint>

using EventIdleProc = uint32_t (*)(uint32_t nowMs, uint32_t worker);

struct EventExecutive {
    void (*registerIdle)(EventIdleProc proc);
    void (*unregisterIdle)(EventIdleProc proc);
    void (*requestShutdown)();
    void (*sleep)(uint32_t ms);
    void (*signalWorker)();     // a context became due; may be null
    uint32_t (*systemMs)();     // the executive's millisecond clock
    uint64_t (*preciseUs)();    // precise clock, microseconds
    uint64_t (*fileTime)();     // system time, 100 ns since 1601
    void (*startReports)();     // crash reports and the hang watch; may be null
    // The scheduler's wait between paced runs: up to us microseconds, ended
    // early by wake (a context became due, the quit). Either may be null: the
    // scheduler then sleeps in whole ms, or nothing is woken.
    void (*wait)(uint32_t us);
    void (*wake)();
};

// Null restores the defaults.
void EventSetExecutive(const EventExecutive *executive);
const EventExecutive &EventGetExecutive();
