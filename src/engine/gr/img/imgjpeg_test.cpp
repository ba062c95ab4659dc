/*
 * Writes a synthetic screenshot with ImgJpegWrite and decodes it with libjpeg, a separate path
 * from the encoder wrapper under test. The decoded size must match exactly and the colours within
 * a tolerance, as JPEG is lossy. A second test checks that unsupported input is refused and leaves
 * the output empty.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/testsupport/imgcodecfixture.h"

namespace {

// Decodes with libjpeg into BGRX; false when the data is not a JPEG.
bool Decode(const std::vector<uint8_t> &file, std::vector<uint8_t> *pixels, Coord2u *dims) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), (unsigned long)file.size());
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    // Gives the byte order of XRGB8888 in memory, so the result compares byte for byte with the
    // source.
    d.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&d);
    dims->x = d.output_width;
    dims->y = d.output_height;
    pixels->assign(size_t(dims->x) * dims->y * 4, 0);
    while (d.output_scanline < d.output_height) {
        // output_scanline advances as rows are read, so it also places the next row in the buffer.
        JSAMPROW row = pixels->data() + size_t(d.output_scanline) * dims->x * 4;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

TEST(ImgJpeg, DecodesCloseToTheSource) {
    // Neither side is a multiple of 8, so the partial blocks at the right and bottom edges are
    // covered too.
    const Coord2u dims = {67, 41};
    ImgTestImage src(GR_FORMAT_XRGB8888, dims, 1);
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x) {
            // The gradients stay within a byte: at most 66 * 3 = 198 and 40 * 5 = 200, and red
            // goes down to 255 - 132 = 123.
            uint8_t *p = src.Level(0) + (y * dims.x + x) * 4;
            p[0] = uint8_t(x * 3);        // blue
            p[1] = uint8_t(y * 5);        // green
            p[2] = uint8_t(255 - x * 2);  // red
            p[3] = 0x5A;                  // unused byte: ignored
        }
    std::vector<uint8_t> file;
    ASSERT_TRUE(ImgJpegWrite(src.CBits(), nullptr, GR_FORMAT_XRGB8888, dims, 1, ImgTestOut(file)));
    ASSERT_GT(file.size(), 100u);
    std::vector<uint8_t> pixels;
    Coord2u got;
    ASSERT_TRUE(Decode(file, &pixels, &got));
    ASSERT_EQ(got.x, dims.x);
    ASSERT_EQ(got.y, dims.y);
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Skips the unused fourth byte, which JPEG does not carry.
        if (i % 4 == 3)
            continue;
        int diff = std::abs(int(pixels[i]) - int(src.Level(0)[i]));
        worst = diff > worst ? diff : worst;
    }
    EXPECT_LE(worst, 12);
}

TEST(ImgJpeg, Refusals) {
    // Two levels exist, so the call with a level count of 2 is refused for the count and not for
    // lack of data.
    ImgTestImage img(GR_FORMAT_ARGB8888, {4, 4}, 2);
    std::vector<uint8_t> out;
    EXPECT_FALSE(ImgJpegWrite(img.CBits(), nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1, ImgTestOut(out)));
    EXPECT_FALSE(ImgJpegWrite(img.CBits(), nullptr, GR_FORMAT_XRGB8888, {4, 4}, 2, ImgTestOut(out)));
    EXPECT_FALSE(ImgJpegWrite(img.CBits(), nullptr, GR_FORMAT_XRGB8888, {0, 4}, 1, ImgTestOut(out)));
    EXPECT_TRUE(out.empty());
}

}  // namespace
