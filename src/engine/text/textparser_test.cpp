/*
 * Tests the coded string walks on hand-written word arrays and on random ones. The fixture turns a
 * vector into the start and end pointers that the parser takes, and copies results back into
 * vectors for comparison. The tests cover the grammar, strict failures, keys, template expansion,
 * the order in which nested strings resolve, and control characters in templates. The random test
 * then feeds whatever quiet validation accepts to the strict walks.
 */
#include "engine/text/textparser.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/text/testsupport/texttestctx.h"
#include "engine/text/textapi.h"
#include "engine/text/textint.h"

namespace {

using Words = std::vector<char16_t>;

class TextParserTest : public ::testing::Test {
protected:
    const char16_t *Valid(const Words &w, bool strict = false) {
        return CParser::Validate(w.data(), w.data() + w.size(), strict);
    }
    // A null result differs from the end pointer too, so this covers rejected data as well.
    bool IsValid(const Words &w) { return Valid(w) == w.data() + w.size(); }

    std::vector<uint32_t> Collect(const Words &w) {
        TArray<uint32_t> ids;
        CParser::CollectIds(w.data(), w.data() + w.size(), &ids);
        return std::vector<uint32_t>(ids.Ptr(), ids.Term());
    }

    // Substitutes and returns the new words and the ids to request next.
    Words Subst(const Words &w, uint32_t id, const char16_t *templ, std::vector<uint32_t> *next = nullptr) {
        TArray<char16_t> dest;
        TArray<uint32_t> ids;
        CParser::Substitute(w.data(), w.data() + w.size(), id, templ, &dest, &ids);
        if (next)
            next->assign(ids.Ptr(), ids.Term());
        return Words(dest.Ptr(), dest.Term());
    }

    // The text of a string made of one literal item.
    std::u16string Literal(const Words &w) {
        EXPECT_GE(w.size(), 3u);
        EXPECT_EQ(w.front(), CONCAT_LITERAL);
        // Drops the leading CONCAT_LITERAL and the two end words, one for the literal and one for
        // the string. The checks above do not stop the test, so a wrong shape shows up as a failed
        // expectation first.
        return std::u16string(w.begin() + 1, w.end() - 2);
    }

