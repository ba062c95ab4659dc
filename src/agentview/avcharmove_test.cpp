/*
 * Checks how a character view picks, times and replaces its animations. Two plain tests cover the
 * pure speed and direction functions. The fixture tests build one view over a small test model,
 * set its flags, velocity and status by hand, call the function under test and read back the
 * fields it changed. Sequence indices and durations come from the model that SetUp lists, so
 * changing that list moves the expected numbers. Music cues, the alert state, the log and frame
 * notices lie outside the view, and the tests query them through their own interfaces.
 */
#include "agentview/avcharmove.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avmanager.h"
#include "agentview/avmusic.h"
#include "agentview/avprefs.h"
#include "agentview/avseq.h"
#include "agentview/testsupport/avtestchar.h"
#include "agentview/testsupport/avtestview.h"
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndmain.h"

namespace {

// An infinite duration asks for the sequence's own length, so its speed is 1.
constexpr float FOREVER = std::numeric_limits<float>::infinity();
constexpr uint32_t KEY_IDLE = 0x33E46F23;      // animation 2
constexpr uint32_t KEY_COMBAT = 0x3712868A;    // animation 3
constexpr uint32_t KEY_SEATED = 0x33BBD495;    // animation 16
constexpr uint32_t KEY_ATTACK = 0x337C96C1;    // animation 41
constexpr uint32_t SEQ_STANCE2 = 0xD5AA4667;   // the pose of stance index 2
constexpr uint32_t SEQ_SCRIPTED = 0x01234567;  // three variants

TEST(AvCharMoveTest, SpeedOfARequestedDuration) {
    // The speed is the sequence's length divided by the requested time: 1.0 over 0.5 gives 2, and
    // 1.0 over 0.02 gives exactly the limit of 50. Refused requests still answer a usable speed of
    // 1.
    const struct {
        float seconds, requested, speed;
        bool ok;
    } cases[] = {
        {1.0f, FOREVER, 1.0f, true},
        {1.0f, 0.5f, 2.0f, true},
        {1.0f, 0.02f, 50.0f, true},  // the limit itself plays
        {1.0f, 0.01f, 1.0f, false},  // 100 times: too fast
        {1.0f, 0.0f, 1.0f, false},
        {1.0f, -1.0f, 1.0f, false},  // would stall the sequence
        {1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, false},
    };
    for (const auto &c : cases) {
        // Starting at 0 shows that a refused request writes the 1.0 itself and does not leave the
        // output alone.
        float speed = 0;
        EXPECT_EQ(CharAnimSpeed(c.seconds, c.requested, &speed), c.ok) << c.requested;
        EXPECT_FLOAT_EQ(speed, c.speed) << c.requested;
    }
}

TEST(AvCharMoveTest, DirectionsAroundTheFacing) {
    // With the facing along positive x, the eight 45 degree sectors count towards negative y:
    // (1,-1) is 1, (0,-1) is 2, and (0,1) comes back round as 6. The sector ahead reaches 22.5
    // degrees to either side, which is why (10,4) still counts as 0.
    const float facing[2] = {1, 0};
    const struct {
        float vx, vy;
        uint32_t direction;
    } cases[] = {
        {1, 0, 0},    {-1, 0, 4},  // exactly opposite: d = -1
        {1, 1, 7},    {1, -1, 1},  {0, 1, 6}, {0, -1, 2},
        {-1, 1, 5},   {-1, -1, 3}, {10, 4, 0},  // 21.8 degrees is still ahead
    };
    for (const auto &c : cases)
        EXPECT_EQ(CharMoveDirection(facing, c.vx, c.vy), c.direction) << c.vx << "," << c.vy;
}

// A character view over a model of the test archive, its animation data,
// the manager up, and the context clock.
class AvCharMoveViewTest : public AvCharModelTest {
protected:
    void SetUp() override {
        AvCharModelTest::SetUp();
        AvTestChar c;
        // The durations differ on purpose: 2.0 for idle and 1.5 for the stance pose against 1.0
        // elsewhere, so m_seqDuration tells which sequence was chosen. The three SEQ_SCRIPTED
        // entries stand next to each other because a variant is expected at the first one's index
        // plus its number.
        c.sequences = {AvTestCharSeqOf(KEY_IDLE, 'u', 2.0f),   AvTestCharSeqOf(KEY_COMBAT, 'u', 1.0f),
                       AvTestCharSeqOf(KEY_SEATED, 'u', 1.0f), AvTestCharSeqOf(KEY_ATTACK, 'u', 1.0f),
                       {SEQ_STANCE2, 1.5f, {}},                {SEQ_SCRIPTED, 1.0f, {}},
                       {SEQ_SCRIPTED, 1.0f, {}},               {SEQ_SCRIPTED, 1.0f, {}}};
        MakeView(c, 0x5100);
    }
    // Counts the triggers with code 1 on the view's list, the ones that end the combat stance.
    // There should be one while the stance lasts and none after it is left.
    uint32_t CombatTriggers() const {
        uint32_t n = 0;
        for (IAgentView::CTrigger *t = m_view->m_triggerList.Head(); t; t = m_view->m_triggerList.Next(t))
            n += t->m_code == 1;
        return n;
    }
};

TEST_F(AvCharMoveViewTest, SpeedFromTheRequestedDurationAndTheLimit) {
    // The combat sequence is 1.0 second long, so asking for 0.5 doubles the speed while
    // m_seqDuration keeps the natural length. The log must still be free of the limit message
    // here, or the check after the next call would prove nothing.
    PlayAnimationTimed(m_view, 3, 0.5f);
    EXPECT_EQ(m_view->m_animation, 3u);
    EXPECT_EQ(m_view->m_seqIndex, IndexOf(AnimSequenceId(KEY_COMBAT, 'u')));
    EXPECT_FLOAT_EQ(m_view->m_animSpeed, 2.0f);
    EXPECT_FLOAT_EQ(m_view->m_seqDuration, 1.0f);
    EXPECT_FALSE(Logged(u"Animation scale limit exceeded"));

    // This asks for 100 times the natural speed, above the limit of 50, so the animation plays at
    // 1 and the refusal is logged.
    PlayAnimationTimed(m_view, 3, 0.01f);
    EXPECT_FLOAT_EQ(m_view->m_animSpeed, 1.0f);
    EXPECT_TRUE(Logged(u"Animation scale limit exceeded"));

    // No sequence for the animation (a skill's names its own): nothing new starts.
    PlayAnimationTimed(m_view, 45, 0.01f);
    // Without a sequence the duration falls back to 1.0 and the speed to 1, although the request
    // of 0.01 seconds would be far too fast for a sequence of that length.
    EXPECT_EQ(m_view->m_seqIndex, SEQ_INDEX_UNDEFINED);
    EXPECT_FLOAT_EQ(m_view->m_seqDuration, 1.0f);
    EXPECT_FLOAT_EQ(m_view->m_animSpeed, 1.0f);
}

TEST_F(AvCharMoveViewTest, ALoopingSequenceIsNotRestarted) {
    PlayAnimationById(m_view, CHAR_ANIM_IDLE);
    EXPECT_TRUE(m_view->m_charFlags & CHAR_FLAG_RESTART_SEQ);
    EXPECT_FLOAT_EQ(m_view->m_seqDuration, 2.0f);
    // The sequence started, and it loops.
    m_view->m_charFlags &= ~(CHAR_FLAG_RESTART_SEQ | CHAR_FLAG_NEW_ANIM);
    // The flags are cleared and the looping bit is set by hand to put the view in the state of a
    // loop already running. Playing the same animation again then raises the new animation flag
    // but not the restart flag, so the loop goes on from where it is.
    m_view->m_animState |= CHAR_ANIM_STATE_LOOPING;
    PlayAnimationById(m_view, CHAR_ANIM_IDLE);
    EXPECT_TRUE(m_view->m_charFlags & CHAR_FLAG_NEW_ANIM);
    EXPECT_FALSE(m_view->m_charFlags & CHAR_FLAG_RESTART_SEQ);
    // Another sequence starts anew.
    PlayAnimationById(m_view, CHAR_ANIM_COMBAT_IDLE);
    EXPECT_TRUE(m_view->m_charFlags & CHAR_FLAG_RESTART_SEQ);
}

TEST_F(AvCharMoveViewTest, StateBitsAndTheMusicCueOfAPlayer) {
    const struct {
        uint32_t from, stateBefore, to, stateAfter;
    } cases[] = {
        {CHAR_ANIM_NONE, 0x20, 2, 0},       // attack bit cleared
        {41, 0x20, 3, 0x20},                // combat idle keeps it
        {36, 0x21, 2, 0},                   // the hold's own bit goes
        {2, 0x400, 62, 0x400},              // dying sets the blocked bit
        {55, 0x410, 2, 0},                  // stagger's bits go
        {2, 0x4, 35, 0x24},                 // wind-up marks the attack
    };
    for (const auto &c : cases) {
        // The new bits depend on the animation being left as well as on the old bits, so both are
        // set directly and PlayAnimation is bypassed. In the last case 0x4 becomes 0x24: the
        // looping bit survives and the attack bit joins it.
        m_view->m_animation = c.from;
        m_view->m_animState = c.stateBefore;
        UpdateAnimBits(m_view, c.to);
        EXPECT_EQ(m_view->m_animState, c.stateAfter) << c.from << "->" << c.to;
    }

    // A player's music cue comes with the animation and goes with it (the
    // music keeps cues in its modes 1 and 3, near the camera).
    AvMusicInitialize();
    // The mode and the view point must be set before the animation is played, since both decide
    // whether a cue is kept.
    SndSetVariable(SND_VAR_MUSIC_MODE, 1);
    AvSetViewPoint(MathVec3{0, 0, 0}, MathVec3{0, 100, 0});
    constexpr uint32_t CUE_KEY = 0x363540B9;
    m_view->m_playerId = 4;
    m_view->m_animation = CHAR_ANIM_IDLE;
    m_view->m_animState = 0;
    PlayAnimation(m_view, 12, CUE_KEY, IndexOf(SEQ_SCRIPTED), FOREVER);
    EXPECT_TRUE(AvMusicHasCue(7));
    EXPECT_EQ(AvMusicCueCount(0), 1u);
    // A different animation with the same sequence key must leave the cue count at 1 rather than
    // add a second cue.
    PlayAnimation(m_view, 13, CUE_KEY, IndexOf(SEQ_SCRIPTED), FOREVER);  // no change
    EXPECT_EQ(AvMusicCueCount(0), 1u);
    PlayAnimationById(m_view, CHAR_ANIM_IDLE);
    EXPECT_FALSE(AvMusicHasCue(7));
    // The music mode is a sound variable that outlives the view, so it is put back to 0 before the
    // music shuts down.
    SndSetVariable(SND_VAR_MUSIC_MODE, 0);
    AvMusicShutdown();
}

TEST_F(AvCharMoveViewTest, MovementRowsAndDirections) {
    const struct {
        float vx, vy;
        uint32_t viewFlags, status, charFlags, playerId, animation;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, CHAR_ANIM_NONE},
        {0, 0, AV_VIEW_FLAG_TURN_LEFT, 0, 0, 0, 31},
        {0, 0, AV_VIEW_FLAG_TURN_RIGHT, 0, 0, 0, 32},
        {-100, 0, 0, 0, 0, 0, 18},                 // walking backwards
        {149.9f, 0, 0, 0, 0, 0, 17},
        {150, 0, 0, 0, 0, 0, 24},                  // exactly 150 is fast
        {150, 0, 0, 0, CHAR_FLAG_COMBAT, 0, 21},
        {315, 0, 0, 0, 0, 0, 24},                  // running is for players
        {315, 0, 0, 0, 0, 3, 30},
        {0, 315, 0, 0, 0, 3, 25},                  // strafing at a run
        {315, 0, 0, 0x8, 0, 3, 29},                // status row 0 first
    };
    for (const auto &c : cases) {
        // Every input of the choice is overwritten for each case, so no flag or velocity carries
        // over. The limits are compared as squares: 149.9 squared is 22470.01 and stays below
        // 22500, while 150 reaches it. 315 squared is 99225, which selects running only with a
        // player id.
        m_view->m_velocity[0] = c.vx;
        m_view->m_velocity[1] = c.vy;
        m_view->m_viewFlags = c.viewFlags;
        m_view->m_dataVisible.status = c.status;
        m_view->m_charFlags = c.charFlags;
        m_view->m_playerId = c.playerId;
        EXPECT_EQ(CharViewGetMovementAnimation(m_view), c.animation) << c.vx << "," << c.vy;
    }
}

