#include "agentview/avchartrigger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avchareffect.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "base/rtl/rtlrand.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/map/testsupport/mapdefaulttest.h"

namespace {

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

constexpr uint32_t BITS_SEQUENCE_END = 0x40;
constexpr uint32_t BITS_DELAYED_ATTACK = 0x100;

class AvCharTriggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapTestLoadDefault();
        AvNbCharReset();
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
        CharViewStartup();
        TriggerClockReset();
    }
    void TearDown() override {
        CharViewShutdown();
        ManagerShutdown();
        AvMapUnload();
        MapTestUnload();
        TriggerShutdown();
        TriggerClockReset();
        EXPECT_EQ(ViewRecordsInUse(), 0u);
    }
    static CCharView *Make(uint32_t id, uint32_t playerId = 0) {
        auto *view = new CCharView(0, AV_VIEW_CHAR, 0, 1, playerId);
        view->m_agentId = id;
        ManagerAddView(view);
        return view;
    }
    static uint32_t Count(CCharView *view, uint32_t code) {
        uint32_t n = 0;
        for (CTrigger *t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            n += t->m_code == code;
        return n;
    }
    AgentTestWorld m_world;
};

TEST_F(AvCharTriggerTest, PendingBitsStayUntilTheLastOfTheCodeFires) {
    CCharView *view = Make(4);
    AddTrigger(view, 1.0f, CHAR_TRIGGER_SEQUENCE_END, 0, 0);
    AddTrigger(view, 2.0f, CHAR_TRIGGER_SEQUENCE_END, 0, 0);
    EXPECT_EQ(view->m_animState & BITS_SEQUENCE_END, BITS_SEQUENCE_END);
    TriggerAdvance(1.0f);
    EXPECT_EQ(view->m_animState & BITS_SEQUENCE_END, BITS_SEQUENCE_END);
    TriggerAdvance(1.0f);
    EXPECT_EQ(view->m_animState & BITS_SEQUENCE_END, 0u);
    EXPECT_TRUE(view->m_triggerList.Empty());
    ManagerDestroyView(view);
}

// A trigger with actions waiting on it is never cancelled: the actions
// would otherwise lose the moment that frees them.
TEST_F(AvCharTriggerTest, CancellingSparesTriggersWithWaitingActions) {
    struct Case {
        bool all;         // CancelTriggers rather than CancelTrigger
        bool firstWaits;  // an action waits on the first trigger
        uint32_t left;    // triggers of the code left
        bool bits;        // pending bits kept
    } cases[] = {
        {false, false, 1, true},  // the second stays
        {false, true, 2, true},
        {true, false, 0, false},
        {true, true, 1, true},
    };
    for (const Case &c : cases) {
        CCharView *view = Make(4);
        CTrigger *first = AddTrigger(view, 1.0f, CHAR_TRIGGER_DELAYED_ATTACK, 0, 0);
        AddTrigger(view, 2.0f, CHAR_TRIGGER_DELAYED_ATTACK, 0, 0);
        ActionChar *action = QueueAction(view, ACTION_HIT_WAIT);
        if (c.firstWaits)
            first->m_waitingActions.LinkTail(action);
        if (c.all)
            CancelTriggers(view, CHAR_TRIGGER_DELAYED_ATTACK);
        else
            CancelTrigger(view, CHAR_TRIGGER_DELAYED_ATTACK);
        EXPECT_EQ(Count(view, CHAR_TRIGGER_DELAYED_ATTACK), c.left) << c.all << c.firstWaits;
        EXPECT_EQ((view->m_animState & BITS_DELAYED_ATTACK) != 0, c.bits) << c.all << c.firstWaits;
        FreeAction(action);
        ManagerDestroyView(view);
    }
}

