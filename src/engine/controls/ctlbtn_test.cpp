/*
 * Drives real button frames through mouse, key, timer and message input and checks what comes out:
 * the notification codes the parent receives, the registered keys, the measured sizes and the
 * recorded text and quad draws. Codes 6, 7 and 8 are click, checked and unchecked. The Take
 * helpers hand over what was recorded and leave the record empty, so each check sees only what
 * happened since the one before; some calls are there only to discard earlier draws.
 */
#include "engine/controls/ctlbtn.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frkey.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frtext.h"
#include "engine/text/textapi.h"

namespace {

class CtlBtnTest : public CtlTest {
protected:
    // A null caption leaves the button without any text, which is how the tests reach the image
    // and font-height branches of the measuring code.
    FrameId Button(uint32_t styles, const char16_t *caption = u"OK", FrameRect rect = {0, 0, 80, 30}) {
        const FrameId f = Make(CtlBtnProc, styles, rect);
        if (caption)
            CtlBtnSetText(f, caption);
        return f;
    }
    // Gives an empty string when nothing was drawn, so a missing draw fails the comparison instead
    // of reading past the vector.
    std::string Last(const std::vector<std::string> &draws) { return draws.empty() ? "" : draws.back(); }
};

// The frame system says over with 1 for the frame under the mouse.
// Mouse steps: D press over, U release over, u release off, O move off
// (held), M move back on (held).
TEST_F(CtlBtnTest, PressMoveReleaseSequencesClickOnlyWhenReleasedOverTheButton) {
    struct Case {
        uint32_t styles;
        const char *steps;
        // Notification codes expected from the whole sequence, in order.
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {0, "DU", {6}},
        {0, "DOu", {}},
        {0, "DOMU", {6}},
        {CTLBTN_STYLE_CLICK_ON_PRESS, "DU", {6}},
        {CTLBTN_STYLE_CLICK_ON_PRESS, "DOMU", {6}},
        {FRAME_STYLE_DISABLED, "DU", {}},
    };
    for (const Case &c : cases) {
        const FrameId b = Button(c.styles);
        for (const char *s = c.steps; *s; ++s) {
            switch (*s) {
            // The fifth argument is the over flag, which the button goes by instead of the
            // position; the sixth is the held-button state, whose bit 0 lets a move change the
            // pushed state.
            case 'D': Mouse(b, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, 1, 1); break;
            case 'U': Mouse(b, FRAME_MSG_MOUSE_UP, 0, {5, 5}, 1); break;
            case 'u': Mouse(b, FRAME_MSG_MOUSE_UP, 0, {500, 5}, 0); break;
            case 'O': Mouse(b, FRAME_MSG_MOUSE_MOVE, 0, {500, 5}, 0, 1); break;
            case 'M': Mouse(b, FRAME_MSG_MOUSE_MOVE, 0, {5, 5}, 1, 1); break;
            }
            if (*s == 'D') {
                // The press alone must push the button, unless it is disabled.
                EXPECT_EQ(CtlSendMsg73Get(b), (c.styles & FRAME_STYLE_DISABLED) ? 0u : 1u) << c.steps;
            }
        }
        // Each sequence ends released: U clears the state itself, while in "DOu" the move off has
        // already done so and the release finds nothing to click.
        EXPECT_EQ(CtlSendMsg73Get(b), 0u) << c.steps;
        EXPECT_EQ(TakeCodes(), c.codes) << c.styles << " " << c.steps;
        FrameDestroy(b);
    }
}

TEST_F(CtlBtnTest, DisabledButtonIgnoresEverySourceAndLetsGoOfAHeldPress) {
    const FrameId b = Button(CTL_STYLE_TAB_STOP);
    Mouse(b, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, 1, 1);
    FrameEnable(b, 0);
    // The mouse is still over the button, so it is the disabled state alone that releases it here.
    Mouse(b, FRAME_MSG_MOUSE_MOVE, 0, {5, 5}, 1, 1);
    EXPECT_EQ(CtlSendMsg73Get(b), 0u);  // a disabled button is never held
    // Finds the pushed state already cleared, so it gives no click even before the enabled test in
    // Click is reached.
    Mouse(b, FRAME_MSG_MOUSE_UP, 0, {5, 5}, 1);
    CtlSendMsg70(b);
    Key(b, FRAME_MSG_KEY_DOWN, CTL_KEY_ENTER);
    EXPECT_TRUE(Codes().empty());
    FrameEnable(b, 1);
    Key(b, FRAME_MSG_KEY_DOWN, CTL_KEY_ENTER);
    CtlSendMsg70(b);
    // One click from the key and one from message 70, now that the button is enabled again.
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{6, 6}));
    // A held button does not click from message 70.
    Mouse(b, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, 1, 1);
    CtlSendMsg70(b);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(CtlBtnTest, CheckBoxesToggleAndRadioGroupsStayExclusive) {
    const FrameId box = Button(CTLBTN_STYLE_CHECKBOX);
    CtlSendMsg70(box);
    EXPECT_EQ(CtlSendMsg72Get(box), 1u);
    CtlSendMsg70(box);
    EXPECT_EQ(CtlSendMsg72Get(box), 0u);
    // The state notification comes before the click: 7, 6 for checking, then 8, 6 for unchecking.
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{7, 6, 8, 6}));
    // Message 71 sets the state without telling anyone.
    CtlSendMsg71Arg(box, 1);
    EXPECT_EQ(CtlSendMsg72Get(box), 1u);
    EXPECT_TRUE(Codes().empty());
    FrameDestroy(box);

    // Two groups in sibling order: r1, r2, a push button and r3 form the first, n1 starts the
    // second. The push button in the middle must not cut the first group short.
    const FrameId r1 = Button(CTLBTN_STYLE_RADIO | CTLBTN_STYLE_GROUP);
    const FrameId r2 = Button(CTLBTN_STYLE_RADIO);
    const FrameId push = Button(0);
    const FrameId r3 = Button(CTLBTN_STYLE_RADIO);
    const FrameId n1 = Button(CTLBTN_STYLE_RADIO | CTLBTN_STYLE_GROUP);
    // Message 71 leaves the group alone, so r1 and r3 can both be checked to show that one click
    // clears radios on either side.
    CtlSendMsg71Arg(r1, 1);
    CtlSendMsg71Arg(r3, 1);
    CtlSendMsg71Arg(n1, 1);
    CtlSendMsg70(r2);
    // Only r2 reports; r1 and r3 lose their check without a notification.
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{7, 6}));
    EXPECT_EQ(CtlSendMsg72Get(r1), 0u);
    EXPECT_EQ(CtlSendMsg72Get(r2), 1u);
    EXPECT_EQ(CtlSendMsg72Get(r3), 0u);
    EXPECT_EQ(CtlSendMsg72Get(n1), 1u);  // the next group is left alone
    EXPECT_EQ(CtlSendMsg72Get(push), 0u);
    // Clicking a radio that is already checked reports the click and no new check.
    CtlSendMsg70(r2);
    EXPECT_EQ(TakeCodes(), (std::vector<int32_t>{6}));
}