TEST_F(AvCharMoveViewTest, IdleChoiceAndCombatStance) {
    // With both status bits set, 0x4000 wins and gives animation 0. Bit 0x2000 alone gives 1.
    m_view->m_dataVisible.status = 0x4000 | 0x2000;
    EXPECT_EQ(CharViewIdleAnimation(m_view), 0u);
    m_view->m_dataVisible.status = 0x2000;
    EXPECT_EQ(CharViewIdleAnimation(m_view), 1u);
    m_view->m_dataVisible.status = 0;
    EXPECT_EQ(CharViewIdleAnimation(m_view), CHAR_ANIM_IDLE);

    // The party flag ties the view's stance to the manager's alert, which the checks below expect
    // to rise and fall with it.
    m_view->m_charFlags |= CHAR_FLAG_PARTY;
    CharViewPlayIdle(m_view);
    EnterCombatStance(m_view);
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_COMBAT_IDLE);
    EXPECT_TRUE(ManagerIsAlert());
    EXPECT_EQ(CombatTriggers(), 1u);
    // A second hostile event moves the end of the stance, one trigger still.
    EnterCombatStance(m_view);
    EXPECT_EQ(CombatTriggers(), 1u);
    // The idle choice in combat may answer the plain idle or the fidget, so the check accepts
    // either.
    const uint32_t idle = CharViewIdleAnimation(m_view);
    EXPECT_TRUE(idle == CHAR_ANIM_COMBAT_IDLE || idle == CHAR_ANIM_COMBAT_FIDGET) << idle;

    LeaveCombatStance(m_view, false);
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_IDLE);
    EXPECT_FALSE(ManagerIsAlert());
    EXPECT_EQ(CombatTriggers(), 0u);
    // The dead flag decides before movement and idle are looked at, so both choices answer the
    // dead animation.
    m_view->m_charFlags |= CHAR_FLAG_DEAD;
    EXPECT_EQ(CharViewIdleAnimation(m_view), CHAR_ANIM_DEAD);
    EXPECT_EQ(CharViewMovementOrIdle(m_view), CHAR_ANIM_DEAD);
}

