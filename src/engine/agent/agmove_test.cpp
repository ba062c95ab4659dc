#include "engine/agent/agmove.h"

#include <gtest/gtest.h>

namespace {

TEST(AgentMoveTest, FacingCodesTurnTheDirectionOfTravel) {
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
    EXPECT_FLOAT_EQ(AgentCombinedRadiusSq(a, b, 56), 106 * 106);
    b.teamToken = 7;
    a.segmentAgent = 2;  // approaching a teammate keeps the full distance
    EXPECT_FLOAT_EQ(AgentCombinedRadiusSq(a, b, 56), 106 * 106);
    b.def = 4;
    EXPECT_FLOAT_EQ(AgentCombinedRadiusSq(a, b, 56), 50 * 50);
    EXPECT_FALSE(AgentPointIsValid(AGENT_INVALID_POSITION));
    EXPECT_TRUE(AgentPointIsValid(AgentPoint{INFINITY, 3, 0, 0}));
}

}  // namespace
