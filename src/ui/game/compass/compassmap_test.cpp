// The minimap's block copying on the recording device: chunks of known
// colours written as DXT1 (or not), the window refilled as the centre
// crosses 32-texel lines, fallback blocks beyond the map, the four-chunk
// cache and the chunk images it refuses.
#include "ui/game/compass/compassmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/testsupport/rtltestarchive.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "ui/game/compass/testsupport/compasstestmission.h"

namespace {

// Each chunk has a colour of its own, so a block read back tells which chunk it was copied from.
// WriteChunk indexes this table directly, so x has to stay below 4 and y below 3.
constexpr uint32_t COLOURS[4][3] = {{0xFF102030, 0xFF405060, 0xFF708090},
                                    {0xFFA0B0C0, 0xFFC0A080, 0xFF206040},
                                    {0xFF602040, 0xFF80C0A0, 0xFF3060C0},
                                    {0xFFE0E020, 0xFF20E0E0, 0xFFE020E0}};  // [x][y]
constexpr float RECT[4] = {0, 14, 128, 142};

// The DXT1 block of a solid colour, as the image library encodes it.
std::vector<uint8_t> Block(uint32_t argb) {
    // A block covers 4 x 4 texels, so an image of that size encodes to a single 8-byte block.
    // Going through the same blit as the written files keeps the expected bytes equal whatever
    // endpoints the encoder picks.
    ImgBits pixels = GrImageAlloc(GR_FORMAT_ARGB8888, {4, 4}, 1, nullptr);
    for (uint32_t i = 0; i < 16; ++i)
        static_cast<uint32_t *>(pixels[0])[i] = argb;
    ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT1, {4, 4}, 1, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, pixels, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1, 0);
    std::vector<uint8_t> out(static_cast<uint8_t *>(dxt[0]), static_cast<uint8_t *>(dxt[0]) + 8);
    GrImageFree(dxt);
    GrImageFree(pixels);
    return out;
}

// Equal endpoint colours select DXT1's three-colour mode, in which index 3, set here for all 16
// texels, is transparent.
const std::vector<uint8_t> FALLBACK(8, 0xFF);

class CompassMapTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_log = LogQueueCreate(0);
        m_archive.Open("compassmap");
        m_client = std::make_unique<CharCliTestWorld>();
        m_mission = std::make_unique<CCompassTestMission>();
    }
    // Undoes SetUp in reverse, starting with the map that Open made: it holds a texture and image
    // blocks, which have to go while the graphics device is still there.
    void TearDown() override {
        m_map.reset();
        m_mission.reset();
        m_client.reset();
        m_archive.Close();
        LogQueueDestroy(m_log);
        GrDeviceTest::TearDown();
    }
    static void WriteChunk(uint32_t x, uint32_t y, uint32_t size = COMPASS_MAP_CHUNK_TEXELS,
                           GrFormat format = GR_FORMAT_DXT1) {
        CMapTestWorld::WriteImage(CMapTestWorld::ChunkFileId(COMPASS_TEST_WORLD, x, y), COLOURS[x][y], size, size,
                                  format);
    }
    // Tests write their images before calling this, as the constructor already reads the fallback
    // image: fallbackDims is checked before the first scroll.
    void Open() { m_map = std::make_unique<CCompassMap>(RECT); }
    // Takes map texels, which keeps the expected windows readable, and returns whether the window
    // was refilled.
    bool ScrollTo(float tx, float ty) {
        float c[2];
        CCompassTestMission::TexelToWorld(tx, ty, c);
        return m_map->Scroll(c);
    }
    // Coordinates are map texels, negative ones included, not positions in the 128-texel buffer.
    // The block is copied out, so a result stays valid after a later refill.
    std::vector<uint8_t> At(int32_t x, int32_t y) {
        const uint8_t *b = m_map->BlockAt(x, y);
        return {b, b + 8};
    }
    // Compares only the keys, so a chunk whose image was missing or refused counts as cached too.
    bool Cached(uint32_t x, uint32_t y) const {
        for (const CompassChunkEntry &e : m_map->cache)
            if (e.x == x && e.y == y)
                return true;
        return false;
    }

    HLogQueue m_log = nullptr;
    std::vector<std::u16string> m_lines;
    CRtlTestArchive m_archive;
    std::unique_ptr<CharCliTestWorld> m_client;
    std::unique_ptr<CCompassTestMission> m_mission;
    std::unique_ptr<CCompassMap> m_map;
};

