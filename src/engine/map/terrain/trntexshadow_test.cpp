// The texture task's shadow and light phases on a real terrain: what they
// charge, where they leave the task, and the light map they hand over.
#include "base/rtl/rtllog.h"
#include "engine/gr/grtex.h"
#include "engine/map/terrain/trncodec.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/terrain/trntexlight.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Samples along one side of a chunk, more than its 32 cells, since neighbouring chunks share their
// edge samples.
constexpr uint32_t C = TRN_LIGHT_CORNERS;
constexpr uint32_t CX = 1, CY = 0;  // the chunk under test, of 2 × 2

// What the light map of one chunk is computed from. The corners lie row by row, sample (i, j) at j
// * C + i.
struct Source {
    uint8_t corners[C * C];
    uint8_t mask[TRN_SHADOW_MASK_BYTES];
    uint8_t bitmap[TRN_SHADOW_BITMAP_BYTES];
};

// A fixed seed gives the same data on every run, so a failure can be repeated.
Source RandomSource(uint32_t seed) {
    Source s;
    std::mt19937 random(seed);
    for (uint8_t &v : s.corners)
        v = uint8_t(random());
    // Runs of shadow, as real shadows come.
    for (uint8_t &v : s.bitmap)
        v = random() % 3 ? 0 : uint8_t(random() % 2 ? 0xFF : random());
    // About seven mask bytes in eight stay 0, so one chunk mixes clear cells with masked ones.
    for (uint8_t &v : s.mask)
        v = random() % 8 ? 0 : uint8_t(random());
    return s;
}

// Appends v with its lowest byte first: 272 becomes 0x10, 0x01, 0, 0.
void AddU32(std::vector<uint8_t> *out, uint32_t v) {
    for (uint32_t b = 0; b < 4; ++b)
        out->push_back(uint8_t(v >> (8 * b)));
}

struct LightTerrain : ::testing::Test {
    CTerrain *terrain = nullptr;
    TrnChunk *chunk = nullptr;
    TrnTextureTask task{};
    HLogQueue log = nullptr;

    void SetUp() override {
        terrain = TerrainCreateDefault(MapRect{0, 0, 64 * 96, 64 * 96}, 0);
        ASSERT_NE(terrain, nullptr);
        // No update pass runs in these tests, so the chunk record is made by hand.
        chunk = TrnChunkMgrGetOrCreate(&terrain->chunks, CX, CY);
        task.coord[0] = CX;
        task.coord[1] = CY;
        task.phase = 1;
        // The queue has to exist before the step under test logs, or Logged would find nothing.
        log = LogQueueCreate(0);
    }
    void TearDown() override {
        LogQueueDestroy(log);
        TerrainDestroy(terrain);
    }

    // The chunk's corner samples (its right column and bottom row in the
    // neighbouring blocks) and its shadow sub-chunk entry; the other chunks
    // stay clear.
    void Install(const Source &s, const std::vector<uint8_t> *stream = nullptr) {
        for (uint32_t j = 0; j < C; ++j)
            for (uint32_t i = 0; i < C; ++i)
                *static_cast<uint8_t *>(MapTiledGridAt(terrain->mapMgr.intensity, CX * 32 + i, CY * 32 + j)) =
                    s.corners[j * C + i];
        // Stands in for the empty bitmap and the empty mask alike, so it must be at least as long
        // as a mask.
        static const uint8_t clear[TRN_SHADOW_BITMAP_BYTES] = {};
        std::vector<uint8_t> payload;
        // One record per chunk, row by row: byte count, coded bitmap, mask. Chunk (1, 0) is index
        // 0 * 2 + 1 = 1, the index the shadow step computes too.
        for (uint32_t index = 0; index < 4; ++index) {
            const bool mine = index == CY * 2 + CX;
            std::vector<uint8_t> coded(4 * TRN_SHADOW_BITMAP_BYTES);
            uint32_t bytes = 0;
            // A row is 272 bits, 34 bytes. A failed ASSERT here leaves only Install; the calling
            // test runs on.
            ASSERT_EQ(TrnShadowEncode(mine ? s.bitmap : clear, 272, 34, 272, uint32_t(coded.size()), coded.data(),
                                      &bytes),
                      1u);
            coded.resize(bytes);
            // Swapped in before the count is written, so the record stays well formed and only the
            // decoder meets the damage.
            if (mine && stream)
                coded = *stream;
            AddU32(&payload, uint32_t(coded.size()));
            payload.insert(payload.end(), coded.begin(), coded.end());
            payload.insert(payload.end(), mine ? s.mask : clear, (mine ? s.mask : clear) + TRN_SHADOW_MASK_BYTES);
        }
        ASSERT_TRUE(TrnMapReadShadows(&terrain->mapMgr.shadows, payload.data(), uint32_t(payload.size())));
    }

