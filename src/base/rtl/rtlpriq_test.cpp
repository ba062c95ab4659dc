/*
 * Tests the queue through timers that embed their link: order across the tick wrap, priority
 * changes, detaching from either side, and heap order after many mixed operations. Timers are
 * declared before the queue that holds them, except where a timer is meant to die first.
 */
#include "base/rtl/rtlpriq.h"

#include "base/rtl/rtlrand.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The link follows id, so element and link addresses differ and the tests depend on a correct link
// offset.
struct Timer {
    int id;
    TPriority priority;
};

using TimerQueue = TPriQ<Timer>;

std::vector<int> Drain(TimerQueue *queue) {
    std::vector<int> out;
    while (Timer *t = queue->Dequeue()) {
        EXPECT_FALSE(t->priority.IsLinked());
        out.push_back(t->id);
    }
    return out;
}

}  // namespace

TEST(Priq, OrdersAcrossTheWrap) {
    TimerQueue queue(LIST_LINK_OFFSET(Timer, priority));
    Timer t[5] = {{0, {}}, {1, {}}, {2, {}}, {3, {}}, {4, {}}};
    // Read as signed distances from 0 these are 16, -16, 7, -1 and 0, which gives the order 1, 3,
    // 4, 2, 0.
    const uint32_t ticks[5] = {0x00000010, 0xFFFFFFF0, 0x00000007, 0xFFFFFFFF, 0x00000000};
    for (int i = 0; i < 5; ++i) {
        t[i].priority.m_priority = ticks[i];
        queue.Insert(&t[i]);
    }
    EXPECT_EQ(queue.Top(), &t[1]);
    EXPECT_TRUE(PriorityBefore(0xFFFFFFF0, 0x00000010));
    EXPECT_EQ(Drain(&queue), (std::vector<int>{1, 3, 4, 2, 0}));
}

TEST(Priq, PrioritySetRemoveAndDestroy) {
    // Declared outside the inner scope so that the links can still be read after the queue is
    // gone.
    Timer t[4] = {{0, {}}, {1, {}}, {2, {}}, {3, {}}};
    {
        TimerQueue queue(LIST_LINK_OFFSET(Timer, priority));
        for (int i = 0; i < 4; ++i) {
            PrioritySet(&t[i].priority, uint32_t(100 + i));  // not queued: value only
            queue.Insert(&t[i]);
        }
        PrioritySet(&t[3].priority, 50);
        EXPECT_EQ(queue.Top(), &t[3]);
        uint32_t index = t[1].priority.m_index;
        PrioritySet(&t[1].priority, 101);  // same value: untouched
        EXPECT_EQ(t[1].priority.m_index, index);
        // Removing the last heap element only shrinks the count.
        Timer *last = queue[queue.Count() - 1];
        PriqRemove(&queue, queue.Count() - 1);
        EXPECT_FALSE(last->priority.IsLinked());
        EXPECT_EQ(queue.Count(), 3u);
    }  // destroying the queue detaches the rest
    for (Timer &timer : t)
        EXPECT_FALSE(timer.priority.IsLinked());
    TimerQueue again(LIST_LINK_OFFSET(Timer, priority));
    again.Insert(&t[0]);
    {
        Timer dying{9, {}};
        // Tick 1 comes before the 100 of t[0], so the dying timer sits at the top and its removal
        // has to move t[0] into slot 0.
        dying.priority.m_priority = 1;
        again.Insert(&dying);
    }  // a dying element leaves the queue
    EXPECT_EQ(again.Count(), 1u);
    again.Remove(&t[0]);
    EXPECT_EQ(again.Top(), nullptr);
}

TEST(Priq, RandomOperationsKeepHeapOrder) {
    CRandom random(7);
    const int kCount = 200;
    // Sized once and not grown afterwards, because the heap holds pointers to the timers.
    std::vector<Timer> timers(kCount);
    TimerQueue queue(LIST_LINK_OFFSET(Timer, priority));
    uint32_t base = 0xFFFFFF00;  // values straddle the wrap
    for (int i = 0; i < kCount; ++i) {
        timers[i].id = i;
        // Offsets run from 0 to 511, and those from 256 up wrap to small values: 0xFFFFFF00 + 256
        // is 0.
        timers[i].priority.m_priority = base + random.GetRange(0, 511);
        queue.Insert(&timers[i]);
    }
    for (int i = 0; i < kCount; i += 3)
        PrioritySet(&timers[i].priority, base + random.GetRange(0, 511));
    for (int i = 1; i < kCount; i += 5)
        queue.Remove(&timers[i]);
    // After all the moves, each link must still name the slot its element is in.
    for (uint32_t i = 0; i < queue.Count(); ++i)
        EXPECT_EQ(queue[i]->priority.m_index, i);
    // No priority comes before base, so the first comparison holds for any timer.
    uint32_t prev = base;
    while (Timer *t = queue.Dequeue()) {
        EXPECT_FALSE(PriorityBefore(t->priority.m_priority, prev));
        prev = t->priority.m_priority;
    }
}

TEST(PriqDeath, InsertTwice) {
    TimerQueue queue(LIST_LINK_OFFSET(Timer, priority));
    Timer t{0, {}};
    queue.Insert(&t);
    EXPECT_DEATH(queue.Insert(&t), "IsLinked");
}
