/*
 * Drives the info panel through its window procedure against a character list filled by hand. Each
 * test writes summaries into the login client's account data, opens the panel on a name and then
 * compares the coded texts, the visibility of the labels and the answers to the queries. Expected
 * texts are built from the same text ids and tables that the panel uses, so the tests do not
 * depend on any translated wording. The list is shared state and is emptied before and after each
 * test.
 */
#include "ui/char/uicharinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "char/chardata.h"
#include "const/constmission.h"
#include "const/programmer/constchar.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "net/cli/gcint.h"
#include "ui/char/charsummary.h"

namespace {

constexpr uint32_t MALE = 11;    // the grammatical suffix of texts
constexpr uint32_t FEMALE = 10;

// The defaults describe a male roleplaying character of campaign 2 at level 17 with one profession
// and no remembered place, so a test names just what differs.
struct Who {
    uint32_t profession = 1;
    uint32_t secondary = 0;
    uint32_t sex = 0;
    uint32_t chapter = 2;
    uint32_t pvp = 0;
    uint32_t level = 17;
    uint32_t map = 0;
    bool guildHall = false;
};

void List(const char16_t *name, const Who &who, int version = 0) {
    CharSummary s;
    // Slot 6 is the one from which the panel reads the sex; 1 there leads to the female suffix.
    s.appearance = CharCliAppearanceSlotEncode(3, who.profession) | CharCliAppearanceSlotEncode(6, who.sex);
    s.chapter = who.chapter;
    s.isPvp = who.pvp;
    s.level = who.level;
    s.map = who.map;
    s.profSecondary = who.secondary;
    // One non-zero word of the id is enough for the summary to count as having a guild hall.
    if (who.guildHall)
        s.guildHallId[1] = 77;
    // The record goes through the real writer, so the panel has to parse the same bytes as in use.
    std::vector<uint8_t> bytes;
    CharSummaryWrite(s, &bytes);
    if (version)
        bytes[0] = uint8_t(version);  // an older record: to be converted
    GcCharacter *c = GcAcctFindCharacter(name, true);
    // A fatal check in a helper leaves just the helper; the calling test goes on.
    ASSERT_NE(c, nullptr);
    ASSERT_LE(bytes.size(), sizeof(c->summary));
    c->summaryBytes = uint32_t(bytes.size());
    memcpy(c->summary, bytes.data(), bytes.size());
}

// Has the shape the text reader expects of its callback: it fetches the coded text, not the
// translated one.
void GetCoded(FrameId label, TArray<char16_t> *out) {
    FrameSendMsg(label, CTLTEXT_MSG_GET_TEXT, nullptr, out);
}

std::u16string WithSuffix(const char16_t *coded, uint32_t suffix) {
    return TextConcatId(coded, suffix);
}

class UiCharInfoTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        GcAcctClearCharacters();
        // The queue exists before any panel is opened, so lines logged during creation are caught
        // too.
        log = LogQueueCreate(0);
    }
    void TearDown() override {
        // A test may end without having opened a panel, and the panel must go while the base
        // fixture is still up.
        if (panel && FrameIsValid(panel))
            FrameDestroy(panel);
        GcAcctClearCharacters();
        LogQueueDestroy(log);
        TextFlushBuffers();
        CtlTest::TearDown();
    }
    FrameId Open(const char16_t *name) {
        // The name travels as the create parameter. The height of 300 is what the layout test
        // reckons with.
        panel = Make(UiCharInfoProc, 0, {0, 0, 300, 300}, reinterpret_cast<uintptr_t>(name), 14);
        return panel;
    }
    int32_t Ask(uint32_t msg) const {
        // A value no query should give, so an unanswered message shows up as 12345 and not as a
        // believable 0.
        int32_t value = 12345;
        FrameSendMsg(panel, msg, nullptr, &value);
        return value;
    }
    std::vector<int32_t> Answers() const {
        // The order in the expected lists is chapter, PvP, primary profession, secondary
        // profession, summary valid.
        return {Ask(UI_CHAR_INFO_MSG_GET_CHAPTER), Ask(UI_CHAR_INFO_MSG_GET_PVP),
                Ask(UI_CHAR_INFO_MSG_GET_PROF_PRIMARY), Ask(UI_CHAR_INFO_MSG_GET_PROF_SECONDARY),
                Ask(UI_CHAR_INFO_MSG_GET_SUMMARY_VALID)};
    }
    int32_t Select(const char16_t *name) const {
        // Stays -1 if the message is not handled, which differs from both shown (1) and refused
        // (0).
        int32_t shown = -1;
        FrameSendMsg(panel, UI_CHAR_INFO_MSG_SET_CHARACTER, name, &shown);
        return shown;
    }
    FrameId Label(int32_t code) const { return FrameGetChild(panel, code); }
    std::u16string Text(int32_t code) const { return CtlTestReadText(Label(code), GetCoded); }
    bool Shown(int32_t code) const { return FrameIsShown(Label(code)) != 0; }
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        int severity;
        // Reading empties the queue, so each call returns just the lines logged since the last
        // one.
        while (const char16_t *line = LogQueueRead(log, &severity))
            lines.push_back(CtlTestNarrow(line));
        return lines;
    }

    FrameId panel = 0;
    HLogQueue log = nullptr;
};

