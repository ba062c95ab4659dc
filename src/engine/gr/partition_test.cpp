#include "engine/gr/partition.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Range = std::array<uint32_t, 4>;

// One side of a cell with chunkTilesXy 16.
constexpr float S = 16 * PARTITION_TILE_SIZE;

class PartitionTest : public ::testing::Test {
protected:
    void SetUp() override { PartitionInit(&part); }
    void TearDown() override {
        PartitionClear(&part);
        PartitionFree(&part);
    }
    // 3 x 2 cells: columns from x = 0, rows from y = 2S downwards.
    void MakeGrid() { PartitionCreate(&part, {0, 0, 3 * S, 2 * S}, 16); }
    // (column, row) of each tag of the cell, in cell order, by object.
    std::vector<void *> CellObjects(uint32_t column, uint32_t row) {
        std::vector<void *> out;
        for (PartitionTag *t = part.m_cells[row * part.m_dims[0] + column].head; t; t = t->cellNext)
            out.push_back(t->entry->object);
        return out;
    }
    std::vector<std::pair<int, int>> Tags(const PartitionEntry &e) {
        std::vector<std::pair<int, int>> out;
        for (PartitionTag *t = e.head; t; t = t->objNext)
            out.emplace_back(t->column, t->row);
        return out;
    }
    IPartition part;
};

TEST_F(PartitionTest, LayoutRoundsTheDimsAndLaysCellsFromTheTopRow) {
    PartitionCreate(&part, {0, 0, 3200, 1600}, 16);
    EXPECT_EQ(part.m_dims[0], 2u);
    EXPECT_EQ(part.m_dims[1], 1u);
    MakeGrid();
    ASSERT_EQ(part.m_cells.size(), 6u);
    const PartitionRect &r = part.m_cells[1 * 3 + 2].rect;  // column 2, row 1
    EXPECT_EQ(r.minX, 2 * S);
    EXPECT_EQ(r.maxX, 3 * S);
    EXPECT_EQ(r.minY, 0);
    EXPECT_EQ(r.maxY, S);
}

TEST_F(PartitionTest, CellRanges) {
    MakeGrid();
    struct Case {
        PartitionRect rect;
        Range want;
    } cases[] = {
        {{10, S + 10, 20, S + 20}, {0, 0, 1, 1}},                  // top left cell
        {{S, 0, 2 * S, S}, {1, 1, 2, 2}},                          // edges on borders stay inside
        {{-100, -100, 10 * S, 10 * S}, {0, 0, 3, 2}},              // clipped to the world
        {{4 * S, 0, 5 * S, S}, {0, 0, 0, 0}},                      // outside: all zero
        {{10, 10, 10, 20}, {0, 0, 0, 0}},                          // empty
    };
    for (const Case &c : cases) {
        Range got;
        PartitionGetCellRange(&part, got.data(), c.rect);
        EXPECT_EQ(got, c.want) << c.rect.minX << "," << c.rect.minY;
    }
}

TEST_F(PartitionTest, RangesOfAWorldThatIsNotWholeCellsStayInsideTheGrid) {
    // 3200 wide rounds to 2 cells of 1536: the last 128 units lie past the
    // grid and must not address a third column or a second row.
    PartitionCreate(&part, {0, 0, 3200, 1600}, 16);
    Range got;
    PartitionGetCellRange(&part, got.data(), {3000, 10, 3200, 1600});
    EXPECT_EQ(got, (Range{1, 0, 2, 1}));
    PartitionEntry e;
    e.object = &e;
    PartitionInsertRect(&part, &e, {3000, 10, 3200, 1600});
    EXPECT_EQ(Tags(e), (std::vector<std::pair<int, int>>{{1, 0}}));
    // Wholly in the strip past the last column: nothing is filed.
    PartitionInsertRect(&part, &e, {3100, 10, 3200, 1600});
    EXPECT_TRUE(Tags(e).empty());
}

