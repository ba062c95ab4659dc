/*
 * Feeds unpacked server records to the agent message handlers and checks what they do to the two
 * copies of an agent: the WORLD_SYNC one, which runs on the server clock, and the WORLD_ASYNC one,
 * which runs on the client clock. A test enters agents by message, moves them by message or by
 * client call, advances the clocks and then compares positions, flags and collected notifications.
 * The fixture builds a new world for each test, so clocks, ids, log and notifications start fresh.
 * Speeds follow from the default agent, which covers 200 units a second at factor 1.0.
 */
#include "engine/agent/agmsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/agent/agagent.h"
#include "engine/agent/testsupport/agtestsupport.h"

namespace {

constexpr float PI_F = 3.14159265f;
using R = AgentTestRecord;
// Packs a float into the 32-bit word a message record carries, so one list can mix ids, codes and
// coordinates.
uint32_t F(float v) {
    return AgentTestBits(v);
}

class AgentMsgTest : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<AgentTestWorld>(); }
    void TearDown() override { world.reset(); }

    AgentContext *Ctx() { return world->Context(); }
    void Send(const R &record) { EXPECT_EQ(AgentTestDispatch(record), 1); }
    void Enter(const AgentTestEnter &e) { Send(AgentTestEnterRecord(e)); }
    // Advances the client world first and the server world by the same amount after it, so a pair
    // of clocks that was level is level again when this returns.
    void Tick(uint32_t ms) {
        AgentUpdate(ms);
        Send(AgentTestMessage(AGENT_MSG_TIME_STEP, {ms}));
    }
    // The parameter hides the fixture's own world member; Ctx() still reads the member.
    CAgent *Get(uint32_t world, uint32_t id) { return AgentWorldGet(Ctx(), world, id); }
    // Reads the position by agent id, as client code does, where ServerPos evaluates the server
    // copy directly.
    AgentPoint ClientPos(uint32_t id) {
        AgentPoint p;
        AgentGetPosition(id, &p);
        return p;
    }
    // Evaluates the track at the server copy's own clock, which can differ from the client's. The
    // agent must exist, since the pointer is used unchecked.
    AgentPoint ServerPos(uint32_t id) {
        CAgent *s = Get(WORLD_SYNC, id);
        return s->PositionAt(s->Now());
    }
    // Takes the log as it searches it, so each call sees only lines written since the last take.
    // Asking twice for the same line gives true, then false.
    bool Logged(const std::string &text) {
        for (const std::string &line : world->TakeLog()) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    std::unique_ptr<AgentTestWorld> world;
};

// Agent 2 covers 100 units in its 1000 ms, from 1000 to 1100, so it has to be at 1050 after the
// first 500 ms tick in both worlds. The second tick ends exactly on the stop time and must raise a
// single arrival.
TEST_F(AgentMsgTest, EnteringAgentsStandOrMoveAlongTheirSegment) {
    Enter({});
    AgentTestEnter moving;
    moving.agent = 2;
    moving.stopTime = 1000;
    moving.vx = 100;
    moving.targetX = moving.segmentX = 1100;
    moving.targetY = moving.segmentY = 1000;
    Enter(moving);
    ASSERT_EQ(world->Notes(NOTIFY_CREATE).size(), 2u);
    EXPECT_EQ(world->Notes(NOTIFY_CREATE)[1].targetData, AgentTestWorld::DataFor(2));
    EXPECT_FALSE(Get(WORLD_ASYNC, 1)->IsMoving());
    EXPECT_TRUE(Get(WORLD_ASYNC, 2)->IsMoving());
    Tick(500);
    EXPECT_NEAR(ClientPos(2).x, 1050, 0.01f);
    EXPECT_NEAR(ServerPos(2).x, 1050, 0.01f);
    Tick(500);
    EXPECT_NEAR(ClientPos(2).x, 1100, 0.01f);
    EXPECT_EQ(world->Notes(NOTIFY_MOVE_ARRIVE).size(), 1u);
}

