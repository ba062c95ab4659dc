/*
 * Checks the countdown through its public functions: the formatted text against the same text
 * encoded from literal strings, and the change report over a run from -3 to past 0.
 */
#include "ui/uicountdown.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Expected(const char16_t *minutes, const char16_t *seconds) {
    return TextEncode(UI_TEXT_COUNTDOWN, TEXT_PARAM_STR1, minutes, TEXT_PARAM_STR1 + 1, seconds, TEXT_PARAM_NONE);
}

TEST(UiCountdown, FormatsMinutesAndSecondsOfTheAbsoluteWholeSecond) {
    struct Case {
        float value;
        const char16_t *minutes;
        const char16_t *seconds;
    };
    // The value -2.5 floors to -3 and so reads 00:03.
    const Case cases[] = {{-3, u"00", u"03"}, {75, u"01", u"15"}, {-75, u"01", u"15"},
                          {-2.5f, u"00", u"03"}, {0, u"00", u"00"}, {-6000, u"100", u"00"}};
    for (const Case &c : cases) {
        const UiCountdown countdown{c.value};
        EXPECT_EQ(std::u16string(UiCountdownFormat(&countdown)), Expected(c.minutes, c.seconds)) << c.value;
    }
    TextFlushBuffers();
}

TEST(UiCountdown, ChangesOnlyWhenTheWholeSecondMovesAndExpiresAtZero) {
    UiCountdown countdown;
    UiCountdownSet(&countdown, -3);
    EXPECT_EQ(UiCountdownGetSeconds(&countdown), -3);
    // Starts as true so that the first EXPECT_FALSE proves the call wrote it.
    bool changed = true;
    UiCountdownAdvance(&countdown, 0.5f, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(UiCountdownGetSeconds(&countdown), -3);
    UiCountdownAdvance(&countdown, 0.5f, &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(UiCountdownGetSeconds(&countdown), -2);
    // From -2.0 this reaches 0.25, whose floor is 0, the expired state.
    UiCountdownAdvance(&countdown, 2.25f, &changed);
    EXPECT_TRUE(changed);
    EXPECT_GE(UiCountdownGetSeconds(&countdown), 0);
}

}  // namespace
