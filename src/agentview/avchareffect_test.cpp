#include "agentview/avchareffect.h"
#include "agentview/avghost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avprefs.h"
#include "agentview/avtrigger.h"
#include "agentview/avmusic.h"
#include "agentview/avsound.h"
#include "agentview/avselect.h"
#include "agentview/testsupport/avtestmanager.h"
#include "agentview/testsupport/avtestsound.h"
#include "agentview/testsupport/avtestview.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlrand.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/sound/sndmain.h"

using IAgentView::ActionChar;

namespace {

constexpr float INF_F = std::numeric_limits<float>::infinity();
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();

class AvCharEffectTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapTestLoadDefault();
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
        CharViewStartup();
        AvSetViewPoint({0, -1000, -200}, {0, 0, 0});
        m_log = LogQueueCreate(0);
        // The sounds heard: the scripted impact and class 3's on 0x8.
        m_sound.StartWithArchive("ksaveffect");
        m_sound.Put(0x3E45, 0x0104);
        m_sound.Put(0x3689, 0x0101);
        AvSoundInitialize();
        AvMusicInitialize();
    }
    void TearDown() override {
        AvMusicShutdown();
        AvSoundShutdown();
        m_sound.Stop();
        for (ActionChar *action : m_actions)
            ActionCharFree(action);
        GhostShutdown();
        PendingGhostPoolShutdown();
        ManagerShutdown();
        SelectShutdown();
        CharViewShutdown();
        // Hit reactions asked for impact models this fixture never wrote:
        // later tests must not find those misses.
        ModelShutdown();
        AvMapUnload();
        MapTestUnload();
        LogQueueDestroy(m_log);
    }
    // A view of agent `id` with 200 health points, full, added to the manager.
    static CCharView *Make(uint32_t id, uint8_t allegiance) {
        auto *view = new CCharView(0, AV_VIEW_CHAR, 0, allegiance, 0);
        view->m_agentId = id;
        view->m_cylinder[1][0] = 28;
        view->m_cylinder[1][1] = 100;
        view->m_data = CharDataGet(id);
        view->m_data->stat[AV_CHAR_STAT_HEALTH].maximum = 200;
        view->m_dataVisible = *view->m_data;
        ManagerAddView(view);
        return view;
    }
    ActionChar *Action(uint32_t code, uint32_t agentId) {
        ActionChar *action = ActionCharAlloc();
        action->code = code;
        action->agentId = agentId;
        m_actions.push_back(action);
        return action;
    }
    // Binds the effect just queued on the view to the action, as the action
    // queue's binding does.
    static void BindLast(CCharView *view, ActionChar *action) {
        IAgentView::EffectChar *effect = view->m_effectQueue.Tail();
        ASSERT_NE(effect, nullptr);
        effect->owner = action;
        action->effects.LinkTail(effect);
    }
    void Free(ActionChar *action) {
        m_actions.erase(std::find(m_actions.begin(), m_actions.end(), action));
        ActionCharFree(action);
    }
    static const IAgentView::CTrigger *FindTrigger(const CCharView *view, uint32_t code) {
        for (const IAgentView::CTrigger *t = view->m_triggerList.Head(); t; t = view->m_triggerList.Next(t))
            if (t->m_code == code)
                return t;
        return nullptr;
    }
    // Lines logged since the last call that hold `text`.
    uint32_t Logged(const std::u16string &text) {
        uint32_t lines = 0;
        int severity;
        while (const char16_t *line = LogQueueRead(m_log, &severity))
            lines += std::u16string(line).find(text) != std::u16string::npos;
        return lines;
    }
    static uint32_t Word(const FrameTestNotice &n, size_t i) {
        uint32_t w = 0;
        if (n.bytes.size() >= (i + 1) * 4)
            std::memcpy(&w, n.bytes.data() + i * 4, 4);
        return w;
    }
    static float Shown(const CCharView *view) { return view->GetHealthFraction(); }

    AgentTestWorld m_world;
    AvTestSound m_sound;
    HLogQueue m_log{};
    std::vector<ActionChar *> m_actions;
};

