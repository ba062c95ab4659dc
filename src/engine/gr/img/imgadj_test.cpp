/*
 * Exercises the colour adjustment on whole images, single pixels and hand-built DXT1 blocks. A
 * test prepares a matrix, usually the identity from ImgAdjustMatrixInit with one step applied on
 * top, hands it to ImgAdjustApply, which changes the pixels in place, and compares what is left.
 * Adjust1 wraps this for one pixel, so that an expected result can be written as a single packed
 * number. The death test covers formats that the adjustment refuses.
 */
#include <gtest/gtest.h>
#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/testsupport/imgcoretest.h"

namespace {

// The buffer is four bytes, so f may use at most 32 bits per pixel. For narrower formats the
// unused high bytes of the result stay 0.
uint32_t Adjust1(GrFormat f, uint32_t value, const ImgAdjustMatrix &m) {
    uint8_t px[4];
    memcpy(px, &value, 4);
    void *bits[1] = {px};
    ImgAdjustApply(bits, f, {1, 1}, 1, &m);
    uint32_t out = 0;
    memcpy(&out, px, ImgFmtBitsPerPixel(f) / 8);
    return out;
}

}  // namespace

TEST(ImgAdjust, IdentityKeepsEveryFormat) {
    ImgAdjustMatrix m;
    ImgAdjustMatrixInit(&m);
    for (GrFormat f = 0; f < GR_FORMATS; ++f) {
        if (!ImgAdjustFind(f))
            continue;
        ImgCoreImage argb(GR_FORMAT_ARGB8888, {8, 8}, 0), img(f, {8, 8}, 0);
        if (ImgFmtClassify(f) & IMG_FMT_COMPRESSED)
            ImgCoreFillSmooth(argb, f);
        else
            ImgCoreFill(argb, f + 1);
        // The format's own loss happens here, before the first snapshot, so a difference found
        // later comes from the adjustment alone.
        ImgCoreConvert(img, argb);
        std::vector<uint32_t> before = ImgCoreExpand(img);
        ImgAdjustApply(img.bits, f, img.dims, img.levels, &m);
        std::vector<uint32_t> after = ImgCoreExpand(img);
        if (f == GR_FORMAT_DXTL) {
            // The one format that is re-encoded.
            for (size_t i = 0; i < before.size(); ++i)
                EXPECT_NEAR((int)(before[i] & 0xFF), (int)(after[i] & 0xFF), 16);
        } else {
            EXPECT_EQ(before, after) << "format " << f;
        }
    }
}

TEST(ImgAdjust, KnownMatrices) {
    ImgAdjustMatrix m;
    ImgAdjustMatrixInit(&m);
    ImgAdjustBrightnessContrast(0, 0, &m);
    EXPECT_EQ(Adjust1(GR_FORMAT_ARGB8888, 0xFF123456, m), 0xFF808080u);
    ImgAdjustMatrixInit(&m);
    // Half brightness adds 0x80: 0x20 becomes 0xA0, 0x30 becomes 0xB0, and 0xF0 saturates at 0xFF
    // instead of wrapping. Alpha stays 0x80.
    ImgAdjustBrightnessContrast(0.5f, 1, &m);
    EXPECT_EQ(Adjust1(GR_FORMAT_ARGB8888, 0x80F02030, m), 0x80FFA0B0u);
    ImgAdjustMatrixInit(&m);
    ImgAdjustChannelScale(1, 1, 0, &m);
    EXPECT_EQ(Adjust1(GR_FORMAT_ARGB8888, 0xFF123456, m), 0xFF003456u);
    ImgAdjustMatrixInit(&m);
    ImgAdjustHueSaturation(0, 0, 1, &m);
    EXPECT_EQ(Adjust1(GR_FORMAT_ARGB8888, 0xFFFFFFFF, m), 0xFFFEFEFEu);
    ImgAdjustMatrixInit(&m);
    ImgAdjustHueSaturation(0, 1, 1, &m);
    uint32_t c = Adjust1(GR_FORMAT_ARGB8888, 0xFF3080C0, m);
    EXPECT_NEAR((int)(c & 0xFF), 0xC0, 1);
    EXPECT_NEAR((int)((c >> 8) & 0xFF), 0x80, 1);
    EXPECT_NEAR((int)((c >> 16) & 0xFF), 0x30, 1);

    ImgAdjustMatrixInit(&m);
    ImgAdjustChannelScale(1, 0, 0, &m);
    EXPECT_EQ(Adjust1(GR_FORMAT_L8, 255, m), 18u);
}

TEST(ImgAdjust, Dxt1KeepsBlockMode) {
    // Four-colour block whose endpoints swap order under the adjustment.
    uint8_t blk[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};  // red > blue
    void *bits[1] = {blk};
    ImgAdjustMatrix m = {{{0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}}};  // swap red and blue
    // Exchanging 0xF800 and 0x001F alone would leave the first endpoint smaller, which means
    // three-colour mode. The endpoints must be swapped back, with the low bit of each index
    // flipped to match.
    ImgAdjustApply(bits, GR_FORMAT_DXT1, {4, 4}, 1, &m);
    EXPECT_EQ(blk[0] | (blk[1] << 8), 0xF800);
    EXPECT_EQ(blk[2] | (blk[3] << 8), 0x001F);
    EXPECT_EQ(blk[4], 0xB1);  // 0,1,2,3 became 1,0,3,2
    // Endpoints made equal: every index 0, no pixel turns transparent.
    uint8_t eq[8] = {0x00, 0xF8, 0x1F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    bits[0] = eq;
    ImgAdjustMatrix zero = {};
    ImgAdjustApply(bits, GR_FORMAT_DXT1, {4, 4}, 1, &zero);
    EXPECT_EQ(eq[4] | eq[5] | eq[6] | eq[7], 0);
}

TEST(ImgAdjustDeath, Unsupported) {
    ImgAdjustMatrix m;
    ImgAdjustMatrixInit(&m);
    uint8_t px[4] = {};
    void *bits[1] = {px};
    EXPECT_DEATH(ImgAdjustApply(bits, GR_FORMAT_A8, {1, 1}, 1, &m), "IMG_FMT_COLOR");
    EXPECT_DEATH(ImgAdjustApply(bits, GR_FORMAT_R32F, {1, 1}, 1, &m), "adj");
}
