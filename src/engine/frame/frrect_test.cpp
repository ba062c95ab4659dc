/*
 * Checks frame geometry by building small trees of test boxes, running the layout pass and
 * comparing the results with hand-worked numbers in absolute UI units. The fixture lays out one
 * parent box first, and its client area starts at (100, 50), so a child's expected edges are its
 * local ones plus that offset. Setters take effect at the next FrameLayoutUpdate, which is why the
 * tests call it between a change and the rectangle they read. Test boxes record what they were
 * asked and can carry a hook that steps into their messages.
 */
#include "engine/frame/frrect.h"

#include <cmath>

#include "engine/frame/frapi.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/gr/grtrans.h"

namespace {

// These checks do not stop the test, so one failure still reports the remaining edges.
void ExpectRect(const FrameRect &r, float x0, float y0, float x1, float y1) {
    EXPECT_FLOAT_EQ(r.x0, x0);
    EXPECT_FLOAT_EQ(r.y0, y0);
    EXPECT_FLOAT_EQ(r.x1, x1);
    EXPECT_FLOAT_EQ(r.y1, y1);
}

class FrameRectTest : public FrameTest {
protected:
    // A 500 x 300 box at (100, 50) of the 1024 x 768 root.
    void SetUp() override {
        FrameTest::SetUp();
        parent = Box(0, {100, 50}, {500, 300});
        FrameLayoutUpdate();  // anchoring needs the parent's client size
    }
    // The rectangle is only queued here; the caller must run FrameLayoutUpdate before reading it.
    FrameId Box(FrameId in, FramePoint pos, FrameSize size, uint32_t styles = 0) {
        const FrameId f = FrameCreate(in, styles, 0, FrameTestBoxProc, 0, nullptr);
        FrameSetRect(f, pos, size);
        return f;
    }
    // Reports a preferred size but sets no position, so the test decides which sides are left for
    // measuring.
    FrameId Auto(FrameId in, FrameSize preferred, uint32_t styles = 0) {
        const FrameId f = FrameCreate(in, styles, 0, FrameTestBoxProc, 0, nullptr);
        FrameTestGetBox(f).preferred = preferred;
        return f;
    }
    FrameId parent = 0;
};

TEST_F(FrameRectTest, PositionRectanglesByAnchor) {
    struct Case {
        uint32_t flags;
        FramePosition pos;
        FrameRect expected;  // absolute; the parent's client starts at (100, 50)
    };
    const uint32_t L = FRAME_ANCHOR_LEFT, R = FRAME_ANCHOR_RIGHT, B = FRAME_ANCHOR_BOTTOM, T = FRAME_ANCHOR_TOP;
    // A side anchored alone measures both edges inward from itself: in the last row 100 and 60
    // count down from the parent's top at 350, giving 250 and 290. With opposite sides anchored
    // each edge counts from its own side, so x1 of 30 gives 600 - 30 = 570. With no flags the
    // values are half extents: the centre x is 350, and 25 either way gives 325 to 375.
    const Case cases[] = {
        {L | B, {L | B, 10, 20, 60, 70}, {110, 70, 160, 120}},
        {R | B, {R | B, 100, 0, 20, 50}, {500, 50, 580, 100}},          // 400..480 of the parent
        {L | R | T | B, {L | R | T | B, 10, 20, 30, 40}, {110, 70, 570, 310}},  // margins
        {0, {0, 25, 10, 25, 10}, {325, 190, 375, 210}},               // extents around the centre
        {L | T, {L | T, 0, 100, 40, 60}, {100, 250, 140, 290}},
    };
    for (const Case &c : cases) {
        const FrameId f = FrameCreate(parent, 0, 0, FrameTestBoxProc, 0, nullptr);
        FrameSetPosition(f, &c.pos);
        FrameLayoutUpdate();
        SCOPED_TRACE(c.flags);
        ExpectRect(FrameGetFrameRect(f), c.expected.x0, c.expected.y0, c.expected.x1, c.expected.y1);
        FramePosition back;
        FrameGetPosition(f, &back);
        EXPECT_EQ(back.flags, c.flags);
    }
}

// The same local rectangle goes in under each set of flags, and the same absolute one must come
// out: 100 + 40 = 140 and 50 + 30 = 80 for the lower left corner.
TEST_F(FrameRectTest, SetRectAnchoredIsTheInverse) {
    const uint32_t L = FRAME_ANCHOR_LEFT, R = FRAME_ANCHOR_RIGHT, B = FRAME_ANCHOR_BOTTOM, T = FRAME_ANCHOR_TOP;
    for (uint32_t flags : {L | B, R | T, L | R | B | T, 0u, L | T, R | B}) {
        const FrameId f = FrameCreate(parent, 0, 0, FrameTestBoxProc, 0, nullptr);
        FrameSetRectAnchored(f, {40, 30}, {120, 80}, flags);
        FrameLayoutUpdate();
        SCOPED_TRACE(flags);
        ExpectRect(FrameGetFrameRect(f), 140, 80, 260, 160);
    }
}

TEST_F(FrameRectTest, WidthChangesKeepTheAnchoring) {
    const FrameId centred = FrameCreate(parent, 0, 0, FrameTestBoxProc, 0, nullptr);
    FrameSetRectAnchored(centred, {100, 100}, {100, 50}, 0);
    FrameSetWidth(centred, 200);
    FrameLayoutUpdate();
    ExpectRect(FrameGetFrameRect(centred), 150, 150, 350, 200);  // centre x 250 kept
    // A negative width is raised to 1 instead of turning the rectangle inside out.
    FrameSetWidth(centred, -5);
    FrameLayoutUpdate();
    EXPECT_FLOAT_EQ(FrameGetFrameRect(centred).x1 - FrameGetFrameRect(centred).x0, 1);

    const FrameId stretched = FrameCreate(parent, 0, 0, FrameTestBoxProc, 0, nullptr);
    // Anchored left and right, the width follows from the parent, so only the 70 of the later size
    // counts: 60 + 70 = 130.
    FrameSetRectAnchored(stretched, {10, 10}, {100, 50}, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM);
    FrameSetSize(stretched, {300, 70});
    FrameLayoutUpdate();
    ExpectRect(FrameGetFrameRect(stretched), 110, 60, 210, 130);  // width ignored, height taken

    const FrameId right = Box(parent, {0, 0}, {10, 10});
    FrameSetRectAnchored(right, {400, 0}, {50, 20}, FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP);
    FrameSetHeight(right, 40);
    // The point is the new bottom-left corner even though the frame hangs from the right and top;
    // the size 50 x 40 is kept.
    FrameMoveTo(right, {5, 6});
    FrameLayoutUpdate();
    ExpectRect(FrameGetFrameRect(right), 105, 56, 155, 96);
}

TEST_F(FrameRectTest, AutomaticSizesComeFromPreferredAndDefaultSizes) {
    const FrameId pref = Auto(parent, {60, 40});
    const FrameId big = Auto(parent, {5000, 40});
    const FrameId small = Auto(parent, {10, 10});
    // The preferred 10 x 10 is smaller than this default, and the default is what the layout uses.
    FrameSetDefaultSize(small, 30, 20);
    for (FrameId f : {pref, big, small})
        FrameSetRect(f, {0, 0}, {0, 0});
    FrameLayoutUpdate();
    ExpectRect(FrameGetFrameRect(pref), 100, 50, 160, 90);
    // Measured within the root's size.
    EXPECT_FLOAT_EQ(FrameTestGetBox(big).lastMeasure.maxWidth, 1024);
    ExpectRect(FrameGetFrameRect(small), 100, 50, 130, 70);
    uint32_t w, h;
    FrameGetDefaultSize(small, &w, &h);
    EXPECT_EQ(w, 30u);
    EXPECT_EQ(h, 20u);

    // Hanging from the top edge: zero height in the position.
    const FrameId hang = Auto(parent, {0, 30});
    // Equal y values leave the height to the preferred 30, which grows down from the anchored
    // edge: the top is 350 - 10 = 340 and the bottom 310. The width of 50 is given and is not
    // measured.
    const FramePosition pos{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP, 0, 10, 50, 10};
    FrameSetPosition(hang, &pos);
    FrameLayoutUpdate();
    ExpectRect(FrameGetFrameRect(hang), 100, 310, 150, 340);  // 10 to 40 below the top (350)
}

TEST_F(FrameRectTest, PreferredSizeAddsInsetsAndMeasuresWithoutLimitAtZero) {
    const FrameId f = Auto(parent, {50, 20});
    // Left and right add up to 4, bottom and top to 6. They are taken off the limits before
    // measuring and added to the answer: 50 + 4 = 54 and 20 + 6 = 26.
    FrameTestGetBox(f).insets = {1, 2, 3, 4};
    const FrameSize size = FrameGetPreferredSize(f, 0, 30);
    EXPECT_FLOAT_EQ(FrameTestGetBox(f).lastMeasure.maxWidth, 100000 - 4);
    EXPECT_FLOAT_EQ(FrameTestGetBox(f).lastMeasure.maxHeight, 30 - 6);
    EXPECT_FLOAT_EQ(size.w, 54);
    EXPECT_FLOAT_EQ(size.h, 26);
    EXPECT_FLOAT_EQ(FrameGetNaturalSize(f).w, 54);
    ExpectRect(FrameGetInsets(f), 1, 2, 3, 4);

    // A frame that dies while it measures measures nothing.
    FrameTestGetBox(f).hook = [](const FrameMsgHdr *hdr, const void *, void *) {
        // The frame destroys itself inside the measure message, so the caller must not touch it
        // once the send returns.
        if (hdr->msgId == FRAME_MSG_MEASURE)
            FrameDestroy(hdr->frameId);
        return FRAME_TEST_PASS;
    };
    const FrameSize gone = FrameGetPreferredSize(f, 10, 10);
    EXPECT_EQ(gone.w, 0);
    EXPECT_FALSE(FrameIsValid(f));
}

TEST_F(FrameRectTest, CentredOnTheScreenAndFillingTheParent) {
    const FrameId offCentre = Box(parent, {300, 200}, {100, 100});
    // The style overrides the given corner and the parent: the screen centre is (512, 384), so x
    // runs from 412 to 612 and y from 334 to 434.
    const FrameId dialog = Box(offCentre, {0, 0}, {200, 100}, FRAME_STYLE_CENTER);
    const FrameId fill = Box(parent, {7, 7}, {1, 1}, FRAME_STYLE_FILL_PARENT);
    FrameLayoutUpdate();
    ExpectRect(FrameGetFrameRect(dialog), 412, 334, 612, 434);
    ExpectRect(FrameGetFrameRect(fill), 100, 50, 600, 350);
}

TEST_F(FrameRectTest, ChildOffsetMovesChildrenAndClipsThem) {
    const FrameId child = Box(parent, {10, 10}, {20, 20});
    FrameLayoutUpdate();
    // The offset is rounded to whole units, here (5, -2), which takes the child's corner from
    // (110, 60) to (115, 58).
    FrameSetChildOffset(parent, {4.6f, -2.2f});
    EXPECT_TRUE(FrameGetState(parent) & FRAME_STATE_CHILD_OFFSET);
    FrameLayoutUpdate();
    ExpectRect(FrameGetFrameRect(child), 115, 58, 135, 78);
    // Emptied so that only messages caused by the repeated offset could show up.
    FrameTestLog().clear();
    FrameSetChildOffset(parent, {5, -2});  // rounds to the same values
    FrameLayoutUpdate();
    EXPECT_TRUE(FrameTestLog().empty());
}

TEST_F(FrameRectTest, HitTestsExcludeTheRightAndTopEdgesAndClipToTheParent) {
    const FrameId clipper = Box(parent, {0, 0}, {100, 100}, FRAME_STYLE_CLIP_CHILDREN);
    const FrameId child = Box(clipper, {50, 50}, {100, 100});
    FrameLayoutUpdate();
    EXPECT_EQ(FrameHitTest(child, {160, 110}), 1);
    // The point lies within the child's own 150 to 250, but x = 200 is the clipper's right edge,
    // which is already outside.
    EXPECT_EQ(FrameHitTest(child, {200, 110}), 0);  // outside the clipping parent
    EXPECT_EQ(FrameHitTest(parent, {600, 100}), 0);  // right edge
    EXPECT_EQ(FrameHitTest(parent, {300, 350}), 0);  // top edge
    EXPECT_EQ(FrameHitTest(parent, {100, 50}), 1);

    // Classes may change the answer; the client test follows a hit.
    FrameTestGetBox(parent).hook = [](const FrameMsgHdr *hdr, const void *msg, void *) {
        const auto *test = static_cast<const FrameMsgHitTest *>(msg);
        if (hdr->msgId == FRAME_MSG_CLIENT_HIT_TEST && test->x < 10)
            *test->result = 3;
        return FRAME_TEST_PASS;
    };
    // The hook sees client coordinates: 105 is 5 from the parent's left edge, below 10, so its 3
    // replaces the ordinary hit.
    EXPECT_EQ(FrameHitTest(parent, {105, 60}), 3);
}

TEST_F(FrameRectTest, ConversionsAndPlacement) {
    const FrameId child = Box(parent, {10, 20}, {30, 40});
    FrameLayoutUpdate();
    FramePoint pos;
    FrameSize size, parentSize;
    uint32_t flags;
    FrameGetPlacement(child, &pos, &size, &parentSize, &flags);
    EXPECT_FLOAT_EQ(pos.x, 10);
    EXPECT_FLOAT_EQ(pos.y, 20);
    EXPECT_FLOAT_EQ(size.h, 40);
    EXPECT_FLOAT_EQ(parentSize.w, 500);
    EXPECT_EQ(flags, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    FrameGetPlacement(0, nullptr, &size, &parentSize, nullptr);
    EXPECT_FLOAT_EQ(size.w, 1024);
    const FramePoint top = FrameGetPlaceTopLeft(child);
    // Measured downward: the parent's top is 350 and the child's top is 50 + 20 + 40 = 110.
    EXPECT_FLOAT_EQ(top.y, 240);
    const FramePoint mapped = FrameMapPoint(child, {1, 2}, 0);
    EXPECT_FLOAT_EQ(mapped.x, 111);
    EXPECT_FLOAT_EQ(mapped.y, 72);
    // Normalized coordinates run from -1 to 1 across the client area, so 0 is the middle of the
    // width 30 and 1 the top of the height 40.
    const FramePoint client = FrameNormalizedToClient(child, {0, 1});
    EXPECT_FLOAT_EQ(client.x, 15);
    EXPECT_FLOAT_EQ(client.y, 40);
    const FramePoint normal = FrameClientToNormalized(child, client);
    EXPECT_FLOAT_EQ(normal.y, 1);
    EXPECT_DEATH(FrameMapPoint(child, {0, 0}, child), "srcFrameId != dstFrameId");

    FrameSetUiMetrics(1024, 768, 0.5f);
    // Snapping goes up to the next multiple of the pixel size, not to the nearest, but a tiny
    // excess such as 0.004 is dropped.
    EXPECT_FLOAT_EQ(FrameSnapToPixel(10.2f), 10.5f);
    EXPECT_FLOAT_EQ(FrameSnapToPixel(10.004f), 10);
    EXPECT_FLOAT_EQ(FrameSnapPointToPixel({10.2f, 10.3f}).y, 10.5f);
}

TEST_F(FrameRectTest, ProjectionNeedsAVisibleRectangle) {
    const FrameId child = Box(parent, {0, 0}, {200, 100}, FRAME_STYLE_CLIP_CHILDREN);
    FrameSetProjection(child, 1, 100, 0);  // not laid out: nothing visible
    FrameLayoutUpdate();
    // Projection stack 0 takes the perspective of the visible 2:1 rectangle;
    // a vertical field of view counts as measured on a 4:3 screen.
    const struct {
        uint32_t type;
        // On a 4:3 screen the diagonal is 5 to a height of 3, so the tangent of the half angle
        // grows by 5/3.
        float diagonalFov;
    } cases[] = {{GR_PERSPECTIVE_DIAGONAL, 1},
                 {GR_PERSPECTIVE_VERTICAL, 2 * std::atan(std::tan(0.5f) * (5.0f / 3.0f))}};
    for (const auto &c : cases) {
        FrameSetProjection(child, 1, 100, c.type);
        // Copied by value, because the same stack is overwritten below to build the expected
        // matrix.
        const GrMatrix got = *GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, c.diagonalFov, 100, 2, GR_PERSPECTIVE_DIAGONAL);
        const GrMatrix *want = GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got.m[r][k], want->m[r][k], 1e-4f) << c.type << " " << r << "," << k;
        }
    }
    // Leaves the shared projection stack at identity for whatever runs next.
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    EXPECT_DEATH(FrameSetProjection(child, 0, 100, 0), "fov > 0.0f");
}

}  // namespace
