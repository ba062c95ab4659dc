#include <gtest/gtest.h>

#include <cstring>

#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"
#include "engine/gr/img/testsupport/imgcodecfixture.h"

namespace {

using Writer = bool (*)(const void *const *, const uint32_t *, GrFormat, Coord2u, uint32_t, ImgByteArray *);

void ReadBack(const std::vector<uint8_t> &file, ImgTestImage *out) {
    bool ok;
    ASSERT_EQ(ImgTestDecodeAny(file, out, &ok), IMG_TEST_BMP);
    ASSERT_TRUE(ok);
}

TEST(ImgBmp, RoundTrips) {
    struct Case {
        GrFormat format;
        Writer writer;
        bool flat;
        uint32_t compression;
        uint32_t offBits;
    };
    const Case cases[] = {
        {GR_FORMAT_XRGB8888, ImgBmpWriteBmp, false, 3, 68}, {GR_FORMAT_RGB565, ImgBmpWriteBmp, false, 3, 68},
        {GR_FORMAT_RGB888, ImgBmpWriteBmp, false, 0, 56},   {GR_FORMAT_XRGB1555, ImgBmpWriteBmp, false, 0, 56},
        {GR_FORMAT_P8, ImgBmpWriteBmp, false, 0, 1080},     {GR_FORMAT_P8, ImgBmpWriteRle, false, 0, 1080},
        {GR_FORMAT_P8, ImgBmpWriteRle, true, 1, 1078},      {GR_FORMAT_RGB888, ImgBmpWriteRle, false, 0, 56},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " flat " << c.flat);
        Coord2u dims = {301, 7};  // odd width: every row padded
        ImgTestImage src(c.format, dims, 1);
        ImgTestFillNoise(&src, c.format);
        if (c.flat)
            memset(src.Level(0), 9, src.data[0].size());
        ImgTestFillPalette(&src, 3, true);
        std::vector<uint8_t> file;
        ASSERT_TRUE(c.writer(src.CBits(), src.palette, c.format, dims, 1, ImgTestOut(file)));
        EXPECT_EQ(ImgRdLe32(&file[30]), c.compression);
        EXPECT_EQ(ImgRdLe32(&file[10]), c.offBits);
        EXPECT_EQ(ImgRdLe32(&file[2]), file.size());
        ImgTestImage back;
        ReadBack(file, &back);
        EXPECT_EQ(back.format, c.format);
        EXPECT_EQ(back.data[0], src.data[0]);
        if (c.format == GR_FORMAT_P8) {
            EXPECT_EQ(0, memcmp(back.palette, src.palette, sizeof(src.palette)));
        }
    }
}

TEST(ImgBmp, RleRowsOfOneColourUseRunsOf255) {
    ImgTestImage src(GR_FORMAT_P8, {600, 2}, 1);
    memset(src.Level(0), 4, 1200);
    std::vector<uint8_t> file;
    ASSERT_TRUE(ImgBmpWriteRle(src.CBits(), src.palette, GR_FORMAT_P8, {600, 2}, 1, ImgTestOut(file)));
    const std::vector<uint8_t> row = {255, 4, 255, 4, 90, 4};
    std::vector<uint8_t> want = row;
    want.insert(want.end(), {0, 0});
    want.insert(want.end(), row.begin(), row.end());
    want.insert(want.end(), {0, 1});
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 1078, file.end()), want);
}

