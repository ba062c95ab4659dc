/*
 * Answers what time it is, either from the system clocks or from a record kept in the current
 * property context. A process-wide mode selects the source, and a thread without a record gets the
 * system clocks in any mode. A record must be given its time once through TimeSetContext before it
 * is read or advanced.
 */
#include "base/rtl/rtltime.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exetime.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlprop.h"

#include <atomic>

namespace {

enum : uint32_t { TIME_MODE_START, TIME_MODE_CONTEXT, TIME_MODE_SYSTEM };

std::atomic<uint32_t> s_mode{TIME_MODE_START};

// The record context time reads from, or null for the system clocks.
TimeContext *ContextTime() {
    // The start mode behaves like system mode. Relaxed order is enough because no other data is
    // published through the flag.
    if (s_mode.load(std::memory_order_relaxed) != TIME_MODE_CONTEXT)
        return nullptr;
    auto *context = static_cast<TimeContext *>(PropGetValue(PROP_SLOT_TIME));
    if (context)
        ASSERT(context->realTime);
    return context;
}

TimeContext *CurrentRecord() {
    auto *context = static_cast<TimeContext *>(PropGetValue(PROP_SLOT_TIME));
    ASSERT(context);
    return context;
}

}  // namespace

void *TimeContextCreate() {
    // Zeroed memory matters: realTime 0 is the mark for a record not yet set.
    return MEMALLOCZ(sizeof(TimeContext));
}

void TimeContextDestroy(void *value) {
    MemFree(value);
}

uint32_t TimeGetMs() {
    if (TimeContext *context = ContextTime())
        return context->ms;
    return ExeTimeGetMs();
}

uint32_t TimeGetSystemMs() {
    return ExeTimeGetMs();
}

uint64_t TimeGetFileTime() {
    if (TimeContext *context = ContextTime())
        return context->realTime;
    return ExeTimeGetFileTime();
}

uint32_t TimeGetSeconds() {
    return uint32_t(TimeFileTimeToSeconds(TimeGetFileTime()));
}

uint32_t TimeGetMinutes() {
    // 600000000 units of 100 ns make a minute. The epoch falls on a whole minute, so subtracting
    // after the division loses nothing.
    return uint32_t(TimeGetFileTime() / 600000000ull - TIME_EPOCH_MINUTES);
}

uint64_t TimeFileTimeToSeconds(uint64_t fileTime) {
    // Unsigned arithmetic: the time must not lie before the epoch.
    return (fileTime - TIME_EPOCH_FILETIME) / 10000000ull;
}

uint64_t TimeSecondsToFileTime(uint64_t seconds) {
    return seconds * 10000000ull + TIME_EPOCH_FILETIME;
}

void TimeGetSimpleElapsedDesc(uint32_t seconds, SimpleElapsedDesc *desc) {
    // A year is 365.2422 days, a month a twelfth of it.
    static const uint32_t kUnitSeconds[] = {1, 60, 3600, 86400, 604800, 2629744, 31556926};
    uint32_t unit = TIME_UNIT_YEARS;
    // Stops at seconds, so 0 gives 0 seconds. 90000 stops at days and gives 90000 / 86400 = 1.
    while (unit && seconds < kUnitSeconds[unit])
        --unit;
    desc->timeUnit = unit;
    desc->count = seconds / kUnitSeconds[unit];
}

void TimeSetContext(uint64_t realTime, uint32_t ms) {
    ASSERT(realTime);
    TimeContext *context = CurrentRecord();
    ASSERT(!context->realTime);
    context->realTime = realTime;
    context->ms = ms;
}

uint32_t TimeAdvanceContext(uint32_t ms) {
    TimeContext *context = CurrentRecord();
    ASSERT(context->realTime);
    // A millisecond is 10000 units. The tick may wrap at 32 bits while the absolute time runs on.
    context->realTime += uint64_t(ms) * 10000ull;
    context->ms += ms;
    return context->ms;
}

void TimeSetModeContext() {
    s_mode = TIME_MODE_CONTEXT;
}

void TimeSetModeSystem() {
    s_mode = TIME_MODE_SYSTEM;
}
