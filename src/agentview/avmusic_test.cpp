#include "agentview/avmusic.h"

#include <gtest/gtest.h>

#include "agentview/avchar.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avprefs.h"
#include "agentview/testsupport/avtestview.h"
#include "engine/sound/sndmain.h"
#include "mission/cli/mscliapi.h"

namespace {

TEST(AvMusicRule, ThreatOfOneHostile) {
    const struct {
        uint32_t level;
        bool boss;
        float distance;
        uint32_t threat;
    } cases[] = {
        {20, true, 1500, 26},  // 20 x 4 / 3, integer
        {20, true, 1000, 80},
        {20, true, 1200, 80},  // only farther than 1200 is divided
        {20, false, 1500, 6},
        {2, false, 1201, 0},
        {20, false, 0, 20},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AvMusicThreatOf(c.level, c.boss, c.distance), c.threat) << c.level << " " << c.distance;
}

TEST(AvMusicRule, CombatEntersAndLeavesWithHysteresis) {
    const struct {
        bool inCombat, alert;
        float quiet, danger;
        bool next;
    } cases[] = {
        {false, true, 0, 0.5f, true},  // exactly 0.5 enters
        {false, true, 0, 0.49f, false},
        {false, false, 0, 100.0f, false},  // no alert: never
        {false, true, 30, 100.0f, false},  // too long since a combat action
        {true, true, 4.9f, 0.1f, true},   // 0.1 leaves only after 5 seconds
        {true, true, 5.0f, 0.1f, false},
        {true, true, 5.0f, 0.11f, true},
        {true, false, 29.9f, 1.0f, true},
        {true, false, 30.0f, 1.0f, false},
        {true, true, 30.0f, 1.0f, true},  // an alert keeps it while the danger lasts
    };
    for (const auto &c : cases)
        EXPECT_EQ(AvMusicNextCombat(c.inCombat, c.alert, c.quiet, c.danger), c.next)
            << c.inCombat << c.alert << " " << c.quiet << " " << c.danger;
}

// Model-less views in the manager, the sound manager on its null device and
// the camera at the origin.
class AvMusicTest : public AvCharQueueTest {
protected:
    void SetUp() override {
        AvCharQueueTest::SetUp();
        SndResetAll();
        SndSetDeviceType(SND_DEVICE_NONE);
        SndInit(1);
        AvSetViewPoint(MathVec3{0, 0, 0}, MathVec3{0, 100, 0});
        AvMusicInitialize();
    }
    void TearDown() override {
        AvMusicShutdown();
        while (ManagerIsAlert())
            ManagerAlertDrop();
        MissionCliContextGet()->map = MISSION_MAPS;
        SndResetAll();
        AvCharQueueTest::TearDown();
    }
    static CCharView *At(uint32_t id, uint8_t allegiance, uint32_t level, float x, uint32_t flags = 0) {
        auto *view = new CCharView(0, AV_VIEW_CHAR, 0, allegiance, 0);
        view->m_agentId = id;
        view->m_position[0] = x;
        view->m_dataVisible.level = uint8_t(level);
        view->m_charFlags |= flags;
        ManagerAddView(view);
        return view;
    }
    static void Seconds(float total, float step = 0.25f) {
        for (float t = 0; t < total; t += step)
            AvMusicUpdate(step);
    }
};

TEST_F(AvMusicTest, DangerIsHostileLevelsOverPartyLevels) {
    CCharView *boss = At(10, CHAR_ALLEGIANCE_HOSTILE, 20, 1500, CHAR_FLAG_GLOW);
    Seconds(1.0f);
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 26.0f);  // no party: strength 1

    boss->m_position[0] = 1000;
    CCharView *member = At(11, 1, 10, 0, CHAR_FLAG_PARTY);
    At(12, 1, 30, 0);  // not in the party
    At(13, CHAR_ALLEGIANCE_HOSTILE, 50, 2400);  // out of range
    Seconds(1.0f);
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 8.0f);  // 80 / 10

    // A party below level 2 counts as 1; a level that was never told counts as none.
    member->m_dataVisible.level = AV_CHAR_LEVEL_NONE;
    boss->m_dataVisible.level = 1;
    Seconds(1.0f);
    EXPECT_FLOAT_EQ(AvMusicGetDanger(), 4.0f);
}

TEST_F(AvMusicTest, CombatSwitchesTheMusicModeAndItsVariables) {
    CCharView *hostile = At(10, CHAR_ALLEGIANCE_HOSTILE, 2, 100);  // danger 2
    Seconds(1.0f);
    EXPECT_FALSE(AvMusicInCombat());  // no alert yet
    EXPECT_EQ(SndGetVariable(AV_MUSICVAR_COMBAT), 0);

    ManagerAlertRaise();
    AvMusicCombatAction();
    AvMusicUpdate(0.1f);
    EXPECT_TRUE(AvMusicInCombat());
    EXPECT_EQ(SndGetMusicMode(), AV_MUSIC_MODE_COMBAT);
    EXPECT_EQ(SndGetVariable(AV_MUSICVAR_COMBAT), 1);
    EXPECT_EQ(SndGetVariable(AV_MUSICVAR_BOSS), 0);
    EXPECT_EQ(SndGetVariable(AV_MUSICVAR_HIGH_DANGER), 0);

    // The hostile goes; the danger falls to 0 at the next measurement and
    // combat ends 5 seconds after the last combat action.
    ManagerDestroyView(hostile);
    Seconds(4.5f);
    EXPECT_TRUE(AvMusicInCombat());
    Seconds(1.0f);
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_EQ(SndGetMusicMode(), AV_MUSIC_MODE_NORMAL);
    EXPECT_EQ(SndGetVariable(AV_MUSICVAR_COMBAT), 0);
}

