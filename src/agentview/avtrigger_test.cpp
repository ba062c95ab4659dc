/*
 * Tests the trigger queue through its public functions, with a real view manager and one view that
 * records what reaches it. Triggers for the view log their code, and those using RecordCallback
 * log 1000 plus the code, so one list shows both the order and the route. A test can set s_onFire
 * to act from inside a dispatch. The fixture resets the log, the hook and the clock before each
 * test, because they outlive a single test.
 */
#include "agentview/avtrigger.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "agentview/avmanager.h"
#include "agentview/avview.h"
#include "engine/map/mapapi.h"

using IAgentView::CTrigger;

namespace {

std::vector<uint32_t> s_fired;
std::function<void(CTrigger *)> s_onFire;

// A view that records the codes of the triggers it is sent.
class TriggerView : public CAgentView {
public:
    // The base gets agent id 0 and so asks the agent system for nothing; the real id is set
    // afterwards for the manager to find.
    explicit TriggerView(uint32_t id) : CAgentView(0, AV_VIEW_GADGET) { m_agentId = id; }
    bool AddRenderModels(bool, float, TArray<HGrModel> *) override { return false; }
    void ProcessTrigger(CTrigger *trigger) override {
        s_fired.push_back(trigger->m_code);
        if (s_onFire)
            s_onFire(trigger);
    }
};

void RecordCallback(CTrigger *trigger) {
    s_fired.push_back(1000 + trigger->m_code);
    if (s_onFire)
        s_onFire(trigger);
}

class AvTriggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_fired.clear();
        s_onFire = nullptr;
        ManagerStartupRect(MapRect{0, 0, 10000, 10000});
        ManagerAddView(new TriggerView(VIEW));
        TriggerClockReset();
    }
    void TearDown() override {
        s_onFire = nullptr;
        TriggerShutdown();
        ManagerShutdown();
    }
    static CTrigger *At(float delay, uint32_t code) { return TriggerCreate(code, delay, {0}, {0}, VIEW); }

    static constexpr uint32_t VIEW = 4;
};

// The delays are exact in binary, so the clock lands on them precisely: nothing at 0.125, code 2
// at 0.25, codes 3 and 1004 at 0.5, code 1 at 0.75.
TEST_F(AvTriggerTest, FireInDueOrderAndEqualDueTimesInOnePass) {
    At(0.75f, 1);
    At(0.25f, 2);
    At(0.5f, 3);
    TriggerCreateCallback(4, 0.5f, {0}, {0}, RecordCallback);
    TriggerAdvance(0.125f);
    EXPECT_TRUE(s_fired.empty());
    TriggerAdvance(0.125f);
    EXPECT_EQ(s_fired, (std::vector<uint32_t>{2}));
    // The heap keeps no order among equal due times.
    TriggerAdvance(0.25f);
    ASSERT_EQ(s_fired.size(), 3u);
    EXPECT_EQ(std::set<uint32_t>(s_fired.begin() + 1, s_fired.end()), (std::set<uint32_t>{3, 1004}));
    TriggerAdvance(0.25f);
    EXPECT_EQ(s_fired.back(), 1u);
    EXPECT_EQ(TriggerGetQueuedCount(), 0u);
}

TEST_F(AvTriggerTest, HeapKeepsDueOrderThroughRemovalsFromTheMiddle) {
    std::vector<CTrigger *> made;
    // A fixed seed keeps the run repeatable. Due times are multiples of 1/8 from 0 to 3.875, which
    // is 32 values for 40 triggers, so some are equal.
    uint32_t seed = 7;
    for (uint32_t code = 0; code < 40; ++code) {
        seed = seed * 1103515245u + 12345u;
        made.push_back(At(float((seed >> 16) % 32) / 8.0f, code));
    }
    // Copied now, because the records are freed as they fire.
    std::vector<float> due(made.size());
    for (size_t i = 0; i < made.size(); ++i)
        due[i] = made[i]->m_dueTime;
    // Cancels 3, 8 and so on up to 38, eight in all; firing number 10 early then leaves 31 of the
    // 40 queued.
    for (size_t i = 3; i < made.size(); i += 5)
        TriggerCancel(made[i]);
    TriggerFireNow(made[10]);
    ASSERT_EQ(s_fired, (std::vector<uint32_t>{10}));
    EXPECT_EQ(TriggerGetQueuedCount(), 31u);
    TriggerAdvance(10);
    ASSERT_EQ(s_fired.size(), 32u);
    for (size_t i = 1; i < s_fired.size(); ++i) {
        EXPECT_NE(s_fired[i] % 5, 3u);
        // The first entry is number 10, fired out of turn, so the order check starts with the pair
        // after it.
        if (i > 1) {
            EXPECT_LE(due[s_fired[i - 1]], due[s_fired[i]]);
        }
    }
}