// The hit lands: the last damage of the waiting actions plays its reaction
// (without animation when a death comes with it), the release carries the
// damaged agent, and the waits move on to the end of the attack.
TEST_F(AvCharTriggerTest, HitMomentMarksTheDamageAndHandsTheWaitsToTheEnd) {
    CCharView *attacker = Make(4), *target = Make(9);
    attacker->SetFlags(AV_VIEW_FLAG_ANIMATED, true);
    AddTrigger(attacker, 0.5f, CHAR_TRIGGER_HIT, 0, 0);
    CTrigger *release = AddTrigger(attacker, 0.8f, CHAR_TRIGGER_RELEASE, 0, 0);
    CTrigger *end = AddTrigger(attacker, 1.0f, CHAR_TRIGGER_END, 0, 0);
    QueueHitWait(attacker);
    EffectChar *first = QueueEffect(target, CHAR_EFFECT_DAMAGE);
    EffectChar *damage = QueueEffect(target, CHAR_EFFECT_DAMAGE);
    EffectChar *death = QueueEffect(target, CHAR_EFFECT_STATUS);
    damage->payload[0] = 4;
    death->payload[0] = CHAR_STATUS_DEAD;
    CharViewDriveActions(attacker);
    ActionChar *wait = attacker->m_actionSidelineQueue.Head();
    ASSERT_NE(wait, nullptr);

    TriggerAdvance(0.5f);
    EXPECT_EQ(damage->payload[4], CHAR_DAMAGE_NO_ANIMATION | CHAR_DAMAGE_REACTED);
    EXPECT_EQ(first->payload[4], 0u);
    EXPECT_EQ(release->m_paramA.u, 9u);
    EXPECT_EQ(end->m_waitingActions.Head(), wait);
    EXPECT_TRUE(attacker->m_animState & CHAR_ANIM_STATE_BLOCKED);

    // The end frees the wait and runs the effects bound to it.
    TriggerAdvance(0.5f);
    EXPECT_FALSE(attacker->m_animState & CHAR_ANIM_STATE_BLOCKED);
    EXPECT_TRUE(attacker->m_actionSidelineQueue.Empty());
    EXPECT_TRUE(target->m_effectQueue.Empty());
    ManagerDestroyView(attacker);
    ManagerDestroyView(target);
}

TEST_F(AvCharTriggerTest, FidgetDelayByKindOfCharacter) {
    struct Case {
        uint32_t playerId;
        float low, high;
    } cases[] = {{3, 5.0f, 20.0f}, {0, 5.0f, 15.0f}};
    for (const Case &c : cases) {
        CCharView *view = Make(4, c.playerId);
        for (uint32_t i = 0; i < 20; ++i) {
            ScheduleFidget(view);
            ASSERT_EQ(Count(view, CHAR_TRIGGER_FIDGET), 1u);
            const float delay = FindPendingTrigger(view, CHAR_TRIGGER_FIDGET)->m_dueTime;
            EXPECT_GE(delay, c.low);
            EXPECT_LT(delay, c.high);
        }
        // A fidget of the idle animation plays its variant and comes again.
        view->m_animation = 2;
        TriggerAdvance(c.high);
        EXPECT_EQ(view->m_animation, 6u);
        EXPECT_EQ(Count(view, CHAR_TRIGGER_FIDGET), 1u);
        ManagerDestroyView(view);
        TriggerClockReset();
    }
}

// A new animation replaces the end and footstep triggers of the last one;
// its end falls after the sequence's duration at the animation's speed.
TEST_F(AvCharTriggerTest, NewAnimationSchedulesItsEnd) {
    CCharView *view = Make(4);
    AddTrigger(view, 9.0f, CHAR_TRIGGER_SEQUENCE_END, 2, 0);
    AddTrigger(view, 9.0f, CHAR_TRIGGER_FOOTSTEP, 0, 0);
    view->m_animation = 34;  // rising: its row asks for the sequence's own timing
    view->m_seqDuration = 1.5f;
    view->m_animSpeed = 2.0f;
    view->m_charFlags |= CHAR_FLAG_NEW_ANIM;
    CharViewStartSequence(view);
    EXPECT_EQ(view->m_charFlags & (CHAR_FLAG_NEW_ANIM | CHAR_FLAG_RESTART_SEQ), 0u);
    EXPECT_EQ(Count(view, CHAR_TRIGGER_FOOTSTEP), 0u);
    ASSERT_EQ(Count(view, CHAR_TRIGGER_SEQUENCE_END), 1u);
    const CTrigger *end = FindTrigger(view, CHAR_TRIGGER_SEQUENCE_END);
    EXPECT_FLOAT_EQ(end->m_dueTime, 0.75f);
    EXPECT_EQ(end->m_paramA.u, 34u);
    EXPECT_EQ(view->m_animState & 0x4, 0u);
    EXPECT_EQ(view->m_animState & (BITS_SEQUENCE_END | 0x80), BITS_SEQUENCE_END);
    ManagerDestroyView(view);
}

}  // namespace