TEST_F(AvCharMoveViewTest, WhatFollowsTheEndOfASequence) {
    const struct {
        uint32_t ended, playing, combat, next;
    } cases[] = {
        {2, 2, 0, 2},     {6, 6, 0, 2},   {7, 7, 1, 3},  {12, 12, 0, 2}, {16, 16, 0, 2},
        {41, 41, 0, 3},  // into combat stance
        {56, 56, 0, 56},  // its own priority is above the stagger loop's
        {21, 21, 0, 21},
    };
    for (const auto &c : cases) {
        // The flags are assigned whole, which drops whatever the previous case left. Ending 41
        // enters the stance by itself, while 7 needs the combat flag beforehand to fall back to 3
        // instead of 2.
        m_view->m_charFlags = c.combat ? CHAR_FLAG_COMBAT : 0;
        m_view->m_animation = c.playing;
        CharViewSequenceEnded(m_view, c.ended);
        if (c.ended == 41) {
            EXPECT_TRUE(m_view->m_charFlags & CHAR_FLAG_COMBAT);
            EXPECT_TRUE(m_view->m_animation == 3 || m_view->m_animation == 7) << m_view->m_animation;
        } else {
            EXPECT_EQ(m_view->m_animation, c.next) << c.ended;
        }
        // The stance that ending 41 enters is left again here, so its trigger does not reach the
        // next case.
        LeaveCombatStance(m_view, false);
    }

    // Dying ends: the actions go, the controlled agent's notice, the shadow fades.
    FrameTestRecorder notices({0x1000008B}, 0);
    m_view->m_animation = CHAR_ANIM_DYING;
    // The notice goes out for the controlled agent, so the flag is set before the end. The shadow
    // and the queued emote give the ending something to fade and something to clear.
    m_view->m_charFlags = CHAR_FLAG_CONTROLLED;
    m_view->m_shadow = ShadowCreate(m_view->m_model, m_view->m_position, true);
    QueueEmote(m_view, 0x1234, 0, 0);
    CharViewSequenceEnded(m_view, CHAR_ANIM_DYING);
    EXPECT_TRUE(m_view->m_actionQueue.Empty());
    // Fading out over five seconds.
    EXPECT_FLOAT_EQ(ShadowGetInfo(m_view->m_shadow).fade, 1.0f);
    // A fade of 1.0 that takes five seconds falls by 0.2 a second.
    EXPECT_FLOAT_EQ(ShadowGetInfo(m_view->m_shadow).fadeRate, 0.2f);
    EXPECT_EQ(notices.Ids(), (std::vector<uint32_t>{0x1000008B}));
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_DYING);
}

