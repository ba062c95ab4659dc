/*
 * Exercises the image entry points end to end, mostly by writing a small generated image with one
 * function and reading it back with another. Encoding is checked by magic bytes or against the
 * writer called directly, decoding by pixels, palette and reset outputs, and conversion with flat
 * colours whose result is known exactly. Failure cases first fill the outputs with other values,
 * so that a reset is visible. Violated preconditions are checked with death tests.
 */
#include "engine/gr/grimage.h"

#include "engine/gr/grimage.h"
#include "engine/gr/grperf.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"
#include "engine/gr/img/testsupport/imgcodecfixture.h"
#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"

#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Holds two 4x4 images, because the writers under test take different input: plain pixels for JPG
// and BMP, a block format for ATEX and DIVU.
class GrImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_bits = GrImageAlloc(GR_FORMAT_XRGB8888, Coord2u{4, 4}, 1, nullptr);
        ASSERT_NE(m_bits, nullptr);
        // A grey ramp: the step adds 15 to each channel, so pixel 15 holds 15 * 15 = 225 (0xE1)
        // and no channel carries into the next.
        for (uint32_t i = 0; i < 16; ++i)
            static_cast<uint32_t *>(m_bits[0])[i] = 0xFF000000u | i * 0x0F0F0F;
        // In-house textures hold block formats.
        m_dxt = GrImageAlloc(GR_FORMAT_DXT1, Coord2u{4, 4}, 1, nullptr);
        ASSERT_NE(m_dxt, nullptr);
        // A 4x4 DXT1 image is a single block of 8 bytes.
        std::memset(m_dxt[0], 0x5A, 8);
    }
    void TearDown() override {
        // Runs even when SetUp stops at a failed assertion; GrImageFree accepts the null that is
        // then left.
        GrImageFree(m_bits);
        GrImageFree(m_dxt);
    }
    ImgBits m_bits = nullptr;
    ImgBits m_dxt = nullptr;
};

