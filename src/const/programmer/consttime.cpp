/*
 * Turns file times and counts of seconds into coded strings: a pattern's text id followed by
 * numbered parameters that the pattern places. File times first pass through Local, which
 * guarantees a month of 1-12 and a weekday of 0-6, so the name tables can be indexed directly.
 * Durations and clock times are split by arithmetic and passed as literal digits, while names,
 * units and day halves travel as nested coded strings. Nothing is kept between calls.
 */
#include "const/programmer/consttime.h"

#include <cstdio>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/ostime.h"
#include "const/constids.h"

namespace {
// Parameter keys carry their type: 1-3 take a number, 7-9 a literal text and 10-12 a nested coded
// string. A key must match the type of the argument after it in TextEncode.
constexpr uint32_t NUMBER1 = 1;
constexpr uint32_t NUMBER2 = 2;
constexpr uint32_t NUMBER3 = 3;
constexpr uint32_t LITERAL1 = 7;
constexpr uint32_t LITERAL2 = 8;
constexpr uint32_t LITERAL3 = 9;
constexpr uint32_t CODED1 = 10;
constexpr uint32_t CODED2 = 11;
constexpr uint32_t CODED3 = 12;

constexpr uint32_t TEXT_DATE = 1631;
constexpr uint32_t TEXT_DATE_NUMERIC = 1630;
constexpr uint32_t TEXT_DATE_NUMERIC_ALT = 61774;
constexpr uint32_t TEXT_DURATION = 31896;
constexpr uint32_t TEXT_DURATION_HOURS = 31895;
constexpr uint32_t TEXT_ELAPSED = 1635;
constexpr uint32_t TEXT_HOURS_MINUTES = 59835;
constexpr uint32_t TEXT_HOURS_UNIT = 1638;
constexpr uint32_t TEXT_MINUTES_UNIT = 1637;
constexpr uint32_t TEXT_CLOCK_AMPM = 1634;
constexpr uint32_t TEXT_CLOCK = 100275;
constexpr uint32_t TEXT_AM = 1632;
constexpr uint32_t TEXT_PM = 1633;

// ---- Data: weekday, month and unit names are placeholder string ids until
// the game's text data replaces them. Month names: 1-12 full, +13 short.
constexpr uint32_t s_dayStr[7] = {87000, 87001, 87002, 87003, 87004, 87005, 87006};
// Index 0 and index 13 are fillers, so a month number indexes both halves without subtraction.
constexpr uint32_t s_monthStr[26] = {CONST_TEXT_NONE, 87011, 87012, 87013, 87014, 87015, 87016, 87017, 87018,
                                     87019,           87020, 87021, 87022, CONST_TEXT_NONE, 87031, 87032, 87033,
                                     87034,           87035, 87036, 87037, 87038, 87039, 87040, 87041, 87042};
constexpr uint32_t s_unitStrs[7] = {87050, 87051, 87052, 87053, 87054, 87055, 87056};
constexpr uint32_t SHORT_MONTHS = 13;

// Twelve characters hold the longest value, ten digits and the closing zero. The width is a
// minimum: 5 gives "05", but 100 gives "100".
void TwoDigits(char16_t out[12], uint32_t value) {
    char narrow[12];
    std::snprintf(narrow, sizeof(narrow), "%02u", value);
    for (int i = 0; i < 12; ++i)
        out[i] = char16_t(narrow[i]);
}

void Digits(char16_t out[12], uint32_t value) {
    char narrow[12];
    std::snprintf(narrow, sizeof(narrow), "%u", value);
    for (int i = 0; i < 12; ++i)
        out[i] = char16_t(narrow[i]);
}

// Times can come from the server; one the system cannot convert is shown as
// the start of the file-time scale, Monday 1601-01-01, rather than ending
// the process on the month check.
OsTimeDesc Local(uint64_t fileTime, bool universal) {
    OsTimeDesc desc{};
    bool ok = universal ? OsTimeToDesc(fileTime, &desc) : OsTimeToLocalDesc(fileTime, &desc);
    // A conversion may report success and still yield fields outside the name tables, so the
    // ranges are checked as well as the result.
    if (!ok || !desc.month || desc.month > 12 || desc.dayOfWeek > 6)
        desc = {1601, 1, 1, 1, 0, 0, 0};
    return desc;
}
}  // namespace

CodedString ConstTimeGetMonthName(uint32_t month, bool shortName) {
    ASSERTMSG(month, "month");
    ASSERTMSG(month <= 12, "month < arrsize(s_monthStr)");
    // January is entry 1 in full and entry 14 when short; December short is entry 25, the last.
    return TextEncodeId(s_monthStr[month + (shortName ? SHORT_MONTHS : 0)]);
}

