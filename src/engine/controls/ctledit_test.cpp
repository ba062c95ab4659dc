/*
 * Drives the edit control with simulated keys, mouse events, clipboard contents and input-method
 * events, then checks what it stored, reported and drew. The fixture creates each edit and records
 * two streams: notification codes sent to the parent and operation codes sent to the input method.
 * Taking a stream also empties it, so tests drain it before the step they measure, and the order
 * of those calls matters. Stored state is read straight from the control's record, while quads and
 * positions are read after an update has laid the edit out. All indices and lengths count UTF-16
 * units, so a surrogate pair counts as two and must never be split.
 */
#include "engine/controls/ctledit.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <functional>
#include <iterator>

#include "base/os/ime/imeinput.h"
#include "base/os/osinput.h"
#include "base/os/osreg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/controls/testsupport/ctleditfixture.h"
#include "engine/event/evtapi.h"
#include "engine/event/evtos.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frrect.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"

namespace {

// Modifier bits and key codes as the fixture's Press takes them; the four letter keys use the
// codes of their capital letters.
constexpr uint32_t CTRL = 2;
constexpr uint32_t SHIFT = 4;
constexpr uint32_t KEY_BACKSPACE = 18;
constexpr uint32_t KEY_DELETE = 19;
constexpr uint32_t KEY_END = 23;
constexpr uint32_t KEY_HOME = 24;
constexpr uint32_t KEY_LEFT = 29;
constexpr uint32_t KEY_RIGHT = 30;
constexpr uint32_t KEY_C = 67;
constexpr uint32_t KEY_V = 86;
constexpr uint32_t KEY_X = 88;
constexpr uint32_t KEY_A = 65;

// U+1F600 as its surrogate pair.
const std::u16string kPair = u"\xD83D\xDE00";

using CtlEditBasicTest = CtlEditTest;

// Each row types into a fresh edit, so no row depends on the text, style or maximum of the one
// before. The maximum includes the terminator: 5 leaves room for four units. In the row with
// maximum 4, "ab" leaves one unit free, so the pair is refused as a whole, yet the single unit "c"
// that follows still fits.
TEST_F(CtlEditBasicTest, TypingIsFilteredByStyle) {
    struct Case {
        const char *name;
        uint32_t styles;
        uint32_t maxCount;
        std::u16string typed;
        std::u16string stored;
        // It differs from the stored text in the multi-word row: leading spaces are dropped and
        // inner runs shrink to one space while typing, but the trailing space has to stay stored
        // because another word may follow. Reading trims it, so "ab cd " is read as "ab cd".
        std::u16string read;  // what message 71 returns
    } cases[] = {
        {"max 5 keeps 4", 0, 5, u"abcde", u"abcd", u"abcd"},
        {"multiword", CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA, 0, u"  ab  cd ", u"ab cd ", u"ab cd"},
        {"capitalize", CTL_EDIT_STYLE_CAPITALIZE, 0, u"hELLO wORLD", u"Hello World", u"Hello World"},
        {"lower", CTL_EDIT_STYLE_LOWERCASE, 0, u"AbC", u"abc", u"abc"},
        {"upper", CTL_EDIT_STYLE_UPPERCASE, 0, u"aBc", u"ABC", u"ABC"},
        {"numeric refuses letters and spaces", CTL_EDIT_STYLE_NUMERIC, 0, u"a1 2b3", u"123", u"123"},
        {"alpha and numeric", CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_ALPHA, 0, u"a1b2", u"a1b2", u"a1b2"},
        {"tab becomes a space", 0, 0, u"a\tb", u"a b", u"a b"},
        {"no whitespace", CTL_EDIT_STYLE_NO_WHITESPACE, 0, u"a b\tc", u"abc", u"abc"},
        {"a pair goes in whole", 0, 0, u"a" + kPair + u"b", u"a" + kPair + u"b", u"a" + kPair + u"b"},
        {"no room for the whole pair", 0, 4, u"ab" + kPair + u"c", u"abc", u"abc"},
        {"a pair needs exactly two", 0, 5, u"ab" + kPair + u"c", u"ab" + kPair, u"ab" + kPair},
        {"half a pair is no character", 0, 0, u"a\xDE00" u"b\xD83D" u"c", u"abc", u"abc"},
        {"numeric refuses pairs", CTL_EDIT_STYLE_NUMERIC, 0, u"1" + kPair + u"2", u"12", u"12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FrameId f = Edit(c.styles);
        // Zero in the table means that no maximum is set and the control's default stays in force.
        if (c.maxCount)
            CtlEditSetMaxCount(f, c.maxCount);
        FrameSetFocus(f);
        Type(c.typed);
        EXPECT_EQ(Rec(f)->m_text, c.stored);
        EXPECT_EQ(Text(f), c.read);
        // The reported length has to agree with the trimmed text, not with the stored one: 5 for
        // the multi-word row, although six units are stored. A caller that sizes its buffer from
        // it depends on this.
        EXPECT_EQ(CtlEditGetTextLength(f), c.read.size());
        FrameDestroy(f);
    }
}

// A maximum of 5 allows four units, so "abcd" is already full. With the selection over "c" (2 to
// 3), the room freed by the replaced unit has to be counted before the limit is applied, or X
// would be refused. After that nothing is selected and the text is full again, so Y is dropped.
TEST_F(CtlEditBasicTest, TypingOverASelectionAtTheLimitReplacesIt) {
    const FrameId f = Edit();
    CtlEditSetMaxCount(f, 5);
    CtlEditSetText(f, u"abcd");
    FrameSetFocus(f);
    CtlEditSetSelection(f, 3, 2);
    Type(u"X");
    EXPECT_EQ(Text(f), u"abXd");
    Type(u"Y");
    EXPECT_EQ(Text(f), u"abXd");
}

// The text has seven units: a at 0, the pair at 1 and 2, b at 3, the space at 4, c at 5 and d at
// 6. Valid caret positions are therefore 0, 1, 3, 4, 5, 6 and 7. For word moves the pair belongs
// to its word, so Ctrl+Left from 3 goes to 0 and not to 1.
TEST_F(CtlEditBasicTest, CaretKeysNeverSplitAPair) {
    const std::u16string text = u"a" + kPair + u"b cd";  // a, pair at 1-2, b at 3
    struct Case {
        const char *name;
        uint32_t cursor, selection, key, modifiers;
        uint32_t wantCursor, wantSelection;
        std::u16string wantText;
    } cases[] = {
        {"right steps over the pair", 1, 1, KEY_RIGHT, 0, 3, 3, text},
        {"left steps back over it", 3, 3, KEY_LEFT, 0, 1, 1, text},
        {"shift+left selects it whole", 3, 3, KEY_LEFT, SHIFT, 1, 3, text},
        {"backspace takes both halves", 3, 3, KEY_BACKSPACE, 0, 1, 1, u"ab cd"},
        {"delete takes both halves", 1, 1, KEY_DELETE, 0, 1, 1, u"ab cd"},
        {"left collapses to the selection's start", 4, 1, KEY_LEFT, 0, 1, 1, text},
        {"right collapses to the selection's end", 1, 4, KEY_RIGHT, 0, 4, 4, text},
        {"ctrl+right from white space skips the word", 4, 4, KEY_RIGHT, CTRL, 7, 7, text},
        {"ctrl+left goes to the word's start", 3, 3, KEY_LEFT, CTRL, 0, 0, text},
        {"home", 4, 4, KEY_HOME, 0, 0, 0, text},
        {"shift+end keeps the selection index", 2, 2, KEY_END, SHIFT, 7, 1, text},
        {"ctrl+a selects all", 2, 2, KEY_A, CTRL, 7, 0, text},
    };
    const FrameId f = Edit(CTL_EDIT_STYLE_KEEP_SELECTION);
    FrameSetFocus(f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One edit serves all rows, so the text is set anew each time; the backspace and delete
        // rows leave it shortened.
        CtlEditSetText(f, text.c_str());
        // An index inside the pair moves back to its start.
        CtlEditSetSelection(f, c.cursor == 1 ? 2 : c.cursor, c.selection == 1 ? 2 : c.selection);
        // Where the table says 1, the index handed in was 2, the middle of the pair. The expected
        // results hold only if it was moved back to 1 before the key arrived: Right from 1 then
        // lands on 3.
        Press(c.key, c.modifiers);
        EXPECT_EQ(Rec(f)->m_cursor, c.wantCursor);
        EXPECT_EQ(Rec(f)->m_selection, c.wantSelection);
        EXPECT_EQ(Rec(f)->m_text, c.wantText);
    }
}

// Changes made by the user are reported once per key, while changes made through the message
// interface stay silent, so a parent can set the text inside its own handler without calling
// itself again.
TEST_F(CtlEditBasicTest, KeysNotifyTheParentAndReadOnlyRefusesEdits) {
    const FrameId f = Edit();
    FrameSetFocus(f);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{CTL_EDIT_NOTIFY_FOCUS}));
    Type(u"ab");
    Press(CTL_KEY_ENTER);
    Press(CTL_KEY_ESCAPE);
    Press(CTL_KEY_TAB);
    Press(KEY_BACKSPACE);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{CTL_EDIT_NOTIFY_TEXT, CTL_EDIT_NOTIFY_TEXT, CTL_EDIT_NOTIFY_ENTER,
                                                 CTL_EDIT_NOTIFY_ESCAPE, CTL_EDIT_NOTIFY_TAB,
                                                 CTL_EDIT_NOTIFY_TEXT}));
    // Setting the text raises nothing.
    CtlEditSetText(f, u"xyz");
    // The text is set first, and the codes are not drained in between. The empty list checked
    // below therefore covers both the silent text change and the three refused edits: typing,
    // backspace and cut.
    CtlEditSetReadOnly(f, 1);
    EXPECT_EQ(CtlEditIsReadOnly(f), 1);
    Type(u"q");
    Press(KEY_BACKSPACE);
    Press(KEY_X, CTRL);
    EXPECT_EQ(Text(f), u"xyz");
    EXPECT_TRUE(TakeCodes().empty());
    FrameSetFocus(0);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{CTL_EDIT_NOTIFY_BLUR}));
}

