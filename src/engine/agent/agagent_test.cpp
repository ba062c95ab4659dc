/*
 * Exercises agents from the outside: a server enter message puts one into the test world, an order
 * starts a move or a turn, simulated time passes, and positions, facings and recorded
 * notifications are compared with worked-out numbers. The fixture gives each test a fresh world,
 * and Tick drives time in steps, so an expected value follows from speed times elapsed
 * milliseconds. An agent entered with the defaults stands at (1000, 1000), faces +x and covers 200
 * units a second at full speed. Most expected times and distances below rest on those defaults.
 */
#include "engine/agent/agagent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/agent/testsupport/agtestsupport.h"
#include "engine/map/testsupport/mappathtest.h"
#include "engine/map/terrain/terrain.h"

namespace {

constexpr float PI_F = 3.14159265f;

class AgentObjectTest : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<AgentTestWorld>(); }
    void TearDown() override { world.reset(); }

    void Enter(const AgentTestEnter &e) { ASSERT_EQ(AgentTestDispatch(AgentTestEnterRecord(e)), 1); }
    // Both clocks advance together, as with a server in step.
    void Tick(uint32_t ms) {
        // The argument is a step, not an absolute time: five calls with 10 move AgentGetTime on by
        // 50.
        AgentUpdate(ms);
        AgentTestDispatch(AgentTestMessage(AGENT_MSG_TIME_STEP, {ms}));
    }
    // MoveTo called through this pointer goes straight to the agent object, without the speed
    // fraction, facing code and notify value that AgentMoveTo takes.
    CAgent *Client(uint32_t id) { return AgentWorldGet(world->Context(), WORLD_ASYNC, id); }
    AgentPoint Pos(uint32_t id) {
        AgentPoint p;
        AgentGetPosition(id, &p);
        return p;
    }
    static AgentPoint Pt(float x, float y) { return {x, y, 0, 0}; }

    std::unique_ptr<AgentTestWorld> world;
};

TEST_F(AgentObjectTest, StraightMovesArriveOnTime) {
    struct Case {
        float dx, fraction;
        uint32_t midMs;
        float midX;
        uint32_t arriveMs;
        float vx;
    };
    // Second row: 300 units at 200 a second take 1500 ms, so after 750 ms the agent has covered
    // 150 and stands at 850. A midMs of 0 skips the check on the way.
    const Case cases[] = {
        {100, 0.5f, 500, 1050, 1000, 100},  // 100 units at 200 x 0.5
        {-300, 1.0f, 750, 850, 1500, -200},
        {0.5f, 1.0f, 0, 1000, 1, 0},        // within one unit: next millisecond, no velocity
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dx);
        // The old world must be gone before the next is built; the assignment alone would
        // construct the new one first and destroy the old one afterwards.
        world.reset();
        world = std::make_unique<AgentTestWorld>();
        Enter({});
        AgentMoveTo(1, Pt(1000 + c.dx, 1000), c.fraction, 1, 77);
        float vx, vy;
        AgentGetVelocity(1, &vx, &vy);
        EXPECT_FLOAT_EQ(vx, c.vx);
        EXPECT_EQ(vy, 0);
        if (c.midMs) {
            Tick(c.midMs);
            EXPECT_NEAR(Pos(1).x, c.midX, 0.01f);
            EXPECT_TRUE(world->Notes(NOTIFY_MOVE_ARRIVE).empty());
        }
        // Only the rest of the journey is ticked, so the arrival has to fall exactly on arriveMs:
        // 1000 - 500 = 500 in the first row.
        Tick(c.arriveMs - c.midMs);
        EXPECT_NEAR(Pos(1).x, 1000 + c.dx, 0.01f);
        auto arrive = world->Notes(NOTIFY_MOVE_ARRIVE);
        ASSERT_EQ(arrive.size(), 1u);
        EXPECT_EQ(arrive[0].param, 77u);
        EXPECT_EQ(arrive[0].targetData, AgentTestWorld::DataFor(1));
        AgentGetVelocity(1, &vx, &vy);
        EXPECT_EQ(vx, 0);
    }
}

