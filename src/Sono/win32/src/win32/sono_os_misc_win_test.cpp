/*
 * Checks that the microsecond clock advances across a short sleep, even when its 32-bit value
 * wraps.
 */
#include <gtest/gtest.h>

#include "Sono/src/sono_os.h"

TEST(SonoOsWin, ClockAdvances) {
    uint32_t a = 0, b = 0;
    ASSERT_EQ(SonoOsGetMicroseconds(&a), SONO_RESULT_OK);
    SonoOsSleep(2);
    ASSERT_EQ(SonoOsGetMicroseconds(&b), SONO_RESULT_OK);
    EXPECT_GE(uint32_t(b - a), 1000u);
}
