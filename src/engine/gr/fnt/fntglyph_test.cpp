#include "engine/gr/fnt/fntglyph.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> Pixels(const std::vector<uint8_t> &stream) {
    FontRleReader r;
    std::vector<uint32_t> out;
    if (!FontRleBegin(&r, stream.data(), stream.data() + stream.size()))
        return out;
    uint32_t v;
    while (FontRleNextPixel(&r, &v))
        out.push_back(v);
    return out;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t> &pixels, uint32_t w, uint32_t h, uint32_t top) {
    TArray<uint8_t> out;
    FontRleEncode(pixels.data(), w, h, top, &out);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

TEST(FontRle, HeaderNumbersAndRunsDecode) {
    // 0x12 0x1E 0xF1: top 2, width 2, height 15 (14 = 6 | 1 << 3), shaded;
    // the first span's value nibble is 15, followed by its run length.
    std::vector<uint8_t> s = {0x12, 0x1E, 0xF1, 0xFF, 0x00};
    FontRleReader r;
    // The first run is longer than the glyph: refused, yet read no further.
    EXPECT_FALSE(FontRleBegin(&r, s.data(), s.data() + s.size()));
    EXPECT_EQ(r.m_top, 2u);
    EXPECT_EQ(r.m_width, 2u);
    EXPECT_EQ(r.m_height, 15u);
    EXPECT_EQ(r.m_rleType, 1u);
    EXPECT_EQ(r.m_spanValue, 255u);
    // Run nibbles 15, 15, 0: 16 + 15 + 0 = 31, cut to the glyph's 30 pixels
    // and the stream marked broken.
    EXPECT_EQ(r.m_spanCount, 30u);
    EXPECT_TRUE(r.m_bad);

    struct Case {
        std::vector<uint8_t> stream;
        std::vector<uint32_t> pixels;
    } cases[] = {
        // Type 15, 9 x 1, runs 3, 2, 4 (nibbles 2, 1, 3).
        {{0x80, 0x01, 0x2F, 0x31}, {255, 255, 255, 0, 0, 255, 255, 255, 255}},
        // Type 0 starts dark: 1 x 3 runs 1, 2.
        {{0x00, 0x02, 0x10}, {0, 255, 255}},
        // Shaded 4 x 1: value 3 (141), value 0 run 2, value 14 (247).
        {{0x30, 0x10, 0x03, 0xE1}, {141, 0, 0, 247}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Pixels(c.stream), c.pixels);
}

TEST(FontRle, EncodedGlyphsReadBackAndSkipBySpans) {
    std::vector<uint8_t> shaded(40 * 3);
    for (size_t i = 0; i < shaded.size(); ++i)
        shaded[i] = i % 7 == 0 ? 255 : i % 5 == 0 ? 141 : 0;
    std::vector<uint8_t> s = Encode(shaded, 40, 3, 5);
    std::vector<uint32_t> back = Pixels(s);
    EXPECT_EQ(std::vector<uint32_t>(shaded.begin(), shaded.end()), back);

    // Long two-tone runs need continued run nibbles.
    std::vector<uint8_t> twoTone(128 * 2, 255);
    std::fill(twoTone.begin() + 100, twoTone.begin() + 134, 0);
    EXPECT_EQ(Pixels(Encode(twoTone, 128, 2, 0)), std::vector<uint32_t>(twoTone.begin(), twoTone.end()));

    FontRleReader r;
    ASSERT_TRUE(FontRleBegin(&r, s.data(), s.data() + s.size()));
    EXPECT_EQ(r.m_top, 5u);
    ASSERT_EQ(FontRleSkip(&r, 70), 1);
    uint32_t v;
    ASSERT_EQ(FontRleNextPixel(&r, &v), 1);
    EXPECT_EQ(v, shaded[70]);
    EXPECT_EQ(FontRleSkip(&r, 0xFFFFFFFF), 0);
    EXPECT_EQ(FontRleEnd(&r), s.data() + s.size());
    EXPECT_FALSE(r.m_bad);
}

TEST(FontRle, BrokenStreamsAreRefusedWithoutReadingPastTheirData) {
    std::vector<uint8_t> glyph = Encode(std::vector<uint8_t>(6 * 6, 141), 6, 6, 0);
    FontGlyph entry{};
    // Every cut of the data short of its end is refused, never read past.
    for (size_t cut = 0; cut < glyph.size(); ++cut) {
        std::vector<uint8_t> part(glyph.begin(), glyph.begin() + long(cut));
        FontBytes bytes{part.data(), uint32_t(part.size())};
        EXPECT_EQ(FontGlyphSetData(&entry, bytes, 0, 0), 0u) << cut;
    }
    FontBytes whole{glyph.data(), uint32_t(glyph.size())};
    EXPECT_EQ(FontGlyphSetData(&entry, whole, 0, 7), glyph.size());
    EXPECT_EQ(entry.owner, 7u);
    // An unknown type, and an offset beyond the data.
    std::vector<uint8_t> badType = {0x00, 0x30};
    EXPECT_EQ(FontGlyphSetData(&entry, {badType.data(), 2}, 0, 0), 0u);
    EXPECT_EQ(FontGlyphSetData(&entry, whole, uint32_t(glyph.size()), 0), 0u);
    uint8_t dest[4] = {};
    FontGlyphBlit(&entry, dest, {badType.data(), 2}, 2, {0, 0, 2, 2});
    EXPECT_EQ(dest[0], 0);
}

TEST(FontGlyph, BlitKeepsTheLargerValueInsideTheWindow) {
    // 4 x 3 glyph two rows below the cell top: row r holds r * 4 + column.
    std::vector<uint8_t> px = {255, 0, 141, 255, 0, 255, 0, 102, 255, 255, 0, 0};
    std::vector<uint8_t> data = Encode(px, 4, 3, 2);
    FontGlyph g{};
    ASSERT_NE(FontGlyphSetData(&g, {data.data(), uint32_t(data.size())}, 0, 0), 0u);
    FontDims dims;
    FontGlyphDims(&g, {data.data(), uint32_t(data.size())}, &dims);
    EXPECT_EQ(dims.x, 4u);
    EXPECT_EQ(dims.y, 3u);

    // Window columns 1..3, cell rows 3..6: glyph rows 1 and 2 land on rows 0
    // and 1 of the destination; a value already there larger stays.
    uint8_t dest[4 * 3];
    std::fill(dest, dest + sizeof(dest), 0);
    dest[1] = 200;
    FontGlyphBlit(&g, dest, {data.data(), uint32_t(data.size())}, 4, {1, 3, 4, 7});
    uint8_t want[12] = {255, 200, 102, 0, 255, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(dest[i], want[i]) << i;
    // A window beside the glyph draws nothing.
    uint8_t none[4] = {};
    FontGlyphBlit(&g, none, {data.data(), uint32_t(data.size())}, 4, {4, 0, 8, 1});
    EXPECT_EQ(none[0] + none[1] + none[2] + none[3], 0);
}

TEST(FontGlyph, ProfilesByBand) {
    // Cell 8 x 8; the glyph covers rows 0-3 (the top half): bands 2 and 3
    // stay empty. Row 0 inks columns 2-3, row 3 column 0.
    std::vector<uint8_t> px(4 * 4, 0);
    px[2] = px[3] = 255;
    px[12] = 200;
    px[13] = 50;  // below the threshold
    std::vector<uint8_t> data = Encode(px, 4, 4, 0);
    FontBytes bytes{data.data(), uint32_t(data.size())};
    FontGlyph g{};
    FontGlyphSetData(&g, bytes, 0, 0);
    FontGlyphComputeProfile(&g, bytes, {8, 8}, 128, true);
    EXPECT_EQ(g.profile.valid, 1u);
    EXPECT_EQ(g.profile.first[0], 2);
    EXPECT_EQ(g.profile.width[0], 2u);
    EXPECT_EQ(g.profile.first[1], 0);
    EXPECT_EQ(g.profile.width[1], 1u);
    for (int k = 2; k < 4; ++k) {
        EXPECT_EQ(g.profile.first[k], -1);
        EXPECT_EQ(g.profile.width[k], 0u);
    }
    FontGlyphComputeProfile(&g, bytes, {8, 8}, 128, false);
    EXPECT_EQ(g.profile.valid, 0u);
    EXPECT_EQ(g.profile.width[3], 4u);
}

TEST(FontGlyph, TableChainsCollidingCodesNewestFirst) {
    FontGlyphTable t;
    FontGlyphTableInit(&t);
    EXPECT_EQ(FontGlyphFind(&t, 0x41), nullptr);
    FontGlyph a{};
    a.offset = 1;
    FontGlyph b{};
    b.offset = 2;
    FontGlyphInsert(&t, 0x41, a);
    FontGlyphInsert(&t, 0x841, b);
    EXPECT_EQ(t.entries[0x41].code, 0x841);
    ASSERT_NE(t.entries[0x41].next, 0u);
    EXPECT_EQ(t.entries[t.entries[0x41].next].code, 0x41);
    EXPECT_EQ(FontGlyphFind(&t, 0x41)->offset, 1u);
    EXPECT_EQ(FontGlyphFind(&t, 0x841)->offset, 2u);
    EXPECT_EQ(FontGlyphFind(&t, 0), nullptr);
    EXPECT_EQ(FontGlyphFind(&t, 0x1041), nullptr);
    uint16_t code = 0;
    std::vector<uint16_t> seen;
    for (const FontGlyph *g = FontGlyphNext(&t, nullptr, &code); g; g = FontGlyphNext(&t, g, &code))
        seen.push_back(code);
    EXPECT_EQ(seen, (std::vector<uint16_t>{0x841, 0x41}));
    FontGlyphTableSetSize(&t, 100);
    EXPECT_EQ(t.mask, 127u);
    FontGlyphTableSetSize(&t, 64);
    EXPECT_EQ(t.mask, 63u);
    FontGlyphTableFree(&t);
}

TEST(FontSpacing, LanesPlaceShapedGlyphsByOutline) {
    FontGlyphProfile box{{0, 0, 0, 0}, {5, 5, 5, 5}, 0};
    FontSpacing s;
    FontSpacingClear(&s);
    EXPECT_EQ(FontSpacingPlace(&s, &box, 0, false), 0u);
    EXPECT_EQ(FontSpacingAppend(&s, &box, 1), 6u);
    EXPECT_EQ(FontSpacingPlace(&s, &box, 0, false), 6u);
    EXPECT_EQ(FontSpacingAppend(&s, &box, 0), 11u);
    EXPECT_EQ(FontSpacingAdvance(&s, 4), 11u);
    EXPECT_EQ(s.lane[0], 15u);

    // A letter inked only in its bottom half (columns 0-5) followed by one
    // inked only in its top half (columns 0-2): the second slides under the
    // first's free top, but by no more than a third of its extent.
    FontGlyphProfile low{{-1, -1, 0, 0}, {0, 0, 6, 6}, 1};
    FontGlyphProfile high{{0, 0, -1, -1}, {3, 3, 0, 0}, 1};
    FontSpacingFill(&s, 10);
    EXPECT_EQ(FontSpacingPlace(&s, &low, 0, false), 10u);
    EXPECT_EQ(FontSpacingAppend(&s, &low, 1), 17u);
    EXPECT_EQ(s.lane[1], 11u);
    EXPECT_EQ(s.lane[3], 17u);
    EXPECT_EQ(FontSpacingPlace(&s, &high, 0, false), 16u);
}

TEST(FontSpacing, BoxesStartPastTheInkOfEveryBand) {
    // An x-height letter (no ink in the top quarter) then a comma's box:
    // the box neither lands on the letter nor pulls the pen result back
    // inside it, whichever band holds the letter's ink.
    FontGlyphProfile box{{0, 0, 0, 0}, {3, 3, 3, 3}, 0};
    for (int band = 1; band < 4; ++band) {
        FontGlyphProfile letter{{-1, -1, -1, -1}, {0, 0, 0, 0}, 1};
        letter.first[band] = 0;
        letter.width[band] = 6;
        FontSpacing s;
        FontSpacingFill(&s, 10);
        EXPECT_EQ(FontSpacingPlace(&s, &letter, 0, false), 10u) << band;
        EXPECT_EQ(FontSpacingAppend(&s, &letter, 1), 17u) << band;
        EXPECT_EQ(FontSpacingPlace(&s, &box, 0, false), 17u) << band;
        EXPECT_EQ(FontSpacingAppend(&s, &box, 1), 21u) << band;
    }
}

TEST(FontHistogram, CountsModeAndPercentiles) {
    std::vector<uint8_t> a = Encode({255, 255, 0, 141}, 4, 1, 0);
    std::vector<uint8_t> b = Encode({141, 141, 141, 0}, 2, 2, 0);
    std::vector<uint8_t> all = a;
    all.insert(all.end(), b.begin(), b.end());
    uint32_t counts[256];
    ASSERT_TRUE(FontHistogram(counts, all.data(), all.data() + all.size()));
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(counts[141], 4u);
    EXPECT_EQ(counts[255], 2u);
    EXPECT_FALSE(FontHistogram(counts, all.data(), all.data() + all.size() - 1));

    uint32_t c[256] = {};
    c[1] = 10;
    c[2] = 10;
    struct Case {
        uint32_t first, last, percent, want;
    } cases[] = {{1, 2, 50, 2}, {1, 2, 40, 1}, {1, 2, 100, 2}, {3, 9, 50, 3}, {0, 255, 0, 1}};
    for (const Case &k : cases)
        EXPECT_EQ(FontHistogramPercentile(c, k.first, k.last, k.percent), k.want) << k.first << " " << k.percent;
    EXPECT_EQ(FontHistogramMode(c, 0, 255), 1u);
    EXPECT_EQ(FontHistogramMode(c, 2, 255), 2u);
    // Large totals stay within 32 bits.
    uint32_t big[256] = {};
    big[10] = 3000000000u;
    big[20] = 1000000000u;
    EXPECT_EQ(FontHistogramPercentile(big, 0, 255, 80), 20u);
}

TEST(FontBuiltin, EveryGlyphDecodesWithinItsData) {
    uint32_t first;
    const uint8_t *data;
    uint32_t bytes;
    FontDims cell;
    FontGetBuiltinData(&first, &data, &bytes, &cell);
    EXPECT_EQ(first, 33u);
    EXPECT_EQ(cell.x, 18u);
    EXPECT_EQ(cell.y, 21u);
    uint32_t offset = 0, glyphs = 0;
    while (offset < bytes) {
        FontGlyph g{};
        uint32_t size = FontGlyphSetData(&g, {data, bytes}, offset, 0);
        ASSERT_NE(size, 0u) << offset;
        FontDims d;
        FontGlyphDims(&g, {data, bytes}, &d);
        EXPECT_LE(d.x, cell.x);
        offset += size;
        ++glyphs;
    }
    EXPECT_EQ(offset, bytes);
    EXPECT_EQ(first + glyphs, 127u);
}

}  // namespace