// The limit itself is still tolerated: a step of 1000 leaves the client at 0 with 1000 ms of lag,
// while 1001 moves the client clock to 1001 and clears the lag.
TEST_F(AgentMsgTest, ServerTimeStepJumpsTheClientWorldOnlyPastOneSecondOfLag) {
    struct Case {
        uint32_t step;
        uint32_t clientTime;
        int32_t lag;
    };
    const Case cases[] = {{1000, 0, 1000}, {1001, 1001, 0}};
    for (const Case &c : cases) {
        // The old world has to be gone before the next is built; a plain assignment would
        // construct the second while the first still exists.
        world.reset();
        world = std::make_unique<AgentTestWorld>();
        Send(AgentTestMessage(AGENT_MSG_TIME_STEP, {c.step}));
        EXPECT_EQ(Ctx()->world[WORLD_SYNC].timerQueue.m_time, c.step);
        EXPECT_EQ(Ctx()->world[WORLD_ASYNC].timerQueue.m_time, c.clientTime);
        EXPECT_EQ(Ctx()->lagMs, c.lag);
    }
}

// A server that names an hour in one step does not stall the client: a
// minute runs timer by timer, both worlds jump the rest.
TEST_F(AgentMsgTest, HugeTimeStepRunsAMinuteAndJumpsTheRest) {
    // The segment is 4000 units long at 1 unit a second, so even a full hour would bring the agent
    // only to 4600. It therefore cannot arrive during the step, and its position tells how much
    // time really ran.
    AgentTestEnter moving;
    moving.stopTime = 0x7FFFFFFF;
    moving.vx = 1;
    moving.targetX = moving.segmentX = 5000;
    moving.targetY = moving.segmentY = 1000;
    Enter(moving);
    world->TakeLog();
    Send(AgentTestMessage(AGENT_MSG_TIME_STEP, {AGENT_TIME_STEP_MAX_MS}));
    EXPECT_EQ(Ctx()->world[WORLD_SYNC].timerQueue.m_time, AGENT_TIME_STEP_MAX_MS);
    EXPECT_EQ(Ctx()->world[WORLD_ASYNC].timerQueue.m_time, AGENT_TIME_STEP_MAX_MS);
    EXPECT_EQ(Ctx()->lagMs, 0);
    EXPECT_TRUE(Logged("jumps the rest"));
    // The agent moved (1 unit a second) for the minute that ran, not longer.
    ASSERT_NE(Get(WORLD_SYNC, 1), nullptr);
    // One minute at 1 unit a second gives 1000 + 60. A result near 4600 would mean that the jumped
    // 59 minutes had moved the agent too.
    EXPECT_NEAR(ServerPos(1).x, 1060, 1);
}

TEST_F(AgentMsgTest, ClientFarAheadIsPutBackOnTheServerClockWithItsAgents) {
    AgentTestEnter e;
    Enter(e);
    AgentMoveTo(1, {1400, 1000, 0, 0}, 1.0f, 1, 0);
    // Advancing the queue directly leaves the server clock at 0. After 18000 ms here and 1000 ms
    // below, the client is 19 seconds ahead.
    AgentTimerQueueAdvance(&Ctx()->world[WORLD_ASYNC].timerQueue, 20000 - 2000);  // arrived at 1400
    AgentMoveTo(1, {1800, 1000, 0, 0}, 1.0f, 1, 0);
    AgentTimerQueueAdvance(&Ctx()->world[WORLD_ASYNC].timerQueue, 1000);  // halfway
    // A step of zero does not move the server clock, yet its handler still compares the clocks and
    // pulls the client back to 0.
    Send(AgentTestMessage(AGENT_MSG_TIME_STEP, {0}));
    EXPECT_EQ(Ctx()->world[WORLD_ASYNC].timerQueue.m_time, 0u);
    EXPECT_EQ(Ctx()->lagMs, 0);
    // The move is shifted together with the clock: the agent stays at 1600, and the remaining 200
    // units still take one second, which the next update supplies.
    EXPECT_NEAR(ClientPos(1).x, 1600, 0.01f);
    AgentUpdate(1000);
    EXPECT_NEAR(ClientPos(1).x, 1800, 0.01f);
}