// The parent destroys the edit from inside the text notification, while the edit is still handling
// the character. After raising a notification the control must check that it still exists before
// it touches its record again.
TEST_F(CtlEditBasicTest, AHandlerThatDestroysTheEditEndsTheKey) {
    const FrameId f = Edit();
    FrameSetFocus(f);
    // The hook captures the frame's id by value and tests it first, because messages may still
    // reach the hook after the edit is gone.
    FrameTestGetClass(0).hook = [f](const FrameMsgHdr *hdr, const void *msg, void *) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY &&
            static_cast<const FrameMsgNotify *>(msg)->notifyCode == CTL_EDIT_NOTIFY_TEXT && FrameIsValid(f))
            FrameDestroy(f);
        return FRAME_TEST_PASS;
    };
    Type(u"a");
    EXPECT_FALSE(FrameIsValid(f));
}

// The text is "ab", the pair at 2 and 3, then "cd". A maximum of 4 keeps three units, which would
// leave the first half of the pair at the end, so the cut moves back to 2. Cursor and selection
// have to follow, or they would point past the end of the shortened text.
TEST_F(CtlEditBasicTest, LoweringTheMaximumCutsWithoutSplittingAPair) {
    const FrameId f = Edit();
    CtlEditSetText(f, (u"ab" + kPair + u"cd").c_str());
    CtlEditSetMaxCount(f, 4);  // three characters would end inside the pair
    EXPECT_EQ(Text(f), u"ab");
    EXPECT_EQ(Rec(f)->m_cursor, 2u);
    EXPECT_EQ(Rec(f)->m_selection, 2u);
    // The count includes the terminator, so zero has no meaning and asserts. The death test runs
    // the call in a child process, so the edit here is not affected.
    EXPECT_DEATH(CtlEditSetMaxCount(f, 0), "charCount >= 1");
}