TEST_F(CtlBtnTest, HotKeysAndStyleKeysAreRegisteredAndReplaced) {
    struct Case {
        const char16_t *caption;
        uint32_t key;  // 0 = none
    };
    // Covers folding to upper case, a digit, an underscore at the end, an underscore before a
    // space and a caption without any underscore.
    const Case cases[] = {{u"_save", 'S'}, {u"Lo_ad", 'A'}, {u"x_1", '1'}, {u"end_", 0}, {u"a_ b", 0}, {u"ab", 0}};
    for (const Case &c : cases) {
        const FrameId b = Button(0, c.caption);
        std::vector<std::string> want;
        if (c.key) {
            // Each entry reads frame:key:flags. "_save" gives key 83 with flags 0 and again with
            // flags 3, which is FRAME_KEY_BEATS_FOCUS and FRAME_KEY_ALT together.
            want = {std::to_string(b) + ":" + std::to_string(c.key) + ":0",
                    std::to_string(b) + ":" + std::to_string(c.key) + ":3"};
        }
        EXPECT_EQ(Keys(b), want) << c.key;
        // No underscore in the new caption, so both registrations of the old key must be gone.
        CtlBtnSetText(b, u"none");
        EXPECT_TRUE(Keys(b).empty()) << c.key;
        FrameDestroy(b);
    }
    const FrameId b = Button(CTLBTN_STYLE_DEFAULT | CTLBTN_STYLE_ESCAPE, u"_Yes");
    const std::string id = std::to_string(b);
    // The order is that of registration: Enter, numpad Enter and Space from the default style,
    // then Escape, then 'Y' (89) twice. Space alone among the style keys does not beat the focus.
    EXPECT_EQ(Keys(b), (std::vector<std::string>{id + ":20:1", id + ":105:1", id + ":21:0", id + ":9:1",
                                                 id + ":89:0", id + ":89:3"}));
    // Only the hot key changes, from 89 to 78 ('N'); the style keys stay as they were.
    CtlBtnSetText(b, u"_No");
    EXPECT_EQ(Keys(b), (std::vector<std::string>{id + ":20:1", id + ":105:1", id + ":21:0", id + ":9:1",
                                                 id + ":78:0", id + ":78:3"}));
}