// The cases cover upper case, a name without a dot, a directory with a dot of its own, and an
// extension without a writer.
TEST_F(GrImageTest, WriterIsChosenByExtensionIgnoringCase) {
    struct Case {
        const char *name;
        bool written;
        const char *magic;
    } const cases[] = {
        {"Capture/00000001.JPG", true, "\xFF\xD8"},
        {"shot.bmp", true, "BM"},
        {"bmp", true, "BM"},  // a bare name is its own extension
        {"dir.tga/tex.atex", true, "ATEX"},
        {"tex.DIVU", true, "DIVU"},
        {"shot.png", false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImgByteArray out;
        // The magic's first letter tells the block formats ATEX and DIVU from the others, and so
        // picks the source image.
        bool block = c.magic && (c.magic[0] == 'A' || c.magic[0] == 'D');
        EXPECT_EQ(GrImageEncodeByName(c.name, block ? m_dxt : m_bits, nullptr,
                                      block ? GR_FORMAT_DXT1 : GR_FORMAT_XRGB8888, Coord2u{4, 4}, 1, &out),
                  c.written);
        if (!c.written) {
            // An array that starts empty must still be empty after a refused name.
            EXPECT_EQ(out.Count(), 0u);
            continue;
        }
        ASSERT_GE(out.Count(), std::strlen(c.magic));
        EXPECT_EQ(std::memcmp(out.Ptr(), c.magic, std::strlen(c.magic)), 0);
    }
}

TEST_F(GrImageTest, AtexDecodesFromMemoryAndOnlyAtex) {
    ImgByteArray atex;
    ASSERT_TRUE(GrImageEncodeByName("t.atex", m_dxt, nullptr, GR_FORMAT_DXT1, Coord2u{4, 4}, 1, &atex));
    Coord2u dims{};
    GrFormat format = GR_FORMATS;
    ImgBits bits = nullptr;
    ASSERT_TRUE(GrImageDecodeAtex(atex.Count(), atex.Ptr(), &dims, &format, &bits));
    EXPECT_EQ(dims.x, 4u);
    EXPECT_EQ(dims.y, 4u);
    EXPECT_EQ(format, GR_FORMAT_DXT1);
    // DXT1 data passes through ATEX unchanged, so the single block must match byte for byte.
    EXPECT_EQ(std::memcmp(bits[0], m_dxt[0], 8), 0);
    GrImageFree(bits);
    // Three bytes are too few for the tag, even though the literal itself begins with it. The old,
    // already freed pointer in bits must be replaced by null.
    EXPECT_FALSE(GrImageDecodeAtex(3, "ATEX", &dims, &format, &bits));
    EXPECT_EQ(bits, nullptr);
    ImgByteArray bmp;
    ASSERT_TRUE(GrImageEncodeByName("t.bmp", m_bits, nullptr, GR_FORMAT_XRGB8888, Coord2u{4, 4}, 1, &bmp));
    EXPECT_FALSE(GrImageDecodeAtex(bmp.Count(), bmp.Ptr(), &dims, &format, &bits));
    // A damaged header is refused, not read past.
    atex.Ptr()[8] = 0xFF;
    // Only bytes 0 to 11 remain, so the changed byte sits in the last four the detector is given.
    atex.SetCount(12);
    EXPECT_FALSE(GrImageDecodeAtex(atex.Count(), atex.Ptr(), &dims, &format, &bits));
}

TEST(GrPixelFormat, BlocksSizesAndNames) {
    for (GrFormat f = 0; f < GR_FORMATS; ++f) {
        Coord2u block;
        ImgFmtBlockDims(&block, f);
        // The block formats lie together from DXT1 to DXTN, so a range test is enough.
        uint32_t side = (f >= GR_FORMAT_DXT1 && f <= GR_FORMAT_DXTN) ? 4 : 1;
        EXPECT_EQ(block.x, side) << f;
        EXPECT_EQ(block.y, side) << f;
    }
    Coord2u four{4, 4};
    // 16 pixels at 4 bits make 8 bytes for DXT1, and at 8 bits 16 bytes for DXT5. At level 2 the
    // image is 1x1 but still takes a whole block.
    EXPECT_EQ(ImgCalcLevelSize(ImgFmtBitsPerPixel(GR_FORMAT_DXT1), four, four, 0), 8u);
    EXPECT_EQ(ImgCalcLevelSize(ImgFmtBitsPerPixel(GR_FORMAT_DXT5), four, four, 0), 16u);
    EXPECT_EQ(ImgCalcLevelSize(ImgFmtBitsPerPixel(GR_FORMAT_DXT1), four, four, 2), 8u);  // 1x1 still one block
    // The longer side sets the count: 64, 32, 16, 8, 4, 2, 1 makes seven levels.
    EXPECT_EQ(ImgCalcLevelCount(Coord2u{64, 32}), 7u);
    EXPECT_EQ(std::u16string(ImgFmtName(GR_FORMAT_XRGB1555)), u"RGB 555");
    EXPECT_TRUE(ImgFmtClassify(GR_FORMAT_P8) & IMG_FMT_PALETTED);
}


// A paletted TGA of 8x8 whose palette has alpha or not.
std::vector<uint8_t> PalettedFile(bool opaque) {
    // The seeds are fixed, so each run gets the same indices and palette.
    ImgTestImage img(GR_FORMAT_P8, Coord2u{8, 8}, 1);
    ImgTestFillNoise(&img, 3);
    ImgTestFillPalette(&img, 5, opaque);
    std::vector<uint8_t> file;
    {
        // The inner scope ends the ImgTestOut before the vector is returned.
        ImgTestOut out(file);
        EXPECT_TRUE(ImgTgaWrite(img.CBits(), img.palette, GR_FORMAT_P8, img.dims, 1, out));
    }
    return file;
}

TEST(GrImageDecodeTest, PalettedFilesDepalettizeUnlessThePaletteIsAsked) {
    for (bool opaque : {true, false}) {
        SCOPED_TRACE(opaque);
        std::vector<uint8_t> file = PalettedFile(opaque);
        // Only the format: the file is decoded to learn whether the palette has alpha.
        GrFormat format = 99;
        // No bits are requested, yet the format must come out as the one a full decode would give,
        // not as P8.
        EXPECT_TRUE(GrImageDecode(uint32_t(file.size()), file.data(), nullptr, nullptr, &format, nullptr, nullptr));
        EXPECT_EQ(format, opaque ? GR_FORMAT_RGB888 : GR_FORMAT_ARGB8888);

        ImgBits bits = nullptr;
        uint32_t *palette = nullptr;
        Coord2u dims{};
        uint32_t levels = 0;
        // Asking for the palette keeps the image as P8 indices.
        ASSERT_TRUE(GrImageDecode(uint32_t(file.size()), file.data(), &bits, &palette, &format, &dims, &levels));
        EXPECT_EQ(format, GR_FORMAT_P8);
        ASSERT_NE(palette, nullptr);
        // The palette lives inside the bits block, after the level slots.
        EXPECT_GT(reinterpret_cast<uint8_t *>(palette), reinterpret_cast<uint8_t *>(bits));
        EXPECT_LT(reinterpret_cast<uint8_t *>(palette), static_cast<uint8_t *>(bits[0]));
        // Kept so the first pixel of the flattened image can be compared with the palette entry it
        // came from.
        const uint8_t firstIndex = static_cast<uint8_t *>(bits[0])[0];

        ImgBits flat = nullptr;
        ASSERT_TRUE(GrImageDecode(uint32_t(file.size()), file.data(), &flat, nullptr, &format, &dims, &levels));
        ASSERT_EQ(format, opaque ? GR_FORMAT_RGB888 : GR_FORMAT_ARGB8888);
        uint32_t first = 0;
        // RGB888 has three bytes per pixel, so only three are copied for it. The masks below then
        // leave the palette's alpha byte out of the comparison.
        std::memcpy(&first, flat[0], opaque ? 3 : 4);
        EXPECT_EQ(first & (opaque ? 0xFFFFFFu : 0xFFFFFFFFu), palette[firstIndex] & (opaque ? 0xFFFFFFu : 0xFFFFFFFFu));
        GrImageFree(flat);
        // Frees the palette as well, so this must follow the last use of palette.
        GrImageFree(bits);
    }
}

TEST(GrImageDecodeTest, BadDataFailsWithEmptyOutputs) {
    std::vector<uint8_t> file = PalettedFile(true);
    std::vector<uint8_t> random(300);
    ImgTestRand r(9);
    for (uint8_t &b : random)
        b = r.Byte();
    struct Case {
        const char *name;
        uint32_t bytes;
        const void *data;
    } const cases[] = {
        {"zero bytes", 0, file.data()},
        {"null data", 10, nullptr},
        {"random", uint32_t(random.size()), random.data()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A pointer that is not null and is never followed; finding null afterwards proves that
        // the decode wrote the output.
        ImgBits bits = reinterpret_cast<ImgBits>(&random);
        uint32_t *palette = nullptr;
        // Format 0 is a real format, and the dims and levels start at 7, so leftovers would show
        // in the checks below.
        GrFormat format = 0;
        Coord2u dims{7, 7};
        uint32_t levels = 7;
        EXPECT_FALSE(GrImageDecode(c.bytes, c.data, &bits, &palette, &format, &dims, &levels));
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(format, GR_FORMATS);
        EXPECT_EQ(dims.x + dims.y + levels, 0u);
    }
}

TEST(GrImageDecodeTest, LoadReadsFilesAndWriteFileReportsFailure) {
    // The process id keeps test runs at the same time out of each other's directory.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ksgrimg" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    char16_t path[600], missing[600], badDir[600];
    OsPathFromNative(path, (dir / "t.TGA").c_str(), 600);
    OsPathFromNative(missing, (dir / "none.tga").c_str(), 600);
    OsPathFromNative(badDir, (dir / "no" / "such" / "t.tga").c_str(), 600);
    ImgBits bits = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, nullptr);
    // Alpha 0x80 makes a loss of the alpha channel visible, and the low bits make each pixel
    // different.
    for (uint32_t i = 0; i < 16; ++i)
        static_cast<uint32_t *>(bits[0])[i] = 0x80000000u | i;
    ASSERT_TRUE(GrImageWriteFile(path, bits, nullptr, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1));
    // The parent directories do not exist, so opening fails and the write must report false.
    EXPECT_FALSE(GrImageWriteFile(badDir, bits, nullptr, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1));
    // Drains the file tasks before the same file is opened for reading.
    ExeFileTaskDrain();
    ImgBits loaded = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{};
    uint32_t levels = 0;
    ASSERT_TRUE(GrImageLoad(path, &loaded, nullptr, &format, &dims, &levels));
    EXPECT_EQ(format, GR_FORMAT_ARGB8888);
    // 16 pixels of 4 bytes are 64 bytes, compared exactly because TGA stores them without loss.
    EXPECT_EQ(std::memcmp(loaded[0], bits[0], 64), 0);
    GrImageFree(loaded);
    // Set to another value so that GR_FORMATS below can only come from the failed load. The
    // pointer in loaded is stale as well and must turn null.
    format = 0;
    EXPECT_FALSE(GrImageLoad(missing, &loaded, nullptr, &format, &dims, &levels));
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(format, GR_FORMATS);
    GrImageFree(bits);
    std::filesystem::remove_all(dir);
}

TEST(GrImageWriteTest, WriteChoosesTheWriterByWideName) {
    // A P8 image is used because both the TGA and the BMP writers here take it together with its
    // palette.
    ImgTestImage img(GR_FORMAT_P8, Coord2u{8, 8}, 1);
    ImgTestFillNoise(&img, 11);
    ImgTestFillPalette(&img, 12, true);
    // GrImageWrite takes slots that are not const, although here they are only the source.
    ImgBits bits = const_cast<ImgBits>(img.Bits());
    struct Case {
        const char16_t *name;
        ImgCodecWriteProc writer;  // null: nothing written
    } const cases[] = {
        {u"shot.TGA", ImgTgaWrite}, {u"dir.x/shot.rle", ImgBmpWriteRle}, {u"shot.png", nullptr},
        {u"tga", ImgTgaWrite},      {u".tga", ImgTgaWrite},              {u"a.Bmp", ImgBmpWriteBmp},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.name)));
        ImgByteArray out;
        EXPECT_EQ(GrImageWrite(&out, c.name, bits, img.palette, GR_FORMAT_P8, img.dims, 1), c.writer != nullptr);
        if (!c.writer) {
            EXPECT_EQ(out.Count(), 0u);
            continue;
        }
        ImgByteArray expected;
        // The expected bytes come from calling the writer directly, so the test checks the choice
        // of writer and the arguments passed on, not the file format. It also tells the two BMP
        // writers apart.
        ASSERT_TRUE(c.writer(img.CBits(), img.palette, GR_FORMAT_P8, img.dims, 1, &expected));
        ASSERT_EQ(out.Count(), expected.Count());
        EXPECT_EQ(std::memcmp(out.Ptr(), expected.Ptr(), out.Count()), 0);
    }
}

