/*
 * Checks the light-map fill and the DXT5 compression against slow, direct models of the same
 * arithmetic. A LightChunk carries the three inputs of TrnLightFillRows; Fill runs the real code
 * on them and Expected works out the same texels from the formulas, so random chunks compare byte
 * for byte, while hand-placed bits pin down single filter weights. The compression tests decode
 * blocks through DecodeAlpha and also rebuild them bit for bit, following the mip chain in a copy
 * of the buffer taken before the call.
 */
#include "engine/map/terrain/trntexlight.h"

#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t C = TRN_LIGHT_CORNERS;

struct LightChunk {
    uint8_t corners[C * C] = {};
    uint8_t mask[TRN_SHADOW_MASK_BYTES] = {};
    uint8_t bitmap[TRN_SHADOW_BITMAP_BYTES] = {};

    // A row is 34 bytes, 272 bits: the chunk's 256 and a border of 8 at either end. The leftmost
    // bit is the highest of its byte, so column 51 is bit 0x10 of byte 6.
    void SetBit(uint32_t col, uint32_t row) { bitmap[row * 34 + col / 8] |= uint8_t(0x80 >> (col % 8)); }
    bool Bit(int col, int row) const { return (bitmap[row * 34 + col / 8] >> (7 - col % 8)) & 1; }
    // One bit a cell, 4 bytes a row, highest bit first: cell (20, 3) is bit 0x08 of byte 14.
    void SetMask(uint32_t x, uint32_t y) { mask[y * 4 + x / 8] |= uint8_t(0x80 >> (x % 8)); }
    bool Masked(uint32_t x, uint32_t y) const { return (mask[y * 4 + x / 8] >> (7 - x % 8)) & 1; }
    // Every bit of cell (x, y).
    void ShadeCell(uint32_t x, uint32_t y) {
        // The added 8 skips the border: cell (10, 10) covers columns and rows 88 to 95.
        for (uint32_t j = 0; j < 8; ++j)
            for (uint32_t i = 0; i < 8; ++i)
                SetBit(8 + 8 * x + i, 8 + 8 * y + j);
    }
};

// The seed fixes the chunk, since mt19937 yields the same sequence on any platform. Corners, bits
// and mask draw from it in that order, so reordering the loops changes the test data. A percentage
// of 0 sets nothing and 100 sets everything.
LightChunk RandomChunk(uint32_t seed, uint32_t shadowPercent, uint32_t maskPercent) {
    LightChunk c;
    std::mt19937 random(seed);
    for (uint8_t &v : c.corners)
        v = uint8_t(random());
    for (uint32_t row = 0; row < 272; ++row)
        for (uint32_t col = 0; col < 272; ++col)
            if (random() % 100 < shadowPercent)
                c.SetBit(col, row);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            if (random() % 100 < maskPercent)
                c.SetMask(x, y);
    return c;
}

