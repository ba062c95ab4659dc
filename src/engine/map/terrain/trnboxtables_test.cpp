/*
 * Checks the chunk's box tables in two ways: literal values for a few boxes, and rules recomputed
 * over whole tables from parent and child numbers. The tables are globals filled during static
 * initialisation, so the tests only read them and need no order among themselves. Sizes and
 * origins are checked first because the helpers and the neighbour, triangle and curve tests build
 * on them.
 */
#include "engine/map/terrain/trnlod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Counts the steps up to box 0 through parent (b - 1) / 4: box 7 goes to 1, then 0, so its depth
// is 2.
uint32_t DepthOf(uint32_t box) {
    uint32_t depth = 0;
    while (box) {
        box = (box - 1) / 4;
        ++depth;
    }
    return depth;
}
uint32_t FirstBoxOfDepth(uint32_t depth) {
    // Sums the boxes of the shallower depths, 1 + 4 + 16 and so on: depth 2 starts at 15 / 3 = 5.
    // One past the last depth it gives the end of the table.
    return ((1u << (2 * depth)) - 1) / 3;
}
// Box of a depth at column and row of that depth's grid.
uint32_t BoxAtCell(uint32_t depth, int32_t col, int32_t row) {
    int32_t size = 32 >> depth;
    // Searches by origin instead of using the neighbour table, so the curve test does not depend
    // on it.
    for (uint32_t b = FirstBoxOfDepth(depth); b < FirstBoxOfDepth(depth + 1); ++b)
        if (s_boxOrigin[b].x == col * size && s_boxOrigin[b].y == row * size)
            return b;
    ADD_FAILURE() << "no box at " << col << ", " << row;
    return 0;
}
bool ShareAnEdge(uint32_t a, uint32_t b) {
    // Distances do not wrap here, so two boxes on opposite sides of the chunk count as apart even
    // where the neighbour table joins them.
    int32_t s = s_boxSize[a];
    int32_t dx = std::abs(s_boxOrigin[a].x - s_boxOrigin[b].x), dy = std::abs(s_boxOrigin[a].y - s_boxOrigin[b].y);
    return s_boxSize[b] == s && ((dx == s && dy == 0) || (dx == 0 && dy == s));
}

TEST(TrnBoxTables, SizesOriginsBordersAndBitSlots) {
    // First and last box of each depth, which pins both ends of every size range; the closing 1365
    // is the extra entry past the real boxes, with size 0.
    const std::pair<uint32_t, int32_t> sizes[] = {{0, 32}, {1, 16}, {4, 16},  {5, 8},   {20, 8},   {21, 4},
                                                   {84, 4}, {85, 2}, {340, 2}, {341, 1}, {1364, 1}, {1365, 0}};
    for (auto [box, size] : sizes)
        EXPECT_EQ(s_boxSize[box], size) << box;
    // Bits are left 1, right 2, top 4, bottom 8. Box 1 at the top left has 1 + 4 = 5, and box 0
    // touches all four sides for 15.
    const int32_t masks[] = {15, 5, 6, 9, 10};
    const int32_t offsets[] = {0, 0, 1024, 2048, 3072};
    for (uint32_t box = 0; box < 5; ++box) {
        EXPECT_EQ(s_boxBorderMask[box], masks[box]) << box;
        EXPECT_EQ(s_boxTriBitOffset[box], offsets[box]) << box;
    }
    // The last box takes the last child slot at each depth: 3072 + 768 + 192 + 48 + 12 = 4092,
    // leaving exactly its own 4 bits below 4096.
    EXPECT_EQ(s_boxTriBitOffset[1364], 4092);

    for (uint32_t b = 1; b < TRN_BOXES; ++b) {
        uint32_t parent = (b - 1) / 4, k = (b - 1) % 4;
        int32_t size = s_boxSize[b];
        ASSERT_EQ(size * 2, s_boxSize[parent]) << b;
        ASSERT_EQ(s_boxOrigin[b].x, s_boxOrigin[parent].x + int32_t(k & 1) * size) << b;
        ASSERT_EQ(s_boxOrigin[b].y, s_boxOrigin[parent].y + int32_t(k >> 1) * size) << b;
        // The children's bit slots tile their parent's slot in order.
        ASSERT_EQ(s_boxTriBitOffset[b], s_boxTriBitOffset[parent] + int32_t(k) * 4 * size * size) << b;
        ASSERT_LE(s_boxTriBitOffset[b] + 4 * size * size, 4096) << b;
        TrnPoint o = s_boxOrigin[b];
        const int32_t onBorder[4] = {o.x == 0, o.x + size == 32, o.y == 0, o.y + size == 32};
        int32_t mask = 0;
        for (uint32_t d = 0; d < DIRECTIONS; ++d) {
            ASSERT_EQ(s_boxOnBorder[d][b], onBorder[d]) << b;
            mask |= onBorder[d] << d;
        }
        ASSERT_EQ(s_boxBorderMask[b], mask) << b;
    }
}

