/*
 * Drives the checkout page as its window would: quotes arrive as server replies, form input as
 * control notifications, and results are read back through the flags message, the filled order
 * record and the requests sent. Two plain tests cover the sort and date helpers; the rest share a
 * fixture whose hooked parent frame hands the page a cart owned by the test. A test usually fills
 * that cart, opens the page, advances the frame timers by hand, answers with a quote and then
 * works the forms. The order matters, because opening with a filled cart already sends a quote
 * request.
 */
#include "ui/store/storecheckout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "ui/account/testsupport/actdlgtest.h"
#include "ui/store/storecart.h"
#include "ui/store/storemsg.h"
#include "ui/store/storenewacct.h"
#include "ui/store/storeprice.h"

namespace {

// The favoured codes follow a fixed rank of their own rather than their names: GB is labelled
// "Britain" here, yet it must come after Spain and before the United States. The remaining entries
// sort by text, so "alpha", "Beta" and "zeta" close the list.
TEST(StoreCheckout, CountryListPutsTheFavouredCodesFirstThenSortsByName) {
    struct Item {
        const char16_t *text;
        const char *code;
    };
    std::vector<Item> items = {{u"zeta", "ZZ"}, {u"United States", "US"}, {u"Spain", "ES"}, {u"alpha", "AA"},
                               {u"Germany", "DE"}, {u"Canada", "CA"},      {u"France", "FR"}, {u"Beta", "BB"},
                               {u"Italy", "IT"},   {u"(none)", "__"},      {u"Britain", "GB"}};
    // The compare function answers "A goes after B", while std::sort wants "a goes before b".
    // Passing b first turns one into the other; with the arguments in their natural order the list
    // would come out reversed.
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return StoreCountryCompare(b.text, b.code, a.text, a.code) != 0;
    });
    std::vector<std::string> codes;
    for (const Item &i : items)
        codes.push_back(i.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"__", "CA", "FR", "DE", "IT", "ES", "GB", "US", "AA", "BB", "ZZ"}));
    // Equal favoured codes and plain texts compare without regard to case.
    EXPECT_EQ(StoreCountryCompare(u"b", "US", u"A", "US"), 1);
    // A comparison by character value would put "a" (0x61) after "B" (0x42) and give 1, so the 0
    // proves that case is ignored. Neither code is a favoured one, so the text alone decides.
    EXPECT_EQ(StoreCountryCompare(u"a", "XX", u"B", "YY"), 0);
}

// The comparison is strict and the year outweighs the month. 12/2010 against 12/2010 fails because
// equal dates do not count as before; 1/2011 against 12/2010 fails despite the smaller month, and
// 12/2009 against 1/2010 passes despite the larger one.
TEST(StoreCheckout, StartDateMustLieBeforeTheExpiry) {
    struct Case {
        uint32_t sm, sy, em, ey;
        bool before;
    };
    for (const Case &c : {Case{12, 2010, 12, 2010, false}, Case{11, 2010, 12, 2010, true},
                          Case{1, 2011, 12, 2010, false}, Case{12, 2009, 1, 2010, true}})
        EXPECT_EQ(StoreCardStartBeforeExpiry(c.sm, c.sy, c.em, c.ey), c.before) << c.sm << "/" << c.sy;
}

