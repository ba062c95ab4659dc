/*
 * Tests name normalisation, validation, limits and mode lists. Most validation cases go through
 * one helper that returns flags, marked text and free units together, so a case can compare the
 * exact set of failure bits and the position of each '#'. The last test calls the per-kind entry
 * points directly and checks them against the numbers expected for each mode.
 */
#include "net/gamelib/gmname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameResult {
    uint32_t flags;
    std::u16string text;
    uint32_t vacant;
};

// dstChars must not exceed the 64 characters of the local buffer; a smaller value exercises a
// source that does not fit.
NameResult Validate(uint32_t kind, uint32_t mode, const std::u16string &name, uint32_t dstChars = 64) {
    char16_t dst[64];
    NameResult r{};
    GmNameValidate(kind, dst, name.c_str(), dstChars, mode, &r.flags, &r.vacant);
    // Relies on the validator terminating dst, which it also does for an empty name.
    r.text = dst;
    return r;
}

TEST(GmName, NormalizeWordsAndCase) {
    // An array and not a pointer to the literal, because the function writes into its argument.
    char16_t two[] = u"  jOHN   smITH  ";
    EXPECT_EQ(GmNameNormalize(two), 0u);
    EXPECT_EQ(std::u16string(two), u"John Smith");
    char16_t one[] = u"  q ";
    EXPECT_EQ(GmNameNormalize(one), 27u);
    EXPECT_EQ(std::u16string(one), u"Q");
}

TEST(GmName, EnglishKind0) {
    // Flags are compared for equality, so a case also fails when an additional bit is set. The
    // 21-character name keeps its text, as it fits the buffer and only exceeds the limit of 19.
    struct Case {
        std::u16string name;
        uint32_t flags;
        std::u16string text;
    } cases[] = {
        {u"John Smith", 0, u"John Smith"},
        {u"John", NAME_FAIL_ONE_WORD, u"John"},
        {u"john Smith", NAME_FAIL_BAD_CHAR, u"#ohn Smith"},
        {u"Jo3n Smith", NAME_FAIL_DIGIT, u"Jo#n Smith"},
        {u"John  Smith", NAME_FAIL_BAD_CHAR, u"John #Smith"},
        {u"John Smith ", NAME_FAIL_BAD_CHAR, u"John Smith#"},
        {u"Jo", NAME_FAIL_TOO_SHORT | NAME_FAIL_ONE_WORD, u"Jo"},
        {u"", NAME_FAIL_TOO_SHORT | NAME_FAIL_ONE_WORD, u""},
        {u"Abcdefghij Klmnopqrst", NAME_FAIL_TOO_LONG, u"Abcdefghij Klmnopqrst"},
        {u"Jo\u00e9 Smith", NAME_FAIL_BAD_CHAR, u"Jo# Smith"},
    };
    for (const Case &c : cases) {
        NameResult r = Validate(0, NAME_MODE_ENGLISH, c.name);
        EXPECT_EQ(r.flags, c.flags) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(r.text, c.text) << std::string(c.name.begin(), c.name.end());
    }
    // The maximum of 19 less the 10 characters used, the space included.
    EXPECT_EQ(Validate(0, NAME_MODE_ENGLISH, u"John Smith").vacant, 9u);
}

TEST(GmName, Kind2ShortNames) {
    // Lower case may open a tag, and one word is enough.
    EXPECT_EQ(Validate(2, NAME_MODE_ENGLISH, u"ab").flags, 0u);
    // Three units lie within 2 to 4, and 'b' may follow the replaced space, so the space is the
    // sole fault.
    EXPECT_EQ(Validate(2, NAME_MODE_ENGLISH, u"a b").flags, NAME_FAIL_SPACE);
    EXPECT_EQ(Validate(2, NAME_MODE_ENGLISH, u"abcde").flags, NAME_FAIL_TOO_LONG);
    EXPECT_EQ(Validate(2, NAME_MODE_ENGLISH, u"a1").flags, NAME_FAIL_DIGIT);
}

TEST(GmName, NativeScripts) {
    // Two ideographs count 4 in Chinese and meet mode 0's minimum.
    EXPECT_EQ(Validate(0, NAME_MODE_CHS, u"\u4e2d\u6587").flags, 0u);
    // One ideograph counts two units, below the minimum of 4.
    EXPECT_EQ(Validate(0, NAME_MODE_CHS, u"\u4e2d").flags, NAME_FAIL_TOO_SHORT);
    // Four letters reach the minimum exactly, which leaves the lack of an ideograph as the only
    // failure.
    EXPECT_EQ(Validate(0, NAME_MODE_CHS, u"Abcd").flags, NAME_FAIL_NO_NATIVE);
    // Five units in all, so the length is fine and only the space is reported.
    EXPECT_EQ(Validate(0, NAME_MODE_CHS, u"\u4e2d \u6587").flags, NAME_FAIL_SPACE);
    // Korean: Hangul counts 1; digits are allowed for kind 0.
    EXPECT_EQ(Validate(0, NAME_MODE_KOREAN, u"\ud55c\uad6d\uc5b4").flags, 0u);
    // The digit gives the fourth unit; in the other modes it would be refused.
    EXPECT_EQ(Validate(0, NAME_MODE_KOREAN, u"\ud55c\uad6d7").flags, 0u);
    // Japanese: the middle dot may not end a name, the long mark only follows kana.
    EXPECT_EQ(Validate(0, NAME_MODE_JPN, u"\u30ab\u30ca").flags, 0u);
    // The dot stands correctly after kana and is refused only for being last.
    EXPECT_EQ(Validate(0, NAME_MODE_JPN, u"\u30ab\u30ca\u30fb").flags, NAME_FAIL_BAD_CHAR);
    // The capital may open the name, but the long mark needs an ideograph or kana before it, so
    // index 1 is replaced.
    NameResult longMark = Validate(0, NAME_MODE_JPN, u"A\u30fc\u30ab\u30ca");
    EXPECT_TRUE(longMark.flags & NAME_FAIL_BAD_CHAR);
    EXPECT_EQ(longMark.text[1], u'#');
}