TEST(TrnBoxTables, NeighboursWrapAroundTheChunk) {
    // Box 1 already lies on the left border, so its left neighbour wraps to box 2. Box 5 at (0, 0)
    // wraps to box 10 at (24, 0) on the left and to box 15 at (0, 24) at the top.
    EXPECT_EQ(s_boxNeighbor[0][1], 2);
    EXPECT_EQ(s_boxNeighbor[0][5], 10);
    EXPECT_EQ(s_boxNeighbor[2][5], 15);
    for (uint32_t d = 0; d < DIRECTIONS; ++d)
        EXPECT_EQ(s_boxNeighbor[d][0], 0);
    const int32_t step[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (uint32_t b = 1; b < TRN_BOXES; ++b) {
        int32_t size = s_boxSize[b];
        for (uint32_t d = 0; d < DIRECTIONS; ++d) {
            int32_t n = s_boxNeighbor[d][b];
            ASSERT_EQ(s_boxSize[n], size) << b;
            // Directions come in opposite pairs, 0 with 1 and 2 with 3, so d ^ 1 must lead back to
            // b.
            ASSERT_EQ(s_boxNeighbor[d ^ 1][n], int32_t(b)) << b;
            // Adding 32 before the remainder keeps it from going negative: 0 - 8 + 32 gives 24.
            ASSERT_EQ(s_boxOrigin[n].x, (s_boxOrigin[b].x + step[d][0] * size + 32) % 32) << b;
            ASSERT_EQ(s_boxOrigin[n].y, (s_boxOrigin[b].y + step[d][1] * size + 32) % 32) << b;
        }
    }
}

TEST(TrnBoxTables, TrianglePairsTileTheirBox) {
    const int32_t pairs[5][2] = {{0, 1}, {7, 8}, {9, 10}, {6, 13}, {12, 11}};
    for (uint32_t b = 0; b < 5; ++b) {
        EXPECT_EQ(s_boxTriPair[b][0], pairs[b][0]) << b;
        EXPECT_EQ(s_boxTriPair[b][1], pairs[b][1]) << b;
    }
    for (uint32_t b = 0; b < TRN_BOXES; ++b) {
        // Triangles halve twice for each box split, so a box at depth d pairs with triangles of
        // level 2d. Depth 1 uses level 2, numbers 6 to 13, two for each of its four boxes.
        uint32_t level = 2 * DepthOf(b);
        TrnPoint o = s_boxOrigin[b];
        int32_t s = s_boxSize[b];
        // Children 0 and 3 are cut from top left to bottom right, children 1 and 2 the other way.
        // Box 0 has no sibling position and is cut like 1 and 2.
        bool mainDiagonal = b && ((b - 1) % 4 == 0 || (b - 1) % 4 == 3);
        for (uint32_t i = 0; i < 2; ++i) {
            int32_t t = s_boxTriPair[b][i];
            ASSERT_TRUE(uint32_t(t) >= (2u << level) - 2 && uint32_t(t) < (4u << level) - 2) << b;
            ASSERT_EQ(s_triSpan[t], s) << b;
            ASSERT_TRUE(s_triSquareOrigin[t].x == o.x && s_triSquareOrigin[t].y == o.y) << b;
            // Which box edges the triangle's legs lie on.
            bool left = false, right = false, top = false, bottom = false;
            const TrnTriVerts &tv = s_triVerts[t];
            for (int32_t v : {tv.first, tv.second}) {
                TrnPoint a = s_vertCoords[tv.apex], p = s_vertCoords[v];
                // A leg whose ends share x is vertical and lies on the left or right edge;
                // otherwise it is horizontal, on the top or bottom.
                if (a.x == p.x) {
                    (a.x == o.x ? left : right) = true;
                } else {
                    (a.y == o.y ? top : bottom) = true;
                }
            }
            ASSERT_EQ(left, i == 0) << b;
            ASSERT_EQ(right, i == 1) << b;
            ASSERT_EQ(bottom, (i == 0) == mainDiagonal) << b;
            ASSERT_EQ(top, (i == 1) == mainDiagonal) << b;
        }
        // The two halves meet along their long side, so each box's pair must also be base
        // neighbours.
        ASSERT_EQ(s_triBaseNeighbor[s_boxTriPair[b][0]], s_boxTriPair[b][1]) << b;
    }
}

TEST(TrnBoxTables, CurveOrderAtTheFirstTwoDepths) {
    std::vector<uint32_t> depth1;
    // Starts at box 0's first child and follows the successor links for the other three.
    for (uint32_t b = 1 + s_boxCurveFirst[0], i = 0; i < 4; ++i, b = uint32_t(s_boxCurveNext[b]))
        depth1.push_back(b);
    EXPECT_EQ(depth1, (std::vector<uint32_t>{1, 2, 4, 3}));

    // Column and row at depth 2, in drawing order. Each run of four stays in one quadrant, and the
    // quadrants follow the depth 1 order 1, 2, 4, 3.
    const int32_t cells[16][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}, {3, 0}, {3, 1},
                                  {3, 2}, {3, 3}, {2, 3}, {2, 2}, {1, 2}, {1, 3}, {0, 3}, {0, 2}};
    uint32_t b = BoxAtCell(2, 0, 1);
    for (const auto &cell : cells) {
        EXPECT_EQ(b, BoxAtCell(2, cell[0], cell[1])) << cell[0] << ", " << cell[1];
        b = uint32_t(s_boxCurveNext[b]);
    }
    EXPECT_EQ(b, BoxAtCell(2, 0, 1));  // closed
    EXPECT_EQ(s_boxCurveNext[0], 0);
}