// Stands in for the store window around one checkout page. The cart is a member that tests may
// edit directly at any time; the page learns of an edit when it is sent
// STORE_CHECKOUT_MSG_CART_CHANGED.
class StoreCheckoutTest : public ActDlgTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the lines below use the parent frame and the hook of
        // test class 0. The clock is set here, before a test opens the page, since the default
        // expiry date follows from it.
        ActDlgTest::SetUp();
        // 1 Jan 2026 00:00 UTC: the expiry years start at 2026.
        TimeSetContext(0x01DC7AB192810000ull, 1);
        cart.Init();
        FrameRegisterMsg(parent, STORE_MSG_GET_CART);
        // A copy of the present hook is kept before it is replaced. The new hook passes on what it
        // does not answer itself, and calling through the class slot instead would make it call
        // itself without end.
        auto inner = FrameTestGetClass(0).hook;
        FrameTestGetClass(0).hook = [this, inner](const FrameMsgHdr *hdr, const void *msg, void *out) {
            // The page gets a pointer to the fixture's cart, not a copy, so a quantity changed by
            // a test is what the page reads next. A request without an out pointer falls through
            // to the earlier hook.
            if (hdr->frameId == parent && hdr->msgId == STORE_MSG_GET_CART && out) {
                *static_cast<StoreShopCart **>(out) = &cart;
                return 0;
            }
            return inner(hdr, msg, out);
        };
    }
    void TearDown() override {
        cart.items.Clear();
        ActDlgTest::TearDown();
    }
    // Lines meant for the first quote must be in the cart before this call. The tiny timer step
    // lets the work due right after creation run, so tests can collect the first request at once,
    // without waiting the second that later cart changes take.
    FrameId Open() {
        page = Make(StoreCheckoutProc, 0, {0, 0, 800, 600}, 0, 5);
        FrameTimersAdvance(0.001f);
        return page;
    }
    uint32_t Flags() const {
        uint32_t f = 0;
        FrameSendMsg(page, STORE_CHECKOUT_MSG_GET_FLAGS, nullptr, &f);
        return f;
    }
    // With no code this returns the form itself, with a code the form's child. Child codes start
    // at 0, which is why the default is -1.
    FrameId Card(int32_t code = -1) const {
        const FrameId card = FrameGetChild(page, STORE_CHECKOUT_CHILD_CARD);
        return code < 0 ? card : FrameGetChild(card, code);
    }
    FrameId Bill(int32_t code = -1) const {
        const FrameId bill = FrameGetChild(page, STORE_CHECKOUT_CHILD_BILLING);
        return code < 0 ? bill : FrameGetChild(bill, code);
    }
    // A smaller byte count sends only the front part of a well-formed quote, which is how the
    // tests produce truncated replies.
    static void Quote(const StoreQuoteReply &q, uint32_t bytes = sizeof(StoreQuoteReply)) {
        ActTestReply(STORE_REPLY_QUOTE, &q, bytes);
    }
    // Each pair is a card type and its option value, stored in the order given. That position is
    // what the page's list items carry as their data, so the order of the pairs matters to the
    // tests that compare items.
    static StoreQuoteReply Options(std::initializer_list<std::pair<uint32_t, int32_t>> options, uint32_t currency = 1) {
        StoreQuoteReply q{};
        q.totals.currency = currency;
        q.totals.amount[0] = 9;
        q.totals.amount[4] = 9;
        for (const auto &o : options) {
            q.cardType[q.optionCount] = o.first;
            q.cardOption[q.optionCount] = o.second;
            ++q.optionCount;
        }
        return q;
    }
    // Sets the text and then raises the change notification by hand from the edit's inner child,
    // so that it travels through the edit to the form. The form re-checks its fields on that
    // notification, and the page flags follow.
    void Type(FrameId edit, const char16_t *text) {
        CtlEditSetText(edit, text);
        FrameNotifyParent(FrameGetChild(edit, 0), CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }
    // Chooses the item of a list whose data is the given value.
    static void Choose(FrameId list, uint32_t data) {
        // Searches by item data because sorting and skipped entries make list positions
        // unreliable. The selection is set first and announced afterwards, so the form already
        // finds the new item when it reacts.
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
            if (CtlDropListGetItemData(list, i) == data) {
                FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(int32_t(i)), nullptr);
                FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, intptr_t(i), 0);
                return;
            }
        }
        // Reached only when no item carries the value. The failure is not fatal, so the test runs
        // on with the old selection and later checks may fail as a result.
        ADD_FAILURE() << "no item " << data;
    }
    static uint32_t Code(const char *c) { return StoreCountryPackA(c); }
    std::vector<uint32_t> ItemData(FrameId list) const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            out.push_back(CtlDropListGetItemData(list, i));
        return out;
    }

    StoreShopCart cart;
    FrameId page = 0;
};

// A cart without lines gives nothing to price, so opening the page must send no request, and the
// quoted flag stays clear.
TEST_F(StoreCheckoutTest, EmptyCartAsksNoQuoteAndShowsZeros) {
    Open();
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_EQ(Flags() & STORE_CHECKOUT_QUOTED, 0u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(FrameGetChild(page, STORE_CHECKOUT_CHILD_TOTALS), 1)));
}

