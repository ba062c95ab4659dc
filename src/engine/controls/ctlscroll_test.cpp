/*
 * Drives a scroll bar with mouse, key, timer and tick input and checks the notices it sends and
 * the quads it paints. The bar asks and does not move itself, so a test that needs it to follow
 * sends the position back as an owner would. Most expected numbers come from a track of 200 units
 * and a thumb of at least 32. Notices gather in the fixture, which is why they are taken or
 * cleared between steps.
 */
#include "engine/controls/ctlscroll.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"

namespace {

// A vertical bar 12 x 224: arrows 12 long, the track runs from 12 to 212.
class CtlScrollTest : public CtlTest {
protected:
    // Range, page and position are sent in this order because the position is clamped against the
    // other two. The paint at the end is needed as well: hit tests use the size it stores.
    FrameId Bar(uint32_t styles, CtlScrollRange range, int32_t size, int32_t pos = 0) {
        const bool horz = styles & CTL_SCROLL_STYLE_HORZ;
        const FrameId f = Make(CtlScrollProc, styles, horz ? FrameRect{0, 0, 224, 12} : FrameRect{0, 0, 12, 224});
        CtlSendMsg79Arg(f, &range);
        CtlSendMsg77Arg(f, uintptr_t(size));
        CtlSendMsg78Arg(f, reinterpret_cast<const void *>(intptr_t(pos)));
        Update();
        return f;
    }
    static int32_t Pos(FrameId f) { return int32_t(CtlSendMsg73Get(f)); }
    void Press(FrameId f, float y) { Mouse(f, FRAME_MSG_MOUSE_DOWN, 0, {6, y}, f, 1); }
    void Drag(FrameId f, float y) { Mouse(f, FRAME_MSG_MOUSE_MOVE, 0, {6, y}, f, 1); }
    void Release(FrameId f) { Mouse(f, FRAME_MSG_MOUSE_UP, 0, {6, 0}, f); }
    // Layer 5 holds only the thumb; the track and the arrows are in layer 4.
    static FrameRect Thumb(FrameId f) {
        const std::vector<FrameRect> quads = Quads(f, 5);
        return quads.empty() ? FrameRect{0, 0, 0, 0} : quads[0];
    }
};

// With y upward, the top edge is the leading one. In the fifth case the thumb is 200 * 50 / 100 =
// 100 long and 50 steps share the other 100, so position 25 puts its top at 212 - 50 = 162.
TEST_F(CtlScrollTest, ThumbSizeAndPlaceFollowRangePageAndPosition) {
    struct Case {
        CtlScrollRange range;
        int32_t size, pos;
        float top, bottom;
    };
    const Case cases[] = {
        {{0, 99}, 10, 0, 212, 180},      // 20 would be below 32
        {{0, 99}, 10, 90, 44, 12},       // the last page ends at the track's end
        {{10, 109}, 10, 10, 212, 180},   // the first position at the track's start
        {{10, 109}, 10, 100, 44, 12},
        {{0, 99}, 50, 25, 162, 62},      // 100 long thumb, step 2
        {{0, 99}, 100, 40, 212, 12},     // the page shows all: the thumb fills the track
    };
    for (const Case &c : cases) {
        const FrameId f = Bar(0, c.range, c.size, c.pos);
        const FrameRect t = Thumb(f);
        EXPECT_FLOAT_EQ(t.y1, c.top) << c.range.min << " " << c.size << " " << c.pos;
        EXPECT_FLOAT_EQ(t.y0, c.bottom) << c.range.min << " " << c.size << " " << c.pos;
        EXPECT_EQ(Quads(f, 4).size(), 3u);  // track and two arrows
        FrameDestroy(f);
    }
    // Arrows alone leave no thumb and two quads, as the track is missing too.
    const FrameId arrows = Bar(CTL_SCROLL_STYLE_ARROWS_ONLY, {0, 99}, 10);
    EXPECT_TRUE(Quads(arrows, 5).empty());
    EXPECT_EQ(Quads(arrows, 4).size(), 2u);
}

TEST_F(CtlScrollTest, HeldArrowRepeatsAfterHalfASecondThenEveryTenth) {
    const FrameId f = Bar(0, {0, 99}, 10, 50);
    Press(f, 218);  // the top arrow: toward lower positions
    EXPECT_EQ(int32_t(CtlSendMsg71Get(f)), CTL_SCROLL_ARROW_LOW);
    std::vector<size_t> steps;
    for (int i = 0; i < 8; ++i) {  // 0.1 .. 0.8 s
        FrameTimersAdvance(0.1f);
        steps.push_back(notices.size());
    }
    // One step comes with the press itself, the second at 0.5 s and then one every 0.1 s.
    EXPECT_EQ(steps, (std::vector<size_t>{1, 1, 1, 1, 2, 3, 4, 5}));
    for (const CtlTestNotice &n : notices)
        EXPECT_EQ(n.code, CTL_SCROLL_NOTIFY_STEP_DOWN);
    // At position 50 the thumb covers about 87 to 119, so 100 hits the thumb and not the held
    // arrow. The timer runs on but sends nothing.
    Drag(f, 100);  // off the arrow: no more steps
    FrameTimersAdvance(0.1f);
    FrameTimersAdvance(0.1f);
    EXPECT_EQ(notices.size(), 5u);
    Release(f);
    EXPECT_EQ(int32_t(CtlSendMsg71Get(f)), CTL_SCROLL_NONE);
    // Track presses page; reversed bars swap the directions.
    notices.clear();
    // Below 12 lies the arrow toward higher positions, which gives code 6 here and 7 on the
    // reversed bar.
    Press(f, 5);
    Release(f);
    Press(f, 150);  // above the thumb (which sits around position 50)
    Release(f);
    const FrameId r = Bar(CTL_SCROLL_STYLE_REVERSED, {0, 99}, 10, 50);
    Press(r, 5);
    Release(r);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{6, 9, 7}));
}

