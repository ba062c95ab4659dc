/*
 * Tests the match list in two ways: the free functions get hand-made records, and the list control
 * is driven by messages over a fake observe table. In the fixture tests a match must first be
 * published through the peer, because Add looks the key up in the client's table and sends the
 * list a pointer to that record. Results are read back through the collect message, the child
 * codes of the category page, the card's text and the notices the fixture records.
 */
#include "ui/game/observe/obgamelist.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtltime.h"
#include "const/constids.h"
#include "const/programmer/consttime.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/game/testsupport/gmtestobserve.h"

namespace {

using Game = GmTestObserve::Game;

// Builds a record without going through the observe table. Only teams == 2 names the second team,
// so 1 and 3 both leave that name null.
MissionObserveGame Record(uint32_t type, uint32_t sub, uint32_t teams = 2) {
    MissionObserveGame g{};
    g.key = 9;
    g.header[2] = type;
    g.header[3] = sub;
    g.teamCount = teams;
    g.teams[0].name = u"Red";
    g.teams[1].name = teams == 2 ? u"Blue" : nullptr;
    return g;
}

// Copies coded text so that comparisons go by content and not by pointer. Null becomes an empty
// string, so the two compare equal here.
std::u16string S(const char16_t *coded) {
    return coded ? std::u16string(coded) : std::u16string();
}

TEST(ObGameCategories, TypeAndSubTypeChooseTheCategory) {
    struct Case {
        uint32_t type, sub, category;
    } cases[] = {
        {0, 0, 10}, {0, 1, 0},  {0, 24, 0}, {0, 25, 12}, {0, 30, 12}, {0, 101, 12}, {0, 0xFFFFFFFF, 9},
        {0, 0xFFFFFFF7, 1},  // the 32-bit sum wraps to 1
        {1, 0, 7},  {2, 0, 3},  {3, 0, 4},  {4, 0, 5},   {5, 0, 8},   {6, 0, 9},    {7, 0, 6},
        {8, 0, 2},  {9, 0, 1},  {10, 0, 13}, {12, 0, 13},
    };
    // For type 0 the high sub-types show the wrap: 0xFFFFFFFF plus CATEGORY_MAPPED_TERM (10) gives
    // 9, and sub-type 0 gives 10 itself.
    for (const Case &c : cases) {
        EXPECT_EQ(ObGameGetCategory(Record(c.type, c.sub)), c.category) << c.type << "/" << c.sub;
    }
}

TEST(ObGameCategories, NamesComeFromEventsTypesOrANumber) {
    TextFlushBuffers();
    EXPECT_EQ(S(ObGameCategoryGetName(10, Record(0, 0))), S(TextEncode(2670, TEXT_PARAM_NUM1, 0u, TEXT_PARAM_NONE)));
    EXPECT_EQ(S(ObGameCategoryGetName(12, Record(0, 30))), S(TextEncode(2670, TEXT_PARAM_NUM1, 30u, TEXT_PARAM_NONE)));
    EXPECT_EQ(S(ObGameCategoryGetName(12, Record(0, 101))), S(TextEncodeId(ConstObserveGetEventName(101))));
    // Guards the check above: without a real name for event 101, it would pass by comparing two
    // encodings of no text.
    EXPECT_NE(ConstObserveGetEventName(101), CONST_TEXT_NONE);
    EXPECT_EQ(S(ObGameCategoryGetName(0, Record(0, 3))), S(TextEncodeId(2663)));
    EXPECT_EQ(S(ObGameCategoryGetName(7, Record(1, 0))), S(TextEncodeId(ConstObserveGetCategoryName(1))));
    // A type past the name table (server data) reads no table entry.
    EXPECT_EQ(S(ObGameCategoryGetName(13, Record(12, 0))), S(TextEncodeId(OB_TEXT_OTHER_TYPE)));
    // Collapsed states are kept for categories 0-8 only.
    EXPECT_EQ(ObGameCategoryGetPref(0), 27u);
    // Category 8 is the last one with a flag: 27 + 8 = 35.
    EXPECT_EQ(ObGameCategoryGetPref(8), 35u);
    // Compared with PREF_FLAGS and not OB_PREF_NONE, which ties the answer for no flag to the
    // preference module's own constant.
    for (uint32_t c : {9u, 10u, 13u})
        EXPECT_EQ(ObGameCategoryGetPref(c), PREF_FLAGS);
}

// With two teams the title joins both names, with one the missing opponent becomes text 834, and
// with three the title falls back to the generic text 3.
TEST(ObGameEntries, TitlesAndIcons) {
    TextFlushBuffers();
    const std::u16string red = S(TextEncode(8, TEXT_PARAM_STR1, u"Red", TEXT_PARAM_NONE));
    const std::u16string blue = S(TextEncode(8, TEXT_PARAM_STR1, u"Blue", TEXT_PARAM_NONE));
    EXPECT_EQ(S(ObGameEntryGetTitle(Record(1, 0, 2))),
              S(TextEncode(835, TEXT_PARAM_CODED1, red.c_str(), 11u, blue.c_str(), TEXT_PARAM_NONE)));
    EXPECT_EQ(S(ObGameEntryGetTitle(Record(1, 0, 1))),
              S(TextEncode(835, TEXT_PARAM_CODED1, red.c_str(), 11u, TextEncodeId(834), TEXT_PARAM_NONE)));
    EXPECT_EQ(S(ObGameEntryGetTitle(Record(1, 0, 3))), S(TextEncodeId(3)));
    // Sub-types 4 and 12 give the icon of the same number, while the others are remapped, for
    // example 1 to 22 and 13 to 29.
    struct Case {
        uint32_t sub, icon;
    } icons[] = {{1, 22}, {2, 23}, {3, 24}, {4, 4}, {12, 12}, {13, 29}, {14, 28}};
    for (const Case &c : icons)
        EXPECT_EQ(ObGameEntryGetIcon(Record(0, c.sub)), c.icon) << c.sub;
    MissionObserveGame far = Record(0, 30);
    far.header[0] = 5000;  // a mission past the table
    EXPECT_EQ(ObGameEntryGetIcon(far), OB_ICON_NONE);
}

TEST(ObGameCard, TimeAdvancesByWholeMinutesCounted) {
    struct Case {
        uint32_t passed, minutes, base;
    } cases[] = {
        {59999, 7, 1000},            // nothing yet
        {60000, 8, 61000},           // one minute
        {150000, 9, 121000},         // two minutes; the half minute stays counted
        {0xFFFFFFFF, 7 + 71582, 1000 + 71582u * 60000},
    };
    for (const Case &c : cases) {
        uint32_t minutes = 7, base = 1000;
        // In the last case the sum wraps to 999, below the base of 1000, so the elapsed time must
        // come from an unsigned difference. 0xFFFFFFFF ms holds 71582 whole minutes.
        ObGameCardAdvance(1000 + c.passed, &minutes, &base);
        EXPECT_EQ(minutes, c.minutes) << c.passed;
        EXPECT_EQ(base, c.base) << c.passed;
    }
    // Ticks of 30 s never lose the part of a minute already passed.
    uint32_t minutes = 0, base = 0;
    for (uint32_t t = 30000; t <= 300000; t += 30000)
        ObGameCardAdvance(t, &minutes, &base);
    // At 30000 the base stays at 0 and at 60000 it moves on by a minute, so ten ticks give 5.
    // Moving the base to the current time on every tick would leave the count at 0.
    EXPECT_EQ(minutes, 5u);
}

class ObGameListTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        peer = std::make_unique<GmTestObserve>();
        PrefInitialize();
    }
    // The list goes before the peer because it reads matches from the table the peer provides.
    void TearDown() override {
        if (list && FrameIsValid(list))
            FrameDestroy(list);
        peer.reset();
        CtlTest::TearDown();
    }
    FrameId Categories() { return CtlViewGetPage(FrameGetChild(list, OB_LIST_CHILD_VIEW)); }
    // Walks the category frames in child order, which is the order the tests expect to be sorted.
    // A category's child code is its category number.
    std::vector<int32_t> CategoryCodes() {
        std::vector<int32_t> codes;
        for (FrameId c = FrameGetRelation(Categories(), FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(Categories(), FRAME_RELATION_NEXT_CHILD, c))
            codes.push_back(FrameGetChildCode(c));
        return codes;
    }
    void Add(uint32_t key) { FrameSendMsg(list, OB_LIST_MSG_ADD, MissionCliObserveFindGame(key), nullptr); }
    std::vector<uint32_t> Keys(uint32_t kind) {
        std::vector<uint32_t> keys;
        const ObKeyCollect c{kind, &keys};
        FrameSendMsg(list, OB_LIST_MSG_COLLECT, &c, nullptr);
        return keys;
    }
    // The text pointer is null when nothing was written, hence the empty fallback.
    std::u16string CardTime() {
        TArray<char16_t> text;
        FrameSendMsg(FrameGetChild(FrameGetChild(list, OB_LIST_CHILD_CARD), OB_CARD_TIME), CTLTEXT_MSG_GET_TEXT,
                     nullptr, &text);
        return std::u16string(text.Ptr() ? text.Ptr() : u"");
    }

    std::unique_ptr<GmTestObserve> peer;
    // Zero until a test creates the list; TearDown then has nothing to destroy.
    FrameId list = 0;
};

