/*
 * Fixture tests that run small controls on the frame engine, including hint, expand arrow, bullet,
 * shy text and animated selection controls declared in other headers. A test makes a frame with
 * Make, sends it messages or broadcasts, lets Update bring layout and painting up to date where
 * needed, then reads back quads, models, rectangles, opacity or notification codes. Tests that
 * loop over cases with a new frame each time destroy it at the end of the pass.
 */
#include "ui/controls/uictlsmall.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlimagelist.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "ui/controls/uictlanimselection.h"
#include "ui/controls/uictlbtnexpand.h"
#include "ui/controls/uictlbullet.h"
#include "ui/controls/uictlhint.h"
#include "ui/controls/uictltextshy.h"

namespace {

class UiCtlSmallTest : public CtlTest {
protected:
    // Broadcasts the change directly, so a test can choose the frame under the mouse without
    // moving one. An id of 0 stands for no frame.
    static void MouseOverBecomes(FrameId under) {
        const FrameMsgMouseOverChanged m{under, 0};
        FrameBroadcastSystemMsg(FRAME_MSG_MOUSE_OVER_CHANGED, &m, nullptr);
    }
    // Moves the content clock on by the given seconds before reading the opacity. Time adds up
    // over calls, so a second call continues the same fade.
    static float OpacityAfter(FrameId f, float seconds) {
        FrameContentUpdate(seconds);
        return FrameGetOpacity(f);
    }
};

TEST_F(UiCtlSmallTest, HintSkinDrawsItsFrameAndTheCloseBoxOnlyWithTheCloseFlag) {
    struct Case {
        uint32_t flags;
        float top;
        bool close;
    };
    // The close flag raises the top inset from 12 to 26; the warning and alternative flags leave
    // it alone.
    const Case cases[] = {
        {0, 12, false},
        {UI_CTL_HINT_FLAG_CLOSE, 26, true},
        {UI_CTL_HINT_FLAG_CLOSE | UI_CTL_HINT_FLAG_WARNING, 26, true},
        {UI_CTL_HINT_FLAG_ALT, 12, false},
    };
    for (const Case &c : cases) {
        const FrameId f = Make(UiCtlHintProc, 0, {0, 0, 200, 100});
        // The flags are set after the frame exists, so it is invalidated to be painted again with
        // them.
        FrameSetClassFlags(f, UiCtlHintProc, c.flags, 0);
        FrameInvalidate(f);
        Update();
        EXPECT_FALSE(Quads(f, 1).empty()) << c.flags;
        EXPECT_EQ(Quads(f, 2).size(), c.close ? 1u : 0u) << c.flags;
        const FrameRect frame = FrameGetFrameRect(f), client = FrameGetClientRect(f);
        // Y grows upwards, so y1 is the top edge and this difference is the top inset.
        EXPECT_FLOAT_EQ(frame.y1 - client.y1, c.top) << c.flags;
        // The close box: 16 square, 2 in from the right, 10 down from the top.
        const int32_t hit = FrameHitTest(f, {frame.x1 - 10, frame.y1 - 18});
        EXPECT_EQ(hit == UI_CTL_HINT_ELEMENT_CLOSE, c.close) << c.flags;
        // Five down from the top is above the box, so this point must miss even when the close
        // flag is set.
        EXPECT_NE(FrameHitTest(f, {frame.x1 - 10, frame.y1 - 5}), UI_CTL_HINT_ELEMENT_CLOSE) << c.flags;
        FrameDestroy(f);
    }
}

TEST_F(UiCtlSmallTest, ExpandArrowShowsTheImageOfItsState) {
    // The first argument adds 1 to the image index and the second adds 2, which gives the four
    // images 0 to 3.
    EXPECT_EQ(UiCtlBtnExpandImage(true, true), 3u);
    EXPECT_EQ(UiCtlBtnExpandImage(true, false), 1u);
    EXPECT_EQ(UiCtlBtnExpandImage(false, true), 2u);
    EXPECT_EQ(UiCtlBtnExpandImage(false, false), 0u);
    const FrameId f = Make(UiCtlBtnExpandProc, 0, {0, 0, 16, 16});
    FrameSendMsg(f, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(1), nullptr);
    Update();
    EXPECT_FALSE(Quads(f, CTL_LAYER_BOX).empty());
    // Starts at 0, so a message that nobody answers fails the check below.
    uint32_t checked = 0;
    FrameSendMsg(f, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    // Only the arrow draws: no button face behind it, open or closed
    // (the open one's face was a lit square round the arrow).
    for (uint32_t open : {1u, 0u}) {
        FrameSendMsg(f, CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(open), nullptr);
        FrameInvalidate(f);
        Update();
        // Every layer below the box layer must stay empty, since a button face would show up
        // there.
        for (uint32_t layer = 0; layer < CTL_LAYER_BOX; ++layer)
            EXPECT_TRUE(Quads(f, layer).empty()) << "open " << open << ", layer " << layer;
        EXPECT_FALSE(Quads(f, CTL_LAYER_BOX).empty()) << "open " << open;
    }
}

TEST_F(UiCtlSmallTest, BulletIsFilledOrHollow) {
    const FrameId f = Make(UiCtlBulletProc, 0, {0, 0, 12, 10});
    HFrameImageList list = nullptr;
    // Starts at a value neither state uses, so the check for 0 proves that the call wrote it.
    uint32_t index = 9;
    CtlImageListGetImage(f, &list, &index);
    EXPECT_TRUE(list);
    EXPECT_EQ(index, 0u);
    // A new bullet shows image 0; setting it to 0 switches it to image 1.
    FrameSendMsg(f, UI_CTL_BULLET_MSG_SET, FrameMsgFromValue(0), nullptr);
    CtlImageListGetImage(f, &list, &index);
    EXPECT_EQ(index, 1u);
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(f, 100, 100).h, 10);
}

TEST_F(UiCtlSmallTest, DividerBarTakesNoMouseAndDrawsOnLayerZero) {
    for (uint32_t styles : {0u, UI_CTL_BAR_STYLE_ALT, UI_CTL_BAR_STYLE_WIDE, UI_CTL_BAR_STYLE_VERTICAL}) {
        // Each bar is 2 thick and 50 long, with the long side upright for the vertical style.
        const FrameId f = Make(UiCtlBarProc, styles, styles & UI_CTL_BAR_STYLE_VERTICAL ? FrameRect{0, 0, 2, 50}
                                                                                        : FrameRect{0, 0, 50, 2});
        Update();
        EXPECT_FALSE(Quads(f, 0).empty()) << styles;
        // With nothing to set or clear, the call just returns the current flags.
        EXPECT_EQ(FrameSetMouseFlags(f, 0, 0), 0u) << styles;
        FrameDestroy(f);
    }
}

TEST_F(UiCtlSmallTest, FadePanelAndShyTextFadeWithTheMouse) {
    const FrameId panel = Make(UiCtlFadePanelProc, 0, {0, 0, 100, 100});
    // The button is a child of the panel, so the mouse over it has to count as inside the panel.
    const FrameId inner = Make(CtlBtnProc, 0, {10, 10, 30, 30}, 0, 0, panel);
    EXPECT_FLOAT_EQ(FrameGetOpacity(panel), UI_CTL_FADE_PANEL_REST);
    MouseOverBecomes(inner);
    // A quarter of a second is longer than the panel's 0.2 second fade, so the fade has ended by
    // the time of the check.
    EXPECT_FLOAT_EQ(OpacityAfter(panel, 0.25f), 1);
    MouseOverBecomes(0);
    EXPECT_NEAR(OpacityAfter(panel, 0.25f), UI_CTL_FADE_PANEL_REST, 0.001f);

    const FrameId sibling = Make(CtlBtnProc, 0, {100, 0, 150, 20}, 0, 7);
    const FrameId shy = Make(UiCtlTextShyProc, 0, {100, 20, 150, 40}, 0, 8);
    // The shy text watches the sibling by its child code, 7, and fades when the mouse is over that
    // frame.
    FrameSendMsg(shy, UI_CTL_TEXT_SHY_MSG_WATCH, FrameMsgFromValue(7), nullptr);
    MouseOverBecomes(sibling);
    EXPECT_NEAR(OpacityAfter(shy, 0.25f), UI_CTL_TEXT_SHY_OPACITY, 0.001f);
    MouseOverBecomes(shy);
    EXPECT_LT(OpacityAfter(shy, 0.3f), 1);  // back over 0.6 s
    // With the 0.3 seconds before it this makes 0.65, just past the end of the 0.6 second fade.
    EXPECT_FLOAT_EQ(OpacityAfter(shy, 0.35f), 1);
}

TEST_F(UiCtlSmallTest, FramedButtonPassesMessagesDownAndNotificationsUp) {
    const FrameId f = Make(UiCtlFramedBtnProc, 0, {0, 0, 100, 30});
    const FrameId button = FrameGetChild(f, UI_CTL_FRAMED_BTN_CHILD_BUTTON);
    ASSERT_TRUE(button);
    // Empties the codes gathered while the frame was made, so that only the click's notification
    // is compared below.
    TakeCodes();
    // The click goes to the outer frame, is passed to the button, and its notification comes back
    // up through the outer frame.
    FrameSendMsg(f, CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{CTLBTN_NOTIFY_CLICK}));
    FrameEnable(f, 0);
    EXPECT_FALSE(FrameIsEnabled(button));
}

