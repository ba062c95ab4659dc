/*
 * Exercises the ATEX and DIVU texture writers, detector and reader on images built in memory. A
 * typical check fills blocks, writes them to a byte vector, reads them back and compares, byte for
 * byte where blocks must survive unaltered and by decoded pixels where a pass may recode them.
 * WriteRow cuts off the 12-byte file header so that a test can inspect one level record: a size
 * word, a flags word, then packed bits and the block words left over. Further tests hand the
 * reader short, overlong or mutated files and the writers input they must refuse. Random content
 * is drawn from constant seeds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "engine/gr/img/imgatexint.h"
#include "engine/gr/img/imgcodec.h"
#include "engine/gr/img/imgcodecio.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/testsupport/imgcodecfixture.h"

namespace {

// A uniform interpolated half is coded by the alpha the decoder gives it.
TEST(AtexAlpha8, UniformValueMatchesDecoder) {
    // The order of the two ends selects the palette mode: first greater than second gives eight
    // interpolated values, otherwise six plus 0 and 255. The equal pair 77, 77 therefore falls in
    // the second mode, and 1, 0 leaves no room for values between the ends.
    const uint8_t ends[][2] = {{200, 10}, {10, 200}, {255, 0}, {0, 255}, {77, 77}, {1, 0}};
    for (const auto &e : ends) {
        uint8_t palette[8];
        ImgDxtAlphaPalette(palette, e[0], e[1]);
        for (uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(AtexUniformAlphaValue(e[0], e[1], i), palette[i]) << int(e[0]) << " " << int(e[1]) << " " << i;
            // Sixteen 3-bit indices fill 48 bits, stored low byte first after the two end bytes.
            // Index 1 everywhere, for example, gives 0x249249249249.
            uint64_t idx = 0;
            for (uint32_t k = 0; k < 16; ++k)
                idx |= uint64_t(i) << (3 * k);
            uint8_t half[8] = {e[0], e[1]};
            for (uint32_t k = 0; k < 6; ++k)
                half[2 + k] = uint8_t(idx >> (8 * k));
            EXPECT_TRUE(AtexIsUniformAlphaBlock(half));
            EXPECT_EQ(AtexUniformAlpha8(half), int(palette[i]));
            // Bit 47 is the top bit of pixel 15's index, so index 0 turns into 4. With ends 77, 77
            // both decode to 77, yet the block must no longer count as uniform: the test is on
            // indices, not on decoded values.
            half[7] ^= 0x80;  // last pixel's index changes
            EXPECT_FALSE(AtexIsUniformAlphaBlock(half));
        }
    }
}

// The 16-byte formats hold an 8-byte alpha half followed by an 8-byte colour half; the other two
// hold a single half.
uint32_t BlockBytes(GrFormat f) { return (f == GR_FORMAT_DXT1 || f == GR_FORMAT_DXTA) ? 8 : 16; }
// DXTA also gets 8 here although its block ends there, so a caller must leave DXTA out before
// using the offset, as FillMixed does.
uint32_t ColorOffset(GrFormat f) { return f == GR_FORMAT_DXT1 ? 0 : 8; }
// Partial blocks are rounded up: a 5x3 level takes 2 * 1 = 2 blocks, and a 1x1 level still takes
// one.
uint32_t Blocks(Coord2u d, uint32_t level) {
    Coord2u l = ImgCodecLevelDims(d, level);
    return ((l.x + 3) / 4) * ((l.y + 3) / 4);
}

// Writes, detects and reads back; the caller compares.
void RoundTrip(const ImgTestImage &src, uint32_t magic, ImgTestImage *back, std::vector<uint8_t> *file) {
    // The fatal assertions need a function returning void, so results leave through the pointers.
    // A failed assertion ends only this helper, not the test that called it.
    ASSERT_TRUE(ImgAtexWrite(src.CBits(), src.format, src.dims, src.levels, magic, ImgTestOut(*file)));
    GrFormat f;
    Coord2u d;
    uint32_t levels;
    ASSERT_TRUE(ImgAtexDetect(file->data(), uint32_t(file->size()), &f, &d, &levels));
    ASSERT_EQ(f, src.format);
    ASSERT_EQ(d.x, src.dims.x);
    ASSERT_EQ(d.y, src.dims.y);
    ASSERT_EQ(levels, src.levels);
    // The image is rebuilt in place with the detected format and size, so back must point to a
    // constructed image on entry. It holds a live object again before the read fills it.
    back->~ImgTestImage();
    new (back) ImgTestImage(f, d, levels);
    ASSERT_TRUE(ImgAtexRead(file->data(), uint32_t(file->size()), f, d, levels, back->Bits(), nullptr));
}

// Blocks that trigger every pass: solid colours, transparent blocks, uniform
// and zero alphas, mixed with noise.
void FillMixed(ImgTestImage *img, uint32_t seed) {
    // Format decides which kinds apply: DXT1 gets solid and transparent blocks, DXTA only uniform
    // alphas, DXTN only solid colours, and the remaining formats both alphas and colours.
    ImgTestRand r(seed);
    GrFormat f = img->format;
    uint32_t bb = BlockBytes(f), co = ColorOffset(f);
    for (uint32_t l = 0; l < img->levels; ++l) {
        uint32_t n = Blocks(img->dims, l);
        for (uint32_t b = 0; b < n; ++b) {
            uint8_t *blk = img->Level(l) + b * bb;
            // Noise goes in first, so whatever half the cases below leave alone stays random.
            for (uint32_t i = 0; i < bb; ++i)
                blk[i] = r.Byte();
            // One draw picks a single special case per block: 0 stays noise, 1 and 2 touch the
            // alpha half, 3 to 5 the colour half. A block thus never has both halves replaced.
            uint32_t kind = r.Next() % 6;
            if (f != GR_FORMAT_DXT1 && f != GR_FORMAT_DXTN) {
                if (kind == 1 || kind == 2) {  // uniform first half
                    if (f == GR_FORMAT_DXT2 || f == GR_FORMAT_DXT3) {
                        // Both bytes have equal nibbles, which makes all sixteen 4-bit alphas the
                        // same: 0 or 7.
                        uint8_t a = kind == 1 ? 0 : 0x77;
                        memset(blk, a, 8);
                    } else {
                        // All sixteen indices equal, in both modes, with few
                        // end values so that equal alphas recur.
                        static const uint8_t ends[3] = {0, 100, 255};
                        blk[0] = kind == 1 ? 0 : ends[r.Next() % 3];
                        blk[1] = kind == 1 ? 10 : ends[r.Next() % 3];
                        // Kind 1 uses ends 0 and 10 with index 0, which selects the first end and
                        // so gives alpha 0. Kind 2 may reach the same alpha through other ends and
                        // indices.
                        uint64_t k = kind == 1 ? 0 : r.Next() % 8, idx = 0;
                        for (int i = 0; i < 16; ++i)
                            idx |= k << (3 * i);
                        for (int i = 0; i < 6; ++i)
                            blk[2 + i] = uint8_t(idx >> (8 * i));
                    }
                }
            }
            if (f == GR_FORMAT_DXTA)
                continue;
            if (kind == 3 || kind == 4) {  // solid colour
                // Kind 3 repeats one fixed colour across the image, while kind 4 draws a new one
                // per block, so recurring and scattered solid colours are mixed.
                uint32_t words[2];
                ImgCodecSolidBlock(words, kind == 3 ? 0xFF336699 : 0xFF000000 | (r.Word() & 0xFFFFFF),
                                   f == GR_FORMAT_DXT1);
                ImgWrLe32(blk + co, words[0]);
                ImgWrLe32(blk + co + 4, words[1]);
            } else if (kind == 5 && f == GR_FORMAT_DXT1) {  // transparent
                // The low half is colour0 = 0x1234 and the high half colour1 = 0x8888. As colour0
                // is not greater, the block is in three-colour mode, where index 3, set for all
                // pixels by the second word, means transparent.
                ImgWrLe32(blk + co, 0x88881234);
                ImgWrLe32(blk + co + 4, 0xFFFFFFFF);
            }
        }
    }
}

// One image shape for the round trips, with levels counted from the full-size one down.
struct AtexCase {
    GrFormat format;
    Coord2u dims;
    uint32_t levels;
};

// Each entry runs its chain down to 1x1; 12x20, for example, goes 12x20, 6x10, 3x5, 1x2, 1x1, five
// levels. The 5x3 entry covers a top level that is not a multiple of the block size.
const AtexCase s_cases[] = {
    {GR_FORMAT_DXT1, {64, 32}, 7}, {GR_FORMAT_DXT2, {32, 32}, 6}, {GR_FORMAT_DXT3, {5, 3}, 3},
    {GR_FORMAT_DXT4, {16, 64}, 7}, {GR_FORMAT_DXT5, {1, 1}, 1},   {GR_FORMAT_DXTA, {40, 24}, 6},
    {GR_FORMAT_DXTL, {8, 8}, 4},   {GR_FORMAT_DXTN, {12, 20}, 5},
};

// Noise must come back with identical bytes in both containers, a stricter demand than equal
// pixels. The leading word of the file has to be the magic that was asked for.
TEST(ImgAtex, NoiseRoundTripsExactly) {
    for (const AtexCase &c : s_cases)
        for (uint32_t magic : {ATEX_MAGIC, DIVU_MAGIC}) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << " magic " << std::hex << magic);
            ImgTestImage src(c.format, c.dims, c.levels);
            ImgTestFillNoise(&src, c.format);
            ImgTestImage back;
            std::vector<uint8_t> file;
            RoundTrip(src, magic, &back, &file);
            EXPECT_EQ(ImgRdLe32(file.data()), magic);
            for (uint32_t l = 0; l < c.levels; ++l)
                EXPECT_EQ(src.data[l], back.data[l]) << "level " << l;
        }
}

TEST(ImgAtex, PassesKeepEveryPixel) {
    for (const AtexCase &c : s_cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        ImgTestImage src(c.format, c.dims, c.levels);
        FillMixed(&src, 100 + c.format);
        ImgTestImage back;
        std::vector<uint8_t> file;
        RoundTrip(src, ATEX_MAGIC, &back, &file);
        // This is the size of a file in which no pass saves anything: a 12-byte header, then per
        // level 8 bytes of size and flags plus all its blocks.
        uint64_t plain = 12;
        for (uint32_t l = 0; l < c.levels; ++l) {
            plain += 8 + ImgCodecLevelSize(c.format, c.dims, l);
            // Pixels are compared rather than bytes, because a block taken by a pass may return in
            // a different encoding of the same pixels.
            EXPECT_TRUE(ImgTestSameBlocks(c.format, src.Level(l), back.Level(l), Blocks(c.dims, l))) << "level " << l;
        }
        // A gain is demanded only from images with enough blocks to repay the packed bits. The
        // 5x3, 1x1 and 8x8 cases fall below the limit.
        if (c.dims.x * c.dims.y >= 256 && c.format != GR_FORMAT_DXTN) {
            EXPECT_LT(file.size(), plain);
        }
    }
}

// One level of 19 DXT1 blocks (76x4) written and its record returned.
std::vector<uint8_t> WriteRow(GrFormat f, const std::vector<std::vector<uint8_t>> &blocks) {
    // The image is one block high and four pixels wide per entry, so blocks[i] lands at offset i *
    // bb. Each entry must hold at least bb bytes.
    uint32_t bb = BlockBytes(f);
    ImgTestImage img(f, {uint32_t(blocks.size()) * 4, 4}, 1);
    for (size_t i = 0; i < blocks.size(); ++i)
        memcpy(img.Level(0) + i * bb, blocks[i].data(), bb);
    std::vector<uint8_t> file;
    EXPECT_TRUE(ImgAtexWriteAtex(img.CBits(), nullptr, f, img.dims, 1, ImgTestOut(file)));
    // Dropping the 12 header bytes leaves the record with its size word at 0, its flags at 4 and
    // its payload from 8.
    return std::vector<uint8_t>(file.begin() + 12, file.end());
}

// For a colour block, w0 carries colour0 in its low half and colour1 in its high half, and w1 the
// sixteen 2-bit indices.
std::vector<uint8_t> Block8(uint32_t w0, uint32_t w1) {
    std::vector<uint8_t> b(8);
    ImgWrLe32(b.data(), w0);
    ImgWrLe32(b.data() + 4, w1);
    return b;
}

// The alpha half comes first, so w0 and w1 are alpha and w2 and w3 are colour.
std::vector<uint8_t> Block16(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    std::vector<uint8_t> b = Block8(w0, w1), c = Block8(w2, w3);
    b.insert(b.end(), c.begin(), c.end());
    return b;
}

// Pins the exact record layout, so a writer change that still round-trips but alters the stored
// bits fails here. Nineteen blocks are used because they split into two runs, 18 and 1.
TEST(ImgAtex, LevelRecordsOfEachPass) {
    ImgTestRand r(5);
    std::vector<std::vector<uint8_t>> noise, solid, transparent, zeroAlpha, nibbles;
    uint32_t red[2];
    ImgCodecSolidBlock(red, 0xFFFF0000, true);
    for (int i = 0; i < 19; ++i) {
        noise.push_back(Block8(r.Word() | 0x8000, r.Word() ^ 0x5A5A5A5A));
        solid.push_back(Block8(red[0], red[1]));
        transparent.push_back(Block8(0xF0000000u | uint32_t(i), 0xFFFFFFFF));  // colour1 >= colour0
        zeroAlpha.push_back(Block16(0, 0, r.Word() | 1, r.Word() | 2));
        nibbles.push_back(Block16(0x5A5A5A5A, 0x5A5A5A5A, r.Word() | 1, r.Word() | 2));
    }
    // No pass pays off: flags 0, colour words then index words.
    std::vector<uint8_t> rec = WriteRow(GR_FORMAT_DXT1, noise);
    // The size word counts the whole record, itself and the flags included: 8 + 19 * 8 = 160
    // bytes.
    ASSERT_EQ(rec.size(), 8u + 19 * 8);
    EXPECT_EQ(ImgRdLe32(&rec[0]), 8u + 19 * 8);
    EXPECT_EQ(ImgRdLe32(&rec[4]), 0u);
    // Words are grouped by kind, not by block: nineteen colour words take 76 bytes, so the first
    // block's index word sits at 8 + 76 = 84.
    EXPECT_EQ(0, memcmp(&rec[8], noise[0].data(), 4));
    EXPECT_EQ(0, memcmp(&rec[8 + 4 * 19], noise[0].data() + 4, 4));

    // One solid colour: header, then runs 18 ("01" "1") and 1 ("1" "1").
    uint32_t settled = AtexSettleSolidColor(0xFF0000, true);
    EXPECT_EQ(settled, 0xFF0000u);
    rec = WriteRow(GR_FORMAT_DXT1, solid);
    // The 24 colour bits and five run bits fit in one word, and no block words follow because the
    // pass covers all nineteen blocks.
    ASSERT_EQ(rec.size(), 12u);
    EXPECT_EQ(ImgRdLe32(&rec[4]), ATEX_LEVEL_SOLID);
    // Bits are filled from the top of the word. After the colour, 01 1 1 1 and three padding zeros
    // make 0111 1000, which is 0x78.
    EXPECT_EQ(ImgRdLe32(&rec[8]), (settled << 8) | 0x78u);

    // Only transparent blocks: no colour or index words.
    rec = WriteRow(GR_FORMAT_DXT1, transparent);
    ASSERT_EQ(rec.size(), 12u);
    EXPECT_EQ(ImgRdLe32(&rec[4]), ATEX_LEVEL_TRANSPARENT);
    // These are the same five run bits as for the solid row, but with no colour ahead of them they
    // start at the top of the word.
    EXPECT_EQ(ImgRdLe32(&rec[8]), 0x78000000u);

    // Zero alphas pay off without any bestAlpha: header 0, runs "01" "10", "1" "10".
    rec = WriteRow(GR_FORMAT_DXT3, zeroAlpha);
    EXPECT_EQ(ImgRdLe32(&rec[4]), ATEX_LEVEL_ALPHA4);
    // The shift keeps the top twelve bits: the four header bits, seven run bits and one padding
    // zero, 0000 0110 1100, or 0x06C.
    EXPECT_EQ(ImgRdLe32(&rec[8]) >> 20, 0x0000u | (0x0u << 8) | 0x6Cu);  // 0000 01 10 1 10
    // Only the alpha halves disappear. One word of bits and nineteen 8-byte colour halves remain,
    // 164 bytes in place of 312.
    EXPECT_EQ(rec.size(), 8u + 4 + 19 * 8);

    // Equal bytes with unequal nibbles stay raw, so they come back unaltered.
    rec = WriteRow(GR_FORMAT_DXT3, nibbles);
    EXPECT_EQ(ImgRdLe32(&rec[4]) & ATEX_LEVEL_ALPHA4, 0u);
    // A hand-made file header puts the record back into readable form: magic, format code, then
    // width 76 (19 * 4) and height 4 as 16-bit values, low byte first.
    std::vector<uint8_t> file = {'A', 'T', 'E', 'X', 'D', 'X', 'T', '3', 76, 0, 4, 0};
    file.insert(file.end(), rec.begin(), rec.end());
    ImgTestImage back(GR_FORMAT_DXT3, {76, 4}, 1);
    ASSERT_TRUE(ImgAtexRead(file.data(), uint32_t(file.size()), GR_FORMAT_DXT3, {76, 4}, 1, back.Bits(), nullptr));
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(0, memcmp(back.Level(0) + 16 * i, nibbles[i].data(), 16)) << i;
}

// Uniform interpolated alphas of every index in both modes come back as the
// same alpha in the canonical encoding.
TEST(ImgAtex, UniformAlphaOfEveryIndex) {
    const uint8_t ends[][2] = {{255, 0}, {200, 17}, {17, 200}, {0, 255}};
    for (const auto &e : ends)
        for (uint64_t k = 0; k < 8; ++k) {
            SCOPED_TRACE(testing::Message() << int(e[0]) << "," << int(e[1]) << " index " << k);
            uint64_t idx = 0;
            for (int i = 0; i < 16; ++i)
                idx |= k << (3 * i);
            // The first word takes the two ends and the low 16 index bits; the second takes the
            // other 32. The colour half is arbitrary but not solid.
            std::vector<uint8_t> blk = Block16(e[0] | (e[1] << 8) | uint32_t(idx << 16), uint32_t(idx >> 16),
                                               0x12345678, 0x9ABCDEF0);
            std::vector<std::vector<uint8_t>> blocks(19, blk);
            std::vector<uint8_t> rec = WriteRow(GR_FORMAT_DXT5, blocks);
            // The flags must match exactly, so the alpha pass has to be the only one that ran.
            EXPECT_EQ(ImgRdLe32(&rec[4]), ATEX_LEVEL_ALPHA8);
            std::vector<uint8_t> file = {'A', 'T', 'E', 'X', 'D', 'X', 'T', '5', 76, 0, 4, 0};
            file.insert(file.end(), rec.begin(), rec.end());
            ImgTestImage back(GR_FORMAT_DXT5, {76, 4}, 1);
            ASSERT_TRUE(ImgAtexRead(file.data(), uint32_t(file.size()), GR_FORMAT_DXT5, {76, 4}, 1, back.Bits(), nullptr));
            for (int i = 0; i < 19; ++i)
                ASSERT_TRUE(ImgTestSameBlocks(GR_FORMAT_DXT5, blk.data(), back.Level(0) + 16 * i, 1)) << i;
        }
}

// Blocks of one colour at any index come back as the solid block of that
// colour settled: the colour whose solid block decodes to itself.
TEST(ImgAtex, SolidBlocksOfEveryIndex) {
    // The low half is colour0. 0x001FF800 has 0xF800 above 0x001F, which selects four-colour mode
    // in DXT1, and 0xF800001F swaps the two for the three-colour mode.
    const uint32_t endpoints[] = {0x001FF800, 0xF800001F, 0x12347BEF, 0x7BEF1234, 0xFFFF0000};
    for (GrFormat f : {GR_FORMAT_DXT1, GR_FORMAT_DXT5})
        for (uint32_t ends : endpoints)
            for (uint32_t k = 0; k < 4; ++k) {
                SCOPED_TRACE(testing::Message() << "format " << f << " ends " << std::hex << ends << " index " << k);
                // Multiplying by 0x55555555 copies the 2-bit index to all sixteen pixels; index 2
                // gives 0xAAAAAAAA.
                uint32_t iw = k * 0x55555555u;
                // In the DXT5 block the ends are 255 and 0 with index 0 throughout, so the alpha
                // is opaque.
                std::vector<uint8_t> blk = f == GR_FORMAT_DXT1 ? Block8(ends, iw) : Block16(0xFF, 0, ends, iw);
                uint32_t px[16];
                ImgTestDecodeBlock(f, blk.data(), px);
                if ((ends & 0xFFFF) <= (ends >> 16) && k == 3)
                    continue;  // the three-colour mode's last entry is no solid colour
                uint32_t c = px[0] & 0xFFFFFF;
                // A colour's solid block may decode to a slightly different colour. Encoding and
                // decoding repeat until the colour reproduces itself, within 16 rounds, and that c
                // is the one the reader must return.
                for (int round = 0; round < 16; ++round) {
                    uint32_t words[2];
                    ImgCodecSolidBlock(words, 0xFF000000 | c, f == GR_FORMAT_DXT1);
                    std::vector<uint8_t> solid = Block8(words[0], words[1]);
                    uint32_t spx[16];
                    ImgTestDecodeBlock(GR_FORMAT_DXT1, solid.data(), spx);
                    if ((spx[0] & 0xFFFFFF) == c)
                        break;
                    c = spx[0] & 0xFFFFFF;
                }
                std::vector<uint8_t> rec = WriteRow(f, std::vector<std::vector<uint8_t>>(19, blk));
                // The mask is needed because the DXT5 rows also have uniform alphas, for which
                // further flags may be set.
                EXPECT_EQ(ImgRdLe32(&rec[4]) & ATEX_LEVEL_SOLID, ATEX_LEVEL_SOLID);
                std::vector<uint8_t> file = {'A', 'T', 'E', 'X', 'D', 'X', 'T', uint8_t(f == GR_FORMAT_DXT1 ? '1' : '5'), 76, 0, 4, 0};
                file.insert(file.end(), rec.begin(), rec.end());
                ImgTestImage back(f, {76, 4}, 1);
                ASSERT_TRUE(ImgAtexRead(file.data(), uint32_t(file.size()), f, {76, 4}, 1, back.Bits(), nullptr));
                for (int i = 0; i < 19; ++i) {
                    uint32_t got[16];
                    ImgTestDecodeBlock(f, back.Level(0) + i * (f == GR_FORMAT_DXT1 ? 8 : 16), got);
                    for (uint32_t p : got)
                        ASSERT_EQ(p, 0xFF000000 | c);
                }
            }
}

TEST(ImgAtex, DivuDropsAndMirrorsTerrainBorders) {
    ImgTestImage src(GR_FORMAT_DXT3, {256, 256}, 2);
    ImgTestFillNoise(&src, 77);
    ImgTestImage back;
    std::vector<uint8_t> file;
    RoundTrip(src, DIVU_MAGIC, &back, &file);
    // The level has 64 * 64 = 4096 blocks. Each 32-block tile keeps 28 per row and column, so 56 *
    // 56 = 3136 are stored and 960 dropped.
    EXPECT_EQ(ImgRdLe32(&file[12]), 8u + (4096 - 960) * 16);
    EXPECT_EQ(ImgRdLe32(&file[16]), ATEX_LEVEL_TERRAIN);
    EXPECT_EQ(back.data[1], src.data[1]);  // smaller levels keep every block
    // Decodes the containing block on each call and picks one pixel of the restored top level,
    // which is 64 blocks wide.
    auto pixel = [&](uint32_t x, uint32_t y) {
        uint32_t px[16];
        ImgTestDecodeBlock(GR_FORMAT_DXT3, back.Level(0) + ((y / 4) * 64 + x / 4) * 16, px);
        return px[(y % 4) * 4 + x % 4];
    };
    uint32_t rebuilt = 0;
    for (uint32_t by = 0; by < 64; ++by)
        for (uint32_t bx = 0; bx < 64; ++bx) {
            // Two blocks at either edge of a 32-block tile form its border. A corner block is in
            // both a border column and a border row.
            bool col = (bx % 32) < 2 || (bx % 32) > 29, row = (by % 32) < 2 || (by % 32) > 29;
            if (!col && !row) {
                EXPECT_EQ(0, memcmp(back.Level(0) + (by * 64 + bx) * 16, src.Level(0) + (by * 64 + bx) * 16, 16));
                continue;
            }
            ++rebuilt;
            // The eight-pixel border of each 128-pixel tile mirrors the eight pixels inside it.
            for (uint32_t y = by * 4; y < by * 4 + 4; ++y)
                for (uint32_t x = bx * 4; x < bx * 4 + 4; ++x) {
                    uint32_t tx = x % 128, ty = y % 128;
                    // Left pixels 0 to 7 map to 15 down to 8, and right pixels 120 to 127 to 119
                    // down to 112. Adding x - tx returns to the right tile: x = 130 has tx = 2 and
                    // mirrors 13 + 128 = 141. Corners mirror in both directions.
                    uint32_t sx = col ? (tx < 8 ? 15 - tx : 239 - tx) + (x - tx) : x;
                    uint32_t sy = row ? (ty < 8 ? 15 - ty : 239 - ty) + (y - ty) : y;
                    ASSERT_EQ(pixel(x, y), pixel(sx, sy)) << x << "," << y;
                }
        }
    EXPECT_EQ(rebuilt, 960u);
}

TEST(ImgAtex, ReaderEdgeCases) {
    const char dxt5[4] = {'D', 'X', 'T', '5'}, dxt1[4] = {'D', 'X', 'T', '1'};
    // Flags whose format condition fails are ignored and their bits not read.
    std::vector<uint8_t> f = ImgTestBuildAtex(ATEX_MAGIC, dxt5, 4, 4,
                                              {{ATEX_LEVEL_ALPHA4 | ATEX_LEVEL_TERRAIN | ATEX_LEVEL_TRANSPARENT,
                                                {0x11111111, 0x22222222, 0x33333333, 0x44444444}}});
    ImgTestImage one(GR_FORMAT_DXT5, {4, 4}, 1);
    ASSERT_TRUE(ImgAtexRead(f.data(), uint32_t(f.size()), GR_FORMAT_DXT5, {4, 4}, 1, one.Bits(), nullptr));
    // The first and last words are in place, which shows that no bits were consumed ahead of the
    // block words.
    EXPECT_EQ(ImgRdLe32(one.Level(0)), 0x11111111u);
    EXPECT_EQ(ImgRdLe32(one.Level(0) + 12), 0x44444444u);

    // Words past the level's end read as zero.
    f = ImgTestBuildAtex(ATEX_MAGIC, dxt1, 8, 4, {{0, {0xABCD1234}}});
    ImgTestImage two(GR_FORMAT_DXT1, {8, 4}, 1);
    // The target starts as noise, so the zeros found later must have been written by the reader.
    // Two blocks need four words and the record holds one, leaving 12 bytes to clear.
    ImgTestFillNoise(&two, 3);
    ASSERT_TRUE(ImgAtexRead(f.data(), uint32_t(f.size()), GR_FORMAT_DXT1, {8, 4}, 1, two.Bits(), nullptr));
    EXPECT_EQ(ImgRdLe32(two.Level(0)), 0xABCD1234u);
    for (int i = 4; i < 16; ++i)
        EXPECT_EQ(two.Level(0)[i], 0) << i;

    // Level counting: records after 1x1 are not counted; a file may stop early.
    GrFormat fmt;
    Coord2u dims;
    uint32_t levels = 0;
    // A 4x4 image ends after 4x4, 2x2 and 1x1, so the fourth record must not raise the count above
    // three.
    std::vector<ImgTestAtexLevel> four(4, ImgTestAtexLevel{0, {1, 2}});
    f = ImgTestBuildAtex(DIVU_MAGIC, dxt1, 4, 4, four);
    ASSERT_TRUE(ImgAtexDetect(f.data(), uint32_t(f.size()), &fmt, &dims, &levels));
    EXPECT_EQ(levels, 3u);
    // A 64x64 chain could have seven levels, but detection reports the three that are there.
    f = ImgTestBuildAtex(ATEX_MAGIC, dxt1, 64, 64, std::vector<ImgTestAtexLevel>(3, ImgTestAtexLevel{0, {1, 2}}));
    ASSERT_TRUE(ImgAtexDetect(f.data(), uint32_t(f.size()), &fmt, &dims, &levels));
    EXPECT_EQ(levels, 3u);
    // A reader asked for more levels than the file holds refuses.
    ImgTestImage more(GR_FORMAT_DXT1, {64, 64}, 4);
    EXPECT_FALSE(ImgAtexRead(f.data(), uint32_t(f.size()), GR_FORMAT_DXT1, {64, 64}, 4, more.Bits(), nullptr));
}

TEST(ImgAtex, WriterRefusals) {
    ImgTestImage img(GR_FORMAT_ARGB8888, {4, 4}, 1);
    // The three bytes already in the output must survive each refusal: a format without blocks, a
    // width too large for the header's 16-bit field, and a level count of zero.
    std::vector<uint8_t> out = {1, 2, 3};
    EXPECT_FALSE(ImgAtexWriteAtex(img.CBits(), nullptr, GR_FORMAT_ARGB8888, {4, 4}, 1, ImgTestOut(out)));
    ImgTestImage dxt(GR_FORMAT_DXT1, {4, 4}, 1);
    EXPECT_FALSE(ImgAtexWriteAtex(dxt.CBits(), nullptr, GR_FORMAT_DXT1, {65536, 4}, 1, ImgTestOut(out)));
    EXPECT_FALSE(ImgAtexWriteDivu(dxt.CBits(), nullptr, GR_FORMAT_DXT1, {4, 4}, 0, ImgTestOut(out)));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(ImgAtex, MutatedFilesNeverReadOutside) {
    ImgTestImage src(GR_FORMAT_DXT5, {32, 16}, 6);
    FillMixed(&src, 4);
    std::vector<uint8_t> good;
    ASSERT_TRUE(ImgAtexWriteAtex(src.CBits(), nullptr, GR_FORMAT_DXT5, {32, 16}, 6, ImgTestOut(good)));
    ImgTestRand r(11);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> f = good;
        // The three overwritten bytes can hit the header, the record sizes and flags or the
        // payload.
        for (int k = 0; k < 3; ++k)
            f[r.Next() % f.size()] = r.Byte();
        // Every fourth file is also cut to a random shorter length, possibly to nothing.
        if (round % 4 == 0)
            f.resize(r.Next() % f.size());
        ImgTestImage out;
        bool ok;
        ImgTestKind kind = ImgTestDecodeAny(f, &out, &ok);
        // Damage to the header may leave a file that is no longer taken for ATEX, and such files
        // are passed over. One that is still detected must also read successfully.
        if (kind == IMG_TEST_ATEX) {
            EXPECT_TRUE(ok);
        }
    }
}

}  // namespace
