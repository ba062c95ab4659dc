/*
 * Checks the price texts as plain strings first, then the label and the totals box as live frames.
 * Expected texts are encoded from literal text ids and already printed amounts, so a wrong id or a
 * wrong decimal sign in the code shows up as a difference. The frame tests send the set messages
 * and read back the coded text, the visibility and, after an update, the positions of the
 * children.
 */
#include "ui/store/storeprice.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctltextml.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"

namespace {

std::u16string Coded(const CodedString *text) {
    return text ? std::u16string(text) : std::u16string();
}
// Takes the number as printed characters, so the expected text does not go through the formatting
// under test.
std::u16string Amount(uint32_t textId, const char16_t *printed) {
    TArray<char16_t> b;
    return Coded(TextEncodeTo(&b, textId, TEXT_PARAM_STR1, printed, TEXT_PARAM_NONE));
}
std::u16string Format(const StorePriceRecord &r) {
    TArray<char16_t> b;
    return Coded(StorePriceFormat(&b, r));
}

TEST(StorePrice, AmountTextsFollowTheCurrency) {
    struct Case {
        float value;
        uint32_t currency;
        uint32_t textId;
        const char16_t *printed;
    };
    // Only currency 2 turns the point into a comma, also for a negative amount; currencies 0 and 1
    // share one text id.
    for (const Case &c : {Case{8.99f, 2, 34889, u"8,99"}, Case{8.99f, 3, 34891, u"8.99"}, Case{4.5f, 1, 33142, u"4.50"},
                          Case{4.5f, 0, 33142, u"4.50"}, Case{-1.25f, 2, 34889, u"-1,25"}}) {
        TArray<char16_t> b;
        EXPECT_EQ(Coded(StoreAmountText(&b, c.value, c.currency)), Amount(c.textId, c.printed)) << c.currency;
    }
}

TEST(StorePrice, RecordsShowTheirCurrencyAndARegularPriceBeforeTheSale) {
    // A sale in currency 1: 78936 around the regular and the sale amount.
    StorePriceRecord sale{{1, 4.99f, 3, 4}, 1, 9.99f};
    TArray<char16_t> was, now, expected;
    StoreAmountText(&was, 9.99f, 1);
    StoreAmountText(&now, 4.99f, 1);
    TextEncodeTo(&expected, 78936, TEXT_PARAM_CODED1, was.Ptr(), TEXT_PARAM_CODED1 + 1, now.Ptr(), TEXT_PARAM_NONE);
    EXPECT_EQ(Format(sale), Coded(expected.Ptr()));
    // Without a regular price the amount alone.
    sale.wasPrice = 0;
    EXPECT_EQ(Format(sale), Amount(33142, u"4.99"));
    // Currency 0: the currency-2 and -3 prices side by side, the second with
    // its point, and never the regular price.
    const StorePriceRecord both{{7, 1, 8.99f, 9.5f}, 0, 20};
    const std::u16string text = Format(both);
    // rfind with start position 0 can match only at the beginning, so this asserts that the
    // currency-2 price comes first.
    EXPECT_EQ(text.rfind(Amount(34889, u"8,99"), 0), 0u);
    EXPECT_NE(text.find(u"9.50"), std::u16string::npos);
    EXPECT_EQ(text.find(u"20.00"), std::u16string::npos);
    EXPECT_EQ(text.find(u"7.00"), std::u16string::npos);
    // A currency out of range prints a plain 0 instead of reading past.
    const StorePriceRecord bad{{1, 2, 3, 4}, 9, 0};
    EXPECT_EQ(Format(bad), Amount(33142, u"0.00"));
}

class StoreTotalsTest : public CtlTest {
protected:
    std::u16string LabelText(FrameId box, int32_t code) {
        TArray<char16_t> t;
        CtlTextMlGetCodedText(FrameGetChild(box, code), &t);
        // An array with no elements has no terminator to read, so it counts as an empty string.
        return t.Count() ? std::u16string(t.Ptr()) : std::u16string();
    }
};

TEST_F(StoreTotalsTest, PriceLabelTakesItsRecordAtCreationAndByMessage) {
    const StorePriceRecord r{{0, 0, 8.99f, 0}, 2, 0};
    // The record's address is the create parameter, which takes the GET_BASE_CLASS path; the
    // message below takes the other one.
    const FrameId label = Make(StorePriceLabelProc, 0, {0, 0, 100, 20}, reinterpret_cast<uintptr_t>(&r));
    TArray<char16_t> t;
    CtlTextMlGetCodedText(label, &t);
    EXPECT_EQ(std::u16string(t.Ptr()), Amount(34889, u"8,99"));
    const StorePriceRecord next{{0, 3, 0, 0}, 1, 0};
    FrameSendMsg(label, STORE_PRICE_MSG_SET, &next, nullptr);
    CtlTextMlGetCodedText(label, &t);
    EXPECT_EQ(std::u16string(t.Ptr()), Amount(33142, u"3.00"));
    EXPECT_TRUE(FrameHasClass(label, CtlTextMlProc));
}

// Optional rows (amounts 1-3) show only above 0; every amount is printed in
// its order's currency, currency 0 included.
TEST_F(StoreTotalsTest, OptionalRowsHideAtZeroOrBelowAndAmountsUseTheirCurrency) {
    const FrameId box = Make(StoreOrderTotalsProc, 0, {0, 0, 300, 200});
    struct Case {
        uint32_t currency;
        float amount[5];
        bool shown[5];  // by price child
    };
    // Amounts are in record order but visibility is by price child: in the second case amount[1]
    // is -1, which hides child 1, and amount[2] is 2, which shows child 0. One box serves all the
    // cases, so rows hidden by one case must come back in the next.
    const Case cases[] = {
        {1, {10, 0, 0, 0, 12}, {false, false, true, false, true}},
        {1, {10, -1, 2, 3, 12}, {true, false, true, true, true}},
        {0, {10, 1, 0, -3, 12}, {false, true, true, false, true}},
    };
    for (const Case &c : cases) {
        StoreOrderTotals t{};
        t.currency = c.currency;
        for (int i = 0; i < 5; ++i)
            t.amount[i] = c.amount[i];
        FrameSendMsg(box, STORE_TOTALS_MSG_SET, &t, nullptr);
        for (int32_t child = 0; child < STORE_TOTALS_ROWS; ++child) {
            EXPECT_EQ(FrameIsShown(FrameGetChild(box, child)) != 0, c.shown[child]) << child;
            EXPECT_EQ(FrameIsShown(FrameGetChild(box, STORE_TOTALS_CHILD_CAPTION + child)) != 0, c.shown[child]);
        }
        // Price child 2 shows amount[0], child 4 amount[4].
        EXPECT_EQ(LabelText(box, 2), Amount(33142, u"10.00"));
        EXPECT_EQ(LabelText(box, 4), Amount(33142, u"12.00"));
    }
    // Amounts 1 to 4 stay 0, so only price children 2 and 4 remain shown; child 4 is not optional.
    StoreOrderTotals euro{};
    euro.currency = 2;
    euro.amount[0] = 8.99f;
    FrameSendMsg(box, STORE_TOTALS_MSG_SET, &euro, nullptr);
    EXPECT_EQ(LabelText(box, 2), Amount(34889, u"8,99"));
    // Setting the totals only invalidates the layout, so it has to run before the rectangles are
    // read.
    Update();
    // Rows go down from the top: the first shown row is the topmost.
    const FrameRect first = FrameGetFrameRect(FrameGetChild(box, 2));
    const FrameRect last = FrameGetFrameRect(FrameGetChild(box, 4));
    // y grows upwards, so the upper row has the larger y0.
    EXPECT_GT(first.y0, last.y0);
}

}  // namespace
