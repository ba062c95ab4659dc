#include "agentview/avchar.h"
#include "agentview/avfootprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "agentview/avapi.h"
#include "char/cli/charcliplayer.h"
#include "agentview/avcharaction.h"
#include "agentview/avcharmove.h"
#include "agentview/avghost.h"
#include "agentview/avmanager.h"
#include "agentview/avmap.h"
#include "agentview/avprefs.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grmodel.h"
#include "char/cli/charclimsg.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "mission/cli/mscliapi.h"
#include "agentview/testsupport/avtestghost.h"

namespace {

TEST(AvCharWaterTest, AtTheLevelIsDryAndDeepNeedsMoreThan24) {
    struct Case {
        float z;
        uint32_t bits;
    } cases[] = {
        {100.0f, 0},  // exactly at the level
        {99.0f, 0},   // above it (z grows downwards)
        {100.5f, CHAR_FLAG_IN_WATER},
        {124.0f, CHAR_FLAG_IN_WATER},  // exactly 24 below: not yet deep
        {124.5f, CHAR_FLAG_IN_WATER | CHAR_FLAG_DEEP_WATER},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CharWaterBits(c.z, 100.0f), c.bits) << c.z;
}

bool s_LogHas(HLogQueue queue, const std::u16string &text) {
    int severity = 0;
    bool found = false;
    while (const char16_t *line = LogQueueRead(queue, &severity))
        found = found || std::u16string(line).find(text) != std::u16string::npos;
    return found;
}

// A frame after a long suspend used to end the process here.
TEST(AvCharAnimateTest, TimeOutOfRangeIsLoggedAndClamped) {
    struct Case {
        float speed, seconds, step;
        const char16_t *log;  // null: nothing logged
    } cases[] = {
        {1.0f, 0.25f, 0.25f, nullptr},
        {0.0f, 0.5f, 0.5f, nullptr},  // a speed of 0 counts as 1
        {2.0f, 4999.0f, 9998.0f, nullptr},
        {2.0f, 5000.0f, CHAR_ANIMATE_STEP_MAX, u"scale=2 elapsed=5000"},
        {1.0f, -0.5f, 0.0f, u"scale=1 elapsed=-0.5"},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f, u"elapsed=1"},
    };
    for (const Case &c : cases) {
        HLogQueue queue = LogQueueCreate(0);
        EXPECT_EQ(CharAnimateStep(c.speed, c.seconds), c.step) << c.seconds;
        if (c.log)
            EXPECT_TRUE(s_LogHas(queue, c.log)) << c.seconds;
        else
            EXPECT_FALSE(s_LogHas(queue, u"scale=")) << c.seconds;
        LogQueueDestroy(queue);
    }
}

// Character views without an agent, placed by hand; the module's statics
// and the manager are up as in the game.
class AvCharViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapTestLoadDefault();
        ManagerStartupRect(MapRect{0, 0, 30000, 30000});
        CharViewStartup();
        AvSetViewPoint({0, -1000, -200}, {0, 0, 0});
    }
    void TearDown() override {
        GhostShutdown();
        CharViewShutdown();
        ManagerShutdown();
        AvMapUnload();
        MapTestUnload();
    }
    AgentTestWorld m_world;
    static CCharView *Make(uint32_t id, uint8_t allegiance, uint32_t playerId = 0) {
        auto *view = new CCharView(0, AV_VIEW_CHAR, 0, allegiance, playerId);
        view->m_agentId = id;
        view->m_cylinder[1][0] = 20;
        view->m_cylinder[1][1] = 100;
        return view;
    }
    static void SetHealth(CCharView *view, float value) {
        view->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].valueB = value;
    }
    // The bar's and pointer's models in a render list.
    static std::vector<std::string> Drawn(const CCharView *view, const TArray<HGrModel> &models) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < models.Count(); ++i) {
            if (models[i] == view->m_healthBar.bar)
                out.push_back("bar");
            else if (models[i] == view->m_healthBar.pointer)
                out.push_back("pointer");
        }
        return out;
    }
};