TEST_F(ObGameListTest, MatchesGoIntoSortedCategoriesAndLeaveWithTheirLastMatch) {
    ASSERT_TRUE(peer->Publish({Game{1, 0, 5, 1, 0}, Game{2, 0, 3, 1, 0}, Game{3, 0, 1, 9, 0}, Game{4, 0, 2, 12, 0}}));
    list = Make(ObGameListProc, 0, {0, 0, 300, 600});
    for (uint32_t key : {1u, 2u, 3u, 4u})
        Add(key);
    EXPECT_TRUE(peer->Logged("unknown game type 12"));
    // Types 1, 9 and 12 map to categories 7, 1 and 13, so four matches make three categories,
    // ordered by number and not by arrival.
    EXPECT_EQ(CategoryCodes(), (std::vector<int32_t>{1, 7, 13}));
    // Within a category the most recently started match comes first.
    EXPECT_EQ(Keys(OB_COLLECT_ALL), (std::vector<uint32_t>{3, 2, 1, 4}));
    // Match 3 was alone in category 1, so the category frame must go with it.
    FrameSendMsg(list, OB_LIST_MSG_REMOVE, FrameMsgFromValue(3), nullptr);
    EXPECT_EQ(CategoryCodes(), (std::vector<int32_t>{7, 13}));

    // The default selection is the first entry of the first category.
    uint32_t key = 0;
    FrameSendMsg(list, OB_LIST_MSG_SELECT_DEFAULT, nullptr, &key);
    EXPECT_EQ(key, 2u);
    TakeNotices();
    // Removing the selected match clears the selection and says so.
    FrameSendMsg(list, OB_LIST_MSG_REMOVE, FrameMsgFromValue(2), nullptr);
    // Notices from the default selection were drained above, so these come from the removal. Code
    // 8 carries the selected key, and 0 means none; other notices may precede it, so only the last
    // is checked.
    const Notices heard = TakeNotices();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), (std::pair<int32_t, intptr_t>{8, 0}));
}

