/*
 * Drives the name creator as a player and a parent window would, and reads the outcome from its
 * child controls. Each test opens a creator for a type and a territory, which together decide the
 * modes on offer, then types or picks a mode through helpers that also send the child's
 * notification. Results are compared as coded texts, image indices, edit marks and notification
 * codes. The edit marks come from a spy procedure that shares one global vector with the tests,
 * cleared after each of them.
 */
#include "ui/uinamecreator.h"

#include <string>
#include <vector>

#include "engine/controls/ctldef.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"

namespace {

// The marks the edit box was last given.
std::vector<uint32_t> s_marks;

// Sits on top of the edit box's own procedure, copies the marks while the message is being handled
// and passes everything on, so the edit box still behaves normally.
int32_t MarksSpyProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == CTL_EDIT_MSG_SET_MARKS) {
        const auto *marks = static_cast<const CtlEditMarks *>(msg);
        s_marks.assign(marks->values, marks->values + marks->count);
    }
    return FrameDefProc(hdr, msg, out);
}

// Fixture with the helpers for opening a creator, acting on it and reading its children.
class UiNameCreatorTest : public CtlTest {
protected:
    // The territory and the recorded marks outlive a single test, so both are reset before the
    // base fixture is torn down.
    void TearDown() override {
        GcApiTestSetAccountTerritory(0);
        s_marks.clear();
        TextFlushBuffers();
        CtlTest::TearDown();
    }
    // The territory has to be set before the frame is made, because the creator reads it once,
    // while it is being created.
    FrameId Open(uint32_t type, uint32_t territory) {
        GcApiTestSetAccountTerritory(territory);
        const FrameId id = Make(UiNameCreatorProc, 0x300, {0, 0, 400, 560}, type, 7);
        // The spy is added after creation, so s_marks holds nothing from the creator's first
        // validation.
        FramePushClass(FrameGetChild(id, CHILD_EDIT), MarksSpyProc, 0);
        return id;
    }
    // Shown rule rows, by rule check, in child order.
    static std::vector<int32_t> Rows(FrameId id) {
        std::vector<int32_t> rows;
        for (FrameId c = FrameGetRelation(id, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(id, FRAME_RELATION_NEXT_CHILD, c)) {
            const int32_t code = FrameGetChildCode(c);
            if (code >= CHILD_RULES_CHECK_FIRST && code < CHILD_RULES_CHECK_TERM && FrameIsShown(c))
                rows.push_back(code - CHILD_RULES_CHECK_FIRST);
        }
        return rows;
    }
    // Reads the coded form, which can be compared with TextEncodeId or Num directly and does not
    // depend on the wording of the strings.
    static std::u16string Coded(FrameId text) {
        return CtlTestReadText(text, [](FrameId f, TArray<char16_t> *out) {
            FrameSendMsg(f, CTLTEXT_MSG_GET_TEXT, nullptr, out);
        });
    }
    static std::u16string Summary(FrameId id) {
        return CtlTestReadText(FrameGetChild(id, CHILD_SUMMARY), CtlTextMlGetCodedText);
    }
    // Also finds hidden rows; a row that was never created gives 0.
    static FrameId Row(FrameId id, uint32_t check) {
        return FrameGetChild(id, int32_t(check) + CHILD_RULES_CHECK_FIRST);
    }
    static std::u16string RowText(FrameId id, uint32_t check) {
        return Coded(FrameGetChild(Row(id, check), UI_NAME_RULE_CHILD_TEXT));
    }
    static uint32_t RowImage(FrameId id, uint32_t check) {
        // Starts at the "none" index, so a row without an image matches neither the passed nor the
        // failed one.
        uint32_t index = CTLIMAGELIST_NONE;
        CtlImageListGetImage(FrameGetChild(Row(id, check), UI_NAME_RULE_CHILD_ICON), nullptr, &index);
        return index;
    }
    // The player types: the edit box changes and tells its parent.
    static void Type(FrameId id, const char16_t *text) {
        const FrameId edit = FrameGetChild(id, CHILD_EDIT);
        CtlEditSetText(edit, text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }
    // The player picks item index of the mode list.
    static void Choose(FrameId id, int32_t index) {
        const FrameId list = FrameGetChild(id, CHILD_MODE_LIST);
        FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, reinterpret_cast<const void *>(intptr_t(index)), nullptr);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, index, 0);
    }
    static uint32_t IsValid(FrameId id) {
        // Starts at 7, so a query that nobody answers cannot be mistaken for 0 or 1.
        uint32_t valid = 7;
        FrameSendMsg(id, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
        return valid;
    }
    static std::u16string Num(uint32_t textId, uint32_t value) {
        return TextEncode(textId, TEXT_PARAM_NUM1, value, TEXT_PARAM_NONE);
    }
};

// Switches between two modes and back to show that rows are hidden and reused, not destroyed, and
// that their order follows the rule table whatever order they were created in.
TEST_F(UiNameCreatorTest, ModeZeroToModeTwoHidesChecksThreeAndFiveAndShowsFour) {
    const FrameId id = Open(NAME_CREATOR_CHARACTER, 5);  // territory 5 offers modes 0 and 2
    EXPECT_TRUE(FrameIsShown(FrameGetChild(id, CHILD_MODE_LIST)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(id, CHILD_MODE_LABEL)));
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(id, CHILD_MODE_LIST)), 2u);
    // Mode 0 (flags 0x77): rows in the order of the flag groups, no help.
    EXPECT_EQ(Rows(id), (std::vector<int32_t>{0, 1, 3, 5, 2}));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(id, CHILD_MODE_HELP)));
    EXPECT_EQ(RowText(id, 3), std::u16string(TextEncodeId(18430)));

    Choose(id, 1);  // mode 2, flags 0x3B
    // Row 4 is created only now, after row 2, yet has to stand before it.
    EXPECT_EQ(Rows(id), (std::vector<int32_t>{0, 1, 4, 2}));
    // Rows 3 and 5 must still exist, merely hidden, so that mode 0 can bring them back.
    EXPECT_TRUE(Row(id, 3) && !FrameIsShown(Row(id, 3)));
    EXPECT_TRUE(Row(id, 5) && !FrameIsShown(Row(id, 5)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(id, CHILD_MODE_HELP)));
    // The help id is 1174 plus the mode, here 1174 + 2.
    EXPECT_EQ(Coded(FrameGetChild(id, CHILD_MODE_HELP)), std::u16string(TextEncodeId(1176)));
    // Empty: not too long, too short, no refused character.
    EXPECT_EQ(RowText(id, 0), Num(1180, 19));
    EXPECT_EQ(RowText(id, 1), Num(1181, 3));
    // Check 2 fails with 1197 in mode 2, and the passing text is the next id.
    EXPECT_EQ(RowText(id, 2), std::u16string(TextEncodeId(1198)));

    // Back to mode 0: the same rows come back in the groups' order.
    Choose(id, 0);
    EXPECT_EQ(Rows(id), (std::vector<int32_t>{0, 1, 3, 5, 2}));
    EXPECT_FALSE(FrameIsShown(Row(id, 4)));
    // The reused rows must take the limits of the new mode: 16 and 4 in place of 19 and 3.
    EXPECT_EQ(RowText(id, 0), Num(1180, 16));
    EXPECT_EQ(RowText(id, 1), Num(1181, 4));
    // Each choice told the parent once.
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{6, 6}));
}

