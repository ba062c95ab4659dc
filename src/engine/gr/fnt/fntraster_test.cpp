#include "engine/gr/fnt/fntraster.h"

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t Identity(GrFormat, uint32_t argb) {
    return argb;
}

class FontRaster : public testing::Test {
protected:
    void SetUp() override { FontColorSetConvert(Identity); }
    void TearDown() override {
        FontColorRampAge(true);
        FontColorSetConvert(nullptr);
        FontBandFree(&band);
    }
    FontBand band;
};

TEST_F(FontRaster, WindowIsTheVisibleGlyphPixels) {
    // 100 x 20 glyph pixels drawn 20 units tall at (10, 10): one unit a pixel.
    struct Case {
        FontRectF clip;
        Rect2u window;
    } cases[] = {
        {{0, 0, 500, 500}, {0, 0, 100, 20}},
        {{60, 0, 500, 500}, {50, 0, 100, 20}},   // left half clipped away
        {{0, 0, 40.5f, 500}, {0, 0, 31, 20}},    // right edge rounds outward
        {{0, 15, 500, 500}, {0, 0, 100, 15}},    // bottom rows dropped
        {{0, 0, 500, 25}, {0, 5, 100, 20}},      // top rows dropped
        {{200, 0, 300, 500}, {0, 0, 0, 0}},      // wholly outside
    };
    for (const Case &c : cases) {
        FontBandInit(&band, 20, {10, 10}, c.clip, {100, 20});
        EXPECT_EQ(band.window.x0, c.window.x0) << c.clip.x0;
        EXPECT_EQ(band.window.y0, c.window.y0) << c.clip.y1;
        EXPECT_EQ(band.window.x1, c.window.x1) << c.clip.x1;
        EXPECT_EQ(band.window.y1, c.window.y1) << c.clip.y0;
    }
    // The empty window's bands are 4 x 4.
    EXPECT_EQ(band.bandDims.x, 4u);
    EXPECT_EQ(band.bandDims.y, 4u);
    EXPECT_EQ(band.levelCount, 3u);
}

TEST_F(FontRaster, WideTextsAreCutIntoBandsStackedOnPages) {
    // 600 pixels wide, 15 rows: bands of 256 x 16 sharing one column.
    FontBandInit(&band, 15, {0, 0}, {0, 0, 1000, 1000}, {600, 15});
    EXPECT_EQ(band.bandDims.x, 256u);
    EXPECT_EQ(band.bandDims.y, 16u);
    std::vector<int32_t> starts;
    Coord2u dims;
    FontRectI clip;
    for (uint32_t i = 0; FontBandRect(&band, i, &dims, &clip, nullptr); ++i)
        starts.push_back(clip.x0 + 1);
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 255, 510}));
    // The last band is narrowed to the power of two that holds its columns.
    ASSERT_EQ(FontBandRect(&band, 2, &dims, &clip, nullptr), 1);
    EXPECT_EQ(dims.x, 128u);
    EXPECT_EQ(clip.x1, 601);
    uint32_t page;
    Coord2u pos;
    FontBandPagePos(&band, 15, &page, &pos);
    EXPECT_EQ(page, 0u);
    EXPECT_EQ(pos.y, 240u);
    FontBandPagePos(&band, 16, &page, &pos);
    EXPECT_EQ(page, 1u);
    EXPECT_EQ(pos.y, 0u);

    uint32_t pages, fullLevels, lastLevels;
    Coord2u full, last;
    FontBandPageLayout(&band, &pages, &full, &last, &fullLevels, &lastLevels);
    EXPECT_EQ(pages, 1u);
    EXPECT_EQ(last.x, 256u);
    EXPECT_EQ(last.y, 64u);  // three bands of 16 rows
    EXPECT_EQ(full.x, last.x);

    // 17 bands: two pages, and the second page's quad indices restart at 0.
    FontBandInit(&band, 15, {0, 0}, {0, 0, 100000, 1000}, {255 * 17 - 1, 15});
    FontBandPageLayout(&band, &pages, &full, &last, &fullLevels, &lastLevels);
    EXPECT_EQ(pages, 2u);
    EXPECT_EQ(full.y, 256u);
    TArray<FontQuadVertex> v;
    TArray<uint16_t> ix;
    TArray<uint32_t> counts;
    FontBuildQuads(15, {0, 0, 0.5f}, {0, 0, 100000, 1000}, {255 * 17 - 1, 15}, &band, 17, &v, &ix, &counts);
    ASSERT_EQ(ix.Count(), 17u * 6);
    EXPECT_EQ(ix[15 * 6 + 5], 15 * 4 + 3);
    EXPECT_EQ(ix[16 * 6], 0);
    ASSERT_EQ(counts.Count(), 3u);
    EXPECT_EQ(counts[1], 64u);
    EXPECT_EQ(counts[2], 68u);
    // Quads follow each other: each band shows its columns but the shared one.
    EXPECT_FLOAT_EQ(v[0].x, 0);
    EXPECT_FLOAT_EQ(v[1].x, 255);
    EXPECT_FLOAT_EQ(v[4].x, 255);
    EXPECT_FLOAT_EQ(v[0].y, 15);
    EXPECT_FLOAT_EQ(v[2].y, 0);
    EXPECT_FLOAT_EQ(v[0].z, 0.5f);
    EXPECT_FLOAT_EQ(v[16 * 4].v, 0);
}

