#include "engine/agent/agtrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/agent/agagent.h"
#include "engine/agent/testsupport/agtestsupport.h"

namespace {

uint32_t F(float v) {
    return AgentTestBits(v);
}

class AgentTrackTest : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<AgentTestWorld>(); }
    void TearDown() override { world.reset(); }
    AgentContext *Ctx() { return world->Context(); }
    void Send(const AgentTestRecord &r) { EXPECT_EQ(AgentTestDispatch(r), 1); }
    void Tick(uint32_t ms) {
        AgentUpdate(ms);
        Send(AgentTestMessage(AGENT_MSG_TIME_STEP, {ms}));
    }
    AgentPoint ClientPos(uint32_t id) {
        AgentPoint p;
        AgentGetPosition(id, &p);
        return p;
    }
    std::unique_ptr<AgentTestWorld> world;
};

TEST_F(AgentTrackTest, StoppedRemoteAgentIsPlacedAtItsEndPointOnlyWhenFarOff) {
    struct Case {
        float offset, expectX;
    };
    const Case cases[] = {{10, 1510}, {100, 1500}};  // within 25 units it stays
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        Send(AgentTestEnterRecord({}));
        Send(AgentTestMessage(AGENT_MSG_MOVE, {1, F(1500), F(1000), 0, 0}));
        for (int i = 0; i < 30; ++i)
            Tick(100);  // arrived at 2500 ms, 500 ms ago
        AgentWorldGet(Ctx(), WORLD_ASYNC, 1)->PlaceAt({1500 + c.offset, 1000, 0, 0});
        Tick(100);
        EXPECT_NEAR(ClientPos(1).x, c.expectX, 0.01f);
        AgentClear(1);
    }
}

// A server that stops a running agent (as when it dies) stops its client copy
// for good: the copy must not take up the old track again and run on
// towards where the agent was going (until a refresh of the track puts it
// back), whether the client's clock keeps pace with the server's or trails
// it.
TEST_F(AgentTrackTest, ServerStopHaltsARemoteAgentWhereTheServerStoppedIt) {
    for (uint32_t lagMs : {0u, 200u}) {
        SCOPED_TRACE(lagMs);
        Send(AgentTestEnterRecord({}));
        Send(AgentTestMessage(AGENT_MSG_MOVE, {1, F(2000), F(1000), 0, 0}));
        for (int i = 0; i < 10; ++i)
            Tick(100);
        if (lagMs)
            Send(AgentTestMessage(AGENT_MSG_TIME_STEP, {lagMs}));  // the server runs ahead
        Send(AgentTestMessage(AGENT_MSG_STOP, {1}));
        const CAgent *s = AgentWorldGet(Ctx(), WORLD_SYNC, 1);
        const float stopX = s->PositionAt(s->Now()).x;
        ASSERT_NEAR(stopX, 1000 + 200 * (1000 + lagMs) / 1000.0f, 1);
        float beyond = 0;  // how far the client copy went past the stop
        for (int i = 0; i < 60; ++i) {  // past the old arrival at 5 s
            Tick(100);
            beyond = std::max(beyond, ClientPos(1).x - stopX);
        }
        EXPECT_LT(beyond, 1);
        EXPECT_NEAR(ClientPos(1).x, stopX, 1);
        EXPECT_FALSE(AgentWorldGet(Ctx(), WORLD_ASYNC, 1)->IsMoving());
        AgentClear(1);
    }
}

TEST_F(AgentTrackTest, StandingAgentHistoryIsRefreshed) {
    Send(AgentTestEnterRecord({}));
    Send(AgentTestMessage(AGENT_MSG_TELEPORT, {1, F(1200), F(1000), 0}));
    const AgentTrackState &state = Ctx()->tracks.states[1];
    ASSERT_NE(state.history, nullptr);
    uint32_t first = state.history->time;
    for (int i = 0; i < 33; ++i)
        Tick(100);
    EXPECT_EQ(state.history->time, first);
    Tick(100);
    Tick(100);
    EXPECT_GT(int32_t(state.history->time - first), 3333);
    EXPECT_NEAR(ClientPos(1).x, 1200, 0.01f);
}

TEST_F(AgentTrackTest, RecycledBlocksLeaveNoReferenceBehind) {
    Send(AgentTestEnterRecord({}));
    AgentTestEnter other;
    other.agent = 2;
    other.x = 3000;
    Send(AgentTestEnterRecord(other));
    Send(AgentTestMessage(AGENT_MSG_TELEPORT, {1, F(1000), F(1000), 0}));  // one entry, then refreshes
    // Agent 2 turns every 10 ms for 12 s: over 1,000 entries.
    for (int i = 0; i < 1200; ++i) {
        float y = (i & 1) ? 1500.0f : 500.0f;
        Send(AgentTestMessage(AGENT_MSG_MOVE, {2, F(3000), F(y), 0, 0}));
        Tick(10);
    }
    const AgentTrackStore &store = Ctx()->tracks;
    EXPECT_LE(store.blocks.size(), 5u);
    for (uint32_t id : {1u, 2u}) {
        const AgentHistoryEntry *e = store.states[id].history;
        ASSERT_NE(e, nullptr);
        for (; e && e->older; e = e->older)
            EXPECT_GT(int32_t(e->time - e->older->time), 0);
    }
}

}  // namespace