TEST_F(CtlScrollTest, DraggingTheThumbAsksForPositionsUnderTheMouse) {
    const FrameId f = Bar(0, {10, 109}, 10, 100);
    Press(f, 30);  // on the thumb (12 .. 44), 14 below its top
    EXPECT_EQ(int32_t(CtlSendMsg71Get(f)), CTL_SCROLL_THUMB);
    // The grab of 14 puts the top edge at 198 + 14 = 212, the place of the first position, 10.
    Drag(f, 198);  // the thumb's top to the track's start
    ASSERT_EQ(Codes(), (std::vector<int32_t>{10}));
    EXPECT_EQ(notices[0].param1, 10);
    // The thumb follows the mouse while held, within the track.
    Drag(f, 400);
    Update();
    EXPECT_FLOAT_EQ(Thumb(f).y1, 212);
    Release(f);

    // With a page as large as the range both mouse points give the same position, so the drag
    // finds no change to report.
    const FrameId all = Bar(0, {0, 99}, 100, 0);
    notices.clear();
    Press(all, 100);
    Drag(all, 30);
    EXPECT_TRUE(notices.empty());  // step 0: always the minimum
}

TEST_F(CtlScrollTest, KeysMapToStepsAndPages) {
    struct Case {
        uint32_t key;
        int32_t code, reversed;
    };
    // Reversing flips the lowest bit of a code, so 6 pairs with 7 and 8 with 9.
    const Case cases[] = {{CTL_KEY_PAGE_DOWN, 8, 9}, {CTL_KEY_PAGE_UP, 9, 8}, {CTL_KEY_DOWN, 6, 7},
                          {CTL_KEY_RIGHT, 6, 7},     {CTL_KEY_LEFT, 7, 6},    {CTL_KEY_UP, 7, 6}};
    const FrameId f = Bar(0, {0, 99}, 10);
    const FrameId r = Bar(CTL_SCROLL_STYLE_REVERSED, {0, 99}, 10);
    for (const Case &c : cases) {
        Key(f, FRAME_MSG_KEY_DOWN, c.key);
        Key(r, FRAME_MSG_KEY_DOWN, c.key);
        // Both bars report to the same parent, so the codes arrive in the order in which the keys
        // were sent.
        EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{c.code, c.reversed})) << c.key;
    }
    Key(f, FRAME_MSG_KEY_DOWN, 'A');
    EXPECT_TRUE(notices.empty());
}

