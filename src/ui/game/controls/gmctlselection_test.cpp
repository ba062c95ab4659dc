/*
 * These tests drive both controls through real frame messages in the control fixture. The
 * selection test steps through hover and selected changes, checking after each the state query,
 * whether a paint followed and what was drawn. The edit test sends notifications under different
 * class flags, then a real Enter key, and looks at who holds the focus.
 */
#include "ui/game/controls/gmctlselection.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"

namespace {

class GmCtlSelectionTest : public CtlTest {};

TEST_F(GmCtlSelectionTest, HoverAndSelectedAreIndependentAndOnlyChangesRepaint) {
    const FrameId f = Make(GmCtlSelectionProc, 0, {0, 0, 100, 20});
    EXPECT_EQ(FrameSetMouseFlags(f, 0, 0), 0u);  // never takes input
    // A recording class on top counts the paints.
    int paints = 0;
    // The hook counts paints and returns FRAME_TEST_PASS, so the message still reaches the
    // selection procedure below and the highlight is really drawn.
    FrameTestGetClass(1).hook = [&paints](const FrameMsgHdr *hdr, const void *, void *) {
        paints += hdr->msgId == FRAME_MSG_PAINT;
        return FRAME_TEST_PASS;
    };
    FramePushClass(f, g_frameTestProcs[1], 0);
    Update();
    EXPECT_TRUE(Quads(f, GM_CTL_SELECTION_LAYER).empty());
    // Drops the paints caused by creation and by pushing the class, so step 0 counts just its own.
    paints = 0;

    struct Step {
        uint32_t msg;
        int32_t flag;
        uint32_t state;
        bool repaint;
    };
    // The steps build on each other: the state runs 1, 1, 3, 2, 2, 0, 0, and a repaint is expected
    // exactly where it differs from the step before.
    const Step steps[] = {
        {GM_CTL_SELECTION_MSG_HOVER, 1, GM_CTL_SELECTION_HOVER, true},
        {GM_CTL_SELECTION_MSG_HOVER, 1, GM_CTL_SELECTION_HOVER, false},  // already set
        {GM_CTL_SELECTION_MSG_SELECTED, 1, GM_CTL_SELECTION_HOVER | GM_CTL_SELECTION_SELECTED, true},
        {GM_CTL_SELECTION_MSG_HOVER, 0, GM_CTL_SELECTION_SELECTED, true},
        {GM_CTL_SELECTION_MSG_SELECTED, 1, GM_CTL_SELECTION_SELECTED, false},
        {GM_CTL_SELECTION_MSG_SELECTED, 0, 0, true},
        {GM_CTL_SELECTION_MSG_SELECTED, 0, 0, false},
    };
    for (const Step &s : steps) {
        const size_t i = size_t(&s - steps);
        FrameSendMsg(f, s.msg, FrameMsgFromValue(s.flag), nullptr);
        EXPECT_EQ(GmCtlSelectionGetState(f), s.state) << i;
        Update();
        EXPECT_EQ(paints > 0, s.repaint) << i;
        paints = 0;
        // The highlight border lies just around the frame while a bit is set.
        const std::vector<FrameRect> quads = Quads(f, GM_CTL_SELECTION_LAYER);
        EXPECT_EQ(!quads.empty(), s.state != 0) << i;
        for (const FrameRect &q : quads) {
            // The frame is 100 wide, so the border may reach 2 units past either side; the extra
            // 0.01 absorbs float rounding.
            EXPECT_GE(q.x0, -2.01f) << i;
            EXPECT_LE(q.x1, 102.01f) << i;
        }
    }
    // The hook refers to the local paints, so it must go before this body returns; a later message
    // would write to a dead variable.
    FrameTestGetClass(1).hook = nullptr;
}

TEST_F(GmCtlSelectionTest, EditGivesUpTheFocusOnEnterEscapeAndTabUnlessItsClassFlagKeepsIt) {
    struct Case {
        int32_t notify;
        uint32_t keep;
        bool keeps;
    };
    const Case cases[] = {
        {CTL_EDIT_NOTIFY_ENTER, 0, false},
        {CTL_EDIT_NOTIFY_ESCAPE, 0, false},
        {CTL_EDIT_NOTIFY_TAB, 0, false},
        {CTL_EDIT_NOTIFY_ENTER, GM_CTL_EDIT_KEEP_ON_ENTER, true},
        {CTL_EDIT_NOTIFY_ESCAPE, GM_CTL_EDIT_KEEP_ON_ESCAPE, true},
        {CTL_EDIT_NOTIFY_TAB, GM_CTL_EDIT_KEEP_ON_TAB, true},
        {CTL_EDIT_NOTIFY_TAB, GM_CTL_EDIT_KEEP_ON_ENTER, false},  // another key's bit
        {CTL_EDIT_NOTIFY_TEXT, 0, true},                         // typing keeps it
    };
    for (const Case &c : cases) {
        const FrameId edit = Make(GmCtlEditProc, 0, {0, 0, 120, 24});
        // The flags belong to the class within the frame, hence the procedure is named along with
        // the bits to set.
        FrameSetClassFlags(edit, GmCtlEditProc, c.keep, 0);
        FrameSetFocus(edit);
        // Without this check a case expecting lost focus would pass even if the edit had never
        // gained it.
        ASSERT_EQ(FrameGetFocus(), edit);
        notices.clear();
        FrameNotifyParent(edit, c.notify, 0, 0);
        EXPECT_EQ(FrameGetFocus() == edit, c.keeps) << c.notify << " keep " << c.keep;
        // The parent hears the notification either way.
        EXPECT_TRUE(std::any_of(notices.begin(), notices.end(),
                                [&c](const CtlTestNotice &n) { return n.code == c.notify; }));
        // Each case gets a fresh edit, so neither class flags nor focus carry over to the next.
        FrameDestroy(edit);
    }
    // The engine edit raises Enter itself.
    const FrameId edit = Make(GmCtlEditProc, 0, {0, 0, 120, 24});
    FrameSetFocus(edit);
    Key(edit, FRAME_MSG_KEY_DOWN, CTL_KEY_ENTER);
    EXPECT_NE(FrameGetFocus(), edit);
}

}  // namespace
