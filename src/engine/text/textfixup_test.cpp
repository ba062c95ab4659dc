/*
 * Checks how TextApplyFixups turns template text with bracketed markers into display text, for
 * several languages. Each test passes a source string, a language and a sex through one fixture
 * helper, which runs the fix-ups in the calling thread's context and returns the finished words
 * for comparison. Since that context outlives a single call, the helper also checks that no span
 * is left behind in it. The tests cover a table of known results, the logging of unknown markers,
 * and the choice of words by sex.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/text/testsupport/texttestctx.h"
#include "engine/text/textapi.h"
#include "engine/text/textint.h"

namespace {

class TextFixupTest : public ::testing::Test {
protected:
    // The checks in here are non-fatal, so a failure is reported and the text is still returned
    // for the caller's own comparison.
    std::u16string Fix(const std::u16string &source, uint32_t language, uint32_t sex = 0) {
        TArray<char16_t> dest;
        TextApplyFixups(TextContextGet(), &dest, source.c_str(), language, sex);
        // The span array belongs to the context, not to the call, so leftovers would be carried
        // into the next conversion.
        EXPECT_EQ(TextContextGet()->m_spanArray.Count(), 0u);
        EXPECT_EQ(*dest.Top(), 0);
        // The count includes the final zero checked above; it is dropped so that results compare
        // equal to plain literals.
        return std::u16string(dest.Ptr(), dest.Count() - 1);
    }

    // gtest builds a new fixture for each test, so this is set up before every test body and torn
    // down after it.
    CTextTestContext ctx;
};

// The same marker can give different text by language: [sep] yields 12,345 in English but 1.234 in
// German. Korean pairs depend on the sound before them: U+C6B8 ends in a consonant and takes the
// first form, U+B098 ends in a vowel and takes the second, and ABC leaves it open, so both are
// written.
TEST_F(TextFixupTest, KnownTexts) {
    struct Case {
        uint32_t language;
        // Ends at the first zero word. Where a letter such as a follows a \x escape, the literal
        // is split, because the escape would otherwise take that letter as another hex digit.
        const char16_t *input;
        const char16_t *output;
    } cases[] = {
        {TEXT_LANGUAGE_ENGLISH, u"[an] apple", u"an apple"},
        {TEXT_LANGUAGE_ENGLISH, u"[an] 8-ball", u"an 8-ball"},
        {TEXT_LANGUAGE_ENGLISH, u"[an] pear", u"a pear"},
        {TEXT_LANGUAGE_ENGLISH, u"[an]", u"a(n)"},
        {TEXT_LANGUAGE_ENGLISH, u"[the] [proper]Orlind", u"Orlind"},
        {TEXT_LANGUAGE_ENGLISH, u"[the] sword", u"the sword"},
        {TEXT_LANGUAGE_ENGLISH, u"1[sing] item[s]", u"1 item"},
        {TEXT_LANGUAGE_ENGLISH, u"3[plur] item[s]", u"3 items"},
        {TEXT_LANGUAGE_ENGLISH, u"12[sep]345[plur]", u"12,345"},
        {TEXT_LANGUAGE_ENGLISH, u"[nosep]12[sep]345[plur]", u"12345"},
        {TEXT_LANGUAGE_ENGLISH, u"2[plur] mouse[\"mice\"]", u"2 mice"},
        {TEXT_LANGUAGE_ENGLISH, u"1[sing] mouse[pl:\"mice\"]", u"1 mouse"},
        {TEXT_LANGUAGE_GERMAN, u"1[sep]234[plur] Schwert[er]", u"1.234 Schwerter"},
        {TEXT_LANGUAGE_GERMAN, u"[ein] [f]Axt", u"eine Axt"},
        {TEXT_LANGUAGE_GERMAN, u"[dem] [pn]2[plur] Schwert[er]", u"den 2 Schwerter"},
        {TEXT_LANGUAGE_GERMAN, u"[der] [m]Hund", u"der Hund"},
        {TEXT_LANGUAGE_GERMAN, u"[ein] [proper][n]Orlind", u"das Orlind"},
        {TEXT_LANGUAGE_GERMAN, u"[ein] [u]Gold", u"Gold"},
        {TEXT_LANGUAGE_FRENCH, u"[le] [f]arme", u"l'arme"},
        {TEXT_LANGUAGE_FRENCH, u"[le] [f]\u00E9p\u00E9e", u"la \u00E9p\u00E9e"},
        {TEXT_LANGUAGE_FRENCH, u"[un] [f]hache", u"une hache"},
        {TEXT_LANGUAGE_FRENCH, u"[le] [pm]2[plur] chev[al]", u"les 2 chev"},
        {TEXT_LANGUAGE_FRENCH, u"2[plur] cheval[al]", u"2 chevaux"},
        {TEXT_LANGUAGE_ITALIAN, u"[il] [m]zaino", u"lo zaino"},
        {TEXT_LANGUAGE_ITALIAN, u"[un] [f]isola", u"un'isola"},
        {TEXT_LANGUAGE_ITALIAN, u"2[plur] libro[i]", u"2 libri"},
        {TEXT_LANGUAGE_ITALIAN, u"1[sing] libro[i]", u"1 libro"},
        {TEXT_LANGUAGE_ITALIAN, u"3[plur] fungo[hi]", u"3 funghi"},
        {TEXT_LANGUAGE_ITALIAN, u"[il] [pm]2[plur] libro[i]", u"i 2 libri"},
        {TEXT_LANGUAGE_SPANISH, u"[el] [f]espada", u"la espada"},
        {TEXT_LANGUAGE_SPANISH, u"[un] [pm]2[plur] libro[s]", u"unos 2 libros"},
        {TEXT_LANGUAGE_KOREAN, u"\uC11C\uC6B8[\uC740\uB294]", u"\uC11C\uC6B8\uC740"},
        {TEXT_LANGUAGE_KOREAN, u"\uBD80\uC0B0[\uC774\uAC00]", u"\uBD80\uC0B0\uC774"},
        {TEXT_LANGUAGE_KOREAN, u"3[\uC744\uB97C]", u"3\uC744"},
        {TEXT_LANGUAGE_KOREAN, u"ABC[\uACFC\uC640]", u"ABC\uACFC(\uC640)"},
        {TEXT_LANGUAGE_KOREAN, u"\uB098[\uC73C\uB85C\uB85C]", u"\uB098\uB85C"},
        {TEXT_LANGUAGE_ENGLISH, u"\\[sep]", u"[sep]"},
        {TEXT_LANGUAGE_ENGLISH, u"[lbracket]x[rbracket] a\\\\b", u"[x] a\\b"},
        {TEXT_LANGUAGE_ENGLISH, u"\x0003" u"a\x0001\x0003" u"b\x0001", u"ab"},
        {TEXT_LANGUAGE_ENGLISH, u"<b>x</b>[null]", u"<b>x</b>"},
        {7, u"3[plur] item[s]", u"3 items"},  // rows fall back to English
    };
    for (const Case &c : cases)
        EXPECT_EQ(Fix(c.input, c.language), c.output) << c.language;
}

TEST_F(TextFixupTest, UnknownFixupIsLoggedAndKept) {
    // Empties the log first, so that entry 0 below comes from this conversion.
    ctx.TakeLog();
    EXPECT_EQ(Fix(u"a [zz] b", TEXT_LANGUAGE_ENGLISH), u"a [zz] b");
    auto log = ctx.TakeLog();
    // Must be fatal: the next lines index entries 0 and 1.
    ASSERT_GE(log.size(), 2u);
    EXPECT_NE(log[0].find("Invalid text fixup [zz]"), std::string::npos);
    EXPECT_NE(log[1].find("in text string \"a [zz] b\""), std::string::npos);
    // A marker in the wrong position is unknown there.
    EXPECT_EQ(Fix(u"word[f]", TEXT_LANGUAGE_ENGLISH), u"word[f]");
}

// Without a forcing marker the sex argument decides: 0 keeps hero, 1 takes the bracketed heroine.
// A leading [female] or [male] overrides the argument.
TEST_F(TextFixupTest, SexWordsFollowSexAndForcingMarkers) {
    const std::u16string text = u"a brave hero[f:\"heroine\"]";
    EXPECT_EQ(Fix(text, TEXT_LANGUAGE_ENGLISH, 0), u"a brave hero");
    EXPECT_EQ(Fix(text, TEXT_LANGUAGE_ENGLISH, 1), u"a brave heroine");
    EXPECT_EQ(Fix(u"[female]" + text, TEXT_LANGUAGE_ENGLISH, 0), u"a brave heroine");
    EXPECT_EQ(Fix(u"[male]" + text, TEXT_LANGUAGE_ENGLISH, 1), u"a brave hero");
    // With both markers, the leading [male] holds, although the later [female] and the argument 1
    // both ask for heroine.
    EXPECT_EQ(Fix(u"[male][female]" + text, TEXT_LANGUAGE_ENGLISH, 1), u"a brave hero");
}

}  // namespace
