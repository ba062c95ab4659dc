#include "agentview/avchartrigger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avchareffect.h"
#include "agentview/avfootprint.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avproj.h"
#include "agentview/avsound.h"
#include "agentview/avutil.h"
#include "agentview/testsupport/avtestchar.h"
#include "agentview/testsupport/avtestghost.h"
#include "agentview/testsupport/avtestmanager.h"
#include "agentview/testsupport/avtestsound.h"
#include "agentview/testsupport/avtestterrain.h"
#include "agentview/testsupport/avtestview.h"
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "const/constids.h"
#include "const/constview.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndmain.h"
#include "mission/cli/mscliapi.h"

namespace {

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

constexpr uint32_t BITS_SEQUENCE_END = 0x40;
constexpr uint32_t BITS_DELAYED_ATTACK = 0x100;

class AvCharTriggerTest : public AvCharQueueTest {
protected:
    static uint32_t Count(CCharView *view, uint32_t code) {
        uint32_t n = 0;
        for (CTrigger *t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            n += t->m_code == code;
        return n;
    }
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

// An attack's end enters combat stance again while the triggers are fired:
// the stance's end is cancelled and made anew (in the same record), and the
// new one waits for its own time.
TEST_F(AvCharTriggerTest, TriggersMadeWhileFiringWaitForTheirTime) {
    CCharView *view = Make(4);
    view->m_animation = 41;
    AddTrigger(view, 5.0f, CHAR_TRIGGER_SEQUENCE_END, 41, 0);
    EnterCombatStance(view);
    ASSERT_EQ(Count(view, CHAR_TRIGGER_COMBAT_END), 1u);
    FireTriggers(view, false);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_COMBAT);
    EXPECT_EQ(Count(view, CHAR_TRIGGER_COMBAT_END), 1u);
    ManagerDestroyView(view);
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

// Characters over models of the test archive, standing on the default map's
// flat ground (altitude -100), registered so that their triggers reach them.
class AvCharTriggerModelTest : public AvCharModelTest {
protected:
    static constexpr uint32_t POINT_LAUNCH = 0xAFF10225;
    static constexpr uint32_t POINT_HAND = 0x5F19EA9B;
    static constexpr uint32_t POINT_FOOT_0 = 0x0932A411;
    static constexpr uint32_t POINT_FOOT_1 = 0x5F19F6F2;
    static constexpr float GROUND = -100.0f;
    static constexpr uint32_t ANIM_WALK = 17;
    static constexpr uint32_t ANIM_STAGGERED = 58;

    void SetUp() override {
        AvCharModelTest::SetUp();
        // Walking with its two footfalls, the staggered pose and the idle.
        AvTestChar c;
        AvTestCharSeq walk = AvTestCharSeqOf(g_charAnimTable[ANIM_WALK].key[0], 'u', 1.0f);
        walk.triggers = {{2, 0.2f}, {6, 0.7f}};
        c.sequences = {walk, AvTestCharSeqOf(g_charAnimTable[ANIM_STAGGERED].key[0], 'u', 2.0f),
                       AvTestCharSeqOf(g_charAnimTable[CHAR_ANIM_IDLE].key[0], 'u', 1.0f)};
        // The hand lies below the ground, the launch point above it.
        c.actionPoints = {{POINT_LAUNCH, {0, 0, -50}}, {POINT_HAND, {0, 0, 10}}, {POINT_FOOT_0, {4, 0, 0}},
                          {POINT_FOOT_1, {-4, 0, 0}}};
        // Its sounds: the footsteps of profession 2 (that of a character of
        // none) on every surface, and the swing.
        m_sound.Start();
        AvSoundInitialize();
        for (uint32_t surface = 1; surface <= AV_FOOTSTEP_SURFACES; ++surface)
            for (uint32_t foot = 0; foot < 2; ++foot) {
                c.sounds.emplace_back(AvFootstepKey(20 * (surface - 1) + 2 + foot), StepFile(surface, foot));
                m_sound.Put(StepFile(surface, foot).c_str());
            }
        c.sounds.emplace_back(AvModelSoundKey(5), SWING_FILE);
        m_sound.Put(SWING_FILE);
        m_sound.Put(0x9D39, 0x0104);  // the flight
        m_path = PutChar(c, 0x5300);
        c.actionPoints.erase(c.actionPoints.begin());
        m_pathNoLaunch = PutChar(c, 0x5301);
        m_view = Make(7, m_path);
    }
    void TearDown() override {
        ProjectileShutdown();
        AvFootprintShutdown();
        AvSoundShutdown();
        m_sound.Stop();
        AvCharModelTest::TearDown();
    }
    // The kind of the chunk's first footprint: 0 and 1 take the right half
    // of the art, 1 and 3 run its columns the other way round.
    static uint32_t FootprintKind(const AvFootprintChunk *chunk) {
        const uint32_t floats = AvFootprintIsBumped() ? FOOTPRINT_FLOATS_BUMPED : FOOTPRINT_FLOATS;
        const float u0 = chunk->vertices[floats - 2], u1 = chunk->vertices[2 * floats - 2];
        return (std::min(u0, u1) >= 0.5f ? 0u : 2u) + (u0 > u1 ? 1u : 0u);
    }
    static std::u16string StepFile(uint32_t surface, uint32_t foot) {
        return {char16_t(0x7800 + 2 * (surface - 1) + foot), char16_t(0x0106)};
    }
    static std::string StepName(uint32_t surface, uint32_t foot) {
        return AvTestSound::Name(StepFile(surface, foot).c_str());
    }
    static constexpr char16_t SWING_FILE[] = u"\x7830\x0106";
    static constexpr uint32_t OUR_FLAGS = SND_FLAG_TYPE_MASK | SND_FLAG_NO_HANDLE | SND_FLAG_PRIORITY;
    CCharView *Make(uint32_t id, const std::u16string &path) {
        const float at[3] = {1000, 1000, GROUND};
        return MakeView(id, path, at);
    }
    // Posed where it stands, as a frame that drew it leaves it.
    static void Pose(CCharView *view) {
        view->SetFlags(AV_VIEW_FLAG_ANIMATED, true);
        view->m_renderCount = 1;
        ModelUpdate(view->m_model, 0, nullptr, 0);
    }
    static MathVec3 Point(CCharView *view, uint32_t key) {
        MathVec3 p{};
        EXPECT_TRUE(AvModelGetActionPoint(view->m_model, key, &p));
        return p;
    }
    static std::vector<std::string> Matching(const std::vector<std::string> &records, const char *prefix) {
        std::vector<std::string> out;
        for (const std::string &r : records)
            if (r.rfind(prefix, 0) == 0)
                out.push_back(r);
        return out;
    }
    static std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2))) {
        char line[256];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        return line;
    }

