/*
 * Checks the TGA reader and writer against each other and against files built by hand. Written
 * files go back through the fixture's decoder, which tries the codecs in turn, so a read-back also
 * shows that no codec ahead of TGA claims the file. Other cases pin exact packet bytes, pixel
 * origins, footer offsets, a run across rows and input the writer turns down.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"
#include "engine/gr/img/testsupport/imgcodecfixture.h"

namespace {

// A failed ASSERT leaves only this helper; the test that called it runs on to its own checks.
void ReadBack(const std::vector<uint8_t> &file, ImgTestImage *out) {
    bool ok;
    ASSERT_EQ(ImgTestDecodeAny(file, out, &ok), IMG_TEST_TGA);
    ASSERT_TRUE(ok);
}

TEST(ImgTga, RoundTrips) {
    const GrFormat formats[] = {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555, GR_FORMAT_RGB888, GR_FORMAT_XRGB1555,
                                GR_FORMAT_L8,       GR_FORMAT_A8,       GR_FORMAT_P8};
    for (GrFormat f : formats)
        for (bool flat : {false, true}) {
            SCOPED_TRACE(testing::Message() << "format " << f << " flat " << flat);
            Coord2u dims = {37, 9};
            ImgTestImage src(f, dims, 1);
            ImgTestFillNoise(&src, f);
            // Repeats the first pixel over the whole image. This works in place because the modulo
            // maps the first pixel's bytes onto themselves.
            if (flat)
                for (size_t i = 0; i < src.data[0].size(); ++i)
                    src.data[0][i] = src.data[0][i % (ImgCodecFmtBpp(f) / 8)];
            if (f == GR_FORMAT_ARGB1555)  // the attribute bit decides the format
                for (size_t i = 1; i < src.data[0].size(); i += 2)
                    src.data[0][i] |= 0x80;
            ImgTestFillPalette(&src, 2, flat);
            std::vector<uint8_t> file;
            ASSERT_TRUE(ImgTgaWrite(src.CBits(), src.palette, f, dims, 1, ImgTestOut(file)));
            // One repeated colour shrinks as packets, while noise does not and is stored raw.
            EXPECT_EQ((file[2] & 8) != 0, flat);
            EXPECT_EQ(0, memcmp(&file[file.size() - 18], "TRUEVISION-XFILE.", 18));
            ImgTestImage back;
            ReadBack(file, &back);
            EXPECT_EQ(back.format, f);
            EXPECT_EQ(back.data[0], src.data[0]);
            if (f == GR_FORMAT_P8) {
                // The palette is opaque just when flat is set, and then needs no alpha byte per
                // entry.
                EXPECT_EQ(file[7], flat ? 24 : 32);
                EXPECT_EQ(0, memcmp(back.palette, src.palette, sizeof(src.palette)));
            }
        }
}

TEST(ImgTga, OneColourIsCodedInPacketsOf128) {
    ImgTestImage src(GR_FORMAT_L8, {100, 3}, 1);
    memset(src.Level(0), 0x33, 300);
    std::vector<uint8_t> file;
    ASSERT_TRUE(ImgTgaWrite(src.CBits(), nullptr, GR_FORMAT_L8, {100, 3}, 1, ImgTestOut(file)));
    std::vector<uint8_t> data(file.begin() + 18, file.end() - 26);
    // 300 equal pixels split into 128 + 128 + 44, and the last header holds 44 - 1 = 43.
    EXPECT_EQ(data, (std::vector<uint8_t>{0xFF, 0x33, 0xFF, 0x33, 0x80 | 43, 0x33}));
}

TEST(ImgTga, OriginsAndFooters) {
    std::vector<uint8_t> image(4 * 3 * 3);
    // The 36 values run from 0 to 245 without a repeat, so a misplaced byte shows.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 7);
    for (uint32_t desc : {0x00u, 0x10u, 0x20u, 0x30u})
        for (bool footer : {false, true}) {
            SCOPED_TRACE(testing::Message() << "descriptor " << desc << " footer " << footer);
            ImgTestImage back;
            ReadBack(ImgTestBuildTga24(4, 3, desc, image, footer), &back);
            EXPECT_EQ(back.data[0], image);
        }
    // A footer offset inside the image data is rejected.
    std::vector<uint8_t> f = ImgTestBuildTga24(4, 3, 0, image, true);
    // This is the second of the two footer offsets; 20 falls inside the pixels, which take up
    // bytes 18 to 53.
    ImgWrLe32(&f[f.size() - 22], 20);
    EXPECT_FALSE(ImgTgaDetect(f.data(), uint32_t(f.size()), nullptr, nullptr, nullptr));
    // Offsets past the image data cut where the pixels end.
    ImgWrLe32(&f[f.size() - 22], 18 + 36);
    // 54 is the first byte after the pixels and the lowest offset Detect accepts.
    EXPECT_TRUE(ImgTgaDetect(f.data(), uint32_t(f.size()), nullptr, nullptr, nullptr));
}

TEST(ImgTga, TrueColourWithMapAndRunAcrossRows) {
    // A true-colour file carrying a colour map: the pixels follow the map.
    std::vector<uint8_t> f(18, 0);
    f[1] = 1;
    f[2] = 2 | 8;
    ImgWrLe16(&f[5], 2);
    f[7] = 24;
    f[12] = 3;
    f[14] = 2;
    f[16] = 24;
    f.insert(f.end(), {9, 9, 9, 8, 8, 8});        // the map
    f.insert(f.end(), {0x83, 1, 2, 3});           // a run of 4 spans rows 0 and 1
    f.insert(f.end(), {0x01, 4, 5, 6, 7, 8, 9});  // raw packet of 2
    ImgTestImage back;
    ReadBack(f, &back);
    // The first stored row is the bottom one, filled by three pixels of the run. The fourth opens
    // the top row, ahead of the raw pair.
    const std::vector<uint8_t> want = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    EXPECT_EQ(back.data[0], want);
}

TEST(ImgTga, WriterRefusals) {
    ImgTestImage img(GR_FORMAT_RGB565, {4, 4}, 2);
    std::vector<uint8_t> out;
    EXPECT_FALSE(ImgTgaWrite(img.CBits(), nullptr, GR_FORMAT_RGB565, {4, 4}, 1, ImgTestOut(out)));
    // Refused for its two levels before any pixel is read.
    EXPECT_FALSE(ImgTgaWrite(img.CBits(), nullptr, GR_FORMAT_ARGB8888, {4, 4}, 2, ImgTestOut(out)));
    EXPECT_TRUE(out.empty());
}

}  // namespace
