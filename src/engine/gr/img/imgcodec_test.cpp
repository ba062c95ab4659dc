/*
 * Checks the codecs from the outside, mostly by writing an image to bytes, detecting the format
 * and reading it back. Malformed input comes from a fixed corpus, from tiny zero-filled buffers
 * and from random damage to valid files. The rule shared by the corpus and damage tests is that a
 * detector may reject anything damaged, but once it accepts, the matching reader has to succeed.
 * Other tests pin the extension lookup, the choice of reader and reading into ImgMemAlloc memory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/testsupport/imgcodecfixture.h"

namespace {

TEST(ImgCodec, HostileCorpus) {
    for (const ImgTestHostile &h : ImgTestHostileCorpus()) {
        SCOPED_TRACE(h.name);
        ImgTestImage out;
        bool ok = false;
        // Two separate results: the returned kind tells whether some detector took the bytes, and
        // ok whether the read that followed succeeded. An accepted entry needs both, while a
        // rejected one is judged by its kind alone.
        ImgTestKind kind = ImgTestDecodeAny(h.bytes, &out, &ok);
        EXPECT_EQ(kind != IMG_TEST_NONE, h.accepted);
        if (kind != IMG_TEST_NONE) {
            EXPECT_TRUE(ok);
        }
    }
}

TEST(ImgCodec, DetectorsTakeEmptyAndTinyData) {
    const uint8_t zeros[8] = {};
    for (uint32_t n = 0; n <= 8; ++n) {
        // The vector holds exactly n bytes, so a detector that looks at a header field before
        // checking the size reads outside the allocation, where a memory checker can see it.
        std::vector<uint8_t> bytes(zeros, zeros + n);
        ImgTestImage out;
        bool ok;
        EXPECT_EQ(ImgTestDecodeAny(bytes, &out, &ok), IMG_TEST_NONE) << n;
    }
    // With no data, rejection has to come before either the data or the output pointers are
    // touched, since all of them are null here.
    EXPECT_FALSE(ImgAtexDetect(nullptr, 0, nullptr, nullptr, nullptr));
    EXPECT_FALSE(ImgDdsDetect(nullptr, 0, nullptr, nullptr, nullptr, nullptr));
}

TEST(ImgCodec, WritersByExtensionAndReadersInOrder) {
    struct Case {
        const char *extension;
        GrFormat format;
        uint32_t levels;
        const char *reader;  // null: nothing reads it back
    };
    // The upper-case "ATEX" covers the case-insensitive lookup. The reader column names the codec
    // that should claim the file, not the writer: divu comes back through "atex", and rle through
    // "bmp".
    const Case cases[] = {
        {"ATEX", GR_FORMAT_DXT1, 3, "atex"}, {"divu", GR_FORMAT_DXT3, 1, "atex"}, {"bmp", GR_FORMAT_RGB888, 1, "bmp"},
        {"rle", GR_FORMAT_P8, 1, "bmp"},     {"dcx", GR_FORMAT_L8, 2, "dcx"},     {"dds", GR_FORMAT_A8L8, 3, "dds"},
        {"pcx", GR_FORMAT_RGB888, 1, "pcx"}, {"psd", GR_FORMAT_L8, 1, "psd"},     {"tga", GR_FORMAT_A8, 1, "tga"},
        {"jpg", GR_FORMAT_XRGB8888, 1, nullptr}, {"raw", GR_FORMAT_RGB565, 1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        ImgCodecWriteProc write = ImgCodecFindWriter(c.extension);
        ASSERT_NE(write, nullptr);
        ImgTestImage img(c.format, {8, 8}, c.levels);
        ImgTestFillNoise(&img, 1);
        std::vector<uint8_t> file;
        ASSERT_TRUE(write(img.CBits(), img.palette, c.format, {8, 8}, c.levels, ImgTestOut(file)));
        GrFormat f;
        Coord2u dims;
        uint32_t levels;
        const ImgCodecReader *r = ImgCodecDetect(file.data(), uint32_t(file.size()), &f, &dims, &levels);
        if (!c.reader) {
            // Jpg and raw have writers but no reader, so this also checks that no other detector
            // mistakes their bytes for its own format.
            EXPECT_EQ(r, nullptr);
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name, c.reader);
        EXPECT_EQ(f, c.format);
        EXPECT_EQ(levels, c.levels);
    }
    EXPECT_EQ(ImgCodecFindWriter("gif"), nullptr);
    EXPECT_EQ(ImgCodecFindWriter(nullptr), nullptr);
}

// Readers fill the library's image memory exactly as they fill plain
// per-level buffers.
TEST(ImgCodec, ReadersFillImageMemory) {
    struct Case {
        ImgCodecWriteProc write;
        GrFormat format;
        uint32_t levels;
    };
    // For the 32x20 images below, 6 levels is the full chain: 32x20, 16x10, 8x5, 4x2, 2x1, 1x1.
    // The DXT5 case thereby covers levels whose sides are not multiples of the 4-pixel block, such
    // as 8x5, which is stored as 8x8. TGA holds a single level.
    const Case cases[] = {{ImgAtexWriteAtex, GR_FORMAT_DXT5, 6}, {ImgDdsWrite, GR_FORMAT_RGB888, 6},
                          {ImgDcxWrite, GR_FORMAT_P8, 6},        {ImgTgaWrite, GR_FORMAT_P8, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        const Coord2u dims = {32, 20};
        ImgTestImage src(c.format, dims, c.levels);
        ImgTestFillNoise(&src, 5);
        ImgTestFillPalette(&src, 5, false);
        std::vector<uint8_t> file;
        ASSERT_TRUE(c.write(src.CBits(), src.palette, c.format, dims, c.levels, ImgTestOut(file)));
        ImgTestImage plain;
        bool ok;
        // This decode into plain buffers is the reference that the second read, into library
        // memory, is compared with.
        ASSERT_NE(ImgTestDecodeAny(file, &plain, &ok), IMG_TEST_NONE);
        ASSERT_TRUE(ok);
        GrFormat f;
        Coord2u d;
        uint32_t levels;
        const ImgCodecReader *r = ImgCodecDetect(file.data(), uint32_t(file.size()), &f, &d, &levels);
        ASSERT_NE(r, nullptr);
        bool paletted = (ImgFmtClassify(f) & IMG_FMT_PALETTED) != 0;
        uint32_t *palette = nullptr;
        // The palette pointer is requested only for paletted formats; for the others it stays null
        // and is passed to the reader as null.
        ImgBits bits = ImgMemAlloc(f, d, 0, paletted ? &palette : nullptr);
        ASSERT_TRUE(r->read(file.data(), uint32_t(file.size()), f, d, levels, bits, palette));
        // Compares only the levels the file holds, each over its full packed size.
        for (uint32_t l = 0; l < levels; ++l)
            EXPECT_EQ(0, memcmp(bits[l], plain.Level(l), plain.data[l].size())) << l;
        if (paletted) {
            // 256 entries of 4 bytes each.
            EXPECT_EQ(0, memcmp(palette, plain.palette, 1024));
        }
        ImgMemFree(bits);
    }
}

// Byte flips and cuts over a valid file of every format: whatever a detector
// accepts, its reader reads without leaving the data (ASan watches).
TEST(ImgCodec, MutatedFilesOfEveryFormat) {
    using Writer = bool (*)(const void *const *, const uint32_t *, GrFormat, Coord2u, uint32_t, ImgByteArray *);
    struct Seed {
        Writer writer;
        GrFormat format;
        Coord2u dims;
        uint32_t levels;
    };
    // Several sizes are deliberately awkward for row layouts: a 5-pixel RGB565 row is 10 bytes,
    // which BMP pads to 12. The DIVU, DDS and DCX entries carry full mip chains, so damage can
    // also hit the data of smaller levels.
    const Seed seeds[] = {
        {ImgAtexWriteDivu, GR_FORMAT_DXT1, {16, 8}, 5}, {ImgDdsWrite, GR_FORMAT_ARGB4444, {8, 8}, 4},
        {ImgBmpWriteRle, GR_FORMAT_P8, {33, 5}, 1},     {ImgBmpWriteBmp, GR_FORMAT_RGB565, {5, 5}, 1},
        {ImgTgaWrite, GR_FORMAT_P8, {20, 4}, 1},        {ImgTgaWrite, GR_FORMAT_ARGB8888, {6, 6}, 1},
        {ImgPcxWrite, GR_FORMAT_RGB888, {9, 4}, 1},     {ImgDcxWrite, GR_FORMAT_L8, {8, 8}, 4},
        {ImgPsdWrite, GR_FORMAT_P8, {7, 3}, 1},
    };
    // One generator with a fixed seed serves all files, so a failure can be repeated. Adding or
    // reordering seeds changes the damage done to the files after them.
    ImgTestRand r(2024);
    for (const Seed &s : seeds) {
        ImgTestImage img(s.format, s.dims, s.levels);
        ImgTestFillNoise(&img, s.format);
        for (size_t i = 0; i < img.data[0].size() / 2; ++i)
            img.data[0][i] = 0;  // some runs for the run-length writers
        std::vector<uint8_t> good;
        ASSERT_TRUE(s.writer(img.CBits(), img.palette, s.format, s.dims, s.levels, ImgTestOut(good)));
        for (int round = 0; round < 150; ++round) {
            std::vector<uint8_t> f = good;
            // One to four bytes are overwritten per round; positions may repeat. About half the
            // writes use 0xFF, which pushes size and count fields to their extremes more often
            // than random bytes would.
            uint32_t flips = 1 + r.Next() % 4;
            for (uint32_t k = 0; k < flips; ++k)
                f[r.Next() % f.size()] = (r.Next() & 1) ? r.Byte() : 0xFF;
            // Every fifth round, 30 of the 150, also cuts the file. The remainder is below the
            // current size, so at least one byte goes and the result may be empty.
            if (round % 5 == 0)
                f.resize(r.Next() % f.size());
            ImgTestImage out;
            bool ok;
            // Rejecting a damaged file is a valid outcome; only an accepted file that then fails
            // to read is an error.
            if (ImgTestDecodeAny(f, &out, &ok) != IMG_TEST_NONE) {
                EXPECT_TRUE(ok);
            }
        }
    }
}

}  // namespace