TEST_F(UiNameCreatorTest, OneModeHidesTheListAndItsLabel) {
    // Territories 0 and 2 offer one mode each; 9 lies past the table and must behave like 0.
    for (uint32_t territory : {0u, 2u, 9u}) {
        const FrameId id = Open(NAME_CREATOR_CHARACTER, territory);
        EXPECT_FALSE(FrameIsShown(FrameGetChild(id, CHILD_MODE_LIST))) << territory;
        EXPECT_FALSE(FrameIsShown(FrameGetChild(id, CHILD_MODE_LABEL))) << territory;
        // The hidden list still holds its one item, from which the creator takes the mode.
        EXPECT_EQ(CtlDropListGetItemData(FrameGetChild(id, CHILD_MODE_LIST), 0), uint32_t(NAME_MODE_ENGLISH));
        EXPECT_EQ(Rows(id), (std::vector<int32_t>{0, 1, 4, 2})) << territory;
        FrameDestroy(id);
    }
    EXPECT_TRUE(TakeCodes().empty());  // creation validates without telling the parent
}

// Runs names through one mode and checks that summary, row icons and verdict agree with each other
// after each change.
TEST_F(UiNameCreatorTest, ValidationDrivesSummaryRowsAndValidity) {
    const FrameId id = Open(NAME_CREATOR_CHARACTER, 0);  // mode 2: 3 to 19 units, two words
    EXPECT_EQ(IsValid(id), 0u);
    // An empty name leaves all 19 units free and fails on the minimum length.
    EXPECT_EQ(Summary(id), Num(1171, 19));
    EXPECT_EQ(RowImage(id, 0), UI_NAME_RULE_IMAGE_PASSED);
    EXPECT_EQ(RowImage(id, 1), UI_NAME_RULE_IMAGE_FAILED);
    EXPECT_EQ(RowText(id, 1), Num(1181, 3));

    struct Case {
        const char16_t *text;
        uint32_t valid;
        std::u16string summary;
        uint32_t passed[RULE_CHECKS];  // by check; 9: no row
    } cases[] = {
        {u"John Smith", 1, Num(1171, 9), {1, 1, 1, 9, 1, 9}},
        {u"John", 0, Num(1171, 15), {1, 1, 1, 9, 0, 9}},
        {u"Jo3n Smith", 0, Num(1171, 9), {1, 1, 0, 9, 1, 9}},
        {u"Abcdefghi Jklmnopqr", 1, std::u16string(TextEncodeId(1172)), {1, 1, 1, 9, 1, 9}},
        // Too long wins over everything else the summary could say.
        {u"Abcdefghij Klmnopqrs", 0, std::u16string(TextEncodeId(1173)), {0, 1, 1, 9, 1, 9}},
    };
    for (const Case &c : cases) {
        Type(id, c.text);
        EXPECT_EQ(IsValid(id), c.valid) << CtlTestNarrow(c.text);
        EXPECT_EQ(Summary(id), c.summary) << CtlTestNarrow(c.text);
        for (uint32_t check = 0; check < RULE_CHECKS; ++check) {
            if (c.passed[check] == 9)
                continue;
            EXPECT_EQ(RowImage(id, check), c.passed[check] ? UI_NAME_RULE_IMAGE_PASSED : UI_NAME_RULE_IMAGE_FAILED)
                << CtlTestNarrow(c.text) << " check " << check;
            // The passing id must be the failing id plus one, for every check that has a row in
            // this mode.
            const uint32_t failing = UiNameRuleGetTextId(NAME_CREATOR_CHARACTER, check, NAME_MODE_ENGLISH, 0);
            EXPECT_EQ(UiNameRuleGetTextId(NAME_CREATOR_CHARACTER, check, NAME_MODE_ENGLISH, c.passed[check]),
                      failing + c.passed[check]);
        }
    }
    // One notification per typed name; the validity queries in between add none.
    EXPECT_EQ(TakeCodes(), std::vector<int32_t>(std::size(cases), 6));
    // The last case was too long, so row 0 still shows its failing text at this point.
    EXPECT_EQ(RowText(id, 0), Num(1179, 19));  // failed: the failing text
    Type(id, u"John Smith");
    EXPECT_EQ(RowText(id, 0), Num(1180, 19));  // passed: the next id
}

