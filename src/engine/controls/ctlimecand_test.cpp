#include "engine/controls/ctlimecand.h"

#include "base/os/osinput.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimereading.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextselectable.h"
#include "engine/controls/testsupport/ctleditfixture.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;

class CtlImeCandTest : public CtlEditTest {
protected:
    void SetUp() override {
        CtlEditTest::SetUp();
        edit = Edit(CTL_EDIT_STYLE_ENABLE_IME, {10, 300, 410, 330});
        FrameSetFocus(edit);
        ImeState(0, 1);
        OsInputReset();
        TakeImeOps();
    }
    void TearDown() override {
        OsInputReset();
        CtlEditTest::TearDown();
    }
    // A list of count candidates named "c<n>", the page from first.
    void List(bool open, uint32_t vertical, uint32_t count, uint32_t number, uint32_t selected, uint32_t first,
              uint32_t perPage) {
        const uint32_t onPage = std::min(perPage, count - first);
        std::vector<std::u16string> strings;
        for (uint32_t i = 0; i < onPage; ++i) {
            const std::string n = "c" + std::to_string(first + i);
            strings.emplace_back(n.begin(), n.end());
        }
        const uint32_t words[8] = {vertical, count, number, selected, first, perPage, onPage, 0};
        Candidates(open, words, strings);
    }
    FrameId Window() const { return FrameGetChild(edit, CTL_EDIT_CHILD_IME_CAND); }
    FrameId Child(int32_t code) const { return FrameGetChild(Window(), code); }
    // Per shown row: "<number>:<text>" with "*" when highlighted and "-"
    // when disabled.
    std::vector<std::string> Rows() const {
        std::vector<std::string> out;
        for (int32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
            const FrameId row = Child(code);
            if (!FrameIsShown(row))
                continue;
            CtlTextSelectableNumber number{};
            FrameSendMsg(row, CTL_TEXTSEL_MSG_GET_NUMBER, nullptr, &number);
            std::string line = std::to_string(number.number) + ":" +
                               CtlTestNarrow(CtlTestReadText(row, CtlTextSelectableGetText).c_str());
            int32_t selected = 0;
            FrameSendMsg(row, CTL_TEXTSEL_MSG_IS_SELECTED, nullptr, &selected);
            if (selected)
                line += "*";
            if (!FrameIsEnabled(row))
                line += "-";
            out.push_back(line);
        }
        return out;
    }
    std::string PageText() const {
        return CtlTestNarrow(CtlTestReadText(Child(CHILD_CANDIDATE_PAGE_TEXT), CtlTextGetDecodedText).c_str());
    }
    // "n" next, "p" previous, "s" scroll bar, "t" page text: shown ones;
    // upper case when enabled.
    std::string Side() const {
        std::string out;
        const std::pair<int32_t, char> sides[] = {{CHILD_CANDIDATE_NEXT, 'n'},
                                                  {CHILD_CANDIDATE_PREV, 'p'},
                                                  {CHILD_CANDIDATE_SCROLL, 's'},
                                                  {CHILD_CANDIDATE_PAGE_TEXT, 't'}};
        for (const auto &[code, letter] : sides) {
            if (FrameIsShown(Child(code)))
                out += FrameIsEnabled(Child(code)) ? char(letter - 32) : letter;
        }
        return out;
    }
    static std::vector<uint32_t> PostedKeys() {
        std::vector<uint32_t> keys;
        OsInputEvent e;
        while (OsInputGetEvent(&e)) {
            if (e.type == OS_INPUT_KEY_DOWN)
                keys.push_back(e.value);
        }
        return keys;
    }

    FrameId edit = 0;
};

TEST_F(CtlImeCandTest, HorizontalPagesNumberTheirRowsAndShowThePage) {
    List(true, 0, 25, 1, NONE, 9, 9);
    EXPECT_EQ(PageText(), "2/3");
    EXPECT_EQ(Side(), "T");
    const std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], "1:c9");
    EXPECT_EQ(rows[8], "9:c17");
    // A selection brings the page buttons, both enabled in the middle.
    List(false, 0, 25, 1, 10, 9, 9);
    EXPECT_EQ(Side(), "NPT");
    EXPECT_EQ(PageText(), "11/25");
    EXPECT_EQ(Rows()[1], "2:c10*");
    // The last page has fewer candidates: the rest of the rows stay, blank.
    List(false, 0, 25, 1, 20, 18, 9);
    EXPECT_EQ(Side(), "nPT");
    EXPECT_EQ(Rows().size(), 9u);
    EXPECT_EQ(Rows()[2], "3:c20*");
    EXPECT_EQ(Rows()[7], "8:-");
    // The selection on another page: no row is highlighted.
    List(false, 0, 25, 1, 3, 18, 9);
    for (const std::string &row : Rows())
        EXPECT_EQ(row.find('*'), std::string::npos) << row;
}

TEST_F(CtlImeCandTest, TheTenthRowIsNumberedZero) {
    List(true, 0, 10, 1, NONE, 0, 10);
    EXPECT_EQ(Rows().back(), "0:c9");
}

TEST_F(CtlImeCandTest, VerticalListsTradeButtonsForAScrollBar) {
    List(true, 0, 30, 1, 2, 0, 5);
    Update();
    EXPECT_EQ(Side(), "NpT");
    List(false, 1, 30, 1, 2, 0, 5);
    Update();
    EXPECT_EQ(Side(), "S");
    const FrameId bar = Child(CHILD_CANDIDATE_SCROLL);
    EXPECT_EQ(CtlScrollGetRange(bar).max, 29);
    EXPECT_EQ(CtlSendMsg72Get(bar), 5u);
    // Rows stack downward inside the window.
    const FrameRect first = FrameGetFrameRect(Child(CHILD_CANDIDATE_FIRST));
    const FrameRect second = FrameGetFrameRect(Child(CHILD_CANDIDATE_FIRST + 1));
    EXPECT_LE(second.y1, first.y0 + 0.01f);
    // One step down the bar selects the next candidate as the page's first.
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_STEP_UP, 0, 0);
    EXPECT_EQ(TakeImeOps(), (std::vector<std::string>{"4:0:1"}));
}