TEST_F(StoreCheckoutTest, CartChangesAskAQuoteOneSecondLaterAndALineWithoutQuantityKeepsItIncomplete) {
    cart.Add(19);
    cart.Add(20);
    Open();
    auto asked = TakeRequests();
    // Two cart lines still make a single request: the quote covers the whole cart, not one line.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("GcApiStorePriceQuote"), std::string::npos);
    EXPECT_NE(Flags() & STORE_CHECKOUT_QUANTITIES, 0u);
    cart.items[1].quantity = 0;
    FrameSendMsg(page, STORE_CHECKOUT_MSG_CART_CHANGED, nullptr, nullptr);
    FrameTimersAdvance(0.5f);
    EXPECT_TRUE(TakeRequests().empty());
    // The two steps add up to 1.1 seconds, just past the one-second delay, while the first 0.5
    // alone must send nothing.
    FrameTimersAdvance(0.6f);
    EXPECT_EQ(TakeRequests().size(), 1u);
    EXPECT_EQ(Flags() & STORE_CHECKOUT_QUANTITIES, 0u);
    // The quote is accepted even though a line has quantity 0, because the flags are kept
    // independently. Type 13 needs no card fields, so the card flag is set as soon as the quote
    // arrives.
    Quote(Options({{13, 5}}));
    EXPECT_EQ(Flags() & (STORE_CHECKOUT_QUOTED | STORE_CHECKOUT_CARD), STORE_CHECKOUT_QUOTED | STORE_CHECKOUT_CARD);
}

// Types 3 and 5 get no item; each item carries its option's index, so the
// type charged is the one the player chose.
TEST_F(StoreCheckoutTest, OptionItemsCarryTheirQuotePositions) {
    cart.Add(19);
    Open();
    TakeRequests();
    // The positions are 0 to 5, and types 3 and 5 sit at 1 and 3, so the items carry 0, 2, 4 and
    // 5. Type 13 is option 4 but list item 2, hence the two different numbers checked below.
    Quote(Options({{1, -1}, {3, -1}, {4, -1}, {5, -1}, {13, 7}, {2, -1}}));
    const FrameId list = Card(STORE_CARD_OPTIONS);
    EXPECT_EQ(ItemData(list), (std::vector<uint32_t>{0, 2, 4, 5}));
    // The preselected option (type 13) is chosen: complete without fields.
    EXPECT_EQ(CtlDropListGetSelection(list), 2);
    EXPECT_NE(Flags() & STORE_CHECKOUT_CARD, 0u);
    EXPECT_FALSE(FrameIsShown(Card(STORE_CARD_NUMBER)));
    EXPECT_TRUE(FrameIsShown(Card(STORE_CARD_NOTE)));
    // Choosing the item after the skipped type 3 selects type 4, which asks
    // for four digits of security code.
    FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(1), nullptr);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0);
    Type(Card(STORE_CARD_HOLDER), u"A Holder");
    Type(Card(STORE_CARD_NUMBER), u"4111111111111111");
    Type(Card(STORE_CARD_CODE), u"123");
    EXPECT_EQ(Flags() & STORE_CHECKOUT_CARD, 0u);
    Type(Card(STORE_CARD_CODE), u"1234");
    EXPECT_NE(Flags() & STORE_CHECKOUT_CARD, 0u);
    StoreOrderRecord order{};
    FrameSendMsg(page, STORE_CHECKOUT_MSG_FILL, nullptr, &order);
    // Item 1 carries option 2, which is type 4. Had the page used the item's position as the
    // option index, option 1 would have given type 3.
    EXPECT_EQ(order.cardType, 4u);
    EXPECT_EQ(std::u16string(order.securityCode), u"1234");
    // Type 13 carries its type alone, whatever the hidden fields hold.
    FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(2), nullptr);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, 2, 0);
    order = {};
    FrameSendMsg(page, STORE_CHECKOUT_MSG_FILL, nullptr, &order);
    EXPECT_EQ(order.cardType, 13u);
    EXPECT_EQ(order.cardNumber[0], 0);
    EXPECT_EQ(order.securityCode[0], 0);
    EXPECT_EQ(order.expiry[0], 0);
    // A second quote leaves the filled list alone.
    Quote(Options({{7, -1}}));
    // Still the four items of the first quote; refilling from the second would have left one. An
    // empty list is what lets a quote fill it, and a successful purchase brings that state back.
    EXPECT_EQ(CtlDropListGetCount(list), 4u);
}