// By default, gaining focus selects the whole text (cursor 5, selection 0 for "hello") and losing
// it collapses the selection onto the cursor. The keep style turns off both halves, which is why
// each is checked with and without it.
TEST_F(CtlEditBasicTest, FocusSelectsAllUnlessKept) {
    for (uint32_t styles : {0u, CTL_EDIT_STYLE_KEEP_SELECTION}) {
        SCOPED_TRACE(styles);
        const FrameId f = Edit(styles);
        CtlEditSetText(f, u"hello");
        CtlEditSetSelection(f, 2, 2);
        FrameSetFocus(f);
        const bool keep = styles != 0;
        EXPECT_EQ(Rec(f)->m_cursor, keep ? 2u : 5u);
        EXPECT_EQ(Rec(f)->m_selection, keep ? 2u : 0u);
        CtlEditSetSelection(f, 1, 4);
        FrameSetFocus(0);
        // The selection was set to cursor 1 and term 4. Without the style the term drops to the
        // cursor's 1; with it, 4 survives the loss of focus.
        EXPECT_EQ(Rec(f)->m_selection, keep ? 4u : 1u);
        FrameDestroy(f);
    }
}

// In "one two  three" the word "two" starts at 4, its two trailing spaces are at 7 and 8, and the
// next word starts at 9. Presses left of the text and beyond its end clamp to 0 and 14.
TEST_F(CtlEditBasicTest, MouseSetsTheCursorAndDoubleClickSelectsAWord) {
    const FrameId f = Edit(CTL_EDIT_STYLE_KEEP_SELECTION);
    CtlEditSetText(f, u"one two  three");
    Update();
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {-5, 5}, f);
    EXPECT_EQ(Rec(f)->m_cursor, 0u);
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {500, 5}, f);
    EXPECT_EQ(Rec(f)->m_cursor, 14u);
    // Somewhere inside "two", then the double click.
    const float twoX = Rec(f)->MeasureWidth(u"one tw", 6, 20);
    // The x is the measured width of the first six units, so the press falls on the boundary
    // between "w" and "o" and gives index 6.
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {twoX, 5}, f);
    EXPECT_EQ(Rec(f)->m_cursor, 6u);
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {twoX, 5}, f, 0, 1);
    EXPECT_EQ(Rec(f)->m_selection, 4u);
    EXPECT_EQ(Rec(f)->m_cursor, 9u);  // trailing white space included
    // Drag: the selection index stays at the press.
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {0, 5}, f);
    Mouse(f, FRAME_MSG_MOUSE_MOVE, 0, {500, 5}, f, 1);
    EXPECT_EQ(Rec(f)->m_selection, 0u);
    EXPECT_EQ(Rec(f)->m_cursor, 14u);
}

// Six pairs fill twelve units, so each valid index is even and an odd one means that a pair was
// split.
TEST_F(CtlEditBasicTest, ClicksAndDragsNeverEndInsideAPair) {
    const FrameId f = Edit(CTL_EDIT_STYLE_KEEP_SELECTION);
    CtlEditSetText(f, (kPair + kPair + kPair + kPair + kPair + kPair).c_str());
    Update();
    const float width = Rec(f)->MeasureWidth(Rec(f)->m_text, 12, 20);
    // Guards the loop against an unusable measurement: if the width came back near zero, the sweep
    // would try very few positions and pass without testing much.
    ASSERT_GT(width, 12.0f);
    // The press moves right in small steps while the drag ends at the mirrored position, so
    // selections run in both directions. The last steps go past the right edge and their mirrored
    // ends past the left one, which covers clamping too.
    for (float x = 0.5f; x < width + 2; x += 1.5f) {
        Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {x, 5}, f);
        EXPECT_EQ(Rec(f)->m_cursor % 2, 0u) << x;
        Mouse(f, FRAME_MSG_MOUSE_MOVE, 0, {width - x, 5}, f, 1);
        EXPECT_EQ(Rec(f)->m_cursor % 2, 0u) << x;
        EXPECT_EQ(Rec(f)->m_selection % 2, 0u) << x;
    }
}