TEST(GmName, SourceLongerThanDestination) {
    // A buffer of 24 takes 23 of the 27 characters. Units 20 to 23 exceed the maximum of 19, so
    // indexes 19 to 22 become '#'.
    NameResult r = Validate(0, NAME_MODE_ENGLISH, u"Abcdefgh Ijklmnopqrstuvwxyz", 24);
    EXPECT_TRUE(r.flags & NAME_FAIL_TOO_LONG);
    EXPECT_EQ(r.text.size(), 23u);
    EXPECT_EQ(r.text.substr(19), u"####");
}

TEST(GmName, LimitsAndModes) {
    uint32_t lo, hi;
    GmNameGetLimits(1, NAME_MODE_ENGLISH, &lo, &hi);
    EXPECT_EQ(lo, 3u);
    EXPECT_EQ(hi, 31u);
    GmNameGetLimits(2, NAME_MODE_KOREAN, &lo, &hi);
    EXPECT_EQ(lo, 2u);
    EXPECT_EQ(hi, 4u);
    // Mode 7 is out of range and gives zero limits instead of an assertion.
    GmNameGetLimits(0, 7, &lo, &hi);
    EXPECT_EQ(hi, 0u);
    uint32_t count;
    const uint32_t *modes = GmNameGetModes(4, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(modes[0], NAME_MODE_JPN);
    // Territory 9 has no entry and falls back to English alone.
    modes = GmNameGetModes(9, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(modes[0], NAME_MODE_ENGLISH);
    EXPECT_EQ(GmNameGetModesKind2(5, &count)[0], NAME_MODE_CHS);
    EXPECT_EQ(GmNameGetRuleFlags(2), 0x3Bu);
    // 5 equals NAME_MODES, the first index past the flag table.
    EXPECT_EQ(GmNameGetRuleFlags(5), 0u);
}

TEST(GmName, PerKindEntriesMatchTheKindTables) {
    using Limits = void (*)(uint32_t, uint32_t *, uint32_t *);
    struct Kind {
        Limits limits;
        uint32_t min[NAME_MODES], max[NAME_MODES];
    } kinds[] = {
        {GmNameGetLengthLimits, {4, 3, 3, 4, 3}, {16, 16, 19, 16, 19}},
        {GmNameGetGuildLengthLimits, {4, 3, 3, 4, 3}, {16, 16, 31, 16, 31}},
        {GmNameGetTagLengthLimits, {2, 2, 2, 2, 2}, {4, 4, 4, 4, 4}},
    };
    for (const Kind &k : kinds) {
        for (uint32_t mode = 0; mode < NAME_MODES; ++mode) {
            // 99 is none of the expected limits, so an output left unwritten makes the test fail.
            uint32_t lo = 99, hi = 99;
            k.limits(mode, &lo, &hi);
            EXPECT_EQ(lo, k.min[mode]) << mode;
            EXPECT_EQ(hi, k.max[mode]) << mode;
        }
        uint32_t lo = 99, hi = 99;
        // One past the last mode must clear both outputs, whichever kind the entry point stands
        // for.
        k.limits(NAME_MODES, &lo, &hi);
        EXPECT_EQ(lo + hi, 0u);
    }
    for (uint32_t mode = 0; mode < NAME_MODES; ++mode)
        EXPECT_EQ(GmNameGetTagRuleFlags(mode), 0x73u);
    uint32_t count = 0;
    EXPECT_EQ(GmNameGetTagModes(1, &count)[0], NAME_MODE_KOREAN);
    EXPECT_EQ(count, 1u);

    // A 20-letter two-word name: too long as a character name, fine for a guild.
    const char16_t *name = u"Abcdefghij Klmnopqrs";
    // 33 leaves room for the guild maximum of 31, one character more and the terminator.
    char16_t dst[33];
    uint32_t failed = 0, vacant = 0;
    GmNameValidate(dst, name, 33, NAME_MODE_ENGLISH, &failed, &vacant);
    EXPECT_EQ(failed, NAME_FAIL_TOO_LONG);
    GmNameValidateGuild(dst, name, 33, NAME_MODE_ENGLISH, &failed, &vacant);
    EXPECT_EQ(failed, 0u);
    // The guild maximum of 31 less 20 units.
    EXPECT_EQ(vacant, 11u);
    GmNameValidateTag(dst, u"Abc", 33, NAME_MODE_ENGLISH, &failed, &vacant);
    EXPECT_EQ(failed, 0u);
}

}  // namespace