TEST_F(CtlBtnTest, MeasureHonoursWidthFactorsAndTheCheckBoxMetrics) {
    const float font = FrameGetTextStyleHeight(0);
    const FrameId empty = Button(0, nullptr);
    // Without caption and image the content is a square of the font height, to which the insets
    // add 4 on each side.
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(empty, 1000, 1000).w, font + 8);  // insets 4 a side
    // 0x200000 selects entry 2 of the width factors, 4.5; the single narrow letter leaves that
    // minimum in charge.
    const FrameId wide = Button(0x200000, u"i");
    const FrameSize size = FrameGetPreferredSize(wide, 1000, 1000);
    // The factor applies to the content, so the insets are taken off both sides before comparing.
    EXPECT_FLOAT_EQ(size.w - 8, (size.h - 8) * 4.5f);  // insets 4 on each side
    // A skin that answers the check-box metrics widens a check box.
    FrameTestGetClass(3).base = CtlBtnProc;
    // Answers with a box 40 high, 16 wide and a gap of 4; everything else is passed on to the
    // button class beneath.
    FrameTestGetClass(3).hook = [](const FrameMsgHdr *hdr, const void *, void *out) {
        if (hdr->msgId == CTLBTN_MSG_BOX_METRICS) {
            *static_cast<CtlBtnBoxMetrics *>(out) = {40, 16, 4};
            return 0;
        }
        return FRAME_TEST_PASS;
    };
    // Same class and same answer, but CTLBTN_STYLE_NO_BOX makes the measuring code leave the
    // metrics out.
    const FrameId plainBox = Make(g_frameTestProcs[3], CTLBTN_STYLE_CHECKBOX | CTLBTN_STYLE_NO_BOX, {0, 0, 80, 30});
    const FrameId skinned = Make(g_frameTestProcs[3], CTLBTN_STYLE_CHECKBOX, {0, 0, 80, 30});
    CtlBtnSetText(plainBox, u"Mute");
    CtlBtnSetText(skinned, u"Mute");
    const FrameSize a = FrameGetPreferredSize(plainBox, 1000, 1000);
    const FrameSize b = FrameGetPreferredSize(skinned, 1000, 1000);
    // Box 16 plus gap 4 is added to the width. The height is the box's 40, more than the text
    // needs, plus 8 of insets.
    EXPECT_FLOAT_EQ(b.w, a.w + 20);
    EXPECT_FLOAT_EQ(b.h, 48);
    FrameDestroy(plainBox);
    FrameDestroy(skinned);
    // The test classes outlive the frames, so the hook is removed once both are destroyed.
    FrameTestGetClass(3) = FrameTestClass{};
}

TEST_F(CtlBtnTest, CaptionColourFollowsStateAndFlashingHidesItEveryOtherPeriod) {
    const FrameId b = Button(0);
    Update();
    EXPECT_EQ(Last(TakeTextDraws()), TextDraw(b, 0xffdcdcdc));
    SetMouseOver(b, true);
    Update();
    EXPECT_EQ(Last(TakeTextDraws()), TextDraw(b, 0xffffffff));
    SetMouseOver(b, false);
    FrameEnable(b, 0);
    Update();
    EXPECT_EQ(Last(TakeTextDraws()), TextDraw(b, 0xff808080));
    FrameEnable(b, 1);
    Update();
    TakeTextDraws();

    const float period = 0.5f;
    // The message takes the address of the period, not its value.
    CtlSendMsg77Arg(b, reinterpret_cast<uintptr_t>(&period));
    Update();
    EXPECT_TRUE(TakeTextDraws().empty());  // phase on: hidden
    std::vector<size_t> shown;
    // Starting set the hidden phase, so four ticks flip it to shown, hidden, shown, hidden.
    for (int i = 0; i < 4; ++i) {
        FrameTimersAdvance(0.5f);
        Update();
        shown.push_back(TakeTextDraws().size());
    }
    EXPECT_EQ(shown, (std::vector<size_t>{1, 0, 1, 0}));
    CtlSendMsg77Arg(b, 0);  // stopping flips the phase once more
    Update();
    EXPECT_EQ(TakeTextDraws().size(), 1u);
    // The timer was killed, so another period passes without a redraw.
    FrameTimersAdvance(0.5f);
    Update();
    EXPECT_TRUE(TakeTextDraws().empty());
}