TEST_F(CtlEditBasicTest, ClipboardCopiesCutsAndPastesWhole) {
    if (!ClipboardReady())
        GTEST_SKIP() << "no SDL video";
    const FrameId f = Edit(CTL_EDIT_STYLE_KEEP_SELECTION);
    FrameSetFocus(f);
    CtlEditSetText(f, (u"x" + kPair + u"yz").c_str());
    CtlEditSetSelection(f, 3, 0);
    Press(KEY_C, CTRL);
    char16_t got[16];
    OsClipboardGetText(16, got);
    EXPECT_EQ(std::u16string(got), u"x" + kPair);
    Press(KEY_X, CTRL);
    EXPECT_EQ(Text(f), u"yz");
    // Drops the codes raised by the focus and the cut, so that the list checked after the paste
    // holds the paste's own notification and nothing else.
    TakeCodes();
    // Room for one character: the pair after it stays out whole.
    CtlEditSetMaxCount(f, 4);
    CtlEditSetSelection(f, 2, 2);
    OsClipboardSetText((u"Q" + kPair).c_str());
    Press(KEY_V, CTRL);
    // A maximum of 4 allows three units and "yz" uses two, so one is free. Q takes it, and the
    // pair is left out whole rather than pasted as a half.
    EXPECT_EQ(Text(f), u"yzQ");
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{CTL_EDIT_NOTIFY_TEXT}));
    // No room: nothing is pasted and nothing raised.
    Press(KEY_V, CTRL);
    EXPECT_TRUE(TakeCodes().empty());
    // Pasting re-filters the whole text.
    const FrameId cap = Edit(CTL_EDIT_STYLE_CAPITALIZE);
    FrameSetFocus(cap);
    OsClipboardSetText(u"hELLO wORLD");
    Press(KEY_V, CTRL);
    EXPECT_EQ(Text(cap), u"Hello World");
}

TEST_F(CtlEditBasicTest, PasswordAndNoPasteEditsKeepTheirSecrets) {
    if (!ClipboardReady())
        GTEST_SKIP() << "no SDL video";
    const FrameId pw = Edit(CTL_EDIT_STYLE_PASSWORD);
    FrameSetFocus(pw);
    Type(u"secret");
    EXPECT_EQ(Rec(pw)->DisplayText(), u"******");
    // A known value is put on the clipboard first, so that a copy or cut leaking the password
    // would show as a change. The cut must also leave the text alone, since deleting what was not
    // copied would lose it.
    OsClipboardSetText(u"before");
    Press(KEY_A, CTRL);
    Press(KEY_C, CTRL);
    Press(KEY_X, CTRL);
    char16_t got[16];
    OsClipboardGetText(16, got);
    EXPECT_EQ(std::u16string(got), u"before");
    EXPECT_EQ(Text(pw), u"secret");
    const FrameId np = Edit(CTL_EDIT_STYLE_NO_PASTE);
    FrameSetFocus(np);
    // The clipboard still holds "before" here, so the empty result shows that the paste was
    // refused and not that there was nothing to paste.
    Press(KEY_V, CTRL);
    EXPECT_EQ(Text(np), u"");
}

// The hint is no part of the text: it is what the edit displays while its text is empty. With the
// focus it is drawn as if selected from 0 to 4, so the first typed character appears to replace
// it.
TEST_F(CtlEditBasicTest, HintShowsSelectedWhileFocusedAndCopies) {
    const std::u16string coded = TextEncodeId(7);
    const FrameId f = Edit();
    CtlEditSetHint(f, coded.c_str());
    Decoded(f, 0, u"Name");
    EXPECT_EQ(Rec(f)->DisplayText(), u"Name");
    Update();
    EXPECT_TRUE(Quads(f, CTL_EDIT_LAYER_SELECTION).empty());
    FrameSetFocus(f);
    Update();
    const CtlEditVisual vis = Rec(f)->Visual();
    EXPECT_EQ(vis.cursor, 4u);
    EXPECT_EQ(vis.selection, 0u);
    EXPECT_EQ(Quads(f, CTL_EDIT_LAYER_SELECTION).size(), 1u);
    // Only the copy needs a clipboard, so without one this part is left out and the rest of the
    // test still runs.
    if (ClipboardReady()) {
        Press(KEY_C, CTRL);
        char16_t got[16];
        OsClipboardGetText(16, got);
        EXPECT_EQ(std::u16string(got), u"Name");
    }
    Type(u"J");
    EXPECT_EQ(Text(f), u"J");
    EXPECT_EQ(Rec(f)->DisplayText(), u"J");
    FrameCancelTextDecodes(f);
}

// The size includes the terminator. With 4 there is room for three units, which would cut the
// pair, so reading stops at "ab"; with 5 the pair fits exactly. A size of 1 still has to produce a
// terminated, empty string.
TEST_F(CtlEditBasicTest, ReadingTheTextIntoASmallBufferKeepsPairsWhole) {
    const FrameId f = Edit();
    CtlEditSetText(f, (u"ab" + kPair + u"c").c_str());
    struct Case {
        uint32_t size;
        std::u16string read;
    } cases[] = {{1, u""}, {3, u"ab"}, {4, u"ab"}, {5, u"ab" + kPair}, {9, u"ab" + kPair + u"c"}};
    for (const Case &c : cases) {
        char16_t buffer[9];
        // The array would otherwise start with unknown contents, and a stray zero among them could
        // hide a terminator that was never written.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        CtlEditGetText(f, buffer, c.size);
        EXPECT_EQ(std::u16string(buffer), c.read) << c.size;
    }
}