TEST(GrImageConvertTest, BltLevelsAndMipsAndScale) {
    // Levels 0 converts the full chain; 3 converts three levels.
    for (uint32_t levels : {0u, 3u}) {
        // 256x256 has nine levels, and 0 allocates all of them.
        ImgBits src = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{256, 256}, 0, nullptr);
        ImgBits dst = GrImageAlloc(GR_FORMAT_ARGB4444, Coord2u{256, 256}, 0, nullptr);
        for (uint32_t l = 0; l < 9; ++l) {
            // The source is all ones and the destination all zeros, so a converted level reads
            // 0xFFFF and an untouched one stays 0.
            std::memset(src[l], 0xFF, ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, Coord2u{256, 256}, l));
            std::memset(dst[l], 0, ImgCalcFormatLevelSize(GR_FORMAT_ARGB4444, Coord2u{256, 256}, l));
        }
        GrImageBlt(dst, nullptr, GR_FORMAT_ARGB4444, src, nullptr, GR_FORMAT_ARGB8888, Coord2u{256, 256}, levels, 0);
        // Levels from here on must still be zero, which proves that a request for three stops at
        // three.
        const uint32_t done = levels ? levels : 9;
        for (uint32_t l = 0; l < 9; ++l)
            EXPECT_EQ(*static_cast<uint16_t *>(dst[l]), l < done ? 0xFFFF : 0) << l;
        GrImageFree(src);
        GrImageFree(dst);
    }

    // A 64x64 DXT1 image with one level gets levels 1-6 through ARGB8888.
    ImgBits dxt = GrImageAlloc(GR_FORMAT_DXT1, Coord2u{64, 64}, 0, nullptr);
    const uint32_t chain = GrImageCalcLevelCount(Coord2u{64, 64});
    ASSERT_EQ(chain, 7u);
    uint32_t solid[2];
    ImgCodecSolidBlock(solid, 0xFF00FF00u, true);
    // 64x64 pixels are 16 by 16 blocks, which is 256 blocks of 8 bytes.
    for (uint32_t b = 0; b < 256; ++b)
        std::memcpy(static_cast<uint8_t *>(dxt[0]) + 8 * b, solid, 8);
    // Cleared so that old memory contents cannot pass for generated levels.
    for (uint32_t l = 1; l < chain; ++l)
        std::memset(dxt[l], 0, ImgCalcFormatLevelSize(GR_FORMAT_DXT1, Coord2u{64, 64}, l));
    // One level is provided and 0 asks for the full chain, so levels 1 to 6 are built.
    GrImageBuildMips(dxt, nullptr, GR_FORMAT_DXT1, Coord2u{64, 64}, 1, 0, 0.5f);
    ImgBits argb = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{64, 64}, 0, nullptr);
    // Expanded back to ARGB8888 so that each level can be checked by its first pixel. A flat green
    // stays exact through scaling and block compression.
    GrImageBlt(argb, nullptr, GR_FORMAT_ARGB8888, dxt, nullptr, GR_FORMAT_DXT1, Coord2u{64, 64}, 0, 0);
    for (uint32_t l = 1; l < chain; ++l)
        EXPECT_EQ(*static_cast<uint32_t *>(argb[l]), 0xFF00FF00u) << l;

    // Scaling a flat colour between formats keeps the colour.
    std::vector<uint16_t> small(8 * 8, 0);
    GrImageScale(small.data(), nullptr, GR_FORMAT_RGB565, Coord2u{8, 8}, argb[0], nullptr, GR_FORMAT_ARGB8888,
                 Coord2u{64, 64}, 0.5f);
    // Full green in RGB565 is six set bits starting at bit 5: 0x3F << 5 = 0x07E0. The first and
    // last pixels are checked to cover both corners.
    EXPECT_EQ(small[0], 0x07E0);
    EXPECT_EQ(small[63], 0x07E0);
    GrImageFree(argb);
    GrImageFree(dxt);
}

