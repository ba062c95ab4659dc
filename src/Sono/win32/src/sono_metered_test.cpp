/*
 * Checks the counting lock from one thread and then under contention. The single-threaded tests
 * cover refused parameters, time-outs and the maximum, using zero or short time-outs so that a
 * failure cannot hang them. The last test uses unlimited waits, so a lost wake-up would show as a
 * hang instead of a failed comparison.
 */
#include "Sono/win32/src/sono_metered.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(MeteredSection, BadParametersGiveNullAndError87) {
    // One character past the limit; the 128-character name below is the longest accepted.
    const std::string longName(129, 'n');
    struct Case {
        // Each row breaks one rule: a zero maximum, an initial count above the maximum, a negative
        // initial count, and a name that is too long.
        int32_t initial, maximum;
        const char *name;
    } cases[] = {{0, 0, nullptr}, {2, 1, nullptr}, {-1, 5, nullptr}, {0, 5, longName.c_str()}};
    for (const Case &c : cases) {
        EXPECT_EQ(MeteredSectionCreate(c.initial, c.maximum, c.name), nullptr) << c.initial << "/" << c.maximum;
        EXPECT_EQ(MeteredSectionLastError(), METERED_ERROR_INVALID_PARAMETER);
    }
    MeteredSection *ok = MeteredSectionCreate(0, 5, std::string(128, 'n').c_str());
    ASSERT_NE(ok, nullptr);
    MeteredSectionClose(ok);
}

TEST(MeteredSection, EnterTimesOutUntilLeft) {
    MeteredSection *s = MeteredSectionCreate(0, 2, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(MeteredSectionEnter(s, 10), METERED_WAIT_TIMEOUT);
    int32_t previous = -1;
    EXPECT_EQ(MeteredSectionLeave(s, 1, &previous), 1);
    EXPECT_EQ(previous, 0);
    // The count just added is taken without sleeping, which leaves zero for the next call to time
    // out on.
    EXPECT_EQ(MeteredSectionEnter(s, 0), 0);
    EXPECT_EQ(MeteredSectionEnter(s, 0), METERED_WAIT_TIMEOUT);
    MeteredSectionClose(s);
}

TEST(MeteredSection, LeavingPastTheMaximumIsRefused) {
    MeteredSection *s = MeteredSectionCreate(2, 2, nullptr);
    ASSERT_NE(s, nullptr);
    // The section starts full at 2 of 2, so even one more is refused.
    EXPECT_EQ(MeteredSectionLeave(s, 1, nullptr), 0);
    EXPECT_EQ(MeteredSectionLastError(), METERED_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MeteredSectionLeave(s, -1, nullptr), 0);
    int32_t previous = -1;
    // Adding 0 is allowed on a full section and shows that the two refusals changed nothing.
    EXPECT_EQ(MeteredSectionLeave(s, 0, &previous), 1);
    EXPECT_EQ(previous, 2);
    MeteredSectionClose(s);
}

// Every signal reaches a waiter: threads that each take many counts all
// finish when exactly that many counts are given one at a time.
TEST(MeteredSection, NoWakeUpIsLost) {
    // The maximum of 65535 is well above the 8000 counts given, so no Leave is refused even if the
    // waiters fall behind.
    MeteredSection *s = MeteredSectionCreate(0, 0xFFFF, nullptr);
    MeteredSection *done = MeteredSectionCreate(0, 0xFFFF, nullptr);
    ASSERT_NE(s, nullptr);
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> waiters;
    for (int t = 0; t < kThreads; ++t)
        waiters.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                ASSERT_EQ(MeteredSectionEnter(s, -1), 0);
            // Reports one finished thread; the main thread collects four of these before it joins.
            MeteredSectionLeave(done, 1, nullptr);
        });
    for (int i = 0; i < kThreads * kEach; ++i)
        ASSERT_EQ(MeteredSectionLeave(s, 1, nullptr), 1);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(MeteredSectionEnter(done, -1), 0);
    for (std::thread &w : waiters)
        w.join();
    // Exactly 4 * 2000 counts were given and taken, so none may remain.
    int32_t left = -1;
    MeteredSectionLeave(s, 0, &left);
    EXPECT_EQ(left, 0);
    MeteredSectionClose(s);
    MeteredSectionClose(done);
}

}  // namespace