// A hint is kept in coded form and its decoded text arrives later, as decode 0. A language change
// drops the old text at once, so the edit shows nothing until the new decode arrives, rather than
// a hint in the wrong language.
TEST_F(CtlEditBasicTest, ALanguageChangeDecodesTheHintAgain) {
    const std::u16string coded = TextEncodeId(12);
    const FrameId f = Edit();
    CtlEditSetHint(f, coded.c_str());
    EXPECT_EQ(Rec(f)->DisplayText(), u"");
    Decoded(f, 0, u"Name");
    Decoded(f, 3, u"Other");  // other decodes are not the hint's
    EXPECT_EQ(Rec(f)->DisplayText(), u"Name");
    FrameMsgLanguage lang{2, 0};
    FrameBroadcastSystemMsg(FRAME_MSG_LANGUAGE, &lang, nullptr);
    EXPECT_EQ(Rec(f)->DisplayText(), u"");
    Decoded(f, 0, u"Nom");
    EXPECT_EQ(Rec(f)->DisplayText(), u"Nom");
    CtlEditSetHint(f, nullptr);
    EXPECT_EQ(Rec(f)->DisplayText(), u"");
    FrameCancelTextDecodes(f);
}

// The scroll offset is zero or negative, since it is added to the text's position. Scrolling in
// whole steps keeps the text still while the caret moves within a step; at the end of the text the
// offset is instead set so that no gap opens on the right.
TEST_F(CtlEditBasicTest, LongTextScrollsInStepsToKeepTheCaretInSight) {
    const FrameId f = Edit(0, {0, 0, 100, 30});
    std::u16string text(40, u'W');
    CtlEditSetText(f, text.c_str());
    FrameSetFocus(f);
    CtlEditSetSelection(f, 40, 40);
    Update();
    // At the end the text's right edge meets the client's.
    const float clientW = FrameGetClientRect(f).x1 - FrameGetClientRect(f).x0;
    const float textW = Rec(f)->MeasureWidth(text, 40, 20);
    EXPECT_FLOAT_EQ(Rec(f)->m_scrollX, clientW - textW);
    // Going home first brings the offset back to zero, so the position found for index 15 below
    // does not start from the end-aligned offset.
    Press(KEY_HOME);
    Update();
    EXPECT_EQ(Rec(f)->m_scrollX, 0);
    // In the middle: whole steps of 80 units, the caret inside the client.
    CtlEditSetSelection(f, 15, 15);
    Update();
    const float scroll = Rec(f)->m_scrollX;
    EXPECT_LT(scroll, 0);
    // The cast cuts off any fraction, so the two sides are equal just when the offset is a whole
    // multiple of 80: -160 gives -2 on both, while -100 would give -1.25 against -1.
    EXPECT_FLOAT_EQ(scroll / 80, float(int(scroll / 80)));
    const std::vector<FrameRect> caret = Quads(f, CTL_EDIT_LAYER_CARET);
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_LE(caret[0].x1, clientW);
    EXPECT_GE(caret[0].x0, 0);
    Press(KEY_HOME);
    Update();
    EXPECT_EQ(Rec(f)->m_scrollX, 0);
}

// Neighbouring units with the same mark share one quad. The marks give a run at 1 to 2 and another
// at 4; those at 6 and 7 lie past the six units of text, so two quads remain.
TEST_F(CtlEditBasicTest, MarksAreDrawnAsRunsAndRepeatedMarksDoNothing) {
    const FrameId f = Edit();
    CtlEditSetText(f, u"abcdef");
    const uint32_t marks[] = {0, 1, 1, 0, 1, 0, 1, 1};  // beyond the text: not drawn
    CtlEditSetMarks(f, 8, marks);
    Update();
    EXPECT_EQ(Quads(f, CTL_EDIT_LAYER_HIGHLIGHT).size(), 2u);
    CtlEditSetMarks(f, 8, marks);
    EXPECT_EQ(Rec(f)->Highlights(6).size(), 2u);
    CtlEditSetMarks(f, 0, nullptr);
    Update();
    EXPECT_TRUE(Quads(f, CTL_EDIT_LAYER_HIGHLIGHT).empty());
}

// Each expected message names the style that the failed assertion mentions. The third case
// includes the alpha style so that it gets past the check which stops the second one, and fails on
// the white-space conflict instead.
TEST_F(CtlEditBasicTest, StyleCombinationsThatCannotWorkAssert) {
    EXPECT_DEATH(Make(CtlEditProc, CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_PASSWORD, {0, 0, 10, 10}),
                 "CTL_EDIT_STYLE_PASSWORD");
    EXPECT_DEATH(Make(CtlEditProc, CTL_EDIT_STYLE_MULTIWORD, {0, 0, 10, 10}), "CTL_EDIT_STYLE_MULTIWORD");
    EXPECT_DEATH(Make(CtlEditProc, CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NO_WHITESPACE,
                      {0, 0, 10, 10}),
                 "CTL_EDIT_STYLE_NO_WHITESPACE");
}

}  // namespace