TEST_F(AgentMsgTest, ClearByServerWaitsForTheNextDeliveryAndFreesTheIds) {
    Enter({});
    Send(AgentTestMessage(AGENT_MSG_SERVER_FLAGS, {1, 0x55}));
    auto flags = world->Notes(NOTIFY_SERVER_FLAGS);
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].param, 0x55u);
    EXPECT_EQ(flags[0].source, 1u);
    Send(AgentTestMessage(AGENT_MSG_SERVER_FLAGS, {77, 1}));  // unknown: ignored
    // Agent id 0 clears the agents. Agent 1 stops being valid at once, but its destroy
    // notification stays queued until the next message is handled.
    Send(AgentTestMessage(AGENT_MSG_SERVER_FLAGS, {0, 0}));
    EXPECT_TRUE(world->Notes(NOTIFY_DESTROY).empty());
    EXPECT_FALSE(AgentIsValid(1));
    // The server may name the id again at once.
    Enter({});
    // The pending destroy has to be delivered before the new agent takes the id, otherwise the
    // second entry would be refused as already present.
    EXPECT_EQ(world->Notes(NOTIFY_DESTROY).size(), 1u);
    EXPECT_TRUE(AgentIsValid(1));
    EXPECT_EQ(world->Notes(NOTIFY_CREATE).size(), 2u);
}

TEST_F(AgentMsgTest, ChecksumMismatchLogsUnlessTheCheckIsOff) {
    Enter({});
    // The expected value comes from the server copy, because that is the copy the message is
    // compared with. Flipping one bit below is enough for a mismatch.
    uint32_t good = Get(WORLD_SYNC, 1)->Checksum();
    world->TakeLog();
    Send(AgentTestMessage(AGENT_MSG_CHECKSUM, {1, good}));
    EXPECT_FALSE(Logged("out of sync"));
    Send(AgentTestMessage(AGENT_MSG_CHECKSUM, {1, good ^ 1}));
    EXPECT_TRUE(Logged("Agent 1 position out of sync with server"));
    AgentDisableSyncCheck();
    Send(AgentTestMessage(AGENT_MSG_CHECKSUM, {1, good ^ 1}));
    EXPECT_FALSE(Logged("out of sync"));
}

// Setting the facing from the client gives it control of the rotation. From then on the server's
// rotate and stop messages act on the server copy alone: the first must not start the client copy
// turning, the second must not end the turn it began itself.
TEST_F(AgentMsgTest, ControlledAgentKeepsItsClientRotation) {
    Enter({});
    const float dir[2] = {0, 1};
    AgentSetFacing(1, dir, 0);
    Send(AgentTestMessage(AGENT_MSG_ROTATE, {1, F(PI_F), F(1.0f)}));
    EXPECT_TRUE(Get(WORLD_SYNC, 1)->IsRotating());
    EXPECT_FALSE(Get(WORLD_ASYNC, 1)->IsRotating());
    AgentRotateTo(1, 0, 1.0f, 0);
    Send(AgentTestMessage(AGENT_MSG_STOP_ROTATING, {1}));
    EXPECT_FALSE(Get(WORLD_SYNC, 1)->IsRotating());
    EXPECT_TRUE(Get(WORLD_ASYNC, 1)->IsRotating());
}

