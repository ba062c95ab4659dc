/*
 * Pins down the exact edge behaviour of the bounded string routines, in wide and narrow forms:
 * copying, comparing, searching, hashing, printf-style formatting, number parsing, tokens, UTF-8
 * and duplication. Sizes passed in are whole-buffer sizes that include the terminator, while the
 * lengths handed back leave it out. Formatting is tested at two levels, StrPrintf and the core
 * under it, because they treat a full buffer differently. The array-based variants count the
 * terminator in the array's Count.
 */
#include "base/rtl/rtlstr.h"
#include "base/rtl/rtlformat.h"

#include "base/os/osmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <string>

TEST(Str, BoundedCopyCatAndTermination) {
    char16_t buf[8];
    // Filler that makes it visible which characters a call wrote and which it left alone.
    for (char16_t &c : buf)
        c = u'#';
    StrCopy(buf, u"abc", 0);  // size 0 writes nothing
    EXPECT_EQ(buf[0], u'#');
    StrCopy(buf, u"abc", 1);  // size 1 writes only the terminator
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], u'#');
    // The result is the number of characters copied, 7, and not the source length of 10.
    EXPECT_EQ(StrCopyLen(buf, u"abcdefghij", 8), 7u);
    EXPECT_EQ(std::u16string(buf), u"abcdefg");

    StrCopy(buf, u"abc", 8);
    // The size covers the whole buffer, not the space left: 3 characters are there, "defg" still
    // fits, and the eighth place takes the terminator.
    StrCat(buf, u"defghij", 8);
    EXPECT_EQ(std::u16string(buf), u"abcdefg");
    // No terminator within size - 1: one is written at the end.
    for (char16_t &c : buf)
        c = u'x';
    StrCat(buf, u"y", 4);
    EXPECT_EQ(buf[3], 0);

    char narrow[4];
    StrCopyA(narrow, "hello", sizeof(narrow));
    EXPECT_STREQ(narrow, "hel");
    // The buffer is already full with 3 characters and a terminator, so nothing is appended.
    StrCatA(narrow, "z", sizeof(narrow));
    EXPECT_STREQ(narrow, "hel");

    StrCopyLower(buf, u"AbC\u00C0", 8);
    EXPECT_EQ(std::u16string(buf), u"abc\u00C0");  // only A-Z fold
    // Unlike StrCopyLower, this folds accented letters: 0xC0 gains 0x20 and becomes 0xE0. 0xD7 is
    // the multiplication sign and has no lower case; 0xDE is left as it is too.
    EXPECT_EQ(CharToLowerLatin1(0x00C0), 0x00E0);
    EXPECT_EQ(CharToLowerLatin1(0x00D7), 0x00D7);
    EXPECT_EQ(CharToLowerLatin1(0x00DE), 0x00DE);
}

TEST(Str, CompareSearchAndHash) {
    // As a signed char 0xE9 is -23, which sorts below 'a' (97); as a wide unit it is 233 and sorts
    // above. The two forms therefore order the same text differently.
    EXPECT_EQ(StrCmpA("a", "\xE9"), 1);     // narrow bytes are signed
    EXPECT_EQ(StrCmp(u"a", u"\u00E9"), -1);  // wide units unsigned
    // With a limit of 2 the differing third letters are never reached.
    EXPECT_EQ(StrCmpI(u"ABC", u"abd", 2), 0);
    EXPECT_EQ(StrCmpI(u"ABC", u"abd"), -1);
    EXPECT_EQ(StrCmp(u"ab", u"abc"), -1);
    EXPECT_EQ(StrCmpIA("Hello", "hELLO"), 0);

    const char16_t *text = u"one/two/three";
    EXPECT_EQ(StrChr(text, u'/'), text + 3);
    // The limit counts characters looked at: 3 covers indexes 0 to 2, and the slash is at 3.
    EXPECT_EQ(StrChr(text, u'/', 3), nullptr);
    // Searching for 0 finds the terminator itself, here at index 13.
    EXPECT_EQ(StrChr(text, 0), text + 13);
    EXPECT_EQ(StrRChr(text, u'/'), text + 7);
    EXPECT_EQ(StrRChr(u"", u'x'), nullptr);
    const char *narrow = "one/two/three";
    EXPECT_EQ(StrChrA(narrow, '/', 4), narrow + 3);
    EXPECT_EQ(StrChrA(narrow, '/', 3), nullptr);
    EXPECT_EQ(StrRChrA(narrow, '/'), narrow + 7);
    EXPECT_EQ(StrRChrA(narrow, 'x'), nullptr);
    // An empty needle matches at the start of the text.
    EXPECT_EQ(StrStr(text, u""), text);
    EXPECT_EQ(StrStrI(text, u"TWO"), text + 4);
    EXPECT_EQ(StrStrA("abc", "cd"), nullptr);
    // Two characters and the terminator, at 2 bytes each.
    EXPECT_EQ(StrBytes(u"ab"), 6u);

    EXPECT_EQ(StrHashI(u"abc"), StrHashI(u"ABC"));
    EXPECT_NE(StrHash(u"abc"), StrHash(u"ABC"));
    // Wide and narrow forms of the same ASCII text must hash alike, so a key may be looked up in
    // either form.
    EXPECT_EQ(StrHash(u"abc"), StrHashA("abc"));
    EXPECT_EQ(StrHash(u"abcdef", 3), StrHash(u"abc"));
    // The low four bits alone choose the digit: 0x1B gives 0xB.
    EXPECT_EQ(StrHexDigit(0x1B), u'B');
}

