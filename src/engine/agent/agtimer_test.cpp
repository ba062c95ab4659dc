/*
 * Drives one timer queue through scheduling, cancelling, clock jumps and wrap-around, and checks
 * which timers fire, in what order and at what time. The test timers append to the shared list
 * s_fired, which the fixture empties before each test, so a test can compare the whole sequence of
 * firings. Timers that are locals of a test body are gone before TearDown destroys the queue.
 */
#include "engine/agent/agtimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An entry reads tie@time: "3@200" is the timer with tie 3, fired at queue time 200.
std::vector<std::string> s_fired;

class TestTimer : public CAgentTimer {
public:
    explicit TestTimer(uint32_t tie, AgentTimerQueue *q = nullptr) : m_q(q) { m_tie = tie; }
    void OnTimer(uint32_t now) override {
        s_fired.push_back(std::to_string(m_tie) + "@" + std::to_string(now));
        // Re-arming at now makes the timer due again within the same advance, so rearmLeft = n
        // gives n + 1 firings at one time.
        if (rearmLeft) {
            --rearmLeft;
            AgentTimerQueueSet(m_q, this, now);
        }
    }
    AgentTimerQueue *m_q;
    uint32_t rearmLeft = 0;
};

class AgentTimerTest : public ::testing::Test {
protected:
    void SetUp() override { s_fired.clear(); }
    void TearDown() override { AgentTimerQueueDestroy(&q); }
    AgentTimerQueue q;
};

TEST_F(AgentTimerTest, FiresInTargetOrderWithTiesByIdAndReturnsNextDelay) {
    TestTimer a(7), b(3), c(5), d(9);
    AgentTimerQueueSet(&q, &a, 200);
    AgentTimerQueueSet(&q, &b, 200);
    AgentTimerQueueSet(&q, &c, 100);
    AgentTimerQueueSet(&q, &d, 900);
    // The clock ends at 250, not at the last firing at 200, so the delay to the timer at 900 is
    // 650.
    EXPECT_EQ(AgentTimerQueueAdvance(&q, 250), 650);
    EXPECT_EQ(s_fired, (std::vector<std::string>{"5@100", "3@200", "7@200"}));
    EXPECT_EQ(AgentTimerQueueGetTime(&q), 250u);
    EXPECT_FALSE(a.IsLinked());
    EXPECT_TRUE(d.IsLinked());
    EXPECT_EQ(AgentTimerQueueAdvance(&q, 650), -1);
    EXPECT_EQ(s_fired.back(), "9@900");
}

TEST_F(AgentTimerTest, ZeroAdvanceFiresTimersDueNow) {
    TestTimer a(1), b(2);
    AgentTimerQueueSet(&q, &a, 0);
    AgentTimerQueueSet(&q, &b, 40);
    // A target equal to the queue time counts as due, so an advance by 0 still fires it.
    EXPECT_EQ(AgentTimerQueueAdvance(&q, 0), 40);
    EXPECT_EQ(s_fired, (std::vector<std::string>{"1@0"}));
}

TEST_F(AgentTimerTest, ResortAndRemoveKeepHeapOrder) {
    std::vector<TestTimer *> timers;
    for (uint32_t i = 1; i <= 40; ++i) {
        timers.push_back(new TestTimer(i));
        AgentTimerQueueSet(&q, timers.back(), (i * 37) % 101 + 1);
    }
    AgentTimerQueueSet(&q, timers[5], 3);                       // re-sorted while linked
    // The heap index has to be read at the moment of the call, because other inserts, re-sorts and
    // removals can move the timer.
    AgentTimerQueueRemove(&q, timers[9]->m_heapIndex);          // cancel
    delete timers[20];                                          // destructor unlinks
    timers[20] = nullptr;
    AgentTimerQueueAdvance(&q, 1000);
    // 40 timers less one cancelled and one deleted; the targets are at most 101, so 1000 ms covers
    // them all.
    ASSERT_EQ(s_fired.size(), 38u);
    uint32_t last = 0;
    for (const std::string &f : s_fired) {
        uint32_t at = uint32_t(std::stoul(f.substr(f.find('@') + 1)));
        EXPECT_LE(last, at);
        last = at;
    }
    for (TestTimer *t : timers)
        delete t;
}

TEST_F(AgentTimerTest, SetTimeKeepsDistances) {
    AgentTimerQueueSetTime(&q, 1000);
    TestTimer a(1);
    AgentTimerQueueSet(&q, &a, 1200);
    AgentTimerQueueSetTime(&q, 5000);
    EXPECT_EQ(a.GetTargetMs(), 5200u);
    EXPECT_EQ(AgentTimerQueueAdvance(&q, 200), -1);
    EXPECT_EQ(s_fired, (std::vector<std::string>{"1@5200"}));
}

TEST_F(AgentTimerTest, TimesWrapBySignedDifference) {
    AgentTimerQueueSetTime(&q, 0xFFFFFF00u);
    TestTimer a(1), b(2);
    AgentTimerQueueSet(&q, &a, 0x10);
    AgentTimerQueueSet(&q, &b, 0xFFFFFFF0u);
    // The clock runs from 0xFFFFFF00 across zero to 0x100. From the start, 0xFFFFFFF0 is 240 ms
    // ahead and 0x10 is 272 ms ahead, so the numerically larger target fires first.
    AgentTimerQueueAdvance(&q, 0x200);
    EXPECT_EQ(s_fired, (std::vector<std::string>{"2@4294967280", "1@16"}));
}

TEST_F(AgentTimerTest, RunawayRearmAtOneTime) {
    TestTimer a(1, &q);
    a.rearmLeft = 3071;  // 3072 firings at one time are allowed
    AgentTimerQueueSet(&q, &a, 10);
    EXPECT_EQ(AgentTimerQueueAdvance(&q, 10), -1);
    EXPECT_EQ(s_fired.size(), 3072u);
    // The statement runs in a child process, so b never enters this process's queue.
    EXPECT_DEATH(
        {
            TestTimer b(2, &q);
            b.rearmLeft = 3073;
            AgentTimerQueueSet(&q, &b, 20);
            AgentTimerQueueAdvance(&q, 10);
        },
        "m_errorRepsAtTime");
}

TEST_F(AgentTimerTest, ThousandsDueAtOneTimeEachFireOnce) {
    std::vector<std::unique_ptr<TestTimer>> timers;
    // 5000 firings exceed both repetition limits, but no timer re-arms, so the check must not
    // trip.
    for (uint32_t id = 1; id <= 5000; ++id) {
        timers.push_back(std::make_unique<TestTimer>(id, &q));
        AgentTimerQueueSet(&q, timers.back().get(), 0);
    }
    EXPECT_EQ(AgentTimerQueueAdvance(&q, 0), -1);
    EXPECT_EQ(s_fired.size(), 5000u);
}

TEST_F(AgentTimerTest, SchedulingIntoThePastAsserts) {
    AgentTimerQueueSetTime(&q, 100);
    TestTimer a(1);
    EXPECT_DEATH(AgentTimerQueueSet(&q, &a, 50), "GetTargetMs");
}

}  // namespace
