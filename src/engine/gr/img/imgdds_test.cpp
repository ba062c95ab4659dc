/*
 * Checks the DDS writer, detector and readers against each other. Most cases fill an image with
 * seeded noise, write it to a byte vector, and then either compare header words or feed the bytes
 * back through detection and reading. Files the writer does not produce, such as short headers,
 * truncated chains and cube maps, are made by patching a written file in place, so those cases
 * depend on the byte offsets the writer uses.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"
#include "engine/gr/img/testsupport/imgcodecfixture.h"

namespace {

// Returns the bytes of a valid flat file for the tests to inspect or patch. A failed write is
// reported here, but the test goes on with whatever bytes came out.
std::vector<uint8_t> WriteDds(GrFormat f, Coord2u dims, uint32_t levels, uint32_t seed) {
    ImgTestImage img(f, dims, levels);
    ImgTestFillNoise(&img, seed);
    std::vector<uint8_t> out;
    EXPECT_TRUE(ImgDdsWrite(img.CBits(), nullptr, f, dims, levels, ImgTestOut(out)));
    return out;
}

TEST(ImgDds, RoundTripEveryWritableFormat) {
    const GrFormat formats[] = {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_ARGB1555,
                                GR_FORMAT_RGB888,   GR_FORMAT_RGB565,   GR_FORMAT_XRGB1555, GR_FORMAT_A8L8,
                                GR_FORMAT_A4L4,     GR_FORMAT_AL8,      GR_FORMAT_L8,       GR_FORMAT_A8,
                                GR_FORMAT_V8U8,     GR_FORMAT_DXT1,     GR_FORMAT_DXT2,     GR_FORMAT_DXT3,
                                GR_FORMAT_DXT4,     GR_FORMAT_DXT5,     GR_FORMAT_DXTA,     GR_FORMAT_DXTL,
                                GR_FORMAT_DXTN};
    // Four levels take 16x8 down to 2x1, so block formats are also tried on levels smaller than
    // one 4x4 block.
    for (GrFormat f : formats)
        for (uint32_t levels : {1u, 4u}) {
            SCOPED_TRACE(testing::Message() << "format " << f << " levels " << levels);
            ImgTestImage src(f, {16, 8}, levels);
            ImgTestFillNoise(&src, f);
            std::vector<uint8_t> file;
            ASSERT_TRUE(ImgDdsWrite(src.CBits(), nullptr, f, {16, 8}, levels, ImgTestOut(file)));
            GrFormat df;
            Coord2u d;
            uint32_t dl, kind;
            ASSERT_TRUE(ImgDdsDetect(file.data(), uint32_t(file.size()), &df, &d, &dl, &kind));
            EXPECT_EQ(df, f);
            EXPECT_EQ(dl, levels);
            EXPECT_EQ(kind, 0u);
            // Sized from what the detector reported, not from the source, so a wrong answer there
            // cannot go unnoticed.
            ImgTestImage back(df, d, dl);
            ASSERT_TRUE(ImgDdsRead(file.data(), uint32_t(file.size()), df, d, dl, back.Bits(), nullptr));
            for (uint32_t l = 0; l < levels; ++l)
                EXPECT_EQ(src.data[l], back.data[l]);
        }
}

TEST(ImgDds, HeaderFields) {
    std::vector<uint8_t> f = WriteDds(GR_FORMAT_DXT1, {64, 32}, 1, 1);
    // 0x81007 is height, width, pixel format, linear size and the constant 0x1. The next value is
    // 16 by 8 blocks of 8 bytes, 1024.
    EXPECT_EQ(ImgRdLe32(&f[8]), 0x81007u);
    EXPECT_EQ(ImgRdLe32(&f[20]), 1024u);
    EXPECT_EQ(ImgRdLe32(&f[108]), 0x1000u);
    EXPECT_EQ(ImgRdLe32(&f[28]), 0u);
    EXPECT_EQ(f.size(), 128u + 1024);
    f = WriteDds(GR_FORMAT_RGB565, {10, 4}, 3, 1);
    // Now with pitch (0x8) in place of linear size, and the mipmap count flag 0x20000. The pitch
    // is 10 pixels of 2 bytes, and caps gains the mipmap and complex bits.
    EXPECT_EQ(ImgRdLe32(&f[8]), 0x2100Fu);
    EXPECT_EQ(ImgRdLe32(&f[20]), 20u);
    EXPECT_EQ(ImgRdLe32(&f[108]), 0x401008u);
    EXPECT_EQ(ImgRdLe32(&f[28]), 3u);
}

TEST(ImgDds, DetectorRules) {
    GrFormat fmt;
    Coord2u dims;
    uint32_t levels, kind;
    // Header size 120: surfaces start at 124.
    std::vector<uint8_t> f = WriteDds(GR_FORMAT_DXT5, {16, 16}, 1, 2);
    std::vector<uint8_t> short120(f);
    ImgWrLe32(&short120[4], 120);
    // Removes the last four header bytes, which the detector does not read, so the same pixel data
    // now begins at 124.
    short120.erase(short120.begin() + 124, short120.begin() + 128);
    ASSERT_TRUE(ImgDdsDetect(short120.data(), uint32_t(short120.size()), &fmt, &dims, &levels, &kind));
    ImgTestImage a(fmt, dims, levels), b(fmt, dims, levels);
    ASSERT_TRUE(ImgDdsRead(f.data(), uint32_t(f.size()), fmt, dims, 1, a.Bits(), nullptr));
    ASSERT_TRUE(ImgDdsRead(short120.data(), uint32_t(short120.size()), fmt, dims, 1, b.Bits(), nullptr));
    EXPECT_EQ(a.data[0], b.data[0]);

    // Ten levels declared, six complete ones held.
    f = WriteDds(GR_FORMAT_DXT1, {512, 512}, 10, 3);
    uint64_t six = 0;
    for (uint32_t l = 0; l < 6; ++l)
        six += ImgCodecLevelSize(GR_FORMAT_DXT1, {512, 512}, l);
    // The five spare bytes are less than the seventh level needs, so a partly present level must
    // not be counted.
    f.resize(size_t(128 + six + 5));
    ASSERT_TRUE(ImgDdsDetect(f.data(), uint32_t(f.size()), &fmt, &dims, &levels, &kind));
    EXPECT_EQ(levels, 6u);

    // Cube maps: all six faces, or rejected.
    f = WriteDds(GR_FORMAT_A8, {4, 4}, 1, 4);
    // A 4x4 A8 face is 16 bytes. Filling with i / 16 gives face 0 the value 8 (128 / 16) and each
    // later face one more, so a wrong stride shows up in the first byte of a face.
    f.resize(128 + 6 * 16);
    for (size_t i = 128; i < f.size(); ++i)
        f[i] = uint8_t(i / 16);
    ImgWrLe32(&f[112], 0x200 | 0xFC00);
    ASSERT_TRUE(ImgDdsDetect(f.data(), uint32_t(f.size()), &fmt, &dims, &levels, &kind));
    EXPECT_EQ(kind, 2u);
    ImgTestImage faces[6] = {{fmt, dims, 1}, {fmt, dims, 1}, {fmt, dims, 1},
                             {fmt, dims, 1}, {fmt, dims, 1}, {fmt, dims, 1}};
    void *const *facePtrs[6];
    for (int i = 0; i < 6; ++i)
        facePtrs[i] = faces[i].Bits();
    ASSERT_TRUE(ImgDdsReadCube(f.data(), uint32_t(f.size()), fmt, dims, 1, facePtrs));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(faces[i].Level(0)[0], uint8_t(8 + i));
    // Data for five faces only: the cube reader refuses.
    std::vector<uint8_t> five(f.begin(), f.end() - 16);
    // The detector would still accept these 208 bytes, as it needs room for one face; the reader's
    // own check wants 128 + 6 * 16 = 224.
    EXPECT_FALSE(ImgDdsReadCube(five.data(), uint32_t(five.size()), fmt, dims, 1, facePtrs));
    // 0x7C00 lacks one of the six face bits in 0xFC00, so detection itself fails although the data
    // is complete.
    ImgWrLe32(&f[112], 0x200 | 0x7C00);
    EXPECT_FALSE(ImgDdsDetect(f.data(), uint32_t(f.size()), &fmt, &dims, &levels, &kind));
}

// Refusal comes before anything is stored, so the output must still be empty even though a palette
// was supplied.
TEST(ImgDds, WriterRefusesPaletted) {
    ImgTestImage img(GR_FORMAT_P8, {4, 4}, 1);
    std::vector<uint8_t> out;
    EXPECT_FALSE(ImgDdsWrite(img.CBits(), img.palette, GR_FORMAT_P8, {4, 4}, 1, ImgTestOut(out)));
    EXPECT_TRUE(out.empty());
}

}  // namespace