TEST_F(AgentMsgTest, BadServerFieldsDropTheMessageWithALogLine) {
    AgentTestEnter base;
    Enter(base);
    // Starts from a valid entry for agent 2 and spoils one aspect of it, so a drop can be put down
    // to that change.
    auto enter = [](auto change) {
        AgentTestEnter e;
        e.agent = 2;
        change(e);
        return AgentTestEnterRecord(e);
    };
    // Several values sit on or just past a limit: AGENT_MAX_ID itself is already refused, a step
    // of 0x80000000 is negative as a signed distance, a zero facing vector has no direction, and
    // an angle of 4.0 lies beyond pi. Messages that change an existing agent mostly name agent 1,
    // so the checks below would notice a partly applied one.
    const R cases[] = {
        enter([](AgentTestEnter &e) { e.agent = 0; }),
        enter([](AgentTestEnter &e) { e.agent = AGENT_MAX_ID; }),
        enter([](AgentTestEnter &e) { e.agent = 0xFFFFFFFF; }),
        enter([](AgentTestEnter &e) { e.def = 0; }),
        enter([](AgentTestEnter &e) { e.def = 9; }),
        enter([](AgentTestEnter &e) { e.def = 7; }),  // no factory (2 and 3 are the gadgets')
        enter([](AgentTestEnter &e) { e.x = -5000; }),
        enter([](AgentTestEnter &e) { e.y = NAN; }),
        enter([](AgentTestEnter &e) { e.x = INFINITY; }),
        enter([](AgentTestEnter &e) { e.facingCode = 16; }),
        enter([](AgentTestEnter &e) { e.teamRadius = 30; }),
        enter([](AgentTestEnter &e) { e.maxSpeed = NAN; }),
        enter([](AgentTestEnter &e) { e.boundingRadius = -1; }),
        enter([](AgentTestEnter &e) {
            // The far target comes with a stop time, so that the entry describes a moving agent.
            e.stopTime = 500;
            e.targetX = e.segmentX = 1e9f;
        }),
        enter([](AgentTestEnter &e) { e.agent = 1; }),  // already present
        AgentTestMessage(AGENT_MSG_TIME_STEP, {0x80000000}),
        AgentTestMessage(AGENT_MSG_LEAVE, {99}),
        AgentTestMessage(AGENT_MSG_LEAVE, {0xFFFFFFFF}),
        AgentTestMessage(AGENT_MSG_CHECKSUM, {2, 0}),
        AgentTestMessage(AGENT_MSG_FACING, {1, F(1), F(0), 20}),
        AgentTestMessage(AGENT_MSG_FACING, {1, F(0), F(0), 1}),
        AgentTestMessage(AGENT_MSG_MAX_SPEED, {1, F(-1)}),
        AgentTestMessage(AGENT_MSG_MOVE, {1, F(1e7f), F(0), 0, 0}),
        AgentTestMessage(AGENT_MSG_MOVE_TO_AGENT, {1, F(NAN), F(0), 0, 0, 2}),
        AgentTestMessage(AGENT_MSG_SPEED, {1, F(0), 1}),
        AgentTestMessage(AGENT_MSG_SPEED, {1, F(2), 1}),
        AgentTestMessage(AGENT_MSG_SPEED, {1, F(0.5f), 16}),
        AgentTestMessage(AGENT_MSG_TELEPORT, {1, F(-9000), F(0), 0}),
        AgentTestMessage(AGENT_MSG_ROTATE, {1, F(4.0f), F(1)}),
        AgentTestMessage(AGENT_MSG_ROTATE, {1, F(NAN), F(1)}),
        AgentTestMessage(AGENT_MSG_ROTATE, {1, F(1), F(0)}),
        AgentTestMessage(AGENT_MSG_TEAM, {5, 1}),
    };
    CAgent *s = Get(WORLD_SYNC, 1);
    const uint32_t checksum = s->Checksum();
    for (const R &record : cases) {
        // The first word of a record is its message id; it goes into the trace to tell which kind
        // of message failed.
        uint32_t id;
        memcpy(&id, record.data(), 4);
        SCOPED_TRACE(id);
        // Empties the log, so the "dropped" line found below must come from this record.
        world->TakeLog();
        Send(record);
        EXPECT_TRUE(Logged("dropped"));
        // Comparing the pointer as well as the checksum shows that the duplicate entry did not
        // replace the agent with an equal one.
        EXPECT_EQ(Get(WORLD_SYNC, 1), s);
        EXPECT_EQ(s->Checksum(), checksum);
        EXPECT_FALSE(s->IsMoving());
        EXPECT_FALSE(s->IsRotating());
        EXPECT_FALSE(s->m_flags & INTERNAL_FLAG_MOVEMENT_STALE);
        // No table grew to an id the server chose.
        EXPECT_LE(Ctx()->world[WORLD_SYNC].agentArray.Count(), 2u);
        // Two entries are enough for ids 0 and 1; room for agent 2 would make it three.
        EXPECT_LE(Ctx()->world[WORLD_ASYNC].agentArray.Count(), 2u);
    }
    EXPECT_EQ(world->Notes(NOTIFY_CREATE).size(), 1u);
}

