/*
 * Tests the base procedures of controls and dialogs on real frame trees, then the text record by
 * itself. The focus tests send keys, clicks and activation to frames and compare the focused frame
 * with the expected one, mostly on the tree made by BuildDialog. Others cover enabling, drawing
 * requests and frame classes that cannot be Tab stops.
 */
#include "engine/controls/ctldef.h"

#include "engine/frame/frkey.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"

namespace {

class CtlDefTest : public CtlTest {
protected:
    // A dialog holding: a, container c {c1, c2}, hidden, disabled, plain
    // (no Tab-stop style), g. Every control but plain is a Tab stop.
    void BuildDialog() {
        // The tree has stops at two depths and three frames in a row that must be passed over,
        // each for a different reason: visibility, enabled state and style.
        dialog = Make(CtlDefDlgProc, 0, {0, 0, 400, 400});
        a = Make(CtlDefProc, CTL_STYLE_TAB_STOP, {0, 0, 10, 10}, 0, 1, dialog);
        c = Make(CtlDefProc, CTL_STYLE_TAB_STOP, {20, 0, 100, 100}, 0, 2, dialog);
        c1 = Make(CtlDefProc, CTL_STYLE_TAB_STOP, {0, 0, 10, 10}, 0, 1, c);
        c2 = Make(CtlDefProc, CTL_STYLE_TAB_STOP, {20, 0, 30, 10}, 0, 2, c);
        hidden = Make(CtlDefProc, CTL_STYLE_TAB_STOP | FRAME_STYLE_HIDDEN, {0, 200, 10, 210}, 0, 3, dialog);
        disabled = Make(CtlDefProc, CTL_STYLE_TAB_STOP | FRAME_STYLE_DISABLED, {0, 220, 10, 230}, 0, 4, dialog);
        plain = Make(CtlDefProc, 0, {0, 240, 10, 250}, 0, 5, dialog);
        g = Make(CtlDefProc, CTL_STYLE_TAB_STOP, {0, 260, 10, 270}, 0, 6, dialog);
        Update();
    }
    FrameId dialog = 0, a = 0, c = 0, c1 = 0, c2 = 0, hidden = 0, disabled = 0, plain = 0, g = 0;
};

TEST_F(CtlDefTest, TabVisitsChildrenBeforeTheirContainerSkipsNonStopsAndWraps) {
    BuildDialog();
    FrameSetFocus(a);
    std::vector<FrameId> order;
    // Five stops and six presses: the sixth shows that the walk starts over at c1 after coming
    // back to a. Each key goes to the frame that holds the focus at that moment.
    for (int i = 0; i < 6; ++i) {
        Key(FrameGetFocus(), FRAME_MSG_KEY_DOWN, CTL_KEY_TAB);
        order.push_back(FrameGetFocus());
    }
    EXPECT_EQ(order, (std::vector<FrameId>{c1, c2, c, g, a, c1}));
    // Shift+Tab walks back; other modifiers do nothing.
    FrameSetFocus(a);
    order.clear();
    // From a there is no previous sibling, so the walk wraps to g. It then passes plain, disabled
    // and hidden and enters c from its last child.
    for (int i = 0; i < 5; ++i) {
        Key(FrameGetFocus(), FRAME_MSG_KEY_DOWN, CTL_KEY_TAB, CTL_MODIFIER_SHIFT);
        order.push_back(FrameGetFocus());
    }
    // Backward, children are still entered before their container is left.
    EXPECT_EQ(order, (std::vector<FrameId>{g, c2, c1, c, a}));
    FrameSetFocus(c);
    // The values 5 and 6 contain the Shift bit (4) but are not equal to it, so they must not move
    // the focus either.
    for (uint32_t modifiers : {1u, 2u, 6u, 5u}) {
        Key(c, FRAME_MSG_KEY_DOWN, CTL_KEY_TAB, modifiers);
        EXPECT_EQ(FrameGetFocus(), c) << modifiers;
    }
}

TEST_F(CtlDefTest, TabOutsideADialogOrWithOneStopKeepsTheFocus) {
    const FrameId lone = Make(CtlDefProc, CTL_STYLE_TAB_STOP, {0, 0, 10, 10});
    // A second stop exists to show that the focus stays because there is no dialog, not for lack
    // of a target.
    const FrameId other = Make(CtlDefProc, CTL_STYLE_TAB_STOP, {20, 0, 30, 10});
    Update();
    FrameSetFocus(lone);
    Key(lone, FRAME_MSG_KEY_DOWN, CTL_KEY_TAB);
    EXPECT_EQ(FrameGetFocus(), lone);
    (void)other;

    const FrameId dlg = Make(CtlDefDlgProc, 0, {0, 0, 100, 100});
    const FrameId only = Make(CtlDefProc, CTL_STYLE_TAB_STOP, {0, 0, 10, 10}, 0, 1, dlg);
    Make(CtlDefProc, 0, {20, 0, 30, 10}, 0, 2, dlg);
    Update();
    FrameSetFocus(only);
    // The walk tries the plain sibling, wraps round to the starting frame and ends there. With
    // Shift it wraps first and meets the plain sibling afterwards.
    Key(only, FRAME_MSG_KEY_DOWN, CTL_KEY_TAB);
    EXPECT_EQ(FrameGetFocus(), only);
    Key(only, FRAME_MSG_KEY_DOWN, CTL_KEY_TAB, CTL_MODIFIER_SHIFT);
    EXPECT_EQ(FrameGetFocus(), only);
}

TEST_F(CtlDefTest, DialogPassesItsFocusOnOrDropsIt) {
    BuildDialog();
    FrameSetFocus(dialog);
    EXPECT_EQ(FrameGetFocus(), a);
    // Activation or a click inside keeps a focus already inside.
    FrameSetFocus(g);
    Send(dialog, FRAME_MSG_ACTIVATE, FrameMsgFromValue(1));
    EXPECT_EQ(FrameGetFocus(), g);
    const FrameId outside = Make(CtlDefProc, CTL_STYLE_TAB_STOP, {500, 0, 510, 10});
    Update();
    FrameSetFocus(outside);
    // The focus is outside the dialog this time, so the click has to bring it to the first stop.
    Mouse(dialog, FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, dialog, 1);
    EXPECT_EQ(FrameGetFocus(), a);

    const FrameId empty = Make(CtlDefDlgProc, 0, {0, 0, 50, 50});
    // The only child lacks the Tab-stop style, so the dialog finds no taker and clears the focus.
    Make(CtlDefProc, 0, {0, 0, 10, 10}, 0, 1, empty);
    Update();
    FrameSetFocus(empty);
    EXPECT_EQ(FrameGetFocus(), 0u);
}

TEST_F(CtlDefTest, ClickGivesTheFocusOnlyToTabStops) {
    const FrameId stop = Make(CtlDefProc, CTL_STYLE_TAB_STOP, {0, 0, 10, 10});
    const FrameId none = Make(CtlDefProc, 0, {20, 0, 30, 10});
    Update();
    Mouse(none, FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, none, 1);
    EXPECT_EQ(FrameGetFocus(), 0u);
    // Button 1 on a real stop must not focus it; only button 0 does.
    Mouse(stop, FRAME_MSG_MOUSE_DOWN, 1, {1, 1}, stop, 2);
    EXPECT_EQ(FrameGetFocus(), 0u);
    Mouse(stop, FRAME_MSG_MOUSE_DOWN, 0, {1, 1}, stop, 1);
    EXPECT_EQ(FrameGetFocus(), stop);
    EXPECT_TRUE(FrameHasFocus(stop));
}

TEST_F(CtlDefTest, DisablingADialogSparesPopupsAndEnablingRestoresAll) {
    BuildDialog();
    // The popup is a direct child of the dialog, and its own child shows that the walk does not
    // descend into it.
    const FrameId popup = Make(CtlDefProc, FRAME_STYLE_POPUP, {0, 300, 10, 310}, 0, 7, dialog);
    const FrameId inPopup = Make(CtlDefProc, 0, {0, 0, 5, 5}, 0, 1, popup);
    FrameEnable(dialog, 0);
    for (FrameId f : {a, c, c1, c2, g, disabled})
        EXPECT_FALSE(FrameIsEnabled(f)) << f;
    EXPECT_TRUE(FrameIsEnabled(popup));
    EXPECT_TRUE(FrameIsEnabled(inPopup));
    FrameEnable(dialog, 1);
    // The frame created as disabled ends up enabled too, since the walk does not remember earlier
    // states.
    for (FrameId f : {a, c, c1, c2, g, disabled})
        EXPECT_TRUE(FrameIsEnabled(f)) << f;
}

TEST_F(CtlDefTest, BackgroundRequestDrawsNothingButOtherPartsAreFilled) {
    // A control kind over the base that draws part 2 into layer 4.
    FrameTestGetClass(1).base = CtlDefProc;
    FrameTestGetClass(1).hook = [](const FrameMsgHdr *hdr, const void *msg, void *) {
        // The bit 0x10 is 1 << 4, the flag for layer 4.
        if (hdr->msgId == FRAME_MSG_PAINT && (static_cast<const FrameMsgPaint *>(msg)->layers & 0x10)) {
            const FrameRect r{0, 0, 8, 4};
            // Part 2 is not 0, so CtlDefProc hands the request on instead of swallowing it.
            FrameDrawRect(hdr->frameId, 2, 0, &r, 4, nullptr);
        }
        return FRAME_TEST_PASS;
    };
    const FrameId f = Make(g_frameTestProcs[1], 0, {0, 0, 40, 20});
    Update();
    // The background request (part 0) ends in CtlDefProc, which leaves layer 0 empty.
    EXPECT_TRUE(Quads(f, 0).empty());
    ASSERT_EQ(Quads(f, 4).size(), 1u);
    EXPECT_FLOAT_EQ(Quads(f, 4)[0].x1, 8);
    FrameDestroy(f);
    // The class table is shared, so the hook is cleared to keep it from acting in other tests.
    FrameTestGetClass(1) = FrameTestClass{};
}

TEST_F(CtlDefTest, ImageAndContainerKindsAreNeverTabStops) {
    const FrameId dlg = Make(CtlDefDlgProc, 0, {0, 0, 100, 100});
    // Carries the style bit, but its class is not built on CtlDefProc, and that alone rules it
    // out.
    const FrameId box = Make(g_frameTestProcs[2], CTL_STYLE_TAB_STOP, {0, 0, 10, 10}, 0, 1, dlg);
    Update();
    EXPECT_EQ(CtlFocusIfTabStop(box), 0);
    FrameSetFocus(dlg);
    EXPECT_EQ(FrameGetFocus(), 0u);
    EXPECT_EQ(CtlFocusNext(0, 0), 0);
}

TEST_F(CtlDefTest, TextRecordKeepsCodedAndPlainTextApart) {
    const FrameId f = Make(CtlDefProc, 0, {0, 0, 10, 10});
    CtlText t;
    const std::u16string coded = TextEncodeId(5);
    CtlTextSetCoded(&t, f, coded.c_str(), 0);
    // Setting coded text only asks for the decoding; until a result is appended there is nothing
    // to show.
    EXPECT_EQ(CtlTextDisplayed(&t), nullptr);
    CtlTextAppendDecoded(&t, u"Hello");
    ASSERT_NE(CtlTextDisplayed(&t), nullptr);
    EXPECT_EQ(std::u16string(CtlTextDisplayed(&t)), u"Hello");
    TArray<char16_t> copy;
    // The array now also holds the decoded text, yet the copy stops at the first terminator and
    // yields the coded string alone.
    CtlTextCopy(&t, true, &copy);
    EXPECT_EQ(std::u16string(copy.Ptr()), coded);
    // A language change drops the decoded text and asks again.
    EXPECT_TRUE(CtlTextRedecode(&t, f, 0));
    EXPECT_EQ(CtlTextDisplayed(&t), nullptr);
    // Cut back to the coded characters and their terminator, which the next result will follow.
    EXPECT_EQ(t.chars.Count(), coded.size() + 1);
    CtlTextSetPlain(&t, u"abcdef", 3);
    EXPECT_EQ(std::u16string(CtlTextDisplayed(&t)), u"abc");
    // Plain text has no coded source, so a language change leaves it alone.
    EXPECT_FALSE(CtlTextRedecode(&t, f, 0));
    CtlTextCopy(&t, false, &copy);
    EXPECT_EQ(std::u16string(copy.Ptr()), u"abc");
    // The second request was never answered here, so it is cancelled before the text is freed.
    FrameCancelTextDecodes(f);
    copy.Free();
    CtlTextFree(&t);
}

}  // namespace
