/*
 * Tests four small modules together: character classes, colour conversion, string blocks and
 * filter chains. The inputs are literals small enough to check by hand. Three stage functions
 * serve the filter-chain test: two copy their input and append a tag, and one fails.
 */
#include "base/services/charclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/services/color.h"
#include "base/services/filterchain.h"
#include "base/services/strblock.h"

namespace {

TEST(CharClass, RangesLettersAndCase) {
    // 0x0080 lies in the gap between the rows ending at 0x007E and starting at 0x00A1.
    EXPECT_EQ(CharGetRangeIndex(0x0080), -1);
    EXPECT_EQ(CharGetRangeIndex(0x0020), 1);
    EXPECT_EQ(CharGetRangeIndex(0x0000), 0);
    EXPECT_EQ(CharGetRangeIndex(0xFFE6), 16);
    EXPECT_EQ(CharGetRangeIndex(0xFFE7), -1);
    EXPECT_EQ(CharGetRangeIndex(0x4E00), 11);
    // The multiplication sign passes because the letter row 0x00C0 to 0x017F is taken whole.
    EXPECT_TRUE(CharIsLetter(0x00D7));
    EXPECT_FALSE(CharIsLetter(0x0040));
    EXPECT_TRUE(CharIsLetter(0xFF21));
    EXPECT_FALSE(CharIsLetter(0xFF5B));
    EXPECT_EQ(CharToUpper(u'q'), u'Q');
    EXPECT_EQ(CharToUpper(0x00E9), 0x00E9);
}

TEST(CharClass, HanFlagsCoverOnlyTheIdeographs) {
    // The first two values lie just outside CHAR_HAN_FIRST and CHAR_HAN_LAST.
    EXPECT_EQ(CharGetHanFlags(0x4DFF), 0);
    EXPECT_EQ(CharGetHanFlags(0x9FA6), 0);
    EXPECT_EQ(CharGetHanFlags(u'A'), 0);
    EXPECT_TRUE(CharGetHanFlags(0x4E2D) & 0x40);  // a common ideograph is in every base set
    EXPECT_TRUE(CharGetHanFlags(0x4E2D) & 0x10);
    EXPECT_TRUE(CharGetHanFlags(0x4E2D) & 0x04);
}

TEST(Color, AverageRoundsUp) {
    const uint8_t triples[6] = {0, 10, 255, 1, 11, 255};
    uint8_t out[3];
    // The channel means are 0.5, 10.5 and 255, so the halves go up.
    ColorAverageRgb(2, triples, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(out[2], 255);
}

TEST(Color, HslRoundTrips) {
    float h, s, l;
    ColorRgbToHsl(1, 0, 0, &h, &s, &l);
    EXPECT_FLOAT_EQ(h, 0);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_FLOAT_EQ(l, 0.5f);
    ColorRgbToHsl(0, 0, 1, &h, &s, &l);
    EXPECT_NEAR(h, 2.0f / 3.0f, 1e-6);
    float r, g, b;
    ColorHslToRgb(h, s, l, &r, &g, &b);
    EXPECT_NEAR(r, 0, 1e-5);
    EXPECT_NEAR(g, 0, 1e-5);
    EXPECT_NEAR(b, 1, 1e-5);
    // Saturation 0 ignores the hue and copies the lightness, so exact comparison holds.
    ColorHslToRgb(0.3f, 0, 0.25f, &r, &g, &b);
    EXPECT_EQ(r, 0.25f);
    EXPECT_EQ(b, 0.25f);
    // Green is largest here, giving lightness 0.4, saturation 0.5 and hue about 0.4167; the pure
    // colours above reach only the red and blue branches.
    ColorRgbToHsl(0.2f, 0.6f, 0.4f, &h, &s, &l);
    ColorHslToRgb(h, s, l, &r, &g, &b);
    EXPECT_NEAR(r, 0.2f, 1e-5);
    EXPECT_NEAR(g, 0.6f, 1e-5);
    EXPECT_NEAR(b, 0.4f, 1e-5);
}

TEST(StrBlock, WalksTerminatedStringsOnly) {
    const char16_t block[] = {u'a', 0, u'b', u'c', 0, u'd'};
    const char16_t *cursor = block;
    const char16_t *end = block + 6;
    EXPECT_EQ(StrBlockNext(&cursor, end), block);
    EXPECT_EQ(StrBlockNext(&cursor, end), block + 2);
    const char16_t *before = cursor;
    EXPECT_EQ(StrBlockNext(&cursor, end), nullptr);  // "d" has no terminator
    EXPECT_EQ(cursor, before);
    const char narrow[] = "x\0y";
    const char *c8 = narrow;
    // The array has four characters counting the literal's own terminator, so "y" is terminated
    // within the end given.
    EXPECT_STREQ(StrBlockNextA(&c8, narrow + 4), "x");
    EXPECT_STREQ(StrBlockNextA(&c8, narrow + 4), "y");
}

// Copies its input and adds a tag, so the output records which stages ran and in what order.
bool Append1(uint32_t bytes, const void *data, void *, TArray<uint8_t> *out) {
    out->AddRange(static_cast<const uint8_t *>(data), bytes);
    out->Add(1);
    return true;
}
bool Fail(uint32_t, const void *, void *, TArray<uint8_t> *) {
    return false;
}
bool Append2(uint32_t bytes, const void *data, void *, TArray<uint8_t> *out) {
    out->AddRange(static_cast<const uint8_t *>(data), bytes);
    out->Add(2);
    return true;
}

TEST(FilterChain, RunsStagesAndStopsAtFailure) {
    const uint8_t input[] = {9};
    const FilterStageProc all[] = {Append1, Append2, Append1};
    TArray<uint8_t> out;
    EXPECT_EQ(FilterChainRun(1, input, 0, 3, all, nullptr, &out), 3u);
    ASSERT_EQ(out.Count(), 4u);
    EXPECT_EQ(0, memcmp(out.Ptr(), "\x09\x01\x02\x01", 4));

    const FilterStageProc failing[] = {Append1, Fail, Append2};
    // The result is the index of the failing stage. out still held four bytes, so the run has to
    // replace its content, not append.
    EXPECT_EQ(FilterChainRun(1, input, 0, 3, failing, nullptr, &out), 1u);
    ASSERT_EQ(out.Count(), 2u);  // the first stage's output
    EXPECT_EQ(0, memcmp(out.Ptr(), "\x09\x01", 2));

    const FilterStageProc gap[] = {Append2, nullptr};
    // The run begins at stage 1, whose entry is null, and stops there.
    EXPECT_EQ(FilterChainRun(1, input, 1, 2, gap, nullptr, &out), 1u);
    ASSERT_EQ(out.Count(), 1u);  // no stage ran: the input itself
    EXPECT_EQ(out[0], 9);
}

}  // namespace