TEST(Str, PrintfFormatsAndCuts) {
    char16_t buf[64];
    // In a wide format %s takes wide text and %S narrow text. The precision in %.2s cuts "wide" to
    // "wi".
    int r = StrPrintf(buf, 64, u"%d|%5u|%-4x|%08X|%c|%%|%.2s|%S", -42, 7u, 0xabu, 0xBEEFu, u'Q', u"wide", "narrow");
    EXPECT_EQ(std::u16string(buf), u"-42|    7|ab  |0000BEEF|Q|%|wi|narrow");
    EXPECT_EQ(r, int(StrLen(buf)));
    // %hd keeps 16 bits, so 70000 prints as 70000 - 65536 = 4464. The %llu value is above the
    // signed 64-bit maximum and shows that it is not read as signed.
    StrPrintf(buf, 64, u"%lld %llu %hd %+d %I64x %zu %#x %.3d", -5000000000ll, 18000000000000000000ull, 70000, 5,
              0x123456789ull, size_t(9), 255u, 7);
    EXPECT_EQ(std::u16string(buf), u"-5000000000 18000000000000000000 4464 +5 123456789 9 0xff 007");
    // Each * takes its width from the arguments ahead of the value: 4 then 1, 3 then 2. 2.25 is
    // exact in binary, so %.1f meets a true tie and rounds to the even digit, 2.2.
    StrPrintf(buf, 64, u"%*d|%-*d|%s|%.1f|%5.2f", 4, 1, 3, 2, static_cast<const char16_t *>(nullptr), 2.25, 3.14159);
    EXPECT_EQ(std::u16string(buf), u"   1|2  |(null)|2.2| 3.14");
    // Pointers print as 16 upper-case digits, zero-filled and without a prefix.
    StrPrintf(buf, 64, u"%p", reinterpret_cast<void *>(0xABCDEF));
    EXPECT_EQ(std::u16string(buf), u"0000000000ABCDEF");

    // A 10-character result into 8 characters: 7 characters and a terminator.
    EXPECT_EQ(StrPrintf(buf, 8, u"%s", u"0123456789"), 7);
    EXPECT_EQ(std::u16string(buf), u"0123456");
    EXPECT_EQ(StrPrintf(buf, 10, u"%s", u"0123456789"), 9);  // exactly size: cut too
    EXPECT_EQ(StrPrintf(buf, 0, u"%s", u"x"), 0);

    char narrow[32];
    // In a narrow format %S and %C take wide arguments instead. The euro sign becomes one byte,
    // which makes 8 characters in all.
    EXPECT_EQ(StrPrintfA(narrow, 32, "%s-%S-%c-%C", "a", u"b\u20AC", 'c', u'd'), 8);
    EXPECT_STREQ(narrow, "a-b\x80-c-d");  // the euro sign is byte 0x80 in the narrow code page
    // The reverse direction: byte 0x80 widens to U+20AC, not to U+0080.
    StrPrintf(buf, 64, u"%S", "\x80\xE9");
    EXPECT_EQ(std::u16string(buf), u"\u20AC\u00E9");
}

