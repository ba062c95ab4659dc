/*
 * Checks the tile atlas from its layout arithmetic to the texels it ends up with. Tile files are
 * written to a test directory and loaded through TrnTexSetTextures, which opens them, makes an
 * entry for each and copies its high tile into the next slot. The copies are queued texture
 * modifications, so a test runs them to the end before it reads the atlas back. The remaining
 * tests cover an empty list, a context that makes no textures and a list too long for the atlas.
 */
#include "base/os/osmem.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/testsupport/grtextest.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/testsupport/trntilewrite.h"
#include "engine/map/write/trnwrite.h"
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The device is set up before the texture state and torn down after it, so the atlas and the
// highlight texture are closed while the device still exists.
class TileAtlasTest : public GrTexTest {
protected:
    void SetUp() override {
        GrTexTest::SetUp();
        TrnTexInit(&m_terrain->tex);
    }
    void TearDown() override {
        TrnTexDestroy(&m_terrain->tex);
        GrTexTest::TearDown();
    }
    // Runs the queued texture modifications.
    void Settle() {
        // The frame limit turns a queue that never drains into a failed assertion instead of an
        // endless loop.
        for (int frame = 0; frame < 1000 && GrTextureGetQueuedCount(); ++frame)
            GrTextureUpdateFrame();
        ASSERT_EQ(GrTextureGetQueuedCount(), 0u);
    }
    // The 16 bytes of the level-0 block at texel (x, y) of the atlas.
    std::vector<uint8_t> AtlasBlock(uint32_t x, uint32_t y) {
        void *bits = nullptr;
        GrFormat format = GR_FORMATS;
        Coord2u dims{0, 0};
        GrTextureGetLevel(m_terrain->tex.atlas.texture, 0, &bits, &format, &dims);
        EXPECT_EQ(format, GR_FORMAT_DXT3);
        if (!bits)
            return {};
        // DXT3 stores each 4 × 4 texel block in 16 bytes, row by row. In an atlas 512 texels wide,
        // texel (356, 100) is in block 25 · 128 + 89 = 3289, at byte 52624.
        const uint8_t *block = static_cast<const uint8_t *>(bits) + ((y / 4) * (dims.x / 4) + x / 4) * 16;
        return std::vector<uint8_t>(block, block + 16);
    }

    std::unique_ptr<CTerrain> m_terrain = std::make_unique<CTerrain>();
    // Bound into the terrain, so it has to be declared after the pointer that owns it.
    TrnTexAtlas &m_atlas = m_terrain->tex.atlas;
};

