/*
 * Checks the blit registry, its converters and the two blit drivers against hand-worked pixels,
 * round trips and the route through ARGB8888. Small cases feed raw bytes to a converter or to
 * ImgBltImage; larger ones build ImgCoreImage chains, convert them and compare their expansion to
 * ARGB8888 pixels. Rectangle tests fill source and destination levels with different colours, so a
 * copied mip pixel can be told from a rebuilt one. The death tests match the text of the assertion
 * that should fire, so rewording an assert breaks them.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <thread>
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/testsupport/imgcoretest.h"

namespace {

// Converts one pixel (or one block's worth) through the registry.
uint32_t Convert1(GrFormat dest, GrFormat source, uint32_t value, const uint32_t *palette = nullptr) {
    // Sixteen bytes hold one block of the largest block format, so the same buffers serve pixels
    // and blocks. They start zeroed, which keeps the bytes a narrow format doesn't write at 0 in
    // the returned value.
    uint8_t s[16] = {}, d[16] = {};
    memcpy(s, &value, 4);
    void *sb[1] = {s}, *db[1] = {d};
    uint32_t dp[1] = {16}, sp[1] = {16};
    uint32_t destPal[256];
    const uint32_t *dpal = nullptr;
    // ImgBltImage asserts a palette for a P8 destination. The copy has its own address, so a P8
    // source with the same colours would still count as having a different palette.
    if (dest == GR_FORMAT_P8) {
        for (uint32_t i = 0; i < 256; ++i)
            destPal[i] = palette ? palette[i] : 0;
        dpal = destPal;
    }
    ImgBltImage(db, dpal, dest, dp, sb, palette, source, sp, {1, 1}, 1, 0, nullptr);
    uint32_t out;
    memcpy(&out, d, 4);
    return out;
}

}  // namespace

// The exact counts make a converter that is added or dropped show up here, and have to be updated
// together with the converter lists.
TEST(ImgBlt, RegistryHoldsEveryConverter) {
    EXPECT_EQ(ImgBltConverterCount(), 154u);
    uint32_t perFlags[6] = {};
    for (uint32_t i = 0; i < ImgBltConverterCount(); ++i)
        ++perFlags[ImgBltConverterAt(i)->flags];
    // Flags 1, 2 and 4 are blend, keep destination alpha and keep destination colour; 3 and 5
    // combine blending with one of them. The six counts add up to the 154 above.
    EXPECT_EQ(perFlags[0], 86u);
    EXPECT_EQ(perFlags[1], 44u);
    EXPECT_EQ(perFlags[2], 1u);
    EXPECT_EQ(perFlags[3], 14u);
    EXPECT_EQ(perFlags[4], 8u);
    EXPECT_EQ(perFlags[5], 1u);
    // R32F can be read but not written, so even the plain conversion from ARGB8888 has no entry.
    EXPECT_EQ(ImgBltFind({GR_FORMAT_R32F, GR_FORMAT_ARGB8888, 0}), nullptr);
    EXPECT_NE(ImgBltFind({GR_FORMAT_DXT5, GR_FORMAT_DXT5, 5}), nullptr);
    ImgBltCheckTables();
    // The first term is 255 - blend[7][255] = 255 - 119 = 136 and the second is 0.
    EXPECT_EQ(g_alphaBlendTable[8][255] + g_alphaBlendTable[7][0], 136u);
}

// The cases sit on rounding edges. In RGB565, 0x0841 is red 1, green 2, blue 1, and each expands
// to 8. To four bits, 8 rounds up to 1 and 7 down to 0. The grey weights for pure red, green and
// blue give 56 + 181 + 18 = 255, so white stays white. R32F scales by 255 and keeps the low byte:
// 1.5 gives 382 = 0x17E, hence 0x7E.
TEST(ImgBlt, PixelConversions) {
    struct Case {
        GrFormat dest, source;
        // Both are raw pixel bits in the format's own layout, with the unused upper bytes zero.
        uint32_t value, expect;
    } cases[] = {
        {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0xFFFF, 0xFFFFFFFF},
        {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0x0841, 0xFF080808},
        {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF080808, 0x0841},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x08080808, 0x1111},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x07070707, 0},
        {GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFFFF0000, 56},
        {GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFF00FF00, 181},
        {GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFF0000FF, 18},
        {GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 255},
        {GR_FORMAT_A8L8, GR_FORMAT_ARGB8888, 0x80FFFFFF, 0x80FF},
        {GR_FORMAT_AL8, GR_FORMAT_ARGB8888, 0x00FFFFFF, 255},
        {GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 255, 0xFFFFFFFF},
        {GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0x12345678, 0x12345678},
        {GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888, 0x12345678, 0xFF345678},
        {GR_FORMAT_ARGB8888, GR_FORMAT_V8U8, 0x7F80, 0xFF00FFFF},
        {GR_FORMAT_V8U8, GR_FORMAT_ARGB8888, 0xFF00FF00, 0x7F80},
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0x3F000000, 0xFF7F7F7F},  // 0.5
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0x3F800000, 0xFFFFFFFF},  // 1.0
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0x40000000, 0xFFFEFEFE},  // 2.0
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0x3FC00000, 0xFF7E7E7E},  // 1.5
        // Negative and NaN values read as 0 instead of ending the process.
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0xBF800000, 0xFF000000},
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0x7FC00000, 0xFF000000},
        {GR_FORMAT_ARGB8888, GR_FORMAT_R32F, 0x7F800000, 0xFFFFFFFF},
        {GR_FORMAT_ARGB4444, GR_FORMAT_A8, 0x80, 0x8FFF},
        {GR_FORMAT_RGB565, GR_FORMAT_L8, 0x08, 0x0841},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80FFFFFF, 0xFFFF},
        {GR_FORMAT_XRGB1555, GR_FORMAT_ARGB8888, 0x80FFFFFF, 0x7FFF},
        {GR_FORMAT_A4L4, GR_FORMAT_ARGB8888, 0xFFFFFFFF, 0xFF},
    };
    // All four bytes are compared, so a converter for a 16-bit format that wrote other than zero
    // beyond its two bytes would fail too.
    for (const Case &c : cases)
        EXPECT_EQ(Convert1(c.dest, c.source, c.value), c.expect)
            << c.dest << " <- " << c.source << " " << std::hex << c.value;
}

TEST(ImgBlt, PalettedConversions) {
    uint32_t pal[256];
    for (uint32_t i = 0; i < 256; ++i)
        pal[i] = 0xFF000000 | i * 0x010101;
    // Entry 0 is the only transparent one, which gives pixels of low alpha a place to go.
    pal[0] = 0x00000000;
    EXPECT_EQ(Convert1(GR_FORMAT_ARGB8888, GR_FORMAT_P8, 7, pal), 0xFF070707u);
    EXPECT_EQ(Convert1(GR_FORMAT_RGB888, GR_FORMAT_P8, 9, pal) & 0xFFFFFF, 0x090909u);
    // Alpha 0x7F sends even white to the transparent entry 0, while 0x80 is enough to match by
    // colour and find entry 255.
    EXPECT_EQ(Convert1(GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0x7FFFFFFF, pal) & 0xFF, 0u);
    EXPECT_EQ(Convert1(GR_FORMAT_P8, GR_FORMAT_ARGB8888, 0x80FFFFFF, pal) & 0xFF, 255u);

    // P8 to P8: same palette one pass, different palettes two, blend direct.
    ImgCoreImage a(GR_FORMAT_P8, {4, 4}, 1), b(GR_FORMAT_P8, {4, 4}, 1);
    memcpy(a.palette, pal, sizeof(pal));
    uint32_t passes = 0;
    // The same palette pointer is passed on both sides, so the indices can be copied directly.
    ImgBltImage(b.bits, a.palette, GR_FORMAT_P8, nullptr, a.bits, a.palette, GR_FORMAT_P8, nullptr,
                {4, 4}, 1, 0, &passes);
    EXPECT_EQ(passes, 1u);
    // The reversed grey ramp makes a plain index copy visibly wrong: source index 5 has to come
    // out near index 250.
    for (uint32_t i = 0; i < 256; ++i)
        b.palette[i] = pal[255 - i] | 0xFF000000;
    // The indices run 5, 21, up to 245, so they spread over the ramp and avoid the transparent
    // entry 0.
    for (uint32_t i = 0; i < 16; ++i)
        ((uint8_t *)a.bits[0])[i] = (uint8_t)(16 * i + 5);
    ImgCoreConvert(b, a, 0, &passes);
    EXPECT_EQ(passes, 2u);
    for (uint32_t i = 0; i < 16; ++i) {
        uint32_t want = pal[16 * i + 5] & 0xFF;
        uint32_t got = b.palette[((uint8_t *)b.bits[0])[i]] & 0xFF;
        EXPECT_NEAR((int)got, (int)want, 4);  // re-indexed through RGB565
    }
    // With blending, the differing palettes no longer force the detour, since the blend entry is
    // found first.
    ImgCoreConvert(b, a, GR_BLT_BLEND, &passes);
    EXPECT_EQ(passes, 1u);

    ImgCoreImage l8(GR_FORMAT_L8, {4, 4}, 1), al(GR_FORMAT_A8L8, {4, 4}, 1);
    // No direct converter leads from L8 to A8L8, so this pair takes the chain although neither
    // side has a palette.
    ImgCoreConvert(al, l8, 0, &passes);
    EXPECT_EQ(passes, 2u);
}

// Per-format precision: colour kind (0 none, 1 grey, 2 rgb), bits of red,
// green, blue (or grey) and alpha after a trip through ARGB8888.
struct Holding {
    GrFormat format;
    int colour;
    uint32_t r, g, b, a;
};

const Holding s_holding[] = {
    {GR_FORMAT_ARGB8888, 2, 8, 8, 8, 8}, {GR_FORMAT_XRGB8888, 2, 8, 8, 8, 0},
    {GR_FORMAT_ARGB4444, 2, 4, 4, 4, 4}, {GR_FORMAT_ARGB1555, 2, 5, 5, 5, 1},
    {GR_FORMAT_RGB888, 2, 8, 8, 8, 0},   {GR_FORMAT_RGB565, 2, 5, 6, 5, 0},
    {GR_FORMAT_XRGB1555, 2, 5, 5, 5, 0}, {GR_FORMAT_A8L8, 1, 8, 8, 8, 8},
    {GR_FORMAT_A4L4, 1, 4, 4, 4, 4},     {GR_FORMAT_L8, 1, 8, 8, 8, 0},
    {GR_FORMAT_A8, 0, 0, 0, 0, 8},
};

// True when b can store all that a stores, so a trip from a through b and back loses nothing. A
// format without colour, such as A8, only asks for enough alpha bits.
bool Holds(const Holding &b, const Holding &a) {
    if (a.colour && (b.colour < a.colour || b.r < a.r || b.g < a.g || b.b < a.b))
        return false;
    return b.a >= a.a;
}

// The expected pixels are those of the first image after its own loss of precision, not those of
// the ARGB8888 original, so only the detour through the second format is judged.
TEST(ImgBlt, RoundTripsBetweenFormatsThatHoldEachOther) {
    const Coord2u sizes[] = {{7, 9}, {1, 1}, {16, 4}, {5, 1}};
    uint32_t pairs = 0;
    for (const Coord2u dims : sizes) {
        ImgCoreImage argb(GR_FORMAT_ARGB8888, dims, 0);
        ImgCoreFill(argb, dims.x * 31 + dims.y);
        for (const Holding &a : s_holding) {
            ImgCoreImage ia(a.format, dims, 0);
            ImgCoreConvert(ia, argb);
            std::vector<uint32_t> want = ImgCoreExpand(ia);
            for (const Holding &b : s_holding) {
                if (!Holds(b, a))
                    continue;
                ++pairs;
                ImgCoreImage ib(b.format, dims, 0), back(a.format, dims, 0);
                ImgCoreConvert(ib, ia);
                ImgCoreConvert(back, ib);
                ASSERT_EQ(ImgCoreExpand(back), want) << a.format << " via " << b.format << " "
                                                     << dims.x << "x" << dims.y;
            }
        }
    }
    // Guards against a Holds that rejects nearly everything and lets the test pass idly. The table
    // gives 35 pairs per size, 140 over the four sizes.
    EXPECT_GT(pairs, 100u);
}

TEST(ImgBlt, BlockRoundTripsAndOddLevels) {
    // Block images decoded, re-encoded and decoded again stay within the
    // coder's error, and block copies between layouts keep every bit.
    const Coord2u sizes[] = {{16, 16}, {7, 9}, {2, 8}, {4, 2}, {1, 1}};
    for (const Coord2u dims : sizes) {
        ImgCoreImage argb(GR_FORMAT_ARGB8888, dims, 0);
        ImgCoreFillSmooth(argb, dims.x * 7 + dims.y);
        // Relies on the block formats having consecutive values from DXT1 to DXTN.
        for (GrFormat f = GR_FORMAT_DXT1; f <= GR_FORMAT_DXTN; ++f) {
            ImgCoreImage block(f, dims, 0);
            ImgCoreConvert(block, argb);
            std::vector<uint32_t> first = ImgCoreExpand(block);
            ImgCoreImage again(f, dims, 0), wide(GR_FORMAT_ARGB8888, dims, 0);
            ImgCoreConvert(wide, block);
            ImgCoreConvert(again, wide);
            std::vector<uint32_t> second = ImgCoreExpand(again);
            // The sizes have to agree before the loop below indexes both vectors with one counter.
            ASSERT_EQ(first.size(), second.size());
            // Collects the largest difference in any of the four channels, so one bad alpha byte
            // counts as much as a bad colour.
            uint32_t worst = 0;
            for (size_t i = 0; i < first.size(); ++i)
                for (uint32_t s = 0; s < 32; s += 8)
                    worst = std::max(worst, (uint32_t)std::abs((int)((first[i] >> s) & 0xFF) -
                                                               (int)((second[i] >> s) & 0xFF)));
            EXPECT_LE(worst, 24u) << "format " << f << " " << dims.x << "x" << dims.y;
        }
        // Opaque DXT1 through DXT3 and DXT5 and back keeps the decoded pixels.
        ImgCoreImage d1(GR_FORMAT_DXT1, dims, 0), d3(GR_FORMAT_DXT3, dims, 0),
            d5(GR_FORMAT_DXT5, dims, 0), back(GR_FORMAT_DXT1, dims, 0);
        ImgCoreConvert(d1, argb);
        ImgCoreConvert(d3, d1);
        ImgCoreConvert(back, d3);
        EXPECT_EQ(ImgCoreExpand(back), ImgCoreExpand(d1));
        ImgCoreConvert(d5, d1);
        EXPECT_EQ(ImgCoreExpand(d5), ImgCoreExpand(d1));
    }
}

// The source block has c0 = 0x0000 below c1 = 0xFFFF, which selects three-colour mode, where index
// 3 is transparent. Each index byte 0xE4 is 11 10 01 00 in binary, so the pixels of every row use
// 0, 1, 2 and 3 in turn and all four entries are covered.
TEST(ImgBlt, BlockShortcuts) {
    // Three-colour DXT1 block to DXT3 decodes exactly as the DXT1 block.
    uint8_t dxt1[8] = {0x00, 0x00, 0xFF, 0xFF, 0xE4, 0xE4, 0xE4, 0xE4};
    uint8_t dxt3[16], dxt5[16], out[8];
    void *s1[1] = {dxt1}, *s3[1] = {dxt3}, *s5[1] = {dxt5}, *so[1] = {out};
    ImgBltImage(s3, nullptr, GR_FORMAT_DXT3, nullptr, s1, nullptr, GR_FORMAT_DXT1, nullptr, {4, 4}, 1, 0,
                nullptr);
    uint32_t a[16], b[16];
    // Both blocks are expanded with the alpha rule of their own format, so the comparison covers
    // the transparent pixels as well as the colours.
    ImgDxtDecodeBlock(a, dxt1, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    ImgDxtDecodeBlock(b, dxt3, IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(memcmp(a, b, sizeof(a)), 0);

    // An opaque DXT3 block whose colour half is three-colour keeps its
    // index-3 pixels opaque in DXT1 (it is re-encoded, not copied).
    memset(dxt3, 0xFF, 8);
    memcpy(dxt3 + 8, dxt1, 8);
    ImgBltImage(so, nullptr, GR_FORMAT_DXT1, nullptr, s3, nullptr, GR_FORMAT_DXT3, nullptr, {4, 4}, 1, 0,
                nullptr);
    ImgDxtDecodeBlock(a, out, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    for (uint32_t p : a)
        EXPECT_EQ(p >> 24, 255u);
    // All transparent: c0 = c1 = source c0, every index 3.
    memset(dxt3, 0, 8);
    dxt3[8] = 0x34, dxt3[9] = 0x12;
    // In the expected block c0 equals c1, so it is in three-colour mode, and 0xFF index bytes
    // select the transparent entry everywhere. The source's first colour, 0x1234 in little-endian
    // order, is kept.
    ImgBltImage(so, nullptr, GR_FORMAT_DXT1, nullptr, s3, nullptr, GR_FORMAT_DXT3, nullptr, {4, 4}, 1, 0,
                nullptr);
    const uint8_t transparent[8] = {0x34, 0x12, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(memcmp(out, transparent, 8), 0);

    // DXTA to DXT5: alpha half copied, white colour half.
    uint8_t dxta[8] = {200, 100, 1, 2, 3, 4, 5, 6};
    void *sa[1] = {dxta};
    ImgBltImage(s5, nullptr, GR_FORMAT_DXT5, nullptr, sa, nullptr, GR_FORMAT_DXTA, nullptr, {4, 4}, 1, 0,
                nullptr);
    EXPECT_EQ(memcmp(dxt5, dxta, 8), 0);
    // c0 = 0xFFFF is greater than c1 = 0xFFFE, so this is a four-colour block without a
    // transparent entry, and index 0 gives pure white.
    const uint8_t white[8] = {0xFF, 0xFF, 0xFE, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(dxt5 + 8, white, 8), 0);

    // DXTN keeps red in the alpha half.
    ImgCoreImage argb(GR_FORMAT_ARGB8888, {4, 4}, 1), dxtn(GR_FORMAT_DXTN, {4, 4}, 1);
    for (uint32_t i = 0; i < 16; ++i)
        argb.Argb(0)[i] = 0xFF336699;
    ImgCoreConvert(dxtn, argb);
    // Byte 0 is the first end value of the alpha half. It has eight bits, so the red 0x33 is
    // stored exactly and comes back as 0x33 below.
    EXPECT_EQ(((uint8_t *)dxtn.bits[0])[0], 0x33);
    std::vector<uint32_t> px = ImgCoreExpand(dxtn);
    EXPECT_EQ(px[0] >> 16, 0xFF33u);
}

TEST(ImgBlt, EncoderRepeatsEdgePixels) {
    // A 2x2 region into DXT1: positions outside repeat the pixel before them.
    uint32_t src[4] = {0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF};
    uint8_t block[8];
    const ImgBltConverter *c = ImgBltFind({GR_FORMAT_DXT1, GR_FORMAT_ARGB8888, 0});
    Coord2u dims = {2, 2};
    c->convert(block, nullptr, nullptr, 8, src, nullptr, 8, &dims);
    uint32_t px[16];
    ImgDxtDecodeBlock(px, block, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    // Indices are packed two bits per pixel from the lowest bit up. The last byte is widened first
    // because shifting it by 24 as an int could reach the sign bit.
    uint32_t idx = block[4] | (block[5] << 8) | (block[6] << 16) | ((uint32_t)block[7] << 24);
    auto at = [&](uint32_t i) { return (idx >> (2 * i)) & 3; };
    // Pixels 2 and 3 repeat pixel 1 of the first row, and pixel 6 repeats pixel 5 of the second.
    EXPECT_EQ(at(2), at(1));
    EXPECT_EQ(at(3), at(1));
    EXPECT_EQ(at(6), at(5));
    // The lower two rows repeat the last pixel read, not the one above them: position 8 takes
    // pixel 5, although pixel 4 is in its own column.
    for (uint32_t i = 8; i < 16; ++i)
        EXPECT_EQ(at(i), at(5));

    // A decode into {5, 5} writes 25 pixels and nothing else.
    ImgCoreImage d(GR_FORMAT_DXT5, {8, 8}, 1);
    uint32_t out[8 * 8];
    // A marker value in every pixel shows afterwards which ones the decoder wrote.
    for (uint32_t &p : out)
        p = 0xDEADBEEF;
    const ImgBltConverter *dec = ImgBltFind({GR_FORMAT_ARGB8888, GR_FORMAT_DXT5, 0});
    dims = {5, 5};
    // The output pitch of 32 bytes is 8 pixels, wider than the 5 decoded, so writes past the right
    // edge of the region would land on markers. The source pitch is two 16-byte blocks.
    dec->convert(out, nullptr, nullptr, 32, d.bits[0], nullptr, 32, &dims);
    uint32_t untouched = 0;
    for (uint32_t p : out)
        untouched += p == 0xDEADBEEF;
    EXPECT_EQ(untouched, 64u - 25u);
}

// Alpha is cut to its top four bits: 0x80 becomes 8, so red gives blend[8][255] = 0x88 and the old
// blue keeps blend[7][255] = 0x77. Alpha 0x08 becomes 0 and changes nothing. A8 keeps the larger
// value, and ARGB1555 takes or leaves the whole pixel by its top bit. The last case shows that a
// skipped XRGB8888 pixel keeps even its unused byte.
TEST(ImgBlt, Blends) {
    struct Case {
        GrFormat dest, source;
        uint32_t src, dst, expect;
    } cases[] = {
        {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0x80FF0000, 0xFF0000FF, 0xFF880077},
        {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888, 0x08FFFFFF, 0x20102030, 0x20102030},
        {GR_FORMAT_A8, GR_FORMAT_A8, 0x40, 0x80, 0x80},
        {GR_FORMAT_A8, GR_FORMAT_A8, 0xC0, 0x80, 0xC0},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, 0x7FFF, 0x1234, 0x1234},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB1555, 0x8000, 0x1234, 0x8000},
        {GR_FORMAT_XRGB8888, GR_FORMAT_ARGB8888, 0x00123456, 0x9ABCDEF0, 0x9ABCDEF0},
    };
    for (const Case &c : cases) {
        uint8_t s[4], d[4];
        memcpy(s, &c.src, 4);
        memcpy(d, &c.dst, 4);
        Coord2u dims = {1, 1};
        ImgBltFind({c.dest, c.source, GR_BLT_BLEND})->convert(d, nullptr, nullptr, 4, s, nullptr, 4,
                                                            &dims);
        uint32_t out = 0;
        // Only the bytes of one destination pixel are compared; for A8 that is a single byte.
        memcpy(&out, d, ImgFmtBitsPerPixel(c.dest) / 8);
        EXPECT_EQ(out, c.expect) << c.dest << " " << std::hex << c.src;
    }

    // P8 over itself: a source entry below alpha 128 keeps the destination colour.
    uint32_t pal[256];
    for (uint32_t i = 0; i < 256; ++i)
        pal[i] = 0xFF000000 | i * 0x010101;
    // Changed before the inverse is created, because the inverse is derived from the palette as it
    // stands at that moment.
    pal[3] = 0x7F808080;
    uint8_t *inv = ImgPalInverseCreate(pal);
    uint8_t s[2] = {3, 255}, d[2] = {50, 60};
    Coord2u dims = {2, 1};
    ImgBltFind({GR_FORMAT_P8, GR_FORMAT_P8, GR_BLT_BLEND})->convert(d, pal, inv, 2, s, pal, 2, &dims);
    // Source index 3 has alpha 0x7F, just below the limit, so index 50 stays; index 255 is opaque
    // and replaces 60.
    EXPECT_EQ(d[0], 50);
    EXPECT_EQ(d[1], 255);
    ImgPalInverseFree(inv);
}

TEST(ImgBlt, BlockBlendsAndPreserves) {
    uint8_t dst[16], src[16], before[16];
    for (uint32_t i = 0; i < 16; ++i)
        dst[i] = (uint8_t)(i * 37 + 11);
    dst[8] = 0x00, dst[9] = 0xF8, dst[10] = 0x1F, dst[11] = 0x00;  // four-colour
    // The reference copy is taken after the colour bytes are patched, so it is the exact state
    // each later blit has to keep or is reset to.
    memcpy(before, dst, 16);
    void *sd[1] = {dst}, *ss[1] = {src};
    auto blit = [&](uint32_t flags) {
        ImgBltImage(sd, nullptr, GR_FORMAT_DXT5, nullptr, ss, nullptr, GR_FORMAT_DXT5, nullptr, {4, 4},
                    1, flags, nullptr);
    };
    memset(src, 0, 16);  // a0 = a1 = 0, indices 0: transparent
    blit(1);
    EXPECT_EQ(memcmp(dst, before, 16), 0);
    memset(src, 0, 16);
    // The first end value is 255 and every index is 0, so all sixteen pixels are opaque.
    src[0] = 255;  // opaque
    src[8] = 0xAA, src[12] = 0x55;
    // Blend while keeping the destination colour: the alpha half comes from the source and the
    // colour half stays.
    blit(5);
    EXPECT_EQ(memcmp(dst, src, 8), 0);
    EXPECT_EQ(memcmp(dst + 8, before + 8, 8), 0);
    memcpy(dst, before, 16);
    // The opposite pairing, with the destination alpha kept and the colour half taken from the
    // source.
    blit(3);
    EXPECT_EQ(memcmp(dst, before, 8), 0);
    EXPECT_EQ(memcmp(dst + 8, src + 8, 8), 0);
    // An opaque source without a preserve flag replaces the whole block, whatever the blits before
    // left in it.
    blit(1);
    EXPECT_EQ(memcmp(dst, src, 16), 0);

    // DXT3 from ARGB8888 keeping the destination colour: bytes 8-15 unchanged.
    ImgCoreImage argb(GR_FORMAT_ARGB8888, {8, 8}, 1), d3(GR_FORMAT_DXT3, {8, 8}, 1);
    ImgCoreFill(argb, 3);
    for (uint32_t i = 0; i < d3.LevelBytes(0); ++i)
        ((uint8_t *)d3.bits[0])[i] = (uint8_t)(i * 13);
    std::vector<uint8_t> old = d3.Bytes(0);
    ImgCoreConvert(d3, argb, GR_BLT_PRESERVE_DEST_RGB);
    std::vector<uint8_t> now = d3.Bytes(0);
    for (uint32_t blk = 0; blk < 4; ++blk)
        EXPECT_EQ(memcmp(&now[blk * 16 + 8], &old[blk * 16 + 8], 8), 0);

    // DXT1 over itself, four-colour source with all indices 3 replaces it.
    uint8_t a1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, b1[8] = {};
    // c0 = 0xF800 is greater than c1 = 0x001F, so index 3 is a mixed colour here and not
    // transparent; the block counts as opaque and is copied whole.
    void *sa[1] = {a1}, *sb[1] = {b1};
    ImgBltImage(sb, nullptr, GR_FORMAT_DXT1, nullptr, sa, nullptr, GR_FORMAT_DXT1, nullptr, {4, 4}, 1,
                GR_BLT_BLEND, nullptr);
    EXPECT_EQ(memcmp(a1, b1, 8), 0);

    // Keeping the colour of a DXT1 block while taking a transparent source:
    // colours survive where the source stays opaque.
    ImgCoreImage col(GR_FORMAT_ARGB8888, {4, 4}, 1), cd(GR_FORMAT_DXT1, {4, 4}, 1),
        alpha(GR_FORMAT_DXT1, {4, 4}, 1);
    for (uint32_t i = 0; i < 16; ++i)
        col.Argb(0)[i] = 0xFF0000FF;
    ImgCoreConvert(cd, col);
    // The top two rows are transparent and the rest is green, so the result shows both effects:
    // alpha follows the source, while the blue must not turn green.
    for (uint32_t i = 0; i < 16; ++i)
        col.Argb(0)[i] = i < 8 ? 0 : 0xFF00FF00;
    ImgCoreConvert(alpha, col);
    ImgCoreConvert(cd, alpha, GR_BLT_PRESERVE_DEST_RGB);
    std::vector<uint32_t> px = ImgCoreExpand(cd);
    EXPECT_EQ(px[0] >> 24, 0u);
    EXPECT_EQ(px[15], 0xFF0000FFu);
}

TEST(ImgBlt, RectangleCopiesRebuildPartialLevels) {
    // Black destination levels and white source levels make the origin of a mip pixel readable:
    // white was copied, black was left alone, and grey was rebuilt.
    ImgCoreImage dest(GR_FORMAT_ARGB8888, {16, 16}, 4), src(GR_FORMAT_ARGB8888, {8, 8}, 4);
    for (uint32_t l = 0; l < 4; ++l) {
        Coord2u d = ImgCalcLevelDims(dest.dims, l);
        for (uint32_t i = 0; i < d.x * d.y; ++i)
            dest.Argb(l)[i] = 0xFF000000;
        Coord2u s = ImgCalcLevelDims(src.dims, l);
        for (uint32_t i = 0; i < s.x * s.y; ++i)
            src.Argb(l)[i] = 0xFFFFFFFF;
    }
    uint32_t passes = 0;
    // Copies 4x4 pixels to (1, 1). On level 1 the area runs from 1/2 to 5/2, so only pixel 1 is
    // wholly covered and copied, while pixels 0 and 2 are rebuilt. On level 2 no whole pixel is
    // left, and that level and the next are rebuilt completely.
    ImgBlt(dest.bits, nullptr, GR_FORMAT_ARGB8888, {1, 1}, {16, 16}, nullptr, src.bits, nullptr,
           GR_FORMAT_ARGB8888, {1, 1, 5, 5}, {8, 8}, nullptr, 4, 0, &passes);
    EXPECT_EQ(passes, 1u);
    // The first two checks are the opposite corners of the copied square, and the third is the
    // first pixel beyond it.
    EXPECT_EQ(dest.Argb(0)[1 * 16 + 1], 0xFFFFFFFFu);
    EXPECT_EQ(dest.Argb(0)[4 * 16 + 4], 0xFFFFFFFFu);
    EXPECT_EQ(dest.Argb(0)[5 * 16 + 5], 0xFF000000u);
    EXPECT_EQ(dest.Argb(1)[1 * 8 + 1], 0xFFFFFFFFu);  // copied
    EXPECT_EQ(dest.Argb(1)[0], 0xFF404040u);          // rebuilt: one white of four
    EXPECT_EQ(dest.Argb(1)[3 * 8 + 3], 0xFF000000u);  // outside the copy
    EXPECT_EQ(dest.Argb(1)[2 * 8 + 2], 0xFF404040u);  // rebuilt: one white of four
    // Level 2 rebuilt from level 1: pixel (0,0) averages (0..1, 0..1) of level 1.
    EXPECT_EQ(dest.Argb(2)[0] & 0xFF, (0x40u + 0x80 + 0x80 + 0xFF + 2) / 4);

    // Width clipping: a source wider than the room right of destPos.
    ImgCoreImage wide(GR_FORMAT_ARGB8888, {16, 16}, 1), small(GR_FORMAT_ARGB8888, {8, 8}, 1);
    ImgCoreFill(wide, 5);
    memset(small.bits[0], 0, small.LevelBytes(0));
    // Only 8 - 6 = 2 columns fit, so destination column 7 receives source column 1 and column 5
    // stays cleared.
    ImgBlt(small.bits, nullptr, GR_FORMAT_ARGB8888, {6, 0}, {8, 8}, nullptr, wide.bits, nullptr,
           GR_FORMAT_ARGB8888, {0, 0, 16, 16}, {16, 16}, nullptr, 1, 0, nullptr);
    EXPECT_EQ(small.Argb(0)[7], wide.Argb(0)[1]);
    EXPECT_EQ(small.Argb(0)[5], 0u);

    // A rectangle past the source's edge is cut at the edge.
    memset(wide.bits[0], 0, wide.LevelBytes(0));
    ImgCoreFill(small, 6);
    ImgBlt(wide.bits, nullptr, GR_FORMAT_ARGB8888, {0, 0}, {16, 16}, nullptr, small.bits, nullptr,
           GR_FORMAT_ARGB8888, {4, 4, 12, 12}, {8, 8}, nullptr, 1, 0, nullptr);
    // The rectangle from 4 to 12 is cut to 4 to 8, so its last pixel (7, 7) lands at (3, 3), and
    // (4, 4) is not written.
    EXPECT_EQ(wide.Argb(0)[3 * 16 + 3], small.Argb(0)[7 * 8 + 7]);
    EXPECT_EQ(wide.Argb(0)[4 * 16 + 4], 0u);
}

TEST(ImgBltDeath, Preconditions) {
    ImgCoreImage a(GR_FORMAT_RGB565, {8, 8}, 1), b(GR_FORMAT_ARGB8888, {8, 8}, 1),
        c(GR_FORMAT_DXT1, {8, 8}, 1);
    // Flags 6 ask for colour and alpha to be kept at once, which is refused before any converter
    // is looked up.
    EXPECT_DEATH(ImgBlt(b.bits, nullptr, GR_FORMAT_ARGB8888, {0, 0}, {8, 8}, nullptr, b.bits, nullptr,
                        GR_FORMAT_ARGB8888, {0, 0, 8, 8}, {8, 8}, nullptr, 1, 6, nullptr),
                 "PRESERVE_DEST_RGB");
    // RGB565 has no alpha that could be kept.
    EXPECT_DEATH(ImgBlt(a.bits, nullptr, GR_FORMAT_RGB565, {0, 0}, {8, 8}, nullptr, b.bits, nullptr,
                        GR_FORMAT_ARGB8888, {0, 0, 8, 8}, {8, 8}, nullptr, 1, 2, nullptr),
                 "IMG_FMT_ALPHA");
    // x = 2 lies inside a 4-pixel block, and a block destination can only be written in whole
    // blocks.
    EXPECT_DEATH(ImgBlt(c.bits, nullptr, GR_FORMAT_DXT1, {2, 0}, {8, 8}, nullptr, b.bits, nullptr,
                        GR_FORMAT_ARGB8888, {0, 0, 4, 4}, {8, 8}, nullptr, 1, 0, nullptr),
                 "destRect.x0 & destBlockMaskX");
    // Decoding RGB565 works, but nothing writes R32F, so the lookup fails at the second pass.
    EXPECT_DEATH(ImgBltImage(b.bits, nullptr, GR_FORMAT_R32F, nullptr, a.bits, nullptr, GR_FORMAT_RGB565,
                             nullptr, {8, 8}, 1, 0, nullptr),
                 "passTwo");
}

// The library keeps no mutable state after start-up: conversions, mips and
// palettes from several threads give what one thread gives.
TEST(ImgBlt, ParallelConversionsAgree) {
    const GrFormat formats[] = {GR_FORMAT_RGB565, GR_FORMAT_DXT1, GR_FORMAT_DXT5, GR_FORMAT_A8L8,
                                GR_FORMAT_ARGB4444, GR_FORMAT_P8};
    // Everything a run writes is local or reached through out, so runs in parallel share only the
    // constant format list and the library itself.
    auto work = [&](uint32_t seed, std::vector<std::vector<uint32_t>> *out) {
        ImgCoreImage argb(GR_FORMAT_ARGB8888, {32, 32}, 0);
        ImgCoreFill(argb, seed);
        for (GrFormat f : formats) {
            ImgCoreImage img(f, {32, 32}, 0);
            if (img.palette)
                for (uint32_t i = 0; i < 256; ++i)
                    img.palette[i] = 0xFF000000 | (i * 0x00010307);
            ImgCoreConvert(img, argb);
            // The mips of the other formats are rebuilt from level 0, so the mip builder runs in
            // parallel too; P8 is left out of that step.
            if (!img.palette)
                ImgMipBuild(img.bits, f, img.dims, nullptr, 1, img.levels);
            out->push_back(ImgCoreExpand(img));
        }
    };
    std::vector<std::vector<uint32_t>> expect[4], got[4];
    // The expected results are made on one thread first, with a different seed for each run, so
    // mixed-up data between threads would show as a mismatch.
    for (uint32_t t = 0; t < 4; ++t)
        work(t + 1, &expect[t]);
    std::thread threads[4];
    for (uint32_t t = 0; t < 4; ++t)
        threads[t] = std::thread(work, t + 1, &got[t]);
    // The results may only be read once their threads have been joined.
    for (std::thread &th : threads)
        th.join();
    for (uint32_t t = 0; t < 4; ++t)
        EXPECT_EQ(got[t], expect[t]);
}

TEST(ImgBlt, BlockDestinationsAndMendedCopies) {
    // A rectangle into a DXT1 chain: level 0 copied, lower levels rebuilt.
    ImgCoreImage argb(GR_FORMAT_ARGB8888, {8, 8}, 0), dxt(GR_FORMAT_DXT1, {16, 16}, 5);
    // An 8x8 chain has 64, 16, 4 and 1 pixels, which is 64 >> (2 * l).
    for (uint32_t l = 0; l < argb.levels; ++l)
        for (uint32_t i = 0; i < (64u >> (2 * l)); ++i)
            argb.Argb(l)[i] = 0xFFFF0000;
    for (uint32_t l = 0; l < dxt.levels; ++l)
        memset(dxt.bits[l], 0, dxt.LevelBytes(l));
    // The copy starts at block 2 of level 0 and block 1 of level 1. On level 2 it would start at
    // half a block, so levels 2 and 3 are rebuilt. Four levels are passed, so the fifth level of
    // the destination is not touched.
    ImgBlt(dxt.bits, nullptr, GR_FORMAT_DXT1, {8, 8}, {16, 16}, nullptr, argb.bits, nullptr,
           GR_FORMAT_ARGB8888, {0, 0, 8, 8}, {8, 8}, nullptr, 4, 0, nullptr);
    std::vector<uint32_t> px = ImgCoreExpand(dxt);
    // The expansion lists the levels one after another: 256 pixels, then 64, then 16, then the 2x2
    // level. An all-zero DXT1 block decodes to opaque black.
    EXPECT_EQ(px[0], 0xFF000000u);                // untouched black corner
    EXPECT_EQ(px[15 * 16 + 15], 0xFFFF0000u);     // copied
    EXPECT_EQ(px[256 + 7 * 8 + 7], 0xFFFF0000u);  // level 1, inside the copy
    // The 2x2 and 1x1 levels are rebuilt from the levels above.
    EXPECT_EQ(px[256 + 64 + 16 + 3] & 0xFFFFFF, 0xFF0000u);
    // The opposite corner of the 2x2 level draws on black pixels only, so the rebuild must not
    // spread red into it.
    EXPECT_EQ(px[256 + 64 + 16 + 0] & 0xFFFFFF, 0u);
}

TEST(ImgBlt, PremultipliedDestinationKeepsItsAlpha) {
    // DXT2 over DXT2 keeping the destination alpha: an opaque source is
    // multiplied by the kept alpha again instead of being copied raw.
    ImgCoreImage argb(GR_FORMAT_ARGB8888, {4, 4}, 1), dst(GR_FORMAT_DXT2, {4, 4}, 1),
        src(GR_FORMAT_DXT2, {4, 4}, 1);
    // Black at half alpha: 0x80 becomes 8 in four bits and expands to 8 * 0x11 = 0x88, the value
    // expected at the end.
    for (uint32_t i = 0; i < 16; ++i)
        argb.Argb(0)[i] = 0x80000000;
    ImgCoreConvert(dst, argb);
    for (uint32_t i = 0; i < 16; ++i)
        argb.Argb(0)[i] = 0xFFFFFFFF;
    ImgCoreConvert(src, argb);
    ImgCoreConvert(dst, src, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
    std::vector<uint32_t> px = ImgCoreExpand(dst);
    for (uint32_t p : px) {
        EXPECT_EQ(p >> 24, 0x88u);
        // White may be off by up to 8, as it is stored in a 16-bit colour after being multiplied.
        EXPECT_NEAR((int)(p & 0xFF), 255, 8);
    }
}

TEST(ImgBlt, IntensityBlocksToDxt1) {
    uint8_t dxtl[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0};
    uint8_t out[8];
    void *sl[1] = {dxtl}, *so[1] = {out};
    auto run = [&] {
        ImgBltImage(so, nullptr, GR_FORMAT_DXT1, nullptr, sl, nullptr, GR_FORMAT_DXTL, nullptr,
                    {4, 4}, 1, 0, nullptr);
    };
    run();  // intensity all 0: opaque black
    // c0 = 1 is greater than c1 = 0, which selects four-colour mode, and 0x55 gives every pixel
    // index 1, so all of them are c1, an opaque black.
    const uint8_t black[8] = {1, 0, 0, 0, 0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(memcmp(out, black, 8), 0);
    dxtl[0] = 255, dxtl[1] = 51;  // eight-value mode, index 0 = 255, index 1 = 51
    // Indices take three bits each, so bits 3 to 5 belong to pixel 1 and 0x08 sets them to 1.
    dxtl[2] = 0x08;               // pixel 1 takes index 1
    run();
    uint32_t px[16];
    ImgDxtDecodeBlock(px, out, IMG_DXT_ALPHA_1BIT, IMG_DXT_COLOR_PLAIN);
    EXPECT_EQ(px[0], 0xFFFFFFFFu);
    // The grey goes through 5- and 6-bit channels, so 51 comes back only approximately.
    EXPECT_NEAR((int)(px[1] & 0xFF), 51, 8);
    EXPECT_EQ(px[1] >> 24, 255u);
}

// Every pair of formats on odd sizes and small block levels: a direct
// converter gives what the way through ARGB8888 gives, and block pairs run
// clean over every level.
TEST(ImgBlt, EveryPairMatchesTheWayThroughArgb) {
    const Coord2u sizes[] = {{7, 9}, {4, 2}};
    for (const Coord2u dims : sizes) {
        ImgCoreImage argb(GR_FORMAT_ARGB8888, dims, 0);
        ImgCoreFill(argb, dims.x + dims.y);
        for (GrFormat s = 0; s < GR_FORMATS; ++s) {
            // Nothing converts into R32F, so such an image could not be filled here, and as a
            // destination it would trip the assert in ImgBltPick.
            if (s == GR_FORMAT_R32F)
                continue;
            ImgCoreImage src(s, dims, 0);
            // Odd entries are opaque and even ones have varying alpha, so P8 sources bring both
            // kinds of pixel.
            if (src.palette)
                for (uint32_t i = 0; i < 256; ++i)
                    src.palette[i] = (i * 0x01030507u) | (i & 1 ? 0xFF000000 : 0);
            ImgCoreConvert(src, argb);
            std::vector<uint32_t> wide = ImgCoreExpand(src);
            for (GrFormat d = 0; d < GR_FORMATS; ++d) {
                if (d == GR_FORMAT_R32F)
                    continue;
                ImgCoreImage direct(d, dims, 0), viaArgb(d, dims, 0), mid(GR_FORMAT_ARGB8888, dims, 0);
                if (direct.palette) {
                    // Both results need the same palette, or equal indices would expand to
                    // different colours.
                    for (uint32_t i = 0; i < 256; ++i)
                        direct.palette[i] = viaArgb.palette[i] = 0xFF000000 | (i * 0x00070503u);
                }
                ImgCoreConvert(direct, src);
                // With a block format on either side the two routes may encode differently, so
                // pixels are compared only when neither is compressed.
                bool blocks = (ImgFmtClassify(s) | ImgFmtClassify(d)) & IMG_FMT_COMPRESSED;
                if (!blocks) {
                    ImgCoreConvert(mid, src);
                    ImgCoreConvert(viaArgb, mid);
                    ASSERT_EQ(ImgCoreExpand(direct), ImgCoreExpand(viaArgb))
                        << d << " <- " << s << " " << dims.x << "x" << dims.y;
                } else {
                    // For block pairs it is enough that the conversion gets through all levels and
                    // leaves as many pixels as the source has.
                    ASSERT_EQ(ImgCoreExpand(direct).size(), wide.size());
                }
            }
        }
    }
}
