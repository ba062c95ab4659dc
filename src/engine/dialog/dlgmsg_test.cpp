/*
 * Exercises the message box through its styles and messages. A dialog is built from a style mask,
 * driven by messages sent to it or its children, and judged by the notices its parent receives and
 * by the children's styles, rectangles and classes. The first fixture can also put a test class
 * with its own skins on top of the dialog class. The second starts a frame system, because the
 * shared icon list is tied to an event context.
 */
#include "engine/dialog/dlgmsg.h"

#include <string>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/text/textapi.h"

namespace {

class DlgMsgTest : public CtlTest {
protected:
    void TearDown() override {
        // Skins installs its hook in the shared test class 3, so it has to be cleared here or a
        // later test using that class would still get the old procs.
        FrameTestGetClass(3) = FrameTestClass{};
        CtlTest::TearDown();
    }
    FrameId Dialog(uint32_t styles, const char16_t *text = nullptr) {
        // The create parameter gets the coded form of id 3, and Decoded then supplies the plain
        // text to the text view's page. A null text gives a null pointer in the parameter and
        // skips the decoding. The coded string is a member, so its buffer outlives this call.
        coded = TextEncodeId(3);
        const DlgMsgCreate create{text ? coded.c_str() : nullptr};
        const FrameId f = Make(DlgMsgProc, styles, {100, 100, 500, 300}, reinterpret_cast<uintptr_t>(&create));
        if (text)
            Decoded(CtlViewGetPage(FrameGetChild(f, DLG_MSG_CODE_TEXT)), 0, text);
        return f;
    }
    // Child codes of the dialog's buttons (check box included) and their
    // styles, in child order.
    static std::vector<std::pair<int32_t, uint32_t>> Buttons(FrameId f) {
        std::vector<std::pair<int32_t, uint32_t>> out;
        for (FrameId c = FrameGetRelation(f, FRAME_RELATION_FIRST_CHILD, 0); c;
             c = FrameGetRelation(f, FRAME_RELATION_NEXT_CHILD, c)) {
            if (FrameHasClass(c, CtlBtnProc)) {
                uint32_t styles = 0;
                // Reads the style mask back one bit at a time; shifting past bit 31 makes the bit
                // zero and ends the loop. The hidden bit is dropped afterwards so that the
                // expected masks do not depend on visibility.
                for (uint32_t bit = 1; bit; bit <<= 1)
                    styles |= FrameTestStyles(c, bit) ? bit : 0;
                out.emplace_back(FrameGetChildCode(c), styles & ~FRAME_STYLE_HIDDEN);
            }
        }
        return out;
    }
    // Dialogs made with g_frameTestProcs[3] answer the skins question so.
    static void Skins(FrameProc buttonProc, FrameProc textProc) {
        FrameTestGetClass(3).base = DlgMsgProc;
        // The hook answers the skins question itself and returns FRAME_TEST_PASS for other
        // messages, so class 3 otherwise acts as the message box set as its base.
        FrameTestGetClass(3).hook = [buttonProc, textProc](const FrameMsgHdr *hdr, const void *, void *out) {
            if (hdr->msgId == DLG_MSG_MSG_SKINS) {
                *static_cast<DlgMsgSkins *>(out) = {buttonProc, textProc};
                return 0;
            }
            return FRAME_TEST_PASS;
        };
    }
    std::u16string coded;
};

TEST_F(DlgMsgTest, StylesChooseTheButtonsAndTheirKeys) {
    using List = std::vector<std::pair<int32_t, uint32_t>>;
    struct Case {
        uint32_t styles;
        List buttons;
    };
    // The first button in child order carries 0x4000 and the last one 0x2000, so a lone button has
    // both: 0x220300 + 0x6000 = 0x226300. With three buttons the middle one keeps plain 0x220300.
    // Style 0x10000 without 0x4000 falls back to button 2, and the check box stands outside this
    // scheme with 0x8300.
    const Case cases[] = {
        {0, {{2, 0x226300}}},
        {0x8000, {{5, 0x226300}}},
        {0x8000 | 0x1000, {{5, 0x224300}, {2, 0x222300}}},
        {0x10000 | 0x4000, {{6, 0x224300}, {4, 0x222300}}},
        {0x10000 | 0x4000 | 0x1000, {{6, 0x224300}, {4, 0x220300}, {2, 0x222300}}},
        {0x10000, {{2, 0x226300}}},
        {DLG_MSG_STYLE_BTN_CHECK, {{2, 0x226300}, {3, 0x8300}}},
    };
    for (const Case &c : cases) {
        const FrameId f = Dialog(c.styles);
        EXPECT_EQ(Buttons(f), c.buttons) << std::hex << c.styles;
        EXPECT_TRUE(FrameTestStyles(f, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP) ==
                    (FRAME_STYLE_MODAL | FRAME_STYLE_POPUP));
        FrameDestroy(f);
    }
}

TEST_F(DlgMsgTest, ButtonRowFillsFromTheRightInItsOwnOrder) {
    const FrameId f = Dialog(DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_6_4, u"Sure?");
    // Rectangles are read after the layout pass. The y axis points up, so the row shares y0 with
    // the dialog and the text starts above the row's y1. Button 6 precedes button 4 in child
    // order, yet 4 takes the right edge and 6 ends where 4 begins.
    Update();
    const FrameRect dialog = FrameGetClientRect(f);
    const FrameRect four = FrameGetFrameRect(FrameGetChild(f, DLG_MSG_CODE_BTN_4));
    const FrameRect six = FrameGetFrameRect(FrameGetChild(f, DLG_MSG_CODE_BTN_6));
    EXPECT_FLOAT_EQ(four.x1, dialog.x1);
    EXPECT_FLOAT_EQ(six.x1, four.x0);
    EXPECT_GE(four.x1 - four.x0, 120);
    EXPECT_FLOAT_EQ(four.y0, dialog.y0);
    // The text sits above the row with a gap of 14 and 10 below the top.
    const FrameRect text = FrameGetFrameRect(FrameGetChild(f, DLG_MSG_CODE_TEXT));
    EXPECT_FLOAT_EQ(text.y0, four.y1 + 14);
    EXPECT_FLOAT_EQ(text.y1, dialog.y1 - 10);
}

TEST_F(DlgMsgTest, ButtonClicksNotifyAndCloseUnlessTheDialogStaysOpen) {
    struct Case {
        uint32_t styles;
        int32_t button;
        int32_t notify;
        bool stays;
    };
    const Case cases[] = {
        {0, DLG_MSG_CODE_BTN_2, DLG_MSG_NOTIFY_BTN_2, false},
        {DLG_MSG_STYLE_STAY_OPEN, DLG_MSG_CODE_BTN_2, DLG_MSG_NOTIFY_BTN_2, true},
        {DLG_MSG_STYLE_BTN_5, DLG_MSG_CODE_BTN_5, DLG_MSG_NOTIFY_BTN_5, false},
        {DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_6_4, DLG_MSG_CODE_BTN_4, DLG_MSG_NOTIFY_BTN_4, false},
        {DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_6_4, DLG_MSG_CODE_BTN_6, DLG_MSG_NOTIFY_BTN_6, false},
    };
    for (const Case &c : cases) {
        const FrameId f = Dialog(c.styles);
        // Triggers the button as a click would. TakeCodes also has to empty the collected notices,
        // since each case expects exactly one code. A dialog that stays open is destroyed by hand
        // so that it does not linger into the next case.
        CtlSendMsg70(FrameGetChild(f, c.button));
        EXPECT_EQ(TakeCodes(), std::vector<int32_t>{c.notify}) << std::hex << c.styles;
        EXPECT_EQ(bool(FrameIsValid(f)), c.stays) << std::hex << c.styles;
        if (FrameIsValid(f))
            FrameDestroy(f);
    }
    // An anchor of the text closes it too, with the anchor's id.
    const FrameId f = Dialog(0, u"Read <a=5>more</a>");
    // The view's page raises its own code 7 with the anchor id 5; the dialog passes it on as
    // DLG_MSG_NOTIFY_ANCHOR with the same id in param1.
    FrameNotifyParent(CtlViewGetPage(FrameGetChild(f, DLG_MSG_CODE_TEXT)), 7, 5, 0);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, DLG_MSG_NOTIFY_ANCHOR);
    EXPECT_EQ(notices[0].param1, 5);
    EXPECT_FALSE(FrameIsValid(f));
}

