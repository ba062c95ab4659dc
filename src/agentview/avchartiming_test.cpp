#include "agentview/avchartiming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avcharaction.h"
#include "agentview/avcharattach.h"
#include "agentview/avchardata.h"
#include "agentview/avchareffect.h"
#include "agentview/avcharmove.h"
#include "agentview/avchartrigger.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avsound.h"
#include "agentview/testsupport/avtestchar.h"
#include "agentview/testsupport/avtestghost.h"
#include "agentview/testsupport/avtestsound.h"
#include "agentview/testsupport/avtestview.h"
#include "base/os/exe/exefileq.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlrand.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndmain.h"

namespace {

using IAgentView::CTrigger;

constexpr float FOREVER = std::numeric_limits<float>::infinity();
constexpr uint32_t KEY_WIND_UP = 0x3712868A;      // animation 35 (and 3)
constexpr uint32_t KEY_ATTACK = 0x337C96C1;       // animation 41
constexpr uint32_t KEY_ATTACK_VALUE = 0x3011E7B1; // animation 43
constexpr uint32_t KEY_CAST_LONG = 0x30398267;    // animation 48
constexpr uint32_t KEY_HOLD = 0x30321B82;         // animation 36
constexpr uint32_t KEY_FLINCH = 0x338019B5;       // animation 53
constexpr uint32_t SEQ_DANCE = 0x43394F1D;
constexpr uint32_t SEQ_DANCE_ALONE = 0x31939CBB;
constexpr uint32_t SKILL_QUICK = 10;  // 0.05 s
constexpr uint32_t SKILL_LONG = 11;   // 2.0 s

TEST(AvCharTimingTest, MomentsOfAnAttack) {
    const struct {
        float h, second, release, interval;
        bool special;
        float swing, hit, end, lead, scale, secondOut, releaseOut;
    } cases[] = {
        // A sequence that would hit too early winds up first.
        {0.3f, FOREVER, FOREVER, 2.0f, false, 0.9f, 0.95f, 1.0f, 0.7f, 1.0f, FOREVER, FOREVER},
        // One that hits late is sped up so the hit falls at the end.
        {1.2f, FOREVER, FOREVER, 2.0f, false, 0.9f, 0.95f, 1.0f, 0.0f, 1.0f / 1.2f, FOREVER, FOREVER},
        // Exactly at the edge (h + 0.05 = t6) it is scaled, not delayed.
        {0.95f, 0.5f, 0.8f, 2.0f, false, 0.9f, 0.95f, 1.0f, 0.0f, 1.0f / 0.95f, 0.5f / 0.95f, 0.8f / 0.95f},
        // The second and release events move with the wind-up.
        {0.3f, 0.2f, 0.6f, 2.0f, false, 0.9f, 0.95f, 1.0f, 0.7f, 1.0f, 0.9f, 1.3f},
        // Special: 0.4 of the interval, and a release after 0.3 of it.
        {0.3f, FOREVER, FOREVER, 2.0f, true, 0.7f, 0.75f, 0.8f, 0.5f, 1.0f, FOREVER, 1.9f},
        // No hit event: reached at once.
        {FOREVER, FOREVER, FOREVER, 2.0f, false, 0.9f, 0.95f, 1.0f, 0.999f, 1.0f, FOREVER, FOREVER},
        // No interval: the sequence keeps its own speed and its hit ends it.
        {0.6f, FOREVER, FOREVER, 0.0f, false, 0.5f, 0.55f, 0.6f, 0.0f, 1.0f, FOREVER, FOREVER},
        {0.6f, FOREVER, FOREVER, -1.0f, true, 0.5f, 0.55f, 0.6f, 0.0f, 1.0f, FOREVER, 1.05f},
        {0.6f, FOREVER, FOREVER, std::numeric_limits<float>::quiet_NaN(), false, 0.5f, 0.55f, 0.6f, 0.0f, 1.0f,
         FOREVER, FOREVER},
    };
    for (const auto &c : cases) {
        const CharAttackTimes t = CharAttackTiming(c.h, c.second, c.release, c.interval, c.special);
        const std::string at = std::to_string(c.h) + "/" + std::to_string(c.interval);
        EXPECT_NEAR(t.swing, c.swing, 1e-5f) << at;
        EXPECT_NEAR(t.hit, c.hit, 1e-5f) << at;
        EXPECT_NEAR(t.end, c.end, 1e-5f) << at;
        EXPECT_NEAR(t.lead, c.lead, 1e-5f) << at;
        EXPECT_NEAR(t.scale, c.scale, 1e-5f) << at;
        if (std::isinf(c.secondOut)) {
            EXPECT_TRUE(std::isinf(t.second)) << at;
        } else {
            EXPECT_NEAR(t.second, c.secondOut, 1e-5f) << at;
        }
        if (std::isinf(c.releaseOut)) {
            EXPECT_TRUE(std::isinf(t.release)) << at;
        } else {
            EXPECT_NEAR(t.release, c.releaseOut, 1e-5f) << at;
        }
    }
}

TEST(AvCharTimingTest, CheerSequences) {
    EXPECT_EQ(CharCheerSequence(3, true), 0x4EF90442u);
    EXPECT_EQ(CharCheerSequence(3, false), 0x51A96BA6u);
    EXPECT_EQ(CharCheerSequence(9, true), 0xD18C4B39u);
    EXPECT_EQ(CharCheerSequence(0, true), 0x3730E023u);
    EXPECT_EQ(CharCheerSequence(11, false), 0x3730E023u);
}

// A character view over a model of the test archive, registered so that its
// triggers reach it, with the trigger clock and a skill table of our own.
class AvCharTimingViewTest : public AvCharModelTest {
protected:
    void SetUp() override {
        AvCharModelTest::SetUp();
        m_skills.assign(ConstSkillData(), ConstSkillData() + SKILLS);
        for (uint32_t id : {SKILL_QUICK, SKILL_LONG}) {
            ConstSkill &s = m_skills[id];
            s.type = 0;
            s.flags = 0;
            s.animation = s.animationAlt = 0;
            s.attackAnimation = 0;
            std::fill(std::begin(s.effect), std::end(s.effect), CONST_EFFECTS);
        }
        m_skills[SKILL_QUICK].activation = 0.05f;
        m_skills[SKILL_LONG].activation = 2.0f;
        ConstSkillUseTable(m_skills.data());

        AvTestChar c;
        c.sequences = {AvTestCharSeqOf(KEY_WIND_UP, 'u', 1.0f),      AvTestCharSeqOf(KEY_ATTACK, 'u', 0.8f),
                       AvTestCharSeqOf(KEY_ATTACK_VALUE, 'u', 1.5f), AvTestCharSeqOf(KEY_CAST_LONG, 'u', 1.0f),
                       AvTestCharSeqOf(KEY_HOLD, 'u', 1.0f),         AvTestCharSeqOf(KEY_FLINCH, 'u', 0.5f),
                       {SEQ_DANCE, 2.0f, {}},                        {SEQ_DANCE_ALONE, 2.0f, {}}};
        c.sequences[1].triggers = {{1, 0.3f}};
        c.sequences[2].triggers = {{1, 1.2f}};
        c.sequences[3].triggers = {{1, 0.5f}};
        // The impact models, each with its file id as its key.
        for (uint32_t file : {0x1B301u, 0x1B302u, 0x1B303u})
            AvTestPutEffect(file, file);
        MakeView(c, 0x5200);
    }
    void TearDown() override {
        AvCharModelTest::TearDown();
        ConstSkillUseTable(nullptr);
    }
    // Seconds from now of the view's pending triggers of a code, in order.
    std::vector<float> Due(uint32_t code) const {
        std::vector<float> due;
        for (CTrigger *t = m_view->m_triggerList.Head(); t; t = m_view->m_triggerList.Next(t))
            if (t->m_code == code && !t->m_fired)
                due.push_back(t->m_dueTime - float(TriggerGetClock()));
        return due;
    }
    const CTrigger *Pending(uint32_t code) const { return FindPendingTrigger(m_view, code); }
    void Attack(uint32_t value) {
        QueueAttack(m_view, 0, value);
        CharViewProcessActions(m_view);
    }
    void Cast(uint32_t skill, uint32_t target = 0) {
        QueueSkillCast(m_view, target, skill);
        CharViewProcessActions(m_view);
    }
    // The ghosts made since the last call, once their files are in.
    static std::vector<std::string> Ghosts() {
        while (PendingGhostCount()) {
            ExeFileTaskDrain();
            ProcessPendingGhosts();
        }
        std::vector<std::string> made = AvTestGhosts();
        GhostShutdown();
        return made;
    }
    static bool Recorded(const std::vector<std::string> &records, const std::string &line) {
        return std::find(records.begin(), records.end(), line) != records.end();
    }
    static float F(const FrameTestNotice &n, size_t i) {
        float f = 0;
        std::memcpy(&f, n.bytes.data() + i * 4, 4);
        return f;
    }