// An attack outcome bound to the attacker's wait: the attacker's hit sound
// class, the struck material of one of the target's slots and the outcome
// go to the scripted impact sound.
TEST_F(AvCharEffectTest, AttackOutcomePlaysTheScriptedImpactSound) {
    CCharView *target = Make(5, 1);
    CCharView *attacker = Make(7, 3);
    attacker->m_hitSoundClass = 4;
    target->m_position[0] = 30;
    target->m_position[1] = 40;
    ActionChar *wait = Action(0, 7);
    QueueAttackOutcome(target, 7, 2);
    BindLast(target, wait);
    RunActionEffects(wait);
    // No slot of a view without a composite shows anything: 0x8.
    const std::vector<AvTestPlayed> played = m_sound.Take();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].file, "3E45/0104");
    EXPECT_EQ(played[0].flags & (SND_FLAG_NO_HANDLE | SND_FLAG_PRIORITY), 0u);
    EXPECT_EQ(played[0].position.x, 30.0f);
    EXPECT_EQ(played[0].position.y, 40.0f);
    EXPECT_TRUE(attacker->m_charFlags & CHAR_FLAG_COMBAT);
}

// The party window reads the cached health at once; the character shows the
// hit only when the blow lands.
TEST_F(AvCharEffectTest, DamageBoundToAHitWaitShowsAtTheHit) {
    CCharView *target = Make(5, 1);
    CCharView *attacker = Make(7, 3);
    target->m_charFlags |= CHAR_FLAG_OWN | CHAR_FLAG_PARTY;
    FrameTestRecorder rec({AV_MSG_CHAR_POINTS, AV_MSG_FLOAT_VALUE}, 8);
    ActionChar *wait = Action(0, 7);
    QueueDamage(target, 7, -0.25f, 0, 0);
    BindLast(target, wait);
    EXPECT_FLOAT_EQ(StatGetShown(target->m_data->stat[AV_CHAR_STAT_HEALTH]), 0.75f);
    RunFreeEffects(target);
    EXPECT_FLOAT_EQ(Shown(target), 1.0f);
    EXPECT_TRUE(rec.notices.empty());

    RunActionEffects(wait);
    EXPECT_FLOAT_EQ(Shown(target), 0.75f);
    EXPECT_TRUE(target->m_effectQueue.Empty());
    EXPECT_TRUE(wait->effects.Empty());
    ASSERT_EQ(rec.Ids(), (std::vector<uint32_t>{AV_MSG_CHAR_POINTS, AV_MSG_FLOAT_VALUE}));
    EXPECT_EQ(Word(rec.notices[0], 0), 50u);  // points lost
    EXPECT_EQ(Word(rec.notices[0], 1), 0u);   // no skill
    EXPECT_TRUE(target->m_charFlags & CHAR_FLAG_DAMAGE_FLASH);
    EXPECT_NE(FindTrigger(target, 13), nullptr);  // the flash ends
    EXPECT_TRUE(target->m_charFlags & CHAR_FLAG_COMBAT);
    EXPECT_TRUE(attacker->m_charFlags & CHAR_FLAG_COMBAT);
    EXPECT_EQ(AvMusicGetSecondsQuiet(), 0.0f);  // a combat action for the music
    // The blow's reaction (its impact model is the attachments' business):
    // without a model, class 3's sound of the struck 0x8.
    EXPECT_EQ(m_sound.TakeFiles(), std::vector<std::string>{"3689/0101"});
    // Nothing is shown twice once the queue is empty again.
    RunFreeEffects(target);
    EXPECT_FLOAT_EQ(Shown(target), 0.75f);
}

// A hit that fells or staggers plays no reaction of its own, whichever of the
// two reports came first.
TEST_F(AvCharEffectTest, DamageAheadOfDeathOrStaggerIsMarked) {
    struct Case {
        bool damageFirst;
        bool stagger;
    } cases[] = {{true, false}, {false, false}, {true, true}};
    for (const Case &c : cases) {
        CCharView *target = Make(5, 1);
        Make(7, 3);
        ActionChar *first = Action(0, 7);
        auto fell = [&] {
            if (c.stagger)
                QueueStagger(target, 1.0f);
            else
                QueueStatus(target, CHAR_STATUS_DEAD);
            BindLast(target, first);
        };
        if (!c.damageFirst)
            fell();
        QueueDamage(target, 7, -0.5f, 0, 0);
        BindLast(target, first);
        if (c.damageFirst)
            fell();
        ActionChar *second = Action(1, 7);
        QueueNumber(target, 0, 3);
        BindLast(target, second);
        RunActionEffects(second);
        EXPECT_TRUE(target->m_effectQueue.Empty());
        EXPECT_TRUE(first->effects.Empty());
        // The reaction still sounds (its flinch, which the mark suppresses,
        // needs a model).
        EXPECT_EQ(m_sound.TakeFiles(), std::vector<std::string>{"3689/0101"}) << c.damageFirst << c.stagger;
        Free(second);
        Free(first);
        ManagerShutdown();
        CharDataShutdown();
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
    }
}