TEST_F(AgentObjectTest, FacingCodesTurnTheDirectionOfTravel) {
    struct Case {
        uint32_t code;
        float fx, fy;
    };
    // Travel is along +x: code 1 faces that way, 4 the opposite way, 7 a quarter turn towards -y
    // and 8 a quarter turn towards +y. Code 0 expects the facing the agent entered with.
    const Case cases[] = {{1, 1, 0}, {4, -1, 0}, {7, 0, -1}, {8, 0, 1}, {0, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        AgentTestEnter e;
        e.facingX = 0, e.facingY = 1;
        Enter(e);
        AgentMoveTo(1, Pt(1500, 1000), 1.0f, c.code, 0);
        float fx, fy;
        AgentGetFacing(1, &fx, &fy);
        EXPECT_NEAR(fx, c.fx, 1e-6f);
        EXPECT_NEAR(fy, c.fy, 1e-6f);
        // Removes agent 1 so that the next case can enter the same id again.
        AgentClear(1);
    }
}

TEST_F(AgentObjectTest, RotationEndsAtItsTargetAndIsIgnoredWhileMoving) {
    Enter({});
    // A quarter turn at a quarter turn per second lasts 1000 ms, so the agent is at PI/4 after 500
    // ms.
    AgentRotateTo(1, PI_F / 2, PI_F / 2, 5);
    Tick(500);
    float fx, fy;
    AgentGetFacing(1, &fx, &fy);
    EXPECT_NEAR(std::atan2(fy, fx), PI_F / 4, 1e-3f);
    Tick(500);
    auto arrive = world->Notes(NOTIFY_ROTATE_ARRIVE);
    ASSERT_EQ(arrive.size(), 1u);
    EXPECT_EQ(arrive[0].param, 5u);
    AgentGetFacing(1, &fx, &fy);
    EXPECT_NEAR(fx, 0, 1e-6f);
    EXPECT_NEAR(fy, 1, 1e-6f);

    AgentMoveTo(1, Pt(1500, 1000), 1.0f, 0, 0);
    // The move is still under way, so this order must leave the rotation stop time at zero.
    AgentRotateTo(1, -PI_F / 2, 1.0f, 6);
    EXPECT_FALSE(Client(1)->IsRotating());
}

TEST_F(AgentObjectTest, ApproachingTheSegmentAgentArrivesAtIt) {
    Enter({});
    AgentTestEnter other;
    other.agent = 2;
    other.x = 1600;
    Enter(other);
    CAgent *a = Client(1);
    a->MoveTo(Pt(1600, 1000), 2, -1);
    // Contact comes after 600 - 96 = 504 units, about 2520 ms at 200 a second, well inside this
    // step.
    Tick(3000);
    auto arrive = world->Notes(NOTIFY_MOVE_ARRIVE);
    ASSERT_EQ(arrive.size(), 1u);
    EXPECT_EQ(arrive[0].source, 2u);
    // Stopped where the bounding radii and the spacing meet: 20 + 20 + 56.
    EXPECT_NEAR(Pos(1).x, 1600 - 96, 2.0f);
}

// A walks past B standing on its line; the distance they keep depends on
// their teams.
TEST_F(AgentObjectTest, AgentsDetourAroundEachOtherKeepingTheirDistance) {
    struct Case {
        uint32_t teamA, teamB;
        float lo, hi;  // around the combined radius
    };
    // Strangers keep bounding radii plus spacing (96) apart, within the
    // sixty-degree cone in which a neighbour counts as ahead; teammates
    // pass at twice the smaller team radius (20).
    const Case cases[] = {{0, 0, 80, 136}, {3, 4, 80, 136}, {3, 3, 19, 60}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lo);
        AgentTestEnter a;
        a.teamToken = c.teamA;
        Enter(a);
        AgentTestEnter b;
        b.agent = 2;
        b.x = 1500;
        b.teamToken = c.teamB;
        Enter(b);
        Client(1)->MoveTo(Pt(2000, 1000), 0, -1);
        float closest = INFINITY;
        // The straight line takes 5000 ms; 6000 ms leave room for the longer way round. Steps of
        // 10 ms sample the distance about every 2 units, fine enough to catch the closest
        // approach.
        for (int i = 0; i < 600; ++i) {
            Tick(10);
            closest = std::fmin(closest, std::hypot(Pos(1).x - 1500, Pos(1).y - 1000));
        }
        EXPECT_GE(closest, c.lo);
        EXPECT_LT(closest, c.hi);
        EXPECT_NEAR(Pos(1).x, 2000, 1.0f);
        // Reaching an intermediate detour point must not be reported; only the final target counts
        // as an arrival.
        EXPECT_EQ(world->Notes(NOTIFY_MOVE_ARRIVE).size(), 1u);
        AgentClear(1);
        // Arrivals are counted per case, so notes left over would make the next count 2.
        world->ClearNotes();
    }
}

