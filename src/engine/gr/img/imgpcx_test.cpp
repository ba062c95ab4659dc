/*
 * Writes small images as PCX or DCX into byte vectors and checks the result from two sides. Some
 * tests decode the bytes again and compare pixels, format and palette with the source; others look
 * at fixed offsets, so an error made alike by writer and reader still shows. The remaining cases
 * feed damaged files to the detectors or unsupported arguments to the writers and expect a
 * refusal.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"
#include "engine/gr/img/testsupport/imgcodecfixture.h"

namespace {

TEST(ImgPcx, RoundTrips) {
    for (GrFormat f : {GR_FORMAT_RGB888, GR_FORMAT_L8, GR_FORMAT_P8}) {
        SCOPED_TRACE(testing::Message() << "format " << f);
        Coord2u dims = {70, 5};
        ImgTestImage src(f, dims, 1);
        ImgTestFillNoise(&src, f);
        // A data byte of 192 or more reads as a run count, so 0xC5 has to be coded as a run even
        // when it stands alone. In the one-byte formats the fill covers two whole rows of 70, more
        // than one run of 63 can hold, and ends 10 pixels into the third.
        memset(src.Level(0), 0xC5, 150);  // runs, some of bytes >= 192
        ImgTestFillPalette(&src, 6, true);
        std::vector<uint8_t> file;
        ASSERT_TRUE(ImgPcxWrite(src.CBits(), src.palette, f, dims, 1, ImgTestOut(file)));
        ImgTestImage back;
        bool ok;
        ASSERT_EQ(ImgTestDecodeAny(file, &back, &ok), IMG_TEST_PCX);
        ASSERT_TRUE(ok);
        EXPECT_EQ(back.format, f);
        EXPECT_EQ(back.data[0], src.data[0]);
        if (f == GR_FORMAT_P8) {
            EXPECT_EQ(0, memcmp(back.palette, src.palette, sizeof(src.palette)));
        }
        if (f != GR_FORMAT_RGB888) {  // header palette = trailer entries 240-255
            EXPECT_EQ(0, memcmp(&file[16], &file[file.size() - 48], 48));
        }
    }
}

TEST(ImgPcx, RowCoding) {
    ImgTestImage src(GR_FORMAT_L8, {102, 1}, 1);
    memset(src.Level(0), 7, 100);
    src.Level(0)[100] = 200;
    src.Level(0)[101] = 5;
    std::vector<uint8_t> file;
    ASSERT_TRUE(ImgPcxWrite(src.CBits(), nullptr, GR_FORMAT_L8, {102, 1}, 1, ImgTestOut(file)));
    // Skips the 128-byte header and the 769-byte trailer. A count byte is 192 plus a length of at
    // most 63, so 100 sevens split into 63 + 37; 200 needs a run of one (193), while 5 stands as
    // itself.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 128, file.end() - 769),
              (std::vector<uint8_t>{192 | 63, 7, 192 | 37, 7, 193, 200, 5}));
    EXPECT_EQ(ImgRdLe16(&file[68]), 2u);
    // The trailer is the marker byte 12 followed by 256 three-byte entries, 769 bytes in all.
    EXPECT_EQ(file[file.size() - 769], 12);
    EXPECT_EQ(file[file.size() - 3], 255);  // grey ramp
}

TEST(ImgPcx, PalettedSizeRules) {
    ImgTestImage src(GR_FORMAT_P8, {1, 1}, 1);
    std::vector<uint8_t> file;
    ASSERT_TRUE(ImgPcxWrite(src.CBits(), src.palette, GR_FORMAT_P8, {1, 1}, 1, ImgTestOut(file)));
    ASSERT_EQ(file.size(), 128u + 1 + 769);
    EXPECT_TRUE(ImgPcxDetect(file.data(), 898, nullptr, nullptr, nullptr));
    // Two bytes short, the file no longer has its palette marker 769 bytes before the end.
    file.resize(896);
    EXPECT_FALSE(ImgPcxDetect(file.data(), 896, nullptr, nullptr, nullptr));
}

TEST(ImgDcx, PagesAreMipLevels) {
    ImgTestImage src(GR_FORMAT_RGB888, {64, 64}, 7);
    ImgTestFillNoise(&src, 12);
    std::vector<uint8_t> file;
    ASSERT_TRUE(ImgDcxWrite(src.CBits(), nullptr, GR_FORMAT_RGB888, {64, 64}, 7, ImgTestOut(file)));
    EXPECT_EQ(ImgRdLe32(&file[0]), 0x3ADE68B1u);
    // The first page follows the 4-byte signature and eight 4-byte table entries: seven offsets
    // and the closing zero.
    EXPECT_EQ(ImgRdLe32(&file[4]), 36u);
    EXPECT_EQ(ImgRdLe32(&file[4 + 4 * 7]), 0u);
    ImgTestImage back;
    bool ok;
    ASSERT_EQ(ImgTestDecodeAny(file, &back, &ok), IMG_TEST_DCX);
    ASSERT_TRUE(ok);
    ASSERT_EQ(back.levels, 7u);
    for (uint32_t l = 0; l < 7; ++l)
        EXPECT_EQ(back.data[l], src.data[l]) << l;

    // A second page that is not half the first is rejected.
    ImgTestImage odd(GR_FORMAT_RGB888, {8, 8}, 2);
    std::vector<uint8_t> p0, p1;
    ASSERT_TRUE(ImgPcxWrite(odd.CBits(), nullptr, GR_FORMAT_RGB888, {8, 8}, 1, ImgTestOut(p0)));
    // Half of 8x8 is 4x4, so a width of 3 breaks the mip chain while the page itself is a complete
    // PCX.
    ASSERT_TRUE(ImgPcxWrite(odd.CBits(), nullptr, GR_FORMAT_RGB888, {3, 4}, 1, ImgTestOut(p1)));
    std::vector<uint8_t> dcx;
    ImgPutLe32(&dcx, 0x3ADE68B1);
    // Two offsets and the closing zero after the signature put the first page at 4 + 3 * 4 = 16.
    ImgPutLe32(&dcx, 16);
    ImgPutLe32(&dcx, uint32_t(16 + p0.size()));
    ImgPutLe32(&dcx, 0);
    dcx.insert(dcx.end(), p0.begin(), p0.end());
    dcx.insert(dcx.end(), p1.begin(), p1.end());
    EXPECT_FALSE(ImgDcxDetect(dcx.data(), uint32_t(dcx.size()), nullptr, nullptr, nullptr));
}

TEST(ImgPcx, WriterRefusals) {
    ImgTestImage img(GR_FORMAT_ARGB8888, {4, 4}, 2);
    std::vector<uint8_t> out;
    EXPECT_FALSE(ImgPcxWrite(img.CBits(), nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1, ImgTestOut(out)));
    // L8 is a format PCX takes, so here the level count of 2 is what gets refused.
    EXPECT_FALSE(ImgPcxWrite(img.CBits(), nullptr, GR_FORMAT_L8, {4, 4}, 2, ImgTestOut(out)));
    EXPECT_FALSE(ImgDcxWrite(img.CBits(), nullptr, GR_FORMAT_L8, {4, 4}, 0, ImgTestOut(out)));
    EXPECT_TRUE(out.empty());
}

}  // namespace