TEST_F(AvCharMoveViewTest, SeatedPoseAndScriptedSequences) {
    m_view->m_dataVisible.stance = 2;
    EnterSeatedPose(m_view);
    EXPECT_TRUE(m_view->m_charFlags & CHAR_FLAG_SEATED);
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_SEATED);
    EXPECT_EQ(m_view->m_seqIndex, IndexOf(SEQ_STANCE2));
    EXPECT_FLOAT_EQ(m_view->m_seqDuration, 1.5f);
    m_view->m_dataVisible.stance = 3;  // not in the model: the table's pose
    EnterSeatedPose(m_view);
    EXPECT_EQ(m_view->m_seqIndex, IndexOf(AnimSequenceId(KEY_SEATED, 'u')));

    // Variants count from 0, so the three copies in the model are 0 to 2 and 3 is refused. The
    // 0x7654321 below fails because the model lacks that sequence.
    EXPECT_FALSE(PlayScriptedSequence(m_view, SEQ_SCRIPTED, true, 3));  // two variants past the last
    EXPECT_FALSE(PlayScriptedSequence(m_view, 0x7654321, true, 0));
    EXPECT_TRUE(PlayScriptedSequence(m_view, SEQ_SCRIPTED, true, 2));
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_SCRIPTED_ONCE);
    EXPECT_EQ(m_view->m_seqIndex, IndexOf(SEQ_SCRIPTED) + 2);
    EndScriptedSequence(m_view);
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_IDLE);
    // The idle animation is playing by now, so this second call must change nothing.
    EndScriptedSequence(m_view);  // only ends its own
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_IDLE);

    m_view->m_charFlags |= CHAR_FLAG_DEAD;
    PlayAnimationById(m_view, CHAR_ANIM_DEAD);
    EXPECT_FALSE(PlayScriptedSequence(m_view, SEQ_SCRIPTED, false, 0));  // lying dead outranks it
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_DEAD);
}

}  // namespace