    std::vector<ConstSkill> m_skills;
};

// Interval 2.0 s, modifier 1.0, no flag, the hit event at 0.3 s: a wind-up
// of 0.7 s, then trigger 4 starts the attack, which hits at 0.95 s and ends
// at 1.0 s.
TEST_F(AvCharTimingViewTest, AnEarlyHitWindsUpFirst) {
    SetAttackSpeed(m_view, 2.0f, 1.0f);
    Attack(0);
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_WIND_UP);
    EXPECT_EQ(m_view->m_seqIndex, IndexOf(AnimSequenceId(KEY_WIND_UP, 'u')));
    EXPECT_FLOAT_EQ(m_view->m_animSpeed, 1.0f);
    ASSERT_EQ(Due(CHAR_TRIGGER_DELAYED_ATTACK).size(), 1u);
    EXPECT_NEAR(Due(CHAR_TRIGGER_DELAYED_ATTACK)[0], 0.7f, 1e-4f);
    EXPECT_NEAR(Due(CHAR_TRIGGER_SWING)[0], 0.9f, 1e-4f);
    EXPECT_NEAR(Due(CHAR_TRIGGER_HIT)[0], 0.95f, 1e-4f);
    EXPECT_NEAR(Due(CHAR_TRIGGER_END)[0], 1.0f, 1e-4f);
    EXPECT_TRUE(Due(CHAR_TRIGGER_RELEASE).empty());
    const uint32_t attack = AnimSequenceId(KEY_ATTACK, 'u');
    const CTrigger *start = Pending(CHAR_TRIGGER_DELAYED_ATTACK);
    EXPECT_EQ(start->m_paramA.u, attack);
    EXPECT_EQ(start->m_paramB.u, uint32_t(CHAR_ANIM_ATTACK) << 24 | 1u << 16 | uint32_t(IndexOf(attack)));
    EXPECT_EQ(m_view->m_streakClass, 0u);  // no bow or spear: no trail

