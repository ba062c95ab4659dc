/*
 * Drives the controlled character through a simulated client world and checks both the object's
 * fields and the exact words it sends to the server. The fixture enters agent 7 as player 3 and
 * discards what that produced, so a test sees only the results of its own commands. Movement,
 * turning and target values run on simulated time, so a test must step the world before a timer or
 * an arrival can act. The last tests cover how the controlled character is chosen, refused and
 * forgotten.
 */
#include "char/cli/charclichar.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "char/cli/charcliagent.h"
#include "char/cli/charcliplayer.h"
#include "agentview/avmanager.h"
#include "engine/map/testsupport/mappathtest.h"
#include "engine/map/terrain/terrain.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/agent/agapi.h"

namespace {

constexpr uint32_t ME = 7;
constexpr uint32_t PLAYER = 3;

class CharObjectTest : public testing::Test {
protected:
    void SetUp() override {
        world.EnterControlled(ME, PLAYER);
        me = world.Context()->playerControlledChar;
        ASSERT_NE(me, nullptr);
        // Taking the messages empties the list. Without this and the cleared notices, whatever
        // entering the character left behind would break the exact comparisons in the tests.
        world.TakeSent();
        world.ClearNotices();
    }
    CharCliTestWorld world;
    CCharCliChar *me = nullptr;
};

TEST(CharMoveKindTest, KindsAndSpeedsFromTheInputs) {
    struct Case {
        float forward, sideways;
        uint32_t kind;
        float speed;
    };
    // Any backward input sets the lower speed, so (-1, 1) is kind 6 at 0.66, while purely sideways
    // kinds 7 and 8 run at 0.75. No input at all counts as plain forward, kind 1.
    const Case cases[] = {
        {1, -1, 2, 1.0f}, {1, 0, 1, 1.0f},    {1, 1, 3, 1.0f},     {-1, 0, 4, 0.66f},
        {-1, 1, 6, 0.66f}, {0, 1, 8, 0.75f},  {0, -1, 7, 0.75f},   {0, 0, 1, 1.0f},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CharCliMoveKind(c.forward, c.sideways), c.kind) << c.forward << " " << c.sideways;
        EXPECT_FLOAT_EQ(CharCliMoveKindSpeed(c.kind), c.speed);
    }
}

TEST_F(CharObjectTest, WalkFollowsThePathPointByPoint) {
    // A wall across the straight way up to y 1067.5 at x 1090: the map
    // routes over its end, (1090, 1067.5).
    MapTestPath wall;
    wall.holes = {MapRect{1090, 500, 1090, 1067.5f}};
    ASSERT_TRUE(MapTestSetPath(wall));
    CharCliControlledWalkToPoint({1180, 1000, 0, 0});
    EXPECT_EQ(world.TakeSent(),
              (std::vector<CharTestWords>{{CHAR_MSG_WALK_TO_POINT, CharCliTestBits(1180), CharCliTestBits(1000), 0}}));
    EXPECT_EQ(me->moveSequence, 1u);
    // The path holds only the points still to come. The leg to the detour is already under way, so
    // the first entry is the final point and the second is invalid.
    EXPECT_FLOAT_EQ(me->m_path[0].x, 1180);
    EXPECT_FALSE(AgentPointIsValid(me->m_path[1]));
    // Heading for the detour: (90, 67.5) away.
    float vx, vy;
    AgentGetVelocity(ME, &vx, &vy);
    EXPECT_NEAR(vy / vx, 0.75f, 1e-4f);
    // An arrival of another move ends the path like a stop.
    AgentNotify stale{NOTIFY_MOVE_ARRIVE, ME, 1, me, 0, 0, nullptr, 99};
    // The notice carries 99 while the running move is number 1. The mismatch drops the remaining
    // path and puts the sequence back to 0, which is why the next walk starts at 1 again.
    CharCliCharNotify(&stale);
    EXPECT_FALSE(AgentPointIsValid(me->m_path[0]));
    EXPECT_EQ(me->moveSequence, 0u);
    // Walking again: the arrival at the detour starts the last point.
    CharCliControlledWalkToPoint({1180, 1000, 0, 0});
    EXPECT_EQ(me->moveSequence, 1u);
    // Leaves the loop as soon as the second leg starts. The limit of 1000 updates keeps a walk
    // that never arrives from hanging the test; the next check then fails.
    for (int i = 0; i < 1000 && me->moveSequence == 1; ++i)
        AgentUpdate(10);
    EXPECT_EQ(me->moveSequence, 2u);
    // The path is empty although the character still moves, because its last point has become the
    // current leg. That leg runs from (1090, 1067.5) to (1180, 1000), an offset of (90, -67.5) and
    // so a slope of -0.75.
    EXPECT_FALSE(AgentPointIsValid(me->m_path[0]));
    AgentGetVelocity(ME, &vx, &vy);
    EXPECT_GT(vx, 0);
    EXPECT_NEAR(vy / vx, -0.75f, 1e-3f);
}