// Slot 0 and the tiles, rounded up to a power of two, the longer side across.
TEST_F(TileAtlasTest, SizeAndCoordinatesFollowTheTileCount) {
    // The counts sit on both sides of a power of two. 7 tiles and the blank fill 8 slots, 4 × 2; 8
    // tiles need 9 and round up to 16, 4 × 4. For 16 tiles the 17 slots round up to 32, where the
    // odd power goes to the width: 8 × 4.
    const struct {
        uint32_t count, x, y;
    } cases[] = {{1, 2, 1}, {2, 2, 2}, {3, 2, 2}, {4, 4, 2}, {7, 4, 2}, {8, 4, 4}, {16, 8, 4}, {31, 8, 4}, {63, 8, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        // A reset closes the texture of the round before, so one atlas serves all cases.
        TrnAtlasReset(&m_atlas, c.count);
        ASSERT_EQ(m_atlas.m_tileDims[0], c.x);
        ASSERT_EQ(m_atlas.m_tileDims[1], c.y);
        Coord2u dims{0, 0};
        ASSERT_TRUE(GrTextureGetDims(m_atlas.texture, &dims));
        EXPECT_EQ(dims.x, c.x * 256);
        EXPECT_EQ(dims.y, c.y * 256);
        const float w = float(dims.x), h = float(dims.y);
        EXPECT_EQ(m_atlas.slotSize[0], 1.0f / float(c.x));
        EXPECT_EQ(m_atlas.slotSize[1], 1.0f / float(c.y));
        EXPECT_EQ(m_atlas.texelSize[0], 1.0f / w);
        // Each quadrant is read inside a window 8.5 texels clear of its edges,
        // 111 texels wide.
        for (uint32_t q = 0; q < 4; ++q) {
            // Offsets are fractions of the atlas; times its size they are texels. Bit 0 of q picks
            // the column and bit 1 the row, so quadrant 3 starts at 128 + 8.5 = 136.5 on both
            // axes.
            EXPECT_NEAR(m_atlas.quadrantOffset[q][0] * w, float((q & 1) * 128) + 8.5f, 1e-3f) << q;
            EXPECT_NEAR(m_atlas.quadrantOffset[q][1] * h, float((q >> 1) * 128) + 8.5f, 1e-3f) << q;
        }
        // Half a slot less a margin on both sides: 128 - 2 · 8.5 = 111.
        EXPECT_NEAR(m_atlas.quadrantSpan[0] * w, 111.0f, 1e-3f);
        EXPECT_NEAR(m_atlas.quadrantSpan[1] * h, 111.0f, 1e-3f);
        // Slot 0 holds the blank tile; its centre is the blank position.
        EXPECT_NEAR(m_atlas.blankPosition[0] * w, 128.0f, 1e-3f);
        EXPECT_NEAR(m_atlas.blankPosition[1] * h, 128.0f, 1e-3f);
        // The reset has already stepped past the blank tile, so the first tile added goes to slot
        // 1.
        EXPECT_EQ(m_atlas.m_advTilePos.x, 1u);
        EXPECT_EQ(m_atlas.m_advTilePos.y, 0u);
        EXPECT_EQ(m_atlas.m_advTilePos.u, m_atlas.slotSize[0]);
    }
    // Slots run along a row, then to the start of the next.
    TrnAtlasReset(&m_atlas, 3);
    // From slot 1 of a 2 × 2 atlas the step reaches the end of the row; u returns to 0 and v grows
    // by one slot, 1 / 2.
    TrnAtlasAdvance(&m_atlas);
    EXPECT_EQ(m_atlas.m_advTilePos.x, 0u);
    EXPECT_EQ(m_atlas.m_advTilePos.y, 1u);
    EXPECT_EQ(m_atlas.m_advTilePos.u, 0.0f);
    EXPECT_EQ(m_atlas.m_advTilePos.v, 0.5f);
    TrnAtlasAdvance(&m_atlas);
    EXPECT_EQ(m_atlas.m_advTilePos.x, 1u);
    EXPECT_EQ(m_atlas.m_advTilePos.u, 0.5f);
}

TEST_F(TileAtlasTest, TileListLoadsEntriesIntoTheAtlas) {
    TrnTestTileDir dir;
    // The last argument of WriteTile chooses the form on disk: false the plain one, which loading
    // has to bloat, true the stored one, which is used as it is. The third name belongs to no
    // file.
    const std::u16string red = dir.WriteTile("red.divu", TrnTestTileSolid(0xFFFF0000), false);
    const std::u16string green = dir.WriteTile("green.divu", TrnTestTileSolid(0xFF00FF00), true);
    const std::u16string missing = Path("nowhere.divu");
    const std::u16string names = TrnTestNameList({red, green, missing});
    ASSERT_TRUE(TrnTexSetTextures(m_terrain.get(), 3, names.c_str()));
    // One line only, for the red tile; the green one needs no bloating.
    EXPECT_EQ(LogCount(u"Bloating terrain texture"), 1u);
    EXPECT_EQ(LogCount(u"Terrain texture '" + missing + u"' failed to load.Solid texture substituted."), 1u);
    // The plain file was stored back (the write completes on the I/O
    // thread); the stored one is untouched.
    auto storedBack = [](const std::vector<uint8_t> &file) {
        // The expected ending begins with zero bytes, so it is compared by length, not as a
        // string. The size test keeps the pointer from reaching back before the start of a short
        // file.
        return file.size() >= 12 && !memcmp(file.data() + file.size() - 8, "\0\0\0\0XTTA", 8);
    };
    std::vector<uint8_t> redFile = dir.Read("red.divu");
    // Loading returns before the write is done, so the file is read again until its ending appears
    // or the deadline passes.
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !storedBack(redFile) && std::chrono::steady_clock::now() < until; redFile = dir.Read("red.divu"))
        std::this_thread::yield();
    EXPECT_TRUE(storedBack(redFile));
    EXPECT_EQ(dir.Read("green.divu"), TrnTestTileStored(TrnTestTileSolid(0xFF00FF00)));

    uint32_t count = 0;
    // The pointer leads into the terrain's own array, which the next list resizes; it is fetched
    // afresh after that.
    const uint16_t *colours = TrnTexGetTileColors(m_terrain.get(), &count);
    ASSERT_EQ(count, 3u);
    // Full red in 565 is 31 << 11 = 0xF800 and full green 63 << 5 = 0x07E0. The missing file still
    // has its place in the list, with the white of the substitute.
    EXPECT_EQ(colours[0], 0xF800);
    EXPECT_EQ(colours[1], 0x07E0);
    EXPECT_EQ(colours[2], 0xFFFF);

    // Slots 1 to 3 of a 2 × 2 atlas, in tile order; the high tiles went to
    // the atlas, the low tiles stay.
    ASSERT_EQ(m_atlas.m_tileDims[0], 2u);
    ASSERT_EQ(m_atlas.m_tileDims[1], 2u);
    ASSERT_EQ(m_atlas.entries.Count(), 3u);
    const float slots[3][2] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
    for (uint32_t i = 0; i < 3; ++i) {
        const TrnTexEntry *entry = m_atlas.entries[i];
        EXPECT_EQ(entry->atlasU, slots[i][0]) << i;
        EXPECT_EQ(entry->atlasV, slots[i][1]) << i;
        EXPECT_EQ(entry->highTile, nullptr);
        EXPECT_NE(entry->lowTile, nullptr);
        EXPECT_EQ(m_terrain->tex.entryHash.Find(*entry), entry);
    }
    // Names are keys without regard to case.
    std::u16string upper = green;
    for (char16_t &c : upper)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    // Only the string is filled in, since the lookup goes by name. It points into the local copy,
    // which must outlive the search.
    TrnTexEntry key;
    key.m_str = upper.c_str();
    EXPECT_EQ(m_terrain->tex.entryHash.Find(key), m_atlas.entries[1]);

    // The atlas shows the blank tile, then the three tiles.
    Settle();
    const std::vector<uint8_t> blank = AtlasBlock(100, 100);
    ASSERT_EQ(blank.size(), 16u);
    // The first 8 bytes of a DXT3 block are its alpha, 4 bits a texel; zeros make the tile fully
    // transparent.
    EXPECT_EQ(std::vector<uint8_t>(blank.begin(), blank.begin() + 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(blank[8] | blank[9] << 8, 0x8410);
    // Both end colours are the same grey, so the indices make no difference to the colour.
    EXPECT_EQ(blank[10] | blank[11] << 8, 0x8410);
    const struct {
        uint32_t x, y;
        uint16_t colour;
    } tiles[] = {{256 + 100, 100, 0xF800}, {100, 256 + 100, 0x07E0}, {256 + 100, 256 + 100, 0xFFFF}};
    for (const auto &t : tiles) {
        const std::vector<uint8_t> block = AtlasBlock(t.x, t.y);
        ASSERT_EQ(block.size(), 16u);
        EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 8), std::vector<uint8_t>(8, 0xFF));
        // A solid block: its colour as colour 0 with every index 0, or as
        // colour 1 with every index 1.
        const uint32_t c0 = block[8] | block[9] << 8, c1 = block[10] | block[11] << 8;
        // Each texel has a 2-bit index, so 0x55555555 is index 1 sixteen times. The last byte is
        // widened before the shift because 24 places could overflow an int.
        const uint32_t indices = block[12] | block[13] << 8 | block[14] << 16 | uint32_t(block[15]) << 24;
        EXPECT_TRUE((c0 == t.colour && indices == 0) || (c1 == t.colour && indices == 0x55555555))
            << std::hex << c0 << ' ' << c1 << ' ' << indices;
    }

    // A second list replaces the first.
    ASSERT_TRUE(TrnTexSetTextures(m_terrain.get(), 1, TrnTestNameList({green}).c_str()));
    // One entry, not four: the entries of the first list are destroyed before the second is
    // loaded.
    EXPECT_EQ(m_atlas.entries.Count(), 1u);
    EXPECT_EQ(m_atlas.m_tileDims[0], 2u);
    EXPECT_EQ(m_atlas.m_tileDims[1], 1u);
    EXPECT_EQ(TrnTexGetTileColors(m_terrain.get(), &count)[0], 0x07E0);
    Settle();
}

