#include "engine/map/terrain/trnlod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

uint32_t LevelFirst(uint32_t level) {
    return (2u << level) - 2;
}
uint32_t LevelOf(uint32_t t) {
    uint32_t level = 0;
    while (LevelFirst(level + 1) <= t)
        ++level;
    return level;
}
TrnPoint At(int32_t vertex) {
    return s_vertCoords[vertex];
}
bool SamePoint(TrnPoint a, TrnPoint b) {
    return a.x == b.x && a.y == b.y;
}

TEST(TrnTable, FirstVerticesAndTriangles) {
    const TrnPoint verts[] = {{0, 32}, {0, 0},   {32, 0}, {32, 32}, {16, 16}, {0, 16}, {16, 0}, {32, 16}, {16, 32},
                              {8, 24}, {8, 8},   {24, 8}, {24, 24}, {0, 24},  {8, 16}, {0, 8},  {8, 0}};
    for (int32_t v = 0; v < int32_t(std::size(verts)); ++v) {
        EXPECT_TRUE(SamePoint(At(v), verts[v])) << v;
        EXPECT_EQ(s_vertIndex[33 * verts[v].y + verts[v].x], v);
    }
    struct Case {
        uint32_t t;
        TrnTriVerts verts;
    } cases[] = {{0, {1, 2, 0}}, {1, {3, 0, 2}}, {2, {4, 0, 1}}, {3, {4, 1, 2}}, {6, {5, 4, 0}}, {7, {5, 1, 4}}};
    for (const Case &c : cases) {
        EXPECT_EQ(s_triVerts[c.t].apex, c.verts.apex) << c.t;
        EXPECT_EQ(s_triVerts[c.t].first, c.verts.first) << c.t;
        EXPECT_EQ(s_triVerts[c.t].second, c.verts.second) << c.t;
    }
    // The index table is the exact inverse of the coordinates.
    for (int32_t v = 0; v < int32_t(TRN_VERTICES); ++v)
        ASSERT_EQ(s_vertIndex[33 * At(v).y + At(v).x], v);
}

// Apex, first, second run clockwise with y pointing north (local y flipped);
// the triangles of every level tile the chunk (twice 1024 cells of area).
TEST(TrnTable, EveryTriangleIsClockwiseAndEachLevelTilesTheChunk) {
    for (uint32_t level = 0; level < 11; ++level) {
        int64_t doubleArea = 0;
        for (uint32_t t = LevelFirst(level); t < LevelFirst(level + 1); ++t) {
            TrnPoint a = At(s_triVerts[t].apex), f = At(s_triVerts[t].first), s = At(s_triVerts[t].second);
            int64_t cross = int64_t(f.x - a.x) * -(s.y - a.y) - int64_t(-(f.y - a.y)) * (s.x - a.x);
            ASSERT_LT(cross, 0) << t;
            doubleArea -= cross;
            // A right isosceles triangle with its right angle at the apex.
            int32_t leg1 = (f.x - a.x) * (f.x - a.x) + (f.y - a.y) * (f.y - a.y);
            int32_t leg2 = (s.x - a.x) * (s.x - a.x) + (s.y - a.y) * (s.y - a.y);
            ASSERT_EQ(leg1, leg2) << t;
            ASSERT_EQ((f.x - a.x) * (s.x - a.x) + (f.y - a.y) * (s.y - a.y), 0) << t;
        }
        EXPECT_EQ(doubleArea, 2 * 32 * 32) << level;
    }
}

// The vertices of levels 0..L are exactly the numbers below some n(L): a
// mesh of those levels draws with a prefix of the vertex list.
TEST(TrnTable, VertexNumbersArePrefixesByLevel) {
    std::set<int32_t> used;
    uint32_t previous = 0;
    for (uint32_t level = 0; level < 11; ++level) {
        for (uint32_t t = LevelFirst(level); t < LevelFirst(level + 1); ++t)
            used.insert({s_triVerts[t].apex, s_triVerts[t].first, s_triVerts[t].second});
        EXPECT_EQ(*used.begin(), 0) << level;
        EXPECT_EQ(uint32_t(*used.rbegin()) + 1, used.size()) << level;
        EXPECT_GT(used.size(), previous) << level;
        previous = uint32_t(used.size());
    }
    EXPECT_EQ(previous, TRN_VERTICES);
}

// The first 4s² − 2 triangles are the tree of a box of side s: their corners
// lie on that box's grid of s + 1 samples.
TEST(TrnTable, TreePrefixesScaleToSmallerBoxes) {
    for (int32_t s = 1; s <= 32; s *= 2) {
        int32_t step = 32 / s;
        for (uint32_t t = 0; t < uint32_t(4 * s * s - 2); ++t)
            for (int32_t v : {s_triVerts[t].apex, s_triVerts[t].first, s_triVerts[t].second})
                ASSERT_TRUE(At(v).x % step == 0 && At(v).y % step == 0) << s << " " << t;
        if (s < 32) {
            EXPECT_NE(At(s_triVerts[4 * s * s - 2].apex).x % step, 0) << s;
        }
    }
}