// StrFormatCore takes a va_list, so this turns a plain argument list into one.
static int FormatCoreOf(char16_t *dest, uint32_t chars, const char16_t *format, ...) {
    va_list args;
    va_start(args, format);
    int written = StrFormatCore(dest, chars, format, args);
    va_end(args);
    return written;
}

// The core beneath StrPrintf keeps the traditional contract: a text that
// fits exactly is not terminated, a longer one gives -1 with what fitted.
TEST(Str, FormatCoreTerminatesOnlyWhereThereIsRoom) {
    // The formatted text is always the 10 characters "0123456789"; the rows step the room from
    // ample, through an exact fit, down to none.
    const struct {
        uint32_t chars;
        int result;
        const char16_t *written;  // the buffer's first characters
        bool terminated;
    } kCases[] = {
        {12, 10, u"0123456789", true},
        {11, 10, u"0123456789", true},
        {10, 10, u"0123456789", false},
        {8, -1, u"01234567", false},
        {0, -1, u"", false},
    };
    for (const auto &c : kCases) {
        char16_t buf[16];
        std::fill(std::begin(buf), std::end(buf), u'#');
        EXPECT_EQ(FormatCoreOf(buf, c.chars, u"%s%d", u"01234", 56789), c.result) << c.chars;
        // The expected text's length is also the index of the first place after it, where either
        // the terminator or the filler must stand.
        const size_t n = std::char_traits<char16_t>::length(c.written);
        EXPECT_EQ(std::u16string(buf, n), c.written) << c.chars;
        EXPECT_EQ(buf[n], c.terminated ? u'\0' : u'#') << c.chars;  // untouched past the text
    }
}

TEST(Str, PrintfAppendGrowsPastTheFirstRoom) {
    TArray<char16_t> text;
    EXPECT_EQ(StrPrintfAppend(&text, u"%s", u"ab"), 2);
    EXPECT_EQ(text.Count(), 3u);
    std::u16string big(300, u'z');
    // The second append overwrites the first one's terminator, so the count is 2 + 301 + 1 and not
    // 3 + 302.
    EXPECT_EQ(StrPrintfAppend(&text, u"%s!", big.c_str()), 301);
    EXPECT_EQ(text.Count(), 2u + 301u + 1u);
    EXPECT_EQ(std::u16string(text.Ptr()), u"ab" + big + u"!");
    TArray<char> narrow;
    StrPrintfAppendA(&narrow, "%d", 12);
    StrPrintfAppendA(&narrow, "-%d", 34);
    EXPECT_STREQ(narrow.Ptr(), "12-34");
    EXPECT_EQ(narrow.Count(), 6u);
}

TEST(Str, NumberConversions) {
    const char16_t *end;
    // Leading blanks are skipped, and the end pointer stops at the first character that is not a
    // digit of the base.
    EXPECT_EQ(StrToInt(u"  -123x", &end, 10), -123);
    EXPECT_EQ(*end, u'x');
    // Base 0 takes the base from the prefix: 0x means 16 and a leading 0 means 8, so "017" is 15.
    EXPECT_EQ(StrToInt(u"0x1F", nullptr, 0), 31);
    EXPECT_EQ(StrToInt(u"017", nullptr, 0), 15);
    // Values out of range stop at the nearest limit instead of wrapping.
    EXPECT_EQ(StrToInt(u"99999999999", nullptr, 10), 0x7FFFFFFF);
    EXPECT_EQ(StrToInt(u"-99999999999", nullptr, 10), int32_t(0x80000000));
    // Without a digit the result is 0 and the end pointer stays at the start, which tells this
    // apart from a parsed zero.
    EXPECT_EQ(StrToInt(u"zz", &end, 10), 0);
    EXPECT_EQ(*end, u'z');
    EXPECT_EQ(StrToUnsignedA("4294967295", nullptr, 10), 0xFFFFFFFFu);
    EXPECT_EQ(StrToUnsignedA("4294967296", nullptr, 10), 0xFFFFFFFFu);
    EXPECT_EQ(StrToUnsignedA("-1", nullptr, 10), 0xFFFFFFFFu);
    const char *nend;
    EXPECT_FLOAT_EQ(StrToFloat("1.5e2rest", &nend), 150.0f);
    EXPECT_STREQ(nend, "rest");
}