TEST_F(AvCharViewTest, TheWorldViewHasNoModelAndStillRunsItsQueues) {
    CCharView *world = CharViewGetWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->m_agentId, 0u);
    EXPECT_EQ(world->m_model, nullptr);
    EXPECT_EQ(world->m_composite, nullptr);
    EXPECT_EQ(world->m_data, nullptr);
    EXPECT_EQ(world->m_allegiance, 1);
    EXPECT_EQ(world->m_animation, CHAR_ANIM_NONE);
    EXPECT_EQ(world->m_seqIndex, SEQ_INDEX_UNDEFINED);
    EXPECT_EQ(world->m_dataVisible.level, AV_CHAR_LEVEL_NONE);
    world->FlushActions();
    // A congested action order flushes it with the other character views.
    QueueCastTime(world, 1.0f);
    TriggerAdvance(31.0f);
    EXPECT_TRUE(IsActionOrderStalled());
    ManagerUpdatePass(0.1f);
    EXPECT_TRUE(world->m_actionQueue.Empty());
    EXPECT_FALSE(IsActionOrderStalled());
    EXPECT_EQ(CharViewGetCastDurationOverride(), 1.0f);
    CharViewSetCastDurationOverride(std::numeric_limits<float>::infinity());
    TriggerClockReset();

    // The pointer bobs at 8 rad/s and wraps at a full turn.
    CharViewRenderPrepare(0.5f);
    EXPECT_FLOAT_EQ(CharViewGetPointerBob(), 4.0f);
    CharViewRenderPrepare(0.5f);
    EXPECT_NEAR(CharViewGetPointerBob(), 8.0f - 6.2831855f, 1e-5f);
    EXPECT_TRUE(std::isinf(CharViewGetCastDurationOverride()));
}

TEST_F(AvCharViewTest, FadeRunsToItsTargetAndStops) {
    CCharView *view = Make(7, 1);
    view->SetFade(0.0f, 1000);
    EXPECT_EQ(view->m_baseOpacity, 255);
    view->UpdateOwnFade(0.25f);
    EXPECT_FLOAT_EQ(view->m_fade, 0.75f);
    EXPECT_EQ(view->m_baseOpacity, 191);
    EXPECT_TRUE(view->m_viewFlags & AV_VIEW_FLAG_OWN_FADE);
    view->UpdateOwnFade(2.0f);  // never past the target
    EXPECT_EQ(view->m_fade, 0.0f);
    EXPECT_EQ(view->m_baseOpacity, 0);
    view->SetFade(1.0f, 0);
    EXPECT_EQ(view->m_fade, 1.0f);
    EXPECT_EQ(view->m_fadeRate, 0.0f);
    EXPECT_EQ(view->m_baseOpacity, 255);
    EXPECT_FALSE(view->m_viewFlags & AV_VIEW_FLAG_OWN_FADE);
    delete view;
}

TEST_F(AvCharViewTest, EnteringAndLeavingWaterStartsAndEndsTheRipple) {
    CCharView *view = Make(7, 1);
    view->SetControlled(true);
    view->m_position[2] = 50;
    view->UpdateWater(50);
    EXPECT_EQ(view->m_charFlags & (CHAR_FLAG_IN_WATER | CHAR_FLAG_DEEP_WATER), 0u);
    view->m_position[2] = 80;
    view->UpdateWater(50);
    view->UpdateWater(50);  // still in: nothing new starts
    AvGhost *ripple = GhostFindWaterEffect(7);
    ASSERT_NE(ripple, nullptr);
    EXPECT_EQ(view->m_charFlags & (CHAR_FLAG_IN_WATER | CHAR_FLAG_DEEP_WATER), CHAR_FLAG_IN_WATER | CHAR_FLAG_DEEP_WATER);
    view->m_position[2] = 50;
    view->UpdateWater(50);
    EXPECT_EQ(view->m_charFlags & (CHAR_FLAG_IN_WATER | CHAR_FLAG_DEEP_WATER), 0u);
    // The splash, then the ripple that follows the agent, each once.
    // Leaving ends the agent's ripple at once: it is no longer the agent's
    // water effect and its end is due now.
    EXPECT_EQ(GhostFindWaterEffect(7), nullptr);
    EXPECT_EQ(AvTestGhosts(),
              (std::vector<std::string>{
                  "0x1a3c2 flags=0x2 source=0 target=0 key=0x0 scale=1.00 ends=0.00 at=0.0,0.0,0.0",
                  "0x1a3c4 flags=0xca source=7 target=0 key=0x0 scale=1.00 ends=0.00 at=0.0,0.0,0.0"}));
    EXPECT_EQ(GhostGetNext(GhostGetFirst()), ripple);
    delete view;
}

