#include "engine/gr/grfont.h"

#include "engine/gr/fnt/fntglyph.h"
#include "engine/gr/fnt/fntraster.h"
#include "base/os/ostext.h"
#include "engine/gr/grfontint.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtextest.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A glyph of the test fonts: a block of one value, width x height, rows
// below the cell top.
struct Box {
    uint32_t width;
    uint32_t top = 0;
    uint32_t height = 10;
    uint8_t value = 255;
};

std::vector<uint8_t> RangeFile(const std::vector<Box> &boxes) {
    TArray<uint8_t> out;
    for (const Box &b : boxes) {
        std::vector<uint8_t> px(size_t(b.width) * b.height, b.value);
        FontRleEncode(px.data(), b.width, b.height, b.top, &out);
    }
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

uint32_t s_fontClockMs;
uint32_t Now() {
    return s_fontClockMs;
}

class GrFontTest : public GrTexTest {
protected:
    void SetUp() override {
        GrTexTest::SetUp();
        s_fontClockMs = 1000;
        GrFontSetClock(Now);
        GrFontEndFrame();
        // Letters A-D of widths 4, 5, 6, 2 and digits 0-9 three wide, in a
        // font with a line of 10 pixels: spacing 1, space width 3.
        m_letters = WriteBytes("letters.fnt", RangeFile({{4}, {5}, {6}, {2}}));
        std::vector<Box> digits(10, Box{3});
        m_digits = WriteBytes("digits.fnt", RangeFile(digits));
        m_font = GrFontCreate(false, {8, 10});
        GrFontAddRange(m_font, 'A', 'E', m_letters.c_str());
        GrFontAddRange(m_font, '0', ':', m_digits.c_str());
    }
    void TearDown() override {
        GrFontClose(m_font);
        GrFontSetClock(nullptr);
        GrTexTest::TearDown();
    }
    std::pair<uint32_t, float> Measure(const char16_t *text, float maxWidth, float height = 10, uint32_t flags = 0) {
        uint32_t chars = 0;
        float width = 0;
        GrFontMeasure(m_font, text, uint32_t(std::u16string(text).size()), maxWidth, height, flags, &chars, &width);
        return {chars, width};
    }

    std::u16string m_letters, m_digits;
    HGrFont m_font = nullptr;
};

TEST_F(GrFontTest, MeasuresByGlyphWidthsSpacingAndBlanks) {
    struct Case {
        const char16_t *text;
        float maxWidth;
        float height;
        uint32_t flags;
        uint32_t chars;
        float width;
    } cases[] = {
        {u"A", 100, 10, 0, 1, 5},
        {u"AB", 100, 10, 0, 2, 11},
        {u"A B", 100, 10, 0, 3, 14},          // the space is a blank advance of 3
        {u"AZB", 100, 10, 0, 3, 14},          // so is a character no range holds
        {u"A1", 100, 10, 0, 2, 8},            // no spacing after a digit's box
        {u"1A", 100, 10, 0, 2, 9},            // a letter after a box keeps its gap
        {u"AB", 100, 10, GR_FONT_BOLD, 2, 13},
        {u"A_B", 100, 10, GR_FONT_HOTKEYS, 3, 11},   // the marker counts, is not drawn
        {u"A__B", 100, 10, GR_FONT_HOTKEYS, 4, 14},  // one underscore drawn (no glyph: blank)
        {u"A_B", 100, 10, 0, 3, 14},
        {u"ABAB", 12, 10, 0, 2, 11},          // stops before the pixel limit
        {u"ABAB", 11, 10, 0, 2, 11},
        {u"AB", 100, 20, 0, 2, 22},           // drawn twice as tall
        {u"ABAB", 23, 20, 0, 2, 22},          // limit (10 x 23 + 10) / 20 = 12 pixels
        {u"", 100, 10, 0, 0, 0},
    };
    for (const Case &c : cases) {
        auto [chars, width] = Measure(c.text, c.maxWidth, c.height, c.flags);
        std::string name(c.text, c.text + std::u16string(c.text).size());
        EXPECT_EQ(chars, c.chars) << name << " flags " << c.flags;
        EXPECT_FLOAT_EQ(width, c.width) << name << " flags " << c.flags;
    }
    // A text that stops at a zero character.
    uint32_t chars = 0;
    GrFontMeasure(m_font, u"AB\0A", 4, 100, 10, 0, &chars, nullptr);
    EXPECT_EQ(chars, 2u);
    EXPECT_DEATH(GrFontMeasure(m_font, u"A", 1, 100, 10, 0, nullptr, nullptr), "chars \\|\\| width");
    EXPECT_EQ(GrFontGetMetrics(m_font).lineHeight, 10u);
}

TEST_F(GrFontTest, PunctuationAfterAnXHeightLetterKeepsItsPlaceAndTheLineItsWidth) {
    // 'n' inked only in the lower half of the cell (4 wide), ',' a 2-wide
    // box: the comma starts past the n's ink plus spacing, and the line
    // ends past the comma rather than inside the n.
    std::u16string n = WriteBytes("n.fnt", RangeFile({{4, 5, 5}}));
    std::u16string comma = WriteBytes("comma.fnt", RangeFile({{2, 8, 2}}));
    GrFontAddRange(m_font, 'n', 'o', n.c_str());
    GrFontAddRange(m_font, ',', '-', comma.c_str());
    struct Case {
        const char16_t *text;
        uint32_t chars;
        float width;
    } cases[] = {{u"n", 1, 5}, {u"n,", 2, 7}, {u"n,n", 3, 13}};
    for (const Case &c : cases) {
        auto [chars, width] = Measure(c.text, 100);
        std::string name(c.text, c.text + std::u16string(c.text).size());
        EXPECT_EQ(chars, c.chars) << name;
        EXPECT_FLOAT_EQ(width, c.width) << name;
    }
}

TEST_F(GrFontTest, RangesLoadOnFirstUseAndAreDroppedAfterFiveIdleMinutes) {
    EXPECT_EQ(GrFontGetRangeState(m_font, 0), GR_FONT_RANGE_REGISTERED);
    Measure(u"A", 100);
    EXPECT_EQ(GrFontGetRangeState(m_font, 0), GR_FONT_RANGE_LOADED);
    EXPECT_EQ(GrFontGetRangeState(m_font, 1), GR_FONT_RANGE_REGISTERED);
    s_fontClockMs += GR_FONT_EVICT_MS;
    GrFontEndFrame();
    GrFontEvictRanges();
    EXPECT_EQ(GrFontGetRangeState(m_font, 0), GR_FONT_RANGE_LOADED);  // 300,000 ms: kept
    s_fontClockMs += 1;
    GrFontEndFrame();
    GrFontEvictRanges();
    EXPECT_EQ(GrFontGetRangeState(m_font, 0), GR_FONT_RANGE_DROPPED);
    EXPECT_EQ(Measure(u"AB", 100).second, 11.0f);  // loaded again
    EXPECT_EQ(GrFontGetRangeState(m_font, 0), GR_FONT_RANGE_LOADED);
}

TEST_F(GrFontTest, ABadRangeFailsOnceWithALogLineAndFallsBackToTheBuiltInFont) {
    std::vector<uint8_t> broken = RangeFile({{4}, {5}});
    broken.resize(broken.size() - 1);
    std::vector<uint8_t> tooMany = RangeFile({{4}, {4}, {4}});
    std::u16string missing = Path("missing.fnt");
    std::u16string files[3] = {WriteBytes("broken.fnt", broken), WriteBytes("many.fnt", tooMany), missing};
    HGrFont builtin = GrFontCreateDefault();
    for (const std::u16string &file : files) {
        HGrFont font = GrFontCreate(false, {18, 21});
        GrFontAddRange(font, 'a', 'c', file.c_str());
        uint32_t before = LogCount(u"Failed to load font range 0x61 - 0x63");
        float width = 0, builtinWidth = 0;
        GrFontMeasure(font, u"ab", 2, 1000, 21, 0, nullptr, &width);
        GrFontMeasure(font, u"ab", 2, 1000, 21, 0, nullptr, &width);
        EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_FAILED);
        EXPECT_EQ(LogCount(u"Failed to load font range 0x61 - 0x63"), before + 1);
        // The built-in glyphs stand in: same widths as the built-in font.
        GrFontMeasure(builtin, u"ab", 2, 1000, 21, 0, nullptr, &builtinWidth);
        EXPECT_FLOAT_EQ(width, builtinWidth);
        EXPECT_GT(width, 2.0f * 5);
        GrFontClose(font);
    }
    // An empty or inverted range is refused when it is added.
    HGrFont font = GrFontCreate(false, {8, 10});
    GrFontAddRange(font, 'z', 'a', m_letters.c_str());
    EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_FAILED);
    EXPECT_EQ(LogCount(u"Failed to load font range 0x7a - 0x61"), 1u);
    GrFontClose(font);
    GrFontClose(builtin);
}

