/*
 * Checks the agent map on a block of five by five cells, which spans -4096 to 6144 on both axes.
 * The fixture sets those dimensions before each test and destroys the map after it. Agents go in
 * through AgentMapMove, cells come out through AgentMapGather, and Ids turns the gathered bit set
 * into a list that can be compared.
 */
#include "engine/agent/agmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> Ids(const AgentBitSet &set) {
    std::vector<uint32_t> ids;
    for (uint32_t id = AgentBitSetNext(&set, 0); id != UINT32_MAX; id = AgentBitSetNext(&set, id + 1))
        ids.push_back(id);
    return ids;
}

class AgentMapTest : public ::testing::Test {
protected:
    void SetUp() override { AgentMapSetDims(&map, {-2, -2, 3, 3}); }
    void TearDown() override { AgentMapDestroy(&map); }
    AgentMap map;
    AgentBitSet result{64};
};

TEST_F(AgentMapTest, RectangleForPointAndRadius) {
    AgentCellRect r = AgentMapRectFor(0, 0, 10);
    EXPECT_EQ(r, (AgentCellRect{-1, -1, 1, 1}));
    AgentMapClamp(&map, &r);
    EXPECT_EQ(r, (AgentCellRect{-1, -1, 1, 1}));
    // 100000 / 2048 is about 48.8, far past the exclusive edge 3, so both x ends clamp to 3; both
    // y ends clamp to -2 the same way.
    AgentCellRect far = AgentMapRectFor(100000, -100000, 10);
    AgentMapClamp(&map, &far);
    EXPECT_EQ(far, (AgentCellRect{3, -2, 3, -2}));  // clamped to an empty edge
}

TEST_F(AgentMapTest, MoveSetsAndClearsBitsAndGatherUnitesCells) {
    AgentCellRect a{0, 0, 0, 0}, b{0, 0, 0, 0}, c{0, 0, 0, 0};
    EXPECT_TRUE(AgentMapMove(&map, 0, 3, &a, AgentMapRectFor(100, 100, 10)));
    // 3000 / 2048 is about 1.5, so this is cell (1, 1). Id 70 is bit 6 of word 2, which makes the
    // cell three words long.
    EXPECT_TRUE(AgentMapMove(&map, 0, 70, &b, AgentMapRectFor(3000, 3000, 10)));
    EXPECT_TRUE(AgentMapMove(&map, 1, 9, &c, AgentMapRectFor(100, 100, 10)));
    // Same rectangle again: nothing changes.
    EXPECT_FALSE(AgentMapMove(&map, 0, 3, &a, AgentMapRectFor(120, 90, 10)));

    AgentMapGather(&map, &result, 0, {0, 0, 1, 1});
    EXPECT_EQ(Ids(result), (std::vector<uint32_t>{3}));
    AgentMapGather(&map, &result, 0, {0, 0, 2, 2});
    EXPECT_EQ(Ids(result), (std::vector<uint32_t>{3, 70}));
    AgentMapGather(&map, &result, 0, {-2, -2, 0, 0});
    EXPECT_TRUE(Ids(result).empty());
    AgentMapGather(&map, &result, 1, {-2, -2, 3, 3});
    EXPECT_EQ(Ids(result), (std::vector<uint32_t>{9}));
    // The rectangle is empty because x0 equals x1, yet the gather must still clear the id left by
    // the call before.
    AgentMapGather(&map, &result, 0, {1, 1, 1, 2});
    EXPECT_TRUE(Ids(result).empty());

    // Moving id 70 away trims the trailing words of the cells it left.
    EXPECT_TRUE(AgentMapMove(&map, 0, 70, &b, {0, 0, 0, 0}));
    AgentMapGather(&map, &result, 0, {-2, -2, 3, 3});
    EXPECT_EQ(Ids(result), (std::vector<uint32_t>{3}));
    EXPECT_EQ(result.Count(), 1u);
}

TEST_F(AgentMapTest, ShrinkingDimsDropsCellsPastTheCount) {
    AgentCellRect a{0, 0, 0, 0};
    AgentMapMove(&map, 0, 1, &a, {2, 2, 3, 3});  // the last cell
    AgentMapSetDims(&map, {-2, -2, 1, 1});
    // Three by three cells remain of 25, so the last cell goes and agent 1 with it.
    EXPECT_EQ(map.m_cells[0].size(), 9u);
    AgentMapGather(&map, &result, 0, {-2, -2, 1, 1});
    EXPECT_TRUE(Ids(result).empty());
}

TEST_F(AgentMapTest, AreaCheckAndUnorderedRectangleAsserts) {
    // 6144 is the upper edge itself, 3 * 2048, and still counts as inside.
    EXPECT_TRUE(AgentMapContains(&map, -4096, 6144));
    EXPECT_FALSE(AgentMapContains(&map, -4097, 0));
    AgentCellRect bad{1, 0, 0, 1};
    EXPECT_DEATH(AgentMapClamp(&map, &bad), "rect->x1 >= rect->x0");
}

}  // namespace