TEST_F(AvCharEffectTest, PainGrades) {
    struct Case {
        float amount, r;
        uint32_t key;
    } cases[] = {
        {-0.25f, 0.49f, 3}, {-0.25f, 0.5f, 0},  // exactly a quarter: grade 3, half of the time
        {-0.1f, 0.19f, 2},  {-0.5f, 0.99f, 4}, {0.0f, 0.0f, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CharPainSoundKey(c.amount, c.r), c.key) << c.amount << " " << c.r;
}

// A character over a model that lists a cry for each pain grade.
class AvCharEffectModelTest : public AvCharModelTest {
protected:
    void SetUp() override {
        AvCharModelTest::SetUp();
        m_sound.Start();
        AvSoundInitialize();
        AvTestChar c;
        for (uint32_t grade = 1; grade <= 4; ++grade) {
            const std::u16string file = {char16_t(0x7840 + grade), char16_t(0x0106)};
            c.sounds.emplace_back(AvModelSoundKey(grade), file);
            m_sound.Put(file.c_str());
        }
        MakeView(c, 0x5400);
        m_view->m_data = CharDataGet(7);
        m_view->m_data->stat[AV_CHAR_STAT_HEALTH].maximum = 200;
        m_view->m_dataVisible = *m_view->m_data;
    }
    void TearDown() override {
        AvSoundShutdown();
        m_sound.Stop();
        AvCharModelTest::TearDown();
        CharDataShutdown();
    }
    AvTestSound m_sound;
};

// Through the queue, with the program's generator seeded: about half of the
// quarter hits cry out, the same ones on every run; a hit for 0 never.
TEST_F(AvCharEffectModelTest, PainCriesThroughTheQueue) {
    auto run = [&](float amount) {
        RandomSeed(1234, 5678);
        std::vector<std::string> cries;
        for (int i = 0; i < 200; ++i) {
            QueueDamage(m_view, 0, amount, 0, CHAR_DAMAGE_NOT_CACHED);
            RunFreeEffects(m_view);
            for (const std::string &f : m_sound.TakeFiles())
                cries.push_back(f);
        }
        return cries;
    };
    const std::vector<std::string> cries = run(-0.25f);
    EXPECT_GT(cries.size(), 70u);
    EXPECT_LT(cries.size(), 130u);
    EXPECT_EQ(cries.front(), "7843/0106");  // grade 3
    EXPECT_EQ(run(-0.25f), cries);
    EXPECT_TRUE(run(0.0f).empty());
}

// Values the server must not send are logged and that effect dropped, with
// nothing changed.
TEST_F(AvCharEffectTest, ServerFaultsAreLoggedAndDropped) {
    CCharView *view = Make(5, 1);
    FrameTestRecorder rec({AV_MSG_CHAR_STATUS}, 12);
    QueueDamage(view, 0, 0.25f, 0, 0);
    QueueDamage(view, 0, NAN_F, 0, 0);
    QueueStatChange(view, 0, 2, -0.5f, 0, 0);
    QueueStatSet(view, AV_CHAR_STAT_HEALTH, INF_F, 0);
    QueueEnergyChange(view, AV_CHAR_STAT_HEALTH, -0.5f);
    QueueStagger(view, -1.0f);
    EXPECT_EQ(Logged(u"effect dropped"), 6u);
    EXPECT_TRUE(view->m_effectQueue.Empty());
    EXPECT_FLOAT_EQ(StatGetShown(view->m_data->stat[AV_CHAR_STAT_HEALTH]), 1.0f);

    // A heal the cached data does not take is no fault.
    QueueDamage(view, 0, 0.25f, 0, CHAR_DAMAGE_NOT_CACHED);
    EXPECT_FALSE(view->m_effectQueue.Empty());
    RunFreeEffects(view);
    EXPECT_EQ(Logged(u"effect dropped"), 0u);

    // A death for a character already shown dead.
    QueueStatus(view, CHAR_STATUS_DEAD);
    RunFreeEffects(view);
    ASSERT_EQ(rec.notices.size(), 1u);
    QueueStatus(view, CHAR_STATUS_DEAD);
    RunFreeEffects(view);
    EXPECT_EQ(Logged(u"already dead"), 1u);
    EXPECT_EQ(rec.notices.size(), 1u);
    // Other news of the dead still shows.
    QueueStatus(view, CHAR_STATUS_DEAD | 0x4);
    RunFreeEffects(view);
    EXPECT_EQ(Logged(u"already dead"), 0u);
    EXPECT_EQ(rec.notices.size(), 1u);  // 0x4 is not reported
    EXPECT_EQ(view->m_dataVisible.status, CHAR_STATUS_DEAD | 0x4);
}

TEST_F(AvCharEffectTest, DeathAndResurrection) {
    CCharView *view = Make(5, 3);
    view->m_heldType[0] = 3;
    view->m_heldItem[0] = 77;
    view->m_charFlags |= CHAR_FLAG_CONTROLLED;
    view->m_animState |= 0x400;
    FrameTestRecorder rec({AV_MSG_CHAR_STATUS, AV_MSG_CHAR_RISEN}, 12);
    QueueStatus(view, CHAR_STATUS_DEAD | 0x1000);
    EXPECT_EQ(view->m_data->stat[AV_CHAR_STAT_HEALTH].valueB, 0.0f);
    EXPECT_EQ(view->m_dataVisible.status, 0u);
    AvTestManager::AddItem(300, 0, false);
    AddCarriedItem(300, 5);
    SelectSetTargets(5, 0);
    SelectSetHover(5);
    RunFreeEffects(view);
    EXPECT_EQ(view->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].valueB, 0.0f);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_DEATH_PENDING);
    EXPECT_FALSE(view->m_animState & 0x400);
    // The dead lose the target and hover marks.
    EXPECT_EQ(AvSelectGetManualTarget(), 0u);
    EXPECT_EQ(AvSelectGetHover(), 0u);
    EXPECT_FALSE(view->m_viewFlags & (AV_VIEW_FLAG_TARGET | AV_VIEW_FLAG_HOVER));
    // The items it carried drop.
    EXPECT_TRUE(ManagerFindItem(300)->m_viewFlags & ITEM_VIEW_FLAG_SHOWN);
    EXPECT_EQ(CharViewCarriedItemCount(), 0u);
    ASSERT_EQ(rec.notices.size(), 1u);
    EXPECT_EQ(Word(rec.notices[0], 0), 5u);
    EXPECT_EQ(Word(rec.notices[0], 1), CHAR_STATUS_DEAD);
    EXPECT_EQ(Word(rec.notices[0], 2), CHAR_STATUS_DEAD);

    // Risen with health already back: logged, not fatal.
    view->m_charFlags |= CHAR_FLAG_DEAD;
    view->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].valueB = 0.5f;
    SelectSetHover(5);
    view->SetFlags(AV_VIEW_FLAG_HOVER, false);
    QueueStatus(view, 0x1000);
    RunFreeEffects(view);
    EXPECT_EQ(Logged(u"Health non-zero on resurrect"), 1u);
    EXPECT_FALSE(view->m_charFlags & (CHAR_FLAG_DEAD | CHAR_FLAG_DEATH_PENDING));
    EXPECT_FALSE(view->m_viewFlags & AV_VIEW_FLAG_GROUND_ALIGN);
    EXPECT_EQ(view->m_animation, 34u);  // rising
    // The selection's marks are applied again.
    EXPECT_EQ(AvSelectGetHover(), 5u);
    EXPECT_TRUE(view->m_viewFlags & AV_VIEW_FLAG_HOVER);
    EXPECT_EQ(rec.Ids(), (std::vector<uint32_t>{AV_MSG_CHAR_STATUS, AV_MSG_CHAR_RISEN, AV_MSG_CHAR_STATUS}));
}

