/*
 * Drives the layout pass through the public frame calls and checks the resulting rectangles, state
 * bits and the log of messages received by simple box frames. Each test builds a small tree, calls
 * FrameLayoutUpdate to work off the queue, and where only later messages matter clears the log
 * before the next change. The expected numbers rely on a root of 1024 by 768 and on child
 * positions counted from the parent's client origin.
 */
#include "engine/frame/frrect.h"

#include "engine/frame/frapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/testsupport/frfixture.h"

namespace {

// The checks do not stop at the first failure, so a wrong rectangle reports all of its bad edges.
void ExpectRect(const FrameRect &r, float x0, float y0, float x1, float y1) {
    EXPECT_FLOAT_EQ(r.x0, x0);
    EXPECT_FLOAT_EQ(r.y0, y0);
    EXPECT_FLOAT_EQ(r.x1, x1);
    EXPECT_FLOAT_EQ(r.y1, y1);
}

class FrameLayoutTest : public FrameTest {
protected:
    // The rectangle is only requested here; the frame has no laid out rectangle until the next
    // FrameLayoutUpdate.
    FrameId Box(FrameId in, FramePoint pos, FrameSize size, uint32_t styles = 0) {
        const FrameId f = FrameCreate(in, styles, 0, FrameTestBoxProc, 0, nullptr);
        FrameSetRect(f, pos, size);
        return f;
    }
    // Log entries are matched by a key of frame id and message number, so the count covers one
    // message kind on one frame since the log was last cleared.
    size_t Count(FrameId f, uint32_t msgId) {
        return FrameTestLogFor("B:" + std::to_string(f) + ":" + std::to_string(msgId)).size();
    }
};

// Two changes before the pass must collapse into one message of each kind. Position 7,8 with size
// 20 by 30 gives a far corner of 27,38.
TEST_F(FrameLayoutTest, QueuedChangesAreAppliedOnceWithTheLastValue) {
    const FrameId f = Box(0, {0, 0}, {10, 10});
    FrameSetRect(f, {5, 5}, {10, 10});
    FrameSetRect(f, {7, 8}, {20, 30});
    FrameLayoutUpdate();
    EXPECT_EQ(Count(f, FRAME_MSG_MOVED), 1u);
    EXPECT_EQ(Count(f, FRAME_MSG_SIZE), 1u);
    EXPECT_FLOAT_EQ(FrameTestGetBox(f).lastMoved.x, 7);
    EXPECT_FLOAT_EQ(FrameTestGetBox(f).lastSize.height, 30);
    ExpectRect(FrameGetFrameRect(f), 7, 8, 27, 38);
    EXPECT_TRUE(FrameGetState(f) & FRAME_STATE_LAID_OUT);

    // The same place again (within a tenth): no messages, children untouched.
    const FrameId child = Box(f, {1, 1}, {2, 2});
    FrameLayoutUpdate();
    FrameTestLog().clear();
    // A shift of 0.05 counts as the same rectangle, so nothing is stored, no move is sent and the
    // child is not queued.
    FrameSetRect(f, {7.05f, 8}, {20, 30});
    FrameLayoutUpdate();
    EXPECT_TRUE(FrameTestLog().empty() || FrameTestLogFor("B:" + std::to_string(child)).empty());
    EXPECT_EQ(Count(f, FRAME_MSG_MOVED), 0u);

    // Forced size message without a move.
    FrameTestLog().clear();
    // This marks the size message as due, which sends it although the client size is unchanged.
    FrameInvalidateLayout(f);
    FrameLayoutUpdate();
    EXPECT_EQ(Count(f, FRAME_MSG_SIZE), 1u);
    EXPECT_EQ(Count(f, FRAME_MSG_MOVED), 0u);
}

// The parent spans 100,100 to 400,300. Insets of 10, 20, 30 and 40 leave a client of 110,120 to
// 370,260, which is 260 by 140. The child at 5,5 therefore starts at 115,125.
TEST_F(FrameLayoutTest, MessagesComeParentFirstWithRelativeRecords) {
    const FrameId parent = Box(0, {100, 100}, {300, 200});
    // The insets are set before the first pass, so no second layout is needed to pick them up.
    FrameTestGetBox(parent).insets = {10, 20, 30, 40};
    const FrameId child = Box(parent, {5, 5}, {50, 50});
    FrameLayoutUpdate();
    const std::vector<std::string> moves = FrameTestLogOf(FRAME_MSG_MOVED);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0], "B:" + std::to_string(parent));
    const FrameMsgSize &size = FrameTestGetBox(parent).lastSize;
    EXPECT_FLOAT_EQ(size.width, 260);
    EXPECT_FLOAT_EQ(size.height, 140);
    ExpectRect(size.rect, -10, -20, 290, 180);
    const FrameMsgMoved &moved = FrameTestGetBox(child).lastMoved;
    EXPECT_FLOAT_EQ(moved.x, 5);
    EXPECT_FLOAT_EQ(moved.parentWidth, 260);
    ExpectRect(FrameGetFrameRect(child), 115, 125, 165, 175);
}