    TriggerAdvance(0.701f);
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_ATTACK);
    EXPECT_EQ(m_view->m_seqIndex, IndexOf(attack));
    EXPECT_FLOAT_EQ(m_view->m_animSpeed, 1.0f);  // its hit at 0.3 s falls at 1.0 s
    EXPECT_TRUE(Due(CHAR_TRIGGER_DELAYED_ATTACK).empty());
    EXPECT_NEAR(Due(CHAR_TRIGGER_HIT)[0], 0.249f, 1e-4f);
}

// The same interval with the hit event at 1.2 s: the sequence is sped up to
// last 1.0 / 1.2 of its own length, so its hit falls at 1.0 s.
TEST_F(AvCharTimingViewTest, ALateHitSpeedsTheSequenceUp) {
    SetAttackSpeed(m_view, 2.0f, 1.0f);
    Attack(1);  // a value: animation 43
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_ATTACK_VALUE);
    EXPECT_EQ(m_view->m_seqIndex, IndexOf(AnimSequenceId(KEY_ATTACK_VALUE, 'u')));
    EXPECT_NEAR(m_view->m_animSpeed, 1.2f, 1e-5f);
    EXPECT_TRUE(Due(CHAR_TRIGGER_DELAYED_ATTACK).empty());
    EXPECT_NEAR(Due(CHAR_TRIGGER_HIT)[0], 0.95f, 1e-4f);
    EXPECT_NEAR(Due(CHAR_TRIGGER_END)[0], 1.0f, 1e-4f);
    // The next attack of a combo: 1.25 times the interval (2.5 s), 0.4 of it
    // to the end, and a release after 0.3 of it more.
    FireTriggers(m_view, true);
    ActionSetNextAttackFlag();
    Attack(0);
    EXPECT_NEAR(Due(CHAR_TRIGGER_SWING)[0], 0.9f, 1e-4f);
    EXPECT_NEAR(Due(CHAR_TRIGGER_END).back(), 1.0f, 1e-4f);
    EXPECT_EQ(Due(CHAR_TRIGGER_RELEASE).size(), 1u);
}

