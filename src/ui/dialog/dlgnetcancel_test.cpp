/*
 * Opens the box under a test parent and moves the frame timers by hand, to check when it appears,
 * that an early destroy leaves the focus alone, and that its button reaches the parent.
 */
#include "ui/dialog/dlgnetcancel.h"

#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frkey.h"
#include "engine/text/textapi.h"
#include "engine/controls/testsupport/ctlfixture.h"

namespace {

class DlgNetCancelTest : public CtlTest {
protected:
    FrameId Open() { return FrameCreate(parent, 0, 13, DlgNetCancelProc, 0, nullptr); }
};

TEST_F(DlgNetCancelTest, HiddenForThreeSecondsThenShown) {
    const FrameId box = Open();
    Update();
    EXPECT_FALSE(FrameIsShown(box));
    FrameTimersAdvance(2.9f);
    EXPECT_FALSE(FrameIsShown(box));
    EXPECT_FALSE(FrameHasFocus(box));
    // 2.9 + 0.2 = 3.1 seconds, just past the delay of 3.0.
    FrameTimersAdvance(0.2f);
    EXPECT_TRUE(FrameIsShown(box));
    TextFlushBuffers();
}

TEST_F(DlgNetCancelTest, AnAnswerWithinThreeSecondsNeverShowsIt) {
    const FrameId box = Open();
    const FrameId focus = FrameGetFocus();
    FrameTimersAdvance(1.0f);
    FrameDestroy(box);
    // Runs well past the delay, to catch a timer that outlives its box and moves the focus.
    FrameTimersAdvance(5.0f);
    EXPECT_EQ(FrameGetFocus(), focus);
    TextFlushBuffers();
}

TEST_F(DlgNetCancelTest, TheButtonCancelsOnceAndTheBoxStaysForItsParent) {
    const FrameId box = Open();
    FrameTimersAdvance(3.0f);
    const FrameId button = FrameGetChild(box, DLG_MSG_CODE_BTN_2);
    ASSERT_TRUE(button);
    FrameNotifyParent(button, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{7}));
    EXPECT_TRUE(FrameIsValid(box));
    TextFlushBuffers();
}

}  // namespace
