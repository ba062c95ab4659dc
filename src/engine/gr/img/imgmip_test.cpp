/*
 * Checks mip building against hand-worked pixels, chain shapes, block output and refused input.
 * Images get their level 0 first, ImgMipBuild fills the levels below it, and results are read back
 * from the level memory. The flat-image test first converts a source into each format and expands
 * the finished chain to compare pixels. The death tests match part of the failure message, so they
 * depend on its wording.
 */
#include <gtest/gtest.h>
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/testsupport/imgcoretest.h"

TEST(ImgMip, PixelRules) {
    uint32_t src[4] = {0xFF102030, 0x00405060, 0x00708090, 0x00A0B0C0}, dst[1];
    void *bits[2] = {src, dst};
    ImgMipBuild(bits, GR_FORMAT_ARGB8888, {2, 2}, nullptr, 1, 2);
    // The alphas 255, 0, 0, 0 differ, so colour is weighted by alpha and comes from the first
    // pixel alone, while alpha is 255 / 4 = 63 = 0x3F.
    EXPECT_EQ(dst[0], 0x3F102030u);
    EXPECT_EQ(ImgMipAverage4(0xFF102030, 0x00405060, 0x00708090, 0x00A0B0C0), 0x3F102030u);
    // Equal alphas take the rounded mean, so blue is (0 + 3 + 1) / 2 = 2.
    EXPECT_EQ(ImgMipAverage2(0x80000000, 0x80020203), 0x80010102u);

    // Straight colour from premultiplied: truncating, clamped, alpha 0 untouched.
    EXPECT_EQ(ImgMipUnpremultiply(0x80402010), 0x807F3F1Fu);
    EXPECT_EQ(ImgMipUnpremultiply(0x10FFFFFF), 0x10FFFFFFu);
    EXPECT_EQ(ImgMipUnpremultiply(0x00123456), 0x00123456u);

    // ARGB1555: two opaque of four give their mean, opaque; one gives transparent.
    uint16_t s1[4] = {0x8000 | (10 << 10), 0x8000 | (20 << 10), 0, 0}, d1[1];
    void *b1[2] = {s1, d1};
    ImgMipBuild(b1, GR_FORMAT_ARGB1555, {2, 2}, nullptr, 1, 2);
    EXPECT_EQ(d1[0], 0x8000 | (15 << 10));
    s1[1] = 0;
    ImgMipBuild(b1, GR_FORMAT_ARGB1555, {2, 2}, nullptr, 1, 2);
    EXPECT_EQ(d1[0], 10 << 10);

    uint8_t al[4] = {200, 0, 100, 255}, ad[2];
    void *b2[2] = {al, ad};
    ImgMipBuild(b2, GR_FORMAT_A8L8, {2, 1}, nullptr, 1, 2);
    // Bytes are luminance then alpha: the pixel with alpha 0 adds nothing to luminance, and alpha
    // is 255 / 2 cut to 127.
    EXPECT_EQ(ad[0], 100);
    EXPECT_EQ(ad[1], 127);

    uint32_t x[2] = {0x10FF0000, 0x300000FF}, xd[1];
    void *b3[2] = {x, xd};
    ImgMipBuild(b3, GR_FORMAT_XRGB8888, {2, 1}, nullptr, 1, 2);
    // The top byte still acts as the weight here, so red is 255 * 16 / 64 = 63 and blue 255 * 48 /
    // 64 = 191.
    EXPECT_EQ(xd[0], 0x20000000u | (0xFF * 0x10 / 0x40) << 16 | (0xFF * 0x30 / 0x40));
}