TEST_F(FontRaster, RampsColourAlphaAndBlendOverBlack) {
    const uint8_t alpha[2] = {0, 255}, level[2] = {255, 255};
    const uint32_t *r = FontColorRampGet(GR_FORMAT_ARGB8888, 0xFF0000FF, alpha, level);
    EXPECT_EQ(r[128] >> 24, 128u);
    EXPECT_EQ(r[0] >> 24, 0u);
    EXPECT_EQ(r[255], 0xFF0000FFu);
    // The bright colour of pure blue: (255, 85, 85).
    const uint8_t bright[2] = {100, 100};
    const uint8_t lowAlpha[2] = {0, 50};
    const uint32_t *b = FontColorRampGet(GR_FORMAT_ARGB8888, 0xFF0000FF, lowAlpha, bright);
    EXPECT_EQ(b[255] & 0xFFFFFF, 0x5555FFu);
    // Blended entries of strength 0 equal the plain ones; over a full black
    // background the alpha is full and the colour darkened by the glyph's alpha.
    for (uint32_t v : {0u, 60u, 200u})
        EXPECT_EQ(r[FONT_RAMP_BLENDED_BLACK + v], r[v]);
    uint32_t over = r[FONT_RAMP_BLENDED_BLACK + 256 * 15 + 128];
    uint32_t back = 240;  // alpha of value 240 on the first ramp
    uint32_t c = 255 - (255 - back) * (255 - 128) / 255;
    EXPECT_EQ(over >> 24, c);
    EXPECT_EQ(over & 0xFF, 255 * 128 / c);

    // Cached by key; aged out after 6000 frames without use.
    EXPECT_EQ(FontColorRampGet(GR_FORMAT_ARGB8888, 0xFF0000FF, alpha, level), r);
    EXPECT_EQ(FontColorRampCount(), 2u);
    for (int i = 0; i < 6000; ++i)
        FontColorRampAge(false);
    EXPECT_EQ(FontColorRampCount(), 2u);
    FontColorRampGet(GR_FORMAT_ARGB8888, 0xFF0000FF, alpha, level);
    FontColorRampAge(false);
    EXPECT_EQ(FontColorRampCount(), 1u);
    FontColorRampAge(true);
    EXPECT_EQ(FontColorRampCount(), 0u);
}

