/*
 * Checks the client clock's rate and reports, the world rectangle, the definition table and the
 * timer services. Each test gets a new property context, and with it a new AgentContext, so lag,
 * silence and remainder start at zero. The tests write lagMs and silentMs directly, standing in
 * for server time messages, and read results from the context's fields or from the reports
 * collected by Report.
 */
#include "engine/agent/agctx.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/rtl/rtlprop.h"

namespace {

// At namespace scope because the report procedure is a plain function pointer with no parameter
// for its owner; SetUp empties it.
std::vector<uint32_t> s_reports;
void Report(uint32_t msgId) { s_reports.push_back(msgId); }

class AgentClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_reports.clear();
        previous = PropContextGet();
        context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(context);
        ctx = AgentContextGet();
        AgentSetClockReport(Report);
    }
    void TearDown() override {
        // The earlier context is made current again first, so the one being destroyed is no longer
        // in use.
        PropContextSet(previous);
        PropContextDestroy(context);
    }
    PropContext *previous = nullptr;
    PropContext *context = nullptr;
    AgentContext *ctx = nullptr;
};

TEST_F(AgentClockTest, RateFollowsLagAndCarriesTheRemainder) {
    ctx->lagMs = 251;
    EXPECT_EQ(AgentClockScale(ctx, 7), 7u);  // 7 x 33 = 231 = 7 x 32 + 7
    EXPECT_EQ(ctx->clock.remainder, 7u);
    EXPECT_EQ(AgentClockScale(ctx, 25), 26u);  // 25 x 33 + 7 = 832 = 26 x 32
    EXPECT_EQ(ctx->clock.remainder, 0u);
    ctx->lagMs = -51;
    // 64 x 31 = 1984 = 62 x 32, with nothing left over.
    EXPECT_EQ(AgentClockScale(ctx, 64), 62u);
    // Exactly 250 is still within the limit, so the rate is back to 32.
    ctx->lagMs = 250;
    EXPECT_EQ(AgentClockScale(ctx, 64), 64u);
}

TEST_F(AgentClockTest, QuietServerSlowsThenStopsTheClientClockAndIsReportedOnce) {
    uint32_t total = 0;
    for (int i = 0; i < 78; ++i)  // 1248 ms
        total += AgentClockScale(ctx, 16);
    EXPECT_EQ(total, 1248u);
    EXPECT_TRUE(s_reports.empty());
    // The first call reaches 1264 ms and crosses the limit; the second, at 1280, must not report
    // again.
    AgentClockScale(ctx, 16);
    AgentClockScale(ctx, 16);
    EXPECT_EQ(s_reports, (std::vector<uint32_t>{AGENT_MSG_CLOCK_SILENT}));
    while (ctx->silentMs < AGENT_SILENT_STOP_MS)
        AgentClockScale(ctx, 16);
    EXPECT_EQ(AgentClockScale(ctx, 16), 0u);
    EXPECT_EQ(AgentClockScale(ctx, 1000), 0u);
    EXPECT_EQ(s_reports.size(), 1u);
    ctx->silentMs = 0;  // a server time message
    // The remainder left from the slowdown is below 32, so it cannot add a millisecond here.
    EXPECT_EQ(AgentClockScale(ctx, 16), 16u);
    EXPECT_EQ(s_reports, (std::vector<uint32_t>{AGENT_MSG_CLOCK_SILENT, AGENT_MSG_CLOCK_HEARD}));
}

TEST_F(AgentClockTest, WorldRectIsWidenedAndSizesBothMaps) {
    AgentSetWorldRect(-3000, 0, 5000, 2047);
    EXPECT_EQ(ctx->worldDims[0], -4024.0f);
    EXPECT_EQ(ctx->worldDims[3], 3071.0f);
    for (const AgentWorld &world : ctx->world) {
        // Cells -2 to 2 across and -1 to 1 down: 5 x 3 = 15.
        EXPECT_EQ(world.map.m_dims, (AgentCellRect{-2, -1, 3, 2}));
        EXPECT_EQ(world.map.m_cells[0].size(), 15u);
    }
}

void Factory(uint32_t, uint32_t, uint32_t, AgentNotifyProc *, void **, float *, uint32_t *) {}
void Factory2(uint32_t, uint32_t, uint32_t, AgentNotifyProc *, void **, float *, uint32_t *) {}

TEST_F(AgentClockTest, DefinitionFactoriesAreReplacedAndRangeChecked) {
    AgentRegisterDefFactory(1, Factory);
    AgentRegisterDefFactory(1, Factory2);
    EXPECT_EQ(ctx->def[1].classFactoryFunc, Factory2);
    EXPECT_EQ(ctx->def[1].spacing, 56.0f);
    // Death tests run the call in a child process, so the failed assertion does not end this one.
    // 9 is the first id past the table.
    EXPECT_DEATH(AgentRegisterDefFactory(0, Factory), "agentDef");
    EXPECT_DEATH(AgentRegisterDefFactory(9, Factory), "agentDef < AGENT_MAX_DEF_COUNT");
}

TEST_F(AgentClockTest, TimerServicesUseTheServerWorldQueue) {
    struct T : CAgentTimer {
        int fired = 0;
        void OnTimer(uint32_t) override { ++fired; }
    } timer;
    AgentTimerQueueSetTime(&ctx->world[WORLD_SYNC].timerQueue, 500);
    EXPECT_EQ(AgentGetTime(), 500u);
    AgentTimerSet(&timer, 600);
    AgentTimerSet(&timer, 700);  // re-sorted
    // The clock reaches 650: had the first target of 600 stayed, the timer would have fired.
    AgentTimerQueueAdvance(&ctx->world[WORLD_SYNC].timerQueue, 150);
    EXPECT_EQ(timer.fired, 0);
    AgentTimerQueueAdvance(&ctx->world[WORLD_SYNC].timerQueue, 50);
    EXPECT_EQ(timer.fired, 1);
    // Set again after firing, so that the cancel has a linked timer to remove.
    AgentTimerSet(&timer, 900);
    AgentTimerCancel(timer.m_queue, timer.m_heapIndex);
    EXPECT_FALSE(timer.IsLinked());
}

}  // namespace
