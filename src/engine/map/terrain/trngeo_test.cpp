#include "engine/map/terrain/trnint.h"

#include "engine/map/terrain/testsupport/trnquerytest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr uint32_t SIDE = 33;

uint32_t BoxAt(uint32_t x, uint32_t y, uint32_t size) {
    for (uint32_t k = 0; k < TRN_SPLITTABLE_BOXES; ++k)
        if (uint32_t(s_boxOrigin[k].x) == x && uint32_t(s_boxOrigin[k].y) == y && uint32_t(s_boxSize[k]) == size)
            return k;
    ADD_FAILURE() << "no box " << x << "," << y << " of " << size;
    return 0;
}

TEST(TrnGeo, FlatChunkIsSmoothAndPeaksAtEachBoxOrigin) {
    TrnQueryTestTerrain t(64, 64, [](uint32_t, uint32_t) { return -100.0f; });
    TrnChunk *chunk = t.BuildChunk(1, 1);
    for (uint32_t k = 0; k < TRN_SPLITTABLE_BOXES; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(chunk->m_errorField[k], 0);
        EXPECT_EQ(chunk->m_peakField[k], s_vertIndex[s_boxOrigin[k].y * SIDE + s_boxOrigin[k].x]);
    }
    EXPECT_EQ(chunk->zRange[0], -100.0f);
    EXPECT_EQ(chunk->zRange[1], -100.0f);
}

TEST(TrnGeo, BoxErrorGrowsWithTheDepthOfAPitAndShrinksWithTheBox) {
    // Sample (5, 5) of chunk (1, 0) lies 960 units below its neighbours.
    TrnQueryTestTerrain t(64, 32, [](uint32_t x, uint32_t y) { return x == 37 && y == 5 ? 960.0f : 0.0f; });
    TrnChunk *chunk = t.BuildChunk(1, 0);
    struct Case {
        uint32_t x, y, size;
        int expected;  // 4 · 960 / (size + 1)², before the limit
    } cases[] = {
        {4, 4, 2, 255},  // 427 before the limit
        {4, 4, 4, 154},
        {0, 0, 8, 47},
        {0, 0, 16, 13},
        {0, 0, 32, 4},
        {6, 4, 2, 0},  // the pit is outside
        {8, 0, 8, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " size " << c.size);
        // The reciprocal is a table approximation: within one step.
        EXPECT_NEAR(chunk->m_errorField[BoxAt(c.x, c.y, c.size)], c.expected, 1);
    }
    EXPECT_EQ(chunk->m_errorField[BoxAt(4, 4, 2)], 255);
}

TEST(TrnGeo, PeaksAreTheHighestSampleOfEveryBoxAndTheChunkKeepsItsRange) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> h(-40, 40);
    // Coarse steps make ties: the first sample in row order wins them.
    TrnQueryTestTerrain t(64, 64, [&](uint32_t, uint32_t) { return float(h(rng) * 10); });
    TrnChunk *chunk = t.BuildChunk(1, 1);
    float largest = -INFINITY, smallest = INFINITY;
    for (uint32_t k = 0; k < TRN_SPLITTABLE_BOXES; ++k) {
        const uint32_t bx = uint32_t(s_boxOrigin[k].x), by = uint32_t(s_boxOrigin[k].y), e = uint32_t(s_boxSize[k]);
        uint32_t best = 0;
        float bestZ = INFINITY;
        for (uint32_t j = 0; j <= e; ++j)
            for (uint32_t i = 0; i <= e; ++i) {
                const float z = t.Height(32 + bx + i, 32 + by + j);
                largest = std::max(largest, z);
                smallest = std::min(smallest, z);
                if (z < bestZ) {
                    bestZ = z;
                    best = uint32_t(s_vertIndex[(by + j) * SIDE + bx + i]);
                }
            }
        // A coarser box may pick a child whose peak ties with an earlier
        // sample: the height is what matters, and for 2-cell boxes the
        // sample too.
        const TrnPoint &p = s_vertCoords[chunk->m_peakField[k]];
        EXPECT_EQ(t.Height(32 + uint32_t(p.x), 32 + uint32_t(p.y)), bestZ) << k;
        if (e == 2) {
            EXPECT_EQ(chunk->m_peakField[k], best) << k;
        }
    }
    EXPECT_EQ(chunk->zRange[0], largest);
    EXPECT_EQ(chunk->zRange[1], smallest);
}

