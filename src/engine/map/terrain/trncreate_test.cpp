/*
 * Exercises creating a terrain and the process-wide preferences that shape it. The creation tests
 * turn map rectangles into default terrains and compare size, rectangle, grids, chunk bounds,
 * shadows and textures with expected values; for refused input they read the log line as well. The
 * preference tests store a value, apply it to a living terrain and watch the update state for a
 * rebuild. Because preferences outlive a terrain, those tests run in a fixture that puts them
 * back.
 */
#include "engine/map/terrain/trnint.h"

#include "engine/map/services/msprogress.h"
#include "engine/map/testsupport/maplogtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

struct TerrainDeleter {
    // TerrainDestroy asserts on null, but unique_ptr skips its deleter for a null pointer, so a
    // refused creation can be held here too.
    void operator()(CTerrain *terrain) const { TerrainDestroy(terrain); }
};
using TerrainPtr = std::unique_ptr<CTerrain, TerrainDeleter>;

// Fits only grids with one-byte entries, as the tile ids and intensity are read here; heights go
// through TerrainGetSample.
uint8_t ByteAt(const MapTiledGrid &grid, uint32_t x, uint32_t y) {
    return *static_cast<const uint8_t *>(MapTiledGridAt(grid, x, y));
}

// Preferences are the process's: every test leaves them as it found them.
class TerrainPrefsTest : public testing::Test {
protected:
    void SetUp() override {
        m_reflections = TerrainPrefGet(TERRAIN_PREF_REFLECTIONS);
        m_quality = TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY);
    }
    void TearDown() override {
        TerrainPrefSet(TERRAIN_PREF_REFLECTIONS, m_reflections);
        TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, m_quality);
        // The scale is not saved in SetUp; tests that follow start from 1.
        TerrainSetWindowScale(1);
    }
    int32_t m_reflections = 0, m_quality = 0;
};

struct RectCase {
    MapRect map;
    uint32_t dims[2];  // 0: no terrain
    MapRect terrain;
};

TEST(TerrainCreateDefault, SizesTheTerrainFromTheMapRectangle) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A cell is 96 units wide. An extent of 9600 gives 100 samples, rounded up to 128 cells or
    // 12288 units; the north edge stays, so y0 = 9600 - 12288 = -2688. An extent of 393312 gives
    // 4097 samples, which pass the first bound but round up to 4128 and exceed 4096. NaN fails the
    // >= 0 comparison, and 1e30 is refused before it is converted to an integer.
    const RectCase cases[] = {
        // No width: 64 cells from the west edge.
        {{500, 0, 500, 9600}, {64, 128}, {500, -2688, 6644, 9600}},
        // 100 units: one sample, a chunk of 32; 9600 units: exactly 100, then 128.
        {{0, 0, 100, 9600}, {32, 128}, {0, -2688, 3072, 9600}},
        // The largest terrain fits; one sample more does not.
        {{0, 0, 393216, 3072}, {4096, 32}, {0, 0, 393216, 3072}},
        {{0, 0, 393312, 3072}, {0, 0}, {}},
        {{0, 0, 3072, 393312}, {0, 0}, {}},
        {{0, 0, -96, 3072}, {0, 0}, {}},
        {{0, 0, nan, 3072}, {0, 0}, {}},
        {{0, 0, 1e30f, 3072}, {0, 0}, {}},
    };
    for (const RectCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.map.x0 << " " << c.map.y0 << " " << c.map.x1 << " " << c.map.y1);
        HLogQueue log = LogQueueCreate(0);
        TerrainPtr terrain(TerrainCreateDefault(c.map, 0));
        // The lines are copied out and the queue destroyed before any check, so neither the
        // continue nor a failed ASSERT leaves it open.
        const std::vector<std::string> lines = MapLogTestLines(log);
        LogQueueDestroy(log);
        if (!c.dims[0]) {
            EXPECT_FALSE(terrain);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find("does not fit a terrain"), std::string::npos) << lines[0];
            continue;
        }
        ASSERT_TRUE(terrain);
        uint32_t dims[2];
        TerrainGetDims(terrain.get(), dims);
        EXPECT_EQ(dims[0], c.dims[0]);
        EXPECT_EQ(dims[1], c.dims[1]);
        EXPECT_EQ(terrain->gridDims[0], c.dims[0] / 32);
        EXPECT_EQ(terrain->gridDims[1], c.dims[1] / 32);
        const MapRect &r = TerrainGetWorldRect(terrain.get());
        // Exact float comparison holds because these edges are whole numbers well inside float
        // precision.
        EXPECT_EQ(r.x0, c.terrain.x0);
        EXPECT_EQ(r.y0, c.terrain.y0);
        EXPECT_EQ(r.x1, c.terrain.x1);
        EXPECT_EQ(r.y1, c.terrain.y1);
    }
}

