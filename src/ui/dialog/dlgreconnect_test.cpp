/*
 * Opens the reconnect dialog under the fixture's parent and drives it with ticks whose length the
 * test chooses, so no real time has to pass. The results are read from outside: the timer's text,
 * whether Yes is enabled, and the codes that the parent hears.
 */
#include "ui/dialog/dlgreconnect.h"

#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "ui/uicountdown.h"

namespace {

class DlgReconnectTest : public CtlTest {
protected:
    FrameId Open(uint32_t countdown) {
        // A local is enough, since the dialog reads its parameter only during FrameCreate.
        const DlgReconnectCreate param{countdown, TextEncodeId(47342)};
        return FrameCreate(parent, FRAME_STYLE_POPUP, 9, DlgReconnectProc, reinterpret_cast<uintptr_t>(&param),
                           nullptr);
    }
    static void Tick(float seconds) {
        // Both times are the same; the dialog advances by the smoothed one.
        const FrameMsgTick tick{seconds, seconds};
        FrameBroadcastSystemMsg(FRAME_MSG_TICK, &tick, nullptr);
    }
    static std::u16string TimerText(FrameId dlg) {
        return CtlTestReadText(FrameGetChild(dlg, DLG_RECONNECT_CODE_TIMER), [](FrameId f, TArray<char16_t> *out) {
            FrameSendMsg(f, CTLTEXT_MSG_GET_TEXT, nullptr, out);
        });
    }
    // Builds the expected text with the dialog's own formatter, so the checks compare seconds and
    // not the wording.
    static std::u16string Shows(int32_t seconds) {
        const UiCountdown c{float(seconds)};
        return UiCountdownFormat(&c);
    }
};

TEST_F(DlgReconnectTest, CountdownHoldsYesForThreeSecondsThenRemovesTheTimer) {
    const FrameId dlg = Open(1);
    const FrameId yes = FrameGetChild(dlg, DLG_RECONNECT_CODE_YES);
    ASSERT_TRUE(yes);
    EXPECT_TRUE(FrameGetChild(dlg, DLG_RECONNECT_CODE_NO));
    EXPECT_TRUE(FrameGetChild(dlg, DLG_RECONNECT_CODE_MESSAGE));
    EXPECT_TRUE(FrameGetChild(dlg, DLG_RECONNECT_CODE_ICON));
    EXPECT_FALSE(FrameIsEnabled(yes));
    EXPECT_EQ(TimerText(dlg), Shows(-3));

    // Each step: seconds ticked, what the timer shows (empty: gone).
    struct Step {
        float seconds;
        int32_t shows;
        bool gone;
    };
    // The totals are 1, 1.5, 2, 3 and 4 seconds. Half a second into a step the timer still shows
    // -2, and the last tick comes after the end to show that nothing more changes.
    const Step steps[] = {{1.0f, -2, false}, {0.5f, -2, false}, {0.5f, -1, false}, {1.0f, 0, true}, {1.0f, 0, true}};
    for (const Step &s : steps) {
        Tick(s.seconds);
        if (s.gone) {
            EXPECT_FALSE(FrameGetChild(dlg, DLG_RECONNECT_CODE_TIMER));
            EXPECT_TRUE(FrameIsEnabled(yes));
        } else {
            EXPECT_EQ(TimerText(dlg), Shows(s.shows));
            EXPECT_FALSE(FrameIsEnabled(yes));
        }
    }
    TextFlushBuffers();
}

TEST_F(DlgReconnectTest, WithoutCountdownYesIsEnabledAtOnceAndTicksChangeNothing) {
    const FrameId dlg = Open(0);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dlg, DLG_RECONNECT_CODE_YES)));
    EXPECT_FALSE(FrameGetChild(dlg, DLG_RECONNECT_CODE_TIMER));
    Tick(5.0f);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(dlg, DLG_RECONNECT_CODE_YES)));
    TextFlushBuffers();
}

TEST_F(DlgReconnectTest, OnlyClicksOfYesAndNoReachTheParent) {
    const FrameId dlg = Open(0);
    struct Case {
        int32_t child;
        int32_t code;
        std::vector<int32_t> heard;
    };
    // The middle number is what the child raises and the list is what the parent hears. A click is
    // 6, the same number the dialog sends for Yes. A 7 raised by the Yes button is dropped,
    // although 7 is the dialog's own code for No.
    const Case cases[] = {{DLG_RECONNECT_CODE_YES, 6, {6}},
                          {DLG_RECONNECT_CODE_NO, 6, {7}},
                          {DLG_RECONNECT_CODE_YES, 7, {}},
                          {DLG_RECONNECT_CODE_ICON, 6, {}},
                          {DLG_RECONNECT_CODE_MESSAGE, 6, {}}};
    for (const Case &c : cases) {
        FrameNotifyParent(FrameGetChild(dlg, c.child), c.code, 0, 0);
        // Each row expects its own codes alone, so those of the row before must be gone by now.
        EXPECT_EQ(TakeCodes(), c.heard) << c.child << "/" << c.code;
    }
    TextFlushBuffers();
}

}  // namespace