TEST_F(AvCharViewTest, NameColoursByAllegianceDeathAndOutpost) {
    CCharView *friendly = Make(2, 1), *hostile = Make(3, 3), *animal = Make(4, 6), *player = Make(5, 2, 9);
    EXPECT_EQ(friendly->GetNameColour(false), 0xFF00FF00u);
    EXPECT_EQ(hostile->GetNameColour(false), 0xFFFF0000u);
    EXPECT_EQ(animal->GetNameColour(false), 0xFFA0FF00u);
    hostile->m_charFlags |= CHAR_FLAG_DEAD;
    EXPECT_EQ(hostile->GetNameColour(false), 0xFFA0A0A0u);
    AvHighlightInfo info{};
    animal->GetHighlightInfo(true, &info);
    EXPECT_EQ(info.colour, 0xC0A0FF00u);
    EXPECT_EQ(info.ringArt, 1u);

    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    AvMapLoad();
    // The word after the agent id in the player's record: below 2 light blue.
    EXPECT_EQ(player->GetNameColour(false), 0xFF9BBEFFu);
    CharCliPlayerGrow(9)->data[0] = 2;
    EXPECT_EQ(player->GetNameColour(false), 0xFF6060FFu);
    player->m_charFlags |= CHAR_FLAG_OWN;
    EXPECT_EQ(player->GetNameColour(false), 0xFF40FF40u);
    EXPECT_EQ(friendly->GetNameColour(false), 0xFF00FF00u);  // not a player: the base colour
    delete friendly;
    delete hostile;
    delete animal;
    delete player;
    MissionCliContextGet()->map = MISSION_MAPS;
}

TEST_F(AvCharViewTest, FilterSelectionAndAllegianceBits) {
    CCharView *player = Make(2, 3, 4), *npc = Make(3, 2);
    float w = -1;
    EXPECT_TRUE(player->MatchesFilter(0x100, &w));  // players of any allegiance
    EXPECT_EQ(w, 0.0f);
    EXPECT_FALSE(npc->MatchesFilter(0x100, &w));
    EXPECT_TRUE(npc->MatchesFilter(0x2, &w));
    EXPECT_FALSE(npc->MatchesFilter(0x8, &w));
    EXPECT_FALSE(npc->MatchesFilter(0x2 | 0x80000, &w));  // living allegiance-2 excluded
    npc->m_allegiance = 6;
    EXPECT_TRUE(npc->MatchesFilter(0x80 | 0x8000000, &w));
    EXPECT_EQ(w, 1.0f);
    npc->m_allegiance = 7;  // unknown allegiances never match
    EXPECT_FALSE(npc->MatchesFilter(0xFFu, &w));
    // The dead match only when their class says so.
    player->m_charFlags |= CHAR_FLAG_DEAD;
    EXPECT_FALSE(player->MatchesFilter(0x100, &w));
    player->m_charFlags = CHAR_FLAG_CONTROLLED;
    EXPECT_FALSE(player->MatchesFilter(0x100 | 0x2000000, &w));
    delete player;
    delete npc;
}

TEST_F(AvCharViewTest, DeadCharactersAreHitBetweenFeetAndAFifthOfTheirHeight) {
    CCharView *view = Make(7, 1);
    view->m_position[2] = 0;
    float d = 1e9f;
    auto hit = [&](float z) {
        d = 1e9f;
        return view->HitTestRay({-500, 0, z}, {1, 0, 0}, &d);
    };
    EXPECT_TRUE(hit(-50));   // alive: from 0.8 to 0.2 of the height above the feet
    EXPECT_FALSE(hit(-10));
    EXPECT_FALSE(hit(-90));
    view->m_charFlags |= CHAR_FLAG_DEAD;
    EXPECT_TRUE(hit(-10));
    EXPECT_FALSE(hit(-50));
    view->m_opacity = 0;
    EXPECT_FALSE(hit(-10));
    delete view;
}

