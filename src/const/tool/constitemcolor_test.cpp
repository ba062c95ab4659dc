/*
 * Checks the item colour conversions against hand-worked shifts and against the same helper
 * functions the mixing code uses, then the tint, guild and team colour functions. Most expected
 * values are derived from the live colour table rather than written out, so the mixing tests
 * survive a change of table data as long as the formulas stay. A tolerance of 0 asks for an exact
 * match, used where both sides should run the same arithmetic. The death tests rely on a failed
 * assertion ending the process with its message.
 */
#include "const/tool/constitemcolor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/services/color.h"
#include "const/programmer/constcolor.h"

namespace {
constexpr float PI = 3.14159265f;

void ExpectShift(const ConstColorShift &got, const ConstColorShift &want, float tolerance, const char *what) {
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(got.s[i], want.s[i], tolerance) << what << " s" << i;
}

ConstColorShift Shift(const ConstColorRecord &r) {
    ConstColorShift s;
    ConstItemColorRecordToShift(r, &s);
    return s;
}
}  // namespace

TEST(ConstItemColor, RecordShifts) {
    ExpectShift(Shift({{128, 64, 0, 64, 128}}), {{0, 1, 0, 1, 1}}, 0, "identity");
    // By hand: (255 - 128) / 255, 128 * 4 / 256 = 2, a quarter turn for hue 64, 32 * 4 / 256 =
    // 0.5, and 0.
    ExpectShift(Shift({{255, 128, 64, 32, 0}}), {{127.0f / 255, 2, PI / 2, 0.5f, 0}}, 1e-6f, "record");
    ExpectShift(Shift({{0, 0, 128, 255, 255}}), {{-128.0f / 255, 0, PI, 255.0f / 64, 255.0f / 128}}, 1e-6f, "ends");
}

TEST(ConstItemColor, PackedIdentity) {
    EXPECT_TRUE(ConstItemColorIsIdentity(0, ITEM_FLAG_DYED));
    EXPECT_TRUE(ConstItemColorIsIdentity(57400, 0));
    EXPECT_FALSE(ConstItemColorIsIdentity(57400, ITEM_FLAG_DYED));
    EXPECT_FALSE(ConstItemColorIsIdentity(0, 0));
    ConstColorShift s;
    ConstItemColorUnpack(57400, 0, 3, &s);
    // The looser tolerance is needed because the fourth field cannot hit 1 exactly: 14 steps of
    // 2.214 / 31 give about 0.99987.
    ExpectShift(s, {{0, 1, 0, 1, 1}}, 1e-3f, "57400");
    ConstItemColorUnpack(0, ITEM_FLAG_DYED, 3, &s);
    ExpectShift(s, {{0, 1, 0, 1, 1}}, 0, "no dye");
}

TEST(ConstItemColor, PackedAppearanceFieldsMapOntoTheirRanges) {
    ConstColorShift s;
    ConstItemColorUnpack(0, 0, 0, &s);
    ExpectShift(s, {{-0.25f, 0.5f, 0, 0, 1.0f}}, 1e-6f, "all zero");
    ConstItemColorUnpack(0xFFFF, 0, 0, &s);
    ExpectShift(s, {{0, 1.25f, 6.283185f, 2.214f, 1.3f}}, 1e-5f, "all ones");
    // Bit 7 is the lowest bit of the hue field, so it moves hue by one of 31 steps.
    ConstItemColorUnpack(1u << 7, 0, 0, &s);
    EXPECT_NEAR(s.s[2], 6.283185f / 31, 1e-6f);
}

TEST(ConstItemColor, OneDyeIsItsRecord) {
    for (uint32_t dye = 1; dye < ITEM_COLORS; ++dye) {
        ConstColorShift s;
        ConstItemColorMixDyes(dye, 7, &s);
        // Exact, because a word below 16 skips the RGB round trip and converts the table record
        // directly.
        ExpectShift(s, Shift(ConstItemGetColorRecord(dye, 7)), 0, "single");
    }
    // Materials past the table use material 1.
    ConstColorShift s;
    ConstItemColorMixDyes(5, 200, &s);
    ExpectShift(s, Shift(ConstItemGetColorRecord(5, 1)), 0, "material");
}

// Mixing equal dyes averages to the same colour; only b1 (+10) and the
// recomputed saturation differ from the single dye.
TEST(ConstItemColor, TwoEqualDyesKeepTheColourButShiftB1AndSaturation) {
    const ConstColorRecord &r = ConstItemGetColorRecord(2, 4);
    uint8_t rgb[3];
    ConstItemColorRecordToRgb(r, rgb);
    float h, sat, l;
    ColorRgbToHsl(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, &h, &sat, &l);
    // Repeats the mixing formula with b0 unchanged, since the average of two equal bytes is that
    // byte.
    ConstColorRecord want = {{r.b[0], uint8_t(r.b[1] + 10), uint8_t(std::lround(h * 255)),
                              uint8_t(std::lround((sat + 0.1f) * 255 * 0.25f)), uint8_t(std::lround(l * 255))}};
    ConstColorShift mixed;
    ConstItemColorMixDyes(0x22, 4, &mixed);
    ExpectShift(mixed, Shift(want), 1e-6f, "0x22");
    // Ten more in b1 is 10 * 4 / 256 in the shift, hence 40 / 256.
    EXPECT_NEAR(mixed.s[1] - Shift(r).s[1], 40.0f / 256, 1e-6f);

    // Groups 14 and 15 are skipped; 0x0E1 goes through mixing with dye 1 alone.
    ConstColorShift a, b;
    // 0x0E1 is above 15, so it takes the mixing path although only one dye counts, and gains the
    // same +10 as 0x011.
    ConstItemColorMixDyes(0x0E1, 4, &a);
    ConstItemColorMixDyes(0x011, 4, &b);
    ConstColorShift single;
    ConstItemColorMixDyes(0x1, 4, &single);
    EXPECT_NEAR(a.s[1] - single.s[1], 40.0f / 256, 1e-6f);
    EXPECT_NEAR(a.s[0], b.s[0], 1e-6f);
}

