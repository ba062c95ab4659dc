/*
 * Checks flips against a plain pixel-by-pixel reference. An image is expanded to ARGB8888 before
 * and after ImgFlip, and the flipped "before" must equal the "after", exactly where blocks move
 * whole and within a limit where they are encoded again. Further tests look at the raw block
 * bytes, to show that indices move while end points keep their values.
 */
#include <gtest/gtest.h>
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgflip.h"
#include "engine/gr/img/testsupport/imgcoretest.h"

namespace {

// Reference flip of ARGB8888 pixels of every level.
std::vector<uint32_t> FlipReference(const ImgCoreImage &img, const std::vector<uint32_t> &px,
                                    bool fx, bool fy) {
    // The levels lie one after another without padding in px, and "at" is the first pixel of the
    // current one. Writing to a second vector keeps the reference free of the in-place swapping it
    // is meant to check.
    std::vector<uint32_t> out(px.size());
    size_t at = 0;
    for (uint32_t l = 0; l < img.levels; ++l) {
        Coord2u d = ImgCalcLevelDims(img.dims, l);
        for (uint32_t y = 0; y < d.y; ++y)
            for (uint32_t x = 0; x < d.x; ++x) {
                uint32_t tx = fx ? d.x - 1 - x : x, ty = fy ? d.y - 1 - y : y;
                out[at + ty * d.x + tx] = px[at + y * d.x + x];
            }
        at += (size_t)d.x * d.y;
    }
    return out;
}

}  // namespace

TEST(ImgFlip, SmallPixelCases) {
    uint32_t row[3] = {0, 1, 2};
    void *bits[1] = {row};
    // A width of 3 leaves the middle pixel alone. The second call flips a single row, which must
    // change nothing, so the mirrored order stays.
    ImgFlip(bits, GR_FORMAT_ARGB8888, {3, 1}, 1, 1, 0);
    EXPECT_EQ(row[0], 2u);
    EXPECT_EQ(row[2], 0u);
    ImgFlip(bits, GR_FORMAT_ARGB8888, {3, 1}, 1, 0, 1);
    EXPECT_EQ(row[0], 2u);
    uint8_t sq[9] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};
    void *b8[1] = {sq};
    // Half turn of an odd square: the nine letters come out in reverse order and the middle one
    // stays.
    ImgFlip(b8, GR_FORMAT_L8, {3, 3}, 1, 1, 1);
    EXPECT_EQ(memcmp(sq, "ihgfedcba", 9), 0);
}

// Every format, odd sizes and small block levels (1x1, 2x8, 4x2): a flip of
// the image equals the flip of its decoded pixels.
TEST(ImgFlip, EveryFormatMatchesPixelFlip) {
    // 7 x 9 is the only size here that makes block formats decode and encode again, and it does so
    // in all three modes, because either flag meets an odd side longer than one block.
    const Coord2u sizes[] = {{16, 16}, {2, 8}, {4, 2}, {1, 1}, {7, 9}, {8, 2}, {64, 4}};
    for (GrFormat f = 0; f < GR_FORMATS; ++f) {
        for (const Coord2u dims : sizes) {
            ImgCoreImage argb(GR_FORMAT_ARGB8888, dims, 0);
            // Block formats get smooth content, which keeps the error of a second encode small
            // enough for the limit below.
            if (ImgFmtClassify(f) & IMG_FMT_COMPRESSED)
                ImgCoreFillSmooth(argb, f + dims.x);
            else
                ImgCoreFill(argb, f * 100 + dims.x, 1);
            // Bit 0 mirrors and bit 1 flips, so 3 is a half turn. The image is built anew for each
            // mode because ImgFlip works in place.
            for (uint32_t mode = 1; mode < 4; ++mode) {
                bool fx = mode & 1, fy = mode & 2;
                ImgCoreImage img(f, dims, 0);
                if (img.palette)
                    for (uint32_t i = 0; i < 256; ++i)
                        img.palette[i] = 0xFF000000 | (i * 0x00030507);
                if (f == GR_FORMAT_R32F) {
                    // Nothing converts into it: take the raw words, NaNs and all.
                    for (uint32_t l = 0; l < img.levels; ++l)
                        memcpy(img.bits[l], argb.bits[l], img.LevelBytes(l));
                } else {
                    ImgCoreConvert(img, argb);
                }
                // Taken after the conversion, so whatever the format itself loses is in both
                // images and does not count as a flip error.
                std::vector<uint32_t> before = ImgCoreExpand(img);
                ImgFlip(img.bits, f, dims, img.levels, fx, fy);
                std::vector<uint32_t> after = ImgCoreExpand(img);
                std::vector<uint32_t> want = FlipReference(img, before, fx, fy);
                bool lossless = !(ImgFmtClassify(f) & IMG_FMT_COMPRESSED) ||
                                (!(dims.x == 7 && fx) && !(dims.y == 9 && fy));
                if (lossless) {
                    ASSERT_EQ(after, want) << "format " << f << " " << dims.x << "x" << dims.y
                                           << " mode " << mode;
                } else {
                    // Odd levels of block images go through a decode and re-encode.
                    uint32_t worst = 0;
                    // Largest difference of any channel over all levels, including the smaller
                    // ones that were flipped whole.
                    for (size_t i = 0; i < want.size(); ++i)
                        for (uint32_t s = 0; s < 32; s += 8)
                            worst = std::max(worst, (uint32_t)std::abs(
                                                        (int)((want[i] >> s) & 0xFF) -
                                                        (int)((after[i] >> s) & 0xFF)));
                    EXPECT_LE(worst, 48u) << "format " << f << " mode " << mode;
                }
            }
        }
    }
}