TEST_F(FontRaster, ConvertersApplyOneEffectPerPixel) {
    // A 4 x 3 band with one lit pixel; ramp entries are their own index so
    // the page shows which entry each pixel took.
    std::vector<uint32_t> ramp(FONT_RAMP_ENTRIES);
    for (uint32_t i = 0; i < ramp.size(); ++i)
        ramp[i] = i;
    uint8_t pixels[12] = {0, 0, 0, 0, 0, 160, 40, 0, 0, 0, 0, 0};
    uint8_t *bandLevels[1] = {pixels};
    struct Case {
        uint32_t effects;
        uint32_t bytes;
        std::vector<uint32_t> page;
    } cases[] = {
        {0, 2, {0, 0, 0, 0, 0, 160, 40, 0, 0, 0, 0, 0}},
        {FONT_EFFECT_INVERT, 1, {255, 255, 255, 255, 255, 95, 215, 255, 255, 255, 255, 255}},
        {FONT_EFFECT_BOLD, 2, {0, 0, 0, 0, 0, 160, 160, 40, 0, 0, 0, 0}},
        {FONT_EFFECT_SHADOW_BEFORE, 4, {0, 0, 0, 0, 0, 160, 40, 0, 0, 0, 256 + 2560, 256 + 256 * 2}},
        {FONT_EFFECT_SHADOW_AFTER, 2, {256 + 2560, 256 + 256 * 2, 0, 0, 0, 160, 40, 0, 0, 0, 0, 0}},
        {FONT_EFFECT_HALO_3X3, 2,
         {256 + 1280, 256 + 1536, 256 + 1536, 256 + 256, 256 + 1280, 256 + 1536 + 160, 256 + 1536 + 40, 256 + 256,
          256 + 1280, 256 + 1536, 256 + 1536, 256 + 256}},
        // Unregistered combination: logged, drawn plain.
        {FONT_EFFECT_HALO_3X3 | FONT_EFFECT_SHADOW_BEFORE, 2, {0, 0, 0, 0, 0, 160, 40, 0, 0, 0, 0, 0}},
    };
    HLogQueue log = LogQueueCreate(0);
    for (const Case &c : cases) {
        std::vector<uint8_t> page(8 * 4 * 4, 0xEE);
        uint8_t *pageLevels[1] = {page.data()};
        FontConvert(pageLevels, {2, 1}, 8, bandLevels, {4, 3}, 1, c.effects, ramp.data(), c.bytes);
        for (uint32_t y = 0; y < 3; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                const uint8_t *p = page.data() + c.bytes * ((y + 1) * 8 + x + 2);
                uint32_t got = 0;
                std::memcpy(&got, p, c.bytes);
                uint32_t want = c.page[y * 4 + x] & (c.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * c.bytes)) - 1);
                EXPECT_EQ(got, want) << "effects " << c.effects << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(page[0], 0xEE);  // outside the destination rectangle
    }
    int severity;
    std::vector<std::string> lines;
    while (const char16_t *line = LogQueueRead(log, &severity)) {
        char narrow[256];
        StrUnicodeToUtf8(narrow, line, sizeof(narrow));
        lines.push_back(narrow);
    }
    LogQueueDestroy(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("No converter available for effects 0x18"), std::string::npos);
}

TEST_F(FontRaster, ConvertWritesEveryMipLevel) {
    FontBandInit(&band, 7, {0, 0}, {0, 0, 100, 100}, {6, 7});
    ASSERT_EQ(band.bandDims.x, 8u);
    ASSERT_EQ(band.levelCount, 4u);
    uint8_t **levels = FontBandLevels(&band);
    FontBandClear(&band, band.bandDims);
    for (uint32_t i = 1; i < band.levelCount; ++i)
        std::memset(levels[i], 255, size_t(std::max(1u, 8u >> i)) * std::max(1u, 8u >> i));
    std::vector<uint32_t> ramp(FONT_RAMP_ENTRIES, 7);
    ramp[255] = 9;
    std::vector<uint8_t> l0(16 * 16, 1), l1(8 * 8, 1), l2(16, 1), l3(4, 1), l4(1, 1);
    uint8_t *page[5] = {l0.data(), l1.data(), l2.data(), l3.data(), l4.data()};
    FontConvert(page, {8, 8}, 16, levels, band.bandDims, band.levelCount, 0, ramp.data(), 1);
    EXPECT_EQ(l0[8 * 16 + 8], 7);
    EXPECT_EQ(l0[7 * 16 + 8], 1);
    EXPECT_EQ(l1[4 * 8 + 4], 9);
    EXPECT_EQ(l2[2 * 4 + 2], 9);
    EXPECT_EQ(l3[1 * 2 + 1], 9);
    EXPECT_EQ(l3[0], 1);
}

}  // namespace
