/*
 * Checks the stat control through its messages: the coded text, colour and placement of its two
 * children, then the sizes of the plus button and the titled panel. The stat tests store the frame
 * they make in the fixture's stat member, and the two read helpers look up children under it, so
 * stat has to be assigned before either helper is called. Expected widths are worked out from the
 * children's own preferred sizes rather than written as fixed numbers.
 */
#include "ui/controls/uictlstat.h"

#include <cstdint>
#include <string>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlbtn.h"
#include "ui/dialog/testsupport/dlgoptfixture.h"

namespace {

class UiCtlStatTest : public DlgOptTest {
protected:
    // Copies up to the first terminator; an array without elements gives an empty string, so Ptr()
    // is not read in that case.
    std::u16string Stored(int32_t code) {
        TArray<char16_t> text;
        FrameSendMsg(FrameGetChild(stat, code), CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    uint32_t Colour(int32_t code) {
        uint32_t argb = 0;
        FrameSendMsg(FrameGetChild(stat, code), CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
        return argb;
    }
    FrameId stat = 0;
};

TEST_F(UiCtlStatTest, SignedValuesShowTheirMagnitudeInTheTextOfTheirSign) {
    stat = Make(UiCtlStatProc, 0, {0, 0, 200, 30});
    EXPECT_EQ(Colour(UI_CTL_STAT_CHILD_NAME), UI_CTL_STAT_NAME_COLOR);
    EXPECT_EQ(Colour(UI_CTL_STAT_CHILD_VALUE), UI_CTL_STAT_VALUE_COLOR);
    struct Case {
        int32_t value;
        uint32_t textId;
        uint32_t shown;
    };
    // Zero belongs to the positive text. INT32_MIN is the edge case: its magnitude, 2147483648,
    // does not fit an int32_t, which is why the shown value is unsigned.
    const Case cases[] = {
        {-12, UI_CTL_STAT_TEXT_NEGATIVE, 12},
        {0, UI_CTL_STAT_TEXT_POSITIVE, 0},
        {7, UI_CTL_STAT_TEXT_POSITIVE, 7},
        {INT32_MIN, UI_CTL_STAT_TEXT_NEGATIVE, 0x80000000u},
    };
    for (const Case &c : cases) {
        UiCtlStatSetValue(stat, c.value);
        const std::u16string want = TextEncode(c.textId, TEXT_PARAM_NUM1, c.shown, TEXT_PARAM_NONE);
        // rfind with position 0 can match only at the start, so this is a prefix test: the stored
        // text may go on after the expected code.
        EXPECT_EQ(Stored(UI_CTL_STAT_CHILD_VALUE).rfind(want, 0), 0u) << c.value;
    }
    const char16_t *name = TextEncodeId(1234);
    FrameSendMsg(stat, UI_CTL_STAT_MSG_SET_NAME, name, nullptr);
    EXPECT_EQ(Stored(UI_CTL_STAT_CHILD_NAME).rfind(name, 0), 0u);
}

TEST_F(UiCtlStatTest, NameAndValueSitSideBySideWithTheValueBoxAtLeast23Wide) {
    stat = Make(UiCtlStatProc, 0, {0, 0, 200, 30});
    Update();
    const FrameRect name = FrameGetFrameRect(FrameGetChild(stat, UI_CTL_STAT_CHILD_NAME));
    const FrameRect value = FrameGetFrameRect(FrameGetChild(stat, UI_CTL_STAT_CHILD_VALUE));
    const FrameRect whole = FrameGetFrameRect(stat);
    EXPECT_FLOAT_EQ(value.x1, whole.x1);
    EXPECT_GE(value.x1 - value.x0, UI_CTL_STAT_VALUE_MIN_WIDTH);
    EXPECT_FLOAT_EQ(name.x0, whole.x0);
    const FrameSize preferred = FrameGetPreferredSize(stat, 0, 0);
    const FrameSize n = FrameGetPreferredSize(FrameGetChild(stat, UI_CTL_STAT_CHILD_NAME), 0, 0);
    const FrameSize v = FrameGetPreferredSize(FrameGetChild(stat, UI_CTL_STAT_CHILD_VALUE), 0, 0);
    // The whole is as wide as name, gap and value together: a name of 60 and a value of 23 would
    // give 60 + 5 + 23 = 88.
    EXPECT_FLOAT_EQ(preferred.w, n.w + UI_CTL_STAT_GAP + v.w);
}

TEST_F(UiCtlStatTest, ThePlusButtonIsAButtonLabelledPlus16Wider) {
    const FrameId plus = Make(UiCtlBtnPlusProc, 0, {0, 0, 40, 20});
    // The same game button, labelled by hand.
    const FrameId plain = Make(UiCtlBtnProc, 0x20000, {0, 30, 40, 50});
    // Style, class flag and label are matched by hand, so the 16 units compared below are the only
    // width difference left between the two buttons.
    FrameSetClassFlags(plain, UiCtlBtnProc, 1, 0);
    CtlBtnSetText(plain, u"+");
    EXPECT_TRUE(FrameTestStyles(plus, 0x20000));
    EXPECT_FLOAT_EQ(FrameGetPreferredSize(plus, 0, 0).w, FrameGetPreferredSize(plain, 0, 0).w + 16);
    EXPECT_EQ(FrameGetInsets(Make(UiCtlPanelTitledProc, 0, {0, 60, 40, 100})).y1, 20.0f);
}

}  // namespace