// Every depth: one closed loop through all boxes of that size, each step to
// an edge neighbour, and each box's children consecutive from its first.
TEST(TrnBoxTables, CurveIsClosedAdjacentAndRefinesItsParents) {
    for (uint32_t depth = 1; depth < 6; ++depth) {
        uint32_t first = FirstBoxOfDepth(depth), end = FirstBoxOfDepth(depth + 1);
        // No repeats in end - first steps, followed by a return to the start, proves a single loop
        // through the whole depth; two shorter loops would fail.
        std::vector<bool> seen(TRN_BOXES);
        uint32_t b = first;
        for (uint32_t i = 0; i < end - first; ++i) {
            ASSERT_FALSE(seen[b]) << b;
            seen[b] = true;
            uint32_t next = uint32_t(s_boxCurveNext[b]);
            ASSERT_TRUE(next >= first && next < end) << b;
            ASSERT_TRUE(ShareAnEdge(b, next)) << b << " -> " << next;
            b = next;
        }
        EXPECT_EQ(b, first) << depth;
    }
    for (uint32_t p = 0; p < TRN_SPLITTABLE_BOXES; ++p) {
        ASSERT_LE(s_boxCurveFirst[p], 2) << p;
        // For box 1 the first child position is 2, so the walk starts at 4 + 1 + 2 = 7.
        uint32_t mask = 0, b = 4 * p + 1 + s_boxCurveFirst[p];
        for (uint32_t i = 0; i < 4; ++i, b = uint32_t(s_boxCurveNext[b])) {
            ASSERT_EQ((b - 1) / 4, p) << p;
            mask |= 1u << ((b - 1) % 4);
        }
        // All four bits set means that each child was visited once, with no other box in between.
        ASSERT_EQ(mask, 15u) << p;
        // The walk leaves the last child for the first child of the parent's successor.
        uint32_t nextParent = uint32_t(s_boxCurveNext[p]);
        ASSERT_EQ(b, 4 * nextParent + 1 + s_boxCurveFirst[nextParent]) << p;
    }
}

TEST(TrnBoxTables, EdgeOfTrianglePerSiblingPosition) {
    const uint32_t edges[4][2] = {
        {EDGE_LEFT, EDGE_TOP}, {EDGE_TOP, EDGE_RIGHT}, {EDGE_BOTTOM, EDGE_LEFT}, {EDGE_RIGHT, EDGE_BOTTOM}};
    for (uint32_t position = 0; position < 4; ++position) {
        for (uint32_t odd = 0; odd < 2; ++odd) {
            // Indexed by twice the sibling position plus the triangle's low bit, so position 2
            // with an odd triangle reads entry 5, the left edge.
            uint32_t edge = s_edgeOfTriangle[2 * position + odd];
            EXPECT_EQ(edge, edges[position][odd]);
            // The low nibble is the box border bit, the high bit the axis.
            EXPECT_EQ(edge & 0x30, (edge & 3) ? uint32_t(EDGE_VERTICAL) : uint32_t(EDGE_HORIZONTAL));
        }
    }
}

}  // namespace