// Marks follow the position in the edit box, both for a refused character and for text beyond what
// validation reads.
TEST_F(UiNameCreatorTest, RefusedAndUnreadUnitsAreMarkedInTheEditBox) {
    const FrameId id = Open(NAME_CREATOR_CHARACTER, 0);
    Type(id, u"Jo3n Smith");
    // The digit is the third unit, so only index 2 is marked.
    EXPECT_EQ(s_marks, (std::vector<uint32_t>{0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    // 40 units: the name library reads 32 of them; the rest are marked too.
    const std::u16string longName = u"Abcdefghij Klmnopqrstuvwxyz Abcdefghijkl";
    ASSERT_EQ(longName.size(), 40u);
    Type(id, longName.c_str());
    ASSERT_EQ(s_marks.size(), 40u);
    // Being too long does not mark the units that were read: 0 to 31 stay clear, and 32 to 39 are
    // marked because the marked copy ends before them.
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(s_marks[i], i >= 32 ? 1u : 0u) << i;
    EXPECT_EQ(IsValid(id), 0u);
}

// Tags take their modes, limits, character text and edit style from their own branch; a guild name
// creator is opened afterwards for contrast.
TEST_F(UiNameCreatorTest, GuildTagsKeepFourRowsTheirLimitsAndNoHelp) {
    const FrameId id = Open(NAME_CREATOR_GUILD_TAG, 1);  // tags of territory 1: mode 4 only
    EXPECT_FALSE(FrameIsShown(FrameGetChild(id, CHILD_MODE_LIST)));
    EXPECT_EQ(Rows(id), (std::vector<int32_t>{0, 1, 5, 2}));
    // Mode 4 would have a help text for other creator types, so it is the type that hides it here.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(id, CHILD_MODE_HELP)));
    EXPECT_EQ(RowText(id, 0), Num(1180, 4));
    EXPECT_EQ(RowText(id, 1), Num(1181, 2));
    EXPECT_EQ(RowText(id, 2), std::u16string(TextEncodeId(1204)));
    // The tab stop bit is masked out, so the comparison holds whether or not it is set on the edit
    // box.
    EXPECT_EQ(FrameTestStyles(FrameGetChild(id, CHILD_EDIT), 0xFFFFFF & ~CTL_STYLE_TAB_STOP), 0x922300u);

    const FrameId names = Open(NAME_CREATOR_GUILD, 5);
    Choose(names, 1);  // guild names of mode 2: up to 31 units
    EXPECT_EQ(RowText(names, 0), Num(1180, 31));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(names, CHILD_MODE_HELP)));
    EXPECT_EQ(FrameTestStyles(FrameGetChild(names, CHILD_EDIT), 0xFFFFFF & ~CTL_STYLE_TAB_STOP), 0x92E300u);
}

// Covers the messages a parent sends: reading text and length, asking for validity, enabling and
// focusing.
TEST_F(UiNameCreatorTest, MessagesTextEnableAndFocus) {
    const FrameId id = Open(NAME_CREATOR_CHARACTER, 0);
    const FrameId edit = FrameGetChild(id, CHILD_EDIT);
    // Sends a real character message to the edit box, unlike Type, which raises the notification
    // by hand.
    Key(edit, FRAME_MSG_CHAR, u'a');  // typing reaches the parent through the validation
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{6}));
    Type(id, u"Mia Rose");
    char16_t buffer[6] = {};
    // Six units hold five characters and the terminator, so "Mia Rose" is cut to "Mia R".
    UiNameCreatorText get{6, buffer};
    FrameSendMsg(id, UI_NAME_CREATOR_MSG_GET_TEXT, &get, nullptr);
    EXPECT_EQ(std::u16string(buffer), u"Mia R");
    uint32_t length = 0;
    FrameSendMsg(id, UI_NAME_CREATOR_MSG_GET_TEXT_LENGTH, nullptr, &length);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(IsValid(id), 1u);
    // The direct call validates again and must agree with the stored verdict.
    EXPECT_EQ(UiNameCreatorValidate(id), 1u);

    FrameEnable(id, 0);
    // Codes 5 and 6 are the rows for checks 0 and 1. The mode list is hidden in this territory and
    // must be disabled all the same.
    for (int32_t code : {CHILD_MODE_LIST, CHILD_EDIT, CHILD_MODE_HELP, CHILD_SUMMARY, 5, 6})
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(id, code))) << code;
    FrameEnable(id, 1);
    EXPECT_TRUE(FrameIsEnabled(edit));

    FrameSetFocus(id);
    EXPECT_EQ(FrameGetFocus(), edit);
}