TEST_F(GrFontTest, LevelsComeFromTheGlyphDataWhenAutomatic) {
    // Mostly mid-grey glyphs with some full coverage: the peak is the most
    // common value above the median, the high level at the full value.
    std::u16string file = WriteBytes("grey.fnt", RangeFile({{4, 0, 10, 141}, {4, 0, 10, 141}, {2, 0, 10, 255}}));
    HGrFont font = GrFontCreate(true, {8, 10});
    GrFontAddRange(font, 'a', 'd', file.c_str());
    float w;
    GrFontMeasure(font, u"abc", 3, 100, 10, 0, nullptr, &w);
    uint8_t levels[4];
    GrFontGetLevels(font, levels);
    EXPECT_EQ(levels[0], 0);
    EXPECT_EQ(levels[2], 141);
    EXPECT_EQ(levels[3], 255);
    EXPECT_LE(levels[1], levels[2]);
    GrFontClose(font);
    GrFontGetLevels(m_font, levels);
    EXPECT_EQ(levels[1], 255);  // fixed levels
}

// The glyph range files the glyph tool made for the game load whole: no
// record is broken and none lies beyond its range.
TEST_F(GrFontTest, CheckedInGlyphFilesLoadWhole) {
    const std::filesystem::path dir = std::filesystem::path(KS_SOURCE_DIR) / "data" / "fonts";
    const uint32_t ranges[][2] = {{33, 127}, {161, 256}, {256, 384}, {913, 1120}};
    for (uint32_t height : {8u, 14u, 26u}) {
        for (const auto &range : ranges) {
            std::string name = "fonts" + std::to_string(height) + "_" + std::to_string(range[0]) + ".fnt";
            FILE *f = std::fopen((dir / name).c_str(), "rb");
            ASSERT_NE(f, nullptr) << name;
            std::fclose(f);
            HGrFont font = GrFontCreate(true, {height, height});
            char16_t path[600];
            OsPathFromNative(path, (dir / name).c_str(), 600);
            GrFontAddRange(font, uint16_t(range[0]), uint16_t(range[1]), path);
            const char16_t probe[2] = {char16_t(range[0] + 40), char16_t(range[1] - 1)};
            float width = 0;
            GrFontMeasure(font, probe, 2, 1e6f, float(height), 0, nullptr, &width);
            EXPECT_EQ(GrFontGetRangeState(font, 0), GR_FONT_RANGE_LOADED) << name;
            EXPECT_GT(width, 0.0f) << name;
            GrFontClose(font);
        }
    }
    EXPECT_EQ(LogCount(u"Failed to load font range"), 0u);
}

