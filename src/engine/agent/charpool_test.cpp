/*
 * Checks the pool arithmetic with hand-picked numbers, then the arming of an agent timer from a
 * mask of times. The pool tests set the fields directly, in the order value, range, rate, time,
 * and pass the clock in, so no real time passes. The timer test makes a property context of its
 * own, because the queue it compares with is reached through the agent context.
 */
#include "engine/agent/charpool.h"

#include <gtest/gtest.h>

#include "base/rtl/rtlprop.h"
#include "engine/agent/agctx.h"

namespace {

TEST(CharPoolTest, ValueFollowsRateBetweenBounds) {
    CharPool p;
    EXPECT_EQ(p.value, 1.0f);
    EXPECT_EQ(p.range, 1.0f);
    p = {50, 100, 10, 1000};
    // 2000 ms at 10 per second add 20 to 50. At 10000 the sum would be 140, so the maximum of 100
    // holds it.
    EXPECT_FLOAT_EQ(CharPoolValueAt(&p, 3000), 70);
    EXPECT_FLOAT_EQ(CharPoolValueAt(&p, 10000), 100);
    p.rate = -10;
    EXPECT_FLOAT_EQ(CharPoolValueAt(&p, 8000), 0);
    // A value that is already negative stays where it is: draining takes it no lower and zero does
    // not pull it up.
    p = {-5, 100, -1, 0};
    EXPECT_FLOAT_EQ(CharPoolValueAt(&p, 60000), -5);
    EXPECT_FLOAT_EQ(p.value, -5);  // reads never write
}

TEST(CharPoolTest, ChangesFixTheValueFirst) {
    CharPool p{120, 150, 0, 0};
    p.range = 100;
    p.value = 120;
    // With keepGap the value moves by the change of range: 120 + 50 is 170, which the new range
    // cuts to 150.
    EXPECT_TRUE(CharPoolSetRange(&p, 0, 150, true));
    EXPECT_FLOAT_EQ(p.value, 150);  // increase 50 cut to 30
    p = {50, 100, 0, 0};
    EXPECT_TRUE(CharPoolSetRange(&p, 0, 80, true));
    EXPECT_FLOAT_EQ(p.value, 30);
    EXPECT_FALSE(CharPoolSetRange(&p, 5, 80, true));

    p = {10, 100, 2, 0};
    // Five seconds at the old rate of 2 turn 10 into 20 before the new rate applies.
    EXPECT_TRUE(CharPoolSetRate(&p, 5000, -1));
    EXPECT_FLOAT_EQ(p.value, 20);
    EXPECT_EQ(p.time, 5000u);
    EXPECT_FALSE(CharPoolSetRate(&p, 6000, -1));

    EXPECT_FLOAT_EQ(CharPoolAdd(&p, 7000, 20, 200, true), 100);
    // The sum starts from the base argument, not from the pool's value: 20 - 50 is -30, raised to
    // 0 only when clampLow is set.
    EXPECT_FLOAT_EQ(CharPoolAdd(&p, 7000, 20, -50, true), 0);
    EXPECT_FLOAT_EQ(CharPoolAdd(&p, 7000, 20, -50, false), -30);
    CharPoolSetValue(&p, 8000, 500);
    EXPECT_FLOAT_EQ(p.value, 100);
    CharPoolSetFraction(&p, 9000, 0.25f);
    EXPECT_FLOAT_EQ(p.value, 25);
    EXPECT_DEATH(CharPoolSetFraction(&p, 0, 1.5f), "fraction <= 1.0f");
}

class TestTimer : public CAgentTimer {
public:
    void OnTimer(uint32_t) override {}
};

TEST(CharTimerTest, ArmsAtTheEarliestSelectedTime) {
    PropContext *previous = PropContextGet();
    PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    {
        // The inner block ends the timer's life before its context is destroyed.
        TestTimer timer;
        const uint32_t times[2] = {5000, 4000};
        CharTimerSetEarliest(&timer, 3, 2, times);
        EXPECT_EQ(timer.GetTargetMs(), 4000u);
        CharTimerSetEarliest(&timer, 1, 2, times);
        EXPECT_EQ(timer.GetTargetMs(), 5000u);
        EXPECT_EQ(timer.m_queue, &AgentContextGet()->world[WORLD_SYNC].timerQueue);
        CharTimerSetEarliest(&timer, 0, 2, times);
        EXPECT_FALSE(timer.IsLinked());
    }
    PropContextSet(previous);
    PropContextDestroy(context);
}

}  // namespace