// Territory 5 starts in mode 0, so label and list are shown and the help is not; the rows
// therefore follow the summary directly.
TEST_F(UiNameCreatorTest, LayoutStacksFromTheTopWithShownRowsOnly) {
    const FrameId id = Open(NAME_CREATOR_CHARACTER, 5);
    Update();
    const float f = FrameGetFontHeight(id);
    const FrameRect label = FrameGetFrameRect(FrameGetChild(id, CHILD_MODE_LABEL));
    const FrameRect edit = FrameGetFrameRect(FrameGetChild(id, CHILD_EDIT));
    const FrameRect summary = FrameGetFrameRect(FrameGetChild(id, CHILD_SUMMARY));
    EXPECT_GT(label.y1, edit.y1);  // y grows upwards
    // Children fill the full width of the 400 wide frame.
    EXPECT_NEAR(edit.x1 - edit.x0, 400, 0.5f);
    EXPECT_NEAR(edit.y0 - summary.y1, f / 2, 0.5f);
    // Rows follow the summary, in child order, half a line apart.
    float above = summary.y0;
    for (int32_t check : Rows(id)) {
        const FrameRect row = FrameGetFrameRect(Row(id, uint32_t(check)));
        EXPECT_NEAR(above - row.y1, f / 2, 0.5f) << check;
        EXPECT_GT(row.y1 - row.y0, 0) << check;
        above = row.y0;
    }
    const FrameSize preferred = FrameGetPreferredSize(id, 400, 1000);
    EXPECT_GE(preferred.w, 250);
    // After the loop, above is the bottom of the last row, so 560 minus it is the height really
    // used. Comparing it with the preferred height keeps measuring and placing in step, gaps
    // included.
    EXPECT_NEAR(preferred.h, 560 - (above - 0), 1.0f);
}

}  // namespace