TEST(ImgBmp, Rle8Decoding) {
    struct Case {
        const char *name;
        Coord2u dims;
        std::vector<uint8_t> stream;
        std::vector<uint8_t> image;  // top row first
    };
    const Case cases[] = {
        // Literals (odd count padded), a run, end of line, end of bitmap.
        {"basic", {4, 3}, {0, 3, 1, 2, 3, 0, 1, 4, 0, 0, 2, 5, 0, 1}, {255, 255, 255, 255, 5, 5, 255, 255, 1, 2, 3, 4}},
        // Data that ends without end of bitmap leaves the remaining rows 255.
        {"ends-early", {3, 3}, {3, 7}, {255, 255, 255, 255, 255, 255, 7, 7, 7}},
        // An end of line right after a completed row does nothing.
        {"eol-after-row", {2, 2}, {2, 1, 0, 0, 2, 2, 0, 1}, {2, 2, 1, 1}},
        // A delta at the start of a row skips dy rows and dx pixels with 0.
        {"delta", {3, 3}, {0, 2, 1, 1, 2, 8, 0, 0, 3, 8, 0, 1}, {8, 8, 8, 0, 8, 8, 0, 0, 0}},
        // Runs and literals past a row's end are dropped there, not wrapped:
        // common encoders run each row to its padded width.
        {"run-past-row", {2, 2}, {200, 6, 0, 0, 200, 7, 0, 1}, {7, 7, 6, 6}},
        {"padded-runs", {3, 2}, {4, 9, 0, 0, 4, 8, 0, 1}, {8, 8, 8, 9, 9, 9}},
        {"padded-literals", {3, 2}, {0, 4, 1, 2, 3, 0, 0, 0, 0, 4, 4, 5, 6, 0, 0, 1}, {4, 5, 6, 1, 2, 3}},
        {"run-past-image", {2, 1}, {200, 6}, {6, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = ImgTestBuildBmpRle8(c.dims.x, c.dims.y, c.stream);
        ImgTestImage back;
        ReadBack(file, &back);
        EXPECT_EQ(back.data[0], c.image);
        EXPECT_EQ(back.palette[7], 0xFF070707u);
    }
}

TEST(ImgBmp, Rle8RowsRunToTheirPaddedWidth) {
    // A 37-pixel row written as 40 pixels before its end-of-line, as common
    // encoders do; the last three of each row are dropped.
    const uint32_t w = 37, h = 3;
    std::vector<uint8_t> stream;
    for (uint32_t y = 0; y < h; ++y) {
        stream.insert(stream.end(), {0, 20});
        for (uint32_t x = 0; x < 20; ++x)
            stream.push_back(uint8_t(10 * y + x % 10));
        stream.insert(stream.end(), {20, uint8_t(100 + y)});
        stream.insert(stream.end(), {0, uint8_t(y + 1 == h ? 1 : 0)});
    }
    ImgTestImage back;
    ReadBack(ImgTestBuildBmpRle8(w, h, stream), &back);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t *row = back.data[0].data() + size_t(h - 1 - y) * w;
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(row[x], x < 20 ? 10 * y + x % 10 : 100 + y) << x << "," << y;
    }
}

TEST(ImgBmp, ThirtyTwoBitFiles) {
    // BI_RGB 32-bit reads as RGB888, dropping the fourth byte.
    ImgTestImage src(GR_FORMAT_XRGB8888, {3, 2}, 1);
    ImgTestFillNoise(&src, 8);
    std::vector<uint8_t> file;
    ASSERT_TRUE(ImgBmpWriteBmp(src.CBits(), nullptr, GR_FORMAT_XRGB8888, {3, 2}, 1, ImgTestOut(file)));
    std::vector<uint8_t> rgb = file;
    ImgWrLe32(&rgb[30], 0);
    ImgTestImage back;
    ReadBack(rgb, &back);
    ASSERT_EQ(back.format, GR_FORMAT_RGB888);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0, memcmp(back.Level(0) + 3 * i, src.Level(0) + 4 * i, 3)) << i;

    // A longer header with ARGB masks reads as ARGB8888 with its alpha.
    std::vector<uint8_t> argb(file.begin(), file.begin() + 14 + 56);
    ImgWrLe32(&argb[14], 56);
    ImgWrLe32(&argb[66], 0xFF000000);
    ImgWrLe32(&argb[10], 72);
    argb.insert(argb.end(), 2, 0);
    argb.insert(argb.end(), src.Level(0) + 12, src.Level(0) + 24);  // bottom row first
    argb.insert(argb.end(), src.Level(0), src.Level(0) + 12);
    ImgWrLe32(&argb[2], uint32_t(argb.size()));
    ImgWrLe32(&argb[34], 24);
    ImgTestImage back2;
    ReadBack(argb, &back2);
    EXPECT_EQ(back2.format, GR_FORMAT_ARGB8888);
    EXPECT_EQ(back2.data[0], src.data[0]);
}

TEST(ImgBmp, WriterRefusals) {
    ImgTestImage img(GR_FORMAT_ARGB8888, {4, 4}, 2);
    std::vector<uint8_t> out;
    EXPECT_FALSE(ImgBmpWriteBmp(img.CBits(), nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1, ImgTestOut(out)));
    EXPECT_FALSE(ImgBmpWriteBmp(img.CBits(), nullptr, GR_FORMAT_L8, {4, 4}, 1, ImgTestOut(out)));
    EXPECT_FALSE(ImgBmpWriteRle(img.CBits(), nullptr, GR_FORMAT_RGB888, {4, 4}, 2, ImgTestOut(out)));
    EXPECT_TRUE(out.empty());
}

}  // namespace
