#include "ksdata/datathumb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "base/os/install/ininstall.h"

namespace {

// The JPEG as RGB rows (the writer's output is trusted here).
std::vector<uint8_t> Decode(const uint8_t *data, size_t bytes, uint32_t *width, uint32_t *height) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data, (unsigned long)bytes);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    *width = d.output_width;
    *height = d.output_height;
    std::vector<uint8_t> rgb(size_t(*width) * *height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = rgb.data() + size_t(d.output_scanline) * *width * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return rgb;
}

// The worst mean difference of an 8 x 8 block between the decoded picture
// and the drawn one: small everywhere for the same picture, large where a
// shape moved or changed colour.
int WorstBlock(const std::vector<uint8_t> &rgb, const DataImage &drawn) {
    int worst = 0;
    for (uint32_t by = 0; by < drawn.height; by += 8)
        for (uint32_t bx = 0; bx < drawn.width; bx += 8) {
            int sum = 0, count = 0;
            for (uint32_t y = by; y < std::min(by + 8, drawn.height); ++y)
                for (uint32_t x = bx; x < std::min(bx + 8, drawn.width); ++x)
                    for (int c = 0; c < 3; ++c) {
                        const int want = int(drawn.pixels[size_t(y) * drawn.width + x] >> (16 - 8 * c)) & 255;
                        sum += std::abs(int(rgb[(size_t(y) * drawn.width + x) * 3 + size_t(c)]) - want);
                        ++count;
                    }
            worst = std::max(worst, sum / count);
        }
    return worst;
}

// The client's table is the tool's picture as it is drawn now: regenerate it
// with scripts/make-thumbnail after changing the drawing.
TEST(DataThumb, TheClientsTableIsTheDrawnPicture) {
    const DataImage drawn = DataThumbDraw();
    unsigned bytes = 0;
    const uint8_t *table = InstallGetThumbnail(&bytes);
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb = Decode(table, bytes, &width, &height);
    ASSERT_EQ(width, DATA_THUMB_WIDTH);
    ASSERT_EQ(height, DATA_THUMB_HEIGHT);
    EXPECT_LE(WorstBlock(rgb, drawn), 10);

    // A picture that differs in one small shape is told apart.
    DataImage moved = drawn;
    DataImageDisc(&moved, 20, 100, 5, 0xFFFFFFFF);
    EXPECT_GT(WorstBlock(rgb, moved), 20);

    // The encoder the table came from gives the same picture again.
    std::vector<uint8_t> fresh;
    ASSERT_TRUE(DataThumbEncode(drawn, &fresh));
    rgb = Decode(fresh.data(), fresh.size(), &width, &height);
    ASSERT_EQ(width, DATA_THUMB_WIDTH);
    EXPECT_LE(WorstBlock(rgb, drawn), 10);
    EXPECT_FALSE(DataThumbEncode(DataImage{}, &fresh));
}

TEST(DataThumb, TableSourceListsEveryByteSixteenToALine) {
    std::vector<uint8_t> jpeg(17);
    for (size_t i = 0; i < jpeg.size(); ++i)
        jpeg[i] = uint8_t(0xF0 + i);
    const std::string source = DataThumbTableSource(jpeg);
    EXPECT_NE(source.find("    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, "
                          "0xFE, 0xFF,\n    0x00,\n};\n"),
              std::string::npos)
        << source;
    EXPECT_NE(source.find("const uint8_t *InstallGetThumbnail(unsigned *bytes) {"), std::string::npos);
}

}  // namespace
