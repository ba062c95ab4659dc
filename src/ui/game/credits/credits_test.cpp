/*
 * Drives the credits window and its categories through real frames on a clock moved by hand. The
 * fixture sets up time and text styles and offers helpers that build a category, hand it decoded
 * text and read back its child codes. The tests check the chapter lists, the layout in both modes,
 * the rolling speed and end, and the splitting of names into lines and columns. Rolling needs its
 * steps in order: advance the clock, then Tick.
 */
#include "ui/game/credits/credits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtltime.h"
#include "const/constcredits.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"

namespace {

// A list item of a fixed height, standing for a chapter's categories.
int32_t TallProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Answers its own measure, 100 by 800, so rolling distances come out in round numbers; other
    // messages take the default path.
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const auto *m = static_cast<const FrameMsgMeasure *>(msg);
        m->size[0] = 100;
        m->size[1] = 800;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class CreditsTest : public CtlTest {
protected:
    // The base fixture comes first. The clock is then switched to one the tests set and advance,
    // and styles 8 and 9 are among those defined because the heading labels select them on
    // creation.
    void SetUp() override {
        CtlTest::SetUp();
        TimeSetModeContext();
        TimeSetContext(uint64_t(1) << 40, 5000);
        for (int32_t style : {7, 8, 9})
            FrameDefineTextStyle(style, 0, 0, 0xFFFFFFFF, nullptr);
    }
    void TearDown() override {
        CtlTest::TearDown();
        TimeSetModeSystem();
    }
    // Lists codes in sibling order, so comparisons check the order of the children as well as
    // which exist.
    static std::vector<int32_t> Codes(FrameId parent) {
        std::vector<int32_t> codes;
        for (FrameId c = FrameGetRelation(parent, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(parent, FRAME_RELATION_NEXT_CHILD, c))
            codes.push_back(FrameGetChildCode(c));
        return codes;
    }
    static std::u16string Text(FrameId label) { return CtlTestReadText(label, CtlTextGetDecodedText); }
    // Sends the message a finished decode would bring, so names are known and no string lookup is
    // waited for.
    static void Decoded(FrameId category, int32_t param, const char16_t *text) {
        const FrameMsgText t{param, text};
        Send(category, FRAME_MSG_TEXT, &t);
    }
    // The entry's address is the create parameter, so the entry has to live until the frame is
    // made.
    FrameId Category(const CreditsEntry &entry) {
        return Make(CreditsCategoryProc, 0, {0, 0, 300, 400}, reinterpret_cast<uintptr_t>(&entry));
    }
    // CCredits reads the clock, not the 0.25 in the tick, so a tick without TimeAdvanceContext
    // moves nothing.
    static void Tick() {
        const FrameMsgTick tick{0.25f, 0.25f};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }
};

TEST_F(CreditsTest, EachChapterListsItsEntriesInBothModes) {
    const FrameId rolling = Make(CreditsProc, 0, {0, 0, 300, 300});
    const FrameId browse = Make(CreditsProc, CREDITS_STYLE_BROWSE, {0, 0, 300, 300});
    // In browse mode the items sit in the page inside the view, not directly under the view.
    const FrameId browseList = CtlViewGetPage(FrameGetChild(browse, CREDITS_CHILD_LIST));
    const FrameId chapters = FrameGetChild(browse, CREDITS_CHILD_CHAPTERS);
    ASSERT_EQ(CtlDropListGetCount(chapters), 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(CtlDropListGetItemData(chapters, i), i + 1);
    EXPECT_EQ(FrameGetChild(rolling, CREDITS_CHILD_CHAPTERS), 0u);
    // The codes chain from chapter to chapter: 1 + 41 = 42 begins chapter 3 and 42 + 85 = 127
    // begins chapter 4. The empty chapters come after a full one, so they show that old items are
    // removed.
    struct Case {
        uint32_t chapter;
        size_t count;
        int32_t firstCode;  // the advanced index of the first entry
    } cases[] = {{2, 41, 1}, {4, 83, 127}, {0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {3, 85, 42}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chapter);
        for (FrameId w : {rolling, browse})
            FrameSendMsg(w, CREDITS_MSG_SHOW_CHAPTER, FrameMsgFromValue(int32_t(c.chapter)), nullptr);
        for (FrameId list : {FrameGetChild(rolling, CREDITS_CHILD_LIST), browseList}) {
            const std::vector<int32_t> codes = Codes(list);
            ASSERT_EQ(codes.size(), c.count);
            if (c.count) {
                EXPECT_EQ(codes[0], c.firstCode);
            }
        }
        // Chapter 0 has no item in the drop list, so no selection is expected for it.
        if (c.chapter) {
            EXPECT_EQ(CtlDropListGetSelection(chapters), int32_t(c.chapter) - 1);
        }
    }
    // Choosing a chapter in the drop list shows it.
    Send(browse, FRAME_MSG_CHILD_NOTIFY,
         std::make_unique<FrameMsgNotify>(FrameMsgNotify{chapters, CREDITS_CHILD_CHAPTERS,
                                                         CTL_DROPLIST_NOTIFY_SELECTED, 1, 0}).get());
    // The notification carries index 1, whose item data is chapter 2 with its 41 entries; chapter
    // 3 was shown before it, so the count proves a change.
    EXPECT_EQ(Codes(browseList).size(), 41u);
}

TEST_F(CreditsTest, LayoutPlacesTheDropListAboveTheViewAndTheRollingListBelowTheWindow) {
    const FrameId browse = Make(CreditsProc, CREDITS_STYLE_BROWSE, {0, 0, 300, 300});
    FrameSendMsg(browse, CREDITS_MSG_SHOW_CHAPTER, FrameMsgFromValue(2), nullptr);
    const FrameId rolling = Make(CreditsProc, 0, {0, 0, 300, 300});
    const FrameId list = FrameGetChild(rolling, CREDITS_CHILD_LIST);
    CtlFrameListAddItem(list, 0, 1, TallProc, 0);
    Update();
    const FrameRect drop = FrameGetFrameRect(FrameGetChild(browse, CREDITS_CHILD_CHAPTERS));
    const FrameRect view = FrameGetFrameRect(FrameGetChild(browse, CREDITS_CHILD_LIST));
    const FrameRect window = FrameGetFrameRect(browse);
    EXPECT_FLOAT_EQ(drop.y1, window.y1);
    EXPECT_FLOAT_EQ(drop.x1 - drop.x0, 300);
    EXPECT_FLOAT_EQ(view.y1, drop.y0);
    EXPECT_FLOAT_EQ(view.y0, window.y0);
    const FrameRect placed = FrameGetFrameRect(list);
    EXPECT_FLOAT_EQ(placed.y1, FrameGetFrameRect(rolling).y0);  // just below the bottom edge
    EXPECT_FLOAT_EQ(placed.y1 - placed.y0, 800);
}

// At 16 units a second a list 800 units tall passes a window 300 units tall
// in (300 + 800) / 16 = 68.75 seconds; then the window removes itself.
TEST_F(CreditsTest, TheRollingListPassesAtSixteenUnitsASecondAndTheWindowGoes) {
    const FrameId rolling = Make(CreditsProc, 0, {0, 0, 300, 300});
    const FrameId list = FrameGetChild(rolling, CREDITS_CHILD_LIST);
    CtlFrameListAddItem(list, 0, 1, TallProc, 0);
    Update();
    // Lays out first, then maps the list's lower left corner into the window, so the reading
    // includes the offset set by the ticks.
    auto bottom = [&] {
        Update();
        return FrameMapPoint(list, {0, 0}, rolling).y;
    };
    EXPECT_FLOAT_EQ(bottom(), -800);
    TimeAdvanceContext(1000);
    Tick();
    EXPECT_FLOAT_EQ(bottom(), -800 + 16);
    // One second has passed, so 271 steps of 250 ms bring the total to 68750 ms, which is 1100
    // units: -800 + 1100 = 300.
    for (uint32_t ms = 1000; ms < 68750; ms += 250) {
        TimeAdvanceContext(250);
        Tick();
    }
    // The offset equals the limit here, and the window goes when it is exceeded, not when it is
    // met; one more millisecond adds 0.016 units and ends it.
    ASSERT_TRUE(FrameIsValid(rolling));
    EXPECT_FLOAT_EQ(bottom(), 300);  // the list's bottom at the window's top
    TimeAdvanceContext(1);
    Tick();
    EXPECT_FALSE(FrameIsValid(rolling));
}

TEST_F(CreditsTest, NamesBecomeCentredLinesAndPairsTwoColumns) {
    const CreditsEntry entry{2, 34088, 32430, 32433, 32434};
    const FrameId category = Category(entry);
    EXPECT_NE(FrameGetChild(category, CREDITS_CHILD_HEADING), 0u);
    EXPECT_NE(FrameGetChild(category, CREDITS_CHILD_SUBHEADING), 0u);
    Decoded(category, CREDITS_CODE_NAMES, u"Ann;Bo;Cy");
    Decoded(category, CREDITS_CODE_PAIRS, u"Lead;Dee;Art;Eve");
    // Heading and subheading take 0 and 1, the three names 2 to 4, and the four paired names the
    // codes from 0x1000003.
    EXPECT_EQ(Codes(category), (std::vector<int32_t>{0, 1, 2, 3, 4, 0x1000003, 0x1000004, 0x1000005, 0x1000006}));
    EXPECT_EQ(Text(FrameGetChild(category, 3)), u"Bo");
    Update();
    const float middle = FrameGetFrameRect(category).x0 + 150;
    for (int32_t code : {2, 3, 4}) {
        const FrameRect r = FrameGetFrameRect(FrameGetChild(category, code));
        EXPECT_NEAR((r.x0 + r.x1) / 2, middle, 0.5f) << code;
    }
    const FrameRect lead = FrameGetFrameRect(FrameGetChild(category, 0x1000003));
    const FrameRect dee = FrameGetFrameRect(FrameGetChild(category, 0x1000004));
    const FrameRect art = FrameGetFrameRect(FrameGetChild(category, 0x1000005));
    EXPECT_FLOAT_EQ(lead.x1, middle);
    EXPECT_FLOAT_EQ(dee.x0, middle);
    EXPECT_FLOAT_EQ(lead.y0, dee.y0);
    // Art is the third paired name and so the second of the left column, directly beneath Lead.
    EXPECT_FLOAT_EQ(art.y1, lead.y0);
    EXPECT_LT(lead.y1, FrameGetFrameRect(FrameGetChild(category, 4)).y0 + 0.01f);
    // A shorter text (a new language) removes the lines left over.
    Decoded(category, CREDITS_CODE_NAMES, u"Ann");
    Decoded(category, CREDITS_CODE_PAIRS, u"Lead;Dee");
    EXPECT_EQ(Codes(category), (std::vector<int32_t>{0, 1, 2, 0x1000003, 0x1000004}));
}

TEST_F(CreditsTest, ALonePairedNameWithoutNamesIsCentred) {
    const CreditsEntry lone{2, CREDITS_TEXT_NONE, 32430, CREDITS_TEXT_NONE, 32431};
    const FrameId category = Category(lone);
    EXPECT_EQ(Codes(category), (std::vector<int32_t>{1}));
    Decoded(category, CREDITS_CODE_PAIRS, u"Solo");
    EXPECT_EQ(Codes(category), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Text(FrameGetChild(category, 2)), u"Solo");
    // Two names are a pair again.
    Decoded(category, CREDITS_CODE_PAIRS, u"Solo;Duo");
    EXPECT_EQ(Codes(category), (std::vector<int32_t>{1, 2, 0x1000003, 0x1000004}));
    // A decoded text nobody asked for is logged and changes nothing.
    Decoded(category, 7, u"Stray");
    EXPECT_EQ(Codes(category).size(), 4u);
}

}  // namespace