TEST_F(CtlScrollTest, RangesArePutInThePageAndSettingsClamp) {
    const FrameId f = Bar(0, {0, 99}, 10, 10);
    struct Case {
        CtlScrollRange range;
        int32_t target;  // -1 = no notification
    };
    // The page is 10 to 19. The range 5 to 12 starts before it and 12 to 25 runs past it; 12 to 18
    // lies inside and 0 to 99 surrounds it, so these two ask for nothing.
    const Case cases[] = {{{5, 12}, 5}, {{5, 20}, 10}, {{12, 25}, 12}, {{12, 18}, -1}, {{0, 99}, -1}, {{95, 99}, 89}};
    for (const Case &c : cases) {
        CtlSendMsg76Arg(f, &c.range);
        if (c.target < 0) {
            EXPECT_TRUE(notices.empty()) << c.range.min << "-" << c.range.max;
        } else {
            ASSERT_EQ(Codes(), (std::vector<int32_t>{10})) << c.range.min << "-" << c.range.max;
            EXPECT_EQ(notices[0].param1, c.target);
        }
        notices.clear();
    }
    // A page of 0 is raised to 1, which makes 99 the last valid position for the request of 500
    // below.
    CtlSendMsg77Arg(f, 0);
    EXPECT_EQ(CtlSendMsg72Get(f), 1u);
    CtlSendMsg78Arg(f, reinterpret_cast<const void *>(intptr_t(500)));
    EXPECT_EQ(Pos(f), 99);
    const CtlScrollRange inverted{50, 40};
    CtlSendMsg79Arg(f, &inverted);
    EXPECT_EQ(CtlScrollGetRange(f).max, 99);
    const CtlScrollRange small{0, 5};
    CtlSendMsg79Arg(f, &small);
    EXPECT_EQ(Pos(f), 5);
    // Six positions fit a page of 6, so the position falls back to the minimum.
    CtlSendMsg77Arg(f, 6);
    EXPECT_EQ(Pos(f), 0);
    EXPECT_FALSE(CtlScrollIsNeeded(f));
}

TEST_F(CtlScrollTest, AnimatedScrollMovesTheWholeChangeInAQuarterSecond) {
    const FrameId f = Bar(0, {0, 999}, 10, 0);
    CtlSendMsg75Arg(f, 100);
    std::vector<int32_t> positions;
    // The sixth tick comes after the end and must add no position.
    for (int i = 0; i < 6; ++i) {
        FrameMsgTick tick{0.05f, 0.05f};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
        if (!notices.empty()) {
            // Each request is counted from the current position. Without this answer the second
            // would be 28, not 64.
            CtlSendMsg78Arg(f, reinterpret_cast<const void *>(notices.back().param1));  // the owner follows
            positions.push_back(Pos(f));
            notices.clear();
        }
    }
    // Fast at first, slowing down, done after 0.25 s.
    EXPECT_EQ(positions, (std::vector<int32_t>{36, 64, 84, 96, 100}));
}

// The full bar takes all 400 offered on its axis and its default thickness of 12. With arrows
// only, the length is two arrows of 12, whatever room is offered.
TEST_F(CtlScrollTest, PreferredSizeFillsTheAxisUnlessArrowsOnly) {
    const FrameId f = Bar(0, {0, 9}, 1);
    const FrameSize s = FrameGetPreferredSize(f, 300, 400);
    EXPECT_FLOAT_EQ(s.w, 12);
    EXPECT_FLOAT_EQ(s.h, 400);
    const FrameId a = Bar(CTL_SCROLL_STYLE_ARROWS_ONLY | CTL_SCROLL_STYLE_HORZ, {0, 9}, 1);
    const FrameSize h = FrameGetPreferredSize(a, 300, 400);
    EXPECT_FLOAT_EQ(h.w, 24);
    EXPECT_FLOAT_EQ(h.h, 12);
}

}  // namespace