    // Reading uses the lines up: a second call sees only what follows the match. Narrowing each
    // character is enough for ASCII text.
    bool Logged(const std::string &text) {
        int severity;
        while (const char16_t *line = LogQueueRead(log, &severity)) {
            const std::u16string wide(line);
            if (std::string(wide.begin(), wide.end()).find(text) != std::string::npos)
                return true;
        }
        return false;
    }
};

TEST_F(LightTerrain, PhasesChargeTheirCostsAndBuildTheLightMap) {
    for (uint32_t level = 0; level < TRN_LIGHT_LEVELS; ++level) {
        SCOPED_TRACE(level);
        const Source s = RandomSource(20 + level);
        Install(s);
        chunk->textureLevel = int32_t(level);
        const bool near = level == 0;
        // The chunk is reused for every level, so the flag must be cleared as well as set; it
        // decides the phase after the light map.
        if (near)
            chunk->FlagSet(CHUNK_FLAG_NEAR);
        else
            chunk->FlagClear(CHUNK_FLAG_NEAR);
        task.phase = 1;
        // Any value but 0 will do: it shows that the shadow step resets the step counter.
        task.step = 7;

        // One unit short: the step must refuse and leave budget and phase alone, so that the task
        // can try again with a later budget.
        uint32_t budget = TRN_SHADOW_STEP_COST - 1;
        EXPECT_EQ(TrnTexShadowStep(terrain, &task, &budget), 0u);
        EXPECT_EQ(budget, TRN_SHADOW_STEP_COST - 1);
        EXPECT_EQ(task.phase, 1u);
        budget = TRN_SHADOW_STEP_COST + 5;
        ASSERT_EQ(TrnTexShadowStep(terrain, &task, &budget), 1u);
        EXPECT_EQ(budget, 5u);
        EXPECT_EQ(task.phase, 2u);
        EXPECT_EQ(task.step, 0u);
        ASSERT_EQ(std::memcmp(terrain->tex.shadowBitmap, s.bitmap, TRN_SHADOW_BITMAP_BYTES), 0);

        // Light steps: at most 1000 units each, two of them at level 0.
        const uint32_t cost = std::min(TRN_LIGHT_STEP_COST[level], 1000u);
        for (uint32_t step = 0; step < TRN_LIGHT_STEP_COUNT[level]; ++step) {
            budget = cost - 1;
            EXPECT_EQ(TrnTexLightStep(terrain, &task, &budget), 0u);
            EXPECT_EQ(task.step, step);
            budget = cost;
            ASSERT_EQ(TrnTexLightStep(terrain, &task, &budget), 1u);
            EXPECT_EQ(budget, 0u);
        }
        // Compression has one fixed step number, which the task must reach however many fill steps
        // its level takes.
        EXPECT_EQ(task.step, TRN_LIGHT_STEP_COMPRESS);
        EXPECT_EQ(task.phase, 2u);

        // What the same chunk gives through the buffer functions alone.
        std::vector<uint8_t> expected(TRN_LIGHT_BUFFER_BYTES);
        // Fills all 32 cell rows in one call, so a task that splits them over two steps must leave
        // no seam.
        TrnLightFillRows(s.corners, s.mask, s.bitmap, level, 0, 32, expected.data());
        const uint32_t side = TrnLightMapSide(level);
        // Only this level's side * side bytes count; the shared buffer may still hold an earlier
        // level's bytes behind them.
        ASSERT_EQ(std::memcmp(terrain->tex.lightBuffer, expected.data(), side * side), 0);

        budget = TRN_LIGHT_COMPRESS_COST[level] - 1;
        EXPECT_EQ(TrnTexLightStep(terrain, &task, &budget), 0u);
        EXPECT_EQ(terrain->tex.m_lightMap, nullptr);
        budget = TRN_LIGHT_COMPRESS_COST[level];
        ASSERT_EQ(TrnTexLightStep(terrain, &task, &budget), 1u);
        EXPECT_EQ(budget, 0u);
        EXPECT_EQ(task.phase, near ? 5u : 3u);
        EXPECT_EQ(task.step, 0u);
        ASSERT_NE(terrain->tex.m_lightMap, nullptr);
        ImgBits want = TrnLightCompress(expected.data(), level, terrain->tex.shadowColor);
        // sz only counts the mips down to 1 × 1: a side of 8 would give 8, 4, 2, 1, four levels.
        // The byte size comes from the full side and lv.
        for (uint32_t lv = 0, sz = side; sz; ++lv, sz /= 2) {
            const uint32_t bytes = ImgCalcFormatLevelSize(GR_FORMAT_DXT5, Coord2u{side, side}, lv);
            EXPECT_EQ(std::memcmp(terrain->tex.m_lightMap[lv], want[lv], bytes), 0) << "mip " << lv;
        }
        ImgMemFree(want);
        // The next level expects m_lightMap to be null until its own compression has run.
        TrnTexDropPendingImages(&terrain->tex);
        EXPECT_EQ(terrain->tex.m_lightMap, nullptr);
    }
}