// An attack queued before the server sent an attack speed, and a zero speed
// from the server: logged; the attack plays at the sequence's own speed and
// ends at its hit.
TEST_F(AvCharTimingViewTest, AnAttackWithoutAnAttackSpeedKeepsItsOwnTiming) {
    Attack(1);
    EXPECT_TRUE(Logged(u"played at the sequence's own speed"));
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_ATTACK_VALUE);
    EXPECT_NEAR(m_view->m_animSpeed, 1.0f, 1e-5f);
    EXPECT_NEAR(Due(CHAR_TRIGGER_HIT)[0], 1.15f, 1e-4f);
    EXPECT_NEAR(Due(CHAR_TRIGGER_END)[0], 1.2f, 1e-4f);

    const struct {
        float interval, modifier, keptInterval, keptModifier;
        const char16_t *log;
    } cases[] = {
        {1.5f, 0.5f, 1.5f, 0.5f, nullptr},
        {0.0f, 2.0f, 1.5f, 2.0f, u"attack interval 0 ignored"},
        {3.0f, 0.0f, 3.0f, 2.0f, u"attack speed modifier 0 ignored"},
        {-1.0f, std::numeric_limits<float>::infinity(), 3.0f, 2.0f, u"ignored"},
    };
    for (const auto &c : cases) {
        SetAttackSpeed(m_view, c.interval, c.modifier);
        EXPECT_FLOAT_EQ(m_view->m_attackInterval, c.keptInterval) << c.interval << "," << c.modifier;
        EXPECT_FLOAT_EQ(m_view->m_attackModifier, c.keptModifier) << c.interval << "," << c.modifier;
        if (c.log) {
            EXPECT_TRUE(Logged(c.log)) << c.interval << "," << c.modifier;
        }
    }
    // With the speed kept, the next attack is timed again: 3.0 x 2.0 x 0.5.
    FireTriggers(m_view, true);
    Attack(1);
    EXPECT_NEAR(Due(CHAR_TRIGGER_END).back(), 3.0f, 1e-4f);
    EXPECT_FALSE(Logged(u"own speed"));
}