// The light buffer as the formulas give it, the shadow sums taken bit by
// bit from their definitions.
std::vector<uint8_t> Expected(const LightChunk &c, uint32_t level) {
    // A cell is n texels wide and a texel covers bits shadow bits a side: 8 and 1 at level 0, 1
    // and 8 at level 3.
    const int n = 8 >> level, side = 256 >> level, bits = 8 / n;
    std::vector<uint8_t> out(size_t(side) * side, 0xEE);
    auto weight = [](int d) { return d == 0 ? 2 : 1; };
    for (int cy = 0; cy < 32; ++cy) {
        for (int cx = 0; cx < 32; ++cx) {
            const int i00 = c.corners[cy * C + cx], i10 = c.corners[cy * C + cx + 1];
            const int i01 = c.corners[(cy + 1) * C + cx], i11 = c.corners[(cy + 1) * C + cx + 1];
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    uint8_t &texel = out[size_t(cy * n + j) * side + size_t(cx * n + i)];
                    // The mask wins over the bitmap: a masked cell is black whatever its shadow
                    // bits say.
                    if (c.Masked(uint32_t(cx), uint32_t(cy))) {
                        texel = 0;
                        continue;
                    }
                    int v;
                    if (level <= 1) {
                        // The cell is split along the diagonal from top right to bottom left, each
                        // half a plane through its three corners; where i + j == n both planes
                        // agree. Adding n / 2 rounds to nearest: n = 8, i00 = 10, i10 = 20, i = 3,
                        // j = 0 gives (80 + 4 + 30) / 8 = 14.
                        v = i + j <= n ? (n * i00 + n / 2 + i * (i10 - i00) + j * (i01 - i00)) / n
                                       : (n * i11 + n / 2 - (n - i) * (i11 - i01) - (n - j) * (i11 - i10)) / n;
                    } else if (level == 2) {
                        // The fourth texel sits at the cell's centre, on that same diagonal, so it
                        // averages i01 and i10 and not all four corners.
                        const int quad[4] = {i00, (i00 + i10 + 1) / 2, (i00 + i01 + 1) / 2, (i01 + i10 + 1) / 2};
                        v = quad[j * 2 + i];
                    } else {
                        v = i00;
                    }
                    // Bits of the texel start at (bx, by) in the bitmap.
                    const int bx = 8 + 8 * cx + bits * i, by = 8 + 8 * cy + bits * j;
                    int s = 0, w;
                    if (level == 0) {
                        // Weights 1, 2, 1 both ways add up to 16. The filter reaches one bit past
                        // the texel, which is why edge cells need the border.
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx)
                                s += weight(dx) * weight(dy) * c.Bit(bx + dx, by + dy);
                        w = 16;
                    } else if (level == 1) {
                        // The same filter over 2 × 2 groups of bits: (x + 2) / 2 - 1 maps -2..3 to
                        // -1, -1, 0, 0, 1, 1. Adding 2 first keeps the division off negative
                        // numbers, which would round towards zero. The total is 16 × 4 = 64.
                        for (int y = -2; y < 4; ++y)
                            for (int x = -2; x < 4; ++x)
                                s += weight((x + 2) / 2 - 1) * weight((y + 2) / 2 - 1) * c.Bit(bx + x, by + y);
                        w = 64;
                    } else {
                        // From level 2 on a texel just counts its own bits, with no reach into its
                        // neighbours.
                        for (int y = 0; y < bits; ++y)
                            for (int x = 0; x < bits; ++x)
                                s += c.Bit(bx + x, by + y);
                        w = bits * bits;
                    }
                    texel = uint8_t(v * (w - s) / w);
                }
            }
        }
    }
    return out;
}

std::vector<uint8_t> Fill(const LightChunk &c, uint32_t level, uint32_t steps = 1) {
    // The filler is there to expose texels that the fill leaves unwritten.
    std::vector<uint8_t> buffer(TRN_LIGHT_BUFFER_BYTES, 0xEE);
    // steps must divide 32 or the last rows are missed; 2 gives rows 0 to 15, then 16 to 31.
    for (uint32_t s = 0; s < steps; ++s)
        TrnLightFillRows(c.corners, c.mask, c.bitmap, level, s * 32 / steps, 32 / steps, buffer.data());
    // Rows are packed at the level's own side, so the image is the first side × side bytes and the
    // rest is cut off before comparing.
    const uint32_t side = TrnLightMapSide(level);
    buffer.resize(side * side);
    return buffer;
}

TEST(TrnLight, BuffersFollowTheFormulasAtEveryLevel) {
    struct Case {
        uint32_t seed, shadowPercent, maskPercent;
    };
    const Case cases[] = {{1, 3, 0}, {2, 30, 10}, {3, 80, 5}, {4, 100, 0}};
    for (const Case &k : cases) {
        const LightChunk c = RandomChunk(k.seed, k.shadowPercent, k.maskPercent);
        for (uint32_t level = 0; level < TRN_LIGHT_LEVELS; ++level) {
            const std::vector<uint8_t> expected = Expected(c, level);
            ASSERT_EQ(Fill(c, level), expected) << "seed " << k.seed << " level " << level;
        }
        // Level 0 in its two steps of 16 rows.
        ASSERT_EQ(Fill(c, 0, 2), Expected(c, 0)) << "seed " << k.seed;
    }
}

