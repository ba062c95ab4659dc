// The quantity picker: its clamping rules, what typing and the spinner do,
// and which changes its parent hears of.
#include "ui/game/vendors/vnpicker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controls/ctldef.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "ui/game/testsupport/gmtestvendor.h"

namespace {

std::u16string Decimal(uint32_t v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

class VnPickerTest : public GmTestVendor {
protected:
    void SetUp() override {
        GmTestVendor::SetUp();
        picker = Make(VnQuantityProc, 0, {0, 0, 200, 24}, 0, 3);
        ASSERT_TRUE(picker);
        TakeNotices();
    }
    uint32_t Value() const {
        uint32_t v = 0;
        CtlSendMsg70Get(picker, &v);
        return v;
    }
    FrameId Edit() const { return FrameGetChild(picker, VN_QUANTITY_CHILD_EDIT); }
    void Spin(int32_t code) { FrameNotifyParent(FrameGetChild(picker, VN_QUANTITY_CHILD_SPINNER), code, 0, 0); }
    // Step, maximum and value set by the page.
    void Limits(uint32_t step, uint32_t maximum, uint32_t value) {
        CtlSendMsg71Arg(picker, step);
        CtlSendMsg72Arg(picker, maximum);
        CtlSendMsg73Arg(picker, value);
        TakeNotices();
    }

    FrameId picker = 0;
};

TEST_F(VnPickerTest, StartsAtOneWithItsChildren) {
    EXPECT_EQ(Value(), 1u);
    EXPECT_EQ(EditText(Edit()), u"1");
    EXPECT_TRUE(FrameGetChild(picker, VN_QUANTITY_CHILD_LABEL));
    EXPECT_TRUE(FrameGetChild(picker, VN_QUANTITY_CHILD_SPINNER));
}

TEST_F(VnPickerTest, TypingClampsAndRoundsToTheStep) {
    struct Case {
        const char16_t *typed;
        const char16_t *kept;  // what the numeric box keeps of it
        uint32_t value;
    } cases[] = {
        {u"22", u"22", 20},                  // down to a multiple of 5
        {u"30", u"30", 23},                  // the maximum, although not a multiple
        {u"3", u"3", 5},                     // at least one step
        {u"abc", u"", 5},                    // no digits read as 0
        {u"9999999999", u"9999999999", 23},  // more than 32 bits
        {u"12", u"12", 10},                  // no change: the parent hears nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(CtlTestNarrow(c.typed));
        Limits(5, 23, 10);
        Type(Edit(), c.typed);
        EXPECT_EQ(Value(), c.value);
        // The parent hears only of a change; the typed text stays.
        const Notices heard = TakeNotices();
        if (c.value == 10)
            EXPECT_TRUE(heard.empty());
        else
            EXPECT_EQ(heard, (Notices{{VN_QUANTITY_NOTIFY_CHANGED, intptr_t(c.value)}}));
        EXPECT_EQ(EditText(Edit()), c.kept);
        // Leaving the box shows the value.
        FrameNotifyParent(Edit(), CTL_EDIT_NOTIFY_BLUR, 0, 0);
        EXPECT_EQ(EditText(Edit()), Decimal(c.value));
    }
}

TEST_F(VnPickerTest, TheSpinnerStopsAtTheStepAndTheMaximum) {
    Limits(5, 23, 5);
    Spin(6);  // down at the step: stays, nobody told
    EXPECT_EQ(Value(), 5u);
    EXPECT_TRUE(TakeNotices().empty());
    Spin(7);
    EXPECT_EQ(Value(), 10u);
    EXPECT_EQ(EditText(Edit()), u"10");
    EXPECT_EQ(TakeNotices(), (Notices{{VN_QUANTITY_NOTIFY_CHANGED, 10}}));
    Limits(5, 23, 20);
    Spin(7);  // 25: the maximum
    EXPECT_EQ(Value(), 23u);
    EXPECT_EQ(TakeNotices(), (Notices{{VN_QUANTITY_NOTIFY_CHANGED, 23}}));
    Spin(7);  // up at the maximum: stays
    EXPECT_EQ(Value(), 23u);
    EXPECT_TRUE(TakeNotices().empty());
    Spin(6);  // 18, rounded down to 15
    EXPECT_EQ(Value(), 15u);
    // Up past 32 bits does not wrap to a small value.
    Limits(0x80000000u, 0xFFFFFFFFu, 0x80000000u);
    Spin(7);
    EXPECT_EQ(Value(), 0x80000000u);
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(VnPickerTest, ThePagesChangesAreNotReportedBack) {
    Limits(1, 50, 40);
    // A new maximum below the value lowers it and rewrites the edit.
    CtlSendMsg72Arg(picker, 30);
    EXPECT_EQ(Value(), 30u);
    EXPECT_EQ(EditText(Edit()), u"30");
    // A new step does not move the value until the next change.
    CtlSendMsg71Arg(picker, 7);
    EXPECT_EQ(Value(), 30u);
    CtlSendMsg73Arg(picker, 30);
    EXPECT_EQ(Value(), 28u);
    EXPECT_EQ(EditText(Edit()), u"28");
    // A larger maximum keeps a multiple; a value below the step rises to it.
    CtlSendMsg72Arg(picker, 100);
    EXPECT_EQ(Value(), 28u);
    EXPECT_TRUE(TakeNotices().empty());
}

TEST_F(VnPickerTest, TheClampRulesAlone) {
    EXPECT_EQ(VnQuantityClamp(5, 23, 22), 20u);
    EXPECT_EQ(VnQuantityClamp(5, 23, 30), 23u);
    EXPECT_EQ(VnQuantityClamp(5, 23, 3), 5u);
    EXPECT_EQ(VnQuantityClampToMax(5, 23, 30), 23u);
    EXPECT_EQ(VnQuantityClampToMax(5, 23, 2), 5u);
    EXPECT_EQ(VnQuantityClampToMax(5, 23, 12), 10u);
    EXPECT_EQ(VnQuantityClampToMax(5, 23, 15), 15u);
}

TEST_F(VnPickerTest, EndOfEntryKeysGiveUpTheFocus) {
    for (int32_t key : {CTL_EDIT_NOTIFY_ENTER, CTL_EDIT_NOTIFY_ESCAPE, CTL_EDIT_NOTIFY_TAB}) {
        FrameSetFocus(Edit());
        FrameNotifyParent(Edit(), key, 0, 0);
        EXPECT_NE(FrameGetFocus(), Edit()) << key;
    }
}

}  // namespace