TEST_F(AvCharEffectTest, MarkerStaggerAndStatsShowInQueueOrder) {
    CCharView *view = Make(5, 1);
    FrameTestRecorder rec({AV_MSG_CHAR_MARKER}, 8);
    // A queued marker waiting on its action goes when the marker is cleared.
    ActionChar *wait = Action(0, 7);
    SetMarker(view, 4);
    BindLast(view, wait);
    RunFreeEffects(view);
    EXPECT_FALSE(view->m_effectQueue.Empty());
    SetMarker(view, 0);
    EXPECT_TRUE(view->m_effectQueue.Empty());
    EXPECT_TRUE(wait->effects.Empty());
    ASSERT_EQ(rec.notices.size(), 1u);
    EXPECT_EQ(Word(rec.notices[0], 1), 0u);

    // Stagger: without the animations in the table 58 plays for the time;
    // with them both parts are scaled down to fit.
    QueueStagger(view, 1.0f);
    RunFreeEffects(view);
    EXPECT_EQ(view->m_animation, 58u);
    struct Case {
        float seconds, d56, d58, out56, out58;
    } cases[] = {{1.0f, 1.0f, 1.0f, 0.5f, 0.5f}, {1.0f, 0.2f, 0.3f, 0.2f, 0.3f}, {0.5f, 0.5f, 0.0f, 0.5f, 0.0f}};
    for (const Case &c : cases) {
        float d56 = c.d56, d58 = c.d58;
        CharStaggerDurations(c.seconds, &d56, &d58);
        EXPECT_FLOAT_EQ(d56, c.out56) << c.d56;
        EXPECT_FLOAT_EQ(d58, c.out58) << c.d58;
    }

    // A larger maximum keeps the points; the visible maximum of 0 took it at once.
    view->m_dataVisible.stat[AV_CHAR_STAT_ENERGY].maximum = 0;
    QueueStatMax(view, AV_CHAR_STAT_ENERGY, 50);
    EXPECT_EQ(view->m_dataVisible.stat[AV_CHAR_STAT_ENERGY].maximum, 50u);
    view->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].valueB = 0.5f;
    view->m_data->stat[AV_CHAR_STAT_HEALTH].valueB = 0.5f;
    QueueStatMax(view, AV_CHAR_STAT_HEALTH, 220);
    RunFreeEffects(view);
    EXPECT_FLOAT_EQ(Shown(view), 120.0f / 220.0f);
}