TEST_F(CompassMapTest, TheWindowIsCutFromTheChunksAndOnlyRefilledAcrossA32TexelLine) {
    WriteChunk(0, 0);
    Open();
    ASSERT_TRUE(ScrollTo(300, 300));
    // The needed window: 4500 world units (46.9 texels) either side, on 32-texel lines.
    EXPECT_EQ(m_map->window[0], 224);
    EXPECT_EQ(m_map->window[1], 224);
    EXPECT_EQ(m_map->window[2], 352);
    EXPECT_EQ(m_map->window[3], 352);
    for (auto [x, y] : {std::pair{224, 224}, {348, 348}, {300, 300}})
        EXPECT_EQ(At(x, y), Block(COLOURS[0][0])) << x << ", " << y;
    ASSERT_NE(m_map->texture, nullptr);
    // The needed span is now 254.1 to 347.9 across and 255.1 to 348.9 down, still within 224 to
    // 352.
    EXPECT_FALSE(ScrollTo(301, 302));  // still inside the filled window
    EXPECT_EQ(m_map->updateCount, 1u);
    const HGrTexture texture = m_map->texture;
    // 340 + 46.9 = 386.9 passes the old edge at 352 and rounds up to 416; the new window, 288 to
    // 416, is still inside chunk (0, 0), so nothing more is loaded.
    EXPECT_TRUE(ScrollTo(340, 300));
    EXPECT_EQ(m_map->updateCount, 2u);
    EXPECT_EQ(m_map->window[2], 416);
    EXPECT_EQ(m_map->chunkLoads, 1u);
    // The refill rewrites the one texture rather than making another.
    ASSERT_EQ(m_map->texture, texture);
    void *bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{};
    GrTextureGetLevel(texture, 0, &bits, &format, &dims);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(format, GR_FORMAT_DXT1);
    // The device's copy must match the whole buffer: 32 x 32 blocks of 8 bytes, 8192 in all.
    EXPECT_EQ(std::memcmp(bits, m_map->buffer, size_t(dims.x / 4) * (dims.y / 4) * COMPASS_MAP_BLOCK_BYTES), 0);
}

TEST_F(CompassMapTest, BeyondTheMapEdgeAndWithoutAChunkFileComeFallbackBlocks) {
    WriteChunk(0, 0);
    Open();
    // 20 - 46.9 = -26.9, which rounds down to the 32-texel line at -32, so the window begins left
    // of the map.
    ASSERT_TRUE(ScrollTo(20, 300));
    EXPECT_EQ(m_map->window[0], -32);
    EXPECT_EQ(At(-32, 300), FALLBACK);
    // -4 is the last block off the map and 0 the first one on it, which pins the edge to the exact
    // block.
    EXPECT_EQ(At(-4, 300), FALLBACK);
    EXPECT_EQ(At(0, 300), Block(COLOURS[0][0]));
    // Chunk (1, 0) has no file written: its part of the map falls back too.
    ASSERT_TRUE(ScrollTo(510, 300));
    // 508 starts the last block of chunk (0, 0) and 512 the first of chunk (1, 0); the window, 448
    // to 576, spans both.
    EXPECT_EQ(At(508, 300), Block(COLOURS[0][0]));
    EXPECT_EQ(At(512, 300), FALLBACK);
}

TEST_F(CompassMapTest, AFifthChunkEvictsTheOneLoadedLongestAgoEvenWhenUsedSince) {
    for (auto [x, y] : {std::pair{0u, 0u}, {1u, 0u}, {0u, 1u}, {1u, 1u}, {2u, 0u}})
        WriteChunk(x, y);
    Open();
    // Each centre's window lies inside a single chunk, for example 640 to 768 for 700, so each
    // scroll loads exactly one and fills the cache in a known order.
    for (auto [x, y] : {std::pair{300.0f, 300.0f}, {700, 300}, {300, 700}, {700, 700}})
        ASSERT_TRUE(ScrollTo(x, y));
    EXPECT_EQ(m_map->chunkLoads, 4u);
    ASSERT_TRUE(ScrollTo(300, 300));  // chunk (0, 0) again, from the cache
    EXPECT_EQ(m_map->chunkLoads, 4u);
    EXPECT_EQ(At(300, 300), Block(COLOURS[0][0]));
    ASSERT_TRUE(ScrollTo(1100, 300));
    EXPECT_EQ(m_map->chunkLoads, 5u);
    // Chunk (0, 0) was used last but loaded first. Eviction by last use would have dropped (1, 0)
    // instead, so this tells the two rules apart.
    EXPECT_FALSE(Cached(0, 0));
    for (auto [x, y] : {std::pair{1u, 0u}, {0u, 1u}, {1u, 1u}, {2u, 0u}})
        EXPECT_TRUE(Cached(x, y)) << x << ", " << y;
    EXPECT_EQ(At(1100, 300), Block(COLOURS[2][0]));
}