TEST_F(AvMusicTest, LeavingCombatTellsBossAndHighDanger) {
    At(10, CHAR_ALLEGIANCE_HOSTILE, 20, 100, CHAR_FLAG_GLOW);
    ManagerAlertRaise();
    AvMusicCombatAction();
    Seconds(1.0f);
    ASSERT_TRUE(AvMusicInCombat());
    // The measuring frame leaves combat: the alert is gone and 30 quiet seconds passed.
    ManagerAlertDrop();
    Seconds(28.0f);
    ASSERT_TRUE(AvMusicInCombat());
    Seconds(1.0f, 1.0f);
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_EQ(SndGetVariable(AV_MUSICVAR_BOSS), 1);
    EXPECT_EQ(SndGetVariable(AV_MUSICVAR_HIGH_DANGER), 1);  // 80 >= 1.5
}

TEST_F(AvMusicTest, OutpostsHaveNoDangerAndTheHookEndsCalmCombat) {
    At(10, CHAR_ALLEGIANCE_HOSTILE, 20, 100);
    ManagerAlertRaise();
    AvMusicCombatAction();
    Seconds(1.0f);
    ASSERT_TRUE(AvMusicInCombat());

    // The music asks: the danger is still high, so combat stays.
    SndCallHook(AV_MUSIC_HOOK_KEY);
    EXPECT_TRUE(AvMusicInCombat());

    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    AvMapLoad();
    AvMusicUpdate(0.1f);
    EXPECT_EQ(AvMusicGetDanger(), 0.0f);
    SndCallHook(AV_MUSIC_HOOK_KEY);
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_EQ(SndGetMusicMode(), AV_MUSIC_MODE_NORMAL);

    // Back in combat on the outpost, it ends 5 seconds after the last action.
    SndSetVariable(SND_VAR_MUSIC_MODE, AV_MUSIC_MODE_NORMAL);
    AvMapUnload();
    Seconds(1.0f);
    AvMusicCombatAction();
    AvMusicUpdate(0.1f);
    ASSERT_TRUE(AvMusicInCombat());
    AvMapLoad();
    Seconds(4.75f);
    EXPECT_TRUE(AvMusicInCombat());
    Seconds(0.5f);
    EXPECT_FALSE(AvMusicInCombat());
}

TEST_F(AvMusicTest, CueRecordsPerKindExpireAndGoOutsideCueModes) {
    const float near[3] = {1000, 0, 0}, far[3] = {1801, 0, 0};
    constexpr uint32_t KIND0 = 0x363540B9, KIND2 = 0x43394F1D;
    AvMusicAddCue(1, near, KIND0);
    EXPECT_FALSE(AvMusicHasCue(1));  // mode 0 keeps none

    SndSetVariable(SND_VAR_MUSIC_MODE, 1);
    AvMusicAddCue(1, far, KIND0);
    AvMusicAddCue(1, near, 0x12345678);
    EXPECT_FALSE(AvMusicHasCue(1));
    for (uint32_t agent = 1; agent <= 5; ++agent) {
        AvMusicAddCue(agent, near, KIND0);
        AvMusicUpdate(1.0f);
    }
    EXPECT_EQ(AvMusicCueCount(0), 4u);
    EXPECT_FALSE(AvMusicHasCue(1));  // the oldest made room
    // An agent's new cue replaces its old one, in another kind too.
    AvMusicAddCue(5, near, KIND2);
    EXPECT_EQ(AvMusicCueCount(0), 3u);
    EXPECT_EQ(AvMusicCueCount(2), 1u);
    AvMusicRemoveCue(4);
    EXPECT_EQ(AvMusicCueCount(0), 2u);

    // Agent 2's cue came at 1 s: it goes at 13 s.
    SndSetVariable(SND_VAR_MUSIC_MODE, 3);
    AvMusicUpdate(7.5f);  // 12.5
    EXPECT_TRUE(AvMusicHasCue(2));
    AvMusicUpdate(0.5f);  // 13
    EXPECT_FALSE(AvMusicHasCue(2));
    EXPECT_TRUE(AvMusicHasCue(3));

    SndSetVariable(SND_VAR_MUSIC_MODE, 0);
    AvMusicUpdate(0.1f);
    for (uint32_t kind = 0; kind < AV_MUSIC_CUE_KINDS; ++kind)
        EXPECT_EQ(AvMusicCueCount(kind), 0u);
}

}  // namespace