TEST_F(AvTriggerTest, CancellingOrFiringItselfDuringDispatchFreesItOnce) {
    s_onFire = [](CTrigger *t) {
        EXPECT_TRUE(t->m_fired);
        if (t->m_code == 1)
            TriggerCancel(t);
        else
            TriggerFireNow(t);
    };
    At(0.25f, 1);
    TriggerCreateCallback(2, 0.25f, {0}, {0}, RecordCallback);
    CTrigger *early = At(1.0f, 3);
    TriggerFireNow(early);  // outside any pass: runs at once
    EXPECT_EQ(s_fired, (std::vector<uint32_t>{3}));
    TriggerAdvance(0.5f);
    // Code 1 comes first here because an equal due time inserted later stays below it in the heap.
    EXPECT_EQ(s_fired, (std::vector<uint32_t>{3, 1, 1002}));
    EXPECT_EQ(TriggerGetQueuedCount(), 0u);
}

// Agent 4 loses its view before the pass and agent 99 has none; the dispatch finds no view for
// either, yet both records leave the queue.
TEST_F(AvTriggerTest, TriggerForAViewThatIsGoneIsDroppedQuietly) {
    At(0.25f, 1);
    TriggerCreate(2, 0.25f, {0}, {0}, 99);
    ManagerDestroyView(ManagerFindAgent(VIEW));
    TriggerAdvance(0.5f);
    EXPECT_TRUE(s_fired.empty());
    EXPECT_EQ(TriggerGetQueuedCount(), 0u);
}

TEST_F(AvTriggerTest, ZeroDelayTriggersMadeDuringDispatchFireInTheSamePass) {
    s_onFire = [](CTrigger *t) {
        if (t->m_code == 1) {
            At(0, 2);
            At(0.125f, 3);
        } else if (t->m_code == 2) {
            TriggerCreateCallback(4, 0, {0}, {0}, RecordCallback);
        }
    };
    // A clock that is not a float value: the new due times round to it.
    TriggerAdvance(0.1f);
    // After three steps the clock is 3 * 0.1f, slightly less than the nearest float. Trigger 2
    // gets that float as its due time, so comparing it with the unrounded clock would leave it
    // waiting.
    TriggerAdvance(0.1f);
    At(0, 1);
    TriggerAdvance(0.1f);
    EXPECT_EQ(s_fired, (std::vector<uint32_t>{1, 2, 1004}));
    TriggerAdvance(0.125f);
    EXPECT_EQ(s_fired, (std::vector<uint32_t>{1, 2, 1004, 3}));
}

TEST_F(AvTriggerTest, ClockResetCountsDelaysFromZero) {
    TriggerAdvance(100);
    TriggerClockReset();
    EXPECT_EQ(TriggerGetClock(), 0.0);
    CTrigger *t = TriggerCreateCallback(5, 0.5f, {.f = 2.5f}, {.p = &s_fired}, [](CTrigger *trigger) {
        EXPECT_EQ(trigger->m_paramA.f, 2.5f);
        EXPECT_EQ(trigger->m_paramB.p, &s_fired);
        RecordCallback(trigger);
    });
    EXPECT_EQ(t->m_dueTime, 0.5f);
    TriggerAdvance(0.25f);
    EXPECT_TRUE(s_fired.empty());
    TriggerAdvance(0.25f);
    EXPECT_EQ(s_fired, (std::vector<uint32_t>{1005}));
}

TEST_F(AvTriggerTest, FiringEmptiesTheViewListAndTheWaitingActions) {
    // Stands in for a view's own list; TriggerCreate does not link the trigger into one.
    TList<CTrigger> viewTriggers(LIST_LINK_OFFSET(CTrigger, m_viewLink));
    CTrigger *t = At(0.25f, 1);
    viewTriggers.LinkTail(t);
    IAgentView::ActionChar *action = ActionCharAlloc();
    t->m_waitingActions.LinkTail(action);
    TriggerAdvance(0.25f);
    EXPECT_TRUE(viewTriggers.Empty());
    EXPECT_FALSE(action->triggerLink.IsLinked());
    // Shutdown destroys what is still queued and unlinks it too.
    viewTriggers.LinkTail(At(1, 2));
    TriggerShutdown();
    EXPECT_TRUE(viewTriggers.Empty());
    EXPECT_EQ(s_fired, (std::vector<uint32_t>{1}));
    // The trigger's list merely unlinked the action, so the test still has to free it.
    ActionCharFree(action);
    ViewRecordsShutdown();
}

}  // namespace