TEST(ImgFlip, BlockFlipsMoveIndicesOnly) {
    ImgCoreImage argb(GR_FORMAT_ARGB8888, {64, 64}, 7), dxt(GR_FORMAT_DXT1, {64, 64}, 7);
    ImgCoreFill(argb, 9, 1);
    ImgCoreConvert(dxt, argb);
    // Level 5 of a 64 x 64 image is 2 x 2, a single block with only a corner in use.
    std::vector<uint8_t> level5 = dxt.Bytes(5);
    ImgFlip(dxt.bits, GR_FORMAT_DXT1, {64, 64}, 7, 0, 1);
    std::vector<uint8_t> now = dxt.Bytes(5);
    // 2x2 level: the valid indices of rows 0 and 1 exchange, rows 2 and 3
    // and the positions outside the level keep theirs.
    EXPECT_EQ(memcmp(&now[0], &level5[0], 4), 0);
    // Byte 4 holds row 0 and byte 5 row 1, with 2 bits per pixel from the low end. The low nibble
    // is columns 0 and 1, which trade rows; the high nibble is columns 2 and 3, outside the level.
    EXPECT_EQ(now[4], (level5[5] & 0x0F) | (level5[4] & 0xF0));
    EXPECT_EQ(now[5], (level5[4] & 0x0F) | (level5[5] & 0xF0));
    EXPECT_EQ(now[6], level5[6]);
    EXPECT_EQ(now[7], level5[7]);

    // Mirroring DXT5 keeps every endpoint byte.
    ImgCoreImage d5(GR_FORMAT_DXT5, {8, 4}, 1), argb5(GR_FORMAT_ARGB8888, {8, 4}, 1);
    ImgCoreFill(argb5, 4);
    ImgCoreConvert(d5, argb5);
    std::vector<uint8_t> b = d5.Bytes(0);
    ImgFlip(d5.bits, GR_FORMAT_DXT5, {8, 4}, 1, 1, 0);
    std::vector<uint8_t> a = d5.Bytes(0);
    // Bytes 0 and 1 are the alpha end points and 8 to 11 the colour end points. The level is two
    // blocks of 16 bytes side by side, so each set must turn up unchanged in the other block.
    for (uint32_t k : {0u, 1u, 8u, 9u, 10u, 11u}) {
        EXPECT_EQ(a[k], b[16 + k]);
        EXPECT_EQ(a[16 + k], b[k]);
    }

    // A 3x1 level mirrored inside its block swaps pixels 0 and 2 only.
    uint8_t blk[8] = {0, 0, 0, 0, 0x24, 0xAA, 0x55, 0xFF};  // row 0: indices 0,1,2,0
    ImgFlipSubBlockDxt1(blk, {3, 1}, 1, 0);
    EXPECT_EQ(blk[4], 0x06);  // indices 2,1,0,0
    // Row 1 is outside a level of height 1, so its byte stays.
    EXPECT_EQ(blk[5], 0xAA);
}