TEST(TrnGeo, StagedVerticesFollowTheProgressiveOrder) {
    // A plane rising 10 units a column toward the east (z falls), with the
    // terrain's east edge inside the chunk at column 32.
    TrnQueryTestTerrain t(64, 32, [](uint32_t x, uint32_t y) { return -10.0f * float(x) + float(y); }, 0, 1000,
                          5000);
    TrnChunk *chunk = TrnChunkMgrGetOrCreate(&t.terrain->chunks, 1, 0);
    TrnChunkSetPosition(chunk, 1, 0, t.terrain->worldRect);
    TrnGeoStageVertices(&t.terrain->update, t.terrain, chunk);
    const auto *v = reinterpret_cast<const TrnVertex *>(t.terrain->update.stagingVertices);
    for (uint32_t j = 0; j < SIDE; ++j) {
        for (uint32_t i = 0; i < SIDE; ++i) {
            SCOPED_TRACE(testing::Message() << i << "," << j);
            const TrnVertex &vert = v[s_vertIndex[j * SIDE + i]];
            EXPECT_EQ(vert.position[0], 1000.0f + 3072.0f + 96.0f * float(i));
            EXPECT_EQ(vert.position[1], 5000.0f - 96.0f * float(j));
            EXPECT_EQ(vert.position[2], t.Height(32 + i, j));
            EXPECT_FLOAT_EQ(vert.uv[0], 1.0f / 2048 + (1.0f - 2.0f / 2048) * float(i) / 32);
            EXPECT_FLOAT_EQ(vert.uv[1], 1.0f / 2048 + (1.0f - 2.0f / 2048) * float(j) / 32);
            EXPECT_EQ(vert.normal[2], -2.0f);
        }
    }
    EXPECT_EQ(v[s_vertIndex[0]].uv[0], 1.0f / 2048);
    EXPECT_EQ(v[s_vertIndex[32]].uv[0], 1.0f - 1.0f / 2048);
    // Normals: inside the plane's slope over two cells; at the east edge the
    // repeated column and the sample itself stand in for the missing ones;
    // at the top row the sample itself stands in for the row above.
    struct Case {
        uint32_t i, j;
        float nx, ny;
    } cases[] = {
        {0, 5, -20.0f / 96, -2.0f / 96},  {30, 5, -20.0f / 96, -2.0f / 96}, {31, 5, -10.0f / 96, -2.0f / 96},
        {32, 5, 0.0f, -2.0f / 96},        {10, 0, -20.0f / 96, -1.0f / 96},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.i << "," << c.j);
        const TrnVertex &vert = v[s_vertIndex[c.j * SIDE + c.i]];
        EXPECT_FLOAT_EQ(vert.normal[0], c.nx);
        EXPECT_FLOAT_EQ(vert.normal[1], c.ny);
    }
    // The block already holds the chunk: a second call leaves it alone.
    t.terrain->update.stagingVertices[0] ^= 0xFF;
    TrnGeoStageVertices(&t.terrain->update, t.terrain, chunk);
    EXPECT_NE(v[0].position[0], 1000.0f + 3072.0f);
}

TEST(TrnGeo, DetailedVerticesCoverEachCellWithItsFourCorners) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> h(-500, 500);
    TrnQueryTestTerrain t(64, 64, [&](uint32_t, uint32_t) { return h(rng); });
    TrnChunk *chunk = TrnChunkMgrGetOrCreate(&t.terrain->chunks, 0, 1);
    TrnChunkSetPosition(chunk, 0, 1, t.terrain->worldRect);
    TrnUpdate *update = &t.terrain->update;
    TrnGeoBuildDetailed(update, t.terrain, chunk);
    TrnGeoBuildDetailed(update, t.terrain, chunk);  // replaces the buffer
    ASSERT_TRUE(update->detailedVertices);
    const auto *v = reinterpret_cast<const TrnDetailedVertex *>(update->detailedVertices);
    MapGridIter it;
    TrnMapHeightIterBegin(&it, t.terrain, MapTileRect{0, 0, 65, 65});
    const uint32_t corner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            for (uint32_t k = 0; k < 4; ++k) {
                const TrnDetailedVertex &vert = v[4 * (32 * y + x) + k];
                const uint32_t i = x + corner[k][0], j = y + corner[k][1];
                SCOPED_TRACE(testing::Message() << i << "," << j);
                EXPECT_EQ(vert.position[0], 96.0f * float(i));
                EXPECT_EQ(vert.position[1], -3072.0f - 96.0f * float(j));
                EXPECT_EQ(vert.position[2], t.Height(i, 32 + j));
                EXPECT_EQ(vert.chunkUv[0], float(i) / 32);
                EXPECT_EQ(vert.chunkUv[1], float(j) / 32);
                const uint32_t sample[2] = {i, 32 + j};
                MathVec3 n;
                TrnGeoSampleNormal(t.terrain, sample, &it, &n);
                EXPECT_EQ(vert.normal[0], n.x);
                EXPECT_EQ(vert.normal[1], n.y);
                EXPECT_EQ(vert.normal[2], n.z);
            }
        }
    }
}

}  // namespace