namespace {

using CtlEditImeTest = CtlEditTest;

// Losing the focus has to undo the whole input-method state in a fixed order: the composition is
// cancelled while the method is still on, and switching off comes last. Cancelling changes the
// text, so the parent hears of that before it hears of the blur.
TEST_F(CtlEditImeTest, FocusSwitchesTheInputMethodAndLosingItClosesEverything) {
    const FrameId f = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(f);
    EXPECT_EQ(TakeImeOps(), (std::vector<std::string>{"1"}));
    // Preset to a value that neither word is expected to have, so that a word left unwritten is
    // noticed.
    uint32_t words[2] = {9, 9};
    EventGetImeWords(&words[0], &words[1]);
    EXPECT_EQ(words[1], 5u);
    ImeState(3, 1);
    Compose(1, 1, 1, 0, u"k", {{0, 1, 0}});
    const uint32_t list[8] = {0, 3, 1, 0xFFFFFFFF, 0, 3, 3, 0};
    Candidates(true, list, {u"A", u"B", u"C"});
    Reading(1, 0, {u"ka"});
    ASSERT_NE(FrameGetChild(f, CTL_EDIT_CHILD_IME_CAND), 0u);
    ASSERT_NE(FrameGetChild(f, CTL_EDIT_CHILD_IME_READING), 0u);
    TakeCodes();
    FrameSetFocus(0);
    // Cancel the composition, close the list, switch off.
    EXPECT_EQ(TakeImeOps(), (std::vector<std::string>{"5", "2", "0"}));
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{CTL_EDIT_NOTIFY_TEXT, CTL_EDIT_NOTIFY_BLUR}));
    EXPECT_EQ(FrameGetChild(f, CTL_EDIT_CHILD_IME_CAND), 0u);
    EXPECT_EQ(FrameGetChild(f, CTL_EDIT_CHILD_IME_READING), 0u);
    EXPECT_EQ(Rec(f)->m_composing, 0);
    EXPECT_EQ(Rec(f)->m_imeOpen, 0);
    EventGetImeWords(&words[0], &words[1]);
    EXPECT_EQ(words[0], 3u);
    EXPECT_EQ(words[1], 0u);
}

// Were the text changed under a running composition, the method's indices would no longer match
// it. Each action therefore has to send the completion, operation 6, before anything else.
TEST_F(CtlEditImeTest, EditingDuringACompositionCompletesItFirst) {
    struct Case {
        const char *name;
        std::function<void(FrameId)> act;
    } cases[] = {
        {"typing", [](FrameId) { Type(u"x"); }},
        {"pasting", [](FrameId) { Press(KEY_V, CTRL); }},
        {"setting the text", [](FrameId f) { CtlEditSetText(f, u"new"); }},
        {"going read-only", [](FrameId f) { CtlEditSetReadOnly(f, 1); }},
        {"a press", [this](FrameId f) { Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {0, 5}, f); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FrameId f = Edit(CTL_EDIT_STYLE_ENABLE_IME);
        FrameSetFocus(f);
        ImeState(0, 1);
        Compose(1, 1, 1, 0, u"k");
        // Drops the switch-on operation raised by the focus; otherwise it would be at the front of
        // the list checked below.
        TakeImeOps();
        c.act(f);
        const std::vector<std::string> ops = TakeImeOps();
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops.front(), "6");
        FrameDestroy(f);
    }
}

// Compared with losing the focus, there is no operation 2, as no candidate list is open, and no
// notification, as the edit is already going away. The method must still be cancelled and switched
// off, or it would go on composing for a frame that no longer exists.
TEST_F(CtlEditImeTest, DestroyingAComposingEditSwitchesTheInputMethodOffQuietly) {
    const FrameId f = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(f);
    ImeState(0, 1);
    Compose(1, 1, 1, 0, u"k");
    TakeCodes();
    TakeImeOps();
    FrameDestroy(f);
    EXPECT_EQ(TakeImeOps(), (std::vector<std::string>{"5", "0"}));
    EXPECT_TRUE(TakeCodes().empty());
}

