/*
 * Tests a character's look from three sides: the plain functions through tables of cases, a view
 * made by the shared fixture, and the client's own player under a model override. The view tests
 * change the look through the public calls and then read back the composite's slots, the view's
 * fields and flags, and the captured log lines. Items have to be reported with PutItem before they
 * are equipped, because an unreported one is logged and ignored. State that the player tests set
 * outside the view is undone in their TearDown.
 */
#include "agentview/avcharlook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "agentview/avcharaction.h"
#include "agentview/avchardata.h"
#include "agentview/avcharheld.h"
#include "agentview/avstreak.h"
#include "agentview/testsupport/avtestchar.h"
#include "agentview/testsupport/avtestlook.h"
#include "char/cli/charcliplayer.h"
#include "composite/data/cpsdata.h"
#include "composite/testsupport/cpstestparts.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/model/mdlapi.h"
#include "mission/cli/mscliapi.h"

namespace {

// The 0x8 stands only for the lack of any other flag: 0x2 has no sound flag of its own and gives
// the same 0x8 as 0, while 0x4000 gives 0x200 without the 0x8.
TEST(AvCharLookFlagsTest, SlotAttachFlagsOfClassFlags) {
    struct Case {
        uint32_t classFlags, sound;
    } cases[] = {
        {0, 0x8}, {0x2, 0x8}, {0x4000, 0x200}, {0x1 | 0x800, 0x3}, {0x8 | 0x10 | 0x80, 0xE0},
        {0x100 | 0x400 | 0x2000, 0x114},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CharSlotAttachFlags(c.classFlags), c.sound) << std::hex << c.classFlags;
}

// Hiding matters only off team maps: team 2 hidden shows as 0 there and as 2 on a team map. Team 0
// stays 0 in both cases tried.
TEST(AvCharLookTeamTest, TeamMapsShowAHiddenColourAnyway) {
    struct Case {
        uint32_t team;
        bool teamMap, hidden;
        uint32_t shown;
    } cases[] = {
        {2, true, true, 2}, {2, false, true, 0}, {2, false, false, 2}, {0, true, false, 0}, {0, true, true, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CharTeamColourShown(c.team, c.teamMap, c.hidden), c.shown) << c.team << c.teamMap << c.hidden;
}

using AvCharLookTest = AvLookTest;

// A scale outside (0.05, 20) used to end the process.
TEST_F(AvCharLookTest, ScaleOutOfRangeIsClampedWithALogLine) {
    // Both ends of the range lie outside it: 0.05 and 20.0 come back unchanged but are logged,
    // while 0.051 and 19.9 pass silently. Not a number becomes 1.0, since it has no nearest end.
    struct Case {
        float scale, result;
        bool logged;
    } cases[] = {
        {1.0f, 1.0f, false},   {0.051f, 0.051f, false}, {19.9f, 19.9f, false},
        {0.05f, 0.05f, true},  {0.0f, 0.05f, true},     {-3.0f, 0.05f, true},
        {20.0f, 20.0f, true},  {1e30f, 20.0f, true},    {std::numeric_limits<float>::quiet_NaN(), 1.0f, true},
    };
    for (const Case &c : cases) {
        // Called with its result dropped, so that the line of an earlier case does not count for
        // this one.
        Logged();
        EXPECT_EQ(CharScaleChecked(9, c.scale), c.result) << c.scale;
        EXPECT_EQ(LoggedLine("(AgentId=9) scale"), c.logged) << c.scale;
    }
    // The agent's scale percent of 1 gives 0.01: the view and its model get 0.05.
    Logged();
    // The percent sits in the top byte: 0x01000000 holds 1 there, which makes 0.01 and falls below
    // the lower end.
    CCharView *v = Make(0x01000000);
    ASSERT_NE(v->m_model, nullptr);
    EXPECT_EQ(v->m_scale, CHAR_SCALE_MIN);
    EXPECT_EQ(ModelGetScale(v->m_model), CHAR_SCALE_MIN);
    EXPECT_TRUE(LoggedLine("(AgentId=20) scale 0.01 out of range, clamped to 0.05"));
}

TEST_F(AvCharLookTest, MonsterFormTakenAndLeft) {
    PutItem(101, 2, ITEM_FILE);
    CCharView *v = Make();
    EXPECT_FLOAT_EQ(v->m_cylinder[0][1], 72.0f);
    SetEquippedItem(v, 0, 101);
    v->m_animation = CHAR_ANIM_SEATED;
    // Takes the mark of a new animation left by the setup, so that the one found after the form is
    // taken comes from the form.
    TakeNewAnimation(v);
    TakeMonsterForm(v, FORM_CLASS);
    ASSERT_NE(v->m_formComposite, nullptr);
    EXPECT_NE(v->m_formAnimData, nullptr);
    EXPECT_EQ(v->m_formModelId, FORM_CLASS);
    EXPECT_FLOAT_EQ(v->m_cylinder[0][1], 150.0f);  // the form's model
    // Item 101 was put on before the form was taken, so the form's composite has to pick up what
    // the character already held.
    EXPECT_EQ(CompositeGetSlotItem(v->m_formComposite, 0), 101u);
    // The form's model has no entry animation: the idle plays.
    EXPECT_TRUE(TakeNewAnimation(v));
    EXPECT_EQ(v->m_animation, CHAR_ANIM_IDLE);

    // Equipment of the hands reaches both composites.
    PutItem(102, 5, ITEM_FILE);
    SetEquippedItem(v, 1, 102);
    EXPECT_EQ(CompositeGetSlotItem(v->m_formComposite, 1), 102u);
    EXPECT_EQ(Slot(1), 102u);

    LeaveMonsterForm(v);
    EXPECT_EQ(v->m_formComposite, nullptr);
    EXPECT_EQ(v->m_formAnimData, nullptr);
    EXPECT_EQ(v->m_formModelId, 0u);
    // The cylinder follows the model shown: 72 for the character, 150 for the form, and 72 again
    // once the form is left.
    EXPECT_FLOAT_EQ(v->m_cylinder[0][1], 72.0f);
    EXPECT_EQ(Slot(0), 101u);
}

TEST_F(AvCharLookTest, RebuildingKeepsTheEquipSlotsAndUnknownItemsAreIgnored) {
    PutItem(101, 2, ITEM_FILE);
    PutItem(104, 15, ITEM_FILE);
    CCharView *v = Make();
    SetEquippedItem(v, 0, 101);
    SetEquippedItem(v, 2, 104);
    // No PutItem was made for 999, so the call must log it and leave slot 3 empty.
    SetEquippedItem(v, 3, 999);
    EXPECT_TRUE(LoggedLine("(AgentId=20) equipped unreported item #999"));
    EXPECT_EQ(Slot(3), 0u);
    RebuildAppearance(v);
    EXPECT_EQ(Slot(0), 101u);
    EXPECT_EQ(Slot(2), 104u);
    EXPECT_EQ(v->m_heldItem[0], 101u);
    EXPECT_EQ(v->m_animation, CHAR_ANIM_IDLE_FIDGET);
    ClearEquippedItem(v, 2);
    EXPECT_EQ(Slot(2), 0u);
    ClearEquippedItem(v, 0);
    EXPECT_EQ(Slot(0), 0u);
    // Emptying slot 0 also resets the weapon class, by which animations are looked up.
    EXPECT_EQ(v->m_weaponClass, 0);
}

// The view forms of the cached setters keep the shown copy in step where
// they show at once, and tell the interface as the view-less forms do.
TEST_F(AvCharLookTest, ViewFormsOfTheCachedSetters) {
    CCharView *v = Make();
    // Records just these two messages, and the list compared below also fixes their order:
    // professions first, then level.
    FrameTestRecorder notices({AV_MSG_CHAR_PROFESSIONS, AV_MSG_CHAR_LEVEL}, 0);
    SetProfessions(v, 3, 5);
    SetLevelQuiet(v, 12);
    SetStance(v, 2);
    SetStatValueB(v, AV_CHAR_STAT_HEALTH, 0.4f);
    // The same checks run on the cached record and on the shown copy, so a setter that wrote only
    // one of them would fail here.
    for (const IAgentView::CCharData *d : {v->m_data, &v->m_dataVisible}) {
        EXPECT_EQ(d->profession[0], 3);
        EXPECT_EQ(d->profession[1], 5);
        EXPECT_EQ(d->level, 12);
        EXPECT_EQ(d->stance, 2);
        EXPECT_FLOAT_EQ(d->stat[AV_CHAR_STAT_HEALTH].valueB, 0.4f);
    }
    EXPECT_EQ(notices.Ids(), (std::vector<uint32_t>{AV_MSG_CHAR_PROFESSIONS, AV_MSG_CHAR_LEVEL}));
    // Guild and team colour are cached; the view shows them through its
    // appearance.
    SetGuild(v, 0x1234);
    SetTeamColour(v, 3);
    EXPECT_EQ(v->m_data->guildId, 0x1234);
    EXPECT_EQ(v->m_data->teamColour, 3);
    // The setter leaves the shown copy at its old 0, so code that reads the shown colour does not
    // see the 3 yet.
    EXPECT_EQ(v->m_dataVisible.teamColour, 0);
}

// Refreshing the parts reads the character client only while it still
// knows the agent (a report may come after the agent left it).
TEST_F(AvCharLookTest, RefreshingThePartsOnlyForAgentsTheCharacterClientKnows) {
    CCharView *v = Make();
    ASSERT_NE(v->m_composite, nullptr);
    // The second id is one the character client does not know. The queued action must leave the
    // queue in both cases, or it would hold up the ones behind it.
    for (uint32_t agent : {AGENT, AGENT + 1}) {
        v->m_agentId = agent;
        QueueRefreshParts(v);
        CharViewProcessActions(v);
        EXPECT_TRUE(v->m_actionQueue.Empty()) << agent;
    }
    // The id goes back before the fixture tears the view down, so that it is destroyed under the
    // id it was made with.
    v->m_agentId = AGENT;
}

TEST_F(AvCharLookTest, GlowKeepsTheTintWhenTheTeamColourGoes) {
    CCharView *v = Make();
    v->SetFlags(AV_VIEW_FLAG_ANIMATED, true);
    SetGlow(v, 1);
    // A glow sets the tint flag along with its own, which is why the tint outlives the team colour
    // below.
    EXPECT_EQ(v->m_charFlags & (CHAR_FLAG_TEAM_TINT | CHAR_FLAG_GLOW), CHAR_FLAG_TEAM_TINT | CHAR_FLAG_GLOW);
    v->SetTeamColourShown(false);
    EXPECT_TRUE(v->m_charFlags & CHAR_FLAG_TEAM_TINT);
    // Without the glow, a tint off a team map goes.
    v->m_charFlags &= ~CHAR_FLAG_GLOW;
    v->SetTeamColourShown(true);
    EXPECT_FALSE(v->m_charFlags & CHAR_FLAG_TEAM_TINT);
    // A glow id past the table is ignored.
    SetGlow(v, 500);
    // The glow flag was cleared by hand above, so finding it set here could only be the work of id
    // 500.
    EXPECT_FALSE(v->m_charFlags & CHAR_FLAG_GLOW);

}

TEST_F(AvCharLookTest, CopyAndStreak) {
    CCharView *v = Make();
    HModel model = nullptr;
    HComposite composite = nullptr;
    CopyAppearance(v, &model, &composite);
    ASSERT_NE(composite, nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_NE(model, v->m_model);
    // The copy belongs to the caller, so both handles are closed here; the view keeps its own
    // model and composite.
    HandleClose(HandleToRec(model));
    HandleClose(HandleToRec(composite));

    // Not posed yet: no streak; then on the character's own model (here one
    // with the two trail points).
    AvTestChar trail;
    trail.actionPoints = {{STREAK_TRAIL_KEY, {0, 0, -10}}, {STREAK_TRAIL_KEY, {0, 0, -50}}};
    // The view's own model is set aside while a test model takes its place, and must be put back
    // before the view is destroyed.
    HModel own = v->m_model;
    v->m_model = ModelCreate(AvTestPutChar(0x7630, trail).c_str(), v->m_position);
    ModelUpdate(v->m_model, 0, nullptr, 0);
    StartWeaponStreak(v, 3, 0.5f);
    EXPECT_EQ(StreakGetCount(), 0u);
    v->SetFlags(AV_VIEW_FLAG_ANIMATED, true);
    // The view is animated now, so the zero duration alone must keep the streak from starting.
    StartWeaponStreak(v, 3, 0.0f);
    EXPECT_EQ(StreakGetCount(), 0u);
    StartWeaponStreak(v, 3, 0.5f);
    ASSERT_EQ(StreakGetCount(), 1u);
    // Compares the objects behind the handles, since two different handles may refer to the same
    // model.
    EXPECT_EQ(HandleGetObject(HandleToRec(StreakGetFirst()->m_source), HANDLE_KEY_MODEL),
              HandleGetObject(HandleToRec(v->m_model), HANDLE_KEY_MODEL));
    // The streak names the test model as its source, so the streaks are shut down before that
    // model is closed.
    StreakShutdown();
    HandleClose(HandleToRec(v->m_model));
    v->m_model = own;
    EXPECT_EQ(GetSlotAttachFlags(v, 0), 0x8u);
}

}  // namespace

// The client's own player under a model override from the server.
class AvCharLookPlayerTest : public AvLookTest {
protected:
    static constexpr uint32_t PLAYER = 3;
    static constexpr uint32_t PLAYER_AGENT = 21;
    static constexpr uint32_t MISSING_FILE = 0x7499;
    void SetUp() override {
        AvLookTest::SetUp();
        // The composite data has to be loaded before a view is made, because the builder looks up
        // the override's items in it.
        m_world = CpsTestPutWorld();
        ASSERT_TRUE(CompositeDataLoad(m_world.dataFileId));
        MissionCliContextGet()->playerId = PLAYER;
        const uint32_t data[CHAR_DATA_WORDS] = {};
        CharCliPlayerSetMember(PLAYER, PLAYER_AGENT, data, u"Ilsa");
        Enter(PLAYER_AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
    }
    // The controlled player and the player id live outside the fixture, so a later test would
    // still see them if they were not reset here.
    void TearDown() override {
        CompositeSetControlledPlayer(nullptr);
        MissionCliContextGet()->playerId = 0;
        AvLookTest::TearDown();
    }
    // The override is filled in before the view is constructed, because the appearance is built at
    // creation. The view is stored in m_view without deleting an earlier one, so a test that makes
    // two deletes the first itself.
    CCharView *MakePlayer(uint32_t slot0, uint32_t slot2) {
        CharCliOverride *o = CharCliOverrideGrow(PLAYER_AGENT);
        o->modelOverride = APPEARANCE;
        o->overrideA[0] = slot0;
        o->overrideA[2] = slot2;
        m_view = new CCharView(PLAYER_AGENT, AV_VIEW_CHAR, CHAR_CLASS_PLAYER_BASE + PLAYER, 1, PLAYER);
        return m_view;
    }
    static constexpr uint32_t APPEARANCE = 0x2;
    CpsTestWorld m_world;
};

TEST_F(AvCharLookPlayerTest, OverrideSlot2ModelWithoutGeometryFallsBackToTheCompositeItem) {
    // A model file with geometry is linked; the same word in slot 0 is a
    // composite item (not in the data: logged by the builder).
    CCharView *v = MakePlayer(ITEM_FILE, ITEM_FILE);
    ASSERT_NE(v->m_composite, nullptr);
    EXPECT_TRUE(v->m_charFlags & CHAR_FLAG_OWN);
    CompositeSummary summary{};
    ASSERT_TRUE(CompositeGetSummary(nullptr, &summary));  // the controlled player's
    EXPECT_EQ(summary.words[0], APPEARANCE);
    const std::vector<std::string> lines = Logged();
    // Both slots hold the same word, 29698. One log line, not two, shows that only slot 0 was
    // taken for a composite item and slot 2 was linked as a model.
    uint32_t items = 0;
    for (const std::string &line : lines)
        items += line.find("Composite item 29698 is not in the composite data") != std::string::npos;
    EXPECT_EQ(items, 1u);
    delete m_view;
    m_view = nullptr;

    // 0x7499 is 29849. With slot 0 empty, the line can only come from slot 2, whose file gives no
    // model and is then tried as a composite item.
    MakePlayer(0, MISSING_FILE);
    EXPECT_TRUE(LoggedLine("Composite item 29849 is not in the composite data"));
}
