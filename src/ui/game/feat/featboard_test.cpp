/*
 * Drives the feat board through its frame messages and checks which lists it asks for and which
 * child frames it builds. A test opens the board made in SetUp, feeds it lists through the peer,
 * then reads child codes, encoded texts, image indices and text styles back from the frame tree.
 * Requests() yields only what was sent since its previous call, so the order of calls within a
 * test matters. Tooltips are created directly from a FeatDetailCreate, with no pointer hovering
 * over an entry.
 */
#include "ui/game/feat/featboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frtip.h"
#include "engine/text/textapi.h"
#include "ui/game/gmcli.h"
#include "ui/game/testsupport/gmtestobserve.h"

namespace {

using Row = GmTestObserve::FeatRow;

// Joins four bytes, lowest first, by starting at the highest: bytes 148, 0, 0, 0 give 148. The
// record must hold at least index * 4 + 4 bytes.
uint32_t Word(const std::vector<uint8_t> &record, size_t index) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | record[index * 4 + size_t(i)];
    return v;
}

class FeatBoardTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The peer is made before the board and released after it, so it is there for the board's
        // whole life.
        peer = std::make_unique<GmTestObserve>();
        board = Make(FeatBoardProc, 0x20, {0, 0, 500, 600});
    }
    void TearDown() override {
        // The check keeps a board that is already gone from being destroyed twice.
        if (FrameIsValid(board))
            FrameDestroy(board);
        peer.reset();
        CtlTest::TearDown();
    }
    void Open(uint32_t agent, uint32_t index) {
        // Two words, the agent first and the board index second.
        const uint32_t record[2] = {agent, index};
        FrameSendMsg(board, UI_MSG_FEAT_BOARD_OPEN, record, nullptr);
    }
    // Feat list requests as {board, type}.
    std::vector<std::vector<uint32_t>> Requests() {
        // Words 1 and 2 of message 148 carry the board and the list type; other messages are
        // passed over.
        std::vector<std::vector<uint32_t>> out;
        for (const CharTestWire::Message &m : peer->Sent())
            if (m.id == 148)
                out.push_back({Word(m.record, 1), Word(m.record, 2)});
        return out;
    }
    FrameId Pages() { return FrameGetChild(board, FEAT_BOARD_CHILD_PAGES); }
    FrameId List(uint32_t type) {
        // The list sits three steps down: the tab's page frame is a view, the view holds the page,
        // and the page holds the list.
        const FrameId page = CtlViewGetPage(CtlPageGetPageFrame(Pages(), int32_t(type)));
        return FrameGetChild(page, FEAT_PAGE_CHILD_LIST);
    }
    static std::vector<int32_t> Codes(FrameId parent) {
        std::vector<int32_t> codes;
        // Siblings are walked in their frame order, so comparing the result checks order as well
        // as presence.
        for (FrameId c = FrameGetRelation(parent, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(parent, FRAME_RELATION_NEXT_CHILD, c))
            codes.push_back(FrameGetChildCode(c));
        return codes;
    }
    static std::u16string Coded(FrameId text) {
        TArray<char16_t> coded;
        FrameSendMsg(text, CTLTEXT_MSG_GET_TEXT, nullptr, &coded);
        // An array with no elements becomes an empty string without its pointer being read.
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    static uint32_t ImageIndex(FrameId image) {
        HFrameImageList list = nullptr;
        // 99 matches no expected index, so a call that leaves it untouched fails the comparison.
        uint32_t index = 99;
        CtlImageListGetImage(image, &list, &index);
        return index;
    }

    std::unique_ptr<GmTestObserve> peer;
    FrameId board = 0;
};

TEST_F(FeatBoardTest, ListsAreAskedAtOpenOnATabChangeAndEveryThirtySeconds) {
    EXPECT_TRUE(Requests().empty());
    Open(0, 2);
    EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{2, 0}}));
    // 29.5 seconds stay under the 30 of the refresh, and 0.6 more make 30.1, just past it.
    FrameTimersAdvance(29.5f);
    EXPECT_TRUE(Requests().empty());
    FrameTimersAdvance(0.6f);
    EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{2, 0}}));
    // Another tab: its list at once, and the timer starts again.
    FrameTimersAdvance(20);
    FrameSendMsg(Pages(), CTL_PAGE_MSG_SELECT, FrameMsgFromValue(2), nullptr);
    const FrameMsgNotify tab{Pages(), FEAT_BOARD_CHILD_PAGES, CTL_PAGE_NOTIFY_SELECTED, 2, 0};
    Send(board, FRAME_MSG_CHILD_NOTIFY, &tab);
    // The old interval had run 20 seconds. Had it gone on, the 29.5 seconds that follow would
    // reach 49.5 and bring a request; silence until 30.1 shows the restart.
    EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{2, 2}}));
    FrameTimersAdvance(29.5f);
    EXPECT_TRUE(Requests().empty());
    FrameTimersAdvance(0.6f);
    EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{2, 2}}));
    // A complete list under a minute old is answered by the client.
    ASSERT_TRUE(peer->FeatList(2, 2, {Row{0}}));
    FrameTimersAdvance(30.1f);
    EXPECT_TRUE(Requests().empty());
    // No request went out, yet the page is filled with the row the client already held.
    EXPECT_EQ(Codes(List(2)), (std::vector<int32_t>{0}));
}

