#include "ui/controls/uictlhideui.h"

#include <functional>

#include "engine/controls/ctlbtn.h"
#include "engine/event/evtapi.h"
#include "engine/event/evtint.h"
#include "engine/event/evtqueue.h"
#include "engine/frame/frapi.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/text/textapi.h"

namespace {

std::function<void()> s_action;

int32_t ActionProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_TICK && s_action) {
        auto action = std::move(s_action);
        s_action = nullptr;
        action();
    }
    return FrameDefProc(hdr, msg, out);
}

// The countdown on the frame system's fake clock: one second of quiet, ten
// counted down, then the interface goes.
class UiCtlHideUiTest : public FrameSystemTest {
protected:
    void SetUp() override {
        FrameSystemTest::SetUp();
        ASSERT_TRUE(Start(1024, 768));
    }
    void TearDown() override {
        for (FrameId f : {a, b})
            if (f && FrameIsValid(f))
                InContext([f] { FrameDestroy(f); });
        TextFlushBuffers();
        FrameSystemTest::TearDown();
    }
    void InContext(std::function<void()> action) {
        const FrameId runner = FrameCreate(FrameGetRoot(), 0, 99, ActionProc, 0, nullptr);
        FrameRegisterMsg(runner, FRAME_MSG_TICK);
        s_action = std::move(action);
        for (int i = 0; i < 50 && s_action; ++i)
            Run(4);
        ASSERT_FALSE(s_action);
        FrameDestroy(runner);
    }
    // A checked (armed) countdown button.
    FrameId Armed(int32_t code) {
        FrameId f = 0;
        InContext([&] {
            m_context = EventContextGetActive();
            f = FrameCreate(FrameGetRoot(), 0, code, UiCtlHideUiProc, 0, nullptr);
            FrameSendMsg(f, CTLBTN_MSG_CLICK, nullptr, nullptr);
        });
        return f;
    }
    // The player moves the mouse.
    void MouseMoves() {
        const uint32_t words[6] = {0, 0, 100, 100, 0, 0};
        EvtQueuePost(&m_context->posted, EVENT_MOUSE_MOVE, sizeof(words), words);
        Run(8);
    }
    FrameId a = 0, b = 0;
    EventContext *m_context = nullptr;
};

TEST_F(UiCtlHideUiTest, QuietTimeHidesTheInterfaceAndInputBringsItBack) {
    a = Armed(1);
    ASSERT_TRUE(a);
    Run(10900);  // the delay and most of the countdown
    EXPECT_TRUE(FrameIsUiShown());
    Run(300);
    EXPECT_FALSE(FrameIsUiShown());
    MouseMoves();
    EXPECT_TRUE(FrameIsUiShown());

    // Input in the last second starts the delay again: still shown a full
    // countdown later than the first one would have ended.
    Run(10600);
    EXPECT_TRUE(FrameIsUiShown());
    MouseMoves();
    Run(10600);
    EXPECT_TRUE(FrameIsUiShown());
    Run(600);
    EXPECT_FALSE(FrameIsUiShown());

    // Disarming shows it again and stops counting.
    InContext([this] { FrameSendMsg(a, UI_CTL_HIDE_UI_MSG_ARM, FrameMsgFromValue(0), nullptr); });
    EXPECT_TRUE(FrameIsUiShown());
    Run(12000);
    EXPECT_TRUE(FrameIsUiShown());
}

TEST_F(UiCtlHideUiTest, ASecondButtonReplacesTheFirstAndClosingShowsTheInterface) {
    a = Armed(1);
    b = Armed(2);
    EXPECT_FALSE(FrameIsValid(a));
    ASSERT_TRUE(FrameIsValid(b));
    Run(11500);
    EXPECT_FALSE(FrameIsUiShown());
    InContext([this] { FrameDestroy(b); });
    EXPECT_TRUE(FrameIsUiShown());
    // Input after the close reaches no handler of the button any more.
    MouseMoves();
    EXPECT_TRUE(FrameIsUiShown());
}

}  // namespace