// The left popup keeps its size and shifts right by 50. The wide one shifts down by 32 to end at
// 768, and its width of 2000 is cut to 1024.
TEST_F(FrameLayoutTest, PopupsStayOnTheScreen) {
    const FrameId left = Box(0, {-50, 10}, {100, 100}, FRAME_STYLE_POPUP);
    const FrameId wide = Box(0, {-10, 700}, {2000, 100}, FRAME_STYLE_POPUP);
    FrameLayoutUpdate();
    ExpectRect(FrameGetFrameRect(left), 0, 10, 100, 110);
    ExpectRect(FrameGetFrameRect(wide), 0, 668, 1024, 768);
}

TEST_F(FrameLayoutTest, ClippingFollowsVisibleRectangles) {
    const FrameId clipper = Box(0, {100, 100}, {200, 200}, FRAME_STYLE_CLIP_CHILDREN);
    const FrameId child = Box(clipper, {10, 10}, {50, 50});
    // The overlay starts at 600,600, well outside the clipper's 100 to 300, yet it must count as
    // unclipped and see the whole screen. The frame inside it takes over that visible rectangle.
    const FrameId overlay = Box(clipper, {500, 500}, {50, 50}, FRAME_STYLE_OVERLAY);
    const FrameId inOverlay = Box(overlay, {0, 0}, {10, 10});
    FrameLayoutUpdate();
    ExpectRect(FrameGetVisibleRect(clipper), 100, 100, 300, 300);
    EXPECT_FALSE(FrameGetState(child) & FRAME_STATE_CLIPPED);
    EXPECT_FALSE(FrameGetState(overlay) & FRAME_STATE_CLIPPED);
    EXPECT_FALSE(FrameGetState(inOverlay) & FRAME_STATE_CLIPPED);
    ExpectRect(FrameGetVisibleRect(overlay), 0, 0, 1024, 768);

    uint32_t count;
    // Fetching the list first settles any pending build, so the count read next changes only
    // through the move that follows.
    FrCacheGetDrawList(&count);
    const uint32_t builds = FrCacheGetBuildCount();
    // The child now starts at x 500, beyond the clipper's right edge at 300.
    FrameSetRect(child, {400, 10}, {50, 50});
    FrameLayoutUpdate();
    EXPECT_TRUE(FrameGetState(child) & FRAME_STATE_CLIPPED);
    EXPECT_FALSE(FrameIsVisible(child));
    FrCacheGetDrawList(&count);  // the clipped child left the draw list
    EXPECT_EQ(FrCacheGetBuildCount(), builds + 1);
    FrameSetRect(child, {10, 10}, {50, 50});
    FrameLayoutUpdate();
    EXPECT_FALSE(FrameGetState(child) & FRAME_STATE_CLIPPED);
}