TEST_F(FeatBoardTest, PlacesShowIconsOrNumbersWithTheirTextStylesAndEvenRowsABand) {
    Open(0, 4);
    // The fourth row has score 55 and a zero detail flag, which is why place 3 alone expects no
    // tooltip below.
    ASSERT_TRUE(peer->FeatList(4, 0, {Row{0}, Row{1}, Row{2}, Row{3, 55, 0}, Row{4}}));
    // Lists of another board, or of a tab no one asked for, change nothing here.
    ASSERT_TRUE(peer->FeatList(5, 0, {Row{0}}));
    ASSERT_TRUE(peer->FeatList(4, 1, {Row{0}, Row{1}}));
    const FrameId list = List(0);
    ASSERT_EQ(Codes(list), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Codes(List(1)), (std::vector<int32_t>{0, 1}));  // filled by its own announcement
    Update();
    struct Case {
        int32_t place;
        int32_t icon;  // -1: the place as text
        int32_t textStyle;
        bool band;
        bool tooltip;
    } cases[] = {{0, 0, 8, true, true},
                 {1, 1, 7, false, true},
                 {2, 2, 7, true, true},
                 {3, -1, 0, false, false},
                 {4, -1, 0, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.place);
        const FrameId entry = FrameGetChild(list, c.place);
        const FrameId icon = FrameGetChild(entry, FEAT_ENTRY_CHILD_ICON);
        const FrameId place = FrameGetChild(entry, FEAT_ENTRY_CHILD_PLACE);
        if (c.icon >= 0) {
            ASSERT_TRUE(icon);
            EXPECT_EQ(ImageIndex(icon), uint32_t(c.icon));
            EXPECT_FALSE(place);
        } else {
            EXPECT_FALSE(icon);
            // Places count from 0 but are shown from 1: place 3 reads as 4.
            EXPECT_EQ(Coded(place), std::u16string(TextEncode(FEAT_TEXT_PLACE, TEXT_PARAM_NUM1, uint32_t(c.place + 1),
                                                              TEXT_PARAM_NONE)));
            EXPECT_EQ(FrameLookup(place)->textStyle, c.textStyle);
        }
        EXPECT_EQ(FrameLookup(FrameGetChild(entry, FEAT_ENTRY_CHILD_SCORE))->textStyle, c.textStyle);
        EXPECT_EQ(FrameLookup(FrameGetChild(entry, FEAT_ENTRY_CHILD_LABEL))->textStyle, c.textStyle);
        EXPECT_EQ(!Quads(entry, 0).empty(), c.band);
        EXPECT_EQ(FrameHasTooltip(entry) != 0, c.tooltip);
    }
    EXPECT_EQ(Coded(FrameGetChild(FrameGetChild(list, 3), FEAT_ENTRY_CHILD_SCORE)),
              std::u16string(TextEncode(FEAT_TEXT_SCORE, TEXT_PARAM_NUM1, 55u, TEXT_PARAM_NONE)));
    // Entries lay out as a row: icon column, place, score, then the label.
    const FrameRect score = FrameGetFrameRect(FrameGetChild(FrameGetChild(list, 3), FEAT_ENTRY_CHILD_SCORE));
    const FrameRect label = FrameGetFrameRect(FrameGetChild(FrameGetChild(list, 3), FEAT_ENTRY_CHILD_LABEL));
    // Widths and distances are compared, not positions, so the entry's insets and its place in the
    // list don't matter.
    EXPECT_FLOAT_EQ(score.x1 - score.x0, 90);
    EXPECT_FLOAT_EQ(label.x0 - score.x1, 4);
}