TEST_F(AgentObjectTest, ObstaclesAreDetouredOrStopTheAgentWhenTheTargetIsInside) {
    MapTestPath path;
    path.obstacles = {PathObstacleInput{1500, 1000, 50}};
    ASSERT_TRUE(MapTestSetPath(path));
    Enter({});
    Client(1)->MoveTo(Pt(2000, 1000), 0, -1);
    float closest = INFINITY;
    for (int i = 0; i < 600; ++i) {
        Tick(10);
        closest = std::fmin(closest, std::hypot(Pos(1).x - 1500, Pos(1).y - 1000));
    }
    // Clearance is the obstacle's radius plus the agent's bounding radius, 50 + 20 = 70, less one
    // unit of tolerance.
    EXPECT_GE(closest, 70.0f - 1.0f);
    EXPECT_NEAR(Pos(1).x, 2000, 1.0f);
    EXPECT_LE(Client(1)->m_detourCount, AGENT_MAX_DETOURS);

    world->ClearNotes();
    // The target is now the obstacle's centre and the agent comes from x = 2000, so it must halt
    // 70 units short, with a stop notice instead of an arrival.
    Client(1)->MoveTo(Pt(1500, 1000), 0, -1);
    Tick(5000);
    EXPECT_EQ(world->Notes(NOTIFY_MOVE_STOP).size(), 1u);
    EXPECT_NEAR(std::hypot(Pos(1).x - 1500, Pos(1).y - 1000), 70.0f, 1.0f);
}

TEST_F(AgentObjectTest, RejectedDetoursLeaveTheAgentOnItsCourse) {
    // No detour point is a location (nor within the lookup's 50 units of
    // one): the agent keeps its course.
    MapTestPath path;
    path.obstacles = {PathObstacleInput{1500, 1000, 50}};
    // The hole extends at least 200 units from the obstacle's centre, so a point at the 70-unit
    // clearance is still 130 or more from its edge, beyond the 50-unit lookup.
    path.holes = {MapRect{1300, 700, 1700, 1300}};
    ASSERT_TRUE(MapTestSetPath(path));
    AgentTestEnter e;
    Enter(e);
    Client(1)->MoveTo(Pt(2000, 1000), 0, -1);
    Tick(5000);
    EXPECT_NEAR(Pos(1).x, 2000, 1.0f);
    EXPECT_LE(Client(1)->m_detourCount, AGENT_MAX_DETOURS);
}

TEST_F(AgentObjectTest, MovingAgentChangesItsMapCells) {
    Enter({});
    AgentBitSet found{64};
    const AgentMap &map = world->Context()->world[WORLD_ASYNC].map;
    // Upper bounds are exclusive: {1, 0, 2, 1} and {0, 0, 1, 1} are neighbouring single cells.
    // Bits in the result are agent ids, and UINT32_MAX means none was found.
    AgentMapGather(&map, &found, 0, {1, 0, 2, 1});
    EXPECT_EQ(AgentBitSetNext(&found, 0), UINT32_MAX);
    AgentMoveTo(1, Pt(3000, 1000), 1.0f, 1, 0);
    Tick(10000);
    AgentMapGather(&map, &found, 0, {1, 0, 2, 1});
    EXPECT_EQ(AgentBitSetNext(&found, 0), 1u);
    // Bit 1 is still set from the previous gather, so this one passes only if gathering replaces
    // the old contents.
    AgentMapGather(&map, &found, 0, {0, 0, 1, 1});
    EXPECT_EQ(AgentBitSetNext(&found, 0), UINT32_MAX);
    found.Free();
}

