#include "agentview/avcharaction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avchareffect.h"
#include "agentview/avcharmove.h"
#include "agentview/avchartrigger.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avprefs.h"
#include "agentview/avproj.h"
#include "agentview/testsupport/avtestview.h"
#include "base/rtl/rtllog.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/map/testsupport/mapdefaulttest.h"

namespace {

using IAgentView::ActionChar;
using IAgentView::EffectChar;

std::vector<std::string> s_events;
void s_Callback() { s_events.push_back("callback"); }

// Character views in the manager (so their triggers find them), on a clock
// that starts at 0.
class AvCharActionTest : public AvCharQueueTest {
protected:
    void SetUp() override {
        s_events.clear();
        AvCharQueueTest::SetUp();
    }
    static std::vector<uint32_t> Codes(const TList<ActionChar> &queue) {
        std::vector<uint32_t> codes;
        for (ActionChar *a = queue.Head(); a; a = queue.Next(a))
            codes.push_back(a->code);
        return codes;
    }
    static bool Blocked(const CCharView *view) { return (view->m_animState & CHAR_ANIM_STATE_BLOCKED) != 0; }
};

// Below 2 s the queue is processed once and stops at the wait; from 2 s on
// the moments it waits for run at once until the queue is caught up (the end
// of the combat stance among them).
TEST_F(AvCharActionTest, AHeadExactly2SecondsOldIsCaughtUp) {
    struct Case {
        float age;
        std::vector<uint32_t> left;
        bool combat;
    } cases[] = {
        {1.99f, {ACTION_EMOTE}, true},
        {2.0f, {}, false},
    };
    for (const Case &c : cases) {
        CCharView *view = Make(4);
        AddTrigger(view, 10.0f, CHAR_TRIGGER_HIT, 0, 0);  // the swing lands late
        QueueHitWait(view);
        QueueEmote(view, 0x1234, 0, 0);
        TriggerAdvance(c.age);
        CharViewDriveActions(view);
        EXPECT_EQ(Codes(view->m_actionQueue), c.left) << c.age;
        EXPECT_EQ(Codes(view->m_actionSidelineQueue), std::vector<uint32_t>{ACTION_HIT_WAIT}) << c.age;
        EXPECT_EQ((view->m_charFlags & CHAR_FLAG_COMBAT) != 0, c.combat) << c.age;
        ManagerDestroyView(view);
        EXPECT_EQ(ActionOrderCount(), 0u);
        TriggerClockReset();
    }
}

TEST_F(AvCharActionTest, BlockedQueueWaitsForTheHitAndTheEnd) {
    CCharView *view = Make(4);
    QueueHitWait(view);
    QueueEmote(view, 0x1234, 0, 0);
    QueueHitWait(view);
    CharViewDriveActions(view);
    // The emote behind the wait stops processing; the second wait stays.
    EXPECT_TRUE(Blocked(view));
    EXPECT_EQ(Codes(view->m_actionQueue), (std::vector<uint32_t>{ACTION_EMOTE, ACTION_HIT_WAIT}));
    ASSERT_NE(FindPendingTrigger(view, CHAR_TRIGGER_HIT), nullptr);
    CharViewDriveActions(view);
    EXPECT_EQ(view->m_actionQueue.Head()->code, ACTION_EMOTE);

    // The hit hands the wait to the end, which releases the queue.
    TriggerAdvance(0.1f);
    EXPECT_FALSE(Blocked(view));
    EXPECT_TRUE(view->m_actionSidelineQueue.Empty());
    CharViewDriveActions(view);
    EXPECT_TRUE(view->m_actionQueue.Empty());
    EXPECT_EQ(Codes(view->m_actionSidelineQueue), std::vector<uint32_t>{ACTION_HIT_WAIT});
    EXPECT_TRUE(Blocked(view));
    ManagerDestroyView(view);
}

TEST_F(AvCharActionTest, CongestionIsLoggedAndReleasesTheQueue) {
    CCharView *view = Make(4);
    QueueEmote(view, 0x1234, 0, 0);
    view->m_animState |= CHAR_ANIM_STATE_BLOCKED;  // a wait whose moment never came
    TriggerAdvance(6.0f);
    CharViewDriveActions(view);
    EXPECT_EQ(Codes(view->m_actionQueue), std::vector<uint32_t>{ACTION_EMOTE});

    HLogQueue log = LogQueueCreate(0);
    TriggerAdvance(0.5f);
    CharViewDriveActions(view);
    EXPECT_TRUE(view->m_actionQueue.Empty());
    EXPECT_FALSE(Blocked(view));
    int severity = 0;
    const char16_t *line = LogQueueRead(log, &severity);
    ASSERT_NE(line, nullptr);
    EXPECT_NE(std::u16string(line).find(u"ActionChar queue congestion"), std::u16string::npos);
    LogQueueDestroy(log);
    ManagerDestroyView(view);
}

TEST_F(AvCharActionTest, DamageIsBoundToTheWaitNotToTheAttack) {
    CCharView *view = Make(4);
    QueueHitWait(view);
    EffectChar *bound = QueueEffect(view, CHAR_EFFECT_SHAKE);
    ActionChar *wait = view->m_actionQueue.Head();
    EXPECT_EQ(bound->owner, wait);
    EXPECT_EQ(wait->effects.Head(), bound);

    QueueAttack(view, 7, 1);
    EffectChar *loose = QueueEffect(view, CHAR_EFFECT_SHAKE);
    EXPECT_EQ(loose->owner, nullptr);
    EXPECT_EQ(ActionGetBoundAgent(), 0u);

    // The bound effect stays with the wait until its moment has passed; the
    // loose one behind it waits too, so the effects keep their order.
    CharViewDriveActions(view);
    RunFreeEffects(view);
    EXPECT_EQ(bound->owner, wait);
    EXPECT_EQ(view->m_effectQueue.Head(), bound);
    TriggerAdvance(0.1f);
    EXPECT_TRUE(view->m_effectQueue.Empty());
    ManagerDestroyView(view);
}

TEST_F(AvCharActionTest, NextAttackFlagGoesWithTheNextAttackOnly) {
    CCharView *view = Make(4);
    ActionSetNextAttackFlag();
    QueueSkillActivate(view, 9, 33);
    QueueAttack(view, 9, 0);
    const ActionChar *skill = view->m_actionQueue.Head();
    EXPECT_EQ(skill->payload[3], 1u);
    EXPECT_EQ(skill->payload[2], 33u);
    EXPECT_EQ(view->m_actionQueue.Next(skill)->payload[3], 0u);
    ManagerDestroyView(view);
}

// The callback waits for everything queued before it, in any view; an
// arrival wait leaves the order once it is processed.
TEST_F(AvCharActionTest, CallbackRunsWhenEarlierActionsAreGone) {
    ActionOrderQueueCallback(s_Callback);
    EXPECT_EQ(s_events, std::vector<std::string>{"callback"});
    s_events.clear();

    CCharView *a = Make(4), *b = Make(5);
    QueueCastTime(a, 0.5f);
    QueueArrivalWait(b, 77, 0);
    ActionOrderQueueCallback(s_Callback);
    QueueCastTime(a, 0.75f);  // after the callback: not waited for
    CharViewDriveActions(a);
    EXPECT_TRUE(s_events.empty());
    EXPECT_EQ(CharViewGetCastDurationOverride(), 0.75f);
    CharViewDriveActions(b);
    EXPECT_EQ(s_events, std::vector<std::string>{"callback"});
    EXPECT_EQ(Codes(b->m_actionSidelineQueue), std::vector<uint32_t>{ACTION_ARRIVAL_WAIT});
    ASSERT_NE(FindPendingTrigger(b, CHAR_TRIGGER_ARRIVAL), nullptr);
    EXPECT_EQ(FindPendingTrigger(b, CHAR_TRIGGER_ARRIVAL)->m_paramA.u, 77u);
    // The arrival frees it.
    TriggerAdvance(0.1f);
    EXPECT_TRUE(b->m_actionSidelineQueue.Empty());
    EXPECT_EQ(ActionOrderCount(), 0u);
    ManagerDestroyView(a);
    ManagerDestroyView(b);
    CharViewSetCastDurationOverride(std::numeric_limits<float>::infinity());
}

// The world view has no agent: its waits still come back to it.
TEST_F(AvCharActionTest, WorldViewArrivalCancelAndWaits) {
    CCharView *world = CharViewGetWorld();
    QueueArrivalWait(world, 12, 0);
    EXPECT_EQ(ActionGetBoundAgent(), 0u);
    ActionOrderQueueCallback(s_Callback);
    AvCancelArrivalWait(13);
    EXPECT_TRUE(s_events.empty());
    AvCancelArrivalWait(12);
    EXPECT_EQ(s_events, std::vector<std::string>{"callback"});
    EXPECT_TRUE(world->m_actionQueue.Empty());

    QueueSkillEndWait(world);
    CharViewDriveActions(world);
    EXPECT_TRUE(Blocked(world));
    TriggerAdvance(0.1f);
    EXPECT_FALSE(Blocked(world));
    EXPECT_EQ(ActionOrderCount(), 0u);
}

TEST_F(AvCharActionTest, FlushLeavesNothingAndCancelsWhatAFlushDoesNotFire) {
    CCharView *view = Make(4);
    AddTrigger(view, 30.0f, CHAR_TRIGGER_FOOTSTEP, 0, 0);
    AddTrigger(view, 30.0f, CHAR_TRIGGER_DELAYED_CAST, 0, 0);
    QueueSkillEndWait(view);
    QueueEmote(view, 0x1234, 0, 0);
    QueueArrivalWait(view, 3, 0);
    CharViewDriveActions(view);
    EXPECT_TRUE(view->m_animState & (0x80 | 0x200));
    view->FlushActions();
    EXPECT_TRUE(view->m_actionQueue.Empty());
    EXPECT_TRUE(view->m_actionSidelineQueue.Empty());
    EXPECT_TRUE(view->m_triggerList.Empty());
    EXPECT_EQ(view->m_animState & (0x80 | 0x200 | CHAR_ANIM_STATE_BLOCKED), 0u);
    EXPECT_EQ(TriggerGetQueuedCount(), 0u);
    EXPECT_EQ(ActionOrderCount(), 0u);
    ManagerDestroyView(view);
}

TEST_F(AvCharActionTest, InterruptsResetTheCastAndEndTheSkill) {
    CCharView *view = Make(4);
    AddTrigger(view, 5.0f, CHAR_TRIGGER_DELAYED_CAST, 0, 0);
    AddTrigger(view, 5.0f, CHAR_TRIGGER_END, 0, 0);
    QueueCastTime(view, 0.25f);
    QueueSkillInterrupt(view);
    view->m_skillId = 12;
    view->m_streakClass = 3;
    view->m_animState |= 0x1;
    view->m_animation = CHAR_ANIM_SKILL_CAST;
    view->m_position[0] = 120;
    view->m_position[1] = 80;
    CharViewDriveActions(view);
    // The agent's effect sound 0 (no file ships for it: silent); nothing else is asked.
    EXPECT_EQ(ProjectileGetCount(), 0u);
    EXPECT_TRUE(std::isinf(CharViewGetCastDurationOverride()));
    EXPECT_EQ(view->m_skillId, 0u);
    EXPECT_EQ(view->m_streakClass, 0u);
    EXPECT_TRUE(view->m_triggerList.Empty());
    EXPECT_EQ(view->m_animState & 0x200, 0u);
    EXPECT_EQ(view->m_animation, CHAR_ANIM_IDLE);

    // A plain interrupt returns only the attack animations to idle.
    struct Case {
        uint32_t animation, after;
    } cases[] = {{35, CHAR_ANIM_IDLE}, {41, CHAR_ANIM_IDLE}, {36, 36}};
    for (const Case &c : cases) {
        view->m_animation = c.animation;
        QueueInterrupt(view);
        CharViewDriveActions(view);
        EXPECT_EQ(view->m_animation, c.after) << c.animation;
    }
    ManagerDestroyView(view);
}

TEST_F(AvCharActionTest, PendingDeathFlushesTheQueueAndPlaysTheFall) {
    CCharView *view = Make(4);
    QueueHitWait(view);
    QueueEmote(view, 0x1234, 0, 0);
    CharViewDriveActions(view);
    view->m_charFlags |= CHAR_FLAG_DEATH_PENDING;
    CharViewDriveActions(view);
    EXPECT_TRUE(view->IsDead());
    EXPECT_EQ(view->m_charFlags & (CHAR_FLAG_DEATH_PENDING | CHAR_FLAG_COMBAT), 0u);
    EXPECT_TRUE(Blocked(view));  // by the fall itself, not by the flushed wait
    EXPECT_TRUE(view->m_actionQueue.Empty());
    EXPECT_TRUE(view->m_actionSidelineQueue.Empty());
    EXPECT_EQ(view->m_animation, 62u);
    EXPECT_TRUE(view->m_viewFlags & AV_VIEW_FLAG_GROUND_ALIGN);
    ManagerDestroyView(view);
}

// A burst of reports after a stall queues hundreds of actions; neither
// processing them nor flushing them may end the process.
// Congestion takes every action out of the global order before the views
// flush; an arrival wait behind a hit that never came is sidelined then.
// Server words at the ends of their range pick the nearest effect.
TEST_F(AvCharActionTest, FlushAfterTheOrderWasFlushedAndOddWords) {
    CCharView *view = Make(4);
    QueueHitWait(view);
    QueueArrivalWait(view, 0x1234, 0);
    CharViewDriveActions(view);
    ActionOrderFlush();
    view->FlushActions();
    EXPECT_TRUE(view->m_actionQueue.Empty());
    EXPECT_TRUE(view->m_actionSidelineQueue.Empty());
    for (uint32_t value : {0x80000000u, 0x80000002u, 0x7FFFFFFFu, 0u}) {
        QueueSequenceEffectA(view, 0x1234, value);
        CharViewDriveActions(view);
        EXPECT_TRUE(view->m_actionQueue.Empty()) << value;
    }
    ManagerDestroyView(view);
}

TEST_F(AvCharActionTest, LongQueuesAreProcessedAndFlushedWhole) {
    CCharView *view = Make(4);
    for (uint32_t i = 0; i < 600; ++i)
        QueueCastTime(view, 0.5f);
    CharViewDriveActions(view);
    EXPECT_TRUE(view->m_actionQueue.Empty());
    for (uint32_t i = 0; i < 150; ++i) {
        QueueHitWait(view);
        QueueEmote(view, 0x1234, 0, 0);
    }
    view->FlushActions();
    EXPECT_TRUE(view->m_actionQueue.Empty());
    EXPECT_TRUE(view->m_triggerList.Empty());
    EXPECT_EQ(ActionOrderCount(), 0u);
    ManagerDestroyView(view);
    CharViewSetCastDurationOverride(std::numeric_limits<float>::infinity());
}

}  // namespace