// Changes the server makes to both copies, and what the client world tells.
TEST_F(AgentMsgTest, ServerChangesReachBothCopies) {
    struct Case {
        const char *name;
        R record;
        // Run on the server copy and then on the client copy, so it may only test what both must
        // share after the message.
        void (*check)(CAgent *copy);
        uint32_t note;  // raised in the client world, or UINT32_MAX for none
    };
    const Case cases[] = {
        {"server word", AgentTestMessage(AGENT_MSG_SERVER_WORD, {1, 0xABC}),
         [](CAgent *c) { EXPECT_EQ(c->m_serverWord, 0xABCu); }, UINT32_MAX},
        {"flags", AgentTestMessage(AGENT_MSG_FLAGS, {1, AGENT_FLAG_PERSISTENT_ROTATION}),
         [](CAgent *c) { EXPECT_EQ(c->m_flags & 0xFF, AGENT_FLAG_PERSISTENT_ROTATION); }, UINT32_MAX},
        {"max speed", AgentTestMessage(AGENT_MSG_MAX_SPEED, {1, F(50)}),
         [](CAgent *c) { EXPECT_EQ(c->m.maxSpeed, 50); }, UINT32_MAX},
        {"team", AgentTestMessage(AGENT_MSG_TEAM, {1, 7}), [](CAgent *c) { EXPECT_EQ(c->m_teamToken, 7u); },
         NOTIFY_TEAM},
        {"teleport", AgentTestMessage(AGENT_MSG_TELEPORT, {1, F(2500), F(2600), 3}),
         [](CAgent *c) {
             AgentPoint p = c->PositionAt(c->Now());
             EXPECT_EQ(p.x, 2500);
             EXPECT_EQ(p.y, 2600);
             EXPECT_EQ(p.plane, 3u);
         },
         UINT32_MAX},
        {"facing", AgentTestMessage(AGENT_MSG_FACING, {1, F(0), F(-1), 0}),
         [](CAgent *c) {
             float f[2];
             c->FacingAt(c->Now(), f);
             EXPECT_NEAR(f[1], -1, 1e-6f);
         },
         UINT32_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Enter({});
        // Drops the creation notification, leaving only what the message itself raises.
        world->ClearNotes();
        Send(c.record);
        c.check(Get(WORLD_SYNC, 1));
        c.check(Get(WORLD_ASYNC, 1));
        if (c.note != UINT32_MAX) {
            auto notes = world->Notes(c.note);
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].target, 1u);
        }
        // Frees id 1 for the next case; without this the following entry would be dropped as a
        // duplicate, and changes would carry over from case to case.
        AgentClear(1);
    }
}