TEST_F(DlgMsgTest, CheckBoxReportsItsStateAndKeepsTheDialogOpen) {
    const FrameId f = Dialog(DLG_MSG_STYLE_BTN_CHECK);
    const FrameId box = FrameGetChild(f, DLG_MSG_CODE_CHECK);
    CtlSendMsg70(box);
    CtlSendMsg70(box);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].code, DLG_MSG_NOTIFY_CHECK);
    EXPECT_EQ(notices[0].param1, 1);
    EXPECT_EQ(notices[1].param1, 0);
    EXPECT_TRUE(FrameIsValid(f));
    // Setting the state by message changes what the query answers but sends the parent no notice,
    // so the count stays at the 2 from the clicks.
    FrameSendMsg(f, DLG_MSG_MSG_SET_CHECKED, FrameMsgFromValue(1), nullptr);
    uint32_t checked = 0;
    FrameSendMsg(f, DLG_MSG_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    EXPECT_EQ(notices.size(), 2u);
    const FrameId plain = Dialog(0);
    CtlSendMsg76Arg(plain, TextEncodeId(4));  // no button 4: ignored
    EXPECT_DEATH(FrameSendMsg(plain, DLG_MSG_MSG_IS_CHECKED, nullptr, &checked), "DLG_MSG_STYLE_BTN_CHECK");
}

