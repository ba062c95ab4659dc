/*
 * Tests for the multi-line mode of the edit control, run through real frames. Each test builds an
 * edit, sets or types text, sends keys, mouse messages or scroll bar notifications, and calls
 * Update before it reads layout or scroll state. Results are read from the cursor in the edit's
 * record, from the text, from the notify codes sent, and from the scroll bar child, whose position
 * serves as the number of the first visible line.
 */
#include "engine/controls/ctledit.h"

#include "engine/controls/ctlscroll.h"
#include "engine/controls/testsupport/ctleditfixture.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"

namespace {

constexpr uint32_t KEY_END = 23;
constexpr uint32_t KEY_HOME = 24;

class CtlEditMultiLineTest : public CtlEditTest {
protected:
    // An edit whose client holds three lines and a little more.
    FrameId ThreeLines(uint32_t styles = 0) {
        // The extra half line keeps a fourth line from fitting whole, so ten lines of text leave
        // 10 - 3 = 7 as the last possible first line.
        const float line = FrameGetTextStyleHeight(0);
        return Edit(CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_KEEP_SELECTION | styles,
                    {10, 10, 310, 10 + 8 + 3 * line + line / 2});
    }
    // "L0\nL1\n...": line i starts at 3 i.
    static std::u16string Numbered(int count) {
        // Each line is a letter, one digit and a break, which is what gives 3 i. That holds for
        // counts up to 10, as the digit is a single character.
        std::u16string out;
        for (int i = 0; i < count; ++i) {
            if (i)
                out += u'\n';
            out += u'L';
            out += char16_t(u'0' + i);
        }
        return out;
    }
    // Each key as one render follows it.
    void Keys(std::initializer_list<uint32_t> keys) {
        for (uint32_t k : keys) {
            Press(k);
            Update();
        }
    }
    // Reads the bar and not the edit, so it reflects a key or wheel move only after the Update
    // that follows it.
    static uint32_t FirstLine(FrameId f) { return CtlSendMsg73Get(FrameGetChild(f, CTL_EDIT_CHILD_SCROLL)); }
};

TEST_F(CtlEditMultiLineTest, TextThatFitsShowsEveryLineUnderABarThatCoversIt) {
    const FrameId f = Edit(CTL_EDIT_STYLE_MULTILINE, {10, 10, 310, 300});
    CtlEditSetText(f, u"a\nb\nc");
    Update();
    const FrameId bar = FrameGetChild(f, CTL_EDIT_CHILD_SCROLL);
    ASSERT_NE(bar, 0u);
    // With all the text in view the maximum is the last line's index, 2, and the thumb size of 3
    // spans all three lines.
    EXPECT_EQ(CtlScrollGetRange(bar).max, 2);
    EXPECT_EQ(CtlSendMsg72Get(bar), 3u);
    // The bar sits along the right edge.
    const FrameRect edit = FrameGetClientRect(f), b = FrameGetFrameRect(bar);
    EXPECT_NEAR(b.x1, edit.x1, 0.01f);
    EXPECT_EQ(Text(f), u"a\nb\nc");
}

TEST_F(CtlEditMultiLineTest, TheThumbPicksTheFirstLineUpToTheLastFullPage) {
    const FrameId f = ThreeLines();
    CtlEditSetText(f, Numbered(10).c_str());
    Update();
    const FrameId bar = FrameGetChild(f, CTL_EDIT_CHILD_SCROLL);
    // Once the text overflows, the maximum counts first lines instead: 10 lines less the 3 that
    // fit whole.
    EXPECT_EQ(CtlScrollGetRange(bar).max, 7);
    EXPECT_EQ(CtlSendMsg72Get(bar), 1u);
    struct Case {
        intptr_t asked;
        uint32_t first;
    } cases[] = {{4, 4}, {9, 7}, {0, 0}};
    for (const Case &c : cases) {
        // Sent in the bar's name, as if its thumb had been dragged. Asking for 9 is held at 7, so
        // the last page stays full.
        FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_GOTO, c.asked, 0);
        Update();
        EXPECT_EQ(FirstLine(f), c.first) << c.asked;
    }
    // The wheel and the bar's steps move one line.
    Mouse(f, FRAME_MSG_MOUSE_WHEEL, uint32_t(-120), {5, 5}, f);
    Update();
    EXPECT_EQ(FirstLine(f), 1u);
    // In this bar's terms STEP_DOWN leads back towards the first line, 1 to 0, and PAGE_UP leads
    // forward by the three whole lines, 0 to 3.
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_STEP_DOWN, 0, 0);
    Update();
    EXPECT_EQ(FirstLine(f), 0u);
    FrameNotifyParent(bar, CTL_SCROLL_NOTIFY_PAGE_UP, 0, 0);
    Update();
    EXPECT_EQ(FirstLine(f), 3u);
}