TEST_F(UiCharInfoTest, ARoleplayingCharacterShowsEveryLine) {
    Who who;
    who.profession = 3;
    who.secondary = 5;
    who.map = 28;
    List(u"Tamsin Vale", who);
    Open(u"Tamsin Vale");
    EXPECT_EQ(Answers(), (std::vector<int32_t>{2, 0, 3, 5, 1}));
    // The name is a literal without a suffix, unlike the other lines.
    EXPECT_EQ(Text(UI_CHAR_INFO_CHILD_NAME), std::u16string(TextEncode(8, TEXT_PARAM_STR1, u"Tamsin Vale", 0)));
    EXPECT_EQ(Text(UI_CHAR_INFO_CHILD_PROFESSIONS),
              WithSuffix(TextEncode(767, TEXT_PARAM_CODED1, TextEncodeId(ConstCharGetProfessionNameId(3)),
                                    TEXT_PARAM_CODED1 + 1, TextEncodeId(ConstCharGetProfessionNameId(5)), 0),
                         MALE));
    EXPECT_EQ(Text(UI_CHAR_INFO_CHILD_KIND), WithSuffix(TextEncodeId(456), MALE));
    EXPECT_EQ(Text(UI_CHAR_INFO_CHILD_CAMPAIGN), WithSuffix(TextEncodeId(ConstChapterGetLabelId(2)), MALE));
    EXPECT_EQ(Text(UI_CHAR_INFO_CHILD_LEVEL), WithSuffix(TextEncode(458, TEXT_PARAM_NUM1, 17u, 0), MALE));
    const char16_t *place = TextEncodeId(ConstMissionGetClientData(28).nameId);
    EXPECT_EQ(Text(UI_CHAR_INFO_CHILD_LOCATION), WithSuffix(TextEncode(455, TEXT_PARAM_CODED1, place, 0), MALE));
    // Every label but 5, the invalid note.
    for (int32_t code : {0, 1, 2, 3, 4, 6})
        EXPECT_TRUE(Shown(code)) << code;
    EXPECT_FALSE(Shown(UI_CHAR_INFO_CHILD_INVALID));
}

TEST_F(UiCharInfoTest, ASummaryToConvertShowsOnlyTheNameAndTheNote) {
    Who who;
    who.sex = 1;
    // Version 5 makes the reader ask for a conversion, which the panel treats as invalid.
    List(u"Oren Ashgrove", who, 5);
    Open(u"Oren Ashgrove");
    // The reset values, although the record itself names chapter 2 and profession 1.
    EXPECT_EQ(Answers(), (std::vector<int32_t>{-1, 0, 11, 11, 0}));
    EXPECT_TRUE(Shown(UI_CHAR_INFO_CHILD_NAME));
    EXPECT_TRUE(Shown(UI_CHAR_INFO_CHILD_INVALID));
    // The sex is still read from the older record, so the note takes the female suffix.
    EXPECT_EQ(Text(UI_CHAR_INFO_CHILD_INVALID), WithSuffix(TextEncodeId(460), FEMALE));
    for (int32_t code : {0, 1, 2, 4, 6})
        EXPECT_FALSE(Shown(code)) << code;
}