TEST_F(DlgMsgTest, CaptionMessagesReachTheirOwnChildOnly) {
    // The buttons wear a recording skin: it logs the captions that reach them.
    Skins(g_frameTestProcs[4], nullptr);
    struct Case {
        uint32_t msgId;
        int32_t code;
        uint32_t styles;  // a dialog that has that child
    };
    const uint32_t all = DLG_MSG_STYLE_BTN_6 | DLG_MSG_STYLE_BTN_6_4 | DLG_MSG_STYLE_DEFAULT_CANCEL |
                         DLG_MSG_STYLE_BTN_CHECK;
    const Case cases[] = {
        {DLG_MSG_MSG_SET_BTN_2, DLG_MSG_CODE_BTN_2, all},
        {DLG_MSG_MSG_SET_CHECK_TEXT, DLG_MSG_CODE_CHECK, all},
        {DLG_MSG_MSG_SET_BTN_4, DLG_MSG_CODE_BTN_4, all},
        {DLG_MSG_MSG_SET_BTN_5, DLG_MSG_CODE_BTN_5, DLG_MSG_STYLE_BTN_5 | DLG_MSG_STYLE_DEFAULT_CANCEL},
        {DLG_MSG_MSG_SET_BTN_6, DLG_MSG_CODE_BTN_6, all},
    };
    for (const Case &c : cases) {
        const FrameId f = Make(g_frameTestProcs[3], c.styles, {100, 100, 500, 300});
        const FrameId child = FrameGetChild(f, c.code);
        ASSERT_NE(child, 0u) << c.msgId;
        // Cleared after creation, so captions given to the buttons while the dialog is built do
        // not count.
        FrameTestLog().clear();
        const std::u16string caption = TextEncodeId(9);
        FrameSendMsg(f, c.msgId, caption.c_str(), nullptr);
        std::vector<std::string> reached;
        for (const std::string &line : FrameTestLogOf(CTLBTN_MSG_SET_CODED_TEXT)) {
            if (line.rfind("4:", 0) == 0)
                reached.push_back(line);
        }
        // The whole list is compared, so a caption that also reached a second button fails the
        // case, as does one that reached none. For child 17 the expected line is 4:17.
        EXPECT_EQ(reached, std::vector<std::string>{"4:" + std::to_string(child)}) << c.msgId;
        FrameDestroy(f);
    }
}

