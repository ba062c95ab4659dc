/*
 * Runs the real bar on a real creation context, with a small recording frame in place of the
 * stage. The fixture builds stage, context and bar in that order, as each needs the one before.
 * Tests change the state by mouse input, by a hand-made click notice or directly on the context,
 * then check the context's state, the recorded camera modes and the laid out frames and quads.
 */
#include "ui/game/charcreate/crstate.h"

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/game/charcreate/crcontext.h"
#include "ui/uipregame.h"

namespace {

// Global because StageProc is a plain function with no access to the fixture.
std::vector<uint32_t> s_cameraModes;

// The pre-game stage as the bar sees it: it keeps the camera modes asked for.
int32_t StageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == PREGAME_MSG_SET_CAMERA_MODE)
        s_cameraModes.push_back(*static_cast<const uint32_t *>(msg));
    return FrameDefProc(hdr, msg, out);
}

class CrStateBarTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        m_previous = PropContextGet();
        m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_prop);
        TimeSetContext(0x01DC000000000000ull, 1000);
        PrefInitialize();
        // Emptied before the bar exists, so the first entry is the mode the bar asks for while
        // being created.
        s_cameraModes.clear();
        stage = FrameCreate(root, 0, 0, StageProc, 0, nullptr);
        context = std::make_unique<CrContext>(stage);
        context->SetRoleplay();
        // 600 wide and 64 high, twice the height of a button; the layout test counts on the width.
        bar = Make(CrStateBarProc, 0, {0, 0, 600, 64}, reinterpret_cast<uintptr_t>(context.get()), 9);
        Update();
    }
    void TearDown() override {
        // The bar goes before the context because it keeps a plain pointer to it.
        FrameDestroy(bar);
        context.reset();
        TextFlushBuffers();
        // The earlier property context is made current again before the test's own is destroyed.
        PropContextSet(m_previous);
        PropContextDestroy(m_prop);
        CtlTest::TearDown();
    }
    FrameId Button(uint32_t state) const { return FrameGetChild(bar, int32_t(state)); }
    // A press and release of a mouse button over the middle of a frame, as
    // the input handler delivers them.
    static void Click(FrameId frameId, uint32_t button) {
        const FrameRect r = FrameGetFrameRect(frameId);
        const FrameSize root = FrameGetRootSize();
        for (uint32_t eventId : {EVENT_BUTTON_DOWN, EVENT_BUTTON_UP}) {
            // Positions are fractions of the root size: a centre at 316 in a root 800 wide is sent
            // as 0.395. The held-button mask has the button's bit on the press and is 0 on the
            // release.
            const FrameMouseEvent e{button, 0, (r.x0 + r.x1) / 2 / root.w, (r.y0 + r.y1) / 2 / root.h,
                                    eventId == EVENT_BUTTON_DOWN ? 1u << button : 0u, 0};
            uint32_t stop = 0;
            EventInfo info{EVENT_FLAG_LIVE, eventId, sizeof(e), &stop, nullptr};
            FrameMouseHandler(eventId)(&info, &e);
        }
    }

    FrameId stage = 0, bar = 0;
    std::unique_ptr<CrContext> context;

private:
    PropContext *m_previous = nullptr;
    PropContext *m_prop = nullptr;
};

TEST_F(CrStateBarTest, ClickingTheNameButtonInTheChapterStateJumpsToTheNameState) {
    ASSERT_EQ(context->GetState(), 0u);
    Click(Button(5), 0);
    EXPECT_EQ(context->GetState(), 5u);
    // One mode comes from creating the bar and at least one from the click; the exact number is
    // left open because a click may refresh the bar more than once.
    ASSERT_GE(s_cameraModes.size(), 2u);
    EXPECT_EQ(s_cameraModes.front(), 0u);
    EXPECT_EQ(s_cameraModes.back(), 3u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Button(5), CR_STATE_BUTTON_CHILD_LABEL)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Button(0), CR_STATE_BUTTON_CHILD_LABEL)));
    // Back to the first state through its button.
    Click(Button(0), 0);
    EXPECT_EQ(context->GetState(), 0u);
}

TEST_F(CrStateBarTest, AClickWithAnotherMouseButtonChangesNothing) {
    Click(Button(5), 1);
    Click(Button(3), 2);
    // Nor does a click notice of another button that reaches the bar.
    auto notify = [this](uint32_t button) {
        // Both structs stay on the stack for the length of the Send, which is as long as the bar
        // reads them.
        const FrameMsgMouse mouse{button, 0, 0, 0, 0, 1u << button, 0};
        const FrameMsgNotify n{Button(4), 4, FRAME_NOTIFY_CLICK, reinterpret_cast<intptr_t>(&mouse), 0};
        Send(bar, FRAME_MSG_CHILD_NOTIFY, &n);
    };
    notify(1);
    EXPECT_EQ(context->GetState(), 0u);
    // Still the single entry from creation: the refused clicks did not even refresh the bar.
    EXPECT_EQ(s_cameraModes, (std::vector<uint32_t>{0}));
    // The same notice with button 0 is accepted, which shows that the button alone caused the
    // refusal.
    notify(0);
    EXPECT_EQ(context->GetState(), 4u);
}