TEST_F(LightTerrain, ADamagedShadowStreamLeavesTheChunkUnshadowed) {
    const Source s = RandomSource(5);
    // 254 bits of a 272-bit row, then the stream ends.
    const std::vector<uint8_t> cut{254};
    Install(s, &cut);
    // Filled with a non-zero pattern, so the zeros found below can only come from the step itself.
    std::memset(terrain->tex.shadowBitmap, 0x5A, TRN_SHADOW_BITMAP_BYTES);
    uint32_t budget = 1000;
    // The step still succeeds and moves on to phase 2: a bad stream must not stall the task.
    ASSERT_EQ(TrnTexShadowStep(terrain, &task, &budget), 1u);
    EXPECT_EQ(task.phase, 2u);
    static const uint8_t clear[TRN_SHADOW_BITMAP_BYTES] = {};
    EXPECT_EQ(std::memcmp(terrain->tex.shadowBitmap, clear, TRN_SHADOW_BITMAP_BYTES), 0);
    EXPECT_TRUE(Logged("Shadow decompression failure"));
}

TEST_F(LightTerrain, LightMapQueryHandsOutTheChunksTexture) {
    // Starts at 9 to show that the query writes 0 when the chunk has no record.
    uint32_t level = 9;
    // Chunk (0, 1) has no record; chunk (1, 0) has one without a light map.
    EXPECT_EQ(TrnTexGetLightMap(terrain, 5, 40, &level), nullptr);
    EXPECT_EQ(level, 0u);
    chunk->textureLevel = 2;
    EXPECT_EQ(TrnTexGetLightMap(terrain, 40, 5, &level), nullptr);

    const uint32_t argb = 0x80FFFFFF;
    HGrTexture texture = GrTextureCreateSolid(&argb);
    TrnChunkSetLightMap(chunk, texture);
    // Positions are in cells, 32 to a chunk: 63 / 32 = 1 and 31 / 32 = 0, the last cell of chunk
    // (1, 0).
    HGrTexture got = TrnTexGetLightMap(terrain, 63, 31, &level);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(level, 2u);
    // Compares the data behind the handles, as the query may return a handle of its own; the
    // caller closes it separately.
    EXPECT_EQ(GrTextureDataFromHandle(got), GrTextureDataFromHandle(texture));
    GrTextureClose(got);
    GrTextureClose(texture);
}

}  // namespace