TEST_F(CompassMapTest, ChunkImagesOfAnotherFormatAreConvertedOnceAndOfAnotherSizeRefused) {
    WriteChunk(0, 0, COMPASS_MAP_CHUNK_TEXELS, GR_FORMAT_ARGB8888);
    WriteChunk(1, 0, 256);
    Open();
    ASSERT_TRUE(ScrollTo(300, 300));
    // This refills from the cached chunk, so a second conversion would show up as a second log
    // line.
    ASSERT_TRUE(ScrollTo(340, 300));
    EXPECT_EQ(At(400, 300), Block(COLOURS[0][0]));
    EXPECT_EQ(RtlTestLogCount(m_log, &m_lines, u"Converting world minimap texture to DXT1."), 1u);
    // The 256-texel chunk is logged once and shows fallback blocks, also when passed again.
    ASSERT_TRUE(ScrollTo(700, 300));
    EXPECT_EQ(At(700, 300), FALLBACK);
    ASSERT_TRUE(ScrollTo(740, 300));
    EXPECT_EQ(At(760, 300), FALLBACK);
    EXPECT_EQ(RtlTestLogCount(m_log, &m_lines, u"not 512 x 512"), 1u);
    // The refused image counts as read and keeps its cache entry, which is why the second pass
    // neither reads nor logs it again.
    EXPECT_EQ(m_map->chunkLoads, 2u);
}

TEST_F(CompassMapTest, AMissionWithItsOwnMapImageShowsItRepeated) {
    WriteChunk(0, 0);
    constexpr uint32_t OWN = 0xFF80FF40;
    constexpr uint32_t OWN_FILE = 256790;
    CMapTestWorld::WriteImage(OWN_FILE, OWN, 16, 16, GR_FORMAT_DXT1);
    m_mission->Mission().overlayFileId = OWN_FILE;
    Open();
    ASSERT_TRUE(ScrollTo(300, 300));
    for (auto [x, y] : {std::pair{224, 224}, {300, 300}, {348, 236}})
        EXPECT_EQ(At(x, y), Block(OWN)) << x << ", " << y;
    // Chunk (0, 0) does have a file, so a count of zero shows that the mission's image replaces
    // the chunks rather than covering for a missing one.
    EXPECT_EQ(m_map->chunkLoads, 0u);
}

TEST_F(CompassMapTest, AFallbackImageOfPowerOfTwoSidesIsTiled) {
    constexpr uint32_t FB = 0xFF4080C0;
    CMapTestWorld::WriteImage(COMPASS_MAP_FILE_FALLBACK, FB, 8, 8, GR_FORMAT_DXT1);
    Open();
    EXPECT_EQ(m_map->fallbackDims[0], 8u);
    ASSERT_TRUE(ScrollTo(20, 300));
    // Both samples are off the map and fall in different blocks of the 8-texel tile: -32 and 296
    // are multiples of 8, -4 and 300 are not.
    EXPECT_EQ(At(-32, 300), Block(FB));
    EXPECT_EQ(At(-4, 296), Block(FB));
}

TEST_F(CompassMapTest, ImagesDeclaringMoreTexelsThanAMapHasAreRefusedBeforeDecoding) {
    ImgBits pixels = GrImageAlloc(GR_FORMAT_ARGB8888, {4, 4}, 1, nullptr);
    for (uint32_t i = 0; i < 16; ++i)
        static_cast<uint32_t *>(pixels[0])[i] = 0xFF336699;
    ImgByteArray written;
    ASSERT_TRUE(GrImageWrite(&written, u"minimap.tga", pixels, nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1));
    GrImageFree(pixels);
    const std::vector<uint8_t> tga(written.Ptr(), written.Ptr() + written.Count());
    CompassDxt1Image image;
    // The unchanged file has to decode first, so that the refusals below can only come from the
    // altered sides.
    ASSERT_TRUE(CompassDecodeDxt1Image(uint32_t(tga.size()), tga.data(), &image));
    EXPECT_EQ(image.width, 4u);
    CompassFreeDxt1Image(&image);
    // 4097 is one above the limit. The narrow cases hold few texels in total, so they fail only if
    // each side is checked by itself.
    const struct {
        uint16_t width, height;
    } sides[] = {{8224, 8224}, {4097, 4}, {4, 4097}};
    uint32_t refused = 0;
    for (const auto &side : sides) {
        std::vector<uint8_t> big = tga;
        memcpy(&big[12], &side.width, 2);  // the TGA header's sides
        memcpy(&big[14], &side.height, 2);
        EXPECT_FALSE(CompassDecodeDxt1Image(uint32_t(big.size()), big.data(), &image)) << side.width;
        EXPECT_EQ(image.bits, nullptr);
        // The count builds up over the test, so each refusal has to add exactly one line.
        EXPECT_EQ(RtlTestLogCount(m_log, &m_lines, u"Minimap image of"), ++refused) << side.width;
    }
}

}  // namespace
