/*
 * Checks the step-by-step build of a low-detail chunk's colour image byte for byte against the
 * simple trnplain model. LowChunk prepares a repeatable random terrain and a task in phase 3;
 * TrnBlendLoStep is called until the phase changes, and TrnBlendLoMips then fills the smaller
 * levels. Both calls are paid from the caller's budget and return 0 when it is too small. The
 * image collects in the terrain's TrnTex, and the tests that step a chunk drop its pending images
 * at the end.
 */
#include "engine/map/terrain/trntexblend.h"

#include "engine/map/terrain/testsupport/trnblendtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t CX = 1, CY = 0;

// Six tiles of four types, tile 5 without a texture: patches of one tile,
// seams where two to four types meet, and some forced variants.
struct LowChunk {
    TrnBlendTestTerrain t{64, 32, {0, 1, 2, 3, 1, 2}, 5, 9};
    TrnChunk *chunk = nullptr;
    TrnTextureTask task{};

    explicit LowChunk(uint32_t level) {
        std::mt19937 random(11);
        std::vector<uint8_t> patch(16 * 16);
        for (uint8_t &p : patch)
            p = uint8_t(random() % 6);
        t.FillTiles([&](uint32_t x, uint32_t y) {
            // One cell in eight draws a tile of its own; the others share their 4 × 4 patch, so
            // cell (5, 9) reads entry 2 * 16 + 1 = 33.
            return random() % 8 == 0 ? random() % 6 : patch[(y / 4) * 16 + x / 4];
        });
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                if (random() % 5 == 0)
                    t.SetVariant(x, y, random() % 4);
        chunk = TrnChunkMgrGetOrCreate(&t.terrain->chunks, CX, CY);
        chunk->textureLevel = int32_t(level);
        task.coord[0] = CX;
        task.coord[1] = CY;
        task.phase = 3;
    }
    TrnTex *Tex() { return &t.terrain->tex; }

    // The expected image: the cells' levels, then the reductions.
    std::vector<std::vector<uint8_t>> Expected(uint32_t level) const {
        std::vector<std::vector<uint8_t>> levels;
        for (uint32_t lvl = level; lvl < LTILE_LEVELS; ++lvl)
            levels.push_back(trnplain::LowLevel(t, CX, CY, lvl));
        // The cell levels end at side 128 whatever the start level, and seven halvings lead from
        // there to side 1. From level 0 that makes 4 + 7 = 11 levels, the full chain of a 1024
        // image.
        for (uint32_t side = 128; side > 1; side /= 2)
            levels.push_back(trnplain::ReduceLevel(levels.back(), side));
        return levels;
    }
};

uint32_t LevelBytes(uint32_t side) {
    const uint32_t blocks = std::max(1u, side / 4);
    return blocks * blocks * 8;
}

TEST(TrnBlendLo, ALevelOneChunkStepsThroughItsRowsAndLevels) {
    LowChunk c(1);
    std::vector<uint32_t> words;
    while (c.task.phase == 3) {
        words.push_back(c.task.step);
        int32_t budget = 999;
        ASSERT_EQ(TrnBlendLoStep(c.Tex(), c.t.terrain, &c.task, &budget), 0u);  // short: nothing happens
        EXPECT_EQ(budget, 999);
        EXPECT_EQ(c.task.step, words.back());
        budget = 1000;
        ASSERT_EQ(TrnBlendLoStep(c.Tex(), c.t.terrain, &c.task, &budget), 1u);
        EXPECT_EQ(budget, 0);
    }
    // The high half of the step word counts levels from the chunk's own, the low half is the next
    // row of cells. A step covers 4 rows at level 1, 16 at level 2 and all 32 at level 3.
    const std::vector<uint32_t> expected{0, 4, 8, 12, 16, 20, 24, 28, 0x10000, 0x10010, 0x20000};
    EXPECT_EQ(words, expected);
    EXPECT_EQ(c.task.phase, 4u);
    EXPECT_EQ(c.task.step, 0u);
    int32_t budget = 264;
    EXPECT_EQ(TrnBlendLoMips(c.Tex(), c.t.terrain, &c.task, &budget), 0u);
    budget = 1000;
    EXPECT_EQ(TrnBlendLoMips(c.Tex(), c.t.terrain, &c.task, &budget), 1u);
    EXPECT_EQ(budget, 1000 - 265);
    EXPECT_EQ(c.task.phase, 5u);
    TrnTexDropPendingImages(c.Tex());
}