TEST_F(CharObjectTest, WalkOutsideTheMapOrWhenDeadSendsNothing) {
    CharCliControlledWalkToPoint({9000, 10, 0, 0});
    CharCliAgentSetStatus(ME, CHAR_STATUS_DEAD, false);
    world.TakeSent();
    CharCliControlledWalkToPoint({1200, 1000, 0, 0});
    CharCliControlledTargetAction(9, 1);
    const float dir[2] = {1, 0};
    CharCliControlledMoveDirection(dir, 100, 1, 0, true);
    EXPECT_TRUE(world.TakeSent().empty());
    // The report returns 0 when it succeeds, so a dead character must get some other value.
    EXPECT_NE(CharCliControlledSendPosition(), 0u);
}

TEST_F(CharObjectTest, KeyMoveSendsPositionVectorAndKind) {
    const float dir[2] = {0, 1};
    CharCliControlledMoveDirection(dir, 50, -1, 0, true);
    // The words are the message number, the position (1000, 1000) with its plane 0, the vector and
    // the kind. The vector is the direction times the scale, (0, 1) by 50 giving (0, 50), and
    // forward -1 makes kind 4.
    EXPECT_EQ(world.TakeSent(), (std::vector<CharTestWords>{{CHAR_MSG_MOVE_DIRECTION, CharCliTestBits(1000),
                                                              CharCliTestBits(1000), 0, CharCliTestBits(0),
                                                              CharCliTestBits(50), 4}}));
    EXPECT_EQ(me->moveType, 4u);
    EXPECT_FLOAT_EQ(me->moveSpeed, 0.66f);
    // No path: the character stops, and off the path map every agent is resynchronised.
    MapTestPath hole;
    hole.holes = {MapRect{900, 900, 1100, 1100}};
    ASSERT_TRUE(MapTestSetPath(hole));
    // The hole covers the character's own place at (1000, 1000), so no path can start. The move
    // ends in one stop notice, and since the send argument is false no message goes out either.
    CharCliControlledMoveDirection(dir, 50, 1, 0, false);
    EXPECT_EQ(world.TakeNotices(UI_MSG_CONTROLLED_STOPPED).size(), 1u);
    EXPECT_TRUE(world.TakeSent().empty());
}

TEST_F(CharObjectTest, TurningKeysSendTheTurnOnce) {
    CharCliControlledTurn(0.5f);
    CharCliControlledTurn(0.5f);
    CharCliControlledTurn(0);
    // The repeated 0.5 sends nothing because the input did not change. A held key sends an
    // infinite angle with the input as its rate; the release sends a finite angle and rate 1. That
    // angle is 0 because no time passes between the calls.
    EXPECT_EQ(world.TakeSent(),
              (std::vector<CharTestWords>{{CHAR_MSG_TURN, CharCliTestBits(INFINITY), CharCliTestBits(0.5f)},
                                          {CHAR_MSG_TURN, CharCliTestBits(0.0f), CharCliTestBits(1.0f)}}));
}

TEST_F(CharObjectTest, FacingTimerTurnsTowardTheGoalWhenFarEnough) {
    CharCliControlledSetFacing(true);
    struct Case {
        float angle;
        bool turns;
        float rate;
    };
    // The rate is twice the angle over the full turn rate, capped at 1. An angle of 1.0 gives 2 /
    // 2.094, about 0.955; -2.5 would give about 2.39 by size and is cut to 1. An angle of 0.1 is
    // too small to start a turn.
    for (Case c : {Case{0.1f, false, 0}, Case{1.0f, true, 2 * 1.0f / CHAR_TURN_RATE}, Case{-2.5f, true, 1.0f}}) {
        const float goal[2] = {std::cos(c.angle), std::sin(c.angle)};
        EXPECT_EQ(CharCliControlledSetFacingGoal(goal), 0u);
        // The facing timer runs for 250 ms, so nothing may go out after 249 and the turn is due on
        // the next millisecond.
        world.Step(249);
        EXPECT_TRUE(world.TakeSent().empty());
        world.Step(1);
        std::vector<CharTestWords> sent = world.TakeSent();
        ASSERT_EQ(sent.size(), c.turns ? 1u : 0u) << c.angle;
        if (c.turns) {
            EXPECT_NEAR(CharCliTestFloat(sent[0][1]), c.angle, 1e-5);
            EXPECT_NEAR(CharCliTestFloat(sent[0][2]), c.rate, 1e-5);
            // Ends the turn and faces the character along (1, 0) again, so that the next case also
            // starts at angle 0 and its goal angle is the whole turn.
            AgentStopRotating(ME, 0);
            float f[2] = {1, 0};
            AgentSetFacing(ME, f, 1);
        }
    }
}

