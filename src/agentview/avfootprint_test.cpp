#include "agentview/avfootprint.h"

#include <gtest/gtest.h>

#include "engine/map/testsupport/mapdefaulttest.h"

namespace {

TEST(AvFootprintTest, GroundAndTerrainPointsOfTheFlatDefaultMap) {
    MapTestLoadDefault();
    const MathVec3 ground = AvGroundPoint(1000, 2000, 0);
    EXPECT_EQ(ground.x, 1000);
    EXPECT_EQ(ground.y, 2000);
    EXPECT_EQ(ground.z, -100);
    // Just above the terrain: heights grow downwards.
    EXPECT_EQ(AvTerrainPoint(1000, 2000).z, -101);
    MapTestUnload();
}

}  // namespace