TEST_F(CtlEditMultiLineTest, LineKeysKeepTheColumnAndPagesMoveTheView) {
    const FrameId f = ThreeLines();
    FrameSetFocus(f);
    CtlEditSetText(f, Numbered(10).c_str());
    Update();
    struct Case {
        const char *name;
        uint32_t start;
        std::vector<uint32_t> keys;
        uint32_t cursor;
        uint32_t firstLine;
    } cases[] = {
        {"home then down stays at line starts", 4, {KEY_HOME, CTL_KEY_DOWN, CTL_KEY_DOWN}, 9, 1},
        {"end then down stays at line ends", 4, {KEY_END, CTL_KEY_DOWN}, 8, 0},
        {"down past the view scrolls one line", 7, {CTL_KEY_DOWN}, 9, 1},
        {"page down: the first hidden line comes first", 0, {CTL_KEY_PAGE_DOWN}, 10, 3},
        {"up on the first line at 0 does nothing", 0, {CTL_KEY_UP}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CtlEditSetText(f, Numbered(10).c_str());
        CtlEditSetSelection(f, c.start, c.start);
        Update();
        for (uint32_t k : c.keys) {
            Press(k);
            Update();
        }
        EXPECT_EQ(Rec(f)->m_cursor, c.cursor);
        EXPECT_EQ(Rec(f)->m_selection, c.cursor);
        EXPECT_EQ(FirstLine(f), c.firstLine);
    }
    // On the last line Down goes to the remembered column of that line;
    // setting the selection leaves the remembered column alone.
    CtlEditSetText(f, u"ab\ncd\nef");
    // Right moves the cursor from 1 to 2, the end of "ab", and that column is remembered. From 6,
    // Down then gives 8, the end of "ef", and two Ups give 5 and 2.
    CtlEditSetSelection(f, 1, 1);
    Update();
    Keys({CTL_KEY_RIGHT});
    CtlEditSetSelection(f, 6, 6);
    Update();
    Keys({CTL_KEY_DOWN});
    EXPECT_EQ(Rec(f)->m_cursor, 8u);
    Keys({CTL_KEY_UP, CTL_KEY_UP});
    EXPECT_EQ(Rec(f)->m_cursor, 2u);
}

TEST_F(CtlEditMultiLineTest, UpAndDownNeverLandInsideAPair) {
    const FrameId f = Edit(CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_KEEP_SELECTION, {10, 10, 310, 300});
    FrameSetFocus(f);
    const std::u16string pair = u"\xD83D\xDE00";
    const std::u16string text = pair + pair + pair + pair + u"\nabcdefgh";
    // The four pairs fill offsets 0 to 7 and the break is at 8, so the second line runs from 9 to
    // 17. The places between whole pairs are the even offsets up to 8.
    for (uint32_t at = 9; at <= 17; ++at) {
        CtlEditSetText(f, text.c_str());
        CtlEditSetSelection(f, at, at);
        Update();
        Press(CTL_KEY_UP);
        Update();
        EXPECT_EQ(Rec(f)->m_cursor % 2, 0u) << at;
        EXPECT_LE(Rec(f)->m_cursor, 8u) << at;
    }
}

TEST_F(CtlEditMultiLineTest, EnterTypesALineBreakUnlessRefused) {
    const FrameId f = ThreeLines();
    FrameSetFocus(f);
    Type(u"ab");
    // Drops the codes from typing "ab", so the comparison below sees just those of Enter and "c".
    // The break reports its text change before ENTER.
    TakeCodes();
    Press(CTL_KEY_ENTER);
    Type(u"c");
    EXPECT_EQ(Text(f), u"ab\nc");
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{CTL_EDIT_NOTIFY_TEXT, CTL_EDIT_NOTIFY_ENTER, CTL_EDIT_NOTIFY_TEXT}));
    const FrameId single = ThreeLines(CTL_EDIT_STYLE_NO_NEWLINE);
    FrameSetFocus(single);
    TakeCodes();
    Press(CTL_KEY_ENTER);
    EXPECT_EQ(Text(single), u"");
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{CTL_EDIT_NOTIFY_ENTER}));
}

TEST_F(CtlEditMultiLineTest, WithoutTheBarTheTextTakesTheWholeWidth) {
    const FrameId f = ThreeLines(CTL_EDIT_STYLE_NO_SCROLLBAR);
    CtlEditSetText(f, Numbered(10).c_str());
    Update();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(f, CTL_EDIT_CHILD_SCROLL)));
    FrameSetFocus(f);
    CtlEditSetSelection(f, 0, 0);
    Update();
    Keys({CTL_KEY_PAGE_DOWN});
    EXPECT_EQ(FirstLine(f), 3u);  // the hidden bar still follows the view
    Mouse(f, FRAME_MSG_MOUSE_WHEEL, 120, {5, 5}, f);
    Update();
    EXPECT_EQ(FirstLine(f), 2u);
}

}  // namespace

namespace {

TEST_F(CtlEditMultiLineTest, AClickPutsTheCursorOnTheLineUnderIt) {
    const FrameId f = Edit(CTL_EDIT_STYLE_MULTILINE | CTL_EDIT_STYLE_KEEP_SELECTION, {10, 10, 310, 300});
    CtlEditSetText(f, u"ab\ncd\nef");
    Update();
    const FrameRect client = FrameGetClientRect(f);
    // Mouse points have y growing upwards, so rows are counted down from the client's height: the
    // middle of row n is at top - (n + 0.5) * line.
    const float top = client.y1 - client.y0;
    const float line = FrameGetTextStyleHeight(0);
    struct Case {
        FramePoint at;
        uint32_t cursor;
    } cases[] = {
        {{0, top - 0.5f * line}, 0},
        {{0, top - 1.5f * line}, 3},
        {{280, top - 1.5f * line}, 5},
        {{0, top - 2.5f * line}, 6},
    };
    // The lines start at 0, 3 and 6. An x of 280 is far past "cd", so that click lands on the
    // line's end, 5.
    for (const Case &c : cases) {
        Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, c.at, f);
        EXPECT_EQ(Rec(f)->m_cursor, c.cursor) << c.at.y;
    }
    // Below the last line the cursor stays.
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {0, top - 8 * line}, f);
    EXPECT_EQ(Rec(f)->m_cursor, 6u);
}

}  // namespace