TEST(GrImageConvertDeathTest, RectangleChecksUseTheDestinationBlock) {
    ImgBits src = GrImageAlloc(GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, nullptr);
    ImgBits dst = GrImageAlloc(GR_FORMAT_DXT1, Coord2u{8, 8}, 1, nullptr);
    // The source is uncompressed, but the DXT1 destination sets the block to 4, so the right edge
    // 6 leaves 6 & 3 = 2 and asserts.
    EXPECT_DEATH(GrImageBltRect(dst, nullptr, GR_FORMAT_DXT1, Coord2u{0, 0}, Coord2u{8, 8}, src, nullptr,
                                GR_FORMAT_ARGB8888, Rect2u{0, 0, 6, 8}, Coord2u{8, 8}, 1, 0),
                 "sourceRect.x0 \\| sourceRect.x1");
    // A P8 destination without a palette must stop at the assertion, before any pixel is
    // converted.
    EXPECT_DEATH(GrImageBlt(dst, nullptr, GR_FORMAT_P8, src, nullptr, GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, 0),
                 "destPalette");
    // The death statements run in a child process, so both images are still valid here.
    GrImageFree(src);
    GrImageFree(dst);
}

// A DXT1 cube file of edge `side` (1 level) whose face f is a solid colour f.
std::vector<uint8_t> CubeDds(Coord2u dims, uint32_t levels) {
    ImgTestImage face(GR_FORMAT_DXT1, dims, levels);
    std::vector<uint8_t> file;
    {
        ImgTestOut out(file);
        EXPECT_TRUE(ImgDdsWrite(face.CBits(), nullptr, GR_FORMAT_DXT1, dims, levels, out));
    }
    // The header takes 128 bytes; the rest is the data of one face with all its levels.
    const size_t faceBytes = file.size() - 128;
    // Room for six faces in a row. The loop fills face f with the byte 0x10 * (f + 1), so 0x10 to
    // 0x60, which tells the faces apart.
    file.resize(128 + 6 * faceBytes);
    for (size_t f = 0; f < 6; ++f)
        for (size_t i = 0; i < faceBytes; ++i)
            file[128 + f * faceBytes + i] = uint8_t(0x10 * (f + 1));
    // This header word makes the file count as a cube; the cube test writes 0 here to get a flat
    // file.
    ImgWrLe32(&file[112], 0x200 | 0xFC00);
    return file;
}