// A cast of 0.05 s plays no animation and ends with trigger 6 after 0.05 s;
// an override of the next cast's time is used once.
TEST_F(AvCharTimingViewTest, ShortCastsAndTheCastTimeOverride) {
    FrameTestRecorder rec({AV_MSG_CHAR_SKILL_TIMING}, sizeof(AvSkillTimingNotice));
    PlayAnimationById(m_view, CHAR_ANIM_IDLE);
    Cast(SKILL_QUICK);
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_IDLE);
    EXPECT_EQ(m_view->m_skillId, SKILL_QUICK);
    ASSERT_EQ(Due(CHAR_TRIGGER_END).size(), 1u);
    EXPECT_NEAR(Due(CHAR_TRIGGER_END)[0], 0.05f, 1e-5f);
    EXPECT_TRUE(Due(CHAR_TRIGGER_DELAYED_CAST).empty());
    ASSERT_EQ(rec.notices.size(), 1u);
    EXPECT_FLOAT_EQ(F(rec.notices[0], 2), 0.05f);
    EXPECT_FLOAT_EQ(F(rec.notices[0], 3), 0.05f);
    TriggerAdvance(0.05f);

    QueueCastTime(m_view, 0.05f);
    Cast(SKILL_LONG);
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_IDLE);
    EXPECT_NEAR(Due(CHAR_TRIGGER_END)[0], 0.05f, 1e-5f);
    EXPECT_TRUE(std::isinf(CharViewGetCastDurationOverride()));
    TriggerAdvance(0.05f);
    // The next cast takes its own 2 s again: the hold, then the cast at its
    // hit event (0.5 s into the sequence) so that it falls at the end.
    Cast(SKILL_LONG);
    EXPECT_EQ(m_view->m_animation, 36u);
    const uint32_t cast = AnimSequenceId(KEY_CAST_LONG, 'u');
    ASSERT_EQ(Due(CHAR_TRIGGER_DELAYED_CAST).size(), 1u);
    EXPECT_NEAR(Due(CHAR_TRIGGER_DELAYED_CAST)[0], 1.5f, 1e-4f);
    EXPECT_EQ(Pending(CHAR_TRIGGER_DELAYED_CAST)->m_paramA.u, cast);
    EXPECT_EQ(Pending(CHAR_TRIGGER_DELAYED_CAST)->m_paramB.u, 48u << 16 | uint32_t(IndexOf(cast)));
    EXPECT_NEAR(Due(CHAR_TRIGGER_END)[0], 2.0f, 1e-4f);
    ASSERT_EQ(rec.notices.size(), 3u);
    EXPECT_FLOAT_EQ(F(rec.notices[2], 2), 2.0f);
    EXPECT_FLOAT_EQ(F(rec.notices[2], 3), 2.0f);
    TriggerAdvance(1.5f);
    EXPECT_EQ(m_view->m_animation, 48u);
    EXPECT_EQ(m_view->m_seqIndex, IndexOf(cast));
}

// The blow lands: sound and impact model unless told otherwise, the impact
// facing the attacker, a heavier one for a heavy hit.
TEST_F(AvCharTimingViewTest, HitReactionSoundsAndImpacts) {
    auto *target = new CCharView(0, AV_VIEW_CHAR, 0, 3, 0);
    target->m_agentId = 9;
    ManagerAddView(target);
    target->m_position[0] = 100;
    target->m_position[2] = -5;
    target->m_cylinder[1][0] = 20;
    target->m_cylinder[1][1] = 100;
    m_view->m_hitSoundClass = 4;
    AvTestSound sound;
    sound.Start();
    sound.Put(0xAFA6, 0x0102);  // class 4 on 0x8
    sound.Put(0xA6E1, 0x0101);  // class 9, the weapon's
    AvSoundInitialize();
    const struct {
        uint32_t flags, weapon;
        const char *sound;  // null: none
        const char *impact;
    } cases[] = {
        {0x0, 0, "AFA6/0102", "0x1b301 flags=0x2 source=0 target=0 key=0x0 scale=1.00 ends=1.00 at=90.0,0.0,-50.0"},
        {0x1, 0, "AFA6/0102", "0x1b303 flags=0x2 source=0 target=0 key=0x0 scale=1.00 ends=1.00 at=90.0,0.0,-50.0"},
        {0x80000, 3, "A6E1/0101", "0x1b301 flags=0x2 source=0 target=0 key=0x0 scale=1.00 ends=1.00 at=90.0,0.0,-50.0"},
        {0x40000, 0, nullptr, "0x1b301 flags=0x2 source=0 target=0 key=0x0 scale=1.00 ends=1.00 at=90.0,0.0,-50.0"},
    };
    for (const auto &c : cases) {
        HitReaction(m_view, target, c.flags, c.weapon);
        // At the target, with a handle the sound manager was left to play.
        const std::vector<AvTestPlayed> played = sound.Take();
        ASSERT_EQ(played.size(), c.sound ? 1u : 0u) << c.flags;
        if (c.sound) {
            EXPECT_EQ(played[0].file, c.sound) << c.flags;
            EXPECT_EQ(played[0].flags & (SND_FLAG_NO_HANDLE | SND_FLAG_PRIORITY), 0u) << c.flags;
            EXPECT_EQ(played[0].position.x, 100.0f) << c.flags;
            EXPECT_EQ(played[0].position.z, -5.0f) << c.flags;
        }
        EXPECT_EQ(Ghosts(), std::vector<std::string>{c.impact}) << c.flags;
    }
    // Standing on the same spot the impact faces +x; the controlled agent's
    // impacts are marked.
    target->m_position[0] = 0;
    target->SetControlled(true);
    ImpactModel(target, m_view, 1);
    EXPECT_EQ(Ghosts(), std::vector<std::string>{
                            "0x1b302 flags=0x6 source=0 target=0 key=0x0 scale=1.00 ends=1.00 at=10.0,0.0,-50.0"});
    // A character with a flinch sequence takes it over what it plays, light
    // or heavy, and keeps its animation.
    PlayAnimationById(m_view, CHAR_ANIM_IDLE);
    for (uint32_t flags : {0x0u, 0x1u, 0x10000u}) {
        HitReaction(target, m_view, flags, 0);
        EXPECT_EQ(m_view->m_animation, CHAR_ANIM_IDLE) << flags;
    }
    AvSoundShutdown();
    sound.Stop();
    ManagerDestroyView(target);
}