// Random reports with values out of range never assert, and nothing that is
// not a number sticks in what the view and the cache show.
TEST_F(AvCharEffectTest, RandomReportsNeverAssert) {
    CCharView *view = Make(5, 1);
    Make(7, 3);
    std::mt19937 gen(75);
    const float values[] = {0, -0.3f, 0.4f, 1e30f, -1e30f, NAN_F, INF_F, -INF_F, 2.0f};
    auto value = [&] { return values[gen() % std::size(values)]; };
    RandomSeed(1, 2);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t word = gen() % 4 ? gen() % 8 : uint32_t(gen());
        switch (gen() % 12) {
        case 0: QueueDamage(view, gen() % 9, value(), word, gen() % 2 ? 0 : CHAR_DAMAGE_NOT_CACHED); break;
        case 1: QueueStatChange(view, gen() % 9, word, value(), word, gen() % 2); break;
        case 2: QueueStatSet(view, word, value(), value()); break;
        case 3: QueueStatMax(view, word, uint32_t(gen())); break;
        case 4: QueueStatRate(view, word, value()); break;
        case 5: QueueStatus(view, uint32_t(gen()) & 0x8000F3FF); break;
        case 6: SetStatusNow(view, gen() % 2 ? CHAR_STATUS_DEAD : 0); break;
        case 7: QueueStagger(view, value()); break;
        case 8: QueueAura(view, word, gen() % 2); break;
        case 9: QueueAttackOutcome(view, gen() % 9, word); break;
        case 10: QueueEffectModel(view, 7, word); break;
        default: QueueFloaterB(view, word, word); break;
        }
        if (gen() % 3 == 0)
            RunFreeEffects(view);
        for (const IAgentView::CCharData *data : {view->m_data, &view->m_dataVisible}) {
            for (const IAgentView::CCharStat &stat : data->stat)
                ASSERT_TRUE(std::isfinite(StatGetShown(stat)) && StatGetShown(stat) <= 1.0f) << i;
        }
    }
    CharViewRunAllEffects(view);
    EXPECT_TRUE(view->m_effectQueue.Empty());
}

}  // namespace