TEST_F(AgentMsgTest, ServerStopAndTeleportEndTheMove) {
    Enter({});
    // Gives the client control of the movement, which the teleport below has to take away again.
    AgentMoveTo(1, {2000, 1000, 0, 0}, 1.0f, 1, 9);
    Tick(100);
    Send(AgentTestMessage(AGENT_MSG_TELEPORT, {1, F(1000), F(3000), 0}));
    EXPECT_EQ(Ctx()->tracks.states[1].clientControlled, 0u);
    EXPECT_FALSE(Get(WORLD_ASYNC, 1)->IsMoving());
    EXPECT_EQ(ClientPos(1).y, 3000);
    // With control gone, this move drives both copies, so the stop has something to end in each
    // world.
    Send(AgentTestMessage(AGENT_MSG_MOVE, {1, F(1000), F(3500), 0, 0}));
    Tick(500);
    world->ClearNotes();
    Send(AgentTestMessage(AGENT_MSG_STOP, {1}));
    EXPECT_FALSE(Get(WORLD_SYNC, 1)->IsMoving());
    EXPECT_FALSE(Get(WORLD_ASYNC, 1)->IsMoving());
    // Both copies stop, but listeners hear of it once.
    EXPECT_EQ(world->Notes(NOTIFY_MOVE_STOP).size(), 1u);
}

TEST_F(AgentMsgTest, HidingAMovingAgentStopsItFirst) {
    Enter({});
    Send(AgentTestMessage(AGENT_MSG_MOVE, {1, F(1500), F(1000), 0, 0}));
    Tick(100);
    // The message sets the low flag bits as a whole, so COLLIDES must be named again to be present
    // afterwards.
    Send(AgentTestMessage(AGENT_MSG_FLAGS, {1, AGENT_FLAG_COLLIDES | AGENT_FLAG_INVISIBLE}));
    EXPECT_FALSE(Get(WORLD_SYNC, 1)->IsMoving());
    EXPECT_TRUE(Get(WORLD_SYNC, 1)->m_flags & AGENT_FLAG_INVISIBLE);
    EXPECT_TRUE(Get(WORLD_SYNC, 1)->IsInWorld());
}

TEST_F(AgentMsgTest, RemoteAgentFollowsTheServerTrack) {
    Enter({});
    Send(AgentTestMessage(AGENT_MSG_SPEED, {1, F(0.5f), 1}));
    Send(AgentTestMessage(AGENT_MSG_MOVE, {1, F(1000), F(1500), 0, 0}));  // 500 units at 100/s
    // The client copy does not start with the message; it picks the track up during later updates.
    EXPECT_FALSE(Get(WORLD_ASYNC, 1)->IsMoving());
    for (int i = 0; i < 25; ++i)
        Tick(100);
    EXPECT_TRUE(Get(WORLD_ASYNC, 1)->IsMoving());
    // The tolerance of 25 units is a quarter of a second at this speed. After 25 ticks of 100 ms
    // the agent has gone 250 of its 500 units, hence 1250.
    EXPECT_NEAR(ClientPos(1).y, ServerPos(1).y, 25.0f);
    EXPECT_NEAR(ClientPos(1).y, 1250, 25.0f);
    for (int i = 0; i < 40; ++i)
        Tick(100);
    // In all 6.5 seconds have passed and the move needs 5, so the client copy must stand exactly
    // on the target.
    EXPECT_NEAR(ClientPos(1).y, 1500, 0.01f);
    EXPECT_EQ(world->Notes(NOTIFY_MOVE_ARRIVE).size(), 1u);

    // A client copy pushed far off the track is placed back on it.
    Get(WORLD_ASYNC, 1)->PlaceAt({3000, 3000, 0, 0});
    Send(AgentTestMessage(AGENT_MSG_MOVE, {1, F(1200), F(1500), 0, 0}));
    Tick(100);
    EXPECT_LT(std::hypot(ClientPos(1).x - ServerPos(1).x, ClientPos(1).y - ServerPos(1).y), 25.0f);
}