// Dances get a partner or a prop by profession, or become the solo dance;
// other emotes with the prop flag get the profession's prop.
TEST_F(AvCharTimingViewTest, EmotesAndTheirCompany) {
    const struct {
        uint32_t profession, sequence, flags;
        uint32_t played;
        bool partner, prop;
    } cases[] = {
        {7, SEQ_DANCE, 0x2, SEQ_DANCE, true, false},
        {8, SEQ_DANCE, 0x0, SEQ_DANCE_ALONE, false, false},  // not asked for
        {1, SEQ_DANCE, 0x2, SEQ_DANCE_ALONE, false, false},  // no partner for 1
        {9, SEQ_DANCE, 0x4, SEQ_DANCE, false, true},
        {2, SEQ_DANCE_ALONE, 0x1, SEQ_DANCE_ALONE, false, true},
    };
    for (const auto &c : cases) {
        CharViewDestroyDancePartners();
        PlayAnimationById(m_view, CHAR_ANIM_IDLE);
        m_view->m_charFlags &= ~(CHAR_FLAG_EMOTE_MODEL | CHAR_FLAG_DANCE_PARTNER);
        m_view->m_dataVisible.profession[0] = uint8_t(c.profession);
        QueueEmote(m_view, c.sequence, 0, c.flags);
        CharViewProcessActions(m_view);
        EXPECT_EQ(m_view->m_animation, CHAR_ANIM_EMOTE) << c.profession;
        EXPECT_EQ(m_view->m_seqId, c.played) << c.profession;
        EXPECT_EQ((m_view->m_charFlags & CHAR_FLAG_DANCE_PARTNER) != 0, c.partner) << c.profession;
        EXPECT_EQ((m_view->m_charFlags & CHAR_FLAG_EMOTE_MODEL) != 0, c.prop) << c.profession;
        // The partner stands where the dancer does, facing its way, for good.
        const std::vector<std::string> partners = AvTestGhosts();
        char partner[128];
        snprintf(partner, sizeof(partner),
                 "0x1b311 flags=0x42 source=0 target=0 key=0x0 scale=1.00 ends=inf at=%.1f,%.1f,%.1f",
                 double(m_view->m_position[0]), double(m_view->m_position[1]), double(m_view->m_position[2]));
        EXPECT_EQ(partners, c.partner ? std::vector<std::string>{partner} : std::vector<std::string>{})
            << c.profession;
    }
    // A busier animation is not interrupted by an emote.
    PlayAnimationById(m_view, CHAR_ANIM_WIND_UP);
    QueueEmote(m_view, SEQ_DANCE, 0, 0);
    CharViewProcessActions(m_view);
    EXPECT_EQ(m_view->m_animation, CHAR_ANIM_WIND_UP);
    EXPECT_TRUE(m_view->m_actionQueue.Empty());
}