TEST_F(CrStateBarTest, TheEarlyStatesKeepTheOverviewCameraOnlyUntilTheAppearanceStateWasSeen) {
    // Each step: the state entered, the camera mode asked for.
    const std::pair<uint32_t, uint32_t> steps[] = {{1, 0}, {2, 0}, {3, 2}, {0, 3}, {4, 1}, {5, 3}, {1, 3}, {2, 3}};
    // The order of the steps matters: states 1 and 2 give 0 before state 3 is entered and 3 once
    // it has been.
    for (auto [state, mode] : steps) {
        context->SetState(state);
        ASSERT_FALSE(s_cameraModes.empty());
        EXPECT_EQ(s_cameraModes.back(), mode) << state;
    }
    // A confirmed profession refreshes the bar with the same camera.
    const size_t asked = s_cameraModes.size();
    context->OnProfessionChanged(2);
    // Exactly one refresh. The state is still 2, an early one, so the mode remains that of the
    // name state.
    ASSERT_EQ(s_cameraModes.size(), asked + 1);
    EXPECT_EQ(s_cameraModes.back(), 3u);
}

TEST_F(CrStateBarTest, TheCurrentButtonIsWideWithItsNameAndPassedStatesAreMarked) {
    context->SetState(2);
    Update();
    const FrameId current = Button(2);
    const FrameId label = FrameGetChild(current, CR_STATE_BUTTON_CHILD_LABEL);
    const std::u16string coded = CtlTestReadText(label, [](FrameId f, TArray<char16_t> *out) {
        FrameSendMsg(f, CTLTEXT_MSG_GET_TEXT, nullptr, out);
    });
    // 351 is the entry for state 2 in the bar's table of names.
    EXPECT_EQ(coded, std::u16string(TextEncodeId(351)));
    Decoded(label, 0, u"Sex");
    Update();
    const float labelWidth = FrameGetPreferredSize(label, 0, 0).w;
    // With a label of no width the wide button would measure 32 like the others, and the checks
    // below would prove little.
    ASSERT_GT(labelWidth, 0);

    // A row at preferred sizes, centred across the bar.
    float x = (600 - (6 * 32 + labelWidth)) / 2 + FrameGetFrameRect(bar).x0;
    // Each button must start where the one before ended. For a label 50 wide the row starts 179
    // into the bar and button 2 covers 243 to 325.
    for (uint32_t state = 0; state < 6; ++state) {
        const FrameRect r = FrameGetFrameRect(Button(state));
        EXPECT_NEAR(r.x0, x, 0.5f) << state;
        EXPECT_NEAR(r.y1 - r.y0, 32, 0.5f) << state;
        EXPECT_NEAR(r.x1 - r.x0, state == 2 ? 32 + labelWidth : 32, 0.5f) << state;
        x = r.x1;
    }
    // The label is centred across its button.
    const FrameRect lr = FrameGetFrameRect(label);
    const FrameRect br = FrameGetFrameRect(current);
    // Equal margins left and right.
    EXPECT_NEAR(lr.x0 - br.x0, br.x1 - lr.x1, 0.5f);

    // The wide button: three slices as wide as the button; the others a
    // square each, with the completion mark for the states passed.
    const std::vector<FrameRect> wide = Quads(current, 0);
    // Left cap, middle and right cap, in the order they are added.
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_NEAR(wide[0].x1 - wide[0].x0, 16, 0.5f);
    EXPECT_NEAR(wide[2].x1 - wide[0].x0, 32 + labelWidth, 0.5f);
    // Layer 1 holds the completion mark, which the current button does not draw.
    EXPECT_TRUE(Quads(current, 1).empty());
    for (uint32_t state : {0u, 1u, 3u, 5u}) {
        const std::vector<FrameRect> plain = Quads(Button(state), 0);
        ASSERT_EQ(plain.size(), 1u) << state;
        EXPECT_NEAR(plain[0].x1 - plain[0].x0, 32, 0.5f);
        // With state 2 current, buttons 0 and 1 are marked while 3 and 5 are not.
        EXPECT_EQ(Quads(Button(state), 1).size(), state < 2 ? 1u : 0u) << state;
    }
}

}  // namespace