// On each axis the near edge comes to 10 + 15 = 25 and the far edge to 30 - 15 = 15. The near edge
// gives way, so the client is empty at 15,15.
TEST_F(FrameLayoutTest, InsetsLargerThanTheFrameGiveAnEmptyClient) {
    const FrameId f = Box(0, {10, 10}, {20, 20});
    FrameTestGetBox(f).insets = {15, 15, 15, 15};
    FrameLayoutUpdate();
    ExpectRect(FrameGetClientRect(f), 15, 15, 15, 15);
}

// Neither box changes its rectangle, so the moves come solely from the reset of the whole tree,
// which forgets the old rectangles.
TEST_F(FrameLayoutTest, FullRelayoutMovesEveryFrameAgain) {
    const FrameId a = Box(0, {0, 0}, {100, 100});
    const FrameId b = Box(a, {0, 0}, {10, 10});
    FrameLayoutUpdate();
    FrameTestLog().clear();
    FrameSetUiMetrics(800, 600, 1);
    FrameLayoutAll();
    FrameLayoutUpdate();
    EXPECT_EQ(Count(a, FRAME_MSG_MOVED), 1u);
    EXPECT_EQ(Count(b, FRAME_MSG_MOVED), 1u);
    ExpectRect(FrameGetVisibleRect(root), 0, 0, 800, 600);
}

TEST_F(FrameLayoutTest, SizeChangesReachParentsThatSizeToTheirChildren) {
    const FrameId parent = Box(0, {0, 0}, {100, 100});
    const FrameId child = Box(parent, {0, 0}, {10, 10}, FRAME_STYLE_SIZE_LAYS_OUT_PARENT);
    FrameLayoutUpdate();
    FrameTestLog().clear();
    FrameInvalidateSize(child);
    // The notice goes out during the call itself, while the size message waits for the next pass.
    EXPECT_EQ(FrameTestLogFor("B:" + std::to_string(parent) + ":46").size(), 1u);  // resized notice
    FrameLayoutUpdate();
    EXPECT_EQ(Count(parent, FRAME_MSG_SIZE), 1u);

    // Destroying such a child lays the parent out again too.
    FrameTestLog().clear();
    // The parent's rectangle stays the same, so its size message shows that the destroyed child's
    // style marked one as due.
    FrameDestroy(child);
    FrameLayoutUpdate();
    EXPECT_EQ(Count(parent, FRAME_MSG_SIZE), 1u);
}

// The box destroys itself inside the message sent while its rectangle is being applied, and its
// child goes with it. The pass must then drop the dead frame and still reach the other box.
TEST_F(FrameLayoutTest, FrameDestroyedByItsSizeMessageLeavesThePassRunning) {
    const FrameId doomed = Box(0, {0, 0}, {10, 10});
    const FrameId child = Box(doomed, {0, 0}, {5, 5});
    const FrameId other = Box(0, {20, 20}, {10, 10});
    FrameTestGetBox(doomed).hook = [](const FrameMsgHdr *hdr, const void *, void *) {
        if (hdr->msgId == FRAME_MSG_SIZE)
            FrameDestroy(hdr->frameId);
        return FRAME_TEST_PASS;
    };
    FrameLayoutUpdate();
    EXPECT_FALSE(FrameIsValid(doomed));
    EXPECT_FALSE(FrameIsValid(child));
    EXPECT_EQ(Count(other, FRAME_MSG_MOVED), 1u);
}

// The child's final place is the parent's 10,10 plus its own 2,2. A pass that laid it out before
// its parent would have no client origin to add.
TEST_F(FrameLayoutTest, ChildrenOfAFrameNotYetLaidOutWaitForIt) {
    const FrameId parent = FrameCreate(0, 0, 0, FrameTestBoxProc, 0, nullptr);
    const FrameId child = Box(parent, {1, 1}, {5, 5});
    // The child comes first in the queue; it is dropped, then queued again
    // when its parent's rectangles are applied.
    FrameSetRect(child, {2, 2}, {5, 5});
    FrameSetRect(parent, {10, 10}, {50, 50});
    FrameLayoutUpdate();
    ExpectRect(FrameGetFrameRect(child), 12, 12, 17, 17);
}

}  // namespace