// Reports with any payload words and speeds (skill ids past the table, NaN
// and infinite times, huge variants) never stop the program; the queue
// drains and the clock runs on.
TEST_F(AvCharTimingViewTest, RandomReportsNeverAssert) {
    std::mt19937 rng(75);
    const float odd[] = {0.0f, -1.0f, 1e30f, std::numeric_limits<float>::quiet_NaN(), FOREVER, -FOREVER, 0.05f, 2.0f};
    const uint32_t codes[] = {ACTION_ATTACK, ACTION_EMOTE, ACTION_CHEER, ACTION_SKILL_ACTIVATE, ACTION_SKILL_CAST,
                              ACTION_CAST_TIME};
    auto word = [&] {
        switch (rng() % 4) {
        case 0: return uint32_t(rng());
        case 1: return uint32_t(rng() % 16);
        case 2: return uint32_t(SKILL_LONG);
        default: {
            uint32_t w;
            const float f = odd[rng() % std::size(odd)];
            std::memcpy(&w, &f, 4);
            return w;
        }
        }
    };
    for (int i = 0; i < 400; ++i) {
        if (rng() % 8 == 0)
            SetAttackSpeed(m_view, odd[rng() % std::size(odd)], odd[rng() % std::size(odd)]);
        IAgentView::ActionChar *action = QueueAction(m_view, codes[rng() % std::size(codes)]);
        for (uint32_t &p : action->payload)
            p = word();
        if (action->code == ACTION_CAST_TIME) {
            FreeAction(action);
            float f = odd[rng() % std::size(odd)];
            QueueCastTime(m_view, f);
        }
        CharViewProcessActions(m_view);
        TriggerAdvance(float(rng() % 100) / 100.0f);
    }
    EXPECT_TRUE(m_view->m_actionQueue.Empty());
    FireTriggers(m_view, true);
}