TEST_F(AgentObjectTest, ClearDeliversOneDestroyPerAgentAndEmptiesBothWorlds) {
    for (uint32_t id : {1u, 5u, 9u}) {
        AgentTestEnter e;
        e.agent = id;
        e.x = 500.0f + 100.0f * float(id);
        Enter(e);
    }
    uint32_t def;
    void *data;
    EXPECT_TRUE(AgentGetClientData(5, &def, &data));
    EXPECT_EQ(def, 1u);
    EXPECT_EQ(data, AgentTestWorld::DataFor(5));
    // The argument does not select an agent: all three go.
    EXPECT_EQ(AgentClear(1), 0u);
    auto destroyed = world->Notes(NOTIFY_DESTROY);
    // Each agent has a copy in both worlds, yet its destruction is reported once, giving three
    // notes rather than six.
    ASSERT_EQ(destroyed.size(), 3u);
    EXPECT_EQ(destroyed[0].target, 9u);  // highest id first
    for (uint32_t id : {0u, 1u, 5u, 9u, 100u}) {
        EXPECT_FALSE(AgentIsValid(id));
        // A failed lookup must also reset its outputs; on the first pass they still hold agent 5's
        // values.
        EXPECT_FALSE(AgentGetClientData(id, &def, &data));
        EXPECT_EQ(def, 0u);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(AgentWorldGet(world->Context(), WORLD_SYNC, id), nullptr);
        EXPECT_EQ(AgentWorldGet(world->Context(), WORLD_ASYNC, id), nullptr);
    }
}

// Outlives a single test, so the test that uses it clears it first.
std::vector<uint32_t> s_second;
void SecondProc(const AgentNotify *n) {
    s_second.push_back(n->targetAgent);
}
void SecondFactory(uint32_t, uint32_t, uint32_t, AgentNotifyProc *func, void **, float[3], uint32_t[3]) {
    *func = SecondProc;
}

TEST_F(AgentObjectTest, AgentsKeepTheProcedureTheirFactoryGave) {
    s_second.clear();
    Enter({});
    // Registered after agent 1 entered and before agent 2: the first keeps reporting to the
    // world's recorder, and only the second gets SecondProc.
    AgentRegisterDefFactory(1, SecondFactory);
    AgentTestEnter e;
    e.agent = 2;
    e.x = 3000;
    Enter(e);
    AgentClear(1);
    EXPECT_EQ(s_second, (std::vector<uint32_t>{2, 2}));  // create, destroy
    auto destroyed = world->Notes(NOTIFY_DESTROY);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].target, 1u);
}

TEST_F(AgentObjectTest, EventTimesHalfTheClockAwayAreDueAtOnce) {
    // A stop or rotation end 2^31 ms from now lies in the past as the agent
    // orders its events: it is handled at once and the clock moves on.
    Tick(1000);
    const uint32_t now = AgentGetTime();
    // Unsigned arithmetic wraps, so adding and subtracting 2^31 give the same value: with now at
    // 1000 both yield 2147484648. The rows cover a rotation alone, a move alone and both together.
    const struct {
        uint32_t stopTime, rotationStopTime;
    } cases[] = {{0, now + 0x80000000u}, {now + 0x80000000u, 0}, {now - 0x80000000u, now + 0x80000000u}};
    uint32_t id = 1;
    for (const auto &c : cases) {
        AgentTestEnter e;
        e.agent = id;
        // Rows 100 units apart exceed the 96 at which strangers meet, so no contact disturbs the
        // timing.
        e.y = 1000 + 100 * float(id);
        e.stopTime = c.stopTime;
        e.vx = c.stopTime ? 100 : 0;
        e.targetX = e.segmentX = 1100;
        e.targetY = e.segmentY = e.y;
        e.rotationStopTime = c.rotationStopTime;
        Enter(e);
        ++id;
    }
    for (int i = 0; i < 5; ++i)
        Tick(10);
    for (uint32_t agent = 1; agent < id; ++agent) {
        const CAgent *a = Client(agent);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->IsMoving()) << agent;
        EXPECT_FALSE(a->IsRotating()) << agent;
    }
    EXPECT_EQ(AgentGetTime(), now + 50);
}

TEST_F(AgentObjectTest, ServerAgentWithoutSpeedStandsInsteadOfDividingByZero) {
    AgentTestEnter e;
    e.maxSpeed = 0;
    Enter(e);
    AgentTestDispatch(AgentTestMessage(AGENT_MSG_MOVE, {1, AgentTestBits(1500), AgentTestBits(1000), 0, 0}));
    Tick(1000);
    AgentPoint p = AgentWorldGet(world->Context(), WORLD_SYNC, 1)->PositionAt(AgentGetTime());
    // Compared exactly: a division by the zero speed that produced NaN would fail here, since NaN
    // equals nothing.
    EXPECT_EQ(p.x, 1000);
}

}  // namespace