TEST_F(UiCtlSmallTest, LabelledEditCentresItsLabelOnTheEdit) {
    const UiCtlLabelledEditCreate create{0, TextEncodeId(1)};
    const FrameId f = Make(UiCtlLabelledEditProc, 0, {0, 0, 300, 40}, reinterpret_cast<uintptr_t>(&create));
    Update();
    const FrameRect edit = FrameGetFrameRect(FrameGetChild(f, UI_CTL_LABELLED_EDIT_CHILD_EDIT));
    const FrameRect label = FrameGetFrameRect(FrameGetChild(f, UI_CTL_LABELLED_EDIT_CHILD_LABEL));
    EXPECT_NEAR((edit.y0 + edit.y1) / 2, (label.y0 + label.y1) / 2, 0.01f);
    // The edit must start at or beyond the label's right edge and, by the next check, reach the
    // frame's right edge.
    EXPECT_GE(edit.x0, label.x1);
    EXPECT_FLOAT_EQ(edit.x1, FrameGetFrameRect(f).x1);
    TakeCodes();
    // Sent as if from the edit, and 9 lies within the range the control relays to its parent.
    FrameNotifyParent(FrameGetChild(f, UI_CTL_LABELLED_EDIT_CHILD_EDIT), 9, 0, 0);  // Enter
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{9}));
    // More label text decoding late moves the edit right.
    Decoded(FrameGetChild(f, UI_CTL_LABELLED_EDIT_CHILD_LABEL), 0, u" and a good deal more");
    Update();
    const FrameRect later = FrameGetFrameRect(FrameGetChild(f, UI_CTL_LABELLED_EDIT_CHILD_EDIT));
    EXPECT_GT(later.x0, edit.x0 + 20);
    EXPECT_GE(later.x0, FrameGetFrameRect(FrameGetChild(f, UI_CTL_LABELLED_EDIT_CHILD_LABEL)).x1);
}

