#include "agentview/avapi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "agentview/avchar.h"
#include "agentview/avfootprint.h"
#include "agentview/avchardata.h"
#include "agentview/avgadget.h"
#include "agentview/avghost.h"
#include "agentview/avitem.h"
#include "agentview/avmanager.h"
#include "agentview/avmusic.h"
#include "agentview/avsound.h"
#include "agentview/avselect.h"
#include "agentview/avmap.h"
#include "agentview/avtrigger.h"
#include "agentview/avview.h"
#include "agentview/neighbours/avnbchar.h"
#include "base/rtl/rtlarray.h"
#include "engine/agent/agagent.h"
#include "engine/agent/testsupport/agtestserver.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/map/mapapi.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/model/mdlapi.h"
#include "mission/cli/mscliapi.h"

constexpr float PI = std::numbers::pi_v<float>;

namespace {

TEST(AvApiTest, ModulePassesRunInOrder) {
    AgentTestWorld world;
    MapTestLoadDefault();
    AvNbCharReset();
    TriggerAdvance(5);
    MissionCliContextGet()->map = MISSION_MAP_OUTPOST;
    AvInitialize();
    EXPECT_EQ(TriggerGetClock(), 0.0);
    EXPECT_EQ(AvMapGetKind(), MISSION_MAP_OUTPOST);
    // The footprints' spot grid covers the map.
    uint32_t spotW = 0, spotH = 0;
    EXPECT_NE(AvGetFootprintSpotGrid(&spotW, &spotH), nullptr);
    EXPECT_GT(spotW * spotH, 0u);
    // The selection's ring textures are loaded.
    HMapOverlay ring = SelectCreateRing(10, 2);
    EXPECT_NE(ring, nullptr);
    HandleCloseSafe(HandleToRec(ring));
    // The sounds' impact table and the music's cue pool are up.
    EXPECT_NE(AvImpactFile(1, 0x1), nullptr);
    EXPECT_FALSE(AvMusicInCombat());
    EXPECT_TRUE(AvNbCharRecords().empty());
    ASSERT_NE(CharViewGetWorld(), nullptr);
    EXPECT_EQ(CharViewGetWorld()->m_agentId, 0u);
    // The shared bar material and pointer model are up: the world view's bar
    // was built over them.
    EXPECT_NE(CharViewGetWorld()->m_healthBar.bar, nullptr);
    EXPECT_NE(CharViewGetWorld()->m_healthBar.pointer, nullptr);
    CharDataStatSet(7, AV_CHAR_STAT_HEALTH, 0.5f, 1.0f);
    AvUpdate(0.25f);
    EXPECT_EQ(TriggerGetClock(), 0.25);
    EXPECT_FLOAT_EQ(CharDataFind(7)->stat[AV_CHAR_STAT_HEALTH].valueA, 0.75f);
    CharDataShutdown();
    TArray<HGrModel> models;
    uint32_t first = 99, count = 99;
    AvRender(0.25f, &models, &first, &count);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_FLOAT_EQ(CharViewGetPointerBob(), 2.0f);  // the render preparation ran
    models.Free();
    AvNbCharReset();
    // Ghosts go with the module.
    HModel effect = ModelCreate(u"ghost", CharViewGetWorld()->m_position);
    ASSERT_NE(GhostCreateFromModel(effect, 0, GHOST_FOREVER, CharViewGetWorld()->m_position, 0), nullptr);
    HandleClose(HandleToRec(effect));
    // So do the drops announced for items and gadgets.
    ItemAddAnnouncedDrop(90);
    GadgetAddLaunch(91, 92);
    AvShutdown();
    EXPECT_EQ(GhostGetActiveCount(), 0u);
    EXPECT_EQ(ItemViewAnnouncedCount(), 0u);
    EXPECT_EQ(GadgetViewLaunchCount(), 0u);
    EXPECT_EQ(AvGetFootprintSpotGrid(&spotW, &spotH), nullptr);
    EXPECT_TRUE(AvNbCharRecords().empty());
    EXPECT_EQ(CharViewGetWorld(), nullptr);
    EXPECT_EQ(AvImpactFile(1, 0x1), nullptr);
    EXPECT_EQ(ManagerGetTableCount(), 0u);
    EXPECT_EQ(AvMapGetKind(), MISSION_MAPS);
    EXPECT_EQ(SelectCreateRing(10, 2), nullptr);  // the ring textures are closed
    MapTestUnload();
}

}  // namespace

namespace {

// A view without a model over a real engine agent.
class PlainView : public CAgentView {
public:
    explicit PlainView(uint32_t id) : CAgentView(id, AV_VIEW_GADGET) { SetModel(nullptr); }
    bool AddRenderModels(bool, float, TArray<HGrModel> *) override { return false; }
};

class AvAgentViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        MapTestLoadDefault();
        AvInitialize();
        AgentTestEnter e;
        e.agent = 5;
        e.x = 1000;
        e.y = 2000;
        e.facingX = 0;
        e.facingY = 1;
        ASSERT_EQ(AgentTestDispatch(AgentTestEnterRecord(e)), 1);
    }
    void TearDown() override {
        AvShutdown();
        MapTestUnload();
    }
    AgentTestWorld world;
};