TEST(Str, Tokens) {
    const char16_t *cursor = u"  \"a b\" c";
    char16_t token[16];
    // The quote is listed among the separators, yet it also groups: the blank inside the pair
    // stays in the token, and the quotes are dropped.
    ASSERT_TRUE(StrToken(&cursor, token, 16, u" \""));
    EXPECT_EQ(std::u16string(token), u"a b");
    ASSERT_TRUE(StrToken(&cursor, token, 16, u" \""));
    EXPECT_EQ(std::u16string(token), u"c");
    // Once the text is used up the call returns false; until then each call moves the cursor on.
    EXPECT_FALSE(StrToken(&cursor, token, 16, u" \""));

    cursor = u"\"\" longtoken next";
    ASSERT_TRUE(StrToken(&cursor, token, 16, u" \""));  // an empty quoted pair is a token
    EXPECT_EQ(token[0], 0);
    ASSERT_TRUE(StrToken(&cursor, token, 4, u" \""));   // cut, but the cursor passes it all
    EXPECT_EQ(std::u16string(token), u"lon");
    TArray<char16_t> array;
    // The array form sizes itself to the token: four characters and a terminator.
    ASSERT_TRUE(StrTokenToArray(&cursor, &array, u" "));
    EXPECT_EQ(std::u16string(array.Ptr()), u"next");
    EXPECT_EQ(array.Count(), 5u);
}

TEST(Str, Utf8Encoding) {
    char out[8];
    // The euro sign needs 3 bytes and the terminator 1. With room for 3 the character is dropped
    // whole instead of being split.
    EXPECT_EQ(StrUnicodeToUtf8(out, u"\u20AC", 3), 0u);  // a byte is kept for the terminator
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(StrUnicodeToUtf8(out, u"\u20AC", 4), 3u);
    EXPECT_STREQ(out, "\xE2\x82\xAC");
    EXPECT_EQ(StrUnicodeToUtf8(out, u"a\u00E9", 8), 3u);
    EXPECT_STREQ(out, "a\xC3\xA9");
    // 1 + 2 + 3 bytes for the characters and 1 for the terminator.
    EXPECT_EQ(StrUtf8Size(u"a\u00E9\u20AC", STR_ALL), 7u);
}

TEST(Str, Utf8DecodingKeepsTheByteAfterABrokenForm) {
    struct Case {
        const char *utf8;
        std::u16string expected;
    };
    // 0xC3 announces one continuation byte and 0x41 is not one, so the form yields a single U+FFFD
    // and 0x41 is decoded afresh as 'A'. 0xE2 0x82 0x41 also gives one U+FFFD, not one for each
    // byte.
    const Case cases[] = {
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC!", u"\u20AC!"},
        {"\xC3\x41", u"\uFFFDA"},              // the 'A' survives a broken form
        {"\xE2\x82\x41", u"\uFFFDA"},
        {"\xF0\x9F\x98\x80", u""},             // four-byte forms and stray continuations are skipped
        {"x\xC3", u"x\uFFFD"},                 // the terminator ends a form without being read past
    };
    for (const Case &c : cases) {
        char16_t out[16];
        uint32_t n = StrUtf8ToUnicode(out, c.utf8, 16);
        EXPECT_EQ(std::u16string(out, n), c.expected) << c.utf8;
        EXPECT_EQ(out[n], 0);
    }
    char16_t small[3];
    EXPECT_EQ(StrUtf8ToUnicode(small, "abcdef", 3), 2u);
    EXPECT_EQ(std::u16string(small), u"ab");
}

TEST(Str, Utf8DecoderSurvivesArbitraryBytes) {
    // A fixed start value makes every run see the same bytes, so a failure can be repeated.
    uint32_t state = 12345;
    char input[65];
    char16_t output[33];
    for (int round = 0; round < 2000; ++round) {
        for (char &c : input) {
            state = state * 214013u + 2531011u;
            c = char((state >> 16) & 0xFF);
        }
        input[64] = 0;
        // 64 input bytes can decode to more than 32 units, so the output bound is exercised as
        // well as the decoding.
        uint32_t n = StrUtf8ToUnicode(output, input, 33);
        ASSERT_LE(n, 32u);
        ASSERT_EQ(output[n], 0);
    }
}

TEST(Str, Dup) {
    char16_t *copy = StrDup(u"dup");
    EXPECT_EQ(std::u16string(copy), u"dup");
    // The copy belongs to the caller and is released with MemFree.
    MemFree(copy);
    char *narrow = StrDupA("dupA");
    EXPECT_STREQ(narrow, "dupA");
    MemFree(narrow);
}