// Indices from the input method are not trusted to fit the text: they are clamped to its length
// and then moved off the middle of a pair. In "a" plus a pair, cursor 2 becomes 1, while selection
// 3 is the end of the text and stays.
TEST_F(CtlEditImeTest, CompositionAndCursorIndicesStayInsideTheText) {
    const FrameId f = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(f);
    // Closed input method: compositions are ignored.
    Compose(0, 0, 1, 0, u"zz");
    EXPECT_EQ(Text(f), u"");
    ImeState(0, 1);
    struct Case {
        const char *name;
        uint32_t cursor, selection;
        std::u16string text;
        uint32_t wantCursor, wantSelection;
    } cases[] = {
        {"beyond the end", 99, 50, u"ab", 2, 2},
        {"inside a pair", 2, 3, u"a" + kPair, 1, 3},
        {"in range", 1, 0, u"abc", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each composition replaces the one before it rather than adding to it, so the stored text
        // equals the row's text without any reset.
        Compose(c.cursor, c.selection, 1, 0, c.text, {{0, uint32_t(c.text.size()), 1}});
        EXPECT_EQ(Rec(f)->m_text, c.text);
        EXPECT_EQ(Rec(f)->m_cursor, c.wantCursor);
        EXPECT_EQ(Rec(f)->m_selection, c.wantSelection);
    }
    // The cursor message: c equal to a takes b; both are clamped.
    ImeCursor(77, 9, 77);
    // The text is still "abc" from the last row, so both indices clamp to 3. In the next call the
    // third value differs from the first, so it is used as the selection and the 9 is ignored.
    EXPECT_EQ(Rec(f)->m_cursor, 3u);
    EXPECT_EQ(Rec(f)->m_selection, 3u);
    ImeCursor(1, 9, 2);
    EXPECT_EQ(Rec(f)->m_cursor, 1u);
    EXPECT_EQ(Rec(f)->m_selection, 2u);
}

// Intermediate composition text may contain characters that the style would refuse when typed, so
// "1x" is accepted by a numeric edit.
TEST_F(CtlEditImeTest, CompositionSkipsTheFilterButNotTheMaximum) {
    const FrameId f = Edit(CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_NUMERIC);
    FrameSetFocus(f);
    ImeState(0, 1);
    TakeCodes();
    Compose(2, 2, 1, 0, u"1x", {{1, 2, 0}});
    EXPECT_EQ(Text(f), u"1x");
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{CTL_EDIT_NOTIFY_TEXT}));
    CtlEditSetMaxCount(f, 3);
    Compose(4, 4, 1, 0, u"abcd");
    // A maximum of 3 allows two units. In the next call the composition selects all four units, 0
    // to 4, and since these are not counted, "abcd" stays whole.
    EXPECT_EQ(Text(f), u"ab");
    // While composing, the composed selection does not count.
    Compose(0, 4, 1, 0, u"abcd");
    EXPECT_EQ(Text(f), u"abcd");
}

// The composed cursor is 3, yet the caret is drawn at 2 with the selection reaching 4, the bounds
// of the clause with attribute 1. The stored indices and the drawn ones can therefore differ
// during a composition.
TEST_F(CtlEditImeTest, CompositionIsDrawnByClauseAndTypingCompletesIt) {
    const FrameId f = Edit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(f);
    ImeState(0, 1);
    Compose(3, 3, 1, 0, u"abcd", {{0, 2, 0}, {2, 4, 1}, {4, 9, 1}});
    Update();
    // Clauses 0 and 1 have colours; the one beyond the text is cut away.
    EXPECT_EQ(Quads(f, CTL_EDIT_LAYER_HIGHLIGHT).size(), 2u);
    // Attribute 1 drives the caret and the selection drawn.
    const CtlEditVisual vis = Rec(f)->Visual();
    EXPECT_EQ(vis.cursor, 2u);
    EXPECT_EQ(vis.selection, 4u);
    TakeImeOps();
    Type(u"e");
    EXPECT_EQ(TakeImeOps(), (std::vector<std::string>{"6"}));
    // A press during a composition only completes it.
    const uint32_t before = Rec(f)->m_cursor;
    Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {0, 5}, f);
    // Completing is a request to the method. No composition message has ended the composition
    // since, so the edit still counts as composing and the press sends the request again.
    EXPECT_EQ(TakeImeOps(), (std::vector<std::string>{"6"}));
    EXPECT_EQ(Rec(f)->m_cursor, before);
    // A read-only edit takes no composition.
    Compose(0, 0, 0, 0, u"");
    CtlEditSetReadOnly(f, 1);
    Compose(1, 1, 1, 0, u"q");
    EXPECT_EQ(Rec(f)->m_composing, 0);
}

// Kept at file scope because the recording lambda below has no captures and could not reach a
// local vector.
std::vector<std::vector<int32_t>> s_textRects;

TEST_F(CtlEditImeTest, TheFocusEditTellsTheInputMethodWhereItsCaretIs) {
    static const ImePlatform s_recorder{[] {}, [] {},
                                        [](int32_t x, int32_t y, int32_t w, int32_t h) {
                                            s_textRects.push_back({x, y, w, h});
                                        },
                                        [] {}, nullptr};
    s_textRects.clear();
    ImeSetPlatform(&s_recorder);
    const FrameId f = Edit(CTL_EDIT_STYLE_ENABLE_IME, {10, 300, 410, 330});
    FrameSetFocus(f);
    ImeState(0, 1);
    Update();
    ASSERT_FALSE(s_textRects.empty());
    // Screen pixels, y down from the top: the caret at the client's bottom
    // edge, below the edit's top.
    const std::vector<int32_t> r = s_textRects.back();
    const float pixel = FrameGetPixelSize();
    const float rootH = FrameGetRootSize().h;
    const FrameRect client = FrameGetClientRect(f);
    // Frame coordinates grow upwards from the bottom while the method expects pixels growing
    // downwards, so the bottom edge is the root height minus the client's lower edge, divided by
    // the pixel size. One pixel of tolerance allows for rounding.
    EXPECT_NEAR(float(r[1] + r[3]), (rootH - client.y0) / pixel, 1.0f);
    EXPECT_GT(r[3], 0);
    EXPECT_GT(r[2], 0);
    const FrameMsgSize size{client.x1 - client.x0, client.y1 - client.y0, {-4, -4, 404, 34}};
    // Once the focus moves on, the old edit tells nothing more.
    FrameSetFocus(0);
    // Cleared after the focus change, so that a rectangle reported during the change itself is not
    // blamed on the size message.
    s_textRects.clear();
    Send(f, FRAME_MSG_SIZE, &size);
    EXPECT_TRUE(s_textRects.empty());
    ImeSetPlatform(nullptr);
}