TEST(GrImageDecodeTest, CubeFilesDecodeFaceByFace) {
    std::vector<uint8_t> cube = CubeDds(Coord2u{8, 8}, 2);
    ImgCubeBits bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{};
    uint32_t levels = 0;
    ASSERT_TRUE(GrImageDecodeCube(uint32_t(cube.size()), cube.data(), &bits, &format, &dims, &levels));
    EXPECT_EQ(format, GR_FORMAT_DXT1);
    EXPECT_EQ(dims.x, 8u);
    EXPECT_EQ(levels, 2u);
    for (uint32_t f = 0; f < 6; ++f) {
        // A face is 32 bytes for the 8x8 level and 8 for the 4x4 level. Checking the first byte of
        // level 0 and the last of level 1 covers both ends of those 40 bytes, so a wrong step
        // between faces would show.
        EXPECT_EQ(static_cast<uint8_t *>(bits[f][0])[0], 0x10 * (f + 1));
        EXPECT_EQ(static_cast<uint8_t *>(bits[f][1])[7], 0x10 * (f + 1));
    }
    GrImageFree(bits);
    // A flat DDS and a cut cube are not cube maps.
    std::vector<uint8_t> flat = CubeDds(Coord2u{8, 8}, 1);
    ImgWrLe32(&flat[112], 0);
    // Eight bytes less leave the last face without its level 1, while the header still claims a
    // full cube.
    std::vector<uint8_t> cut(cube.begin(), cube.end() - 8);
    for (const std::vector<uint8_t> *f : {&flat, &cut}) {
        // Reset for each file, so that GR_FORMATS must come from this call.
        format = 0;
        EXPECT_FALSE(GrImageDecodeCube(uint32_t(f->size()), f->data(), &bits, &format, &dims, &levels));
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(format, GR_FORMATS);
    }
}

}  // namespace
