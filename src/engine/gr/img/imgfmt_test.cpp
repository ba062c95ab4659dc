/*
 * Pins down the format tables, colour conversion, channel rounding and the memory layout of mip
 * chains. The format tests compare results with hand-worked constants, and the death test checks
 * that bad formats stop the process. The memory tests allocate blocks, compare level pointers with
 * exact offsets, then damage a pointer table to see validation fail. Each test builds its own data
 * and frees the blocks it allocates, so they can run in any order.
 */
#include <gtest/gtest.h>
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgprec.h"

TEST(ImgFmt, ConvertColorKnownValues) {
    struct Case {
        GrFormat dest, source;
        uint32_t value, expect;
    } cases[] = {
        {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0xFFFF, 0xFFFFFFFF},
        {GR_FORMAT_ARGB8888, GR_FORMAT_RGB565, 0x0841, 0xFF080808},
        {GR_FORMAT_L8, GR_FORMAT_ARGB8888, 0x80FF0000, 85},
        {GR_FORMAT_A8L8, GR_FORMAT_ARGB8888, 0x80FF0000, 0x8055},
        {GR_FORMAT_ARGB8888, GR_FORMAT_L8, 0x40, 0xFF404040},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x7FFFFFFF, 0x7FFF},
        {GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888, 0x80FFFFFF, 0xFFFF},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x08080808, 0x1111},
        {GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888, 0x07070707, 0},
        {GR_FORMAT_ARGB8888, GR_FORMAT_AL8, 0x40, 0x40404040},
        {GR_FORMAT_RGB565, GR_FORMAT_ARGB8888, 0xFF080808, 0x0841},
    };
    // Cases sit on rounding edges: alpha 0x7F becomes 0 in one bit and 0x80 becomes 1; 0x08
    // becomes 1 in four bits and 0x07 becomes 0.
    for (const Case &c : cases)
        EXPECT_EQ(ImgFmtConvertColor(c.dest, c.source, c.value), c.expect)
            << c.dest << " <- " << c.source << " " << std::hex << c.value;
}

TEST(ImgFmt, TableAndMasks) {
    Coord2u d;
    for (GrFormat f = GR_FORMAT_DXT1; f <= GR_FORMAT_DXTN; ++f) {
        ImgFmtBlockDims(&d, f);
        EXPECT_EQ(d.x, 4u);
        EXPECT_EQ(d.y, 4u);
    }
    ImgFmtBlockDims(&d, GR_FORMAT_P8);
    EXPECT_EQ(d.x, 1u);
    EXPECT_EQ(ImgFmtBitsPerPixel(GR_FORMAT_DXT1), 4u);
    EXPECT_EQ(ImgFmtBitsPerPixel(GR_FORMAT_RGB888), 24u);
    // 0x201 is IMG_FMT_DATA plus IMG_FMT_COMPRESSED.
    EXPECT_EQ(ImgFmtClassify(GR_FORMAT_DXTN), 0x201u);
    EXPECT_EQ(std::u16string(ImgFmtName(GR_FORMAT_XRGB1555)), u"RGB 555");

    ImgFmtMasks m;
    ImgFmtGetMasks(&m, GR_FORMAT_RGB565);
    EXPECT_EQ(m.mask[0], 0x1Fu);
    EXPECT_EQ(m.mask[1], 0x7E0u);
    EXPECT_EQ(m.mask[2], 0xF800u);
    ImgFmtGetMasks(&m, GR_FORMAT_R32F);
    EXPECT_EQ(m.mask[2], 0u);
    // RGB888 has these masks too; the expected answer is the format with the lower number.
    EXPECT_EQ(ImgFmtFindByMasks({{0xFF, 0xFF00, 0xFF0000, 0}}, 0), GR_FORMAT_XRGB8888);
    EXPECT_EQ(ImgFmtFindByMasks({{0, 0, 0xFF, 0xFF}}, 1), GR_FORMAT_AL8);
    EXPECT_EQ(ImgFmtFindByMasks({{0, 0, 0xFF, 0}}, 1), GR_FORMAT_L8);
    // The same masks found L8 one line up; with luminance 0 the search covers the colour family,
    // where nothing matches.
    EXPECT_EQ(ImgFmtFindByMasks({{0, 0, 0xFF, 0}}, 0), GR_FORMATS);
}

TEST(ImgFmt, PrecisionTable) {
    ImgPrecCheck();
    // Widening to eight bits and narrowing back must lose nothing for all 32 five-bit values.
    for (uint32_t v = 0; v < 32; ++v)
        EXPECT_EQ(ImgPrecDn5(ImgPrecUp5(v)), v);
    // Narrowing rounds rather than truncates: 8 >> 4 would be 0, yet 8 must give 1. The five-bit
    // step from 0 to 1 lies between 3 and 4.
    EXPECT_EQ(ImgPrecDn4(7), 0u);
    EXPECT_EQ(ImgPrecDn4(8), 1u);
    EXPECT_EQ(ImgPrecDn5(3), 0u);
    EXPECT_EQ(ImgPrecDn5(4), 1u);
    EXPECT_EQ(ImgPrecDn6(2), 1u);
}

TEST(ImgFmtDeath, AssertsOnBadFormat) {
    EXPECT_DEATH(ImgFmtClassify(GR_FORMATS), "format < GR_FORMATS");
    // DXT1 is a valid index but has neither packed flag, so the flag assertion must fire. The
    // pattern is a regular expression, hence the escaped brackets.
    EXPECT_DEATH(ImgFmtConvertColor(GR_FORMAT_ARGB8888, GR_FORMAT_DXT1, 0),
                 "s_flags\\[sourceFormat\\]");
}