TEST(TrnLight, ShadowEdgeCases) {
    LightChunk c;
    std::fill(std::begin(c.corners), std::end(c.corners), 200);
    // One shadow bit, alone, in texel (3, 4) of cell (5, 6).
    c.SetBit(8 + 40 + 3, 8 + 48 + 4);
    const std::vector<uint8_t> l0 = Fill(c, 0);
    auto at = [&](uint32_t x, uint32_t y) { return l0[y * 256 + x]; };
    // The bit's own texel is column 5 × 8 + 3 = 43, row 6 × 8 + 4 = 52 and loses 4 parts of 16;
    // side neighbours lose 2, diagonal ones 1, and two texels away nothing.
    EXPECT_EQ(at(43, 52), 200 * 12 / 16);
    EXPECT_EQ(at(42, 52), 200 * 14 / 16);
    EXPECT_EQ(at(43, 53), 200 * 14 / 16);
    EXPECT_EQ(at(44, 51), 200 * 15 / 16);
    EXPECT_EQ(at(42, 53), 200 * 15 / 16);
    EXPECT_EQ(at(45, 52), 200);

    // Bits past the chunk's edge come from the border.
    LightChunk border;
    std::fill(std::begin(border.corners), std::end(border.corners), 160);
    border.SetBit(7, 20);    // left of column 0, row 12
    border.SetBit(200, 7);   // above row 0, column 192
    const std::vector<uint8_t> b0 = Fill(border, 0);
    EXPECT_EQ(b0[12 * 256 + 0], 160 * 14 / 16);
    EXPECT_EQ(b0[0 * 256 + 192], 160 * 14 / 16);
    EXPECT_EQ(b0[0 * 256 + 191], 160 * 15 / 16);

    // A fully shadowed cell whose mask bit is clear, beside a masked one.
    LightChunk full;
    std::fill(std::begin(full.corners), std::end(full.corners), 255);
    full.ShadeCell(10, 10);
    full.SetMask(20, 3);
    for (uint32_t level = 0; level < TRN_LIGHT_LEVELS; ++level) {
        const std::vector<uint8_t> buffer = Fill(full, level);
        const uint32_t n = 8 >> level, side = 256 >> level;
        // Interior texels only at levels 0 and 1 (their filters reach out).
        const uint32_t inset = level < 2 ? 1 : 0;
        for (uint32_t j = inset; j < n - inset; ++j)
            for (uint32_t i = inset; i < n - inset; ++i)
                EXPECT_EQ(buffer[(10 * n + j) * side + 10 * n + i], 0) << level;
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t i = 0; i < n; ++i)
                EXPECT_EQ(buffer[(3 * n + j) * side + 20 * n + i], 0) << level;
        // Masking darkens its own cell only: the filter reads the bitmap, which is clear here, so
        // the cells on both sides stay fully lit.
        EXPECT_EQ(buffer[(3 * n) * side + 19 * n], 255) << level;
        EXPECT_EQ(buffer[(3 * n) * side + 21 * n], 255) << level;
    }
}

// Reads one texel back from a DXT5 alpha block: two end values, then sixteen 3-bit indices packed
// from the lowest bit of byte 2.
uint8_t DecodeAlpha(const uint8_t *block, uint32_t texel) {
    const int a0 = block[0], a1 = block[1];
    uint64_t indices = 0;
    for (uint32_t b = 0; b < 6; ++b)
        indices |= uint64_t(block[2 + b]) << (8 * b);
    const uint32_t index = uint32_t(indices >> (3 * texel)) & 7;
    if (index == 0)
        return uint8_t(a0);
    if (index == 1)
        return uint8_t(a1);
    // The order of the ends picks the mode. With a0 > a1 there are six steps between them, index 2
    // being (6 × a0 + a1) / 7; otherwise there are four, and 6 and 7 stand for 0 and 255.
    if (a0 > a1)
        return uint8_t(((8 - int(index)) * a0 + (int(index) - 1) * a1) / 7);
    if (index >= 6)
        return index == 6 ? 0 : 255;
    return uint8_t(((6 - int(index)) * a0 + (int(index) - 1) * a1) / 5);
}

TEST(TrnLight, BlocksEncodeTheLightAsDarkness) {
    const uint32_t colour = 0x12345678;
    uint8_t block[16];
    uint8_t same[16];
    std::fill(std::begin(same), std::end(same), 77);
    TrnLightEncodeBlock(same, colour, block);
    // Light 77 is stored as darkness 255 - 77 = 178 at both ends, with all indices 0. The colour
    // goes in lowest byte first, and zero colour indices select the first of its two 16-bit
    // halves.
    const uint8_t expected[16] = {178, 178, 0, 0, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(block, block + 16), std::vector<uint8_t>(expected, expected + 16));

    // A full ramp: the ends exact, the rest on the nearest of the 8 steps.
    uint8_t ramp[16];
    for (uint32_t t = 0; t < 16; ++t)
        ramp[t] = uint8_t(17 * t);
    TrnLightEncodeBlock(ramp, colour, block);
    EXPECT_EQ(block[0], 255);
    EXPECT_EQ(block[1], 0);
    EXPECT_EQ(DecodeAlpha(block, 0), 255);
    EXPECT_EQ(DecodeAlpha(block, 15), 0);
    // The steps are 255 / 7 apart, so the nearest is at most 255 / 14 away; the extra 1 covers
    // truncation.
    for (uint32_t t = 0; t < 16; ++t)
        EXPECT_NEAR(DecodeAlpha(block, t), 255 - ramp[t], 255.0 / 14 + 1) << t;
    // 128 lies at 3.51 steps of 255 / 7: step 4, the sixth alpha.
    uint8_t mid[16] = {0, 255, 128};
    TrnLightEncodeBlock(mid, colour, block);
    // The third texel's index is bits 6 to 8 and straddles two bytes.
    EXPECT_EQ(((block[2] | block[3] << 8) >> 6) & 7, 5);
}