TEST(ImgMip, ChainShapes) {
    ImgCoreImage row(GR_FORMAT_ARGB8888, {8, 1}, 0), col(GR_FORMAT_L8, {1, 8}, 0);
    EXPECT_EQ(row.levels, 4u);
    for (uint32_t i = 0; i < 8; ++i) {
        row.Argb(0)[i] = 0xFF000000 | i * 32;
        ((uint8_t *)col.bits[0])[i] = (uint8_t)(i * 32);
    }
    ImgMipBuild(row.bits, GR_FORMAT_ARGB8888, row.dims, nullptr, 1, 4);
    ImgMipBuild(col.bits, GR_FORMAT_L8, col.dims, nullptr, 1, 4);
    // Level 1 starts with (0 + 32 + 1) / 2 = 16; the next levels start with 48 and 112 = 0x70.
    EXPECT_EQ(row.Argb(1)[0], 0xFF000010u);
    EXPECT_EQ(row.Argb(3)[0], 0xFF000070u);
    EXPECT_EQ(((uint8_t *)col.bits[3])[0], 0x70);
}

// Every filter on a whole chain: a flat image stays flat at every level.
TEST(ImgMip, EveryFilterKeepsFlatImages) {
    const GrFormat formats[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21};
    for (GrFormat f : formats) {
        ASSERT_NE(ImgMipFindFilter(f), nullptr) << f;
        ImgCoreImage argb(GR_FORMAT_ARGB8888, {32, 8}, 1), img(f, {32, 8}, 0);
        for (uint32_t i = 0; i < 32 * 8; ++i)
            argb.Argb(0)[i] = 0xFF6699CC;
        ImgBltImage(img.bits, nullptr, f, nullptr, argb.bits, nullptr, GR_FORMAT_ARGB8888, nullptr,
                    img.dims, 1, 0, nullptr);
        ImgMipBuild(img.bits, f, img.dims, nullptr, 1, img.levels);
        std::vector<uint32_t> px = ImgCoreExpand(img);
        // Pixels are compared with the first one and not with 0x6699CC, which the narrower formats
        // cannot hold exactly.
        for (uint32_t p : px)
            ASSERT_EQ(p, px[0]) << "format " << f;
    }
    EXPECT_EQ(ImgMipFindFilter(GR_FORMAT_R32F), nullptr);
    EXPECT_EQ(ImgMipFindFilter(GR_FORMAT_DXTN), nullptr);
}

TEST(ImgMip, DxtLevelFillsTopLeftCorner) {
    ImgCoreImage argb(GR_FORMAT_ARGB8888, {4, 4}, 1), dxt(GR_FORMAT_DXT1, {4, 4}, 0);
    for (uint32_t i = 0; i < 16; ++i)
        argb.Argb(0)[i] = (i % 4) < 2 ? 0xFFFF0000 : 0xFF0000FF;
    ImgBltImage(dxt.bits, nullptr, GR_FORMAT_DXT1, nullptr, argb.bits, nullptr, GR_FORMAT_ARGB8888,
                nullptr, {4, 4}, 1, 0, nullptr);
    ImgMipBuild(dxt.bits, GR_FORMAT_DXT1, {4, 4}, nullptr, 1, 3);
    uint32_t px[16];
    ImgDxtDecodeBlock(px, dxt.bits[1], IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    // The 2x2 level occupies texels 0, 1, 4 and 5 of a 4x4 block; texels outside that corner are
    // not checked.
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(px[1] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(px[5] & 0xFFFFFF, 0x0000FFu);
}

TEST(ImgMipDeath, Misuse) {
    ImgCoreImage img(GR_FORMAT_P8, {4, 4}, 0);
    EXPECT_DEATH(ImgMipBuild(img.bits, GR_FORMAT_P8, {4, 4}, nullptr, 1, 2), "PALETTED");
    ImgCoreImage r(GR_FORMAT_R32F, {4, 4}, 0);
    EXPECT_DEATH(ImgMipBuild(r.bits, GR_FORMAT_R32F, {4, 4}, nullptr, 1, 2), "shrink");
    ImgCoreImage odd(GR_FORMAT_ARGB8888, {6, 6}, 0);
    // 6 halves to 3, which has no exact half, so three levels are requested.
    EXPECT_DEATH(ImgMipBuild(odd.bits, GR_FORMAT_ARGB8888, {6, 6}, nullptr, 1, 3), "prevDims.x");
}