// Server data a quote may not carry fails like an error reply: box 6, and
// CheckoutNext stays off. Error 34 asks again a second later instead.
TEST_F(StoreCheckoutTest, MalformedOrFailedQuotesOpenBox6AndError34AsksAgain) {
    cart.Add(19);
    Open();
    TakeRequests();
    // A valid option stands before the bad one to show that the quote is refused as a whole: the
    // option list must stay empty rather than keep the first entry.
    StoreQuoteReply typeZero = Options({{1, -1}, {0, -1}});
    StoreQuoteReply currency = Options({{1, -1}}, NET_SHOP_CURS);
    StoreQuoteReply tooMany = Options({{1, -1}});
    // The count is refused at NET_SHOP_CARDS itself, not just above it, and the currency likewise
    // at NET_SHOP_CURS.
    tooMany.optionCount = NET_SHOP_CARDS;
    StoreQuoteReply failed = Options({{1, -1}});
    failed.totals.error = 173;
    struct Case {
        StoreQuoteReply quote;
        uint32_t bytes;
    };
    for (const Case &c : {Case{typeZero, sizeof(StoreQuoteReply)}, Case{currency, sizeof(StoreQuoteReply)},
                          Case{tooMany, sizeof(StoreQuoteReply)}, Case{failed, sizeof(StoreQuoteReply)},
                          Case{Options({{1, -1}}), 40}, Case{Options({{1, -1}}), 3}}) {
        Quote(c.quote, c.bytes);
        EXPECT_NE(FrameGetChild(page, STORE_CHECKOUT_CHILD_ERROR), 0);
        EXPECT_EQ(Flags() & STORE_CHECKOUT_QUOTED, 0u);
        EXPECT_EQ(CtlDropListGetCount(Card(STORE_CARD_OPTIONS)), 0u);
        // The box's retry asks again.
        FrameNotifyParent(FrameGetChild(page, STORE_CHECKOUT_CHILD_ERROR), 7, 0, 0);
        EXPECT_EQ(TakeRequests().size(), 1u);
        // The box is removed before the next case, so that a box left over from this one cannot
        // satisfy the next check.
        FrameDestroy(FrameGetChild(page, STORE_CHECKOUT_CHILD_ERROR));
    }
    StoreQuoteReply busy = Options({{1, -1}});
    busy.totals.error = 34;
    Quote(busy);
    EXPECT_EQ(FrameGetChild(page, STORE_CHECKOUT_CHILD_ERROR), 0);
    // The retry after error 34 comes from a timer and needs no action from the player, so stepping
    // just past one second must produce exactly one request.
    FrameTimersAdvance(1.01f);
    EXPECT_EQ(TakeRequests().size(), 1u);
}