TEST(TrnLight, CompressionBuildsEveryMipLevel) {
    std::mt19937 random(11);
    for (uint32_t level = 0; level < TRN_LIGHT_LEVELS; ++level) {
        const uint32_t side = TrnLightMapSide(level);
        std::vector<uint8_t> buffer(TRN_LIGHT_BUFFER_BYTES);
        // Smooth light with noise, so blocks have real ranges.
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                buffer[y * side + x] = uint8_t(std::min<uint32_t>(255, (x * 255) / side / 2 + y / 2 + random() % 40));
        // What each level is made of: the 2 × 2 averages of the level before,
        // kept in the buffer's top-left corner (a level under 4 × 4 reads the
        // whole 4 × 4 corner).
        std::vector<uint8_t> model = buffer;
        ImgBits image = TrnLightCompress(buffer.data(), level, 0xABCD1234);
        ASSERT_NE(image, nullptr);
        uint32_t s = side;
        for (uint32_t lv = 0; s >= 1; ++lv, s /= 2) {
            const uint8_t *blocks = static_cast<const uint8_t *>(image[lv]);
            const uint32_t count = std::max(1u, s / 4);
            for (uint32_t by = 0; by < count; ++by) {
                for (uint32_t bx = 0; bx < count; ++bx) {
                    const uint8_t *block = blocks + 16 * (by * count + bx);
                    uint8_t v[16];
                    for (uint32_t t = 0; t < 16; ++t)
                        v[t] = model[(4 * by + t / 4) * side + 4 * bx + t % 4];
                    const uint8_t mn = *std::min_element(v, v + 16), mx = *std::max_element(v, v + 16);
                    ASSERT_EQ(block[0], 255 - mn) << level << ' ' << lv;
                    ASSERT_EQ(block[1], 255 - mx) << level << ' ' << lv;
                    EXPECT_EQ(block[8] | block[9] << 8 | block[10] << 16 | uint32_t(block[11]) << 24, 0xABCD1234u);
                    for (uint32_t t = 0; t < 16; ++t)
                        ASSERT_NEAR(DecodeAlpha(block, t), 255 - v[t], (mx - mn) / 14.0 + 1.5) << level << ' ' << lv;
                    // Bit for bit: ramp position of each value, its alpha
                    // index, three bits a texel from the lowest.
                    const uint32_t r = mx == mn ? 0 : 0x70000 / uint32_t(mx - mn);
                    // Position 0 is the darkest light, held in the first end, and position 7 the
                    // second end, index 1; those between take 2 to 7.
                    const uint8_t order[8] = {0, 2, 3, 4, 5, 6, 7, 1};
                    uint8_t want[16] = {uint8_t(255 - mn), uint8_t(255 - mx), 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0xCD, 0xAB};
                    for (uint32_t t = 0; t < 16; ++t) {
                        const uint32_t index = order[((v[t] - mn) * r + 0x8000) >> 16];
                        for (uint32_t b = 0; b < 3; ++b)
                            if (index >> b & 1)
                                want[2 + (3 * t + b) / 8] |= uint8_t(1 << ((3 * t + b) % 8));
                    }
                    ASSERT_EQ(std::memcmp(block, want, 16), 0) << level << ' ' << lv << ' ' << bx << ' ' << by;
                }
            }
            // Starting from a copy keeps old values outside the new quarter. The 2 × 2 and 1 × 1
            // levels need them, as their block still reads 4 × 4 texels.
            std::vector<uint8_t> next = model;
            for (uint32_t y = 0; y < s / 2; ++y)
                for (uint32_t x = 0; x < s / 2; ++x) {
                    const uint8_t *g = &model[2 * y * side + 2 * x];
                    next[y * side + x] = uint8_t((g[0] + g[1] + g[side] + g[side + 1]) / 4);
                }
            model = next;
        }
        EXPECT_EQ(s, 0u);
        ImgMemFree(image);
    }
}

}  // namespace
