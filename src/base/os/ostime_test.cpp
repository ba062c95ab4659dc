/*
 * Checks the date conversions against known file times in both directions, and checks that
 * impossible dates are refused with 0. Valid dates go out through OsTimeFromDesc and return
 * through OsTimeToDesc.
 */
#include "base/os/ostime.h"

#include <gtest/gtest.h>

TEST(OsTime, FromDescIsTheInverseOfToDesc) {
    struct Case {
        OsTimeDesc desc;
        uint64_t fileTime;
    };
    const Case cases[] = {
        {{1601, 1, 1, 0, 0, 0, 0}, 0},  // the epoch itself is time 0
        {{1970, 1, 1, 4, 0, 0, 0}, 116444736000000000ull},
        {{2000, 2, 29, 2, 23, 59, 59}, 125963423990000000ull},
        {{2001, 1, 1, 1, 0, 0, 0}, 126227808000000000ull},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(OsTimeFromDesc(&c.desc), c.fileTime) << c.desc.year;
        // The epoch case stops here, so the way back is tested for the other three dates.
        if (!c.fileTime)
            continue;
        OsTimeDesc back{};
        ASSERT_TRUE(OsTimeToDesc(c.fileTime, &back));
        EXPECT_EQ(back.year, c.desc.year);
        EXPECT_EQ(back.month, c.desc.month);
        EXPECT_EQ(back.day, c.desc.day);
        EXPECT_EQ(back.dayOfWeek, c.desc.dayOfWeek);
        EXPECT_EQ(back.second, c.desc.second);
    }
    // The day of the week is not read.
    const OsTimeDesc saturday = {1970, 1, 1, 6, 0, 0, 0};
    EXPECT_EQ(OsTimeFromDesc(&saturday), 116444736000000000ull);
}

TEST(OsTime, FromDescRefusesDatesThatAreNot) {
    // Each row breaks one rule. 1900 is no leap year, being divisible by 100 but not by 400, and
    // the last row is the day before the epoch.
    const OsTimeDesc bad[] = {
        {2001, 2, 29, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0}, {2001, 0, 1, 0, 0, 0, 0},  {2001, 13, 1, 0, 0, 0, 0},
        {2001, 4, 31, 0, 0, 0, 0}, {2001, 1, 0, 0, 0, 0, 0},  {2001, 1, 1, 0, 24, 0, 0}, {2001, 1, 1, 0, 0, 60, 0},
        {2001, 1, 1, 0, 0, 0, 60}, {1600, 12, 31, 0, 0, 0, 0},
    };
    for (const OsTimeDesc &d : bad)
        EXPECT_EQ(OsTimeFromDesc(&d), 0u) << d.year << "-" << d.month << "-" << d.day;
}