// Both windows hang from the edit's lower edge: y grows upwards, so their upper edge y1 meets the
// client's y0. The reading window ends where the candidate window starts, or to the left of it, so
// they never overlap.
TEST_F(CtlEditImeTest, WindowsOpenBelowTheCaretReadingFirst) {
    const FrameId f = Edit(CTL_EDIT_STYLE_ENABLE_IME, {10, 300, 410, 330});
    FrameSetFocus(f);
    ImeState(0, 1);
    const uint32_t words[8] = {0, 2, 1, 0xFFFFFFFF, 0, 2, 2, 0};
    Candidates(true, words, {u"One", u"Two"});
    Reading(1, 0, {u"ka", u"na"});
    Update();
    Update();
    const FrameId cand = FrameGetChild(f, CTL_EDIT_CHILD_IME_CAND);
    const FrameId reading = FrameGetChild(f, CTL_EDIT_CHILD_IME_READING);
    ASSERT_TRUE(cand && reading);
    const FrameRect c = FrameGetFrameRect(cand), r = FrameGetFrameRect(reading);
    const FrameRect e = FrameGetClientRect(f);
    EXPECT_LE(r.x1, c.x0 + 0.01f);
    EXPECT_NEAR(c.y1, e.y0, 0.01f);
    EXPECT_NEAR(r.y1, e.y0, 0.01f);
    Event(EVENT_IME_16, nullptr, 0);
    Event(EVENT_IME_21, nullptr, 0);
    EXPECT_EQ(FrameGetChild(f, CTL_EDIT_CHILD_IME_CAND), 0u);
    EXPECT_EQ(FrameGetChild(f, CTL_EDIT_CHILD_IME_READING), 0u);
}

}  // namespace

namespace {

using CtlEditWarningTest = CtlEditTest;

// Has to outlive the skin's answer, which passes a bare pointer to these characters through an
// integer field.
std::u16string s_warningText;

// A skin that asks for the caps-lock warning.
int32_t WarningSkinProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    // Names the edit as the base class, so whatever this skin does not answer itself goes on to
    // the edit through the default procedure.
    if (hdr->msgId == FRAME_MSG_GET_BASE_CLASS) {
        *static_cast<const FrameMsgGetBaseClass *>(msg)->baseProc = CtlEditProc;
        return 0;
    }
    if (hdr->msgId == CTL_EDIT_MSG_GET_WARNING) {
        static_cast<CtlEditWarning *>(out)->createParam = reinterpret_cast<uintptr_t>(s_warningText.c_str());
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

// The lock state travels in the modifier bits of a key event, so a release of the key is enough to
// set it. The queue is then drained, so the made-up event does not turn up later as real input.
void SetCapsLock(bool on) {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.keysym.scancode = SDL_SCANCODE_CAPSLOCK;
    e.key.keysym.mod = on ? KMOD_CAPS : 0;
    OsInputPostMessage(e);
    OsInputEvent drained;
    while (OsInputGetEvent(&drained)) {
    }
}

TEST_F(CtlEditWarningTest, PasswordEditsWarnWhileCapsLockIsOn) {
    s_warningText = TextEncodeId(11);
    // Set before the focus arrives, since the warning is expected as soon as a password edit gains
    // it.
    SetCapsLock(true);
    const FrameId plain = Edit(CTL_EDIT_STYLE_PASSWORD);
    FrameSetFocus(plain);
    EXPECT_EQ(FrameGetChild(plain, CTL_EDIT_CHILD_CAPS_WARNING), 0u);  // no skin asked for one
    const FrameId f = Edit(CTL_EDIT_STYLE_PASSWORD, {300, 300, 500, 330}, WarningSkinProc);
    FrameSetFocus(f);
    const FrameId warning = FrameGetChild(f, CTL_EDIT_CHILD_CAPS_WARNING);
    ASSERT_NE(warning, 0u);
    EXPECT_TRUE(FrameHasClass(warning, CtlTextProc));
    Update();
    // Left of the edit, its bottom on the edit's bottom.
    const FrameRect w = FrameGetFrameRect(warning), e = FrameGetFrameRect(f);
    EXPECT_LE(w.x1, e.x0 - 16 + 0.01f);
    EXPECT_NEAR(w.y0, e.y0, 0.01f);
    // Typing fades it out; the update after the fade's end takes it away.
    Type(u"x");
    // The first update runs the fade to its end, and the second, with no time passing, removes the
    // finished label. One update alone is not expected to destroy it.
    FrameContentUpdate(1.0f);
    FrameContentUpdate(0);
    EXPECT_FALSE(FrameIsValid(warning));
    // Caps Lock pressed again while on brings it back; off fades it out.
    Press(5);
    ASSERT_NE(FrameGetChild(f, CTL_EDIT_CHILD_CAPS_WARNING), 0u);
    SetCapsLock(false);
    Press(5);
    FrameContentUpdate(1.0f);
    FrameContentUpdate(0);
    EXPECT_EQ(FrameGetChild(f, CTL_EDIT_CHILD_CAPS_WARNING), 0u);
    // Clears the input state changed here, so the lock state does not carry over into other tests.
    OsInputReset();
}

}  // namespace