TEST_F(FeatBoardTest, HostileBoardsAreIgnoredAndTheTitleNamesOnlyALiveAgent) {
    // 13 is the first index past the last board and 0xFFFFFFFF the largest value; 12, opened next,
    // is the highest board accepted.
    Open(0, 13);
    Open(7, 0xFFFFFFFF);
    EXPECT_TRUE(Requests().empty());
    Open(12345, 12);  // no such agent: the title stays
    EXPECT_EQ(Requests(), (std::vector<std::vector<uint32_t>>{{12, 0}}));
    // A list for the board 13 is not the board shown.
    ASSERT_TRUE(peer->FeatList(13, 0, {Row{0}}));
    EXPECT_TRUE(Codes(List(0)).empty());
    // A label that is no coded text shows empty.
    ASSERT_TRUE(peer->FeatList(12, 0, {Row{0, 1, 1, u"plain"}}));
    EXPECT_EQ(Coded(FrameGetChild(FrameGetChild(List(0), 0), FEAT_ENTRY_CHILD_LABEL)), u"");
}

TEST_F(FeatBoardTest, TheTooltipShowsTheMedalAndAtMostEightNamesWithBulletsBetween) {
    const std::vector<const char16_t *> eight = {u"Ana", u"Bo", u"Cy", u"Di", u"Ed", u"Flo", u"Gus", u"Hal"};
    Open(0, 1);
    // Place 5 lies past the medal strip's four cells and so must show the last one, index 3.
    ASSERT_TRUE(peer->FeatList(1, 0, {Row{0, 1, 1, {}, {u"Solo"}}, Row{5, 1, 1, {}, eight}}));
    struct Case {
        uint32_t place;
        uint32_t medal;
        size_t names;
    } cases[] = {{0, 0, 1}, {5, 3, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.place);
        const FeatDetailCreate create{1, 0, c.place};
        const FrameId tip = Make(FeatDetailProc, 0, {0, 0, 300, 200}, reinterpret_cast<uintptr_t>(&create));
        EXPECT_EQ(ImageIndex(FrameGetChild(tip, FEAT_DETAIL_CHILD_MEDAL)), c.medal);
        size_t names = 0, bullets = 0;
        for (int32_t n = 1; n <= 9; ++n) {  // codes 3-11 names, 12-19 bullets
            // The loop runs one past the limit to catch a ninth name. Bullets count from the
            // second name, since 10 + 1 would be code 11, the ninth name's.
            names += FrameGetChild(tip, FEAT_DETAIL_CODE_NAME + n) != 0;
            bullets += n > 1 && FrameGetChild(tip, FEAT_DETAIL_CODE_BULLET + n) != 0;
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(bullets, c.names - 1);
        EXPECT_NE(FrameGetChild(tip, FEAT_DETAIL_CHILD_PLACE), 0u);
        FrameDestroy(tip);
    }
    // A name count past eight, as a server could send it: eight names shown.
    auto *hostile = const_cast<FeatEntry *>(MissionCliFeatGetEntry(1, 0, 5));
    ASSERT_NE(hostile, nullptr);
    // Only the count is changed, in the client's own entry: it now claims 40 names while the list
    // was sent with eight.
    hostile->stringCount = 40;
    const FeatDetailCreate create{1, 0, 5};
    const FrameId tip = Make(FeatDetailProc, 0, {0, 0, 300, 200}, reinterpret_cast<uintptr_t>(&create));
    // The eighth name has code 10; code 11 would be a ninth.
    EXPECT_TRUE(FrameGetChild(tip, FEAT_DETAIL_CODE_NAME + 8));
    EXPECT_FALSE(FrameGetChild(tip, FEAT_DETAIL_CODE_NAME + 9));
    // The measured tooltip: a text column of at least 224 units plus 68.
    const FrameSize size = FrameGetPreferredSize(tip, 1000, 1000);
    // 292 is the narrowest width the tooltip measures, and 96 is the height of its medal.
    EXPECT_GE(size.w, 224 + 68);
    EXPECT_GE(size.h, 96);
    FrameDestroy(tip);
    // An entry gone since: an empty tooltip.
    const FeatDetailCreate gone{1, 0, 9};
    // Place 9 was in neither row sent, so the lookup finds no entry.
    const FrameId empty = Make(FeatDetailProc, 0, {0, 0, 300, 200}, reinterpret_cast<uintptr_t>(&gone));
    EXPECT_TRUE(Codes(empty).empty() || !FrameGetChild(empty, FEAT_DETAIL_CHILD_MEDAL));
    FrameDestroy(empty);
}

}  // namespace
