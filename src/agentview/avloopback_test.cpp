// The agent view over the whole road on loopback sockets: a test game server
// spawns, moves and removes agents, the view's update ticks the client's
// agents and its views follow them, and its shutdown destroys them.
#include <gtest/gtest.h>

#include <memory>

#include "agentview/avapi.h"
#include "agentview/avmanager.h"
#include "agentview/avview.h"
#include "engine/agent/agagent.h"
#include "engine/agent/testsupport/agtestserver.h"

namespace {

class FollowView : public CAgentView {
public:
    explicit FollowView(uint32_t id) : CAgentView(id, AV_VIEW_GADGET) { SetModel(nullptr); }
    bool AddRenderModels(bool, float, TArray<HGrModel> *) override { return false; }
};

class AvLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<AgentTestWorld>();
        server = std::make_unique<AgentTestServer>();
        client = std::make_unique<AgentTestClient>(server->Peer().Addr());
        ASSERT_TRUE(client->WaitKeyed());
        AgentSetConnection(client->Conn());
        AvInitialize();
        running = true;
    }
    void TearDown() override {
        if (running)
            AvShutdown();
        AgentSetConnection(nullptr);
        client.reset();
        server.reset();
        world.reset();
    }
    uint32_t ServerTime() { return world->Context()->world[WORLD_SYNC].timerQueue.m_time; }
    // One frame: the server steps, the client handles it and updates.
    void Frame(uint32_t ms) {
        server->Step(ms);
        ASSERT_TRUE(client->PumpUntil([&] { return ServerTime() == server->Time(); }));
        AvUpdate(float(ms) * 0.001f);
    }
    AgentPoint Pos(uint32_t id) {
        AgentPoint p;
        AgentGetPosition(id, &p);
        return p;
    }

    std::unique_ptr<AgentTestWorld> world;
    std::unique_ptr<AgentTestServer> server;
    std::unique_ptr<AgentTestClient> client;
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