TEST_F(AvAgentViewTest, FollowsItsAgentOntoTheGroundAndTurnsTowardsItsFacing) {
    auto *view = new PlainView(5);
    ManagerAddView(view);
    EXPECT_EQ(view->m_position[0], 1000);
    EXPECT_EQ(view->m_position[1], 2000);
    EXPECT_NEAR(view->m_facingAngle, PI / 2, 1e-6f);
    ManagerSetFocusPoint({1000, 2000 + 1500, 0});
    AvUpdate(0.01f);
    const float ground = MapGetAltitude(MapPoint{1000, 2000, 0}, 0);
    EXPECT_EQ(view->m_position[2], ground - 1.0f);
    EXPECT_FALSE(view->m_viewFlags & AV_VIEW_FLAG_NEAR);  // about 1500 away, not under it
    ManagerSetFocusPoint({1000, 2000, ground});
    AvUpdate(0.01f);
    EXPECT_TRUE(view->m_viewFlags & AV_VIEW_FLAG_NEAR);

    // Half a turn away: the first step runs at 20 radians a second.
    const float back[2] = {0, -1};
    AgentSetFacing(5, back, 0);
    AvUpdate(0.01f);
    EXPECT_NEAR(std::fabs(view->m_facingAngle - PI / 2), 0.2f, 1e-3f);
    EXPECT_TRUE(view->m_viewFlags & (AV_VIEW_FLAG_TURN_LEFT | AV_VIEW_FLAG_TURN_RIGHT));
    for (int i = 0; i < 100; ++i)
        AvUpdate(0.01f);
    EXPECT_NEAR(view->m_facing[1], -1, 1e-6f);
    EXPECT_FALSE(view->m_viewFlags & (AV_VIEW_FLAG_TURN_LEFT | AV_VIEW_FLAG_TURN_RIGHT));
}

}  // namespace

// ---- The whole road on loopback sockets: a test game server spawns, moves
// and removes agents, the views' update ticks the client's agents and its
// views follow them, and the shutdown destroys them.
namespace {

class FollowView : public CAgentView {
public:
    explicit FollowView(uint32_t id) : CAgentView(id, AV_VIEW_GADGET) { SetModel(nullptr); }
    bool AddRenderModels(bool, float, TArray<HGrModel> *) override { return false; }
};

class AvLoopbackTest : public AgentTestLoopback {
protected:
    void SetUp() override {
        AgentTestLoopback::SetUp();
        if (HasFatalFailure())
            return;
        AvInitialize();
        running = true;
    }
    void TearDown() override {
        if (running)
            AvShutdown();
        AgentTestLoopback::TearDown();
    }
    // One frame: the server steps, the client handles it and updates.
    void Frame(uint32_t ms) {
        Step(ms);
        AvUpdate(float(ms) * 0.001f);
    }
    AgentPoint Pos(uint32_t id) {
        AgentPoint p;
        AgentGetPosition(id, &p);
        return p;
    }

    bool running = false;
};

TEST_F(AvLoopbackTest, ServerSpawnsMovesAndRemovesAgentsAndTheViewFollows) {
    for (uint32_t id = 1; id <= 3; ++id) {
        AgentTestEnter e;
        e.agent = id;
        e.x = 1000.0f * float(id);
        e.speedFraction = 0.5f;
        server->Enter(e);
    }
    ASSERT_TRUE(client->PumpUntil([&] { return world->Notes(NOTIFY_CREATE).size() == 3; }));
    auto *view = new FollowView(2);
    ManagerAddView(view);
    server->Move(2, 2000, 2000);  // 1000 units at 100 per second
    for (int i = 0; i < 50; ++i)
        Frame(100);
    EXPECT_NEAR(Pos(2).y, 1500, 25.0f);
    EXPECT_EQ(view->m_position[1], Pos(2).y);
    server->Leave(3);
    for (int i = 0; i < 60; ++i)
        Frame(100);
    EXPECT_NEAR(Pos(2).x, 2000, 0.01f);
    EXPECT_NEAR(Pos(2).y, 2000, 0.01f);
    EXPECT_NEAR(Pos(1).x, 1000, 0.01f);
    auto arrived = world->Notes(NOTIFY_MOVE_ARRIVE);
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].target, 2u);
    auto destroyed = world->Notes(NOTIFY_DESTROY);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].target, 3u);
    EXPECT_TRUE(AgentIsValid(1));
    EXPECT_FALSE(AgentIsValid(3));

    // What the view read of its agent: the place it arrived at, facing along the move.
    EXPECT_NEAR(view->m_position[0], 2000, 0.01f);
    EXPECT_NEAR(view->m_position[1], 2000, 0.01f);
    EXPECT_NEAR(view->m_facing[0], 0, 1e-3f);
    EXPECT_NEAR(view->m_facing[1], 1, 1e-3f);

    // Leaving the game: every agent goes, and every view with them.
    AvShutdown();
    running = false;
    EXPECT_FALSE(AgentIsValid(1));
    EXPECT_FALSE(AgentIsValid(2));
    EXPECT_EQ(world->Notes(NOTIFY_DESTROY).size(), 3u);
    EXPECT_EQ(ManagerGetTableCount(), 0u);
}

}  // namespace