// Clock jumps move the recorded tracks with their world: a remote agent in
// the middle of a long move keeps following its server twin, and a step past
// the limit changes nothing.
TEST_F(AgentMsgTest, ClockJumpsKeepTheTracksOnTheirWorldsClock) {
    Enter({});
    Send(AgentTestMessage(AGENT_MSG_SPEED, {1, F(0.5f), 1}));
    Send(AgentTestMessage(AGENT_MSG_MOVE, {1, F(1000), F(9000), 0, 0}));  // 80 s at 100/s
    for (int i = 0; i < 5; ++i)
        Tick(100);
    world->TakeLog();
    const uint32_t before = Ctx()->world[WORLD_SYNC].timerQueue.m_time;
    // Both steps are positive as signed values, so it is the one-hour limit that refuses them, the
    // second by a single millisecond.
    for (uint32_t step : {0x7FFFFFFFu, AGENT_TIME_STEP_MAX_MS + 1})
        Send(AgentTestMessage(AGENT_MSG_TIME_STEP, {step}));
    EXPECT_EQ(Ctx()->world[WORLD_SYNC].timerQueue.m_time, before);
    EXPECT_EQ(world->TakeLog().size(), 2u);

    struct Jump {
        uint32_t msg;
        uint32_t value;
    };
    // Setting the time to 0x90000000 moves the clocks back by more than 2^31.
    const Jump jumps[] = {{AGENT_MSG_TIME_SET, 0x90000000u}, {AGENT_MSG_TIME_STEP, 61000},
                          {AGENT_MSG_TIME_SET, 0x10000000u}, {AGENT_MSG_TIME_SET, 5}};
    // The move must outlast every jump: half a second before, two seconds after each of the four,
    // and the minute that really runs of the 61000 ms step make 68.5 of its 80 seconds. Setting
    // the time uses up none of it.
    for (const Jump &j : jumps) {
        Send(AgentTestMessage(j.msg, {j.value}));
        for (int i = 0; i < 20; ++i)
            Tick(100);
        ASSERT_TRUE(Get(WORLD_SYNC, 1)->IsMoving()) << j.value;
        EXPECT_LT(std::hypot(ClientPos(1).x - ServerPos(1).x, ClientPos(1).y - ServerPos(1).y), 25.0f) << j.value;
        EXPECT_GT(ClientPos(1).y, 1100.0f) << j.value;  // not back at the start of the track
    }
}

TEST_F(AgentMsgTest, PredictedMoveIsConfirmedOrReconciled) {
    Enter({});
    AgentMoveTo(1, {3000, 1000, 0, 0}, 1.0f, 1, 0);
    // The server starts its own move from where the client's began: it
    // matches the recorded track and the client keeps control.
    Send(AgentTestMessage(AGENT_MSG_MOVE, {1, F(1000), F(3000), 0, 0}));
    EXPECT_EQ(Ctx()->tracks.states[1].clientControlled, 1u);
    for (int i = 0; i < 50; ++i)
        Tick(100);
    // Five seconds at 200 units a second take the client 1000 units along its own path, to x 2000.
    // Its y stays at 1000 although the server copy has been heading for y 3000.
    EXPECT_NEAR(ClientPos(1).x, 2000, 1.0f);
    EXPECT_NEAR(ClientPos(1).y, 1000, 1.0f);
    // From 1000 units off the track the server's move ends control and the
    // client copy takes the server's state.
    Send(AgentTestMessage(AGENT_MSG_MOVE, {1, F(1000), F(3000), 0, 0}));
    // Control ends because the server's move now starts too far from the recorded client track to
    // count as its confirmation.
    EXPECT_EQ(Ctx()->tracks.states[1].clientControlled, 0u);
    EXPECT_NEAR(ClientPos(1).x, ServerPos(1).x, 1.0f);
    EXPECT_NEAR(ClientPos(1).y, ServerPos(1).y, 1.0f);
    EXPECT_TRUE(Get(WORLD_ASYNC, 1)->IsMoving());
}

}  // namespace
