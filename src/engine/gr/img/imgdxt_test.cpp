/*
 * Checks the block coder in both directions: hand-built blocks are decoded to exact pixels,
 * special pixel blocks are encoded to exact words, and gradients go through encode and decode with
 * a limit on the error. The encoder yields 32-bit words but the decoder reads bytes, so words are
 * laid out low byte first in between. Encoding changes its input pixels, so a test that needs the
 * originals afterwards keeps a copy or rebuilds them from a rule.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgprec.h"
#include "engine/gr/img/testsupport/imgcoretest.h"

namespace {

// Stores two words low byte first whatever the byte order of the host: 0x0000FFFF becomes FF FF 00
// 00. It fills 8 bytes, one half, so a 16-byte block passes b + 8 to set its colour half.
void Block(uint8_t *b, uint32_t w0, uint32_t w1) {
    for (uint32_t i = 0; i < 4; ++i) {
        b[i] = (uint8_t)(w0 >> (8 * i));
        b[4 + i] = (uint8_t)(w1 >> (8 * i));
    }
}

// Largest difference over the four 8-bit channels, alpha included, so a caller that wants colour
// alone masks the top byte first. The casts to int keep the subtraction from wrapping when b has
// the larger channel.
uint32_t MaxChannelDiff(uint32_t a, uint32_t b) {
    uint32_t m = 0;
    for (uint32_t s = 0; s < 32; s += 8) {
        uint32_t d = (uint32_t)std::abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF));
        m = d > m ? d : m;
    }
    return m;
}

}  // namespace

TEST(ImgDxt, DecodeColorPalettes) {
    uint8_t b[8];
    uint32_t px[16];
    // Equal end points select three-colour mode and every index is 3, so alpha is 0. The colour is
    // still the midpoint of the end points, here red, and not black.
    Block(b, 0xF800F800, 0xFFFFFFFF);
    ImgDxtDecodeBlock(px, b, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t p : px)
        EXPECT_EQ(p, 0x00FF0000u);

    // The first end point is the low half of the word. 0xFFFF > 0x0000 selects four colours, so
    // indices 2 and 3 are the thirds: 255 * 2 / 3 = 170 (0xAA) and 255 / 3 = 85 (0x55).
    Block(b, 0x0000FFFF, 0xE4E4E4E4);  // indices 0,1,2,3 per row
    ImgDxtDecodeBlock(px, b, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(px[0], 0xFFFFFFFFu);
    EXPECT_EQ(px[1], 0xFF000000u);
    EXPECT_EQ(px[2], 0xFFAAAAAAu);
    EXPECT_EQ(px[3], 0xFF555555u);
    // The same end points in the other order select three colours: index 2 is the midpoint 0x80,
    // and index 3 repeats it with alpha 0.
    Block(b, 0xFFFF0000, 0xE4E4E4E4);
    ImgDxtDecodeBlock(px, b, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(px[2], 0xFF808080u);
    EXPECT_EQ(px[3], 0x00808080u);
}

TEST(ImgDxt, AlphaPalettes) {
    uint8_t v[8];
    // a0 > a1 gives six steps between the ends, rounded to nearest: 255 * 6 / 7 = 218.6 becomes
    // 219. With a0 <= a1 there are four steps of a fifth, and the last two entries are fixed at 0
    // and 255.
    ImgDxtAlphaPalette(v, 255, 0);
    const uint8_t eight[8] = {255, 0, 219, 182, 146, 109, 73, 36};
    EXPECT_EQ(memcmp(v, eight, 8), 0);
    ImgDxtAlphaPalette(v, 0, 255);
    const uint8_t six[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    EXPECT_EQ(memcmp(v, six, 8), 0);

    // Alpha alternates between 0 and 255. Six-value mode holds both as fixed entries, so these
    // pixels must come back exactly.
    uint32_t px[16], words[2];
    for (uint32_t i = 0; i < 16; ++i)
        px[i] = (i & 1) ? 0xFF000000 : 0;
    ImgDxtEncodeAlpha8(words, px);
    EXPECT_LE(words[0] & 0xFF, (words[0] >> 8) & 0xFF);  // six-value mode
    uint32_t back[16] = {};
    uint8_t half[8];
    Block(half, words[0], words[1]);
    ImgDxtDecodeAlpha8(back, half);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(back[i] >> 24, px[i] >> 24);
}

TEST(ImgDxt, UnpremultiplyOnDecode) {
    // Explicit alpha 8 (136) is not 128; build alpha 128 in an interpolated half.
    uint8_t b[16] = {128, 128, 0, 0, 0, 0, 0, 0};
    // colour 66 grey in every channel is not exact in 565; use a direct check
    // on the rule through a DXT4 block whose colour entry is 0x42 in blue.
    uint32_t c0 = (66 >> 3);  // blue field 8 -> widened 66
    // Both end points are the same blue and all indices are 0. Dividing by alpha gives 66 * 255 /
    // 128 = 131.5, and the expected 131 shows that the decoder rounds down.
    Block(b + 8, c0 | (c0 << 16), 0);
    uint32_t px[16];
    ImgDxtDecodeBlock(px, b, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PREMULT);
    EXPECT_EQ(px[0] & 0xFF, 131u);
    EXPECT_EQ(px[0] >> 24, 128u);

    // With alpha 0 there is nothing to divide by, so the stored blue must come through unchanged.
    uint8_t z[16] = {0, 0, 0, 0, 0, 0, 0, 0};
    Block(z + 8, 0x001F001F, 0);
    ImgDxtDecodeBlock(px, z, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_PREMULT);
    EXPECT_EQ(px[0], 0x000000FFu);  // alpha 0 keeps its colour
}

TEST(ImgDxt, EncodeSpecialBlocks) {
    uint32_t words[4], count, px[16];
    for (uint32_t &p : px)
        p = 0x40FF8020;
    // Alpha 0x40 counts as transparent here, so the whole block is. The first end point has to be
    // below the second to get three-colour mode, hence c - 1 and c, with index 3 in all 16 fields.
    ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    ASSERT_EQ(count, 2u);
    uint32_t c = (ImgPrecDn5(0xFF) << 11) | (ImgPrecDn6(0x80) << 5) | ImgPrecDn5(0x20);
    EXPECT_EQ(words[0], (c - 1) | (c << 16));
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
    for (uint32_t &p : px)
        p = 0;
    // Colour 0 has no c - 1, so the pair moves up to 0 and 1 and keeps its order.
    ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(words[0], 0x00010000u);

    for (uint32_t &p : px)
        p = 0xFFFFFFFF;
    ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    // Unequal end points are required even for one flat colour. Multiplying by 0x55555555 copies
    // the 2-bit index into all 16 fields (2 gives 0xAAAAAAAA), so the next check accepts whichever
    // index was chosen as long as all pixels share it.
    EXPECT_NE(words[0] & 0xFFFF, words[0] >> 16);
    uint32_t idx = words[1] & 3;
    EXPECT_EQ(words[1], idx * 0x55555555u);
    uint8_t b[8];
    Block(b, words[0], words[1]);
    ImgDxtDecodeBlock(px, b, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(px[7], 0xFFFFFFFFu);

    // White is the largest 565 value, so the second end point steps down to 0xFFFE. That keeps the
    // first one larger, which means four colours, and index 0 is exact white.
    ImgDxtEncodeSolidBlock(words, 0xFFFFFFFF, false);
    EXPECT_EQ(words[0], 0xFFFEFFFFu);
    EXPECT_EQ(words[1], 0u);
    ImgDxtSolidAlphaBlock(words, 0x42);
    EXPECT_EQ(words[0], 0x4242u);
    EXPECT_EQ(words[1], 0u);

    // DXTL decodes opaque whatever the stored intensity.
    uint8_t l[16] = {10, 10, 0, 0, 0, 0, 0, 0};
    Block(l + 8, 0xFFFFFFFF, 0);
    ImgDxtDecodeBlock(px, l, IMG_DXT_ALPHA_INTERP, IMG_DXT_COLOR_LUMSCALE);
    EXPECT_EQ(px[0], 0xFF0A0A0Au);
}

// Runs all 256 greys with three-colour blocks allowed and not allowed. Neighbouring 5-bit levels
// lie 8 or 9 apart after widening, so rounding to the nearest one is off by at most 4.
TEST(ImgDxt, SolidBlocksApproximateEveryGrey) {
    for (uint32_t v = 0; v < 256; ++v) {
        for (int three = 0; three < 2; ++three) {
            uint32_t words[2], px[16];
            uint32_t colour = 0xFF000000 | v * 0x010101;
            ImgDxtEncodeSolidBlock(words, colour, three != 0);
            uint8_t b[8];
            Block(b, words[0], words[1]);
            ImgDxtDecodeBlock(px, b, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
            EXPECT_EQ(px[0] >> 24, 255u) << v;
            EXPECT_LE(MaxChannelDiff(px[0], colour), 4u) << v;
        }
    }
}

TEST(ImgDxt, EncodeDecodeErrorIsBounded) {
    // Rows are alpha coding, colour coding and expected word count. IMG_DXT_COLOR_NONE (3) leaves
    // the alpha half alone, hence 2 words.
    struct Coding {
        uint32_t alphaEnc, colorMode, words;
    } codings[] = {{1, 0, 2}, {2, 0, 4}, {3, 0, 4}, {2, 1, 4}, {3, 1, 4}, {3, 3, 2}, {3, 2, 4}};
    ImgCoreRandom r{7};
    for (const Coding &c : codings) {
        for (int trial = 0; trial < 200; ++trial) {
            // A smooth block: a gradient between two random colours.
            uint32_t a = r.Next() | 0xFF000000, b = r.Next();
            uint32_t px[16], orig[16];
            for (uint32_t i = 0; i < 16; ++i) {
                uint32_t t = i;
                uint32_t p = 0;
                for (uint32_t s = 0; s < 32; s += 8)
                    p |= ((((a >> s) & 0xFF) * (15 - t) + ((b >> s) & 0xFF) * t) / 15) << s;
                // One-bit alpha would turn low alphas into transparent pixels, so this coding gets
                // an opaque gradient.
                if (c.alphaEnc == 1)
                    p |= 0xFF000000;
                orig[i] = px[i] = p;
            }
            uint32_t words[4], count;
            ImgDxtEncodeBlock(words, &count, px, c.alphaEnc, c.colorMode);
            ASSERT_EQ(count, c.words);
            uint8_t block[16];
            for (uint32_t w = 0; w < count; ++w)
                for (uint32_t k = 0; k < 4; ++k)
                    block[4 * w + k] = (uint8_t)(words[w] >> (8 * k));
            uint32_t out[16];
            ImgDxtDecodeBlock(out, block, c.alphaEnc, c.colorMode);
            for (uint32_t i = 0; i < 16; ++i) {
                uint32_t alpha = orig[i] >> 24;
                // Explicit alpha has steps of 17, so rounding costs about half of that. The
                // luminance coding decodes as opaque, and its limit of 255 switches the alpha
                // check off.
                EXPECT_LE((uint32_t)std::abs((int)(out[i] >> 24) - (int)alpha),
                          c.alphaEnc == 2 ? 9u : (c.colorMode == 2 ? 255u : 20u));
                // Only plain colour is compared. Premultiplied colour is divided by alpha on
                // decode, which magnifies the error where alpha is small.
                if (c.colorMode == 0) {
                    EXPECT_LE(MaxChannelDiff(out[i] & 0xFFFFFF, orig[i] & 0xFFFFFF), 40u)
                        << c.alphaEnc << "/" << c.colorMode << " " << std::hex << orig[i] << " "
                        << out[i];
                }
            }
        }
    }
}

TEST(ImgDxt, OpaqueBlocksNeverDecodeTransparent) {
    // Colours that round to one 565 value give equal end points, which
    // decode as a three-colour block: index 3 would be transparent there.
    const uint32_t pairs[][2] = {{0xFF101010, 0xFF111111}, {0xFF808080, 0xFF818181},
                                 {0xFFF8F8F8, 0xFFF9F9F9}, {0xFF000000, 0xFF010001}};
    for (const auto &pair : pairs) {
        uint32_t px[16], words[2], count;
        // (i * 7) % 3 is 0 for every third pixel, so pixels 0, 3, 6, 9, 12 and 15 take the second
        // colour and the rest the first. The comparison below picks its colour by the same rule.
        for (uint32_t i = 0; i < 16; ++i)
            px[i] = pair[(i * 7) % 3 == 0];
        ImgDxtEncodeBlock(words, &count, px, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        uint8_t b[8];
        Block(b, words[0], words[1]);
        uint32_t out[16];
        ImgDxtDecodeBlock(out, b, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
        for (uint32_t i = 0; i < 16; ++i) {
            EXPECT_EQ(out[i] >> 24, 255u) << std::hex << pair[0];
            EXPECT_LE(MaxChannelDiff(out[i], pair[(i * 7) % 3 == 0]), 8u) << std::hex << pair[0];
        }
    }
}

// Plain decoding has no case for alpha coding 0 and must stop with this message. EXPECT_DEATH runs
// the call in a child process, so the other tests go on.
TEST(ImgDxtDeath, UnknownAlphaCoding) {
    uint8_t b[16] = {};
    uint32_t px[16];
    EXPECT_DEATH(ImgDxtDecodeBlock(px, b, 0, 0), "No valid case for switch variable 'alphaEnc'");
}
