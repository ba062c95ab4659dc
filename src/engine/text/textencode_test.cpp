/*
 * Checks the encoder against exact word sequences, so a change in the coded format shows up as a
 * mismatch with the literals here. Each test gets a fresh fixture with its own CTextTestContext,
 * and the expected words include the terminator. Caller-owned buffers, enciphered ids, parameter
 * resolving, buffer reuse and literal cleaning are covered too, and the death tests pin down
 * misuse that must stop the program.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/testsupport/texttestctx.h"
#include "engine/text/textapi.h"
#include "engine/text/textint.h"
#include "engine/text/textparser.h"

namespace {

using Words = std::vector<char16_t>;

class TextEncodeTest : public ::testing::Test {
protected:
    CTextTestContext ctx;
};

TEST_F(TextEncodeTest, NumbersTakeTheirKnownWords) {
    // 32511 is the largest value that fits one word. 4294967295 has the digits 4, 2056 and 2047 in
    // base 32512; adding 0x0100, and 0x8000 on the first two, gives 0x8104 0x8908 0x08FF.
    struct Case {
        uint32_t value;
        Words words;
    } cases[] = {
        {0, {0x0100}},
        {5, {0x0105}},
        {1234, {0x05D2}},
        {32511, {0x7FFF}},
        {32512, {0x8101, 0x0100}},
        {40000, {0x8101, 0x1E40}},
        {4294967295u, {0x8104, 0x8908, 0x08FF}},
    };
    for (const Case &c : cases) {
        Words want = c.words;
        want.push_back(TERM_FINAL);
        EXPECT_EQ(TextWords(TextEncodeId(c.value)), want) << c.value;
        // The same number as a parameter.
        Words param = {0x0100, 0x0101};
        // 0x0100 is string 0 and 0x0101 is parameter kind 1; the value's words follow unchanged.
        param.insert(param.end(), c.words.begin(), c.words.end());
        param.push_back(TERM_FINAL);
        EXPECT_EQ(TextWords(TextEncode(0, 1u, c.value, 0)), param) << c.value;
    }
}

TEST_F(TextEncodeTest, WorkedExampleLiteralsAndJoins) {
    // 1234 is 0x04D2 and becomes 0x05D2. Kind 1 carries the number 5, and kind 7 the text Bo,
    // closed by 0x0001.
    const char16_t *example = TextEncode(1234, 1u, 5u, 7u, u"Bo", 0);
    Words want = {0x05D2, 0x0101, 0x0105, 0x0107, 0x0042, 0x006F, 0x0001, 0x0000};
    EXPECT_EQ(TextWords(example), want);

    Words joined = want;
    // Joining replaces the terminator and does not keep it, so the last word turns into
    // CONCAT_CODED.
    joined.back() = CONCAT_CODED;
    joined.insert(joined.end(), {0x8101, 0x1E40, 0x0000});
    EXPECT_EQ(TextWords(TextConcatId(example, 40000)), joined);

    EXPECT_EQ(TextWords(TextEncode(0, 8u, u"a[b]", 0)),
              (Words{0x0100, 0x0108, 0x0061, 0x005C, 0x005B, 0x0062, 0x005C, 0x005D, 0x0001, 0x0000}));
    EXPECT_EQ(TextWords(TextEncode(0, 7u, u"a]", 0)), (Words{0x0100, 0x0107, 0x0061, 0x005C, 0x005D, 0x0001, 0}));
    EXPECT_EQ(TextWords(TextEncode(0, 7u, u"\\", 0)), (Words{0x0100, 0x0107, 0x005C, 0x005C, 0x0001, 0}));

    EXPECT_EQ(TextWords(TextConcatId(u"", 7)), (Words{0x0107, 0x0000}));
    EXPECT_EQ(TextWords(TextConcatId(TextEncodeId(5), 7)), (Words{0x0105, 0x0002, 0x0107, 0x0000}));
    EXPECT_EQ(TextWords(TextConcatCoded(TextEncodeId(5), TextEncode(7, 1u, 2u, 0))),
              (Words{0x0105, 0x0002, 0x0107, 0x0101, 0x0102, 0x0000}));
    EXPECT_EQ(TextWords(TextConcat(TextEncodeId(5), 7, 1u, 3u, 0)),
              (Words{0x0105, 0x0002, 0x0107, 0x0101, 0x0103, 0x0000}));

    // A literal item follows the segments as it is, brackets unescaped.
    EXPECT_EQ(TextWords(TextConcatLiteral(TextEncodeId(5), u"\n[a]")),
              (Words{0x0105, 0x0003, 0x000A, 0x005B, 0x0061, 0x005D, 0x0001, 0x0000}));
    // With nothing before it the literal still starts with 0x0003, a form that TextValidateCoded
    // refuses.
    EXPECT_EQ(TextWords(TextConcatLiteral(u"", u"b")), (Words{0x0003, 0x0062, 0x0001, 0x0000}));
    EXPECT_TRUE(TextValidateCoded(TextConcatId(TextConcatLiteral(TextEncodeId(5), u"c"), 7)));

    // Nested coded parameters lose their terminator and end with TERM_INTERMEDIATE.
    const char16_t *inner = TextEncode(3, 7u, u"x", 0);
    // The first 0x0001 ends the inner text, the second the outer coded parameter.
    EXPECT_EQ(TextWords(TextEncode(2, 10u, inner, 0)),
              (Words{0x0102, 0x010A, 0x0103, 0x0107, 0x0078, 0x0001, 0x0001, 0x0000}));
}

TEST_F(TextEncodeTest, CallerBuffers) {
    TArray<char16_t> buffer;
    TextAppendIdTo(&buffer, 5);  // empty: no CONCAT_CODED
    EXPECT_EQ(Words(buffer.Ptr(), buffer.Term()), (Words{0x0105, 0x0000}));
    TextAppendTo(&buffer, 7, 2u, 9u, 0);
    EXPECT_EQ(Words(buffer.Ptr(), buffer.Term()), (Words{0x0105, 0x0002, 0x0107, 0x0102, 0x0109, 0x0000}));
    TextAppendCodedTo(&buffer, TextEncodeId(1));
    EXPECT_EQ(Words(buffer.Ptr(), buffer.Term()),
              (Words{0x0105, 0x0002, 0x0107, 0x0102, 0x0109, 0x0002, 0x0101, 0x0000}));
    TextEncodeIdTo(&buffer, 8);  // resets
    EXPECT_EQ(Words(buffer.Ptr(), buffer.Term()), (Words{0x0108, 0x0000}));
    TextEncodeTo(&buffer, 8, 7u, u"q", 0);
    EXPECT_EQ(Words(buffer.Ptr(), buffer.Term()), (Words{0x0108, 0x0107, 0x0071, 0x0001, 0x0000}));
}

TEST_F(TextEncodeTest, CodedIdKeepsIdAndKeyAndDropsTheRest) {
    // id 40000, key 0x8101 0x0100 (32512), a parameter, then a second segment.
    const char16_t server[] = {0x8101, 0x1E40, 0x8101, 0x0100, 0x0101, 0x0105, 0x0002, 0x0107, 0x0000};
    ASSERT_TRUE(TextValidateCoded(server));
    // The key is recognised by the 0x8000 bit of its first word. The old parameter and second
    // segment give way to the new parameter, kind 2 with value 6.
    EXPECT_EQ(TextWords(TextEncodeCodedId(server, 2u, 6u, 0)),
              (Words{0x8101, 0x1E40, 0x8101, 0x0100, 0x0102, 0x0106, 0x0000}));
}

TEST_F(TextEncodeTest, EncipheredIdsEncodeAsZero) {
    // Bit 5 of the first word marks id 5; 40 ids need two 32-bit words.
    static const uint32_t bits[2] = {1u << 5, 0};
    TextSetEncryptedIds(40, bits);
    ctx.TakeLog();
    EXPECT_EQ(TextWords(TextEncodeId(5)), (Words{0x0100, 0x0000}));
    EXPECT_TRUE(ctx.LogHas("Text: Encoding encrypted string (5). Check this string's security field."));
    EXPECT_EQ(TextWords(TextEncodeId(6)), (Words{0x0106, 0x0000}));
    // The coded-id copy keeps the id.
    const char16_t five[] = {0x0105, 0x8100, 0x0109, 0};
    EXPECT_EQ(TextWords(TextEncodeCodedId(five, 0)), TextWords(five));
    TextSetEncryptedIds(40, bits);  // the same count again is fine
    // The death test runs in a child process, so this process's context stays as it was.
    EXPECT_DEATH(TextSetEncryptedIds(41, bits), "strCount");
}

TEST_F(TextEncodeTest, ResolveParamsTurnsNumbersIntoNestedStrings) {
    // The callback encodes into a lent buffer of its own while TextResolveParams fills another,
    // and returns null for numbers other than 7.
    TextResolveFunc name = [](uint32_t number) -> const char16_t * {
        return number == 7 ? TextEncode(900, 7u, u"Ann", 0) : nullptr;
    };
    const char16_t *coded = TextEncode(50, 13u, 7u, 1u, 3u, 14u, 8u, 0);
    Words got = TextWords(TextResolveParams(coded, 13, 15, name));
    Words nine = TextWords(TextEncode(900, 7u, u"Ann", 0));
    nine.pop_back();
    // Kind 13 comes back as kind 10 holding the nested string without its terminator. Kind 1 lies
    // outside 13 to 15 and keeps its number, and the null for kind 14 leaves an empty text of kind
    // 8.
    Words want = {0x0132, 0x010A};
    want.insert(want.end(), nine.begin(), nine.end());
    want.insert(want.end(), {0x0001, 0x0101, 0x0103, 0x0108, 0x0001, 0x0000});
    EXPECT_EQ(got, want);
    // A result that breaks the string gives string 0.
    TextResolveFunc broken = [](uint32_t) -> const char16_t * { return u"\x0005"; };
    EXPECT_EQ(TextWords(TextResolveParams(coded, 13, 15, broken)), (Words{0x0100, 0x0000}));
}

TEST_F(TextEncodeTest, ValidateCodedIsQuiet) {
    // Ids must fit 32 bits, with leading zero digits allowed, while a key may be longer. The word
    // 0x0110 would be kind 16, one past the last.
    struct Case {
        Words words;
        bool valid;
    } cases[] = {
        {{0x0105, 0}, true},
        {{0x0000}, false},                     // passes the grammar but is no segment
        {{0x0003, 0x0061, 0x0001, 0}, false},  // begins with a literal
        {{0x0105, 0x0001, 0}, false},
        {{0x0105, 0x0004, 0}, false},
        {{0x0105, 0x0110, 0x0100, 0}, false},
        {{0x0105, 0x0107, 0x0009, 0x0001, 0}, false},
        {{0x8104, 0x8908, 0x08FF, 0}, true},
        {{0x8104, 0x8908, 0x0900, 0}, false},                  // 4294967296
        {{0x8101, 0x8101, 0x8101, 0x0100, 0}, false},          // four words
        {{0x8100, 0x8100, 0x8100, 0x0105, 0}, true},           // leading zero digits still fit
        {{0x0105, 0x8101, 0x8101, 0x8101, 0x8101, 0x0100, 0}, true},  // 64-bit key
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TextValidateCoded(c.words.data()), c.valid) << ::testing::PrintToString(c.words);
    }
    EXPECT_FALSE(TextValidateCoded(nullptr));
}

TEST_F(TextEncodeTest, FlushKeepsAtMostSixteenFreeBuffers) {
    TextContext *context = TextContextGet();
    const char16_t *first = TextEncodeId(1);
    // One encode before the loop and 19 in it make 20 lent buffers. The flush keeps 16 as free,
    // and the next encode takes one of those, leaving 15.
    for (int i = 1; i < 20; ++i)
        TextEncodeId(uint32_t(i));
    EXPECT_EQ(context->lentCount, 20u);
    EXPECT_EQ(TextWords(first), (Words{0x0101, 0}));  // still valid before the flush
    TextFlushBuffers();
    EXPECT_EQ(context->lentCount, 0u);
    EXPECT_EQ(context->m_freeCount, 16u);
    TextEncodeId(2);
    EXPECT_EQ(context->m_freeCount, 15u);
    EXPECT_EQ(context->lentCount, 1u);
}

// Outside text cleaned for a literal parameter encodes; the words it keeps
// are unchanged.
TEST_F(TextEncodeTest, CleanedOutsideTextEncodesAsALiteral) {
    // changed counts characters, not the loss in length: nine control characters shrink to the one
    // space that stands for the tab, and all nine count.
    const struct {
        std::u16string in, out;
        uint32_t changed;
    } cases[] = {
        {u"plain [x] \\ \n", u"plain [x] \\ \n", 0},
        {u"a\tb", u"a b", 1},
        {u"\x01\x02\x03\x04\x05\x06\x07\x08\x09", u" ", 9},
        {u"x\x01\x02y\x03", u"xy", 3},
        {u"", u"", 0},
    };
    for (const auto &c : cases) {
        std::u16string text = c.in;
        EXPECT_EQ(TextCleanLiteral(text.data()), c.changed);
        // The text was shortened in place, so the string object keeps its old size until it is cut
        // at the new terminator.
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        EXPECT_EQ(text, c.out);
        const char16_t *coded = TextEncode(1, TEXT_PARAM_STR1, text.c_str(), TEXT_PARAM_NONE);
        EXPECT_TRUE(TextValidateCoded(coded));
    }
}

TEST_F(TextEncodeTest, MisuseIsFatal) {
    TArray<char16_t> buffer;
    EXPECT_DEATH(TextEncode(1, 7u, static_cast<const char16_t *>(nullptr), 0), "string");
    // EncodeParams copies the tab as it is; the check on the finished string stops it.
    EXPECT_DEATH(TextEncode(1, 7u, u"tab\there", 0), "STRING_CHAR_FIRST");
    EXPECT_DEATH(TextAppendCodedTo(&buffer, u""), "codedString\\[0\\]");
    // The 0x0001 closes no parameter here, so the existing string is refused before anything is
    // joined.
    EXPECT_DEATH(TextConcatId(u"\x0105\x0001", 7), "data \\+ 1 == term");
    EXPECT_DEATH(TextConcatLiteral(TextEncodeId(5), u"a\tb"), "STRING_CHAR_FIRST");
}

}  // namespace