    CTextTestContext ctx;
};

// In {0x0105, 0x0106, 0x0000} the second word is read as parameter kind 6 of string 5, and the
// zero that follows is no number. The four-word parameter already fails at its third word, where
// another multiplication would pass 32 bits, while the same words as a key fit. The longer key
// fails at its fifth word.
TEST_F(TextParserTest, GrammarAndValidityRules) {
    struct Case {
        Words words;
        bool valid;
    } cases[] = {
        {{0x0105, 0x0000}, true},
        {{0x0000}, true},
        {{0x0105, 0x0002}, false},
        {{0x0105, 0x0000, 0x0000}, false},                       // TERM_FINAL not last
        {{0x0105, 0x0001}, false},                               // ends with TERM_INTERMEDIATE
        {{0x0105, 0x0001, 0x0000}, false},                       // top list ended by TERM_INTERMEDIATE
        {{0x0105, 0x010A, 0x0001, 0x0000}, true},                // empty nested list
        {{0x0105, 0x010A, 0x0106, 0x0001, 0x0000}, true},
        {{0x0105, 0x0003, 0x0061, 0x0001, 0x0106, 0x0000}, true},  // literal then segment without CONCAT_CODED
        {{0x0003, 0x0061, 0x0001, 0x0002, 0x0106, 0x0000}, true},
        {{0x0105, 0x0106, 0x0000}, false},                       // two segments need CONCAT_CODED
        {{0x0105, 0x0005, 0x0000}, false},
        {{0x0105, 0x0100, 0x0000}, false},
        {{0x0105, 0x0110, 0x0100, 0x0000}, false},
        {{0x0105, 0x0107, 0x0009, 0x0001, 0x0000}, false},
        {{0x0105, 0x0107, 0x000A, 0x0001, 0x0000}, true},
        {{0x0105, 0x0101, 0x00FF, 0x0000}, false},
        {{0x0105, 0x0101, 0x8101, 0x8101, 0x8101, 0x0100, 0x0000}, false},  // a 4-word parameter overflows
        {{0x0105, 0x8101, 0x8101, 0x8101, 0x0100, 0x0000}, true},           // a 4-word key fits 64 bits
        {{0x0105, 0x8101, 0x8101, 0x8101, 0x8101, 0x8101, 0x0100, 0x0000}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsValid(c.words), c.valid) << ::testing::PrintToString(c.words);
    EXPECT_EQ(Valid({0x0105, 0x0002}), nullptr);
}

TEST_F(TextParserTest, StrictFailureLogsTheDataAndAsserts) {
    Words w = {0x0105, 0x0002};
    // The separator promises a segment, but the data ends before its id.
    EXPECT_DEATH(Valid(w, true), "data < term");
    Words bad = {0x0105, 0x0004, 0x0000};
    // The pattern is a regular expression, so the parentheses of the condition text are escaped.
    // Word 4 lies above the concatenation words but below the parameter kinds.
    EXPECT_DEATH(Valid(bad, true), "IsParam\\(data\\)");
}

TEST_F(TextParserTest, KeysAndParametersAfterTheId) {
    // A word with WORD_BIT_MORE after the id starts a key; 0x0101 starts a parameter.
    Words keyed = {0x0105, 0x8101, 0x0100, 0x0101, 0x0102, 0x0002, 0x0105, 0x8100, 0x0107, 0x0000};
    ASSERT_TRUE(IsValid(keyed));
    // The second segment's key is a zero digit followed by 7, which gives 0 * 32512 + 7.
    EXPECT_EQ(CParser::FindKey(keyed.data(), keyed.data() + keyed.size(), 5), 7u);  // the last one wins
    Words first = {0x0105, 0x8101, 0x0100, 0x0101, 0x0102, 0x0000};
    // One digit 1 followed by a digit 0, so the result is the radix itself.
    EXPECT_EQ(CParser::FindKey(first.data(), first.data() + first.size(), 5), 32512u);
    EXPECT_EQ(CParser::FindKey(first.data(), first.data() + first.size(), 6), 0u);
    Words plain = {0x0105, 0x0101, 0x0102, 0x0000};
    // Without the continuation bit, 0x0101 is parameter kind 1 with value 2, so no key is found.
    EXPECT_EQ(CParser::FindKey(plain.data(), plain.data() + plain.size(), 5), 0u);
}

// The str2 case gives the same slot twice: list kind 11 maps to slot 8 and comes first, so its
// "ab" wins over the literal "cd" of kind 8. In the 1234567 case the digits are 37 and 31623, and
// 37 * 32512 + 31623 is the number.
TEST_F(TextParserTest, TemplateExpansion) {
    struct Case {
        const char16_t *templ;
        Words params;  // parameter words of segment 9
        const char16_t *expansion;
    } cases[] = {
        {u"%num1% item[s]", {0x0101, 0x0101}, u"1[sing] item[s]"},
        {u"%num1% item[s]", {0x0101, 0x010C}, u"12[plur] item[s]"},
        {u"%NUM1%", {0x0101, 0x0105}, u"5[plur]"},
        {u"%num7%", {0x0101, 0x0105}, u""},
        {u"100%%", {}, u"100%"},
        {u"%str2%", {0x010B, 0x0003, u'a', u'b', 0x0001, 0x0001, 0x0108, u'c', u'd', 0x0001}, u"ab"},
        {u"%num1%", {0x0101, 0x0100}, u"0[plur]"},
        {u"%num1%", {0x0101, 0x0100 + 1000}, u"1[sep]000[plur]"},
        {u"%num1%", {0x0101, 0x8125, 0x7C87}, u"1[sep]234[sep]567[plur]"},  // 1234567
        {u"%num1", {0x0101, 0x0103}, u""},
        {u"a%num1%b%num2%c", {0x0101, 0x0101, 0x0101, 0x0102}, u"a1[sing]bc"},  // two kind 1: first used
        {u"%str1%", {0x0107, u'\\', u'[', 0x0001}, u"\\["},                      // escapes stay
        {u"<%str3%>", {0x010C, 0x0001}, u"<>"},
    };
    for (const Case &c : cases) {
        Words w = {0x0109};
        w.insert(w.end(), c.params.begin(), c.params.end());
        w.push_back(0);
        ASSERT_TRUE(IsValid(w)) << ::testing::PrintToString(w);
        EXPECT_EQ(Literal(Subst(w, 9, c.templ)), c.expansion) << ::testing::PrintToString(w);
    }
}

TEST_F(TextParserTest, InnermostStringsResolveFirst) {
    // 5 alone, then 5 with nested 7: collect gives 5 and 7 (the outer 5 waits).
    Words w = {0x0105, 0x0002, 0x0105, 0x010A, 0x0107, 0x0001, 0x0000};
    ASSERT_TRUE(IsValid(w));
    EXPECT_EQ(Collect(w), (std::vector<uint32_t>{5, 7}));

    std::vector<uint32_t> next;
    // Only the first 5 is replaced. The second still holds 7, so it is copied unchanged, and as
    // nothing inside it was replaced it is not requested either.
    Words afterFive = Subst(w, 5, u"five", &next);
    EXPECT_TRUE(next.empty());
    EXPECT_EQ(afterFive, (Words{0x0003, u'f', u'i', u'v', u'e', 0x0001, 0x0002, 0x0105, 0x010A, 0x0107, 0x0001,
                                0x0000}));
    EXPECT_TRUE(IsValid(afterFive));

    // Replacing 7 leaves only literal text inside the outer 5, which makes it ready in this pass.
    Words afterSeven = Subst(afterFive, 7, u"seven", &next);
    EXPECT_EQ(next, (std::vector<uint32_t>{5}));  // the outer one is wanted now
    EXPECT_TRUE(IsValid(afterSeven));

    // The separator word 0x0002 in front of the outer segment goes away with it, so two literals
    // now stand side by side.
    Words done = Subst(afterSeven, 5, u"<%str1%>", &next);
    EXPECT_TRUE(next.empty());
    EXPECT_EQ(done, (Words{0x0003, u'f', u'i', u'v', u'e', 0x0001, 0x0003, u'<', u's', u'e', u'v', u'e', u'n', u'>',
                           0x0001, 0x0000}));
    EXPECT_TRUE(Collect(done).empty());
}

TEST_F(TextParserTest, TemplateControlCharactersCannotBreakTheString) {
    Words w = {0x0109, 0x0000};
    // Copied unchanged, 0x0001 would end the literal early. The string is split in two because the
    // hex escape would otherwise take the following b as one more digit.
    Words out = Subst(w, 9, u"a\x0001" u"b\tc");
    EXPECT_TRUE(IsValid(out));
    EXPECT_EQ(Literal(out), u"a\x001A" u"b\x001A" u"c");
}

// Random words: quiet validation never crashes and agrees with a second
// reading; whatever it accepts the other walks accept too.
TEST_F(TextParserTest, FuzzRandomWords) {
    // A fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    const char16_t pool[] = {0, 1, 2, 3, 4, 9, 10, u'a', 0x100, 0x101, 0x105, 0x107, 0x10A, 0x10D, 0x10F,
                             0x110, 0x7FFF, 0x8100, 0x8104, 0x8908, 0xFFFF, 0x08FF};
    int valid = 0;
    for (int round = 0; round < 20000; ++round) {
        Words w(1 + rng() % 12);
        // Three words in four come from the pool of structural values; fully random words would
        // seldom form a valid string.
        for (char16_t &word : w)
            word = (rng() % 4) ? pool[rng() % (sizeof(pool) / sizeof(pool[0]))] : char16_t(rng());
        const char16_t *end = Valid(w);
        ASSERT_TRUE(end == nullptr || end == w.data() + w.size());
        if (!end)
            continue;
        ++valid;
        // This walk and the two below run in strict mode, so if they disagreed with quiet
        // validation they would assert.
        Collect(w);
        CParser::FindKey(w.data(), w.data() + w.size(), 5);
        // When the first word is a one-word id, this picks the id of the first segment, so that
        // real replacements happen. Otherwise the walk may simply copy the string.
        Words s = Subst(w, w[0] >= 0x100 ? w[0] - 0x100 : 0, u"%str1%%num1%");
        EXPECT_TRUE(IsValid(s)) << ::testing::PrintToString(w);
    }
    // Guards against a run in which almost nothing was valid and the checks above were hardly
    // reached.
    EXPECT_GT(valid, 50);
}

}  // namespace
