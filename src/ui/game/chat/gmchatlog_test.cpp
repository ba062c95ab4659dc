// The chat log's text passes on typed text and its line items.
#include "ui/game/chat/gmchatlog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/accttemplate.h"
#include "base/rtl/rtlarray.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "ui/game/chat/gmchat.h"

namespace {

// Widens byte by byte, which is right for ASCII only; the callers pass nothing but decimal digits
// from std::to_string.
std::u16string U(const std::string &s) {
    return std::u16string(s.begin(), s.end());
}

// Builds a real skill template code at run time, so the expected strings follow the encoder
// instead of a pasted literal. The array's count includes the terminating zero, hence Count() - 1;
// keeping it would put a zero character inside the typed text.
std::u16string SkillCode() {
    AccountTemplateDataSkill data{};
    data.profPrimary = 1;
    data.profSecondary = 2;
    TArray<char16_t> code;
    AccountTemplateSkillToCode(data, &code);
    return std::u16string(code.Ptr(), code.Count() - 1);
}

// A value-initialized equipment template is enough: its code only has to be recognized as template
// type 1, which the pass test asserts before using it.
std::u16string EquipCode() {
    AccountTemplateDataEquip data{};
    TArray<char16_t> code;
    AccountTemplateEquipToCode(data, &code);
    return std::u16string(code.Ptr(), code.Count() - 1);
}

// The colour goes into the markup as a decimal number, not hex, and depends on the comm type of
// the line.
std::u16string Color(uint32_t commType) {
    uint32_t argb = 0;
    GmChatGetTextColor(commType, &argb);
    return U(std::to_string(argb));
}

// The anchor of a template link as pass 2 writes it.
std::u16string Anchor(uint32_t id, const std::u16string &disclaimer, const std::u16string &name, uint32_t commType) {
    const std::u16string n = U(std::to_string(id));
    // One link is three anchors with the same id: the opening bracket with the disclaimer, the
    // name, and the closing bracket. Only the name was typed by a player, so only it sits in a
    // counted quote: "Build" gives "<quote=5>Build".
    return u"<a=" + n + u" color=@Quest>[" + disclaimer + u"</a><a=" + n + u" color=" + Color(commType) +
           u"><quote=" + U(std::to_string(name.size())) + u">" + name + u"</a><a=" + n + u" color=@Quest>]</a>";
}

// Indexed by template type: 0 is a skill code, 1 an equipment code.
const std::u16string DISCLAIMERS[2] = {u"Skills: ", u"Gear: "};

// The order matters. Pass 1 turns each paragraph but the last into a counted quote and leaves a
// plain "<quote>" before the last one, which is the marker pass 2 then looks for.
void BothPasses(std::u16string *text, uint32_t commType, std::vector<ChatLogLink> *links) {
    GmChatLogLineQuoteParagraphs(text, commType);
    GmChatLogLineLinkTemplates(text, commType, DISCLAIMERS, 0, links);
}

TEST(GmChatLogPassTest, TypedTemplateCodesBecomeLinksAndTheRestIsQuotedByCount) {
    const std::u16string skill = SkillCode(), equip = EquipCode();
    // The table below relies on these types: they pick the disclaimer and are the last field of
    // each expected link.
    ASSERT_EQ(AccountTemplateCodeGetType(skill.c_str()), 0u);
    ASSERT_EQ(AccountTemplateCodeGetType(equip.c_str()), 1u);
    struct Case {
        const char *what;
        uint32_t commType;
        std::u16string in, out;
        std::vector<ChatLogLink> links;
    } cases[] = {
        {"six characters then a skill link", 0, u"Ann: <quote>abcdef[Build;" + skill + u"]",
         u"Ann: <quote=6>abcdef" + Anchor(2, DISCLAIMERS[0], u"Build", 0), {{2, skill, u"Build", 0}}},
        {"two links and a tail", 9, u"<quote>[A;" + equip + u"] and [B;" + skill + u"]!",
         u"<quote=0>" + Anchor(2, DISCLAIMERS[1], u"A", 9) + u"<quote=5> and " + Anchor(3, DISCLAIMERS[0], u"B", 9) +
             u"<quote=1>!",
         {{2, equip, u"A", 1}, {3, skill, u"B", 0}}},
        {"empty name ends it", 0, u"<quote>x[;" + skill + u"]", u"<quote=" + U(std::to_string(skill.size() + 4)) +
                                                                      u">x[;" + skill + u"]", {}},
        {"empty code ends it", 0, u"<quote>[A;]", u"<quote=4>[A;]", {}},
        {"no semicolon", 0, u"<quote>[A]", u"<quote=3>[A]", {}},
        {"not a code ends it after earlier links", 0, u"<quote>[A;" + skill + u"][B;zz]",
         u"<quote=0>" + Anchor(2, DISCLAIMERS[0], u"A", 0) + u"<quote=6>[B;zz]", {{2, skill, u"A", 0}}},
        {"no links in comm type 3", 3, u"<quote>[A;" + skill + u"]",
         u"<quote=" + U(std::to_string(skill.size() + 4)) + u">[A;" + skill + u"]", {}},
        {"no links in comm type 12", 12, u"<quote>hi", u"<quote=2>hi", {}},
        {"no marker: unchanged", 0, u"System [A;" + skill + u"]", u"System [A;" + skill + u"]", {}},
        {"paragraphs in comm type 11", 11, u"N: <quote>a<p>b", u"N: <quote=1>a<quote=1>b", {}},
        {"links only after the last paragraph", 11, u"<quote>[A;" + skill + u"]<p>[B;" + skill + u"]",
         u"<quote=" + U(std::to_string(skill.size() + 4)) + u">[A;" + skill + u"]<quote=0>" +
             Anchor(2, DISCLAIMERS[0], u"B", 11),
         {{2, skill, u"B", 0}}},
        {"paragraph marks elsewhere stay", 0, u"<quote>a<p>b", u"<quote=5>a<p>b", {}},
    };
    for (const Case &c : cases) {
        // In the expected counts, skill.size() + 4 covers the code plus four characters around it,
        // such as "[", "A", ";" and "]". Text before a link gets a quote even when empty, as
        // "<quote=0>", while nothing is written after a link that ends the line.
        std::u16string text = c.in;
        // Starts with a stale entry, so each case also checks that pass 2 empties the list, even
        // when the text has no marker or yields no link.
        std::vector<ChatLogLink> links{{9, u"old", u"old", 1}};
        BothPasses(&text, c.commType, &links);
        EXPECT_EQ(text, c.out) << c.what;
        EXPECT_EQ(links, c.links) << c.what;
    }
}

// Runs pass 1 alone to show what it hands to pass 2: finished paragraphs are already counted, and
// the last one still has its open marker.
TEST(GmChatLogPassTest, ParagraphsOfOneCharacterAreQuotedOneByOne) {
    std::u16string text = u"<quote>a<p>b";
    GmChatLogLineQuoteParagraphs(&text, 11);
    EXPECT_EQ(text, u"<quote=1>a<quote>b");
    text = u"<quote>a<p>";  // nothing after the last mark: no fresh marker
    GmChatLogLineQuoteParagraphs(&text, 11);
    EXPECT_EQ(text, u"<quote=1>a");
}

class GmChatLogTest : public CtlTest {
protected:
    // The world must exist before the log is made, and TearDown goes in reverse: the log frame is
    // destroyed while the world is still there.
    void SetUp() override {
        CtlTest::SetUp();
        world = std::make_unique<CharCliTestWorld>();
        world->SetMakesViews(false);
        log = Make(GmChatLogProc, 0, {0, 0, 400, 300});
    }
    void TearDown() override {
        FrameDestroy(log);
        world.reset();
        CtlTest::TearDown();
    }
    // Lines arrive by broadcast, not by a call on the log. The message is a local, so it is valid
    // only until the broadcast returns.
    void Line(uint32_t commType, const char16_t *coded) {
        const GmChatLogFromText m{commType, coded};
        FrameBroadcastMsg(GM_CHAT_LOG_MSG_TEXT, &m, nullptr);
    }
    std::unique_ptr<CharCliTestWorld> world;
    FrameId log = 0;
};

TEST_F(GmChatLogTest, The513thLineReusesTheOldestItemAtTheEndOfTheList) {
    // Taken before the dropped line, so the check holds whatever order a fresh log reports.
    const std::vector<int32_t> none = GmChatLogGetOrder(log);
    Line(GM_CHAT_LOG_COMM_NEVER, TextEncodeId(1));  // never logged
    EXPECT_EQ(GmChatLogGetOrder(log), none);
    // Fills slots 0 to 511 in order without reusing one. Every line has the same text, so only the
    // slot numbers can show which item moved.
    for (uint32_t i = 0; i < CHAT_LOG_SIZE; ++i)
        Line(0, TextEncodeId(1));
    std::vector<int32_t> order = GmChatLogGetOrder(log);
    ASSERT_EQ(order.size(), CHAT_LOG_SIZE);
    EXPECT_EQ(order.front(), 0);
    EXPECT_EQ(order.back(), int32_t(CHAT_LOG_SIZE - 1));
    Line(0, TextEncodeId(1));
    order = GmChatLogGetOrder(log);
    // Has to be an ASSERT, since front() and back() on an empty vector are undefined.
    ASSERT_EQ(order.size(), CHAT_LOG_SIZE);
    EXPECT_EQ(order.front(), 1);
    EXPECT_EQ(order.back(), 0);
}

}  // namespace