TEST_F(StoreCheckoutTest, OrderCarriesCartCardAndBillingFields) {
    cart.Add(19);
    cart.Add(20);
    cart.items[1].quantity = 2;
    Open();
    Quote(Options({{8, -1}}));
    Type(Card(STORE_CARD_HOLDER), u"A Holder");
    Type(Card(STORE_CARD_NUMBER), u"4111111111111111");
    Type(Card(STORE_CARD_CODE), u"123");
    Type(Card(STORE_CARD_ISSUE), u"42");
    // Start 1/2026 is not before expiry 1/2026; ticking the box ignores it.
    EXPECT_NE(Flags() & STORE_CHECKOUT_CARD, 0u);
    // Only the year is chosen; the start month stands at 1 and the expiry at its default of
    // 1/2026. Before this choice the missing start date was accepted, as type 8 makes it optional,
    // but a start date equal to the expiry clears the card flag.
    Choose(Card(STORE_CARD_START_YEAR), 2026);
    EXPECT_EQ(Flags() & STORE_CHECKOUT_CARD, 0u);
    FrameSendMsg(Card(STORE_CARD_NO_START), CTLBTN_MSG_SET_CHECKED, FrameMsgFromValue(1), nullptr);
    FrameNotifyParent(Card(STORE_CARD_NO_START), CTLBTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_NE(Flags() & STORE_CHECKOUT_CARD, 0u);

    Type(Bill(STORE_BILL_ADDRESS1), std::u16string(32, u'a').c_str());
    Type(Bill(STORE_BILL_ADDRESS2), std::u16string(32, u'b').c_str());
    Type(Bill(STORE_BILL_CITY), u"Town");
    Type(Bill(STORE_BILL_POSTAL), u"12345");
    // No country chosen: incomplete; "Ot" wants a region; US with state "Ot"
    // wants the state text.
    EXPECT_EQ(Flags() & STORE_CHECKOUT_BILLING, 0u);
    // The landed country and state tables hold placeholder codes: the
    // special ones are added as their tables would list them.
    CtlDropListAddItem(Bill(STORE_BILL_COUNTRIES), TextEncodeId(1), Code("Ot"));
    // The added items share one label, which does no harm because Choose looks them up by their
    // packed code.
    CtlDropListAddItem(Bill(STORE_BILL_COUNTRIES), TextEncodeId(1), Code("US"));
    CtlDropListAddItem(Bill(STORE_BILL_STATES), TextEncodeId(1), Code("Ot"));
    // An ordinary country needs neither a region nor a state, so the address, city and postal code
    // typed above are enough. Going back to "__" must clear the flag again, although those fields
    // are still filled.
    Choose(Bill(STORE_BILL_COUNTRIES), Code("AB"));
    EXPECT_NE(Flags() & STORE_CHECKOUT_BILLING, 0u);
    Choose(Bill(STORE_BILL_COUNTRIES), Code("__"));
    EXPECT_EQ(Flags() & STORE_CHECKOUT_BILLING, 0u);
    Choose(Bill(STORE_BILL_COUNTRIES), Code("Ot"));
    EXPECT_TRUE(FrameIsShown(Bill(STORE_BILL_REGION)));
    EXPECT_EQ(Flags() & STORE_CHECKOUT_BILLING, 0u);
    Type(Bill(STORE_BILL_REGION), u"Somewhere");
    EXPECT_NE(Flags() & STORE_CHECKOUT_BILLING, 0u);
    Choose(Bill(STORE_BILL_COUNTRIES), Code("US"));
    Choose(Bill(STORE_BILL_STATES), Code("Ot"));
    EXPECT_TRUE(FrameIsShown(Bill(STORE_BILL_STATE_NAME)));
    EXPECT_EQ(Flags() & STORE_CHECKOUT_BILLING, 0u);
    Type(Bill(STORE_BILL_STATE_NAME), u"Far");
    EXPECT_EQ(Flags(), uint32_t(STORE_CHECKOUT_COMPLETE));

    StoreOrderRecord order{};
    FrameSendMsg(page, STORE_CHECKOUT_MSG_FILL, nullptr, &order);
    EXPECT_EQ(order.lineCount, 2u);
    EXPECT_EQ(order.productCode[0], StoreProductCode(19));
    EXPECT_EQ(order.quantity[1], 2u);
    EXPECT_EQ(order.cardType, 8u);
    EXPECT_EQ(std::u16string(order.holderName), u"A Holder");
    EXPECT_EQ(std::u16string(order.cardNumber), u"4111111111111111");
    EXPECT_EQ(std::u16string(order.securityCode), u"123");
    EXPECT_EQ(order.issueNumber, 42u);
    EXPECT_EQ(order.startMonth, 0u);
    EXPECT_EQ(order.startYear, 0u);
    // No expiry was chosen, so this is the default taken from the test clock, with the month
    // padded to two digits.
    EXPECT_EQ(std::u16string(order.expiry), u"01/2026");
    // Line 1, a line feed, and line 2 cut at 63 characters in all.
    const std::u16string address(order.address);
    EXPECT_EQ(address.size(), 63u);
    EXPECT_EQ(address[32], u'\n');
    EXPECT_EQ(std::u16string(order.countryCode), u"US");
    EXPECT_EQ(std::u16string(order.stateCode), u"Ot");
    EXPECT_EQ(std::u16string(order.stateName), u"Far");
    // "Somewhere" was typed while "Ot" was the country and is still in the hidden field. With US
    // chosen it must not reach the order.
    EXPECT_EQ(std::u16string(order.region), u"");
    // Filling the order also locks the cart, so the lines cannot change while the purchase is
    // under way. The purchase-done message below unlocks it.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, STORE_CHECKOUT_CHILD_CART)));

    // A successful purchase resets the card form and clears flags 2 and 8.
    FrameSendMsg(page, STORE_MSG_PURCHASE_DONE, FrameMsgFromValue(1), nullptr);
    // 15 without 2 and 8 leaves 5: the billing form stays complete for a further order, while the
    // card data has to be entered again.
    EXPECT_EQ(Flags(), uint32_t(STORE_CHECKOUT_BILLING | STORE_CHECKOUT_QUOTED));
    EXPECT_EQ(CtlDropListGetCount(Card(STORE_CARD_OPTIONS)), 0u);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, STORE_CHECKOUT_CHILD_CART)));
}

