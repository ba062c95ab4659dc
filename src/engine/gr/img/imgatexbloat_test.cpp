/*
 * Checks that a texture file with only its top level is completed to a full mip chain. SingleLevel
 * builds the input, which then goes through ImgAtexBloat once in a single call and once step by
 * step; both outputs must be identical. The failure cases cover unreadable input, files that
 * already hold more levels, and a job given up halfway.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/testsupport/imgcodecfixture.h"

namespace {

// A single-level ATEX file of one flat colour per 16x16 quadrant.
std::vector<uint8_t> SingleLevel(GrFormat f, Coord2u dims) {
    ImgTestImage img(f, dims, 1);
    uint32_t bb = (f == GR_FORMAT_DXT1 || f == GR_FORMAT_DXTA) ? 8 : 16;
    uint32_t bx = (dims.x + 3) / 4, by = (dims.y + 3) / 4;
    const uint32_t colours[4] = {0xFF2040A0, 0xFFA08020, 0xFFFFFFFF, 0xFF000000};
    for (uint32_t y = 0; y < by; ++y)
        for (uint32_t x = 0; x < bx; ++x) {
            uint32_t px[16];
            // Bits 2 of the block coordinates choose the colour, so it changes every four blocks
            // and the pattern repeats every 32 pixels. A 64x32 image therefore holds equal shares
            // of all four.
            for (uint32_t &p : px)
                p = colours[((y / 4) & 1) * 2 + ((x / 4) & 1)];
            uint32_t words[4], n;
            uint32_t alphaEnc = f == GR_FORMAT_DXT1 ? IMG_DXT_ALPHA_1BIT : IMG_DXT_ALPHA_INTERP;
            ImgDxtEncodeBlock(words, &n, px, alphaEnc, IMG_DXT_COLOR_PLAIN);
            for (uint32_t k = 0; k < n; ++k)
                ImgWrLe32(img.Level(0) + (y * bx + x) * bb + 4 * k, words[k]);
        }
    std::vector<uint8_t> file;
    EXPECT_TRUE(ImgAtexWriteAtex(img.CBits(), nullptr, f, dims, 1, ImgTestOut(file)));
    return file;
}

TEST(ImgAtexBloat, CompletesTheChainInOneCallOrInSteps) {
    for (GrFormat f : {GR_FORMAT_DXT1, GR_FORMAT_DXT5}) {
        SCOPED_TRACE(testing::Message() << "format " << f);
        const Coord2u dims = {64, 32};
        std::vector<uint8_t> single = SingleLevel(f, dims);
        std::vector<uint8_t> whole;
        ASSERT_EQ(ImgAtexBloat(uint32_t(single.size()), single.data(), ImgTestOut(whole), nullptr), 1);
        ImgTestImage back;
        bool ok;
        ASSERT_EQ(ImgTestDecodeAny(whole, &back, &ok), IMG_TEST_ATEX);
        ASSERT_TRUE(ok);
        ASSERT_EQ(back.levels, 7u);
        ImgTestImage top;
        ASSERT_EQ(ImgTestDecodeAny(single, &top, &ok), IMG_TEST_ATEX);
        // The original top level must keep its pixels in all 16 * 8 blocks.
        EXPECT_TRUE(ImgTestSameBlocks(f, top.Level(0), back.Level(0), 16 * 8));
        // The 1x1 level is near the mean of the four quadrant colours.
        uint32_t px[16];
        ImgTestDecodeBlock(f, back.Level(6), px);
        int green = int((px[0] >> 8) & 0xFF);
        // The mean of the greens is 447 / 4 = 111; the margin of 24 allows for filtering and block
        // coding.
        EXPECT_NEAR(green, (0x40 + 0x80 + 0xFF + 0) / 4, 24);

        // Stepped: creation, widening, six scales, six conversions, the write.
        ImgAtexBloatRec *state = nullptr;
        std::vector<uint8_t> stepped;
        int calls = 0, r;
        // A return of 1 means either more steps or a successful end, and only the cleared state
        // tells them apart, so the loop tests both.
        do {
            r = ImgAtexBloat(uint32_t(single.size()), single.data(), ImgTestOut(stepped), &state);
            ++calls;
        } while (r == 1 && state);
        EXPECT_EQ(r, 1);
        // 1 + 1 + 6 + 6 + 1 = 15, with six levels missing below 64x32.
        EXPECT_EQ(calls, 15);
        EXPECT_EQ(stepped, whole);
    }
}

TEST(ImgAtexBloat, Failures) {
    std::vector<uint8_t> out;
    // The magic is right, but seven bytes are fewer than the 12-byte header.
    std::vector<uint8_t> junk = {'A', 'T', 'E', 'X', 1, 2, 3};
    EXPECT_EQ(ImgAtexBloat(uint32_t(junk.size()), junk.data(), ImgTestOut(out), nullptr), 0);
    ImgAtexBloatRec *state = nullptr;
    EXPECT_EQ(ImgAtexBloat(uint32_t(junk.size()), junk.data(), ImgTestOut(out), &state), 0);
    EXPECT_EQ(state, nullptr);
    // A file that already holds several levels is not a single-level texture.
    ImgTestImage two(GR_FORMAT_DXT3, {8, 8}, 2);
    std::vector<uint8_t> file;
    ASSERT_TRUE(ImgAtexWriteAtex(two.CBits(), nullptr, GR_FORMAT_DXT3, {8, 8}, 2, ImgTestOut(file)));
    EXPECT_EQ(ImgAtexBloat(uint32_t(file.size()), file.data(), ImgTestOut(out), nullptr), 0);
    EXPECT_TRUE(out.empty());
    // An abandoned job is freed by its owner.
    std::vector<uint8_t> single = SingleLevel(GR_FORMAT_DXT1, {16, 16});
    ASSERT_EQ(ImgAtexBloat(uint32_t(single.size()), single.data(), ImgTestOut(out), &state), 1);
    ASSERT_NE(state, nullptr);
    ImgAtexBloatAbandon(&state);
    EXPECT_EQ(state, nullptr);
}

}  // namespace