TEST(ConstItemColor, MixingAveragesInRgb) {
    const ConstColorRecord &r1 = ConstItemGetColorRecord(1, 0);
    const ConstColorRecord &r5 = ConstItemGetColorRecord(5, 0);
    uint8_t rgb[2][3], avg[3];
    // The low nibble of 0x51 is dye 1, so it is converted first, matching the order in
    // ConstItemColorMixDyes.
    ConstItemColorRecordToRgb(r1, rgb[0]);
    ConstItemColorRecordToRgb(r5, rgb[1]);
    ColorAverageRgb(2, &rgb[0][0], avg);
    float h, s, l;
    ColorRgbToHsl(avg[0] / 255.0f, avg[1] / 255.0f, avg[2] / 255.0f, &h, &s, &l);
    ConstColorShift mixed;
    ConstItemColorMixDyes(0x51, 0, &mixed);
    EXPECT_NEAR(mixed.s[2], std::lround(h * 255) * 2 * PI / 256, 1e-5f);
    EXPECT_NEAR(mixed.s[4], std::lround(l * 255) * 2.0f / 256, 1e-6f);
    EXPECT_NEAR(mixed.s[1], ((r1.b[1] + r5.b[1]) / 2 + 10) * 4.0f / 256, 1e-6f);
}

TEST(ConstItemColor, ServerWordsNeverAssert) {
    ConstColorShift s;
    ConstItemColorMixDyes(0xE, 0, &s);  // a lone dye 14
    ExpectShift(s, {{0, 1, 0, 1, 1}}, 0, "dye 14");
    ConstItemColorMixDyes(0xFE, 0, &s);  // no real dye
    ExpectShift(s, {{0, 1, 0, 1, 1}}, 0, "14 and 15");
    ConstColorShift four;
    ConstItemColorMixDyes(0x1111, 0, &four);
    ConstItemColorMixDyes(0x11111111, 0, &s);  // dyes past the fourth are dropped
    ExpectShift(s, four, 0, "eight dyes");
    // Zero is the one word callers must keep out; ConstItemColorUnpack handles it before mixing.
    EXPECT_DEATH(ConstItemColorMixDyes(0, 0, &s), "packed != ITEM_COLOR_IDENTITY");
}

TEST(ConstItemColor, CreationChoices) {
    // The last two entries stand for indices 8 and 9, past the table, which return 0.
    const uint32_t want[] = {9, 2, 3, 4, 5, 6, 7, 8, 0, 0};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(ConstItemColorGetCreationChoice(i), want[i]);
}

TEST(ConstColor, TintBytes) {
    float out[3];
    // The second and third bytes are signed hundredths added to 1: 10 gives 1.1, and the byte for
    // -20 gives 0.8. The first is hundredths of a full turn.
    ConstColorDecodeTint(25, 10, uint8_t(-20), out);
    EXPECT_NEAR(out[0], 25 * 0.06283186f, 1e-6f);
    EXPECT_NEAR(out[1], 1.1f, 1e-6f);
    EXPECT_NEAR(out[2], 0.8f, 1e-6f);
    ConstColorDecodeTint(uint8_t(-25), 0, 0, out);  // wraps to 75 hundredths
    EXPECT_NEAR(out[0], 75 * 0.06283186f, 1e-5f);
}

TEST(ConstColor, GuildColours) {
    for (uint32_t packed = 0; packed < 256; ++packed)
        EXPECT_EQ(ConstColorGuildPack(ConstColorGuildUnpack(packed)), packed);
    // The first member fills the high nibble: 3 * 16 + 9 = 57.
    EXPECT_EQ(ConstColorGuildPack({3, 9}), 57u);
    ConstColorShift dark, bright, mid;
    ConstColorGuildGetShift({4, 0}, &dark);
    ConstColorGuildGetShift({4, 15}, &bright);
    ConstColorGuildGetShiftPacked(4 * 16 + 5, &mid);
    // Level 5 of 15 lies a third of the way from dark to bright.
    EXPECT_NEAR(mid.s[0], dark.s[0] + (bright.s[0] - dark.s[0]) / 3, 1e-6f);
    EXPECT_EQ(dark.s[1], 1.0f);
    EXPECT_LT(dark.s[0], bright.s[0]);
    EXPECT_EQ(dark.s[2], bright.s[2]);
    EXPECT_DEATH(ConstColorGuildUnpack(256), "packed < 256");
}

TEST(ConstColor, TeamColours) {
    for (uint32_t id = 1; id <= 7; ++id)
        EXPECT_EQ(ConstColorGetTeamNameId(id), 2173 + id);
    EXPECT_EQ(ConstColorGetTeamNameId(9), 2180u);
    EXPECT_EQ(ConstColorGetTeamColor(9), ConstColorGetTeamColor(7));
    // Compares addresses: ids above 7 must return the very entry of team 7, not an equal copy.
    EXPECT_EQ(&ConstColorGetTeamColorInfo(12), &ConstColorGetTeamColorInfo(7));
    EXPECT_DEATH(ConstColorGetTeamColorAlt(0), "colorId");
}
