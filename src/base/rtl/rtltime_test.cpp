/*
 * Checks the time conversions, the choice of elapsed unit at each boundary, and context time,
 * including its assertions. Tests that switch the process-wide mode put system mode back and
 * detach their context before destroying it.
 */
#include "base/rtl/rtltime.h"

#include "base/rtl/rtlprop.h"

#include <gtest/gtest.h>

TEST(Time, EpochConversions) {
    EXPECT_EQ(TimeSecondsToFileTime(0), 0x01C07385C89DC000ull);
    EXPECT_EQ(TimeFileTimeToSeconds(0x01C07385C89DC000ull), 0u);
    EXPECT_EQ(TimeFileTimeToSeconds(TimeSecondsToFileTime(123456789)), 123456789u);
    EXPECT_EQ(TIME_EPOCH_FILETIME / 600000000ull, TIME_EPOCH_MINUTES);
}

TEST(Time, SimpleElapsedDesc) {
    struct Case {
        uint32_t seconds, unit, count;
    };
    // Units are the TimeUnit values. Most rows sit just below or on a boundary: 2629743 is still 4
    // weeks, and one second more is a month.
    const Case cases[] = {
        {0, 0, 0},       {59, 0, 59},     {60, 1, 1},      {3599, 1, 59},   {3600, 2, 1},
        {86399, 2, 23},  {86400, 3, 1},   {604800, 4, 1},  {2629743, 4, 4}, {2629744, 5, 1},
        {31556925, 5, 11}, {31556926, 6, 1}, {0xFFFFFFFF, 6, 136},
    };
    for (const Case &c : cases) {
        SimpleElapsedDesc desc;
        TimeGetSimpleElapsedDesc(c.seconds, &desc);
        EXPECT_EQ(desc.timeUnit, c.unit) << c.seconds;
        EXPECT_EQ(desc.count, c.count) << c.seconds;
    }
}

TEST(Time, ContextTimeAcrossTheWrap) {
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSetModeContext();
    const uint64_t start = TimeSecondsToFileTime(5000);
    // Close to the top of 32 bits, so that adding 0x200 wraps the tick to 0x100.
    TimeSetContext(start, 0xFFFFFF00);
    EXPECT_EQ(TimeGetMs(), 0xFFFFFF00u);
    EXPECT_EQ(TimeGetMs(), TimeGetMs());
    EXPECT_EQ(TimeGetSeconds(), 5000u);
    EXPECT_EQ(TimeAdvanceContext(0x200), 0x100u);
    EXPECT_EQ(TimeGetFileTime(), start + 0x200ull * 10000);
    // 5000.512 seconds are 83 whole minutes.
    EXPECT_EQ(TimeGetMinutes(), 83u);

    // A thread outside any context reads system time.
    PropContextSet(nullptr);
    // The context's 5000 seconds fail this bound, while a real clock passes it.
    EXPECT_GT(TimeGetSeconds(), 500000000u);
    PropContextSet(context);
    TimeSetModeSystem();
    EXPECT_GT(TimeGetSeconds(), 500000000u);
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST(TimeDeath, ContextRecordSetTwiceOrUnset) {
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TimeSetModeContext();
    // The record exists but its time is still 0. The death runs in a child process, so the state
    // here stays unchanged.
    EXPECT_DEATH(TimeGetMs(), "context->realTime");
    TimeSetContext(1, 0);
    EXPECT_DEATH(TimeSetContext(2, 0), "!context->realTime");
    TimeSetModeSystem();
    PropContextSet(nullptr);
    PropContextDestroy(context);
}