CodedString ConstTimeFormatDate(uint64_t fileTime) {
    OsTimeDesc t = Local(fileTime, false);
    ASSERTMSG(t.dayOfWeek < arrsize(s_dayStr), "dayOfWeek < arrsize(s_dayStr)");
    CodedString day = TextEncodeId(s_dayStr[t.dayOfWeek]);
    CodedString month = ConstTimeGetMonthName(t.month, false);
    return TextEncode(TEXT_DATE, CODED1, day, NUMBER1, t.day, CODED2, month, NUMBER2, t.year, TEXT_PARAM_END);
}

CodedString ConstTimeFormatDateNumeric(uint64_t fileTime, uint32_t form) {
    OsTimeDesc t = Local(fileTime, false);
    // Both patterns receive the same day, month and year under the same keys, so the order shown
    // is left to the pattern's text.
    return TextEncode(form ? TEXT_DATE_NUMERIC : TEXT_DATE_NUMERIC_ALT, NUMBER1, t.day, NUMBER2, t.month, NUMBER3,
                      t.year, TEXT_PARAM_END);
}

CodedString ConstTimeFormatDuration(uint32_t seconds) {
    char16_t minutes[12], secs[12];
    TwoDigits(minutes, seconds / 60 % 60);
    TwoDigits(secs, seconds % 60);
    // Below an hour the first literal is the minutes; from 3600 on it is the hours and the others
    // move up one key. 65 gives 01 and 05, 3600 gives 01, 00 and 00. Hours are not wrapped into
    // days.
    if (seconds < 3600)
        return TextEncode(TEXT_DURATION, LITERAL1, minutes, LITERAL2, secs, TEXT_PARAM_END);
    char16_t hours[12];
    TwoDigits(hours, seconds / 3600);
    return TextEncode(TEXT_DURATION_HOURS, LITERAL1, hours, LITERAL2, minutes, LITERAL3, secs, TEXT_PARAM_END);
}

CodedString ConstTimeFormatElapsedDesc(const SimpleElapsedDesc &desc) {
    // The unit indexes a table of seven names, so a description filled in by a caller is checked
    // here too.
    ASSERTMSG(desc.timeUnit < arrsize(s_unitStrs), "simpleElapsedDesc.timeUnit < arrsize(s_unitStrs)");
    CodedString unit = TextEncodeId(s_unitStrs[desc.timeUnit]);
    return TextEncode(TEXT_ELAPSED, NUMBER1, desc.count, CODED1, unit, TEXT_PARAM_END);
}

CodedString ConstTimeFormatElapsed(uint32_t seconds) {
    SimpleElapsedDesc desc;
    TimeGetSimpleElapsedDesc(seconds, &desc);
    return ConstTimeFormatElapsedDesc(desc);
}

CodedString ConstTimeFormatHoursMinutes(uint32_t seconds) {
    CodedString hours = TextEncodeId(TEXT_HOURS_UNIT);
    CodedString minutes = TextEncodeId(TEXT_MINUTES_UNIT);
    // Left-over seconds are dropped, not rounded: 7679 gives 2 hours and 7 minutes, as 7620 does.
    return TextEncode(TEXT_HOURS_MINUTES, NUMBER1, seconds / 3600, CODED1, hours, NUMBER2, seconds / 60 % 60, CODED2,
                      minutes, TEXT_PARAM_END);
}

CodedString ConstTimeFormatClock(uint64_t fileTime, uint32_t flags) {
    bool use24 = flags & CONST_TIME_24HOUR;
    bool showAmPm = flags & CONST_TIME_AMPM;
    // An AM or PM mark beside a 24-hour time is refused as a caller's mistake.
    ASSERTMSG(!showAmPm || !use24, "!showAmPm || !use24");
    OsTimeDesc t = Local(fileTime, flags & CONST_TIME_UNIVERSAL);
    uint32_t hour = t.hour;
    if (!use24) {
        // Hours 0 and 12 both become 12, and 19 becomes 7.
        hour %= 12;
        if (!hour)
            hour = 12;
    }
    char16_t hourText[12], minuteText[12];
    if (flags & CONST_TIME_2DIGIT_HOUR)
        TwoDigits(hourText, hour);
    else
        Digits(hourText, hour);
    TwoDigits(minuteText, t.minute);
    // The half comes from the unreduced t.hour, since the 12-hour value no longer tells morning
    // from evening. It is passed even to the pattern without the mark.
    CodedString half = TextEncodeId(t.hour < 12 ? TEXT_AM : TEXT_PM);
    return TextEncode(showAmPm ? TEXT_CLOCK_AMPM : TEXT_CLOCK, LITERAL1, hourText, LITERAL2, minuteText, CODED3, half,
                      TEXT_PARAM_END);
}
