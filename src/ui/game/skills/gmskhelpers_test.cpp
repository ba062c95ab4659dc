/*
 * Runs the skill and text helpers against a client world set up by fixtures and compares whole
 * coded texts, numeric results, sent messages and log lines. The tests rewrite the one constant
 * record of SKILL and then call the helper with its id, so each test has to set the fields its
 * result depends on. GmSkillTest supplies the world and a log queue; one derived fixture adds a
 * wire that plays the server for levels, the other a controlled character with a foe, an ally and
 * a skill bar. Mission id, preferences and selection are shared state, set by the tests that need
 * them.
 */
#include "ui/game/skills/gmskhelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "agentview/avselect.h"
#include "base/rtl/testsupport/rtltestlog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charcliattrib.h"
#include "char/cli/charcliskill.h"
#include "char/cli/charclititle.h"
#include "char/cli/testsupport/charclitest.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "const/constattrib.h"
#include "const/consthero.h"
#include "const/constskill.h"
#include "engine/text/textapi.h"
#include "mission/cli/mscliapi.h"
#include "pref/prapi.h"
#include "ui/game/testsupport/gmtestkeys.h"

namespace {

constexpr uint32_t ME = 7;
constexpr uint32_t PLAYER = 3;
constexpr uint32_t FOE = 9;
constexpr uint32_t ALLY = 10;
constexpr uint32_t SKILL = 12;

using Text = std::u16string;

// Returned as a string of its own, because a coded text is valid only until the text buffers are
// flushed.
Text Number(uint32_t n) {
    return TextEncode(GMSK_TEXT_NUMBER, TEXT_PARAM_NUM1, n, TEXT_PARAM_NONE);
}

// Appends opening tag, coded text and closing tag in that order. The comparison is on the whole
// string, so the helper has to join the pieces the same way.
Text Coloured(const Text &coded) {
    return TextConcatLiteral(TextConcatCoded(TextConcatLiteral(u"", u"<c=#8fff8f>"), coded.c_str()), u"</c>");
}

// The second element ends the literal. For 1.25 the result is the coded number 1 followed by the
// quarter character.
Text WithFraction(const Text &whole, char16_t fraction) {
    const char16_t literal[2] = {fraction, 0};
    return TextConcatLiteral(whole.c_str(), literal);
}

class GmSkillTest : public testing::Test {
protected:
    // The concise flag is cleared here because the description test sets it and leaves it set.
    void SetUp() override {
        log = LogQueueCreate(0);
        PrefSetFlag(GMSK_PREF_FLAG_CONCISE, 0);
    }
    // The report key goes back up for tests that end with it held down, as the target rules test
    // does.
    void TearDown() override {
        LogQueueDestroy(log);
        GmTestSetReportKey(false);
    }
    // Each call gets the same line buffer, since one test counts several messages from a single
    // queue.
    uint32_t LogCount(const std::u16string &part) { return RtlTestLogCount(log, &lines, part); }