TEST_F(CharObjectTest, PositionReportIsSentOncePerPlace) {
    EXPECT_EQ(CharCliControlledSendPosition(), 0u);
    // The second call comes from the same place, so it adds no message to the one expected below.
    CharCliControlledSendPosition();
    EXPECT_EQ(world.TakeSent(),
              (std::vector<CharTestWords>{{CHAR_MSG_POSITION, CharCliTestBits(1000), CharCliTestBits(1000), 0}}));
}

TEST_F(CharObjectTest, TargetValuesMarkARecentTargetForTwoAndAHalfSeconds) {
    world.Enter(30, CHAR_CLASS_PLAYER_BASE + 9, 0, 1500, 1200);
    EXPECT_FALSE(CharCliControlledRecentTarget());
    me->OnFloatValue(5, 0.25f);
    me->OnValue(4, 30, 0);  // at time 0: stored as 1
    EXPECT_FLOAT_EQ(me->targetPos.x, 1500);
    EXPECT_EQ(me->lastValueF, 0.0f);
    EXPECT_TRUE(CharCliControlledRecentTarget());
    // Asked twice on purpose: asking must not use up the mark.
    EXPECT_TRUE(CharCliControlledRecentTarget());
    // The mark was stored as 1, so at time 2500 its age is 2499 and it still counts. One
    // millisecond later the age reaches 2500 and it has expired.
    world.Step(2500);
    EXPECT_TRUE(CharCliControlledRecentTarget());
    world.Step(1);
    EXPECT_FALSE(CharCliControlledRecentTarget());
    // Immobile: no turning until the value is cleared.
    me->OnValue(8, 0, 1);
    EXPECT_EQ(CharCliControlledIsImmobile(), 1u);
    CharCliControlledTurn(1.0f);
    EXPECT_TRUE(world.TakeSent().empty());
}

TEST_F(CharObjectTest, MovingWhileUnderWayUntilStoppedOrDead) {
    EXPECT_FALSE(CharCliControlledIsMoving());
    CharCliControlledWalkToPoint({1180, 1000, 0, 0});
    EXPECT_TRUE(CharCliControlledIsMoving());
    CharCliControlledStopMoving();
    EXPECT_FALSE(CharCliControlledIsMoving());
    CharCliControlledWalkToPoint({1180, 1000, 0, 0});
    // Death alone must end the move, with no stop command before it.
    CharCliAgentSetStatus(ME, CHAR_STATUS_DEAD, false);
    EXPECT_FALSE(CharCliControlledIsMoving());
}

TEST_F(CharObjectTest, DeathStopsTheAgentAndCancelsTurning) {
    CharCliControlledTurn(1.0f);
    world.TakeSent();
    // The animated form also queues an effect on the agent's view. The 16 in the expected text is
    // CHAR_STATUS_DEAD, 0x10.
    CharCliAgentSetStatus(ME, CHAR_STATUS_DEAD, true);
    EXPECT_EQ(me->turnInput, 0.0f);
    const std::vector<std::string> changes = CharCliTestViewChanges(ME);
    EXPECT_NE(std::find(changes.begin(), changes.end(), "effect 18 16"), changes.end());  // queued on the view
    CharCliControlledTurn(1.0f);
    EXPECT_EQ(me->turnInput, 0.0f);
    // The status waits for an object created later.
    CharCliAgentSetStatus(30, 0x4, false);
    world.Enter(30, CHAR_CLASS_PLAYER_BASE + 9);
    EXPECT_EQ(CharCliCharGet(30)->m_status, 0x4u);
}