TEST(ImgMem, LevelCountsAndSizes) {
    struct Case {
        Coord2u dims;
        // The counts fit rounding the longer side to the nearest power of two, ties going up: 5
        // counts as 4 (3 levels), 6 as 8 (4 levels), 12 as 16 (5 levels).
        uint32_t levels;
    } cases[] = {{{256, 256}, 9}, {{1, 1}, 1}, {{256, 64}, 9}, {{3, 1}, 3},
                 {{5, 5}, 3},     {{6, 1}, 4}, {{12, 12}, 5}};
    for (const Case &c : cases)
        EXPECT_EQ(ImgCalcLevelCount(c.dims), c.levels) << c.dims.x << "x" << c.dims.y;
    // 256x256 is 64 x 64 blocks of 8 bytes, 32768 in total. Levels 6 to 8 are 4x4, 2x2 and 1x1 and
    // still take one whole block.
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT1, {256, 256}, 0), 32768u);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT1, {256, 256}, 6), 8u);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT1, {256, 256}, 7), 8u);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_DXT1, {256, 256}, 8), 8u);
    EXPECT_EQ(ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, {256, 128}, 8), 4u);
}

TEST(ImgMem, LayoutSmallestLevelFirst) {
    ImgBits b = ImgMemAlloc(GR_FORMAT_ARGB8888, {4, 4}, 0, nullptr);
    // The block starts with 12 level pointers. The pixels follow, smallest level first: 4 bytes,
    // then 16, then level 0 at offset 20.
    uint8_t *slotsEnd = (uint8_t *)b + 12 * sizeof(void *);
    EXPECT_EQ((uint8_t *)b[2], slotsEnd);
    EXPECT_EQ((uint8_t *)b[1], slotsEnd + 4);
    EXPECT_EQ((uint8_t *)b[0], slotsEnd + 20);
    for (uint32_t i = 3; i < 12; ++i)
        EXPECT_EQ(b[i], nullptr);
    EXPECT_EQ(ImgMemValidate(b, GR_FORMAT_ARGB8888, {4, 4}, 0, nullptr), 1);
    // Slot 5 lies past the three levels of a 4x4 image and must be null, so a stray pointer there
    // fails validation.
    b[5] = b[0];
    EXPECT_EQ(ImgMemValidate(b, GR_FORMAT_ARGB8888, {4, 4}, 0, nullptr), 0);
    ImgMemFree(b);

    uint32_t *palette = nullptr;
    b = ImgMemAlloc(GR_FORMAT_P8, {2, 2}, 0, &palette);
    EXPECT_EQ((uint8_t *)palette, (uint8_t *)b + 12 * sizeof(void *));
    EXPECT_EQ((uint8_t *)b[1], (uint8_t *)palette + 1024);
    // Level 1 is a single byte, yet level 0 starts four bytes after it, which keeps it on a
    // four-byte boundary.
    EXPECT_EQ((uint8_t *)b[0], (uint8_t *)palette + 1028);
    EXPECT_EQ(ImgMemValidate(b, GR_FORMAT_P8, {2, 2}, 0, palette), 1);
    ImgMemFree(b);

    // A junk value goes in, so the null afterwards shows that the allocation clears the palette
    // pointer for a format without a palette.
    palette = (uint32_t *)1;
    b = ImgMemAlloc(GR_FORMAT_RGB565, {2, 2}, 0, &palette);
    EXPECT_EQ(palette, nullptr);
    ImgMemFree(b);
    EXPECT_EQ(ImgMemValidate(nullptr, GR_FORMAT_RGB565, {2, 2}, 0, nullptr), 0);
}

TEST(ImgMem, AddAndRemoveLevelsKeepData) {
    Coord2u block = {1, 1};
    ImgBits b = ImgMemAllocBits(32, block, {512, 512}, 10, nullptr);
    // Tags the first four bytes of each level; at 32 bits per pixel even the 1x1 level has room.
    for (uint32_t i = 0; i < 10; ++i)
        *(uint32_t *)b[i] = 0x1000 + i;
    // The size and count describe the result, here and in the removal below. A new level 0 goes in
    // front, so old level i moves to i + 1.
    b = ImgMemAddLevels(b, 32, block, {1024, 1024}, 11);
    for (uint32_t i = 1; i < 11; ++i)
        EXPECT_EQ(*(uint32_t *)b[i], 0x1000 + i - 1) << i;
    EXPECT_EQ(b[11], nullptr);
    EXPECT_EQ(ImgMemValidate(b, GR_FORMAT_ARGB8888, {1024, 1024}, 11, nullptr), 1);
    b = ImgMemRemoveLevel(b, GR_FORMAT_ARGB8888, {512, 512}, 10);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(*(uint32_t *)b[i], 0x1000 + i) << i;
    EXPECT_EQ(b[10], nullptr);
    ImgMemFree(b);
}

TEST(ImgMem, CubeBlocks) {
    ImgCubeBits cube = ImgMemAllocCube(GR_FORMAT_ARGB8888, {4, 4}, 0);
    EXPECT_EQ(ImgMemValidateCube(cube, GR_FORMAT_ARGB8888, {4, 4}, 0), 1);
    for (uint32_t f = 0; f < 6; ++f) {
        // Each face is itself a table of level pointers, so it needs pointer alignment.
        EXPECT_EQ((uintptr_t)cube[f] % sizeof(void *), 0u);
        for (uint32_t l = 0; l < 3; ++l)
            memset(cube[f][l], (int)f, ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, {4, 4}, l));
    }
    EXPECT_EQ(*(uint8_t *)cube[5][0], 5);
    // Two faces sharing one table must fail validation.
    cube[3] = cube[2];
    EXPECT_EQ(ImgMemValidateCube(cube, GR_FORMAT_ARGB8888, {4, 4}, 0), 0);
    ImgMemFree(cube);
}