TEST_F(TileAtlasTest, NoTilesGiveTheWhiteSolidInATwoByOneAtlas) {
    // A null name list is allowed only with a count of 0.
    ASSERT_TRUE(TrnTexSetTextures(m_terrain.get(), 0, nullptr));
    ASSERT_EQ(m_atlas.entries.Count(), 1u);
    EXPECT_EQ(std::u16string(m_atlas.entries[0]->name), u"SolidWhite");
    EXPECT_EQ(m_atlas.entries[0]->averageColor, 0xFFFF);
    EXPECT_EQ(m_atlas.m_tileDims[0], 2u);
    EXPECT_EQ(m_atlas.m_tileDims[1], 1u);
    // Starts at a value other than 0 to show that the call writes it. The white substitute takes
    // an atlas slot but adds no tile colour.
    uint32_t count = 7;
    TrnTexGetTileColors(m_terrain.get(), &count);
    EXPECT_EQ(count, 0u);
    Settle();
}

// A bloat run (no interactive context) makes no textures: the list loads
// nothing and leaves the files alone.
TEST_F(TileAtlasTest, NonInteractiveContextLoadsNoTiles) {
    TrnTestTileDir dir;
    const std::u16string plain = dir.WriteTile("plain.divu", TrnTestTileSolid(0xFFFF0000), false);
    // The other context is current for just this one call. The result is kept until the old
    // context is back, so the checks and the tear-down run in it, and the temporary context is no
    // longer current when it is destroyed.
    PropContext *previous = PropContextGet();
    PropContext *bloatRun = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(bloatRun);
    const bool ok = TrnTexSetTextures(m_terrain.get(), 1, TrnTestNameList({plain}).c_str());
    PropContextSet(previous);
    PropContextDestroy(bloatRun);
    EXPECT_TRUE(ok);
    EXPECT_EQ(m_atlas.entries.Count(), 0u);
    EXPECT_EQ(m_atlas.texture, nullptr);
    EXPECT_EQ(m_terrain->tex.tileColors.Count(), 0u);
    EXPECT_EQ(dir.Read("plain.divu"), TrnTestTilePlain(TrnTestTileSolid(0xFFFF0000)));
}