TEST_F(CtlBtnTest, BackgroundIsInsetAndCodedCaptionsDecodeAgainOnLanguageChange) {
    const std::u16string coded = TextEncodeId(7);
    // The coded caption goes in as the create parameter here, not through CtlBtnSetCodedText.
    const FrameId b = Make(CtlBtnProc, 0, {0, 0, 80, 30}, reinterpret_cast<uintptr_t>(coded.c_str()));
    const FrameId p = Button(0, u"Plain");
    Update();
    const std::vector<FrameRect> background = Quads(b, 0);
    ASSERT_EQ(background.size(), 1u);
    // 80 less 1 on each side.
    EXPECT_FLOAT_EQ(background[0].x1 - background[0].x0, 78);
    TakeTextDraws();
    // Delivers the decoded text, from which the button also takes its hot key 'G', registered in
    // two forms.
    Decoded(b, 0, u"_Go");
    Update();
    EXPECT_EQ(TakeTextDraws().size(), 1u);
    EXPECT_EQ(Keys(b).size(), 2u);
    FrameMsgLanguage lang{1, 0};
    FrameBroadcastSystemMsg(FRAME_MSG_LANGUAGE, &lang, nullptr);
    // Both frames are invalidated so that a missing draw means a missing caption and not an
    // untouched frame.
    FrameInvalidate(b);
    FrameInvalidate(p);
    Update();
    // The plain caption is drawn again, the coded one waits for its text.
    const std::vector<std::string> draws = TakeTextDraws();
    ASSERT_EQ(draws.size(), 1u);
    // A recorded draw starts with the id of its frame, so this one belongs to the plain button.
    EXPECT_EQ(draws[0].find(std::to_string(p) + ","), 0u);
    EXPECT_TRUE(Keys(b).empty());
    FrameCancelTextDecodes(b);
}

}  // namespace

namespace {

TEST_F(CtlBtnTest, ImageSitsLeftOfTheCaptionAndSizesAnEmptyButton) {
    HFrameImageList list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 0, 0, {16, 16});
    const uint32_t index = FrameImageListAllocIndex(list);
    const FrameId b = Button(0, nullptr, {0, 0, 100, 40});
    FrameSendMsg(b, CTLBTN_MSG_SET_IMAGE_LIST, list, nullptr);
    CtlSendMsg74Arg(b, index);
    FrameImageListClose(list);  // the button keeps its own reference
    const FrameSize size = FrameGetPreferredSize(b, 1000, 1000);
    // With no caption the image gives the content size, 16 by 16, and the insets add 8 each way.
    EXPECT_FLOAT_EQ(size.w, 16 + 8);
    EXPECT_FLOAT_EQ(size.h, 16 + 8);
    Update();
    const std::vector<FrameRect> image = Quads(b, 4);
    ASSERT_EQ(image.size(), 1u);
    // Client 92 x 32: the image is centred vertically at the left.
    EXPECT_FLOAT_EQ(image[0].x0, 0);
    EXPECT_FLOAT_EQ(image[0].y0, 8);
    EXPECT_FLOAT_EQ(image[0].y1, 24);
    // A null handle removes the image, and the next paint leaves no quad on that layer.
    FrameSendMsg(b, CTLBTN_MSG_SET_IMAGE_LIST, nullptr, nullptr);
    Update();
    EXPECT_TRUE(Quads(b, 4).empty());
}

}  // namespace

namespace {

TEST_F(CtlBtnTest, AParentThatDestroysTheButtonOnANotificationStopsTheClickSafely) {
    // The parent destroys the button at the check notification in the first round and at the click
    // notification in the second.
    for (int32_t fatal : {7, 6}) {
        FrameTestGetClass(0).hook = [fatal, this](const FrameMsgHdr *hdr, const void *msg, void *) {
            const auto *n = static_cast<const FrameMsgNotify *>(msg);
            // The message id is tested before n is read, since other messages carry other data
            // behind msg. Codes from 6 up are the button's own.
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && hdr->frameId == parent && n->notifyCode >= 6) {
                notices.push_back({n->childId, n->notifyCode, n->param1, n->param2});
                if (n->notifyCode == fatal)
                    FrameDestroy(n->childId);
            }
            return FRAME_TEST_PASS;
        };
        const FrameId box = Button(CTLBTN_STYLE_CHECKBOX);
        Mouse(box, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, 1, 1);
        Mouse(box, FRAME_MSG_MOUSE_UP, 0, {5, 5}, 1);
        EXPECT_FALSE(FrameIsValid(box));
        // Dying at 7 must keep the click from being sent; dying at 6 comes after both were
        // recorded.
        EXPECT_EQ(TakeCodes(), (fatal == 7 ? std::vector<int32_t>{7} : std::vector<int32_t>{7, 6}));
        const FrameId radio = Button(CTLBTN_STYLE_RADIO | CTLBTN_STYLE_GROUP);
        const FrameId other = Button(CTLBTN_STYLE_RADIO);
        // Checked beforehand, so that its state afterwards tells whether the group was cleared.
        CtlSendMsg71Arg(other, 1);
        Key(radio, FRAME_MSG_KEY_DOWN, CTL_KEY_ENTER);
        EXPECT_FALSE(FrameIsValid(radio));
        // Dying at the check notification leaves the group as it was.
        EXPECT_EQ(CtlSendMsg72Get(other), fatal == 7 ? 1u : 0u);
        FrameDestroy(other);
        // Drops the radio's notifications, which would otherwise show up in the codes of the next
        // round.
        notices.clear();
    }
}

}  // namespace
