/*
 * Drives the mouse handling of a frame's non-client area and the decoding of its titles from
 * outside. In the first fixture, synthetic mouse events go through FrameMouseHandler, a hook on
 * the window's class answers the hit tests, and the messages that come back are written to a log
 * the tests compare in order. Layout runs after each event, so a test can check the window's new
 * rectangle at once. The second fixture sets coded titles, writes string files into its own
 * directory and pumps the text system until the decodes arrive. It also checks that a language
 * change repeats the title's decode.
 */
#include "engine/frame/frnonclient.h"

#include "base/os/exe/exefileq.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frint.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frstrings.h"
#include "engine/gr/grtex.h"
#include "engine/frame/frinit.h"
#include "engine/text/testsupport/texttestctx.h"
#include "engine/text/textapi.h"


#include <cstdio>
#include <string>
#include <vector>

namespace {

// A window of 300 x 200 at (100, 100): 5-unit borders and corners, a caption
// 20 units high below the top border with a 10-unit close element near its
// right end, the client area below.
constexpr FrameRect WINDOW{100, 100, 400, 300};

// Coordinates are relative to the frame's bottom-left with y pointing up, so the top border is at
// large y. Corners are tested before sides because a corner point satisfies both side conditions.
// For the 300 x 200 window, (397, 298) becomes (297, 198); 297 >= 295 and 198 >= 195 make it the
// top-right corner.
int32_t Element(const FrameMsgHitTest &t) {
    const float b = 5;
    const bool l = t.x < b, r = t.x >= t.w - b, bottom = t.y < b, top = t.y >= t.h - b;
    if (top && l)
        return FRAME_HIT_TOP_LEFT;
    if (top && r)
        return FRAME_HIT_TOP_RIGHT;
    if (bottom && r)
        return FRAME_HIT_BOTTOM_RIGHT;
    if (bottom && l)
        return FRAME_HIT_BOTTOM_LEFT;
    if (top)
        return FRAME_HIT_TOP;
    if (r)
        return FRAME_HIT_RIGHT;
    if (bottom)
        return FRAME_HIT_BOTTOM;
    if (l)
        return FRAME_HIT_LEFT;
    // The borders have returned by now, so 25 units from the top means the 20 units below the
    // 5-unit border. The close element covers x 280 to 290 of 300: (385, 285) is (285, 185) in the
    // frame and hits it.
    if (t.y >= t.h - 25)
        return t.x >= t.w - 20 && t.x < t.w - 10 ? FRAME_HIT_CLOSE : FRAME_HIT_CAPTION;
    return FRAME_HIT_CLIENT;
}

// The window logs "nc<click>/<track>:<changed mask>", the move and resize
// messages, close queries and paints ("paint<click>/<track>").
class FrameNonClientTest : public FrameTest {
protected:
    // The hook must be in place before the window is created from class 0. The panel uses class 1,
    // so its messages stay out of the log.
    void SetUp() override {
        FrameTest::SetUp();
        panel = FrameCreate(0, 0, 0, g_frameTestProcs[1], 0, nullptr);
        FrameSetRect(panel, {0, 0}, {1024, 768});
        FrameSetMouseFlags(panel, 0, ~0u);
        FrameTestGetClass(0).hook = [this](const FrameMsgHdr *hdr, const void *msg, void *out) {
            char line[64];
            switch (hdr->msgId) {
            case FRAME_MSG_HIT_TEST: {
                const auto *t = static_cast<const FrameMsgHitTest *>(msg);
                // FrameHitTest presets the result to 1 for a point inside the frame. Refining only
                // that value leaves a miss outside the frame a miss.
                if (*t->result == 1)
                    *t->result = Element(*t);
                return 0;
            }
            case FRAME_MSG_NONCLIENT: {
                const auto *m = static_cast<const FrameMsgNonClient *>(msg);
                std::snprintf(line, sizeof(line), "nc%d/%d:%#x", m->clickElement, m->trackElement, m->changed);
                log.push_back(line);
                // Off by default, so paints do not mix into the message sequences of the mouse
                // tests.
                if (repaint)
                    FrameInvalidate(hdr->frameId);
                return 0;
            }
            case FRAME_MSG_PAINT: {
                const auto *m = static_cast<const FrameMsgPaint *>(msg);
                std::snprintf(line, sizeof(line), "paint%d/%d", m->clickElement, m->trackElement);
                log.push_back(line);
                return 0;
            }
            case FRAME_MSG_MOVE_BEGIN:
                log.push_back("moveBegin");
                return 0;
            case FRAME_MSG_MOVE_END:
                log.push_back("moveEnd");
                return 0;
            case FRAME_MSG_RESIZE_BEGIN:
                log.push_back("resizeBegin");
                return 0;
            case FRAME_MSG_RESIZE_END:
                log.push_back("resizeEnd");
                return 0;
            case FRAME_MSG_QUERY_CLOSE:
                log.push_back("queryClose");
                *static_cast<int32_t *>(out) = veto;
                return 0;
            default:
                return FRAME_TEST_PASS;
            }
        };
        window = FrameCreate(panel, 0, 1, g_frameTestProcs[0], 0, nullptr);
        // FrameSetRect takes a position and a size, so the corners in WINDOW are turned into 300 x
        // 200.
        FrameSetRect(window, {WINDOW.x0, WINDOW.y0}, {WINDOW.x1 - WINDOW.x0, WINDOW.y1 - WINDOW.y0});
        FrameLayoutUpdate();
        // Lets the first paint happen now, so the log cleared next holds only what a test causes.
        FrameContentUpdate(0);
        log.clear();
    }
    // The event carries its position as a fraction of the 1024 x 768 screen, so tests can write UI
    // units. The layout update afterwards applies a move or resize before the test reads the
    // rectangle.
    static void Mouse(uint32_t eventId, float x, float y, uint32_t button, uint32_t buttonState) {
        const FrameMouseEvent e{button, 0, x / 1024, y / 768, buttonState, 0};
        uint32_t stop = 0;
        EventInfo info{EVENT_FLAG_LIVE, eventId, sizeof(e), &stop, nullptr};
        FrameMouseHandler(eventId)(&info, &e);
        FrameLayoutUpdate();
    }
    // The last argument is the mask of held buttons: 1 continues a drag, 0 is a plain hover.
    static void Move(float x, float y, uint32_t buttons = 0) { Mouse(EVENT_MOUSE_MOVE, x, y, 0, buttons); }
    static void Down(float x, float y, uint32_t buttons = 1) { Mouse(EVENT_BUTTON_DOWN, x, y, 0, buttons); }
    static void Up(float x, float y) { Mouse(EVENT_BUTTON_UP, x, y, 0, 0); }
    // Swapping empties the log, so each comparison covers only the messages since the previous
    // call.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    FrameRect Rect() const { return FrameGetFrameRect(window); }
    using L = std::vector<std::string>;
    FrameId panel = 0, window = 0;
    std::vector<std::string> log;
    // Answer to the close query: 0 lets the window close, 1 keeps it.
    int32_t veto = 0;
    bool repaint = false;
};

// Compares with a float tolerance because the mouse positions were divided by 1024 and 768 on
// their way in, which can round.
void ExpectRect(const FrameRect &got, const FrameRect &want) {
    EXPECT_FLOAT_EQ(got.x0, want.x0);
    EXPECT_FLOAT_EQ(got.y0, want.y0);
    EXPECT_FLOAT_EQ(got.x1, want.x1);
    EXPECT_FLOAT_EQ(got.y1, want.y1);
}

TEST_F(FrameNonClientTest, TheCaptionMovesTheFrameOnlyPastFourUnits) {
    Move(200, 285);
    Down(200, 285);
    EXPECT_EQ(Take(), (L{"nc0/12:0x1001", "nc12/12:0x1001"}));
    // 3 units from the press is within the threshold, so there is neither a message nor any
    // motion.
    Move(203, 285, 1);
    EXPECT_TRUE(Take().empty());
    ExpectRect(Rect(), WINDOW);
    Move(204, 282, 1);  // 5 units away: the frame jumps by the whole distance
    EXPECT_EQ(Take(), (L{"moveBegin"}));
    EXPECT_TRUE(FrameGetState(window) & FRAME_STATE_MOVING);
    ExpectRect(Rect(), {104, 97, 404, 297});
    // The place follows from the press point, not from the previous move: 250 - 200 = 50 and 200 -
    // 285 = -85 take the corner from (100, 100) to (150, 15).
    Move(250, 200, 1);
    ExpectRect(Rect(), {150, 15, 450, 215});
    Up(250, 200);
    EXPECT_EQ(Take(), (L{"moveEnd", "nc0/12:0x1001"}));
    EXPECT_FALSE(FrameGetState(window) & FRAME_STATE_MOVING);
    // A press with a second button held as well starts nothing.
    Down(250, 200, 3);
    // The window is at (150, 15) now, so the press at (250, 200) was still on the caption, 185
    // units up. This point is 85 units up, in the client area, which is why element 1 is reported
    // and the rectangle stays.
    Move(400, 100, 3);
    EXPECT_EQ(Take(), (L{"nc0/1:0x1002"}));
    ExpectRect(Rect(), {150, 15, 450, 215});
}

// Each case drags from press to release and compares the final rectangle. The edges that are not
// dragged must stay where they were, even when a limit stops the drag early.
TEST_F(FrameNonClientTest, BordersAndCornersResizeWithinTheLimits) {
    struct Case {
        const char *name;
        FramePoint press;
        FramePoint release;
        // The default size is the lower bound of a resize and the maximum size the upper one. A
        // maximum of 0 sets no upper bound, while a default of 0 still stops at 10 units: the
        // first case ends with x from 390 to 400.
        int32_t defaultW, defaultH, maxW, maxH;
        FrameRect want;
    } cases[] = {
        {"left border below 10 units keeps the right edge", {102, 200}, {900, 200}, 0, 0, 0, 0, {390, 100, 400, 300}},
        {"right border grows", {397, 200}, {447, 200}, 0, 0, 0, 0, {100, 100, 450, 300}},
        {"top border grows upward", {200, 298}, {200, 338}, 0, 0, 0, 0, {100, 100, 400, 340}},
        {"bottom-left corner", {102, 102}, {82, 72}, 0, 0, 0, 0, {80, 70, 400, 300}},
        {"top-right corner stops at the maximum", {397, 298}, {900, 700}, 0, 0, 300, 200, {100, 100, 400, 300}},
        {"bottom-right corner stops at the default size", {397, 102}, {0, 700}, 100, 50, 0, 0, {100, 250, 200, 300}},
        {"a moving axis below its maximum", {397, 200}, {300, 200}, 0, 0, 300, 200, {100, 100, 303, 300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so its place and limits are restored, and laid out, before
        // the press is hit-tested.
        FrameSetRect(window, {WINDOW.x0, WINDOW.y0}, {WINDOW.x1 - WINDOW.x0, WINDOW.y1 - WINDOW.y0});
        FrameSetDefaultSize(window, c.defaultW, c.defaultH);
        FrameSetMaxSize(window, c.maxW, c.maxH);
        FrameLayoutUpdate();
        Move(c.press.x, c.press.y);
        Down(c.press.x, c.press.y);
        // Drops the hover and press messages, so the log begins with resizeBegin.
        Take();
        Move(c.release.x, c.release.y, 1);
        EXPECT_TRUE(FrameGetState(window) & FRAME_STATE_RESIZING);
        Up(c.release.x, c.release.y);
        const L got = Take();
        // Guards the two indexed reads below. Messages after resizeEnd depend on what lies under
        // the pointer at the release and are not compared.
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[0], "resizeBegin");
        EXPECT_EQ(got[1], "resizeEnd");
        EXPECT_FALSE(FrameGetState(window) & FRAME_STATE_RESIZING);
        ExpectRect(Rect(), c.want);
    }
}

// A resize may write only the axis being dragged. If it stored the measured width of 300 as well,
// the frame would no longer follow its own measure.
TEST_F(FrameNonClientTest, AWidthLeftToTheFrameStaysSoWhileTheTopBorderMoves) {
    FrameDestroy(window);
    window = FrameCreate(panel, 0, 2, FrameTestBoxProc, 0, nullptr);
    FrameTestBox &box = FrameTestGetBox(window);
    // A height of 0 leaves that axis unanswered; the height of 200 comes from the position set
    // below.
    box.preferred = {300, 0};
    box.hook = [](const FrameMsgHdr *hdr, const void *msg, void *) {
        if (hdr->msgId == FRAME_MSG_HIT_TEST) {
            const auto *t = static_cast<const FrameMsgHitTest *>(msg);
            if (*t->result == 1)
                *t->result = Element(*t);
            return 0;
        }
        return FRAME_TEST_PASS;
    };
    // No width of its own: the frame's measure decides it.
    FrameSetRectAnchored(window, {100, 100}, {0, 200}, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    FrameLayoutUpdate();
    ExpectRect(Rect(), WINDOW);
    Move(200, 298);
    Down(200, 298);
    Move(200, 338, 1);
    Up(200, 338);
    ExpectRect(Rect(), {100, 100, 400, 340});
    FramePosition p;
    FrameGetPosition(window, &p);
    // Equal ends mean the position still holds no width, although the frame is shown 300 wide.
    EXPECT_EQ(p.x0, p.x1);
    box.preferred = {250, 0};
    // Changing the preferred size does not reach the layout by itself, so the frame has to be
    // marked. The right edge then goes from 400 to 350, and the dragged top stays at 340.
    FrameInvalidateSize(window);
    FrameLayoutUpdate();
    ExpectRect(Rect(), {100, 100, 350, 340});
}

// The press is bound to the element it began on. Leaving it changes only the tracked element, and
// the close query is sent only if the release happens over the close element.
TEST_F(FrameNonClientTest, TheCloseElementClosesOnlyWhenReleasedOverIt) {
    Move(385, 285);
    Down(385, 285);
    Move(300, 285, 1);  // off it: it shows released
    Up(300, 285);
    EXPECT_EQ(Take(), (L{"nc0/2:0x5", "nc2/2:0x5", "nc2/12:0x1004", "nc0/12:0x5"}));
    ASSERT_TRUE(FrameIsValid(window));

    // A veto keeps the frame; the interaction ends as usual.
    veto = 1;
    Move(385, 285);
    Down(385, 285);
    Up(385, 285);
    EXPECT_EQ(Take(), (L{"nc0/2:0x1004", "nc2/2:0x5", "queryClose", "nc0/2:0x5"}));
    ASSERT_TRUE(FrameIsValid(window));

    veto = 0;
    // No move is needed first: the pointer still rests on the close element after the last
    // release, so the first message is already the press.
    Down(385, 285);
    Move(300, 285, 1);
    // One unit away from the press, but still within the element. Only the element counts, not the
    // exact point.
    Move(386, 286, 1);  // back on it before the release
    Up(386, 286);
    // Nothing follows queryClose here, unlike the vetoed case, because the window is gone when the
    // press ends.
    EXPECT_EQ(Take(), (L{"nc2/2:0x5", "nc2/12:0x1004", "nc2/2:0x1004", "queryClose"}));
    EXPECT_FALSE(FrameIsValid(window));
    // The next move finds no frame; nothing is left of the interaction.
    Move(385, 285);
    EXPECT_TRUE(Take().empty());
}

TEST_F(FrameNonClientTest, ElementsChooseTheCursorAndReachThePaint) {
    const struct {
        FramePoint at;
        uint32_t cursor;
    } cases[] = {
        {{397, 200}, FRAME_CURSOR_SIZE_WE},   {{102, 200}, FRAME_CURSOR_SIZE_WE},
        {{200, 298}, FRAME_CURSOR_SIZE_NS},   {{200, 102}, FRAME_CURSOR_SIZE_NS},
        {{102, 298}, FRAME_CURSOR_SIZE_NWSE}, {{397, 102}, FRAME_CURSOR_SIZE_NWSE},
        {{397, 298}, FRAME_CURSOR_SIZE_NESW}, {{102, 102}, FRAME_CURSOR_SIZE_NESW},
        {{200, 285}, FRAME_CURSOR_ARROW},     {{385, 285}, FRAME_CURSOR_ARROW},
    };
    // Gives each system cursor its own name and a hot spot equal to its number, so a mix-up of two
    // cursors shows in the texture or the hot spot.
    for (uint32_t c = 0; c < FRAME_CURSORS; ++c) {
        const char16_t name[] = {u'c', char16_t(u'0' + c), 0};
        FrameSetSysCursorArt(c, name, {c, c});
    }
    FrameCursorInfo info;
    for (const auto &c : cases) {
        Move(c.at.x, c.at.y);
        FrameGetActiveCursor(&info);
        // Over a non-client element the cursor belongs to no frame; the system cursor alone is
        // chosen.
        EXPECT_EQ(info.frame, 0u) << c.at.x << "," << c.at.y;
        EXPECT_EQ(info.systemCursor, c.cursor) << c.at.x << "," << c.at.y;
        EXPECT_EQ(GrTextureGetId(info.texture), GrTextureGetId(FrameGetSysCursorTexture(c.cursor)));
    }
    // Over the client area the window is hovered and shows the arrow.
    Move(397, 200);
    Move(200, 200);
    FrameGetActiveCursor(&info);
    EXPECT_EQ(info.frame, window);
    // The hot spots were set to the cursor numbers, so 0 is the hot spot of cursor 0.
    EXPECT_EQ(info.hotSpot.x, 0u);
    // Leaving every frame from a border shows the arrow, not the border's cursor.
    Move(397, 200);
    Move(700, 700);
    FrameGetActiveCursor(&info);
    EXPECT_EQ(info.systemCursor, FRAME_CURSOR_ARROW);

    // The frame paints the pressed and tracked elements.
    repaint = true;
    Take();
    Move(385, 285);
    Down(385, 285);
    FrameContentUpdate(0);
    // Hover and press both invalidate the window, yet one content update sends a single paint,
    // carrying the latest pair of elements.
    EXPECT_EQ(Take(), (L{"nc0/2:0x5", "nc2/2:0x5", "paint2/2"}));
    Move(300, 285, 1);
    Up(300, 285);
    FrameContentUpdate(0);
    EXPECT_EQ(Take(), (L{"nc2/12:0x1004", "nc0/12:0x5", "paint0/12"}));
}

// Disabling or destroying the window in the middle of a drag has to end the interaction without a
// button release.
TEST_F(FrameNonClientTest, AnInteractionCutShortLeavesNoStateBehind) {
    Move(200, 285);
    Down(200, 285);
    Move(220, 285, 1);
    EXPECT_TRUE(FrameGetState(window) & FRAME_STATE_MOVING);
    Take();
    FrameEnable(window, 0);  // the mouse module lets the frame go
    // The pressed and tracked elements both go back to 0 in one message. There is no moveEnd,
    // because the move was dropped and not finished.
    EXPECT_EQ(Take(), (L{"nc0/0:0x1001"}));
    EXPECT_FALSE(FrameGetState(window) & FRAME_STATE_MOVING);
    FrameEnable(window, 1);
    // Destroying the frame of a running interaction is quiet.
    Move(200, 285);
    Down(200, 285);
    Take();
    FrameDestroy(window);
    EXPECT_TRUE(Take().empty());
    // These events arrive after the window has gone and must not reach it through remembered
    // state.
    Move(220, 285, 1);
    Up(220, 285);
}

// ------------------------------------------------------------------- texts

class FrameTitleTest : public FrameTest {
protected:
    // Each language gets one file in a fresh directory, named by its number. The download function
    // does nothing, so a text can only come from a file that Publish writes.
    void SetUp() override {
        FrameTest::SetUp();
        m_dir = FrameTestMakeDir("ksfrtitle");
        for (uint32_t language : {TEXT_LANGUAGE_ENGLISH, TEXT_LANGUAGE_FRENCH})
            m_paths.push_back(FrameTestDirPath(m_dir, std::to_string(language)));
        TextSetDownloadFunc([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
        for (uint32_t i = 0; i < 2; ++i) {
            // The array only points into the strings of m_paths, which the fixture keeps for the
            // whole test.
            const char16_t *paths[1] = {m_paths[i].c_str()};
            TextSetFileIds(i ? TEXT_LANGUAGE_FRENCH : TEXT_LANGUAGE_ENGLISH, 1, paths);
        }
        TextSetLanguage(TEXT_LANGUAGE_ENGLISH);
        frame = FrameCreate(root, 0, 1, g_frameTestProcs[0], 0, nullptr);
        FrameSetRect(frame, {0, 0}, {100, 20});
        FrameLayoutUpdate();
    }
    // Outstanding file tasks are finished first, because they may still use the directory that is
    // removed at the end.
    void TearDown() override {
        ExeFileTaskDrain();
        FrameTest::TearDown();
        FrameTestRemoveDir(m_dir);
    }
    // String 0 the title, 1 the hot key.
    void Publish(uint32_t index, const char16_t *title, const char16_t *hotkey) {
        // The name must match the path registered in SetUp; index 0 relies on the English language
        // number being 0.
        const std::string name = std::to_string(index ? uint32_t(TEXT_LANGUAGE_FRENCH) : 0u);
        ASSERT_TRUE(DataStringFileWrite(m_dir + "/" + name, {title, hotkey}));
    }
    // File reads and text updates take turns, since a decode needs its file first. The fixed 50
    // rounds bound the wait, so a text that never arrives fails the test instead of hanging it.
    void Pump() {
        for (int i = 0; i < 50; ++i) {
            TextUpdate(32);
            ExeFileTaskDrain();
        }
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the text system
    // outlives the frames that use it.
    CTextTestContext m_text;
    std::string m_dir;
    std::vector<std::u16string> m_paths;
    FrameId frame = 0;
};

TEST_F(FrameTitleTest, TitlesArriveDecodedAndFollowTheLanguage) {
    // No string file exists yet, so the decodes stay pending and the getters give empty texts,
    // while the coded title can be read at once.
    FrameSetTitle(frame, TextEncodeId(0));
    FrameSetTitleHotkey(frame, TextEncodeId(1));
    EXPECT_EQ(std::u16string(FrameGetTitle(frame)), u"");
    EXPECT_EQ(std::u16string(FrameGetTitleCoded(frame)), std::u16string(TextEncodeId(0)));
    EXPECT_EQ(std::u16string(FrameGetTitleHotkey(frame)), u"");
    // A frame destroyed with its decodes pending never hears of them.
    const FrameId gone = FrameCreate(root, 0, 2, g_frameTestProcs[0], 0, nullptr);
    FrameSetTitle(gone, TextEncodeId(0));
    FrameDestroy(gone);

    Publish(0, u"Options", u"O");
    // Works off the paints already due before the log is cleared, so a paint found later was
    // caused by the decode.
    FrameContentUpdate(0);
    FrameTestLog().clear();
    Pump();
    EXPECT_EQ(std::u16string(FrameGetTitle(frame)), u"Options");
    EXPECT_EQ(std::u16string(FrameGetTitleHotkey(frame)), u"O");
    EXPECT_EQ(std::u16string(FrameGetTitleCoded(frame)), std::u16string(TextEncodeId(0)));  // the decode keeps it
    // The decode repaints the frame.
    FrameContentUpdate(0);
    EXPECT_FALSE(FrameTestLogOf(FRAME_MSG_PAINT).empty());

    // A language change decodes the title again; the hot key keeps its text.
    TextSetLanguage(TEXT_LANGUAGE_FRENCH);
    FrameSetLanguage(TEXT_LANGUAGE_FRENCH, 1);
    // The old title is dropped at once instead of staying until the new text arrives. The French
    // file is written only after this check.
    EXPECT_EQ(std::u16string(FrameGetTitle(frame)), u"");
    Publish(1, u"R\u00E9glages", u"R");
    Pump();
    EXPECT_EQ(std::u16string(FrameGetTitle(frame)), u"R\u00E9glages");
    EXPECT_EQ(std::u16string(FrameGetTitleHotkey(frame)), u"O");
}

TEST_F(FrameTitleTest, MissingTextsAreRefused) {
    const FrameId other = FrameCreate(root, 0, 2, g_frameTestProcs[0], 0, nullptr);
    // Asking for a hot key that was never set is allowed and gives an empty text; asking for such
    // a title is an assertion failure.
    EXPECT_EQ(std::u16string(FrameGetTitleHotkey(other)), u"");
    // The pattern is a regular expression matched against the assertion output, hence the escaped
    // parentheses. The call runs in a child process, so the frame stays usable for the next lines.
    EXPECT_DEATH(FrameGetTitle(other), "ptr->title.Count\\(\\)");
    EXPECT_DEATH(FrameSetTitle(other, nullptr), "encodedTitle");
    EXPECT_DEATH(FrameSetTitleHotkey(other, nullptr), "encodedHotkey");
}

}  // namespace