    std::u16string m_path, m_pathNoLaunch;
    AvTestSound m_sound;
};

// A new walking sequence of the client's own character puts its footfalls at
// the sequence's events 2 and 6; each falls with its foot.
TEST_F(AvCharTriggerModelTest, WalkingSchedulesBothFootfalls) {
    m_view->m_charFlags |= CHAR_FLAG_OWN;
    uint32_t count = 0, first = 0;
    ModelFindSequences(m_view->m_model, AnimSequenceId(g_charAnimTable[ANIM_WALK].key[0], 'u'), &count, &first);
    ASSERT_EQ(count, 1u);
    m_view->m_animation = ANIM_WALK;
    m_view->m_seqIndex = int32_t(first);
    m_view->m_seqDuration = 1.0f;
    m_view->m_charFlags |= CHAR_FLAG_NEW_ANIM;
    CharViewStartSequence(m_view);
    std::vector<std::pair<float, uint32_t>> steps;
    for (CTrigger *t = m_view->m_triggerList.Head(); t; t = m_view->m_triggerList.Next(t))
        if (t->m_code == CHAR_TRIGGER_FOOTSTEP)
            steps.emplace_back(t->m_dueTime, t->m_paramA.u);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_NEAR(steps[0].first, 0.2f, 1e-5f);
    EXPECT_EQ(steps[0].second, 0u);
    EXPECT_NEAR(steps[1].first, 0.7f, 1e-5f);
    EXPECT_EQ(steps[1].second, 1u);
    TriggerAdvance(0.45f);
    EXPECT_EQ(m_sound.TakeFiles(), std::vector<std::string>{StepName(1, 0)});
    TriggerAdvance(0.3f);
    EXPECT_EQ(m_sound.TakeFiles(), std::vector<std::string>{StepName(1, 1)});
    EXPECT_FALSE(m_view->m_animState & 0x80);

    // Other characters than one's own walk silently off game maps.
    CCharView *other = Make(8, m_path);
    other->m_animation = ANIM_WALK;
    other->m_seqIndex = int32_t(first);
    other->m_charFlags |= CHAR_FLAG_NEW_ANIM;
    CharViewStartSequence(other);
    EXPECT_EQ(FindTrigger(other, CHAR_TRIGGER_FOOTSTEP), nullptr);
}