TEST_F(AvCharViewTest, HealthBarDrawnWhenHoveredAndRebuiltOnRealChanges) {
    CCharView *view = Make(7, 3);
    view->m_position[0] = 0;
    view->m_position[1] = 0;
    view->m_position[2] = 0;
    view->m_renderCount = 1;
    TArray<HGrModel> models;
    // Full health and not hovered: no bar.
    EXPECT_TRUE(view->AddRenderModels(false, 0.1f, &models));
    EXPECT_TRUE(Drawn(view, models).empty());
    EXPECT_TRUE(view->IsAnimated());
    view->SetHover(true);
    models.Clear();
    EXPECT_TRUE(view->AddRenderModels(false, 0.1f, &models));
    EXPECT_EQ(Drawn(view, models), (std::vector<std::string>{"bar"}));
    // Above the head: 16 over the top of cylinder 1 (z grows downwards).
    const GrMatrix *placed = IGrModelGetWorldTransform(IGrModelFromHandle(view->m_healthBar.bar), 0);
    EXPECT_FLOAT_EQ(placed->m[2][3], -116.0f);

    // Only real changes rebuild: the shown value follows them.
    struct Step {
        float health;
        float shown;
    };
    const Step steps[] = {
        {0.997f, 1.0f},     // less than 0.005 away from the bar
        {0.99f, 0.99f},
        {0.002f, 0.002f},
        {0.0f, 0.0f},       // reaching exactly 0 always shows
        {-0.1f, 0.0f},      // clamped: still 0
    };
    for (const Step &step : steps) {
        SetHealth(view, step.health);
        view->UpdateHealthBar();
        EXPECT_FLOAT_EQ(view->m_healthBar.value, step.shown) << step.health;
    }

    // Too close to the camera, or dead: no bar.
    AvSetViewPoint({0, -50, 0}, {0, 0, 0});
    models.Clear();
    view->AddRenderModels(false, 0.1f, &models);
    EXPECT_TRUE(Drawn(view, models).empty());
    // Culled: the step ends early and reports nothing drawn.
    EXPECT_FALSE(view->AddRenderModels(true, 0.1f, &models));
    // A step after a long suspend goes on.
    EXPECT_TRUE(view->AddRenderModels(false, 20000.0f, &models));
    view->SetHover(false);
    models.Free();
    delete view;
}

// A view of a live agent: construction reads the cached data, the update
// drives the queues and the movement animation, destruction lets go.
class AvCharAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapTestLoadDefault();
        AvInitialize();
        AgentTestEnter e;
        e.agent = 5;
        e.stopTime = 100000;
        e.vx = 100;
        e.targetX = e.segmentX = 5000;
        e.targetY = e.segmentY = 1000;
        ASSERT_EQ(AgentTestDispatch(AgentTestEnterRecord(e)), 1);
        MissionCliContextGet()->playerId = 3;
    }
    void TearDown() override {
        AvShutdown();
        MapTestUnload();
        MissionCliContextGet()->playerId = 0;
    }
    AgentTestWorld m_world;
};

TEST_F(AvCharAgentTest, OwnDeadCharacterLifecycle) {
    IAgentView::CCharData *data = CharDataGet(5);
    data->status = CHAR_STATUS_DEAD;
    data->stat[AV_CHAR_STAT_HEALTH].valueA = 0.5f;
    auto *view = new CCharView(5, AV_VIEW_CHAR, CHAR_CLASS_PLAYER_BASE + 3, 1, 3);
    ManagerAddView(view);
    EXPECT_EQ(view->m_data, data);
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_OWN);
    EXPECT_TRUE(view->IsDead());
    EXPECT_TRUE(view->m_viewFlags & AV_VIEW_FLAG_GROUND_ALIGN);
    EXPECT_EQ(view->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].valueA, 0.5f);
    // The bar takes the name colour before the status is read (it is not
    // drawn for the dead, and resurrection colours it again).
    EXPECT_EQ(IGrModelFromHandle(view->m_healthBar.bar)->m_submodel[0].color, 0xFF00FF00u);
    EXPECT_EQ(IGrModelFromHandle(view->m_healthBar.pointer)->m_submodel[0].color, 0xFF00FF00u);
    EXPECT_EQ(view->m_animation, 61u);

    // Moving: the walk ranks below lying dead, but the own character still
    // marks its spot.
    AvUpdate(0.1f);
    EXPECT_EQ(CharViewGetMovementAnimation(view), 17u);
    EXPECT_EQ(view->m_animation, 61u);
    {
        uint32_t w = 0, h = 0;
        const uint16_t *spots = AvGetFootprintSpotGrid(&w, &h);
        ASSERT_NE(spots, nullptr);
        MapRect rect;
        MapGetRect(&rect);
        const uint32_t cx = uint32_t((view->m_position[0] - rect.x0) / FOOTPRINT_SPOT_CELL);
        const uint32_t cy = uint32_t((view->m_position[1] - rect.y0) / FOOTPRINT_SPOT_CELL);
        ASSERT_LT(cx, w);
        ASSERT_LT(cy, h);
        EXPECT_TRUE(spots[size_t(cy) * w + cx] & FOOTPRINT_SPOT_SET);
    }
    // The cached record's lower value reaches what the view shows.
    EXPECT_EQ(view->m_dataVisible.stat[AV_CHAR_STAT_HEALTH].valueB, 0.5f);

    // Leaving: a player on other maps is a party member, so its data stays.
    EXPECT_TRUE(view->m_charFlags & CHAR_FLAG_PARTY);
    ManagerDestroyView(view);
    EXPECT_EQ(CharDataGet(5)->status, CHAR_STATUS_DEAD);
}

}  // namespace
