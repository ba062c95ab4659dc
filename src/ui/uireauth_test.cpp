/*
 * Drives the re-login panel through a frame tree and checks its button, dialog and layout. The
 * fixture sets up the property context, clock and preferences before each test, and undoes the
 * context after the frames are gone. One test sends clicks and dialog answers to follow the button
 * between enabled and disabled; the other measures the children's rectangles at two panel sizes.
 */
#include "ui/uireauth.h"

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/account/actdefs.h"

namespace {

// The host's dialog tells it 7 when the player cancels, 6 after a log-in.
constexpr int32_t DIALOG_CANCEL = 7, DIALOG_LOGGED_IN = 6;

class UiReauthTest : public CtlTest {
protected:
    // The login dialog runs in the interactive context and reads the saved
    // security name.
    void SetUp() override {
        CtlTest::SetUp();
        // The earlier context is saved here so that TearDown can put it back before it destroys
        // the one made for the test.
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 1000);
        PrefInitialize();
    }
    void TearDown() override {
        // The frames go first, while the interactive context they ran in is still current; only
        // then is it swapped out and destroyed.
        FrameDestroyChildren(parent);
        TextFlushBuffers();
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        CtlTest::TearDown();
    }
    FrameId Panel(FrameSize size = {400, 200}) { return Make(UiReauthProc, 0, {0, 0, size.w, size.h}, 0, 1); }
    static FrameId Button(FrameId panel) { return FrameGetChild(panel, UI_REAUTH_CHILD_BUTTON); }
    static FrameId Host(FrameId panel) { return FrameGetChild(panel, UI_REAUTH_CHILD_DIALOG); }

    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

TEST_F(UiReauthTest, TheButtonOpensOneDialogUntilItIsCancelled) {
    const FrameId panel = Panel();
    FrameSendMsg(Button(panel), CTLBTN_MSG_CLICK, nullptr, nullptr);
    const FrameId host = Host(panel);
    ASSERT_NE(host, 0u);
    EXPECT_TRUE(FrameHasClass(host, UiError14BoxProc));
    EXPECT_FALSE(FrameIsEnabled(Button(panel)));
    // A click that still arrives opens nothing more.
    FrameNotifyParent(Button(panel), CTLBTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Host(panel), host);

    // The answer is sent as if from the host's own child 0, so the test covers the whole path: the
    // host closes and the panel enables its button.
    FrameNotifyParent(FrameGetChild(host, 0), DIALOG_CANCEL, 0, 0);
    EXPECT_EQ(Host(panel), 0u);
    EXPECT_TRUE(FrameIsEnabled(Button(panel)));

    // After a log-in the button stays disabled: the friends window replaces
    // the panel with its list.
    FrameSendMsg(Button(panel), CTLBTN_MSG_CLICK, nullptr, nullptr);
    FrameNotifyParent(FrameGetChild(Host(panel), 0), DIALOG_LOGGED_IN, 0, 0);
    EXPECT_EQ(Host(panel), 0u);
    EXPECT_FALSE(FrameIsEnabled(Button(panel)));
    FrameDestroy(panel);
}

TEST_F(UiReauthTest, TheLabelFillsTheUpperHalfAndTheButtonSitsAQuarterUpCentred) {
    // One wide and one tall panel are used, so a mix-up of width and height in the layout would
    // show. For 250 x 600 the label is expected at (31.25, 270), sized 187.5 x 300.
    for (const FrameSize size : {FrameSize{400, 200}, FrameSize{250, 600}}) {
        const FrameId panel = Panel(size);
        Update();
        Update();
        const FrameRect p = FrameGetFrameRect(panel);
        const FrameRect label = FrameGetFrameRect(FrameGetChild(panel, UI_REAUTH_CHILD_TEXT));
        EXPECT_FLOAT_EQ(label.x0 - p.x0, 0.125f * size.w);
        EXPECT_FLOAT_EQ(label.y0 - p.y0, 0.45f * size.h);
        EXPECT_FLOAT_EQ(label.x1 - label.x0, 0.75f * size.w);
        EXPECT_FLOAT_EQ(label.y1 - label.y0, 0.5f * size.h);
        const FrameRect button = FrameGetFrameRect(Button(panel));
        const FrameSize preferred = FrameGetPreferredSize(Button(panel), size.w, size.h);
        EXPECT_GT(preferred.w, 0);
        EXPECT_FLOAT_EQ(button.x0 - p.x0, (size.w - preferred.w) / 2);
        EXPECT_FLOAT_EQ(button.y0 - p.y0, 0.25f * size.h);
        EXPECT_FLOAT_EQ(button.x1 - button.x0, preferred.w);
        FrameDestroy(panel);
    }
}

}  // namespace