    CharCliTestWorld world;
    HLogQueue log = nullptr;
    std::vector<std::u16string> lines;
};

// Forty characters stay for 4 seconds, and the empty text still gets 1 second rather than none.
TEST(GmTextTest, DisplaySecondsAndItemTypeTexts) {
    EXPECT_FLOAT_EQ(GmTextGetDisplaySeconds(u""), 1.0f);
    EXPECT_FLOAT_EQ(GmTextGetDisplaySeconds(u"0123456789012345678901234567890123456789"), 4.0f);
    struct Case {
        uint32_t type, flags, text;
    };
    // The flags matter as much as the type: type 2 has no text without flags, 8636 with 0x100000
    // and 8624 once 0x10000 is set as well. Type 99 has none for those two bits, yet 0x4000000
    // gives it one.
    const Case cases[] = {
        {2, 0, GMSK_TEXT_NONE}, {2, 0x100000, 8636}, {2, 0x110000, 8624}, {99, 0x4000000, 39906},
        {0, 0, 8629},           {19, 0x10000, 53717}, {12, 0x10000, GMSK_TEXT_NONE}, {24, 0x110000, 39661},
        {99, 0x110000, GMSK_TEXT_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GmItemTypeGetTextId(c.type, c.flags), c.text) << c.type << " " << std::hex << c.flags;
}

// A fraction rounds up to the next quarter: 0.1 is 0.4 quarters and still shows ¼. A whole part of
// 0 shows no digit, so 0.75 is the empty text plus ¾, and 0 is the empty text alone.
TEST_F(GmSkillTest, QuartersShowTheFractionCharacter) {
    const Text empty = TextEncodeId(GMSK_TEXT_EMPTY);
    EXPECT_EQ(Text(GmSkillFormatQuarters(0.75f)), WithFraction(empty, u'\u00be'));
    EXPECT_EQ(Text(GmSkillFormatQuarters(1.25f)), WithFraction(Number(1), u'\u00bc'));
    EXPECT_EQ(Text(GmSkillFormatQuarters(0.1f)), WithFraction(empty, u'\u00bc'));
    EXPECT_EQ(Text(GmSkillFormatQuarters(2.5f)), WithFraction(Number(2), u'\u00bd'));
    EXPECT_EQ(Text(GmSkillFormatQuarters(0)), empty);
    EXPECT_EQ(Text(GmSkillFormatQuarters(2.0f)), Number(2));
}

TEST_F(GmSkillTest, TypeTextsByTypeFlagsAndForm) {
    struct Case {
        uint32_t type, flags;
        bool longForm, concise;
        uint32_t text;
    };
    // Modifiers combine into one text id instead of being appended: touch alone gives 64891 for
    // type 4, touch with elite 64889. SKILLFLAG_TYPE_ALT turns 951 into 92312 for an elite of type
    // 6.
    const Case cases[] = {
        {4, SKILLFLAG_TOUCH, true, false, 948},  // concise off drops touch
        {4, SKILLFLAG_TOUCH, true, true, 64891},
        {4, SKILLFLAG_TOUCH | SKILLFLAG_ELITE, true, true, 64889},
        {4, SKILLFLAG_HALF_RANGE | SKILLFLAG_ELITE, true, true, 71977},
        {4, SKILLFLAG_HALF_RANGE | SKILLFLAG_ELITE, false, true, 948},  // the short form drops all three
        {7, SKILLFLAG_HALF_RANGE, true, true, 82819},
        {6, SKILLFLAG_ELITE, true, false, 951},
        {6, SKILLFLAG_ELITE | SKILLFLAG_TYPE_ALT, true, false, 92312},
        {17, 0, true, false, GMSK_TEXT_EMPTY},
        {29, 0, true, false, 51773},
    };
    for (const Case &c : cases) {
        world.Skill(SKILL).type = c.type;
        world.Skill(SKILL).flags = c.flags;
        EXPECT_EQ(GmSkillGetTypeTextId(SKILL, c.longForm, c.concise), c.text) << c.type << " " << c.flags;
    }
    // Type 29 has no type text in chapter-5 missions only.
    world.Skill(SKILL).type = 29;
    world.Skill(SKILL).flags = 0;
    // The skill record is the same for missions 5 and 6, so the differing results come from the
    // mission id alone.
    MissionCliContextGet()->missionId = 5;
    EXPECT_EQ(GmSkillGetTypeTextId(SKILL, true, false), GMSK_TEXT_EMPTY);
    MissionCliContextGet()->missionId = 6;
    EXPECT_EQ(GmSkillGetTypeTextId(SKILL, true, false), 51773u);
}

TEST_F(GmSkillTest, AttackAndGlobalTypeTexts) {
    struct Case {
        uint32_t type;
        uint8_t combo, profession, title;
        uint32_t compat, flags, text;
    };
    // For type 14 the combo state and attackCompat are matched together: 2 is accepted with combo
    // 0 but gives the placeholder with combo 1. Type 22 goes by profession and title instead.
    // TITLES, which the log prints as 48, stands for no title.
    const Case cases[] = {
        {14, 2, 0, TITLES, 8, SKILLFLAG_ELITE, 930},
        {14, 3, 0, TITLES, 185, 0, 919},
        {14, 0, 0, TITLES, 2, SKILLFLAG_HALF_RANGE | SKILLFLAG_ELITE, 71973},
        {14, 0, 0, TITLES, 64, SKILLFLAG_TOUCH, 71975},
        {14, 0, 0, TITLES, 255, 0, 911},
        {14, 0, 0, TITLES, 3, 0, GMSK_TEXT_PLACEHOLDER},
        {14, 1, 0, TITLES, 2, 0, GMSK_TEXT_PLACEHOLDER},
        {22, 0, 2, 40, 0, SKILLFLAG_ELITE, 73527},
        {22, 0, 8, TITLES, 0, 0, 934},
        {22, 0, 3, TITLES, 0, 0, GMSK_TEXT_PLACEHOLDER},
        {30, 0, 0, TITLES, 0, 0, GMSK_TEXT_PLACEHOLDER},
    };
    for (const Case &c : cases) {
        // All six fields come from the row, so nothing of the previous row can affect the choice.
        ConstSkill &s = world.Skill(SKILL);
        s.type = c.type;
        s.comboState = c.combo;
        s.profession = c.profession;
        s.title = c.title;
        s.attackCompat = c.compat;
        s.flags = c.flags;
        EXPECT_EQ(GmSkillGetTypeTextId(SKILL, true, true), c.text) << c.type << " " << c.compat;
    }
    // Four rows expect the placeholder and each accounts for one of these lines. The wording
    // depends on the case: combo 1 is reported with its combo state, combo 0 by its attackCompat
    // flags only.
    EXPECT_EQ(LogCount(u"provides combo state 1 and has attackCompat flags of 0x0002. (skill 12)"), 1u);
    EXPECT_EQ(LogCount(u"an attack skill with attackCompat flags of 0x0003. (skill 12)"), 1u);
    EXPECT_EQ(LogCount(u"associated with profession 3 and title 48. (skill 12)"), 1u);
    EXPECT_EQ(LogCount(u"There is no string to describe skill 12's type."), 1u);
}

TEST_F(GmSkillTest, DescriptionColoursOnlyNumbersThatDependOnTheAttribute) {
    ConstSkill &s = world.Skill(SKILL);
    s.type = 1;
    s.attribute = 3;
    s.title = TITLES;
    // Equal values at levels 0 and 15 make a number constant, so it is expected plain; value B
    // runs from 5 to 20 and is expected coloured. The duration is constant as well.
    s.valueA0 = s.valueA15 = 10;
    s.valueB0 = 5;
    s.valueB15 = 20;
    s.duration0 = s.duration15 = 3;
    s.descId = 5000;
    s.conciseDescId = 5001;
    const Text source = TextEncode(878, TEXT_PARAM_CODED1, TextEncodeId(ConstAttribGetNameId(3)), TEXT_PARAM_NONE);
    // Builds the text from the inside out: the three numbers go into the description, which then
    // goes into layout 876 between the type text 34036 and the attribute source.
    auto expected = [&](uint32_t body, const Text &second) {
        const Text first = Number(10), third = Number(3);
        const Text coded = TextEncode(body, TEXT_PARAM_CODED1, first.c_str(), TEXT_PARAM_CODED1 + 1, second.c_str(),
                                      TEXT_PARAM_CODED3, third.c_str(), TEXT_PARAM_NONE);
        return Text(TextEncode(876, TEXT_PARAM_CODED1, TextEncodeId(34036), TEXT_PARAM_CODED1 + 1, coded.c_str(),
                               TEXT_PARAM_CODED3, source.c_str(), TEXT_PARAM_NONE));
    };
    // Levels 0..12: 5 + 15 x 12 / 15 = 17.
    const Text range = TextEncode(859, TEXT_PARAM_NUM1, 5, TEXT_PARAM_NUM1 + 1, 17, TEXT_PARAM_NONE);
    EXPECT_EQ(Text(GmSkillGetDescription(SKILL)), expected(5000, Coloured(range)));
    // The flag switches the body from descId to conciseDescId. A single level gives one number, 17
    // at level 12, where the range gave 5 and 17.
    PrefSetFlag(GMSK_PREF_FLAG_CONCISE, 1);
    EXPECT_EQ(Text(GmSkillGetDescriptionAtLevel(SKILL, 12)), expected(5001, Coloured(Number(17))));

    // No type text: the short layout; no attribute: the empty source.
    s.type = 17;
    s.attribute = CHAR_ATTRIBS;
    // Value B is still coloured without an attribute, because the colour depends on its two end
    // values. At level 0 it is 5 + 15 x 0 / 15 = 5.
    const Text body = TextEncode(5001, TEXT_PARAM_CODED1, Number(10).c_str(), TEXT_PARAM_CODED1 + 1,
                                 Coloured(Number(5)).c_str(), TEXT_PARAM_CODED3, Number(3).c_str(), TEXT_PARAM_NONE);
    EXPECT_EQ(Text(GmSkillGetDescriptionAtLevel(SKILL, 0)),
              Text(TextEncode(877, TEXT_PARAM_CODED1, body.c_str(), TEXT_PARAM_CODED1 + 1, TextEncodeId(1),
                              TEXT_PARAM_NONE)));
    // A title skill spans levels 0..15 and names its title.
    s.title = 5;
    EXPECT_EQ(GmSkillGetDescriptionTopLevel(SKILL), 15u);
    // Only the title's source text is looked for, as a substring, because it is nested inside the
    // layout's coded text.
    const Text titled = GmSkillGetDescription(SKILL);
    const Text titleSource =
        TextEncode(97702, TEXT_PARAM_CODED1, TextEncodeId(ConstTitleGetClientData(5).nameId), TEXT_PARAM_NONE);
    EXPECT_NE(titled.find(titleSource.substr(0, titleSource.size())), Text::npos);
}

class GmSkillLevelTest : public GmSkillTest {
protected:
    // A failed assertion leaves this helper only: the test is marked as failed, but its caller
    // goes on.
    void Recv(uint32_t id, std::initializer_list<CharTestValue> values) {
        ASSERT_TRUE(wire.Send(CharTestRecv(id, values)));
    }
    CharTestWire wire;
};

TEST_F(GmSkillLevelTest, PowerLevelFromAttributeOrTitleTier) {
    world.EnterControlled(ME, PLAYER);
    ConstSkill &s = world.Skill(SKILL);
    s.attribute = 3;
    s.title = TITLES;
    EXPECT_EQ(GmSkillGetPowerLevel(SKILL, ME), 0u);  // no attributes yet
    CharCliAttribCreate(ME, 0, 0);
    // The level comes from the last argument, 11, and not from the 8 before it.
    CharCliAttribSetOne(ME, 3, 8, 11);
    EXPECT_EQ(GmSkillGetPowerLevel(SKILL, ME), 11u);
    // A negative level has to end at 0; read as unsigned, -2 would be a huge level.
    CharCliAttribSetOne(ME, 3, 0, uint32_t(-2));
    EXPECT_EQ(GmSkillGetPowerLevel(SKILL, ME), 0u);

    CharCliTitleInstall();
    // The attribute stays set at 3, so from here on the title has to take precedence over it.
    s.title = 5;
    EXPECT_EQ(GmSkillGetPowerLevel(SKILL, ME), 0u);  // no progress in the title
    struct Case {
        uint32_t tierFlags, rank, divisor, level;
    };
    // The divisor and the tier come from the server: ones that give no
    // level give 0, logged, instead of ending the game.
    for (Case c : {Case{0, 3, 10, 9}, Case{0, 10, 10, 15}, Case{0, 3, 0, 0}, Case{1, 3, 10, 0}}) {
        // Both messages are sent again for each row: flags and rank travel in the first, the
        // divisor in the second. Rank 3 gives level 9 and rank 10 gives 15, the top level.
        Recv(244, {4, c.tierFlags, c.rank, TextEncodeId(500)});
        Recv(247, {5, 1, 9, 4, 0, 0, 0, c.divisor, 0, u"name", u""});
        EXPECT_EQ(GmSkillGetPowerLevel(SKILL, ME), c.level) << c.rank << " " << c.divisor;
    }
    // One line each for divisor 0 and for the tier with flag 1. The earlier 0 for a title without
    // progress is not logged this way.
    EXPECT_EQ(LogCount(u"Title 5 gives skill 12 no level"), 2u);
}

TEST_F(GmSkillTest, AllowedOnMapBySealedDeck) {
    world.EnterControlled(ME, PLAYER);
    EXPECT_TRUE(GmSkillIsAllowedOnMap(0));
    ConstSkill &s = world.Skill(SKILL);
    s.flags = SKILLFLAG_ELITE;
    s.profession = 4;
    // The character has professions 2 and 0, so the elite of profession 4 belongs to neither.
    CharCliProfessionSet(ME, 2, 0, 0);
    MissionCliContextGet()->missionId = 796;
    PrefSetValue(GMSK_PREF_SEALED_SEED, 0);
    EXPECT_TRUE(GmSkillIsAllowedOnMap(SKILL));  // no deck
    PrefSetValue(GMSK_PREF_SEALED_SEED, 77);
    EXPECT_FALSE(GmSkillIsAllowedOnMap(SKILL));  // an elite of another profession
    // Seed and skill are unchanged, so the refusal above depends on the map too.
    MissionCliContextGet()->missionId = 722;
    EXPECT_TRUE(GmSkillIsAllowedOnMap(SKILL));
    // SetUp does not reset the seed, so it is put back here for later tests.
    PrefSetValue(GMSK_PREF_SEALED_SEED, 0);
}

class GmSkillUseTest : public GmSkillTest {
protected:
    void SetUp() override {
        GmSkillTest::SetUp();
        world.EnterControlled(ME, PLAYER);
        // Monster 4 is defined before the two agents enter, as both are of that class.
        CharCliMonsterSet(4, std::array<uint32_t, 5>{0, 0, 0, 0, 0}.data(), 1, 5, u"Gnarl");
        world.Enter(FOE, CHAR_CLASS_MONSTER_BASE + 4, 0x1234);
        world.Enter(ALLY, CHAR_CLASS_MONSTER_BASE + 4, 0);
        // Slot 0 holds the skill and slot 1 is empty, which the empty slot test relies on.
        const uint32_t skills[2] = {SKILL, 0};
        const uint32_t copies[2] = {0, 0};
        CharCliSkillbarSetBar(ME, 2, skills, 2, copies, 1);
        // Drops whatever the setup sent, so that a test sees its own messages only.
        world.TakeSent();
    }
    void TearDown() override {
        SelectSetTargets(0, 0);
        GmSkillTest::TearDown();
    }
};

TEST_F(GmSkillUseTest, TargetRulesAndMessages) {
    constexpr uint32_t NONE = 0;
    struct Case {
        const char *name;
        uint32_t skillType, targetKind, manual, automatic;
        uint32_t msgId, target, manualAfter;
    };
    // Kind 0 sends no target, even with an enemy selected. Kind 3 takes the player although an
    // automatic target exists, while kind 4 takes that automatic target and makes it the manual
    // one. When the rules find nothing, the manual target is sent as it is.
    const Case cases[] = {
        {"no target kind ignores the enemy", 1, 0, FOE, NONE, 77, 0, FOE},
        {"attack on the manual target", 14, 5, FOE, NONE, 46, FOE, FOE},
        {"self before the automatic target", 1, 3, FOE, ALLY, 77, ME, FOE},
        {"the automatic target becomes manual", 1, 4, FOE, ALLY, 77, ALLY, ALLY},
        {"nothing valid: the manual target", 1, 4, FOE, NONE, 77, FOE, FOE},
        {"nothing at all", 1, 4, NONE, NONE, 77, 0, NONE},
    };
    for (const Case &c : cases) {
        world.Skill(SKILL).type = c.skillType;
        world.Skill(SKILL).targetType = uint8_t(c.targetKind);
        // Set again for each row, because a use can change the manual target.
        SelectSetTargets(c.manual, c.automatic);
        // An empty slot answers 0 as well, so the sent words below are what proves the use.
        EXPECT_EQ(GmSkillUse(ME, 0), 0u) << c.name;
        EXPECT_EQ(world.TakeSent(), (std::vector<CharTestWords>{{c.msgId, SKILL, 0, c.target, 0}})) << c.name;
        EXPECT_EQ(AvSelectGetManualTarget(), c.manualAfter) << c.name;
        // Closes the use before the next row uses the same skill.
        CharCliSkillPendingDone(ME, SKILL, 0);
    }
    // The report key is passed on.
    GmTestSetReportKey(true);
    world.Skill(SKILL).targetType = 0;
    GmSkillUse(ME, 0);
    // The last word carries the report key, 1 here and 0 in the rows above.
    EXPECT_EQ(world.TakeSent(), (std::vector<CharTestWords>{{77, SKILL, 0, 0, 1}}));
}

TEST_F(GmSkillUseTest, EmptySlotOrNoControlledCharacterSendsNothing) {
    EXPECT_EQ(GmSkillUse(ME, 1), 0u);
    EXPECT_TRUE(world.TakeSent().empty());
    // A skill key before the server names the controlled character.
    world.Leave(ME);
    // Agent 0 is what a caller has while no character is controlled; the use is logged and
    // dropped.
    EXPECT_EQ(GmSkillUse(0, 0), 0u);
    EXPECT_TRUE(world.TakeSent().empty());
    EXPECT_EQ(LogCount(u"no controlled character yet"), 1u);
}

}  // namespace