// A scripted road of reports between two characters: an attack with its hit
// wait and the damage bound to it, a skill cast, an emote, the target's death
// and its resurrection. Each road notes the queue, the moments and the UI
// notices (with the trigger clock); replayed on the same seed it notes the
// same.
class AvCharRoadTest : public AvCharTimingViewTest {
protected:
    static constexpr uint32_t TARGET = 9;
    std::vector<std::string> Road() {
        RandomSeed(75, 1);
        std::vector<std::string> road;
        auto note = [&](const std::string &line) {
            char at[24];
            snprintf(at, sizeof(at), "%.2f ", TriggerGetClock());
            road.push_back(at + line);
        };
        FrameTestRecorder ui({AV_MSG_CHAR_POINTS, AV_MSG_FLOAT_VALUE, AV_MSG_CHAR_STATUS, AV_MSG_CHAR_DIED,
                              AV_MSG_CHAR_RISEN, 0x10000024, 0x10000026},
                             8);
        size_t seen = 0;
        auto target = new CCharView(0, AV_VIEW_CHAR, 0, 1, 0);
        target->m_agentId = TARGET;
        target->m_data = CharDataGet(TARGET);
        target->m_dataVisible = *target->m_data;
        ManagerAddView(target);
        // What a frame does for the queues: effects, actions, then the
        // animate step's sequence start.
        auto step = [&](float seconds) {
            TriggerAdvance(seconds);
            for (CCharView *v : {m_view, target}) {
                RunFreeEffects(v);
                CharViewDriveActions(v);
                if (v->m_charFlags & (CHAR_FLAG_NEW_ANIM | CHAR_FLAG_RESTART_SEQ))
                    CharViewStartSequence(v);
            }
            for (; seen < ui.notices.size(); ++seen) {
                char line[64];
                snprintf(line, sizeof(line), "notice 0x%08x %u %u", ui.notices[seen].msgId,
                         ui.notices[seen].bytes.size() >= 4 ? Word(ui.notices[seen], 0) : 0u,
                         ui.notices[seen].bytes.size() >= 8 ? Word(ui.notices[seen], 1) : 0u);
                note(line);
            }
        };
        auto health = [&](const IAgentView::CCharData &d) { return StatGetShown(d.stat[AV_CHAR_STAT_HEALTH]); };

        SetAttackSpeed(m_view, 2.0f, 1.0f);
        QueueAttack(m_view, TARGET, 0);
        QueueHitWait(m_view);
        QueueDamage(target, m_view->m_agentId, -0.25f, 0, 0);
        // The cache takes the blow at once; the view shows it at the hit.
        EXPECT_FLOAT_EQ(health(*target->m_data), 0.75f);
        EXPECT_FLOAT_EQ(health(target->m_dataVisible), 1.0f);
        step(0);
        EXPECT_TRUE(m_view->m_actionQueue.Empty());
        EXPECT_EQ(m_view->m_actionSidelineQueue.Head()->code, ACTION_HIT_WAIT);
        EXPECT_NEAR(Due(CHAR_TRIGGER_HIT)[0], 0.95f, 1e-4f);
        for (int i = 0; i < 94; ++i)
            step(0.01f);
        note("hit due");
        EXPECT_FLOAT_EQ(health(target->m_dataVisible), 1.0f);
        // The hit reacts; the blow shows with the effects of the wait when the
        // swing ends.
        step(0.02f);
        for (int i = 0; i < 5 && !m_view->m_actionSidelineQueue.Empty(); ++i)
            step(0.01f);
        EXPECT_TRUE(m_view->m_actionSidelineQueue.Empty());
        EXPECT_FLOAT_EQ(health(target->m_dataVisible), 0.75f);
        note("blow shown");
        step(0.1f);

        // A long cast ends after its activation time.
        QueueSkillCast(m_view, TARGET, SKILL_LONG);
        QueueSkillEndWait(m_view);
        step(0);
        EXPECT_TRUE(m_view->m_actionQueue.Empty());
        EXPECT_NEAR(Due(CHAR_TRIGGER_END).back(), 2.0f, 1e-4f);
        for (int i = 0; i < 25; ++i)
            step(0.1f);
        EXPECT_TRUE(m_view->m_actionSidelineQueue.Empty());
        EXPECT_EQ(m_view->m_skillId, 0u);
        note("cast ended");
        // An emote once the cast has played out.
        QueueEmote(m_view, SEQ_DANCE, 0, 0);
        step(0);
        EXPECT_EQ(m_view->m_animation, CHAR_ANIM_EMOTE);
        note("emote");

        // The target dies, falls and rises again.
        QueueStatus(target, CHAR_STATUS_DEAD);
        step(0.1f);
        step(0.1f);
        EXPECT_TRUE(target->IsDead());
        EXPECT_EQ(target->m_animation, CHAR_ANIM_DYING);
        note("fallen");
        QueueStatus(target, 0);
        step(0.1f);
        step(0.1f);
        EXPECT_FALSE(target->IsDead());
        note("risen");
        ManagerDestroyView(target);
        CharDataReset(TARGET);
        return road;
    }
    static uint32_t Word(const FrameTestNotice &n, size_t i) {
        uint32_t w = 0;
        std::memcpy(&w, n.bytes.data() + i * 4, 4);
        return w;
    }
};

TEST_F(AvCharRoadTest, ReportsPlayInOrderAndReplayTheSame) {
    const std::vector<std::string> first = Road();
    // The blow at the end of the swing (1.0 s), the cast's end notice {agent,
    // skill} after its 2 s, the status notices {agent, status} of the fall
    // and the rising.
    EXPECT_EQ(first, (std::vector<std::string>{"0.94 hit due", "1.00 blow shown", "3.10 notice 0x10000024 7 11",
                                               "3.60 cast ended", "3.60 emote", "3.70 notice 0x10000009 9 16",
                                               "3.80 fallen", "3.90 notice 0x10000009 9 0", "4.00 risen"}));
    TriggerShutdown();
    TriggerClockReset();
    EXPECT_EQ(Road(), first);
}

}  // namespace