// A footfall: its surface (water while in it, except on the mission without
// water surfaces; an unknown surface by plane), the splash of the controlled
// agent's steps on splashing ground, the sounds, and the footprint at the
// foot (the position when not drawn) with its kind by body variant and foot.
TEST_F(AvCharTriggerModelTest, FootfallSurfaceSoundsAndFootprint) {
    struct Case {
        uint32_t waterBits;
        uint32_t mission;
        uint32_t plane;
        bool controlled, bodyVariant, drawn;
        uint32_t foot;
        uint32_t surface;  // kind / 4 given to the footstep
        bool splash;
        uint32_t printKind;
    } cases[] = {
        {0, 0, 0, true, false, true, 0, 1, true, 2},  // the terrain's ground splashes
        {0, 0, 0, false, false, true, 1, 1, false, 3},
        {0, 0, 0, true, true, false, 1, 1, true, 1},
        {0, 0, 0, false, true, true, 0, 1, false, 0},
        {0, 0, 5, true, false, true, 0, 3, false, 2},  // no surface on that plane: 0 -> 12, no splash
        {CHAR_FLAG_IN_WATER, 0, 0, true, false, true, 0, 8, false, 2},
        {CHAR_FLAG_IN_WATER | CHAR_FLAG_DEEP_WATER, 0, 0, true, false, true, 1, 9, false, 3},
        {CHAR_FLAG_IN_WATER | CHAR_FLAG_DEEP_WATER, 677, 0, true, false, true, 1, 1, true, 3},
    };
    // The splash's model: a second's sequence.
    AvTestPutChar(CHAR_MODEL_STEP_SPLASH, AvTestChar{});
    for (const Case &c : cases) {
        const std::string at = Format("water %x mission %u plane %u controlled %d variant %d drawn %d foot %u",
                                      c.waterBits, c.mission, c.plane, c.controlled, c.bodyVariant, c.drawn, c.foot);
        GhostShutdown();
        // Each step starts afresh: a second one at the same place is not left.
        AvFootprintShutdown();
        AvFootprintInit();
        MissionCliContextGet()->missionId = c.mission;
        CCharView *v = m_view;
        v->m_charFlags &= ~(CHAR_FLAG_IN_WATER | CHAR_FLAG_DEEP_WATER | CHAR_FLAG_BODY_VARIANT);
        v->m_charFlags |= c.waterBits | (c.bodyVariant ? CHAR_FLAG_BODY_VARIANT : 0);
        v->m_plane = c.plane;
        v->SetControlled(c.controlled);
        v->m_velocity[0] = 100;
        v->m_velocity[1] = -50;
        v->m_velocity[2] = 0;
        v->m_renderCount = 0;
        v->SetFlags(AV_VIEW_FLAG_ANIMATED, false);
        v->m_position[0] = 1000;
        if (c.drawn) {
            Pose(v);
            // The model drawn a step behind: its foot is not the position.
            v->m_position[0] = 1010;
        }
        AddTrigger(v, 0, CHAR_TRIGGER_FOOTSTEP, c.foot, 0);
        TriggerAdvance(0);

        const float *p = v->m_position;
        const MathVec3 foot = c.drawn ? Point(v, c.foot ? POINT_FOOT_1 : POINT_FOOT_0) : MathVec3{p[0], p[1], p[2]};
        // The step of the surface, profession and foot; the gear (flags 0x8,
        // none of the rustling bits) is silent.
        const std::vector<AvTestPlayed> played = m_sound.Take();
        ASSERT_EQ(played.size(), 1u) << at;
        EXPECT_EQ(played[0].file, StepName(c.surface, c.foot)) << at;
        EXPECT_EQ(played[0].flags & OUR_FLAGS, c.controlled ? 0x2041u : 0x41u) << at;
        EXPECT_EQ(played[0].position.x, p[0]) << at;
        EXPECT_EQ(played[0].position.y, p[1]) << at;
        EXPECT_EQ(played[0].position.z, p[2]) << at;
        // A footprint on a prop's plane is not left; on the ground it lies
        // around the foot, its kind read from its art's columns.
        if (c.plane) {
            EXPECT_EQ(AvFootprintGetChunkCount(), 0u) << at;
        } else {
            const AvFootprintChunk *chunk = AvFootprintGetChunk(p[0], p[1]);
            ASSERT_NE(chunk, nullptr) << at;
            ASSERT_EQ(chunk->footprints.size(), 1u) << at;
            EXPECT_EQ(FootprintKind(chunk), c.printKind) << at;
            const uint32_t floats = AvFootprintIsBumped() ? FOOTPRINT_FLOATS_BUMPED : FOOTPRINT_FLOATS;
            float centre[2] = {0, 0};
            for (uint32_t k = 0; k < 4; ++k)
                for (uint32_t i = 0; i < 2; ++i)
                    centre[i] += chunk->vertices[k * floats + i] / 4;
            EXPECT_NEAR(centre[0], foot.x, 1e-3) << at;
            EXPECT_NEAR(centre[1], foot.y, 1e-3) << at;
        }
        if (c.drawn) {
            EXPECT_NE(foot.x, p[0]) << at;
        }
        // The splash stands ahead of the step by 0.06 s of the velocity.
        while (PendingGhostCount()) {
            ExeFileTaskDrain();
            ProcessPendingGhosts();
        }
        EXPECT_EQ(PendingGhostCount(), 0u);
        const std::vector<std::string> ghosts = AvTestGhosts();
        EXPECT_EQ(!ghosts.empty(), c.splash) << at;
        if (c.splash && !ghosts.empty()) {
            const std::string ahead = Format("at=%.1f,%.1f,%.1f", double(p[0] + 6), double(p[1] - 3), double(p[2]));
            EXPECT_NE(ghosts[0].find(ahead), std::string::npos) << ghosts[0];
        }
    }
}

