/*
 * Converts packed times and 100-ns file times counted from 1601 into calendar fields and back,
 * reads the user's clock style from the locale, and offers a monotonic 10 MHz counter. File times
 * pass through Unix seconds on the way to a date, while the way back is computed directly from the
 * calendar. The locale's format is first rewritten as an H/h/m/s/t pattern, so both format
 * functions share one set of rules.
 */
#include "base/os/ostime.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osshell.h"

#include <langinfo.h>

#include <clocale>
#include <ctime>
#include <string>

// 100-ns units per day and minute; days from 1601-01-01 to 1900-01-01 and
// seconds from 1601-01-01 to 1970-01-01.
static constexpr uint64_t kDay = 864000000000ull;
static constexpr uint64_t kMinute = 600000000ull;
static constexpr uint64_t k1900 = 94354848000000000ull;
static constexpr uint64_t kUnixEpochSeconds = 11644473600ull;

// The low 16 bits count days from 1900-01-01 and the high 16 bits count minutes: 0x003C0001 is one
// day and 60 minutes, so 1900-01-02 01:00.
uint64_t OsTimeFromPacked(uint32_t packed) {
    return uint64_t(packed & 0xFFFF) * kDay + uint64_t(packed >> 16) * kMinute + k1900;
}

static bool ToDesc(uint64_t fileTime, OsTimeDesc *desc, bool local) {
    ASSERTMSG(desc, "desc");
    // Fractions of a second are dropped here. The subtraction is signed because dates before 1970
    // give negative Unix seconds.
    int64_t seconds = int64_t(fileTime / 10000000ull) - int64_t(kUnixEpochSeconds);
    time_t t = time_t(seconds);
    tm parts{};
    // On failure desc is left untouched.
    if (!(local ? localtime_r(&t, &parts) : gmtime_r(&t, &parts)))
        return false;
    desc->year = uint32_t(parts.tm_year + 1900);
    desc->month = uint32_t(parts.tm_mon + 1);
    desc->day = uint32_t(parts.tm_mday);
    desc->dayOfWeek = uint32_t(parts.tm_wday);
    desc->hour = uint32_t(parts.tm_hour);
    desc->minute = uint32_t(parts.tm_min);
    desc->second = uint32_t(parts.tm_sec);
    return true;
}

bool OsTimeToDesc(uint64_t fileTime, OsTimeDesc *desc) { return ToDesc(fileTime, desc, false); }
bool OsTimeToLocalDesc(uint64_t fileTime, OsTimeDesc *desc) { return ToDesc(fileTime, desc, true); }

uint64_t OsTimeFromDesc(const OsTimeDesc *desc) {
    const OsTimeDesc &d = *desc;
    static const uint8_t s_monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A refused date returns 0, which is also the value of 1601-01-01 00:00:00. The upper year
    // keeps the result within 64 bits.
    if (d.year < 1601 || d.year > 30827 || d.month < 1 || d.month > 12 || d.hour > 23 || d.minute > 59 ||
        d.second > 59)
        return 0;
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    const uint32_t monthDays = s_monthDays[d.month - 1] + (d.month == 2 && leap ? 1 : 0);
    if (d.day < 1 || d.day > monthDays)
        return 0;
    // Days since 1601-01-01 by the civil-calendar count (years from March).
    const uint64_t y = d.year - (d.month <= 2 ? 1 : 0);
    // March is month 0 and February month 11, which puts the leap day at the end of the year. (153
    // * m + 2) / 5 gives the days before month m: 31 for April, 61 for May.
    const uint64_t m = d.month <= 2 ? d.month + 9 : d.month - 3;
    const uint64_t daysSince0 = 365 * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + (d.day - 1);
    // The same count for 1601-01-01 (y 1600, m 10, day 1).
    const uint64_t epoch = 365 * 1600ull + 400 - 16 + 4 + (153 * 10 + 2) / 5;
    // For 1970-01-01 the counts are 719468 and 584694; the difference of 134774 days is
    // 11644473600 seconds, equal to kUnixEpochSeconds.
    const uint64_t seconds = (daysSince0 - epoch) * 86400 + d.hour * 3600ull + d.minute * 60ull + d.second;
    return seconds * 10000000ull;
}

unsigned OsTimeFormatFlags(const char16_t *pattern) {
    std::u16string p = pattern ? pattern : u"";
    unsigned flags = 0;
    // Writing i + 1 < size keeps an empty pattern from wrapping below zero.
    for (size_t i = 0; i + 1 < p.size(); ++i)
        if ((p[i] == u'h' || p[i] == u'H') && (p[i + 1] == u'h' || p[i + 1] == u'H'))
            flags |= OS_TIME_2DIGIT_HOUR;
    // An H outranks any t. "HH:mm" gives 24-hour with two digits, "h:mm tt" gives 12-hour, and
    // "h:mm" sets no flag.
    if (p.find(u'H') != std::u16string::npos)
        flags |= OS_TIME_24HOUR;
    else if (p.find(u't') != std::u16string::npos)
        flags |= OS_TIME_12HOUR;
    return flags;
}

// The locale's clock format (strftime codes) turned into an H/h/m/s/t pattern.
unsigned OsTimeGetLocaleFormat() {
    // The empty name selects the user's environment settings without changing the process locale.
    // If that fails, a 24-hour format stands in.
    locale_t loc = newlocale(LC_TIME_MASK, "", (locale_t)0);
    const char *fmt = loc ? nl_langinfo_l(T_FMT, loc) : "%H:%M:%S";
    std::u16string pattern;
    for (const char *s = fmt; s && *s; ++s) {
        if (*s != '%' || !s[1]) {
            pattern += char16_t(*s);
            continue;
        }
        switch (*++s) {
        case 'H': pattern += u"HH"; break;
        case 'k': pattern += u"H"; break;
        case 'I': pattern += u"hh"; break;
        case 'l': pattern += u"h"; break;
        case 'M': pattern += u"mm"; break;
        case 'S': pattern += u"ss"; break;
        case 'p': case 'P': pattern += u"tt"; break;
        case 'T': pattern += u"HH:mm:ss"; break;
        case 'R': pattern += u"HH:mm"; break;
        case 'r': pattern += u"hh:mm:ss tt"; break;
        default: break;
        }
    }
    // The format string belongs to the locale object, so it is freed only after the pattern is
    // built.
    if (loc)
        freelocale(loc);
    return OsTimeFormatFlags(pattern.c_str());
}

// The counter runs at 10 MHz from the monotonic clock.
uint64_t OsTimeGetCounterFrequency() {
    return 10000000ull;
}

uint64_t OsTimeGetCounter() {
    timespec ts{};
    int result = clock_gettime(CLOCK_MONOTONIC, &ts) == 0;
    ASSERT(result);
    // One tick is 100 ns, so 1.5 seconds read as 15000000.
    return uint64_t(ts.tv_sec) * 10000000ull + uint64_t(ts.tv_nsec) / 100;
}

// The product is taken in 128 bits so it cannot overflow after a long uptime;
// the results are cut to 32 bits as callers expect.
uint64_t OsTimeCounterToMicroseconds(uint64_t ticks) {
    // The 32-bit result wraps after about 71 minutes, so this suits short intervals.
    return uint32_t((unsigned __int128)ticks * 1000000u / OsTimeGetCounterFrequency());
}

uint32_t OsTimeCounterToMilliseconds(uint64_t ticks) {
    // In milliseconds the wrap comes after about 49 days.
    return uint32_t((unsigned __int128)ticks * 1000u / OsTimeGetCounterFrequency());
}