TEST(TerrainCreateDefault, IsLevelToItsVeryEdges) {
    TerrainPtr terrain(TerrainCreateDefault({-3000, -1000, 3144, 5144}, 0x1));
    ASSERT_TRUE(terrain);
    const CTerrain &t = *terrain;
    EXPECT_EQ(t.type, TERRAIN_TYPE_CLIENT);
    EXPECT_EQ(t.mapFlags, 0x1u);
    ASSERT_EQ(t.dims[0], 64u);
    ASSERT_EQ(t.dims[1], 64u);
    const uint8_t intensity = TrnIntensityDefault(&t.tex);
    EXPECT_EQ(intensity, 255);
    // The bound is inclusive: index 64 lies past the last block and is there only because FillGrid
    // copies the border strips after filling the blocks.
    for (uint32_t y = 0; y <= t.dims[1]; ++y) {
        for (uint32_t x = 0; x <= t.dims[0]; ++x) {
            ASSERT_EQ(TerrainGetSample(&t, x, y), -100.0f) << x << "," << y;
            ASSERT_EQ(ByteAt(t.mapMgr.tileIds, x, y), 0) << x << "," << y;
            ASSERT_EQ(ByteAt(t.mapMgr.intensity, x, y), intensity) << x << "," << y;
        }
    }
    uint32_t count = 0;
    const uint32_t *surfaces = TrnMapGetTileSurfaces(&t, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(surfaces[0], 0u);
    EXPECT_EQ(t.mapMgr.tileTypes[0], 0);
    EXPECT_EQ(TrnMapGetSurface(&t, 63, 63), 0u);
    for (uint32_t cy = 0; cy < 2; ++cy) {
        for (uint32_t cx = 0; cx < 2; ++cx) {
            TrnChunkBox box;
            TrnMapGetChunkBox(&t, cx, cy, &box);
            // Bounds are computed from the heights in a separate step after the fill; without it,
            // queries that cull by chunk would miss the level ground.
            EXPECT_EQ(box.minZ, -100.0f);
            EXPECT_EQ(box.maxZ, -100.0f);
            // A non-zero pattern, so the zeros expected below must come from the decoder.
            std::vector<uint8_t> bitmap(TRN_SHADOW_BITMAP_BYTES, 0xAA);
            ASSERT_TRUE(TrnMapDecodeShadowTile(&t.mapMgr.shadows, cx, cy, bitmap.data()));
            EXPECT_EQ(bitmap, std::vector<uint8_t>(TRN_SHADOW_BITMAP_BYTES, 0));
        }
    }
    // No tile textures: the white solid entry alone, in a 2 × 1 atlas.
    EXPECT_EQ(t.tex.tileColors.Count(), 0u);
    ASSERT_EQ(t.tex.atlas.entries.Count(), 1u);
    EXPECT_EQ(std::u16string(t.tex.atlas.entries[0]->name), u"SolidWhite");
    EXPECT_EQ(t.tex.atlas.m_tileDims[0], 2u);
    EXPECT_EQ(t.tex.atlas.m_tileDims[1], 1u);
    EXPECT_EQ(t.tex.shadowColor, 0u);
    EXPECT_EQ(t.tex.materialVariant, 0u);
    EXPECT_EQ(t.debugView, 0u);
    EXPECT_EQ(t.update.radius, 8u);
    EXPECT_EQ(t.tasks.total, 0u);
    EXPECT_FALSE(TrnChunkMgrGet(&t.chunks, 1, 1));
}

TEST(TerrainCreateDefault, MapFlagSelectsTheSecondMaterialVariant) {
    TerrainPtr terrain(TerrainCreateDefault({0, 0, 3072, 3072}, 0x20));
    ASSERT_TRUE(terrain);
    EXPECT_EQ(terrain->tex.materialVariant, 1u);
    EXPECT_EQ(terrain->mapFlags, 0x20u);
}

TEST(TerrainCreate, WithoutDataFailsLikeDamagedData) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    HLogQueue log = LogQueueCreate(0);
    // With no data the import is never called, yet the caller gets the same null and the same
    // single log line as for damaged data.
    EXPECT_FALSE(TerrainCreate({0, 0, 3072, 3072}, 0, 0, nullptr, u"", &progress));
    EXPECT_EQ(MapLogTestLines(log), std::vector<std::string>{"2 Terrain: Failed to import data."});
    LogQueueDestroy(log);
}

