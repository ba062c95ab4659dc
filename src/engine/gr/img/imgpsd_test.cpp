/*
 * Covers the PSD writer and reader and the headerless raw writer. Images written as PSD are
 * decoded again and compared, with header fields and file size checked directly. As the writer
 * stores planes uncompressed, PackBits input comes from a fixture builder instead. The raw test
 * compares the output with the level's bytes and then checks refused formats.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"
#include "engine/gr/img/testsupport/imgcodecfixture.h"

namespace {

TEST(ImgPsd, RoundTrips) {
    struct Case {
        GrFormat format;
        uint32_t channels;
        uint32_t mode;
    };
    const Case cases[] = {{GR_FORMAT_ARGB8888, 4, 3}, {GR_FORMAT_RGB888, 3, 3}, {GR_FORMAT_L8, 1, 1}, {GR_FORMAT_P8, 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        Coord2u dims = {13, 6};
        ImgTestImage src(c.format, dims, 1);
        ImgTestFillNoise(&src, c.format);
        ImgTestFillPalette(&src, 1, true);
        std::vector<uint8_t> file;
        ASSERT_TRUE(ImgPsdWrite(src.CBits(), src.palette, c.format, dims, 1, ImgTestOut(file)));
        // An indexed file carries 768 palette bytes more than the 40 fixed ones. For ARGB8888 the
        // total is 40 + 4 * 78 = 352.
        EXPECT_EQ(file.size(), (c.format == GR_FORMAT_P8 ? 808u : 40u) + c.channels * 13 * 6);
        EXPECT_EQ(ImgRdBe16(&file[12]), c.channels);
        EXPECT_EQ(ImgRdBe16(&file[24]), c.mode);
        // Planes in channel order: red first.
        if (c.channels >= 3) {
            // Byte 40 is the first plane byte, and red is the third byte of a pixel in memory.
            EXPECT_EQ(file[40], src.Level(0)[2]);
        }
        ImgTestImage back;
        bool ok;
        ASSERT_EQ(ImgTestDecodeAny(file, &back, &ok), IMG_TEST_PSD);
        ASSERT_TRUE(ok);
        EXPECT_EQ(back.format, c.format);
        EXPECT_EQ(back.data[0], src.data[0]);
        if (c.format == GR_FORMAT_P8) {
            EXPECT_EQ(0, memcmp(back.palette, src.palette, sizeof(src.palette)));
        }
    }
}

TEST(ImgPsd, PackBitsPlanes) {
    const uint32_t w = 9, h = 4;
    std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(w * h));
    ImgTestRand r(3);
    for (size_t i = 0; i < w * h; ++i) {
        // The planes differ in how they pack: the first has two constant rows of 9 and then a row
        // that turns from a run to noise after 2 pixels, the second never repeats a value, and the
        // third is constant.
        planes[0][i] = i < 20 ? 0x10 : r.Byte();
        planes[1][i] = uint8_t(i);
        planes[2][i] = 0xEE;
    }
    ImgTestImage back;
    bool ok;
    // Our writer's rows, and rows with the no-op byte 128 where other
    // writers put it: all read the same.
    for (uint32_t noOps : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(noOps);
        ASSERT_EQ(ImgTestDecodeAny(ImgTestBuildPsdRle(3, 3, w, h, planes, noOps), &back, &ok), IMG_TEST_PSD);
        ASSERT_TRUE(ok);
        ASSERT_EQ(back.format, GR_FORMAT_RGB888);
        for (size_t i = 0; i < w * h; ++i) {
            EXPECT_EQ(back.Level(0)[3 * i + 2], planes[0][i]);
            EXPECT_EQ(back.Level(0)[3 * i + 1], planes[1][i]);
            EXPECT_EQ(back.Level(0)[3 * i + 0], planes[2][i]);
        }
    }
    // A grey file with extra channels reads its first channel only.
    ImgTestImage grey;
    // The length table still counts the rows of all three channels, so a reader that sized it by
    // the one channel it uses would start in the wrong place.
    ASSERT_EQ(ImgTestDecodeAny(ImgTestBuildPsdRle(1, 3, w, h, planes), &grey, &ok), IMG_TEST_PSD);
    ASSERT_TRUE(ok);
    EXPECT_EQ(grey.format, GR_FORMAT_L8);
    EXPECT_EQ(grey.data[0], planes[0]);
}

TEST(ImgRaw, LevelBytesAsTheyLie) {
    ImgTestImage dxt(GR_FORMAT_DXT1, {256, 256}, 1);
    ImgTestFillNoise(&dxt, 1);
    std::vector<uint8_t> out;
    ASSERT_TRUE(ImgRawWrite(dxt.CBits(), nullptr, GR_FORMAT_DXT1, {256, 256}, 1, ImgTestOut(out)));
    // 256x256 is 64 * 64 blocks of 8 bytes each.
    EXPECT_EQ(out.size(), 32768u);
    EXPECT_EQ(out, dxt.data[0]);
    ImgTestImage p8(GR_FORMAT_P8, {4, 4}, 1);
    std::vector<uint8_t> none;
    EXPECT_FALSE(ImgRawWrite(p8.CBits(), p8.palette, GR_FORMAT_P8, {4, 4}, 1, ImgTestOut(none)));
    // RGB565 has no 8-bit planes to split into, so the PSD writer has no mode for it.
    EXPECT_FALSE(ImgPsdWrite(p8.CBits(), p8.palette, GR_FORMAT_RGB565, {4, 4}, 1, ImgTestOut(none)));
    EXPECT_TRUE(none.empty());
}

}  // namespace
