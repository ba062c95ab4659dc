/*
 * Tests the loading of tile texture files, from the first bloat of a plain file to the white
 * fallback. The TileFileTest fixture writes files to a test folder, loads them through
 * TrnTexEntryCreate, and counts log lines to tell a bloat from a plain decode. Separate helpers
 * decode DXT3 texels by simple arithmetic, so the low tile's corner shapes are checked without the
 * image library's decoder. Two tests outside the fixture cover the average colour and the mask
 * table directly.
 */
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/testsupport/rtltestarchive.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "engine/gr/grimage.h"
#include "engine/map/terrain/testsupport/trntilewrite.h"
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A texel of a DXT3 block, decoded plainly: alpha 0..15 and the colour from
// the four-entry palette as 8-bit components (0xRRGGBB).
struct Texel {
    uint32_t alpha;
    uint32_t rgb;
};

// Repeats the top bits below the value so that full intensity reaches 255: 0xF800 becomes
// 0xFF0000, and 0x8410 becomes 0x848284.
uint32_t Widen565(uint32_t c) {
    const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

Texel DecodeTexel(const uint8_t *block, uint32_t x, uint32_t y) {
    const uint32_t t = y * 4 + x;
    // Two alphas share a byte, the low half first: texel 5 is the high half of byte 2.
    const uint32_t alpha = (block[t / 2] >> (4 * (t & 1))) & 0xF;
    const uint32_t c0 = Widen565(uint32_t(block[8] | block[9] << 8));
    const uint32_t c1 = Widen565(uint32_t(block[10] | block[11] << 8));
    // The last byte is made unsigned before the shift, as a value of 128 or more would not fit a
    // signed int after moving up by 24 bits.
    const uint32_t indices = uint32_t(block[12] | block[13] << 8 | block[14] << 16 | uint32_t(block[15]) << 24);
    uint32_t rgb = 0;
    // Mixes the channels one at a time, so that the rounding of one cannot carry into the next.
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t a = (c0 >> shift) & 0xFF, b = (c1 >> shift) & 0xFF;
        const uint32_t palette[4] = {a, b, (2 * a + b + 1) / 3, (a + 2 * b + 1) / 3};
        rgb |= palette[(indices >> (2 * t)) & 3] << shift;
    }
    return {alpha, rgb};
}

// Texel (x, y) of cell k of a low tile's level 0, blocks cell-major.
Texel LowTexel(ImgBits low, uint32_t k, uint32_t x, uint32_t y) {
    const auto *level = static_cast<const uint8_t *>(low[0]);
    // A cell is 8 × 8 blocks at level 0. Texel (8, 24) of cell 5 lies in block 5 * 64 + 6 * 8 + 2
    // = 370.
    const uint8_t *block = level + (k * 64 + (y / 4) * 8 + x / 4) * 16;
    return DecodeTexel(block, x % 4, y % 4);
}