TEST(TerrainCreate, ToggleDebugViewFlips) {
    TerrainPtr terrain(TerrainCreateDefault({0, 0, 3072, 3072}, 0));
    TrnToggleDebugView(terrain.get());
    EXPECT_NE(terrain->debugView, 0u);
    TrnToggleDebugView(terrain.get());
    EXPECT_EQ(terrain->debugView, 0u);
}

TEST(TerrainCreateDeathTest, RefusesMissingArguments) {
    // Can stay uninitialized: the only call that receives it dies on the null deps first.
    MsProgress progress;
    const uint8_t data[1] = {};
    EXPECT_DEATH(TerrainDestroy(nullptr), "terrain");
    EXPECT_DEATH(TerrainCreate({}, 0, 1, data, nullptr, &progress), "deps");
    EXPECT_DEATH(TerrainCreate({}, 0, 1, data, u"", nullptr), "progress");
}

TEST_F(TerrainPrefsTest, StoresEachPreferenceWithinItsRange) {
    TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, 4);
    TerrainPrefSet(TERRAIN_PREF_REFLECTIONS, 3);
    TerrainPrefSet(7, 1);  // ignored
    EXPECT_EQ(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY), 4);
    EXPECT_EQ(TerrainPrefGet(TERRAIN_PREF_REFLECTIONS), 3);
    // 4 and 3 are the highest values accepted. The asserts fire in the death test's child process,
    // so the values stored above stay as they are here. An unknown id is ignored by the setter but
    // fatal in the getter.
    EXPECT_DEATH(TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, 5), "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
    EXPECT_DEATH(TerrainPrefSet(TERRAIN_PREF_REFLECTIONS, 4), "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
    EXPECT_DEATH(TerrainPrefGet(3), "Invalid pref");
}

TEST_F(TerrainPrefsTest, ApplyRebuildsOnlyForAChangedQuality) {
    TerrainPtr terrain(TerrainCreateDefault({0, 0, 3072, 3072}, 0));
    ASSERT_EQ(terrain->tex.quality, uint32_t(m_quality));
    // A reference, so later checks see the terrain's current state, while generation below is a
    // copy taken before any change.
    const TrnUpdate &update = terrain->update;
    const uint32_t generation = update.generation;
    TerrainApplyPrefs(terrain.get());
    EXPECT_EQ(update.generation, generation);
    EXPECT_EQ(update.flags, 0u);

    // Picks a value that differs from the stored one and stays in range: 4 is the top, so it steps
    // down to 3.
    TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, m_quality == 4 ? 3 : 4);
    EXPECT_EQ(terrain->tex.quality, uint32_t(m_quality));  // setting alone touches no terrain
    TerrainApplyPrefs(terrain.get());
    EXPECT_EQ(terrain->tex.quality, uint32_t(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY)));
    EXPECT_EQ(update.generation, generation + 1);
    EXPECT_EQ(update.flags, uint32_t(TRN_UPDATE_DIRTY));
    // A terrain made now starts from the stored quality.
    TerrainPtr second(TerrainCreateDefault({0, 0, 3072, 3072}, 0));
    // Construction itself applies the preferences, so no separate call is needed.
    EXPECT_EQ(second->tex.quality, uint32_t(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY)));
}

TEST_F(TerrainPrefsTest, WindowScaleOfZeroMeansOne) {
    // The scale belongs to the process, so no terrain has to exist.
    TerrainSetWindowScale(2);
    EXPECT_EQ(TrnUpdateGetWindowScale(), 2u);
    TerrainSetWindowScale(0);
    EXPECT_EQ(TrnUpdateGetWindowScale(), 1u);
}

}  // namespace
