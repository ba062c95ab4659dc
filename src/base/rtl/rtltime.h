// One view of "now": 32-bit millisecond ticks (compare by signed
// difference), absolute times in 100-ns units since 1601-01-01 UTC, and
// seconds or minutes since 2001-01-01 UTC. Inside an event context, once
// context time is on, readers get the context's recorded dispatch time.
#pragma once
#include <cstdint>

// 2001-01-01 00:00:00 UTC as an absolute time.
inline constexpr uint64_t TIME_EPOCH_FILETIME = 0x01C07385C89DC000ull;
inline constexpr uint32_t TIME_EPOCH_MINUTES = 210379680;

enum TimeUnit : uint32_t {
    TIME_UNIT_SECONDS,
    TIME_UNIT_MINUTES,
    TIME_UNIT_HOURS,
    TIME_UNIT_DAYS,
    TIME_UNIT_WEEKS,
    TIME_UNIT_MONTHS,
    TIME_UNIT_YEARS,
};

struct SimpleElapsedDesc {
    uint32_t timeUnit;
    uint32_t count;
};

// Per-context record kept in property slot 1.
struct TimeContext {
    uint64_t realTime;  // 0 until the scheduler sets it
    uint32_t ms;
    uint32_t spare;
};

uint32_t TimeGetMs();
uint32_t TimeGetSystemMs();
uint64_t TimeGetFileTime();
uint32_t TimeGetSeconds();
uint32_t TimeGetMinutes();
uint64_t TimeFileTimeToSeconds(uint64_t fileTime);
uint64_t TimeSecondsToFileTime(uint64_t seconds);
void TimeGetSimpleElapsedDesc(uint32_t seconds, SimpleElapsedDesc *desc);

void TimeSetContext(uint64_t realTime, uint32_t ms);
// Advances the current context's record; returns the new tick.
uint32_t TimeAdvanceContext(uint32_t ms);
void TimeSetModeContext();
void TimeSetModeSystem();
