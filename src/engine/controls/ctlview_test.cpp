/*
 * Tests the scroll view with a box page whose preferred size the tests can change. They check when
 * bars come and go, how wheel and setters move the page, where short pages sit, and how messages
 * and notifications pass between page, view and parent. Since y grows upwards, y1 is the top edge
 * in the rectangle checks. The page changes take effect only after an update has run the layout.
 */
#include "engine/controls/ctlview.h"

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"

namespace {

// A 200 x 100 view whose page is a box of a chosen preferred size.
class CtlViewTest : public CtlTest {
protected:
    FrameId View(uint32_t styles, FrameSize pagePreferred) {
        // A local is enough here, because the view reads it only while it is being created.
        const CtlViewChild page{0, FrameTestBoxProc, 0};
        const FrameId view = Make(CtlViewProc, styles, {0, 0, 200, 100}, reinterpret_cast<uintptr_t>(&page));
        Grow(view, pagePreferred);
        return view;
    }
    void Grow(FrameId view, FrameSize pagePreferred) {
        FrameTestGetBox(CtlViewGetPage(view)).preferred = pagePreferred;
        // Changing the box alone goes unnoticed; the size has to be invalidated before the update
        // lays the view out again.
        FrameInvalidateSize(CtlViewGetPage(view));
        Update();
    }
    static FrameRect ClipRect(FrameId view) { return FrameGetFrameRect(FrameGetChild(view, CTL_VIEW_CODE_CLIP)); }
    static FrameRect PageRect(FrameId view) { return FrameGetFrameRect(CtlViewGetPage(view)); }
};

TEST_F(CtlViewTest, BarAppearsWhenThePageOutgrowsTheRoomAndShowsItFromTheTop) {
    const FrameId view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {150, 80});
    // 80 fits into the height of 100, so no bar exists yet.
    EXPECT_EQ(FrameGetChild(view, CTL_VIEW_CODE_VBAR), 0u);
    EXPECT_FLOAT_EQ(PageRect(view).y1, ClipRect(view).y1);
    Grow(view, {150, 300});
    const FrameId bar = FrameGetChild(view, CTL_VIEW_CODE_VBAR);
    ASSERT_NE(bar, 0u);
    EXPECT_TRUE(FrameIsShown(bar));
    const CtlViewScrollData data = CtlViewGetVScrollData(view);
    // The page size is the view's height and the maximum is the page's height.
    EXPECT_EQ(data.pageSize, 100);
    EXPECT_EQ(data.max, 300);
    EXPECT_EQ(data.pos, 0);
    EXPECT_FLOAT_EQ(PageRect(view).y1, ClipRect(view).y1);
    EXPECT_LT(ClipRect(view).x1, 200 - 4);  // the bar and its gap at the right
    // The page's size change reached the parent.
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, CTL_VIEW_NOTIFY_PAGE_SIZE);
    // 90 fits again, so the bar has to be destroyed, not just hidden.
    Grow(view, {150, 90});
    EXPECT_EQ(FrameGetChild(view, CTL_VIEW_CODE_VBAR), 0u);
}

TEST_F(CtlViewTest, WheelScrollsTheBarAnimatedAndThePageFollows) {
    const FrameId view = View(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {150, 300});
    const float top = PageRect(view).y1;
    // The button field is 0 here, which raises the position; the 1 further down lowers it again.
    FrameMsgMouse wheel{0, 0, 10, 10, view, 0, 0};
    Send(view, FRAME_MSG_MOUSE_WHEEL, &wheel);
    // The bar moves over time, so ticks are needed before it arrives: six of 0.05 make 0.3 in all.
    for (int i = 0; i < 6; ++i) {
        FrameMsgTick tick{0.05f, 0.05f};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }
    Update();
    EXPECT_EQ(CtlViewGetVScrollData(view).pos, 32);
    // Scrolling down by one wheel step of 32 lifts the page's top by 32.
    EXPECT_FLOAT_EQ(PageRect(view).y1, top + 32);
    wheel.button = 1;
    Send(view, FRAME_MSG_MOUSE_WHEEL, &wheel);
    for (int i = 0; i < 6; ++i) {
        FrameMsgTick tick{0.05f, 0.05f};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }
    EXPECT_EQ(CtlViewGetVScrollData(view).pos, 0);
    // Hidden bars still exist and still scroll.
    CtlViewShowScrollBars(view, 0);
    Update();
    const FrameId bar = FrameGetChild(view, CTL_VIEW_CODE_VBAR);
    ASSERT_NE(bar, 0u);
    EXPECT_FALSE(FrameIsShown(bar));
    // A set position counts at once, without ticks.
    CtlViewSetVScrollPos(view, 50);
    EXPECT_EQ(CtlViewGetVScrollData(view).pos, 50);
}

TEST_F(CtlViewTest, ShortPagesSitAtTheBottomOrRightWithTheirStyles) {
    const FrameId view = View(CTL_VIEW_STYLE_PAGE_BOTTOM | CTL_VIEW_STYLE_PAGE_RIGHT, {50, 40});
    // Equal lower edges show the bottom style, and equal right edges the right one. The plain view
    // below keeps top and left.
    EXPECT_FLOAT_EQ(PageRect(view).y0, ClipRect(view).y0);
    EXPECT_FLOAT_EQ(PageRect(view).x1, ClipRect(view).x1);
    const FrameId plain = View(0, {50, 40});
    EXPECT_FLOAT_EQ(PageRect(plain).y1, ClipRect(plain).y1);
    EXPECT_FLOAT_EQ(PageRect(plain).x0, ClipRect(plain).x0);
}

TEST_F(CtlViewTest, ControlMessagesReachThePageAndItsNotificationsReachTheParent) {
    std::vector<uint32_t> heard;
    // Records and answers control messages only. The rest must pass, or the page could not work as
    // a frame.
    FrameTestGetClass(2).hook = [&heard](const FrameMsgHdr *hdr, const void *, void *out) {
        if (hdr->msgId >= FRAME_MSG_EX) {
            heard.push_back(hdr->msgId);
            if (out)
                *static_cast<uint32_t *>(out) = 77;
            return 5;
        }
        return FRAME_TEST_PASS;
    };
    const CtlViewChild page{0, g_frameTestProcs[2], 0};
    const FrameId view = Make(CtlViewProc, CTL_STYLE_TAB_STOP, {0, 0, 200, 100}, reinterpret_cast<uintptr_t>(&page));
    // The 77 comes from the page's out value and the 5 from its result, so both ways back through
    // the view are covered.
    EXPECT_EQ(CtlSendMsg72Get(view), 77u);
    EXPECT_EQ(CtlSendMsg81Arg(view, 3), 5);
    EXPECT_EQ(heard, (std::vector<uint32_t>{72, 81}));
    FrameNotifyParent(CtlViewGetPage(view), 9, 11, 12);
    ASSERT_EQ(notices.size(), 1u);
    // The parent sees the view as the sender, although the page raised the notification two levels
    // down.
    EXPECT_EQ(notices[0].childId, view);
    EXPECT_EQ(notices[0].code, 9);
    EXPECT_EQ(notices[0].param1, 11);
    EXPECT_EQ(notices[0].param2, 12);
    EXPECT_EQ(CtlFocusIfTabStop(view), 0);  // not a control
    // The hook holds a reference to the local list, so the view goes first and the shared class is
    // then reset for later tests.
    FrameDestroy(view);
    FrameTestGetClass(2) = FrameTestClass{};
}

}  // namespace
