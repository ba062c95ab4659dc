/*
 * Checks the text and memory routines against literal expectations, chiefly at their edges: cut
 * copies, missing terminators, overlapping moves and characters just outside A..Z. Buffers are
 * filled with a marker beforehand so that a byte written too far, or not written, shows up.
 */
#include "Sono/src/sono_string.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Sono/src/sono_memory.h"

namespace {

TEST(SonoString, CopyAndAppend) {
    char buf[16];
    // The x marks bytes no copy has touched; the fourth one must survive both bounded copies
    // below.
    memset(buf, 'x', sizeof(buf));
    SonoStrCopyN(buf, "abcdef", 3);
    EXPECT_EQ(memcmp(buf, "abcx", 4), 0);  // no terminator when the source is longer
    SonoStrCopyN(buf, "ab", 6);
    EXPECT_EQ(memcmp(buf, "ab\0x", 4), 0);  // stops after the terminator, no padding

    SonoStrCopy(buf, "pre");
    SonoStrCatN(buf, "fixing", 3);
    EXPECT_STREQ(buf, "prefix");
    SonoStrCatN(buf, "zzz", 0);
    EXPECT_STREQ(buf, "prefix");
    SonoStrCat(buf, "es");
    EXPECT_STREQ(buf, "prefixes");
    EXPECT_EQ(SonoStrLen(buf), 8);
    EXPECT_EQ(SonoStrLen(""), 0);
}

// Each row picks one of four functions through n and fold. The row with "[" and "{" guards the
// folding: they lie 32 apart, just like 'A' and 'a', yet must stay different.
TEST(SonoString, Comparisons) {
    struct Case {
        const char *a;
        const char *b;
        int32_t n;  // -1: whole text
        bool fold;
        int sign;
    } cases[] = {
        {"abc", "abc", -1, false, 0},   {"abc", "abd", -1, false, -1}, {"abd", "abc", -1, false, 1},
        {"ab", "abc", -1, false, -1},   {"abcX", "abcY", 3, false, 0}, {"WAVE", "wave", -1, true, 0},
        {"WAVE", "wave", -1, false, -1}, {"Wavx", "wAVy", 3, true, 0},  {"[", "{", -1, true, -1},
        {"abc", "xyz", 0, false, 0},
    };
    for (const Case &c : cases) {
        int32_t r = c.n < 0 ? (c.fold ? SonoStrCmpI(c.a, c.b) : SonoStrCmp(c.a, c.b))
                            : (c.fold ? SonoStrCmpNI(c.a, c.b, c.n) : SonoStrCmpN(c.a, c.b, c.n));
        // Only the sign counts, since the functions return the difference of two characters rather
        // than -1 or 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
    }
    EXPECT_EQ(SonoCharLower('A'), 'a');
    EXPECT_EQ(SonoCharLower('Z'), 'z');
    EXPECT_EQ(SonoCharLower('['), '[');
    EXPECT_EQ(SonoCharLower('@'), '@');
    // 0xC4 is a capital letter in Latin-1, but only A..Z may change.
    EXPECT_EQ(SonoCharLower(0xC4), 0xC4);
}

TEST(SonoString, SearchSkipAndMemory) {
    const char *s = "icy-metaint:8192";
    EXPECT_EQ(SonoStrStr(s, "meta"), s + 4);
    EXPECT_EQ(SonoStrStr(s, ""), s);
    EXPECT_EQ(SonoStrStr(s, "metas"), nullptr);
    EXPECT_STREQ(SonoSkipSpace(" \t\nx"), "x");
    EXPECT_STREQ(SonoSkipSpace("\r x"), "\r x");

    unsigned char bytes[] = {1, 2, 3, 4, 5, 6};
    // Source and destination overlap by three bytes. Copying upwards here would spread the first
    // byte and give 1 1 1 1 1 6; the move below overlaps the other way and needs the upward order.
    SonoMemMove(bytes + 1, bytes, 4);
    EXPECT_EQ(memcmp(bytes, "\1\1\2\3\4\6", 6), 0);
    SonoMemMove(bytes, bytes + 1, 4);
    EXPECT_EQ(memcmp(bytes, "\1\2\3\4\4\6", 6), 0);
    // The zero in the middle must not end the comparison, as it would for text.
    EXPECT_EQ(SonoMemCmp("ab\0c", "ab\0c", 4), 0);
    EXPECT_LT(SonoMemCmp("ab\0c", "ab\0d", 4), 0);

    char *dup = SonoStrDup("Sono master group");
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup, "Sono master group");
    SONO_FREE(dup);
}

TEST(SonoString, SixteenBitText) {
    const char16_t a[] = {u'A', u'b', u'c', 0};
    const char16_t b[] = {u'a', u'B', u'd', 0};
    EXPECT_EQ(SonoStr16CmpNI(a, b, 2), 0);
    EXPECT_LT(SonoStr16CmpNI(a, b, 3), 0);
    // The array holds four units, so a comparison that went on to ten would read past it.
    EXPECT_EQ(SonoStr16CmpNI(a, a, 10), 0);  // stops at the terminator
    EXPECT_EQ(SonoChar16Lower(0x00C4), 0x00C4);
    EXPECT_EQ(SonoChar16Lower(u'Q'), u'q');
    EXPECT_EQ(SonoStr16Len(a), 3);
    char16_t out[4] = {9, 9, 9, 9};
    SonoStr16Copy(out, a, 2);
    EXPECT_EQ(out[0], u'A');
    EXPECT_EQ(out[1], u'b');
    EXPECT_EQ(out[2], 9);  // no terminator added
}

}  // namespace
