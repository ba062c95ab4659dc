// Packed server times, file times as dates, the user's clock format and the
// precise counter.
#pragma once
#include <cstdint>

struct OsTimeDesc {
    uint32_t year;
    uint32_t month;      // 1-12
    uint32_t day;        // 1-31
    uint32_t dayOfWeek;  // 0 = Sunday
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
};

enum : unsigned {
    OS_TIME_24HOUR = 1,
    OS_TIME_12HOUR = 2,
    OS_TIME_2DIGIT_HOUR = 4,
};

uint64_t OsTimeFromPacked(uint32_t packed);
bool OsTimeToDesc(uint64_t fileTime, OsTimeDesc *desc);
// The UTC file time of {year, month, day, hour, minute, second} (the day of
// the week is not read); 0 when the date is not a valid one from 1601 on.
uint64_t OsTimeFromDesc(const OsTimeDesc *desc);
bool OsTimeToLocalDesc(uint64_t fileTime, OsTimeDesc *desc);
unsigned OsTimeGetLocaleFormat();
// The flags for a clock pattern written with H, h, m, s and t.
unsigned OsTimeFormatFlags(const char16_t *pattern);
uint64_t OsTimeGetCounter();
uint64_t OsTimeGetCounterFrequency();
uint64_t OsTimeCounterToMicroseconds(uint64_t ticks);
uint32_t OsTimeCounterToMilliseconds(uint64_t ticks);