// The projectile leaves from the launch point (the hand without one; never
// below the ground), aims 24 above the ground at the target, takes the
// character's streak, and a bow's flight over a quarter second is heard;
// its arrival follows after the flight.
TEST_F(AvCharTriggerModelTest, LaunchFromThePointToTheTarget) {
    uint32_t effect = 0;
    while (effect < CONST_EFFECTS && !(ConstEffectGet(effect).modelFileId && ConstEffectGet(effect).modelFileId < FILE_ID_MAX))
        ++effect;
    ASSERT_LT(effect, CONST_EFFECTS);
    const uint32_t file = ConstEffectGet(effect).modelFileId;
    // Projectiles fly once their model file is read.
    const std::u16string shotPath = AvTestPutChar(file, AvTestChar{});
    while (!ModelPreload(shotPath.c_str()))
        ExeFileTaskDrain();
    AvTestOpenTerrain(1000, 1000);
    CCharView *noLaunch = Make(9, m_pathNoLaunch);
    struct Case {
        bool launchPoint;
        uint8_t weaponClass, streak;
        float seconds;
        bool refused;  // too far to fly
        bool streakSet, flightSound;
        float arrival;
    } cases[] = {
        {true, 4, 3, 1.0f, false, true, true, 1.0f},
        {true, 4, 0, 0.25f, false, false, false, 0.25f},  // exactly a quarter: silent
        {true, 4, 0, 0.26f, false, false, true, 0.26f},
        {false, 1, 3, 0.5f, false, true, false, 0.5f},
        {true, 4, 3, 1.0f, true, false, true, 1.0f},  // none flies: no streak
        {true, 1, 0, std::numeric_limits<float>::quiet_NaN(), false, false, false, 0.0f},
        {true, 1, 0, -2.0f, false, false, false, 0.0f},
    };
    for (const Case &c : cases) {
        const std::string at = Format("point %d class %u streak %u %g s refused %d", c.launchPoint, c.weaponClass,
                                      c.streak, double(c.seconds), c.refused);
        ProjectileShutdown();
        const float targetX = c.refused ? 7000.0f : 2000.0f;
        CCharView *v = c.launchPoint ? m_view : noLaunch;
        Pose(v);
        v->m_weaponClass = c.weaponClass;
        v->m_streakClass = c.streak;
        const MathVec3 from = Point(v, c.launchPoint ? POINT_LAUNCH : POINT_HAND);
        const float fromZ = std::min(from.z, GROUND - 1.0f);
        QueueProjectile(v, MapPoint{targetX, 1500, 0}, c.seconds, effect, 77);
        CharViewProcessActions(v);
        CTrigger *end = FindPendingTrigger(v, CHAR_TRIGGER_END);
        ASSERT_NE(end, nullptr) << at;
        TriggerAdvance(end->m_dueTime - float(TriggerGetClock()));
        // None flies in no time or too far.
        const bool flies = !c.refused && c.arrival > 0;
        ASSERT_EQ(ProjectileGetCount(), flies ? 1u : 0u) << at;
        if (flies) {
            const AvProjectile *shot = ProjectileGetFirst();
            EXPECT_EQ(Format("%.1f,%.1f,%.1f -> %.1f,%.1f,%.1f in %.2f flags %u", double(shot->start[0]),
                             double(shot->start[1]), double(shot->start[2]), double(shot->end[0]),
                             double(shot->end[1]), double(shot->end[2]), double(shot->seconds), shot->flags),
                      Format("%.1f,%.1f,%.1f -> 2000.0,1500.0,-124.0 in %.2f flags 0", double(from.x), double(from.y),
                             double(fromZ), double(c.arrival)))
                << at;
            EXPECT_EQ(shot->streakClass, c.streakSet ? c.streak : 0u) << at;
        }
        // The flight is heard 0.9 of the way to the target.
        const std::vector<AvTestPlayed> flights = m_sound.Take();
        ASSERT_EQ(flights.size(), c.flightSound ? 1u : 0u) << at;
        if (c.flightSound) {
            EXPECT_EQ(flights[0].file, "9D39/0104") << at;
            EXPECT_FLOAT_EQ(flights[0].position.x, from.x + (targetX - from.x) * 0.9f) << at;
            EXPECT_FLOAT_EQ(flights[0].position.y, from.y + (1500 - from.y) * 0.9f) << at;
            EXPECT_FLOAT_EQ(flights[0].position.z, fromZ + (-124 - fromZ) * 0.9f) << at;
        }
        // An arrival due at once came with the end.
        if (c.arrival > 0) {
            CTrigger *arrival = FindPendingTrigger(v, CHAR_TRIGGER_ARRIVAL);
            ASSERT_NE(arrival, nullptr) << at;
            EXPECT_EQ(arrival->m_paramA.u, 77u) << at;
            EXPECT_NEAR(arrival->m_dueTime - TriggerGetClock(), c.arrival, 1e-4) << at;
            TriggerAdvance(c.arrival);
        }
        EXPECT_EQ(FindPendingTrigger(v, CHAR_TRIGGER_ARRIVAL), nullptr) << at;
        EXPECT_TRUE(v->m_actionSidelineQueue.Empty()) << at;
    }
    EXPECT_TRUE(Logged(u"projectile flight of nan s"));
    // An effect past the table (server data) flies nothing but still arrives.
    ProjectileShutdown();
    QueueProjectile(m_view, MapPoint{2000, 1500, 0}, 0.5f, CONST_EFFECTS + 5, 78);
    CharViewProcessActions(m_view);
    TriggerAdvance(0.0f);
    EXPECT_EQ(ProjectileGetCount(), 0u);
    EXPECT_TRUE(Logged(u"projectile effect"));
    ASSERT_NE(FindPendingTrigger(m_view, CHAR_TRIGGER_ARRIVAL), nullptr);
    TriggerAdvance(0.5f);
}