// The band image a text model's submodel shows, as the driver reads it.
struct Band {
    std::vector<float> vertices;  // x, y, z, u, v per vertex
    std::vector<uint32_t> texels; // the whole sheet, ARGB8888
    Coord2u sheetDims{};
};

class GrFontModelTest : public GrFontTest {
protected:
    std::vector<Band> Bands(HGrModel model) {
        std::vector<Band> out;
        CIGrModel *m = IGrModelFromHandle(model);
        for (const GrSubmodel &s : m->m_submodel) {
            Band b;
            uint32_t count, fvf;
            const void *data;
            GrGeosetGetVertexData(uint32_t(s.geosetId), &count, &data, &fvf);
            EXPECT_EQ(fvf, 0x101u);
            const float *f = static_cast<const float *>(data);
            b.vertices.assign(f, f + count * 5);
            GrMaterialDrawInfo info;
            GrMaterialGetDrawInfo(s.material, &info);
            uint32_t layers;
            const uint32_t *ids;
            GrTextureSetGetLayers(info.textureSetId, &layers, &ids);
            b.texels = DriverRead(ids[0], 0, &b.sheetDims);
            out.push_back(std::move(b));
        }
        return out;
    }
    // Alpha of the sheet texel under (u, v) of the band.
    static uint32_t Alpha(const Band &b, float u, float v) {
        uint32_t x = uint32_t(u * float(b.sheetDims.x)), y = uint32_t(v * float(b.sheetDims.y));
        return b.texels[y * b.sheetDims.x + x] >> 24;
    }
};