TEST_F(UiCharInfoTest, KindProfessionsAndPlaceFollowTheSummary) {
    Who pvp;
    pvp.pvp = 1;
    pvp.chapter = 0;
    pvp.profession = 6;
    List(u"Arena Bee", pvp);
    Who hall;
    hall.guildHall = true;
    // The map is set as well, to prove that the hall wins over it.
    hall.map = 28;
    // With no secondary profession either, this must give the text for none, id 3.
    hall.profession = 0;
    List(u"Hall Keeper", hall);
    Open(u"Arena Bee");
    EXPECT_EQ(Ask(UI_CHAR_INFO_MSG_GET_PVP), 1);
    EXPECT_EQ(Text(UI_CHAR_INFO_CHILD_KIND), WithSuffix(TextEncodeId(457), MALE));
    EXPECT_FALSE(Shown(UI_CHAR_INFO_CHILD_CAMPAIGN));
    EXPECT_EQ(Text(UI_CHAR_INFO_CHILD_PROFESSIONS), WithSuffix(TextEncodeId(ConstCharGetProfessionNameId(6)), MALE));

    EXPECT_EQ(Select(u"Hall Keeper"), 1);
    // The PvP character before it hid this label, so it has to come back.
    EXPECT_TRUE(Shown(UI_CHAR_INFO_CHILD_CAMPAIGN));
    EXPECT_EQ(Text(UI_CHAR_INFO_CHILD_LOCATION),
              WithSuffix(TextEncode(455, TEXT_PARAM_CODED1, TextEncodeId(511), 0), MALE));
    EXPECT_EQ(Text(UI_CHAR_INFO_CHILD_PROFESSIONS), WithSuffix(TextEncodeId(3), MALE));
}

TEST_F(UiCharInfoTest, ACharacterWithoutAPlaceDoesNotKeepThePreviousOne) {
    Who seen;
    seen.map = 28;
    List(u"Tamsin Vale", seen);
    List(u"Oren Ashgrove", Who{});
    Open(u"Tamsin Vale");
    // Without a text here first, the check for an empty one below would prove nothing.
    ASSERT_FALSE(Text(UI_CHAR_INFO_CHILD_LOCATION).empty());
    EXPECT_EQ(Select(u"Oren Ashgrove"), 1);
    EXPECT_TRUE(Text(UI_CHAR_INFO_CHILD_LOCATION).empty());
    EXPECT_FALSE(Shown(UI_CHAR_INFO_CHILD_LOCATION));
}

TEST_F(UiCharInfoTest, ACharacterNoLongerListedIsRefusedAndTheCardCountsAsGone) {
    List(u"Tamsin Vale", Who{});
    Open(u"Tamsin Vale");
    // Drops what was logged so far, so that the single line expected below belongs to the refusal.
    LogLines();
    // Deleted (or renamed) since the select screen built its cards.
    EXPECT_EQ(Select(u"Oren Ashgrove"), 0);
    // The refusal also resets the stored values, not just the labels.
    EXPECT_EQ(Answers(), (std::vector<int32_t>{-1, 0, 11, 11, 0}));
    for (int32_t code : {0, 1, 2, 3, 4, 5, 6})
        EXPECT_FALSE(Shown(code)) << code;
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no longer lists"), std::string::npos);
    // Shown again once a listed character is chosen.
    EXPECT_EQ(Select(u"Tamsin Vale"), 1);
    EXPECT_TRUE(Shown(UI_CHAR_INFO_CHILD_NAME));
    // A deleted character keeps its record until the list is read again.
    GcAcctFindCharacter(u"Tamsin Vale", false)->state = 3600;
    // The name still matches, so the non-zero state alone causes the refusal.
    EXPECT_EQ(Select(u"Tamsin Vale"), 0);
    EXPECT_FALSE(Shown(UI_CHAR_INFO_CHILD_NAME));
}

TEST_F(UiCharInfoTest, LabelsStackFromTheTopAndTheMeasureHasAFloor) {
    List(u"Tamsin Vale", Who{});
    Open(u"Tamsin Vale");
    Update();
    // Asked without a width limit.
    const FrameSize preferred = FrameGetPreferredSize(panel, 0, 0);
    EXPECT_GE(preferred.w, 256.0f);
    EXPECT_GE(preferred.h, 140.0f);
    FramePoint pos{};
    FrameSize size{}, parentSize{};
    FrameGetPlacement(Label(UI_CHAR_INFO_CHILD_NAME), &pos, &size, &parentSize, nullptr);
    // Vertical positions grow upward: the upper edge of the first label lies 15 below the panel's
    // 300.
    EXPECT_FLOAT_EQ(pos.y + size.h, 300.0f - 15.0f);
    float lastY = pos.y;
    // The location, code 2, is missing because this character has no map and the label is hidden.
    for (int32_t code : {4, 6, 0, 1}) {
        FrameGetPlacement(Label(code), &pos, &size, nullptr, nullptr);
        // The upper edge of each label must lie below the lower edge of the one before; 0.01
        // allows for rounding.
        EXPECT_LT(pos.y + size.h, lastY + 0.01f) << code;
        lastY = pos.y;
    }
}

}  // namespace
