// Temporary definitions of calls another helper owns; removed at merge.
#include "ui/account/actdefs.h"

// Returns 100-nanosecond ticks since 1601-01-01, or 0 for a date or time out of range. The first
// instant of 1601 also gives 0.
uint64_t OsTimeFromDesc(const OsTimeDesc &d) {
    const OsTimeDesc *desc = &d;
    static const uint32_t s_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const uint32_t y = desc->year, m = desc->month;
    if (y < 1601 || y > 30827 || m < 1 || m > 12 || desc->day < 1 || desc->hour > 23 || desc->minute > 59 ||
        desc->second > 59)
        return 0;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (desc->day > s_days[m - 1] + (m == 2 && leap))
        return 0;
    // Days from 1 March of year 0, then from 1601-01-01.
    const int64_t yy = int64_t(y) - (m <= 2);
    // Years start in March so that the leap day comes last. For 1601-01-01, yy is 1600, era 4, yoe
    // 0 and doy 306, so days is 584388 + 306 - 584694 = 0.
    const int64_t era = yy / 400, yoe = yy - era * 400;
    const int64_t doy = (153 * (int64_t(m) + (m > 2 ? -3 : 9)) + 2) / 5 + desc->day - 1;
    const int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 584694;
    const int64_t seconds = days * 86400 + int64_t(desc->hour) * 3600 + desc->minute * 60 + desc->second;
    return uint64_t(seconds) * 10000000ull;
}