TEST(TrnBlendLo, TheColourImageEqualsThePlainModelAtEveryLevel) {
    for (uint32_t level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        LowChunk c(level);
        uint32_t steps = 0;
        while (c.task.phase == 3) {
            int32_t budget = 1000;
            ASSERT_EQ(TrnBlendLoStep(c.Tex(), c.t.terrain, &c.task, &budget), 1u);
            ++steps;
        }
        // The chunk's 32 rows go 1, 4, 16 or 32 at a time at levels 0 to 3, and a build passes
        // through its own level and the coarser ones.
        const uint32_t STEPS[4] = {32 + 8 + 2 + 1, 8 + 2 + 1, 2 + 1, 1};
        EXPECT_EQ(steps, STEPS[level]);
        int32_t budget = 265;
        ASSERT_EQ(TrnBlendLoMips(c.Tex(), c.t.terrain, &c.task, &budget), 1u);
        EXPECT_EQ(budget, 0);
        const auto expected = c.Expected(level);
        const uint32_t side = 1024 >> level;
        ASSERT_EQ(expected.size(), ImgCalcLevelCount(Coord2u{side, side}));
        for (uint32_t lv = 0; lv < expected.size(); ++lv) {
            SCOPED_TRACE(lv);
            ASSERT_EQ(expected[lv].size(), LevelBytes(side >> lv));
            // Index 0 of m_colorMap is the chunk's own texture level, not level 0.
            EXPECT_EQ(std::memcmp(c.Tex()->m_colorMap[lv], expected[lv].data(), expected[lv].size()), 0);
        }
        TrnTexDropPendingImages(c.Tex());
    }
}

TEST(TrnBlendLo, OtherChunksBetweenStepsChangeNothing) {
    // Between the steps another chunk's codes and variants are drawn, as a
    // near chunk's build does: the rows that follow keep their variants.
    LowChunk c(2);
    std::mt19937 random(5);
    while (c.task.phase == 3) {
        int32_t budget = 1000;
        ASSERT_EQ(TrnBlendLoStep(c.Tex(), c.t.terrain, &c.task, &budget), 1u);
        // These calls work on the same TrnTex as the steps, so a step that relied on codes or a
        // generator state left by the previous one would fail the comparison.
        const uint32_t other[2] = {0, 0};
        TrnTexComputeBlendCodes(c.Tex(), c.t.terrain, other);
        TrnTexSeedChunk(c.Tex(), other);
        for (uint32_t i = random() % 500; i > 0; --i)
            c.Tex()->random.Next();
    }
    const auto expected = c.Expected(2);
    // The mips are not built here: the steps from level 2 fill just two levels, 2 and 3.
    for (uint32_t lv = 0; lv < 2; ++lv)
        EXPECT_EQ(std::memcmp(c.Tex()->m_colorMap[lv], expected[lv].data(), expected[lv].size()), 0) << lv;
    TrnTexDropPendingImages(c.Tex());
}

TEST(TrnBlendLo, CellsShowTheirLayersInOrder) {
    // One cell by hand at level 3 (one block a cell): a ground of tile 0
    // with tile 1 over the right corners; tile 1's cell 10 is opaque, so the
    // block is that cell's colour block byte for byte.
    TrnBlendTestTerrain t(32, 32, {0, 1}, 2);
    TrnTexEntry *upper = t.entries[1];
    // Corners 1 and 3 give mask 2 + 8 = 10. At level 3 a cell is one 16-byte block, so cell 10
    // starts at byte 160, its 8 bytes of alpha before its 8 bytes of colour.
    auto *cell10 = static_cast<uint8_t *>(upper->lowTile[3]) + 10 * 16;
    std::memset(cell10, 0xFF, 8);
    const uint8_t tiles[4] = {0, 1, 0, 1};
    const uint8_t types[4] = {0, 1, 0, 1};
    const uint8_t code = TrnBlendCodeOf(types);
    const uint32_t chunk[2] = {0, 0};
    TrnTexSeedChunk(&t.terrain->tex, chunk);
    uint8_t out[8];
    TrnBlendLoCell(t.terrain, 3, tiles, code, 32, 0, out);
    EXPECT_EQ(std::memcmp(out, cell10 + 8, 8), 0);
    // Without a texture the ground is opaque white.
    TrnBlendTestTerrain bare(32, 32, {0}, 0);
    const uint8_t plain[4] = {0, 0, 0, 0};
    TrnBlendLoCell(bare.terrain, 3, plain, 0xE4, 32, 0, out);
    // The first endpoint is 0xFFFF and the indices are all 0, so every texel takes that endpoint.
    const uint8_t white[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, white, 8), 0);
}

}  // namespace
