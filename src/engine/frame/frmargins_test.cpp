/*
 * Checks margin placement, shrinking, reserving and measuring with a box frame that prefers 100 x
 * 50, mostly in margins of 400 x 300. Expected numbers cover both the frame's rectangle and what
 * remains of the margins, since the next placement depends on the latter. Misuse is tested through
 * the text of the assertion that ends the process.
 */
#include "engine/frame/frrect.h"

#include "engine/frame/frapi.h"
#include "engine/frame/testsupport/frfixture.h"

namespace {

using P = FrameMarginsParams;

// The frame is created anew for each test after the base fixture is set up, and its preferred size
// is what the unsized axes fall back to.
class FrameMarginsTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        frame = FrameCreate(0, 0, 0, FrameTestBoxProc, 0, nullptr);
        FrameTestGetBox(frame).preferred = {100, 50};
    }
    FrameId frame = 0;
};

TEST_F(FrameMarginsTest, PlacementTable) {
    struct Case {
        uint32_t flags;
        uint32_t inputMask;
        float width;
        FrameRect placed;   // x, y, w, h
        FrameRect margins;  // afterwards
    };
    // In the first row TOP puts y at 300 - 50 = 250, and consuming horizontally moves only the
    // left margin, to 100. In the fifth both axes are filled but only the horizontal one is
    // consumed, so x collapses to 200 while y keeps 0..300. The last three rows set a maximum,
    // minimum and exact width against the preferred 100.
    const Case cases[] = {
        {P::LEFT | P::TOP | P::CONSUME_H, 0, 0, {0, 250, 100, 50}, {100, 0, 400, 300}},
        {P::RIGHT | P::BOTTOM | P::CONSUME_V, 0, 0, {300, 0, 100, 50}, {0, 50, 400, 300}},
        {P::CENTER, 0, 0, {150, 125, 100, 50}, {0, 0, 400, 300}},
        {P::FILL_H | P::TOP | P::CONSUME_V, 0, 0, {0, 250, 400, 50}, {0, 0, 400, 250}},
        {P::FILL_H | P::FILL_V | P::CONSUME_H, 0, 0, {0, 0, 400, 300}, {200, 0, 200, 300}},
        {P::LEFT | P::BOTTOM, P::INPUT_MAX_WIDTH, 80, {0, 0, 80, 50}, {0, 0, 400, 300}},
        {P::LEFT | P::BOTTOM, P::INPUT_MIN_WIDTH, 120, {0, 0, 120, 50}, {0, 0, 400, 300}},
        {P::LEFT | P::BOTTOM, P::INPUT_WIDTH, 30, {0, 0, 30, 50}, {0, 0, 400, 300}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        // Fresh margins for each case, because placing may consume them.
        FrameRect margins{0, 0, 400, 300};
        P params{c.inputMask, c.width, 0, 0, 0, 0, 0};
        FrameMarginsPlace(frame, c.flags, &margins, &params);
        EXPECT_FLOAT_EQ(params.x, c.placed.x0);
        EXPECT_FLOAT_EQ(params.y, c.placed.y0);
        EXPECT_FLOAT_EQ(params.w, c.placed.x1);
        EXPECT_FLOAT_EQ(params.h, c.placed.y1);
        EXPECT_FLOAT_EQ(margins.x0, c.margins.x0);
        EXPECT_FLOAT_EQ(margins.y0, c.margins.y0);
        EXPECT_FLOAT_EQ(margins.x1, c.margins.x1);
        EXPECT_FLOAT_EQ(margins.y1, c.margins.y1);
        // The rectangle is read back only after a layout update, to check the frame itself as well
        // as the values returned in params.
        FrameLayoutUpdate();
        const FrameRect r = FrameGetFrameRect(frame);
        EXPECT_FLOAT_EQ(r.x0, c.placed.x0);
        EXPECT_FLOAT_EQ(r.y1 - r.y0, c.placed.y1);
    }
}

TEST_F(FrameMarginsTest, ShrinkReserveAndMeasure) {
    FrameRect m{0, 0, 400, 300};
    // More than the full width is taken, so the left edge must stop at the right one instead of
    // crossing it.
    FrameMarginsShrink(500, P::LEFT, &m);
    EXPECT_FLOAT_EQ(m.x0, 400);
    EXPECT_FLOAT_EQ(m.x1, 400);

    FrameRect r{0, 0, 400, 300};
    FrameSize occupied{0, 0};
    // One extent applies to each flagged edge: LEFT adds 30 to the width and TOP adds 30 to the
    // height.
    FrameMarginsReserve(30, P::LEFT | P::TOP, &r, &occupied);
    EXPECT_FLOAT_EQ(occupied.w, 30);
    EXPECT_FLOAT_EQ(occupied.h, 30);

    const FrameId narrow = FrameCreate(0, 0, 0, FrameTestBoxProc, 0, nullptr);
    FrameTestGetBox(narrow).preferred = {60, 20};
    // Both frames are measured into the same dims. Consuming adds the widths, 100 + 60 = 160;
    // otherwise the wider one counts, 100. The height is not consumed in either pass, so it stays
    // the larger of 50 and 20.
    for (uint32_t consume : {P::CONSUME_H, 0u}) {
        FrameRect margins{0, 0, 400, 300};
        FrameSize dims{0, 0};
        FrameMarginsMeasure(frame, P::LEFT | P::BOTTOM | consume, &margins, &dims, nullptr);
        FrameMarginsMeasure(narrow, P::LEFT | P::BOTTOM | consume, &margins, &dims, nullptr);
        EXPECT_FLOAT_EQ(dims.w, consume ? 160 : 100);
        EXPECT_FLOAT_EQ(dims.h, 50);
    }
    // Measuring does not move the frame.
    EXPECT_FALSE(FrameGetState(narrow) & FRAME_STATE_LAID_OUT && FrameGetFrameRect(narrow).x1 > 0);
}

TEST_F(FrameMarginsTest, MisuseIsAsserted) {
    // The left edge lies right of the right edge, which makes the rectangle invalid.
    FrameRect bad{10, 0, 0, 10};
    EXPECT_DEATH(FrameMarginsPlace(frame, P::LEFT | P::BOTTOM, &bad, nullptr), "MathRectIsValid");
    FrameRect m{0, 0, 10, 10};
    // CENTER names no edge to shrink from.
    EXPECT_DEATH(FrameMarginsShrink(1, P::CENTER, &m), "marginsFlags & EDGE_FLAGS");
    // BOTTOM settles only the vertical axis, so the horizontal choice runs out of flags.
    EXPECT_DEATH(FrameMarginsPlace(frame, P::BOTTOM, &m, nullptr), "No horizontal placement flags");
    // The input mask is checked before any size is worked out, so the otherwise valid CENTER
    // placement is never reached.
    P params{0x40, 0, 0, 0, 0, 0, 0};
    EXPECT_DEATH(FrameMarginsPlace(frame, P::CENTER, &m, &params), "INPUT_ILLEGAL_BIT_FIRST");
}

}  // namespace