TEST_F(GrFontModelTest, OneBandTextIsPlacedTrimmedToItsRowsWithHalfTexelInsets) {
    HGrFont font = GrFontCreateDefault();
    const float pos[3] = {10, 20, 0.25f}, clip[4] = {0, 0, 1000, 1000};
    const uint32_t white = 0xFFFFFFFF;
    HGrModel model = GrFontBuildModel(font, u"Hi", 2, 21, pos, clip, &white, 0);
    EXPECT_EQ(GrFontGetSheetCount(), 1u);
    CIGrTextureSheet *sheet = IGrFontSheets()[0];
    std::vector<Band> bands = Bands(model);
    ASSERT_EQ(bands.size(), 1u);
    const std::vector<float> &v = bands[0].vertices;
    // 21 rows in a band of 32: 24 sheet rows taken ((21 + 4) rounded down to 4).
    uint32_t taken = 256u * 256 - IGrTextureSheetGetFreeTexels(sheet);
    EXPECT_EQ(taken % 24, 0u);
    EXPECT_TRUE(std::has_single_bit(taken / 24));
    EXPECT_FLOAT_EQ(v[0], 10);           // left
    EXPECT_FLOAT_EQ(v[1], 20 + 21);      // top
    EXPECT_FLOAT_EQ(v[2], 0.25f);
    EXPECT_FLOAT_EQ(v[3], 0 + 1.0f / 512);
    EXPECT_FLOAT_EQ(v[4], 0 + 1.0f / 512);
    EXPECT_FLOAT_EQ(v[2 * 5 + 4], 21.0f / 256 + 1.0f / 512);
    // Some ink, and the ramp of the fixed levels: alpha is the coverage.
    uint32_t ink = 0;
    for (uint32_t t : bands[0].texels)
        ink += (t >> 24) != 0;
    EXPECT_GT(ink, 20u);
    HandleClose(HandleToRec(model));
    GrFontClose(font);
}

TEST_F(GrFontModelTest, ClippedColumnsAreNotRasterisedAndLinesCoverTheText) {
    // "AB" is 11 pixels; with the clip's left edge at column 6 only columns
    // 5 (the shared one) onwards are in the band.
    const float pos[3] = {0, 0, 0}, clip[4] = {6, 0, 100, 100};
    const uint32_t white = 0xFFFFFFFF;
    HGrModel model = GrFontBuildModel(m_font, u"AB", 2, 10, pos, clip, &white, 0);
    std::vector<Band> bands = Bands(model);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_FLOAT_EQ(bands[0].vertices[0], 6);
    // B covers text columns 5..9; the band's column 0 is text column 5.
    const Band &b = bands[0];
    float u0 = b.vertices[3] - 1.0f / 512, v0 = b.vertices[4] - 1.0f / 512;
    for (uint32_t col = 0; col < 6; ++col)
        EXPECT_EQ(Alpha(b, u0 + (float(col) + 0.5f) / 256, v0 + 3.5f / 256), col < 5 ? 255u : 0u) << col;
    HandleClose(HandleToRec(model));

    // Underline with hot-key marks: one line across the whole text only.
    HGrModel lined = GrFontBuildModel(m_font, u"A _B", 4, 10, pos, clip, &white, GR_FONT_UNDERLINE | GR_FONT_HOTKEYS);
    bands = Bands(lined);
    ASSERT_EQ(bands.size(), 1u);
    const Band &l = bands[0];
    u0 = l.vertices[3] - 1.0f / 512;
    v0 = l.vertices[4] - 1.0f / 512;
    // Row 8 (4/5 of the line) is the underline: the space's columns too.
    for (uint32_t col = 1; col < 9; ++col)
        EXPECT_EQ(Alpha(l, u0 + (float(col) + 0.5f) / 256, v0 + 8.5f / 256), 255u) << col;
    HandleClose(HandleToRec(lined));
}

}  // namespace