TEST_F(StoreCheckoutTest, IdleTimerNotifiesTheWindowAfterTenMinutes) {
    Open();
    TakeNotices();
    Type(Card(STORE_CARD_HOLDER), u"x");
    // 599 seconds stay just short of the 600-second limit, and the 2 added below bring the total
    // to 601. Notices from opening the page were drained beforehand, so code 7 can only come from
    // the time that passes here.
    FrameTimersAdvance(599);
    for (const auto &n : TakeNotices())
        EXPECT_NE(n.first, 7);
    FrameTimersAdvance(2);
    bool idle = false;
    for (const auto &n : TakeNotices())
        idle = idle || n.first == 7;
    EXPECT_TRUE(idle);
}

}  // namespace

namespace {

// The forms share the bottom row, the label and then the totals stand above
// them, and the cart fills the rest.
TEST_F(StoreCheckoutTest, PageLaysOutFormsBelowTotalsBelowTheCart) {
    Open();
    Update();
    const FrameRect card = FrameGetFrameRect(Card()), bill = FrameGetFrameRect(Bill());
    const FrameRect label = FrameGetFrameRect(FrameGetChild(page, STORE_CHECKOUT_CHILD_LABEL));
    const FrameRect totals = FrameGetFrameRect(FrameGetChild(page, STORE_CHECKOUT_CHILD_TOTALS));
    // This local rectangle hides the fixture's cart member for the rest of the test.
    const FrameRect cart = FrameGetFrameRect(FrameGetChild(page, STORE_CHECKOUT_CHILD_CART));
    EXPECT_FLOAT_EQ(card.y0, bill.y0);
    EXPECT_FLOAT_EQ(card.y1 - card.y0, bill.y1 - bill.y0);
    EXPECT_LT(card.x1, bill.x0);
    // Vertical coordinates grow upwards, so a larger y0 means higher on the page. Each strict
    // comparison also asks for a gap between the neighbouring parts.
    EXPECT_GT(label.y0, card.y1);
    EXPECT_GT(totals.y0, label.y1);
    EXPECT_FLOAT_EQ(totals.x1, bill.x1);
    EXPECT_GT(cart.y0, totals.y1);
}

}  // namespace

namespace {

// A language change refills the lists and keeps the chosen country (the
// "none" item does not come back); with none chosen the state list goes
// back to its second item.
TEST_F(StoreCheckoutTest, LanguageChangeRefillsTheListsAndKeepsTheChoice) {
    Open();
    const FrameId countries = Bill(STORE_BILL_COUNTRIES), states = Bill(STORE_BILL_STATES);
    const uint32_t countryCount = CtlDropListGetCount(countries), stateCount = CtlDropListGetCount(states);
    EXPECT_EQ(countryCount, 197u);  // "none" and the table
    Choose(countries, Code("AC"));
    const FrameMsgLanguage language{1, 0};
    Send(Bill(), FRAME_MSG_LANGUAGE, &language);
    // 197 items become 196: the "none" entry is left out of the refill because a country is
    // already chosen. The choice is then checked by its code, since positions shift when that
    // entry goes.
    EXPECT_EQ(CtlDropListGetCount(countries), countryCount - 1);
    EXPECT_EQ(CtlDropListGetItemData(countries, uint32_t(CtlDropListGetSelection(countries))), Code("AC"));
    EXPECT_EQ(CtlDropListGetCount(states), stateCount);
    EXPECT_EQ(CtlDropListGetSelection(states), 1);
}

}  // namespace
