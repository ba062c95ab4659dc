// The whole road over loopback sockets: a test game server spawns, moves and
// removes agents, and the client's worlds and notifications follow.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/agent/agagent.h"
#include "engine/agent/neighbours/agnbview.h"
#include "engine/agent/testsupport/agtestserver.h"

namespace {

class AgentLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        AvNbReset();
        world = std::make_unique<AgentTestWorld>();
        server = std::make_unique<AgentTestServer>();
        client = std::make_unique<AgentTestClient>(server->Peer().Addr());
        ASSERT_TRUE(client->WaitKeyed());
        AgentSetConnection(client->Conn());
    }
    void TearDown() override {
        AgentSetConnection(nullptr);
        client.reset();
        server.reset();
        world.reset();
    }
    uint32_t ServerTime() { return world->Context()->world[WORLD_SYNC].timerQueue.m_time; }
    // One frame: the server steps, the client handles it and renders.
    void Frame(uint32_t ms) {
        server->Step(ms);
        ASSERT_TRUE(client->PumpUntil([&] { return ServerTime() == server->Time(); }));
        AvNbFrame(float(ms) * 0.001f);
    }
    AgentPoint Pos(uint32_t id) {
        AgentPoint p;
        AgentGetPosition(id, &p);
        return p;
    }

    std::unique_ptr<AgentTestWorld> world;
    std::unique_ptr<AgentTestServer> server;
    std::unique_ptr<AgentTestClient> client;
};

TEST_F(AgentLoopbackTest, ServerSpawnsMovesAndRemovesAgents) {
    for (uint32_t id = 1; id <= 3; ++id) {
        AgentTestEnter e;
        e.agent = id;
        e.x = 1000.0f * float(id);
        e.speedFraction = 0.5f;
        server->Enter(e);
    }
    ASSERT_TRUE(client->PumpUntil([&] { return world->Notes(NOTIFY_CREATE).size() == 3; }));
    server->Move(2, 2000, 2000);  // 1000 units at 100 per second
    for (int i = 0; i < 50; ++i)
        Frame(100);
    EXPECT_NEAR(Pos(2).y, 1500, 25.0f);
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

    // What the view reads, then a new map clears it all.
    AvNbReset();
    AvNbReadAgent(2);
    AvNbReadAgent(3);
    AvNbFrame(0.0004f);  // rounds to 0 ms: no tick
    AvNbClear();
    AvNbReadAgent(2);
    EXPECT_EQ(AvNbRecords(), (std::vector<std::string>{"agent 2 at 2000.0,2000.0 facing 0.00,1.00", "agent 3 gone",
                                                       "AgentClear(1)", "agent 2 gone"}));
    EXPECT_EQ(world->Notes(NOTIFY_DESTROY).size(), 3u);
}

TEST_F(AgentLoopbackTest, StalledServerClockIsReportedOnceAndItsReturnToo) {
    Frame(100);
    for (int i = 0; i < 13; ++i)
        AgentUpdate(100);  // 1.3 s without a time step
    ASSERT_TRUE(server->Peer().WaitForMessage(AGENT_MSG_CLOCK_SILENT));
    Frame(100);
    ASSERT_TRUE(server->Peer().WaitForMessage(AGENT_MSG_CLOCK_HEARD));
    size_t silent = 0;
    for (const auto &m : server->Peer().Received())
        silent += m.id == AGENT_MSG_CLOCK_SILENT;
    EXPECT_EQ(silent, 1u);
}

TEST_F(AgentLoopbackTest, FaultyServerMessagesAreLoggedAndTheCutStreamEndsTheConnection) {
    AgentTestEnter e;
    server->Enter(e);
    server->StepBackwards();
    server->Leave(42);
    e.def = 200;
    e.agent = 5;
    server->Enter(e);
    Frame(100);
    std::string log;
    for (const std::string &line : world->TakeLog())
        log += line + "\n";
    EXPECT_NE(log.find("Agent message 31 dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("Agent message 34 dropped: unknown agent (agent 42)"), std::string::npos) << log;
    EXPECT_NE(log.find("Agent message 33 dropped: unknown definition (agent 5)"), std::string::npos) << log;
    EXPECT_EQ(ServerTime(), 100u);
    server->DropMidMessage(AgentTestMessage(AGENT_MSG_MOVE, {1, AgentTestBits(1500), AgentTestBits(1000), 0, 0}));
    ASSERT_TRUE(client->PumpUntil([&] { return client->Disconnected(); }));
    EXPECT_FALSE(AgentWorldGet(world->Context(), WORLD_SYNC, 1)->IsMoving());
    EXPECT_TRUE(AgentIsValid(1));
}

}  // namespace
