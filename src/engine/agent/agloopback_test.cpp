// The whole road over loopback sockets: a test game server spawns, moves and
// removes agents, and the client's worlds and notifications follow.
#include <gtest/gtest.h>

#include <memory>

#include "engine/agent/agagent.h"
#include "engine/agent/testsupport/agtestserver.h"

namespace {

class AgentLoopbackTest : public AgentTestLoopback {
protected:
    // One frame: the server steps, the client handles it and ticks its agents.
    void Frame(uint32_t ms) {
        Step(ms);
        AgentUpdate(ms);
    }
};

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