TEST_F(CtlImeCandTest, ClickingARowSelectsItAndClosesTheList) {
    List(true, 0, 25, 1, 9, 9, 9);
    FrameNotifyParent(Child(CHILD_CANDIDATE_FIRST + 3), CTL_TEXTSEL_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(TakeImeOps(), (std::vector<std::string>{"3:0:12", "2"}));
}

TEST_F(CtlImeCandTest, PageButtonsPressThePageKeys) {
    List(true, 0, 25, 1, 9, 9, 9);
    CtlSendMsg70(Child(CHILD_CANDIDATE_NEXT));
    CtlSendMsg70(Child(CHILD_CANDIDATE_PREV));
    EXPECT_EQ(PostedKeys(), (std::vector<uint32_t>{OS_KEY_PAGEDOWN, OS_KEY_PAGEUP}));
}

// A page of more rows than the window has no longer asserts: the window
// shows ten at a time and pages through the rest before the next page.
TEST_F(CtlImeCandTest, PagesOfMoreThanTenRowsAreShownTenAtATime) {
    List(true, 0, 30, 1, NONE, 0, 15);
    std::vector<std::string> rows = Rows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], "1:c0");
    EXPECT_EQ(rows[9], "0:c9");
    EXPECT_EQ(PageText(), "1/3");
    // The selection beyond the tenth row brings its rows into sight.
    List(false, 0, 30, 1, 12, 0, 15);
    rows = Rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "11:c10");
    EXPECT_EQ(rows[2], "13:c12*");
    EXPECT_EQ(Side(), "NPT");
    // A click takes the candidate of the row shown.
    FrameNotifyParent(Child(CHILD_CANDIDATE_FIRST + 4), CTL_TEXTSEL_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(TakeImeOps(), (std::vector<std::string>{"3:0:14", "2"}));
    // Back within the page first, then the input method's previous page.
    CtlSendMsg70(Child(CHILD_CANDIDATE_PREV));
    EXPECT_EQ(Rows().front(), "1:c0");
    EXPECT_TRUE(PostedKeys().empty());
    CtlSendMsg70(Child(CHILD_CANDIDATE_NEXT));
    EXPECT_EQ(Rows().front(), "11:c10");
    CtlSendMsg70(Child(CHILD_CANDIDATE_NEXT));
    EXPECT_EQ(PostedKeys(), (std::vector<uint32_t>{OS_KEY_PAGEDOWN}));
    // Paging back onto a long page shows its end.
    List(false, 0, 30, 1, NONE, 15, 15);
    CtlSendMsg70(Child(CHILD_CANDIDATE_PREV));
    EXPECT_EQ(PostedKeys(), (std::vector<uint32_t>{OS_KEY_PAGEUP}));
    List(false, 0, 30, 1, NONE, 0, 15);
    EXPECT_EQ(Rows().front(), "11:c10");
}

using CtlImeReadingTest = CtlEditTest;

TEST_F(CtlImeReadingTest, ReadingsMeasureByLayout) {
    const FrameId r = Make(CtlImeReadingProc, 0, {0, 0, 200, 200});
    const float font = FrameGetFontHeight(r);
    const FrameRect wide{0, 0, 1e6f, 1e6f};
    const float ka = FrameMeasureText(r, u"ka", 2, &wide, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                                      nullptr)
                         .w;
    const float hKa = FrameMeasureText(r, u"ka", 2, &wide, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                                       nullptr)
                          .h;
    const char16_t two[] = u"ka\0ka";
    FrameMsgImeReading rec{{0, 2, 1, 0}, two};
    FrameSendMsg(r, CTL_IME_READING_MSG_SET, &rec, nullptr);
    // Preferred sizes include the insets: 3 left and right, 2 below and above.
    FrameSize size = FrameGetPreferredSize(r, 1e6f, 1e6f);
    size = {size.w - 6, size.h - 4};
    // Four lines tall: two strings, two font heights and three gaps of 2.
    EXPECT_FLOAT_EQ(size.h, 2 * hKa + 2 * font + 6);
    EXPECT_FLOAT_EQ(size.w, std::max(ka, font));
    Update();
    EXPECT_EQ(Quads(r, CTL_LAYER_BOX).size(), 1u);  // the highlighted line
    rec.words[0] = 1;
    FrameSendMsg(r, CTL_IME_READING_MSG_SET, &rec, nullptr);
    size = FrameGetPreferredSize(r, 1e6f, 1e6f);
    size = {size.w - 6, size.h - 4};
    EXPECT_FLOAT_EQ(size.w, 2 * ka + 3);
    EXPECT_FLOAT_EQ(size.h, std::max(hKa, font));
    // More than twenty strings: the rest are ignored.
    std::u16string many;
    for (int i = 0; i < 25; ++i)
        many += u"x" + std::u16string(1, u'\0');
    FrameMsgImeReading lots{{0, 25, 0, 0}, many.c_str()};
    FrameSendMsg(r, CTL_IME_READING_MSG_SET, &lots, nullptr);
    size = FrameGetPreferredSize(r, 1e6f, 1e6f);
    size = {size.w - 6, size.h - 4};
    const float hX = FrameMeasureText(r, u"x", 1, &wide, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0,
                                      nullptr)
                         .h;
    EXPECT_FLOAT_EQ(size.h, 20 * hX + 19 * 2);
}

}  // namespace