TEST_F(UiCtlSmallTest, AnimatedSelectionScrollsItsRingBySpeedAndWraps) {
    struct Case {
        uint32_t styles;
        float elapsed;
        float u0;  // of the first quad after the timer
    };
    // The normal speed is 0.5 a second and the slow one 0.2, so half a second gives 0.25 and 0.1.
    // After 2.5 seconds the offset would be 1.25, which wraps to 0.25.
    const Case cases[] = {{0, 0.5f, 0.25f}, {UI_CTL_ANIM_SELECTION_STYLE_SLOW, 0.5f, 0.1f}, {0, 2.5f, 0.25f}};
    for (const Case &c : cases) {
        const FrameId f = Make(UiCtlAnimSelectionProc, c.styles, {0, 0, 60, 40});
        Update();
        const HGrModel *models = nullptr;
        // The ring is made of eight models both before and after the timer, and its first one
        // starts at 0.
        ASSERT_EQ(FrameContentGetModels(f, UI_CTL_ANIM_SELECTION_LAYER, &models), 8u);
        EXPECT_FLOAT_EQ(TexBounds(models[0]).x0, 0);
        const FrameMsgTimer timer{1, c.elapsed};
        Send(f, FRAME_MSG_TIMER, &timer);
        Update();
        ASSERT_EQ(FrameContentGetModels(f, UI_CTL_ANIM_SELECTION_LAYER, &models), 8u);
        EXPECT_NEAR(TexBounds(models[0]).x0, c.u0, 1e-5f) << c.styles << " after " << c.elapsed;
        FrameDestroy(f);
    }
}

}  // namespace
