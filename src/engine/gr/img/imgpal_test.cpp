/*
 * Tests the inverse palette, DXT5 alpha sampling, alpha unpacking and bicubic scaling on small
 * inputs whose results can be worked out by hand. The tests share no state, but within one test
 * buffers are changed and used again, so the order of the steps matters.
 */
#include <gtest/gtest.h>
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgsample.h"
#include "engine/gr/img/imgscale.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/testsupport/imgcoretest.h"

TEST(ImgPal, InverseLookups) {
    uint32_t pal[256];
    for (uint32_t i = 0; i < 256; ++i)
        pal[i] = 0xFF000000 | i * 0x010101;
    uint8_t *inv = ImgPalInverseCreate(pal);
    // The code expands to (132, 130, 132). Grey 131 is at squared distance 3, against 4 for 132
    // and 8 for 130.
    EXPECT_EQ(inv[0x8410], 131);
    EXPECT_EQ(inv[0xFFFF], 255);
    ImgPalInverseFree(inv);

    // Entry 0 becomes transparent, so black must now go to entry 1, and entries 7 and 9 become
    // equal to set up a tie.
    pal[0] = 0x00000000;
    pal[7] = pal[9];
    inv = ImgPalInverseCreate(pal);
    EXPECT_EQ(inv[IMG_PAL_INVERSE_TRANSPARENT], 0);
    for (uint32_t c = 0; c < 65536; c += 97)
        EXPECT_NE(inv[c], 0);
    EXPECT_EQ(inv[0], 1);
    EXPECT_EQ(inv[(1 << 11) | (3 << 5) | 1], 7);  // (8, 12, 8): entries 7 and 9 tie
    ImgPalInverseFree(inv);
    EXPECT_EQ(ImgPalHasAlpha(pal), 1);

    // No opaque entry: every colour takes the most transparent one.
    for (uint32_t i = 0; i < 256; ++i)
        pal[i] = 0x10000000 + (i << 24 >> 2);
    pal[40] = 0x00123456;
    inv = ImgPalInverseCreate(pal);
    EXPECT_EQ(inv[1234], 40);
    EXPECT_EQ(inv[IMG_PAL_INVERSE_TRANSPARENT], 40);
    ImgPalInverseFree(inv);
}

TEST(ImgSample, Dxt5AlphaAndUnpack) {
    ImgCoreImage argb(GR_FORMAT_ARGB8888, {256, 256}, 1), d5(GR_FORMAT_DXT5, {256, 256}, 1);
    for (uint32_t i = 0; i < 256 * 256; ++i)
        argb.Argb(0)[i] = (i == 256 * 256 - 1) ? 0x00FFFFFF : 0xFFFFFFFF;
    ImgCoreConvert(d5, argb);
    // Coordinate (1, 1) must land on the last texel, the one with alpha 0, and not run past the
    // edge.
    EXPECT_EQ(ImgSampleDxt5Alpha(d5.bits[0], GR_FORMAT_DXT5, {256, 256}, {1, 1}), 0u);
    EXPECT_EQ(ImgSampleDxt5Alpha(d5.bits[0], GR_FORMAT_DXT5, {256, 256}, {0, 0}), 255u);

    uint32_t px[6] = {0x00123456, 0x40000000, 0x7F000000, 0x80000000, 0xC8000000, 0xFF000000};
    void *bits[1] = {px};
    // With a last argument of 1 the lower half of the alpha range is stretched: 64 becomes 128,
    // and 128 or more clamps to 255.
    ImgUnpack(bits, GR_FORMAT_ARGB8888, {6, 1}, 1, 1);
    const uint32_t low[6] = {0, 128, 254, 255, 255, 255};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(px[i] >> 24, low[i]);
    EXPECT_EQ(px[0] & 0xFFFFFF, 0x123456u);
    uint32_t hi[6] = {0x00000000, 0x40000000, 0x7F000000, 0x80000000, 0xC8000000, 0xFF000000};
    bits[0] = hi;
    // With 0 the upper half is stretched instead: 200 gives 2 * (200 - 128) = 144, and 128 or less
    // gives 0.
    ImgUnpack(bits, GR_FORMAT_ARGB8888, {6, 1}, 1, 0);
    const uint32_t high[6] = {0, 0, 0, 0, 144, 254};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(hi[i] >> 24, high[i]);

    uint8_t blk[16] = {};
    uint32_t words[2];
    ImgDxtSolidAlphaBlock(words, 0);
    bits[0] = blk;
    blk[2] = 0x55;
    ImgUnpack(bits, GR_FORMAT_DXT5, {4, 4}, 1, 1);
    EXPECT_EQ(blk[2], 0x55);  // blocks with a0 = 0 are left alone
    // Both alpha endpoints are 64 and all indices 0, so each texel has alpha 64, doubled to 128.
    blk[0] = 64, blk[1] = 64, blk[2] = 0;
    ImgUnpack(bits, GR_FORMAT_DXT5, {4, 4}, 1, 1);
    EXPECT_EQ(ImgSampleDxt5Alpha(blk, GR_FORMAT_DXT5, {4, 4}, {0, 0}), 128u);
}

TEST(ImgScale, Bicubic) {
    std::vector<uint32_t> src(8 * 8, 0xFF336699), dst(5 * 3);
    // A flat image must survive uneven ratios, which holds when the filter weights sum to 1.
    ImgScaleBicubic(dst.data(), {5, 3}, src.data(), {8, 8}, 0.5f);
    for (uint32_t p : dst)
        EXPECT_EQ(p, 0xFF336699u);
    std::vector<uint32_t> half(4 * 4);
    ImgScaleBicubic(half.data(), {4, 4}, src.data(), {8, 8}, 1.0f);
    for (uint32_t p : half)
        EXPECT_EQ(p, 0xFF336699u);

    // Transparent neighbourhood: alpha 0 and the plain mix of the colours.
    std::vector<uint32_t> clear(4 * 4, 0x00204060), out(2 * 2);
    ImgScaleBicubic(out.data(), {2, 2}, clear.data(), {4, 4}, 1.0f);
    for (uint32_t p : out)
        EXPECT_EQ(p, 0x00204060u);

    // Sharp edges overshoot and clamp.
    std::vector<uint32_t> edge(4 * 4), small(2 * 2);
    for (uint32_t i = 0; i < 16; ++i)
        edge[i] = (i % 4) == 1 ? 0xFFFFFFFF : 0xFF000000;
    // Each output column lies midway between two source columns, with weights -1/8, 5/8, 5/8,
    // -1/8. White column 1 is an inner tap for output 0 and an outer one for output 1.
    ImgScaleBicubic(small.data(), {2, 2}, edge.data(), {4, 4}, 1.0f);
    EXPECT_EQ(small[0] & 0xFF, 159u);  // 5/8 x 255 rounded
    EXPECT_EQ(small[1] & 0xFF, 0u);    // -1/8 x 255 clamps
}