// The pick-up moment hands the items over; the swing is heard from the
// weapon (the character's own model with empty hands) once posed; a stagger
// follows with the staggered pose for its time, or the idle without one.
TEST_F(AvCharTriggerModelTest, PickUpSwingAndStagger) {
    AvTestManager::AddItem(40, 0, true);
    AvItemPickUp(40, 7);
    m_sound.Take();  // the item's landing
    AddTrigger(m_view, 0, CHAR_TRIGGER_PICK_UP, 0, 0);
    AddTrigger(m_view, 0, CHAR_TRIGGER_SWING, 0, 0);  // not posed yet: silent
    TriggerAdvance(0);
    EXPECT_EQ(ManagerFindItem(40), nullptr);
    EXPECT_TRUE(m_sound.Take().empty());
    Pose(m_view);
    m_view->SetControlled(true);
    AddTrigger(m_view, 0, CHAR_TRIGGER_SWING, 0, 0);
    TriggerAdvance(0);
    const std::vector<AvTestPlayed> swing = m_sound.Take();
    ASSERT_EQ(swing.size(), 1u);
    EXPECT_EQ(swing[0].file, "7830/0106");
    EXPECT_EQ(swing[0].flags & OUR_FLAGS, 0x2001u);

    struct Case {
        bool staggered;
        uint32_t animation;
        float seconds;
        uint32_t played;
        float duration;
    } cases[] = {
        {true, CHAR_ANIM_IDLE, 0.5f, ANIM_STAGGERED, 0.5f},
        {false, CHAR_ANIM_IDLE, 0.5f, CHAR_ANIM_IDLE, 0},  // the stagger is over: nothing
        {true, CHAR_ANIM_DYING, 0.5f, CHAR_ANIM_DYING, 0},                           // dying outranks it
        {true, CHAR_ANIM_IDLE, std::numeric_limits<float>::infinity(), ANIM_STAGGERED, 2.0f},
    };
    for (const Case &c : cases) {
        m_view->m_animation = c.animation;
        m_view->m_seqDuration = 0;
        m_view->m_animState = c.staggered ? CHAR_ANIM_STATE_STAGGER : 0;
        AvTriggerParamA a;
        a.f = c.seconds;
        AddTrigger(m_view, 0, CHAR_TRIGGER_STAGGER, a.u, 0);
        TriggerAdvance(0);
        EXPECT_EQ(m_view->m_animation, c.played) << c.animation << " " << c.seconds;
        if (c.duration > 0) {
            EXPECT_NEAR(m_view->m_seqDuration / m_view->m_animSpeed, c.duration, 1e-4f) << c.seconds;
        }
    }
}

}  // namespace