// 63 tiles fill an 8 × 8 atlas; one more does not fit: the list is refused
// with a line, and so is the terrain that names it.
TEST_F(TileAtlasTest, MoreThanSixtyThreeTilesFailTheImport) {
    std::vector<std::u16string> names;
    // The names must differ, as entries are found by name: the pair of letters runs from Aa for 0
    // to Cl for 63 (63 / 26 = 2, 63 % 26 = 11).
    for (int i = 0; i < 64; ++i)
        names.push_back(u"missing" + std::u16string(1, char16_t(u'A' + i / 26)) + char16_t(u'a' + i % 26));
    const std::u16string list64 = TrnTestNameList(names);
    EXPECT_FALSE(TrnTexSetTextures(m_terrain.get(), 64, list64.c_str()));
    EXPECT_EQ(LogCount(u"Terrain: 64 tile textures, more than the 63 the tile atlas holds."), 1u);
    EXPECT_EQ(m_atlas.entries.Count(), 0u);
    // The count is checked before a file is opened, so no tile gets as far as a failed load.
    EXPECT_EQ(LogCount(u"failed to load"), 0u);

    names.pop_back();
    ASSERT_TRUE(TrnTexSetTextures(m_terrain.get(), 63, TrnTestNameList(names).c_str()));
    // The blank and 63 tiles use all 64 slots. The step after the last tile leaves the row at 8,
    // which is allowed because TrnAtlasAdvance checks the position only on entry.
    EXPECT_EQ(m_atlas.m_tileDims[0], 8u);
    EXPECT_EQ(m_atlas.m_tileDims[1], 8u);
    EXPECT_EQ(m_atlas.entries.Count(), 63u);
    EXPECT_EQ(LogCount(u"failed to load"), 63u);
    Settle();

    const TrnTestTerrain t = TrnTestTerrainRich(32, 32, false, false);
    // The terrain data is well formed, so the import gets as far as the tile list and fails there,
    // as the log line confirms.
    const std::vector<uint8_t> bloated = TrnTestWriteBloated(t);
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    const MapRect rect{-1000, 2000, -1000 + 32 * 96, 2000 + 32 * 96};
    CTerrain *terrain =
        TerrainCreate(rect, 0, uint32_t(bloated.size()), bloated.data(), list64.c_str(), &progress);
    EXPECT_EQ(terrain, nullptr);
    EXPECT_EQ(LogCount(u"Terrain: import failed at the tile textures."), 1u);
    // The check above doesn't end the test, so a terrain created against expectation is still
    // freed.
    if (terrain)
        TerrainDestroy(terrain);
}

}  // namespace