TEST(TrnTable, BaseNeighboursShareTheHypotenuseAcrossChunkBorders) {
    const std::pair<uint32_t, int32_t> cases[] = {{0, 1}, {1, 0}, {2, 4},  {4, 2}, {3, 5},
                                                  {5, 3}, {6, 13}, {13, 6}, {7, 8}, {8, 7}};
    for (auto [t, n] : cases)
        EXPECT_EQ(s_triBaseNeighbor[t], n) << t;
    for (uint32_t t = 0; t < TRN_TRIANGLES; ++t) {
        int32_t n = s_triBaseNeighbor[t];
        ASSERT_TRUE(n >= 0 && n < int32_t(TRN_TRIANGLES) && uint32_t(n) != t) << t;
        ASSERT_EQ(s_triBaseNeighbor[n], int32_t(t));
        ASSERT_EQ(LevelOf(uint32_t(n)), LevelOf(t));
        // Same hypotenuse, reversed, after at most one shift by the chunk side.
        TrnPoint f = At(s_triVerts[t].first), s = At(s_triVerts[t].second);
        TrnPoint nf = At(s_triVerts[n].first), ns = At(s_triVerts[n].second);
        int32_t dx = nf.x - s.x, dy = nf.y - s.y;
        ASSERT_TRUE((dx == 0 || dx == 32 || dx == -32) && (dy == 0 || dy == 32 || dy == -32)) << t;
        ASSERT_TRUE(ns.x - f.x == dx && ns.y - f.y == dy) << t;
        // A shift happens only for a hypotenuse on the chunk border.
        if (dx || dy) {
            ASSERT_TRUE(s_triOnBorder[t]) << t;
        }
    }
}

TEST(TrnTable, OrientationBorderSpanAndSquare) {
    struct Case {
        uint32_t t;
        uint8_t orientation, onBorder;
        int32_t span;
        TrnPoint square;
    } cases[] = {
        {0, 0, 1, 32, {0, 0}},    {1, 1, 1, 32, {0, 0}},   {2, 4, 1, 32, {0, 0}}, {3, 5, 1, 32, {0, 0}},
        {4, 6, 1, 32, {0, 0}},    {5, 7, 1, 32, {0, 0}},   {6, 0, 1, 16, {0, 16}}, {11, 3, 1, 16, {16, 16}},
        {14, 4, 1, 16, {0, 16}},  {15, 5, 0, 16, {0, 16}}, {30, 0, 1, 8, {0, 24}}, {32, 3, 0, 8, {0, 16}},
        {33, 0, 0, 8, {8, 16}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(s_triOrientation[c.t], c.orientation) << c.t;
        EXPECT_EQ(s_triOnBorder[c.t], c.onBorder) << c.t;
        EXPECT_EQ(s_triSpan[c.t], c.span) << c.t;
        EXPECT_TRUE(SamePoint(s_triSquareOrigin[c.t], c.square)) << c.t;
    }
    const int32_t spans[11] = {32, 32, 16, 16, 8, 8, 4, 4, 2, 2, 1};
    for (uint32_t t = 0; t < TRN_TRIANGLES; ++t) {
        uint32_t level = LevelOf(t);
        // Even levels have a diagonal hypotenuse, odd levels an axis one.
        ASSERT_EQ(s_triOrientation[t] < 4, level % 2 == 0) << t;
        ASSERT_EQ(s_triSpan[t], spans[level]) << t;
        TrnPoint o = s_triSquareOrigin[t];
        int32_t span = s_triSpan[t];
        ASSERT_TRUE(o.x % span == 0 && o.y % span == 0) << t;
        for (int32_t v : {s_triVerts[t].apex, s_triVerts[t].first, s_triVerts[t].second})
            ASSERT_TRUE(At(v).x >= o.x && At(v).x <= o.x + span && At(v).y >= o.y && At(v).y <= o.y + span) << t;
    }
    EXPECT_EQ(s_triOnBorder[4094] | s_triOnBorder[4095] | s_triOrientation[4094] | s_triOrientation[4095], 0);
}

TEST(TrnTable, Reciprocals) {
    const uint32_t cases[][3] = {{1, 256, 65536}, {2, 128, 32768}, {3, 85, 21845}, {100, 2, 655}, {255, 1, 257}};
    for (const auto &c : cases) {
        EXPECT_EQ(s_reciprocal8[c[0]], c[1]);
        EXPECT_EQ(s_reciprocal16[c[0]], c[2]);
    }
}

}  // namespace