TEST_F(PartitionTest, MovesTouchOnlyCellsThatEnterOrLeave) {
    MakeGrid();
    PartitionEntry a, b;
    a.object = &a;
    b.object = &b;
    PartitionInsertRect(&part, &b, {S + 1, S + 1, S + 2, S + 2});  // cell (1, 0)
    PartitionInsertRect(&part, &a, {1, S + 1, 2 * S - 1, 2 * S - 1});  // (0, 0) and (1, 0)
    EXPECT_EQ(Tags(a), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(CellObjects(1, 0), (std::vector<void *>{&b, &a}));
    a.stamp = 7;

    // Same cells: nothing changes, the stamp survives.
    PartitionInsertCircle(&part, &a, S, S + S / 2, 10);
    EXPECT_EQ(Tags(a), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(a.stamp, 7u);

    // Overlapping move: (1, 0) keeps its tag (and its place after b), (0, 0)
    // leaves, (2, 0) enters.
    PartitionInsertRect(&part, &a, {S + 1, S + 1, 3 * S - 1, 2 * S - 1});
    EXPECT_EQ(Tags(a), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
    EXPECT_TRUE(CellObjects(0, 0).empty());
    EXPECT_EQ(CellObjects(1, 0), (std::vector<void *>{&b, &a}));
    EXPECT_EQ((Range{a.range[0], a.range[1], a.range[2], a.range[3]}), (Range{1, 0, 3, 1}));

    // Disjoint move, then a circle of radius 0 unfiles it.
    PartitionInsertRect(&part, &a, {1, 1, 2, 2});
    EXPECT_EQ(Tags(a), (std::vector<std::pair<int, int>>{{0, 1}}));
    PartitionInsertCircle(&part, &a, 5, 5, 0);
    EXPECT_TRUE(Tags(a).empty());
    EXPECT_EQ(a.stamp, 0xFFFFFFFFu);
    EXPECT_EQ(a.range[2], 0);
    EXPECT_EQ(CellObjects(0, 1), std::vector<void *>{});
    PartitionRemove(&part, &b);
}

TEST_F(PartitionTest, QueryListsNonEmptyCellsRowByRow) {
    MakeGrid();
    PartitionEntry a, b;
    PartitionInsertRect(&part, &a, {2 * S + 1, 1, 2 * S + 2, 2});  // (2, 1)
    PartitionInsertRect(&part, &b, {1, S + 1, 2, S + 2});          // (0, 0)
    const Range all = {0, 0, 200, 200};
    PartitionQueryCells(&part, all.data());
    EXPECT_EQ(part.m_results, (std::vector<PartitionCell *>{&part.m_cells[0], &part.m_cells[5]}));
    const Range outside = {5, 5, 9, 9};
    PartitionQueryCells(&part, outside.data());
    EXPECT_TRUE(part.m_results.empty());

    // Clearing resets every filed object; recreating keeps working.
    a.stamp = 3;
    PartitionClear(&part);
    EXPECT_EQ(a.head, nullptr);
    EXPECT_EQ(a.stamp, 0xFFFFFFFFu);
    PartitionQueryCells(&part, all.data());
    EXPECT_TRUE(part.m_results.empty());
}

TEST_F(PartitionTest, ClearBeforeCreateDoesNothing) {
    PartitionClear(&part);
    EXPECT_EQ(part.m_created, 0u);
}

TEST(PartitionWindowTest, RebasesAroundTheOrigin) {
    const Range range = {35, 40, 37, 41};
    const int32_t origin[2] = {2, 3};
    Range out;
    PartitionCellRangeToWindow(range.data(), origin, 0, out.data());
    // 35 = block 2 + 3, 40 = block 2 + 8: blocks move to 12 + (2 - 2), 12 + (2 - 3).
    EXPECT_EQ(out, (Range{12 * 16 + 3, 11 * 16 + 8, 12 * 16 + 5, 11 * 16 + 9}));
    const int32_t far[2] = {100, 100};
    PartitionCellRangeToWindow(range.data(), far, 0, out.data());
    EXPECT_EQ(out, (Range{0, 0, 2, 1}));
}

}  // namespace