// Compares bytes, not decoded colours: a block that shows white through another encoding, say with
// index 1, does not pass. This matches the fill that TrnTexMakeSolid makes.
bool IsOpaqueWhite(ImgBits bits, Coord2u dims, uint32_t levels) {
    static const uint8_t white[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    for (uint32_t l = 0; l < levels; ++l) {
        const auto *p = static_cast<const uint8_t *>(bits[l]);
        for (uint32_t i = 0; i < ImgCalcFormatLevelSize(GR_FORMAT_DXT3, dims, l); i += 16)
            if (memcmp(p + i, white, 16))
                return false;
    }
    return true;
}

// Makes a valid green image file of a chosen format, size and level count. The bad-file cases use
// it for images that decode well but are not what the loader accepts.
std::vector<uint8_t> Image(GrFormat format, uint32_t dim, uint32_t levels, const char16_t *name) {
    const Coord2u dims{dim, dim};
    ImgBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    for (uint32_t l = 0; l < levels; ++l) {
        const Coord2u d = ImgCalcLevelDims(dims, l);
        for (uint32_t i = 0; i < d.x * d.y; ++i)
            static_cast<uint32_t *>(argb[l])[i] = 0xFF00FF00;
    }
    ImgBits bits = GrImageAlloc(format, dims, levels, nullptr);
    GrImageBlt(bits, nullptr, format, argb, nullptr, GR_FORMAT_ARGB8888, dims, levels, 0);
    TArray<uint8_t> out;
    EXPECT_TRUE(GrImageWrite(&out, name, bits, nullptr, format, dims, levels));
    GrImageFree(argb);
    GrImageFree(bits);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

// The content of chunk 2: the 5-6-5 colour, low byte first.
std::vector<uint8_t> Average(uint16_t colour) {
    return {uint8_t(colour), uint8_t(colour >> 8)};
}

class TileFileTest : public ::testing::Test {
protected:
    // The queue has to exist before the first load, since the tests count the lines written from
    // then on.
    void SetUp() override { m_log = LogQueueCreate(0); }
    void TearDown() override {
        for (TrnTexEntry *entry : m_entries)
            TrnTexEntryDestroy(entry);
        LogQueueDestroy(m_log);
    }

    // Loads a file of the folder as the tile list does: read-write unless
    // readOnly.
    TrnTexEntry *Load(const std::u16string &path, bool readOnly = false) {
        HFile file = FileOpen(path.c_str(), readOnly ? FILE_OPEN_READ : FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr);
        EXPECT_NE(file, nullptr);
        TrnTexEntry *entry = TrnTexEntryCreate(path.c_str(), file, !readOnly);
        // The entry outlives the file: tests read its images after this close, so they must not
        // point into the file's memory.
        if (file)
            FileClose(file);
        m_entries.push_back(entry);
        return entry;
    }

    // Counts over the whole test so far, not since the last call. A count that stays at 1 after a
    // second load therefore means that the second load logged nothing of the kind.
    uint32_t LogCount(const std::u16string &part) {
        return RtlTestLogCount(m_log, &m_lines, part);
    }

    TrnTestTileDir m_dir;
    HLogQueue m_log = nullptr;
    std::vector<std::u16string> m_lines;
    // Entries handed out by Load stay alive until TearDown, so a test can compare two loads of one
    // file.
    std::vector<TrnTexEntry *> m_entries;
};

// Colour q belongs to quadrant q. As the four differ, a low-tile cell reveals which quadrant was
// laid on top.
const TrnTestTile kFour{{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00}, true};

TEST_F(TileFileTest, PlainTileIsBloatedOnceAndWrittenBack) {
    const std::vector<uint8_t> plain = TrnTestTilePlain(kFour);
    const std::u16string path = m_dir.Write("four.divu", plain);
    TrnTexEntry *first = Load(path);
    EXPECT_EQ(LogCount(u"Bloating terrain texture: '" + path + u"'"), 1u);
    EXPECT_EQ(LogCount(u"failed to load"), 0u);
    ASSERT_NE(first->highTile, nullptr);
    ASSERT_NE(first->lowTile, nullptr);

    // The file now holds the stored form, exactly what the bloat makes.
    TArray<uint8_t> stored;
    // Bloating the same bytes again must give the same result, or the comparison with the written
    // file could not hold.
    ASSERT_EQ(TrnTexBloatFile(uint32_t(plain.size()), plain.data(), &stored), 1u);
    const std::vector<uint8_t> written = m_dir.Read("four.divu");
    ASSERT_EQ(written.size(), stored.Count());
    EXPECT_EQ(memcmp(written.data(), stored.Ptr(), written.size()), 0);
    // The trailer's first word, the offset, is skipped here; the whole-file comparison above
    // covers it. The zero word and the tag follow.
    const uint8_t *trailer = written.data() + written.size() - 12;
    EXPECT_EQ(memcmp(trailer + 4, "\0\0\0\0XTTA", 8), 0);

    // A second load only decodes, to the same images.
    TrnTexEntry *second = Load(path);
    // Still one line in total, so the second load found the trailer and went straight to decoding.
    EXPECT_EQ(LogCount(u"Bloating terrain texture"), 1u);
    EXPECT_EQ(m_dir.Read("four.divu"), written);
    EXPECT_EQ(second->averageColor, first->averageColor);
    const Coord2u low{LTILE_TEXEL_CX, LTILE_TEXEL_CY}, high{HTILE_TEXEL_CX, HTILE_TEXEL_CY};
    for (uint32_t l = 0; l < LTILE_LEVELS; ++l)
        EXPECT_EQ(memcmp(first->lowTile[l], second->lowTile[l], ImgCalcFormatLevelSize(GR_FORMAT_DXT3, low, l)), 0);
    for (uint32_t l = 0; l < HTILE_LEVELS; ++l)
        EXPECT_EQ(memcmp(first->highTile[l], second->highTile[l], ImgCalcFormatLevelSize(GR_FORMAT_DXT3, high, l)),
                  0)
            << l;
}

// Map textures are archive files: the stored form goes back into the
// archive, and the lines name the file by its id.
TEST_F(TileFileTest, ArchiveTileIsStoredBackIntoTheArchive) {
    CRtlTestArchive archive;
    archive.Open("kstile");
    constexpr uint32_t id = 0x4321;
    const std::vector<uint8_t> plain = TrnTestTilePlain(TrnTestTileSolid(0xFF0000FF));
    // Copies the archive file's bytes out before the unlock, as the locked pointer must not be
    // used afterwards. A file that cannot be opened gives an empty result, which then fails the
    // comparison.
    auto stream = [&] {
        std::vector<uint8_t> out;
        HFile f = FileOpenInArchive(nullptr, id, 0, FILE_OPEN_READ, nullptr);
        if (!f)
            return out;
        uint32_t bytes = 0;
        const auto *p = static_cast<const uint8_t *>(FileLock(f, &bytes));
        out.assign(p, p + bytes);
        FileUnlock(f, p);
        FileClose(f);
        return out;
    };
    HFile f = FileOpenInArchive(nullptr, id, 0, FILE_OPEN_WRITE, nullptr);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(FileWrite(f, plain.data(), uint32_t(plain.size())));
    FileClose(f);
    char16_t path[3];
    // Turns the id into a short path that FileOpen accepts, so the same Load serves archive and
    // folder files.
    BuildArchiveFilePath(id, path);

    TrnTexEntry *first = Load(path);
    EXPECT_EQ(LogCount(u"Bloating terrain texture: '0x004321'"), 1u);
    // Pure blue in 5-6-5: the lowest five bits set.
    EXPECT_EQ(first->averageColor, 0x001F);
    TArray<uint8_t> stored;
    ASSERT_EQ(TrnTexBloatFile(uint32_t(plain.size()), plain.data(), &stored), 1u);
    EXPECT_EQ(stream(), std::vector<uint8_t>(stored.Ptr(), stored.Ptr() + stored.Count()));
    TrnTexEntry *second = Load(path);
    EXPECT_EQ(LogCount(u"Bloating terrain texture"), 1u);
    EXPECT_EQ(second->averageColor, 0x001F);
    EXPECT_EQ(LogCount(u"failed to load"), 0u);
}

TEST_F(TileFileTest, ReadOnlyFileIsBloatedOnceInMemory) {
    const std::vector<uint8_t> plain = TrnTestTilePlain(TrnTestTileSolid(0xFF00FF00, true));
    const std::u16string path = m_dir.Write("readonly.divu", plain);
    TrnTexEntry *entry = Load(path, true);
    EXPECT_EQ(LogCount(u"Bloating terrain texture"), 1u);
    EXPECT_EQ(LogCount(u"failed to load"), 0u);
    // Pure green in 5-6-5. The colour and both images come from the stored form in memory,
    // although the file on disk stays plain.
    EXPECT_EQ(entry->averageColor, 0x07E0);
    EXPECT_NE(entry->lowTile, nullptr);
    EXPECT_NE(entry->highTile, nullptr);
    EXPECT_EQ(m_dir.Read("readonly.divu"), plain);
}

TEST_F(TileFileTest, StoredTileIsOnlyDecoded) {
    // The fixture's own low tile and an average colour the tile does not
    // have show that the stored parts are taken as they are.
    const std::vector<uint8_t> lowDds = TrnTestTileLowDds(kFour);
    const std::vector<uint8_t> file =
        TrnTestTileAssemble(TrnTestTileHighDivu(kFour), {{1, lowDds}, {2, Average(0x1234)}});
    const std::u16string path = m_dir.Write("stored.divu", file);
    TrnTexEntry *entry = Load(path);
    EXPECT_EQ(LogCount(u"Bloating"), 0u);
    EXPECT_EQ(LogCount(u"failed to load"), 0u);
    EXPECT_EQ(entry->averageColor, 0x1234);
    EXPECT_EQ(m_dir.Read("stored.divu"), file);
    ImgBits expected = nullptr;
    ASSERT_TRUE(GrImageDecode(uint32_t(lowDds.size()), lowDds.data(), &expected, nullptr, nullptr, nullptr, nullptr));
    // DXT3 takes 16 bytes for 16 texels, so level 0 of the 128 × 128 tile is 128 * 128 bytes.
    // Equal bytes also show that loading does not reorder the blocks.
    EXPECT_EQ(memcmp(expected[0], entry->lowTile[0], 128 * 128), 0);
    GrImageFree(expected);
}

// Every cell of the low tile shows its corner mask: each of its four corner
// regions has the colour of the last quadrant entry covering that corner
// (opaque), or, when none does, is clear. Read at the regions' centres, away
// from the edges the mip filter softens.
TEST_F(TileFileTest, LowTileCellsShowTheCornerMasks) {
    TArray<uint8_t> stored;
    const std::vector<uint8_t> plain = TrnTestTilePlain(kFour);
    ASSERT_EQ(TrnTexBloatFile(uint32_t(plain.size()), plain.data(), &stored), 1u);
    TrnTexEntry entry;
    TArray<uint8_t> unused;
    // The input is already in stored form, so the array for a new bloat must stay empty.
    ASSERT_TRUE(TrnTexLoadData(&entry, stored.Count(), stored.Ptr(), &unused));
    EXPECT_EQ(unused.Count(), 0u);
    for (uint32_t k = 0; k < LTILE_CELLS; ++k)
        for (uint32_t corner = 0; corner < 4; ++corner) {
            // The start colour is just a placeholder. It is compared only when some entry covers
            // the corner, and that entry has then replaced it.
            uint32_t alpha = 0, colour = kFour.colors[tileVar[k][0] & 3] & 0xFFFFFF;
            // Walks the entries in the order they are drawn, so where both cover a corner the
            // second one's colour remains.
            for (uint16_t code : tileVar[k]) {
                if (code == TRN_TILE_NONE)
                    continue;
                const uint32_t q = code & 3;
                const uint32_t mask = (code & TRN_TILE_ROT) ? TRN_TEST_QUADRANT_MASK_ROT[q] : TRN_TEST_QUADRANT_MASK[q];
                if ((mask >> corner) & 1) {
                    alpha = 15;
                    colour = kFour.colors[q] & 0xFFFFFF;
                }
            }
            // A cell is 32 texels wide and a corner region 16. Corner 3 is therefore read at (16 +
            // 8, 16 + 8) = (24, 24).
            const Texel t = LowTexel(entry.lowTile, k, (corner & 1) * 16 + 8, (corner >> 1) * 16 + 8);
            EXPECT_EQ(t.alpha, alpha) << "cell " << k << " corner " << corner;
            if (alpha) {
                EXPECT_EQ(t.rgb, colour) << "cell " << k << " corner " << corner;
            }
        }
    // This entry lives on the stack and does not go through TrnTexEntryDestroy, so its images are
    // freed by hand.
    GrImageFree(entry.lowTile);
    GrImageFree(entry.highTile);
}

// Failed loads end with opaque white and the log line; nothing is written.
TEST_F(TileFileTest, BadFilesBecomeWhite) {
    const std::vector<uint8_t> high = TrnTestTileHighDivu(kFour);
    const std::vector<uint8_t> low = TrnTestTileLowDds(kFour);
    // A file that is right in every part. Its size serves as an offset below, which lies beyond
    // the last place a chunk file could start, 12 bytes before the end.
    const std::vector<uint8_t> good = TrnTestTileAssemble(high, {{1, low}, {2, Average(7)}});
    // The first four cases have no trailer and are refused by the bloat: two do not decode, one
    // has the wrong size and one the wrong format. The others carry a trailer and break one stored
    // part each: a chunk missing or of the wrong length, a wrong offset, or an image with the
    // wrong size, format or level count.
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"garbage", std::vector<uint8_t>(300, 0x5A)},
        {"small", Image(GR_FORMAT_DXT3, 128, 1, u"x.divu")},
        {"dxt1", Image(GR_FORMAT_DXT1, 256, 1, u"x.dds")},
        {"nochunk2", TrnTestTileAssemble(high, {{1, low}})},
        {"shortchunk2", TrnTestTileAssemble(high, {{1, low}, {2, {7}}})},
        {"longchunk2", TrnTestTileAssemble(high, {{1, low}, {2, {7, 0, 0}}})},
        {"nochunk1", TrnTestTileAssemble(high, {{2, Average(7)}})},
        {"pastend", TrnTestTileAssemble(high, {{1, low}, {2, Average(7)}}, uint32_t(good.size()))},
        {"farpastend", TrnTestTileAssemble(high, {{1, low}, {2, Average(7)}}, 0xFFFFFFF0)},
        {"offset0", TrnTestTileAssemble(high, {{1, low}, {2, Average(7)}}, 0)},
        {"offsetinhigh", TrnTestTileAssemble(high, {{1, low}, {2, Average(7)}}, 100)},
        {"lowsize", TrnTestTileAssemble(high, {{1, Image(GR_FORMAT_DXT3, 64, 4, u"x.dds")}, {2, Average(7)}})},
        {"lowformat", TrnTestTileAssemble(high, {{1, Image(GR_FORMAT_DXT5, 128, 4, u"x.dds")}, {2, Average(7)}})},
        {"lowlevels", TrnTestTileAssemble(high, {{1, Image(GR_FORMAT_DXT3, 128, 2, u"x.dds")}, {2, Average(7)}})},
        {"highsize", TrnTestTileAssemble(Image(GR_FORMAT_DXT3, 128, 8, u"x.divu"), {{1, low}, {2, Average(7)}})},
        {"highlevels", TrnTestTileAssemble(Image(GR_FORMAT_DXT3, 256, 1, u"x.divu"), {{1, low}, {2, Average(7)}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = m_dir.Write(c.name, c.bytes);
        // The total grows with every case, so it is compared with its value before this load. The
        // line naming the path must appear exactly once, as each case has its own file.
        const uint32_t failedBefore = LogCount(u"failed to load.Solid texture substituted.");
        TrnTexEntry *entry = Load(path);
        EXPECT_EQ(LogCount(u"Terrain texture '" + path + u"' failed to load.Solid texture substituted."), 1u);
        EXPECT_EQ(LogCount(u"failed to load.Solid texture substituted."), failedBefore + 1);
        EXPECT_EQ(entry->averageColor, 0xFFFF);
        EXPECT_TRUE(IsOpaqueWhite(entry->lowTile, Coord2u{128, 128}, LTILE_LEVELS));
        EXPECT_TRUE(IsOpaqueWhite(entry->highTile, Coord2u{256, 256}, HTILE_LEVELS));
        // The white replacement exists in memory alone; the bad file keeps its bytes.
        EXPECT_EQ(m_dir.Read(c.name), c.bytes);
    }
    // No file at all.
    TrnTexEntry *missing = TrnTexEntryCreate(u"nowhere.divu", nullptr, false);
    m_entries.push_back(missing);
    EXPECT_EQ(LogCount(u"Terrain texture 'nowhere.divu' failed to load.Solid texture substituted."), 1u);
    EXPECT_TRUE(IsOpaqueWhite(missing->lowTile, Coord2u{128, 128}, LTILE_LEVELS));
}

// Writes the one block of the smallest level by hand and leaves the larger levels unset, so the
// result can depend on nothing else.
TEST(TileFile, AverageColourComesFromTheSmallestLevel) {
    struct Case {
        uint16_t c0, c1;
        uint32_t index;
        uint16_t expected;
    };
    // Palette entries 2 and 3 are thirds between the 8-bit colours; the
    // packing rounds them back to 5-6-5.
    const Case cases[] = {
        {0xF800, 0x001F, 0, 0xF800},
        {0xF800, 0x001F, 1, 0x001F},
        {0xF800, 0x001F, 2, uint16_t(21 << 11 | 10)},  // R 170, B 85
        {0xF800, 0x001F, 3, uint16_t(10 << 11 | 21)},
        {0x07E0, 0x0000, 2, uint16_t(42 << 5)},  // G 170
        {0x8410, 0x8410, 3, 0x8410},
    };
    const Coord2u dims{HTILE_TEXEL_CX, HTILE_TEXEL_CY};
    ImgBits high = GrImageAlloc(GR_FORMAT_DXT3, dims, HTILE_LEVELS, nullptr);
    for (const Case &c : cases) {
        auto *b = static_cast<uint8_t *>(high[HTILE_LEVELS - 1]);
        memset(b, 0, 16);
        b[8] = uint8_t(c.c0), b[9] = uint8_t(c.c0 >> 8), b[10] = uint8_t(c.c1), b[11] = uint8_t(c.c1 >> 8);
        // Texel 0 has the two lowest bits. The 0xFC gives texels 1 to 3 index 3, so reading the
        // wrong texel would show in the cases with another index.
        b[12] = uint8_t(c.index | 0xFC);  // only texel 0 counts
        EXPECT_EQ(TrnTexAverageColorOf(high), c.expected) << c.c0 << ' ' << c.c1 << ' ' << c.index;
    }
    GrImageFree(high);
}

TEST(TileFile, MaskTableCoversEveryCornerMask) {
    // Each row's entries together cover its mask (mask 0 uses the whole
    // ground, as mask 15).
    for (uint32_t k = 0; k < 16; ++k) {
        // Joins the corners of both entries; the order of drawing does not matter for this check.
        uint32_t covered = 0;
        for (uint16_t code : tileVar[k])
            if (code != TRN_TILE_NONE)
                covered |= (code & TRN_TILE_ROT) ? TRN_TEST_QUADRANT_MASK_ROT[code & 3] : TRN_TEST_QUADRANT_MASK[code & 3];
        // Row 0 is expected to cover all four corners, 1 + 2 + 4 + 8 = 15; the other rows must
        // cover their own number exactly, with no extra corner.
        EXPECT_EQ(covered, k ? k : 15u) << k;
    }
}

}  // namespace