TEST_F(DlgMsgTest, ShortTextGivesTheMinimumSizeAndLongTextScrolls) {
    const FrameId small = Dialog(0, u"Hi");
    const FrameSize size = FrameGetPreferredSize(small, 2000, 2000);
    EXPECT_GE(size.w, 330);
    EXPECT_GE(size.h, 130);
    FrameDestroy(small);

    std::u16string longText;
    for (int i = 0; i < 60; ++i)
        longText += u"A line of a rather long message.<br>";
    const FrameId big = Dialog(DLG_MSG_STYLE_ICON_0, longText.c_str());
    Update();
    Update();
    const FrameId view = FrameGetChild(big, DLG_MSG_CODE_TEXT);
    const CtlViewScrollData v = CtlViewGetVScrollData(view);
    // The scroll range is inclusive, hence the + 1: a range of 0 to 99 holds 100 units.
    EXPECT_GT(v.max - v.min + 1, v.pageSize);  // more text than room
    const FrameRect icon = FrameGetFrameRect(FrameGetChild(big, DLG_MSG_CODE_ICON));
    EXPECT_FLOAT_EQ(icon.x1 - icon.x0, 56);
    EXPECT_LE(icon.x1 + 10, FrameGetFrameRect(view).x0 + 0.01f);
}

TEST_F(DlgMsgTest, SkinClassesArePushedOnTheButtonsAndTheText) {
    Skins(g_frameTestProcs[4], g_frameTestProcs[5]);
    const FrameId f = Make(g_frameTestProcs[3], DLG_MSG_STYLE_BTN_CHECK, {100, 100, 500, 300});
    EXPECT_TRUE(FrameHasClass(FrameGetChild(f, DLG_MSG_CODE_BTN_2), g_frameTestProcs[4]));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(f, DLG_MSG_CODE_CHECK), g_frameTestProcs[4]));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(f, DLG_MSG_CODE_TEXT), g_frameTestProcs[5]));
    EXPECT_FALSE(FrameHasClass(FrameGetChild(f, DLG_MSG_CODE_TEXT), g_frameTestProcs[4]));
}

}  // namespace

#include "engine/controls/ctlimg.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/testsupport/frfixture.h"
#include "engine/frame/testsupport/frsystest.h"

namespace {

class DlgMsgImageListTest : public FrameSystemTest {};

TEST_F(DlgMsgImageListTest, IconsComeFromTheSharedListWhichTheDialogKeepsItsOwnHandleOf) {
    ASSERT_TRUE(Start(1024, 768));
    // The list is handed over inside an event context of its own, which
    // closes it again when it ends.
    static HFrameImageList s_list;
    // The handler lambda captures nothing, so the list it needs is a static. Three images are
    // allocated for the icon indices 0 to 2.
    s_list = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 0, 0, {32, 32});
    for (int i = 0; i < 3; ++i)
        FrameImageListAllocIndex(s_list);
    EventContextCreate(
        [](const EventInfo *, const void *) {
            DlgMsgSetImageList(s_list);
            DlgMsgSetImageList(s_list);  // replaced, not registered twice
        },
        0, nullptr, nullptr);
    // EventContextCreate merely queues the context; its handler runs during this call. The test
    // then closes its own handle, so the icon measured below has to come from the handle the
    // dialog code took.
    Run(40);
    FrameImageListClose(s_list);
    const FrameId f = FrameCreate(FrameGetRoot(), DLG_MSG_STYLE_ICON_1, 0, DlgMsgProc, 0, nullptr);
    const FrameId icon = FrameGetChild(f, DLG_MSG_CODE_ICON);
    ASSERT_TRUE(icon);
    const FrameSize natural = FrameGetPreferredSize(icon, 1000, 1000);
    EXPECT_FLOAT_EQ(natural.w, 32);
    EXPECT_FLOAT_EQ(natural.h, 32);
    FrameDestroy(f);
    EXPECT_DEATH(DlgMsgSetImageList(nullptr), "imageList");
}

}  // namespace