TEST_F(CharObjectTest, MonstersCopyTheirFlagsAndNoTurnOnesStayPut) {
    // The last word has three bits set, 0x1000, 0x20 and 0x10. They arrive as three object flags
    // with other values, 0x8, 0x10 and 0x20, so the word is translated and not copied as it
    // stands.
    std::array<uint32_t, 5> values{0, 0, 0, 0, 0x1030};
    CharCliMonsterSet(2, values.data(), 1, 1, u"Statue");
    CharCliAgentSetDisplay(40, 1, CHAR_CLASS_MONSTER_BASE + 2);
    world.Enter(40, CHAR_CLASS_MONSTER_BASE + 2);
    CCharCliChar *statue = CharCliCharGet(40);
    ASSERT_NE(statue, nullptr);
    EXPECT_EQ(statue->m_flags, CHAR_FLAG_MONSTER_10 | CHAR_FLAG_MONSTER_20 | CHAR_FLAG_NO_TURN | CHAR_FLAG_DISPLAYED);
    // The controlled character with the no-turn flag is never turned.
    me->m_flags |= CHAR_FLAG_NO_TURN;
    CharCliControlledTurn(1.0f);
    EXPECT_TRUE(world.TakeSent().empty());
}

TEST_F(CharObjectTest, ServerFlagsResetAndDestroyForgetTheControlledCharacter) {
    // The agent view is told of the controlled agent whatever the bits.
    const struct {
        uint32_t flags;
        std::vector<uint32_t> notices;
    } cases[] = {
        {2, {UI_MSG_CONTROLLED_RESET}},
        {0, {}},
        {1, {UI_MSG_CONTROLLED_CHANGED}},
        {3, {UI_MSG_CONTROLLED_RESET, UI_MSG_CONTROLLED_CHANGED}},
    };
    for (const auto &c : cases) {
        // Clears the focus before each case, so the later check proves that this very message set
        // it again.
        ManagerSetFocusAgent(0);
        // Bit 2 raises the reset notice and bit 1 the changed notice. With both bits set, the
        // reset must come first.
        world.ServerFlags(ME, c.flags);
        EXPECT_EQ(world.NoticeIds(), c.notices) << c.flags;
        EXPECT_EQ(ManagerGetFocusAgent(), ME) << c.flags;
        world.ClearNotices();
    }
    // Making a monster controlled is refused with a log line, and the view
    // is not told.
    world.Enter(41, CHAR_CLASS_MONSTER_BASE + 1);
    world.TakeLog();
    world.ClearNotices();
    world.ServerFlags(41, 1);
    EXPECT_EQ(world.TakeLog().size(), 1u);
    EXPECT_EQ(world.Context()->playerControlledChar, me);
    EXPECT_EQ(ManagerGetFocusAgent(), ME);
    EXPECT_TRUE(world.NoticeIds().empty());
    world.Leave(ME);
    EXPECT_EQ(world.Context()->playerControlledChar, nullptr);
    // The last sent position is forgotten with the character. Otherwise the first report of a
    // later one at the same place could pass for a repeat and not be sent.
    EXPECT_FALSE(AgentPointIsValid(world.Context()->lastSentPos));
}

// Player id 0 stands for none: before the server names the controlled player,
// a player agent of id 0 is not taken for it; once known, a new agent of
// that player is.
TEST(CharObjectControl, ANewAgentIsControlledOnlyForAKnownPlayer) {
    CharCliTestWorld world;
    ASSERT_EQ(world.Context()->playerId, 0u);
    world.Enter(50, CHAR_CLASS_PLAYER_BASE + 0);
    EXPECT_EQ(world.Context()->playerControlledChar, nullptr);
    EXPECT_FALSE(CharCliCharGet(50)->m_flags & FLAG_CONTROLLED);
    world.ServerFlags(50, 1);  // the server may still name it
    EXPECT_EQ(world.Context()->playerControlledChar, CharCliCharGet(50));
    world.Leave(50);
    world.EnterControlled(7, 3);
    world.Leave(7);
    // The player id 3 outlives agent 7, so agent 8 of that player is taken over on entering. Agent
    // 9 belongs to player 4 and must not replace it.
    world.Enter(8, CHAR_CLASS_PLAYER_BASE + 3);
    EXPECT_EQ(world.Context()->playerControlledChar, CharCliCharGet(8));
    world.Enter(9, CHAR_CLASS_PLAYER_BASE + 4);
    EXPECT_EQ(world.Context()->playerControlledChar, CharCliCharGet(8));
}

}  // namespace