TEST_F(ObGameListTest, CollapsingACategoryStoresItsStateAndHidesItsKeys) {
    ASSERT_TRUE(peer->Publish({Game{1, 0, 5, 1, 0}, Game{2, 0, 3, 6, 0}}));
    list = Make(ObGameListProc, 0, {0, 0, 300, 600});
    Add(1);
    Add(2);
    const FrameId seven = CtlFrameListGetItemFrameId(Categories(), 7);
    const FrameId nine = CtlFrameListGetItemFrameId(Categories(), 9);
    for (const FrameId c : {seven, nine}) {
        // Stands in for the header's own notification that it was toggled. Both categories
        // collapse, but only 7 has a preference flag to store that in.
        const FrameMsgNotify n{FrameGetChild(c, OB_CATEGORY_CHILD_HEADER), OB_CATEGORY_CHILD_HEADER, 6, 0, 0};
        Send(c, FRAME_MSG_CHILD_NOTIFY, &n);
    }
    EXPECT_EQ(PrefGetFlag(ObGameCategoryGetPref(7)), 1u);
    EXPECT_EQ(Keys(OB_COLLECT_COLLAPSED), (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(Keys(OB_COLLECT_EXPANDED).empty());
    // A category without a stored state opens again when it comes back.
    FrameSendMsg(list, OB_LIST_MSG_REMOVE, FrameMsgFromValue(2), nullptr);
    Add(2);
    EXPECT_EQ(Keys(OB_COLLECT_EXPANDED), (std::vector<uint32_t>{2}));
    // Puts the flag back so the collapsed state set above is not left behind.
    PrefSetFlag(ObGameCategoryGetPref(7), 0);
}

// Uses the fake clock, so no real time passes. The match starts at 5 minutes, and the card must
// turn to 6 at exactly 60000 ms.
TEST_F(ObGameListTest, TheCardCountsWholeMinutesOnItsTimer) {
    ASSERT_TRUE(peer->Publish({Game{1, 0, 5, 1, 0}}));
    list = Make(ObGameListProc, 0, {0, 0, 300, 600});
    Add(1);
    uint32_t key = 0;
    FrameSendMsg(list, OB_LIST_MSG_SELECT_DEFAULT, nullptr, &key);
    ASSERT_EQ(key, 1u);
    // The formatter takes seconds, so minutes are multiplied by 60.
    auto shown = [](uint32_t minutes) {
        return std::u16string(TextEncode(829, TEXT_PARAM_CODED1, ConstTimeFormatElapsed(minutes * 60), TEXT_PARAM_NONE));
    };
    EXPECT_EQ(CardTime(), shown(5));
    const FrameId card = FrameGetChild(list, OB_LIST_CHILD_CARD);
    const FrameMsgTimer tick{0, 30};
    GmTestObserve::Advance(59999);
    Send(card, FRAME_MSG_TIMER, &tick);
    EXPECT_EQ(CardTime(), shown(5));
    GmTestObserve::Advance(1);
    Send(card, FRAME_MSG_TIMER, &tick);
    EXPECT_EQ(CardTime(), shown(6));
    // Neither 30 s step is a whole minute; the card reaches 7 only if the first tick keeps its
    // half minute for the second.
    GmTestObserve::Advance(30000);
    Send(card, FRAME_MSG_TIMER, &tick);
    GmTestObserve::Advance(30000);
    Send(card, FRAME_MSG_TIMER, &tick);
    EXPECT_EQ(CardTime(), shown(7));
}

}  // namespace
