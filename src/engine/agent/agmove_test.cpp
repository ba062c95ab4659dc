/*
 * Checks the movement rules with numbers that can be worked out by hand. The first tests cover
 * facing codes and the distance between two agents. The later ones start from a Standing agent,
 * begin a segment or set the rotation fields directly, and ask for position or facing at chosen
 * times.
 */
#include "engine/agent/agmove.h"

#include <gtest/gtest.h>

namespace {

TEST(AgentMoveTest, FacingCodesTurnTheDirectionOfTravel) {
    // Differs from the direction of travel (1, 0), so codes 0, 9 and 15 can be seen to keep it.
    const float cur[2] = {0, 1};
    struct Case {
        uint32_t code;
        float x, y;
    } cases[] = {
        {0, 0, 1}, {1, 1, 0}, {4, -1, 0}, {7, 0, -1}, {8, 0, 1}, {9, 0, 1}, {15, 0, 1},
        {2, 2 / std::sqrt(5.0f), -1 / std::sqrt(5.0f)}, {3, 2 / std::sqrt(5.0f), 1 / std::sqrt(5.0f)},
        {5, -std::sqrt(0.5f), -std::sqrt(0.5f)}, {6, -std::sqrt(0.5f), std::sqrt(0.5f)},
    };
    for (const Case &c : cases) {
        float out[2];
        AgentApplyFacingCode(c.code, 1, 0, cur, out);  // walking toward +x
        EXPECT_NEAR(out[0], c.x, 1e-6) << c.code;
        EXPECT_NEAR(out[1], c.y, 1e-6) << c.code;
    }
}

TEST(AgentMoveTest, CombinedRadiusOfTeammatesStrangersAndOtherKinds) {
    AgentRadii a{1, 1, 20, 10, 7, 0}, b{2, 1, 30, 15, 7, 0};
    EXPECT_FLOAT_EQ(AgentCombinedRadiusSq(a, b, 56), 20 * 20);  // 2 x min team radius
    b.teamToken = 8;
    // Different tokens, so the bounding radii and the spacing add up: 20 + 30 + 56 = 106.
    EXPECT_FLOAT_EQ(AgentCombinedRadiusSq(a, b, 56), 106 * 106);
    b.teamToken = 7;
    a.segmentAgent = 2;  // approaching a teammate keeps the full distance
    EXPECT_FLOAT_EQ(AgentCombinedRadiusSq(a, b, 56), 106 * 106);
    b.def = 4;
    // Different definitions: neither the spacing nor the equal team tokens count, which leaves 20
    // + 30.
    EXPECT_FLOAT_EQ(AgentCombinedRadiusSq(a, b, 56), 50 * 50);
    EXPECT_FALSE(AgentPointIsValid(AGENT_INVALID_POSITION));
    // One finite coordinate is enough for a point to count as valid.
    EXPECT_TRUE(AgentPointIsValid(AgentPoint{INFINITY, 3, 0, 0}));
}

}  // namespace

namespace {

const float kDims[4] = {-10000, -10000, 10000, 10000};

// The speed comes to 200 * 0.5 = 100 units per second. Fields not set here are zero, so the agent
// neither moves nor turns, and the infinite facingAngle makes the facing vector (1, 0) the source
// of the angle.
AgentMotion Standing(float x, float y) {
    AgentMotion m{};
    m.m_point = {x, y, 0, 0};
    m.m_segmentPoint = AGENT_INVALID_POSITION;
    m.maxSpeed = 200;
    m.speedFraction = 0.5f;
    m.facingAngle = INFINITY;
    m.facing[0] = 1;
    return m;
}

TEST(AgentMotionTest, StraightMoveAndTurnAtGivenTimes) {
    AgentMotion m = Standing(0, 0);
    AgentMotionStartSegment(&m, 1000, {100, 0, 0, 0}, kDims);
    // 100 units at 100 units per second take 1000 ms, counted from 1000.
    EXPECT_EQ(m.m_timeStopMovement, 2000u);
    EXPECT_FLOAT_EQ(m.velocity[0], 100);
    EXPECT_FLOAT_EQ(AgentMotionPositionAt(&m, 1500, kDims).x, 50);
    EXPECT_FLOAT_EQ(AgentMotionPositionAt(&m, 2500, kDims).x, 100);
    // Turn at 1500 toward +y: the new segment starts from where it was.
    AgentMotionStartSegment(&m, 1500, {50, 100, 0, 0}, kDims);
    // At 1500 the agent stood at (50, 0), again 100 units from its target, so it needs another
    // 1000 ms.
    EXPECT_EQ(m.m_timeStopMovement, 2500u);
    AgentPoint p = AgentMotionPositionAt(&m, 2000, kDims);
    EXPECT_FLOAT_EQ(p.x, 50);
    EXPECT_FLOAT_EQ(p.y, 50);
    // Within one unit: reached on the next millisecond without velocity.
    AgentMotion n = Standing(5, 5);
    AgentMotionStartSegment(&n, 300, {5.5f, 5.5f, 0, 0}, kDims);
    EXPECT_EQ(n.m_timeStopMovement, 301u);
    EXPECT_EQ(n.velocity[0], 0);
    // Positions are clamped to the world rectangle.
    AgentMotion c = Standing(9990, 0);
    c.velocity[0] = 100;
    c.m_timeStopMovement = 100000;
    c.m_segmentPoint = {20000, 0, 0, 0};
    // The stop time is still ahead, so the position is computed: 9990 + 100 * 5 = 10490, which is
    // cut to the edge at 10000.
    EXPECT_FLOAT_EQ(AgentMotionPositionAt(&c, 5000, kDims).x, 10000);
}

TEST(AgentMotionTest, RotationReachesItsAngleAtTheStopTime) {
    AgentMotion m = Standing(0, 0);
    // A quarter turn per second from angle 0: half of it is done at 500, and at 4000 the turn
    // counts only up to the stop time 1000.
    m.rotationRate = 1.5707963f;
    m.targetAngle = 1.5707963f;
    m.rotationStopTime = 1000;
    float f[2];
    AgentMotionFacingAt(&m, 500, f);
    EXPECT_NEAR(f[0], std::cos(0.785398f), 1e-5);
    EXPECT_NEAR(f[1], std::sin(0.785398f), 1e-5);
    AgentMotionFacingAt(&m, 4000, f);
    EXPECT_NEAR(f[0], 0, 1e-5);
    EXPECT_NEAR(f[1], 1, 1e-5);
}

}  // namespace
