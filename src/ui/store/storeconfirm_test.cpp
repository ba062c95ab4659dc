/*
 * Drives the confirmation page through messages and reads the effect from outside: a result goes
 * in and is compared with the children's coded texts and positions, then hand-made child
 * notifications go in and are compared with what the page passes on.
 */
#include "ui/store/storeconfirm.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "ui/store/storeprice.h"
#include "ui/store/storereq.h"

namespace {

class StoreConfirmTest : public CtlTest {};

TEST_F(StoreConfirmTest, ResultShowsItsSignedNumberAndTotals) {
    const FrameId page = Make(StoreConfirmProc, 0, {0, 0, 600, 400});
    StoreOrderTotals t{};
    t.currency = 2;
    // Negative on purpose: the minus sign must survive the way into the text.
    t.number = -42;
    t.amount[0] = 8.99f;
    FrameSendMsg(page, STORE_CONFIRM_MSG_RESULT, &t, nullptr);
    TArray<char16_t> text;
    FrameSendMsg(FrameGetChild(page, STORE_CONFIRM_CHILD_TEXT), CTLTEXT_MSG_GET_TEXT, nullptr, &text);
    EXPECT_EQ(std::u16string(text.Ptr()),
              std::u16string(TextEncode(34894, TEXT_PARAM_STR1, u"-42", TEXT_PARAM_NONE)));
    TArray<char16_t> price;
    CtlTextMlGetCodedText(FrameGetChild(FrameGetChild(page, STORE_CONFIRM_CHILD_TOTALS), 2), &price);
    EXPECT_EQ(std::u16string(price.Ptr()), std::u16string(TextEncode(34889, TEXT_PARAM_STR1, u"8,99", TEXT_PARAM_NONE)));
    // Brings the layout up to date before positions are read. The page is 600 wide, so its centre
    // line is at 300.
    Update();
    // The buttons sit on either side of the centre line.
    EXPECT_LT(FrameGetFrameRect(FrameGetChild(page, STORE_CONFIRM_CHILD_SHOP)).x1, 300);
    EXPECT_GT(FrameGetFrameRect(FrameGetChild(page, STORE_CONFIRM_CHILD_CLOSE)).x0, 300);
}

TEST_F(StoreConfirmTest, OnlyButtonClicksReachTheStore) {
    const FrameId page = Make(StoreConfirmProc, 0, {0, 0, 600, 400});
    // Drops the notices that creating the page may have left, so the first case starts from an
    // empty list.
    TakeNotices();
    struct Case {
        int32_t child, code;
        std::vector<int32_t> heard;
    };
    // Code 7 from the shop button must not get through, although 7 is what the page itself sends
    // for it; nor may code 6 from a child that isn't a button.
    for (const Case &c : {Case{STORE_CONFIRM_CHILD_SHOP, 6, {7}}, Case{STORE_CONFIRM_CHILD_CLOSE, 6, {6}},
                          Case{STORE_CONFIRM_CHILD_SHOP, 7, {}}, Case{STORE_CONFIRM_CHILD_TEXT, 6, {}},
                          Case{STORE_CONFIRM_CHILD_TOTALS, 6, {}}}) {
        FrameNotifyParent(FrameGetChild(page, c.child), c.code, 0, 0);
        std::vector<int32_t> heard;
        for (const auto &n : TakeNotices())
            heard.push_back(n.first);
        EXPECT_EQ(heard, c.heard) << c.child << ":" << c.code;
    }
}

}  // namespace
