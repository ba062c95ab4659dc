// The merchant's buy and sell pages against the real item and character
// clients: prices and purchase limits, the transactions on the wire, the
// buttons while a transaction waits, the answers and the risky-sale
// confirmation.
#include "ui/game/vendors/vnmerchant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "char/cli/charclimsg.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/textapi.h"
#include "item/cli/itclibag.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/testsupport/gmtesttransact.h"
#include "ui/game/testsupport/gmtestvendor.h"
#include "ui/game/vendors/vninventory.h"
#include "ui/game/vendors/vnitem.h"
#include "ui/game/vendors/vnpicker.h"

namespace {

// These ids do double duty: the item client and the server messages know the items by them, and
// the buy list uses them, cast to int32_t, as row codes. They must therefore stay distinct and
// nonzero, since a zero item means no selection in VnSellTest::Choose.
constexpr uint32_t SWORD = 40, ARROWS = 41, GEM = 42, RAG = 43, CAPE = 44, HELM = 45;
constexpr uint32_t WEAPON_TYPE = 2;

using Words = std::vector<uint32_t>;

// Encodes an expected transaction that states quantities. The fields run: kind, gold paid, items
// given, their quantities, gold received, items wanted, their quantities. Buying five arrows at 7
// is thus {BUY, 35, {}, {}, 0, {ARROWS}, {5}}, and selling three gems at 10 is {SELL, 0, {GEM},
// {3}, 30, {}, {}}.
Words Sent84(std::initializer_list<CharTestValue> fields) {
    return GmTestTransactEncode(84, fields);
}
// The shorter form without the two quantity lists, expected when a sale takes a whole stack: kind,
// gold paid, items given, gold received, items wanted.
Words Sent81(std::initializer_list<CharTestValue> fields) {
    return GmTestTransactEncode(81, fields);
}

// Shared fixture for both pages. Tests describe items with Stock or Own, open a page, drive it
// through notifications, and then read back what reached the wire, which sounds played and what
// the frames show.
class VnMerchantTest : public GmTestVendor {
protected:
    void SetUp() override {
        GmTestVendor::SetUp();
        Inventory();
    }

    // An item the item client knows in full (not carried).
    static void Stock(uint32_t id, uint32_t value, uint32_t flags = 0, uint32_t quantity = 1) {
        // Item takes the quantity before the flags, the reverse of this helper's own parameter
        // order; both are uint32_t, so swapping them would compile without complaint.
        Item(id, WEAPON_TYPE, value, quantity, nullptr, flags);
    }
    // An item carried in the pack at `slot`.
    void Own(uint32_t id, uint32_t slot, uint32_t value, uint32_t flags = 0, uint32_t quantity = 1) {
        // The item is described first, so that it is already known when the server message places
        // it in the pack.
        Stock(id, value, flags, quantity);
        ServerItem(321, {INV, id, PACK_BAG, slot});
    }

    // The client's transactions since the last call, as the server reads
    // them.
    std::vector<Words> Transactions() { return GmTestTransactTake(*wire, &m_seenTransactions); }
    // Sounds played since the last call.
    static std::vector<std::string> Sounds() {
        // Takes everything Records() hands out and keeps only the entries starting with "Sound ";
        // the rest are lost to later calls. Tests call Records() alone to discard earlier sounds
        // before the step they check.
        std::vector<std::string> sounds;
        for (const std::string &r : Records())
            if (r.rfind("Sound ", 0) == 0)
                sounds.push_back(r);
        return sounds;
    }

    FrameId Child(FrameId page, int32_t code) const { return FrameGetChild(page, code); }
    bool Enabled(FrameId page, int32_t code) const { return FrameIsEnabled(Child(page, code)) != 0; }
    bool Shown(FrameId page, int32_t code) const { return FrameIsShown(Child(page, code)) != 0; }
    // Notifies the page directly instead of pressing the button frame. The page receives the click
    // even while its button is disabled, so tests can check that the page itself refuses it; Press
    // in the loopback test goes through the button.
    void Click(FrameId page, int32_t code) { Notify(page, code, CTLBTN_NOTIFY_CLICK); }

    // The buy page's stock list and a choice in it.
    FrameId BuyList(FrameId page) const { return CtlViewGetPage(Child(page, VN_BUY_CHILD_LIST)); }
    void Choose(FrameId page, uint32_t item) { CtlFrameListSelectItem(BuyList(page), int32_t(item)); }
    // A detail row's quantity picker: its maximum is what a huge value
    // clamps to.
    FrameId Picker(FrameId page, int32_t detailCode, int32_t pickerCode) const {
        return FrameGetChild(Child(page, detailCode), pickerCode);
    }
    // Probes the limit by setting 100000, far above the 250 a purchase may reach, and reading back
    // the clamped value. The quantity held before is put back at the end, so a test can call this
    // in mid-flow without changing what would be bought.
    static uint32_t PickerMax(FrameId picker) {
        uint32_t current = 0, max = 0;
        FrameSendMsg(picker, VN_QUANTITY_MSG_GET, nullptr, &current);
        CtlSendMsg73Arg(picker, 100000);
        FrameSendMsg(picker, VN_QUANTITY_MSG_GET, nullptr, &max);
        CtlSendMsg73Arg(picker, current);
        return max;
    }
    // Starts at zero so that a row which does not answer the message yields 0, a quantity no test
    // here expects.
    static uint32_t Quantity(FrameId row) {
        uint32_t q = 0;
        FrameSendMsg(row, VN_MERCHANT_ROW_MSG_QUANTITY, nullptr, &q);
        return q;
    }
    // The gold part a row's gold display shows, as its coded number.
    static Words GoldShown(FrameId row) {
        // The number sits two levels down: the row's gold display, then that display's gold part.
        // An empty text is passed on as null instead of taking a pointer from an array with no
        // elements.
        TArray<char16_t> text;
        FrameSendMsg(FrameGetChild(FrameGetChild(row, VN_MERCHANT_ROW_CHILD_GOLD), GM_GOLD_CHILD_NUM_GOLD),
                     CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        return CodedWords(text.Count() ? text.Ptr() : nullptr);
    }
    // Builds the expected number with the same text encoding as the display, so both sides are
    // compared as coded words and not as readable digits.
    static Words Number(uint32_t n) {
        return CodedWords(TextEncode(GM_GOLD_TEXT_NUMBER, TEXT_PARAM_NUM1, n, TEXT_PARAM_NONE));
    }
    // The player changing a row's picker.
    void Pick(FrameId row, int32_t pickerCode, uint32_t value) {
        // Setting the value is followed by the change notification addressed to the row, with the
        // picker as sender and the new quantity as its value. The tests that check the row's total
        // use this; those that only need a quantity to be sent set the picker alone.
        const FrameId picker = FrameGetChild(row, pickerCode);
        CtlSendMsg73Arg(picker, value);
        const FrameMsgNotify n{picker, pickerCode, VN_QUANTITY_NOTIFY_CHANGED, intptr_t(value), 0};
        Send(row, FRAME_MSG_CHILD_NOTIFY, &n);
    }

    // How far Transactions() has read the wire. Calling it and ignoring the result moves this past
    // earlier traffic, so the next call returns only what the step under test sent. The test
    // framework builds a new fixture for each test, so it starts at zero each time.
    size_t m_seenTransactions = 0;
};

TEST(VnMerchantPriceTest, UnitPricesAndPurchaseLimits) {
    // The factor is doubled before it is applied: 2 x 0.5 x 3 = 3, while a factor of 1.0 gives 2 x
    // 1 x 3 = 6. A factor of 0.5 thus charges exactly the item's value.
    EXPECT_EQ(VnBuyUnitPrice(0.5f, 3), 3u);
    EXPECT_EQ(VnBuyUnitPrice(1.0f, 3), 6u);
    EXPECT_EQ(VnBuyUnitPrice(0.5f, 7), 7u);
    EXPECT_EQ(VnBuyUnitPrice(0.0f, 50), 0u);
    // Factors from the server that make no price.
    EXPECT_EQ(VnBuyUnitPrice(std::nanf(""), 5), VN_BUY_PRICE_INVALID);
    // 2 x -1 x 5 is negative, and the next factor gives 1e31, far past 32 bits. Both must end as
    // the invalid price and not as a wrapped number that might look cheap.
    EXPECT_EQ(VnBuyUnitPrice(-1.0f, 5), VN_BUY_PRICE_INVALID);
    EXPECT_EQ(VnBuyUnitPrice(1e30f, 5), VN_BUY_PRICE_INVALID);
    // 10,000,000 lies above VN_BUY_PRICE_ROUND_MAX (4,194,303) yet fits in 32 bits, so it must
    // still come out exact and not be rejected.
    EXPECT_EQ(VnBuyUnitPrice(1.0f, 5000000), 10000000u);
    // 100,000 gold pays for no unit at the invalid price, and the result is raised to one. The
    // limit alone therefore does not show that a purchase is affordable.
    EXPECT_EQ(VnBuyMaxQuantity(VN_BUY_PRICE_INVALID, 100000, true), 1u);
    // With a unit of 7, 1000 gold pays for 142 (994 gold), 2000 would pay for 285 but stops at
    // 250, and 3 pays for none but still gives one. A unit of 0 must not be divided by: gold sets
    // no limit there, leaving 250 or 10 by kind.
    const struct {
        uint32_t unit, gold;
        bool stackable;
        uint32_t want;
    } rows[] = {
        {7, 1000, true, 142}, {7, 2000, true, 250}, {7, 1000, false, 10}, {7, 20, false, 2},
        {7, 3, true, 1},      {0, 0, true, 250},    {0, 5, false, 10},    {1, 0xFFFFFFFF, true, 250},
    };
    for (const auto &r : rows)
        EXPECT_EQ(VnBuyMaxQuantity(r.unit, r.gold, r.stackable), r.want) << r.unit << " " << r.gold;
}

TEST_F(VnMerchantTest, BuyPickerFollowsGoldAndStackKind) {
    Stock(ARROWS, 7, VN_MERCHANT_ITEM_STACKABLE);
    Stock(SWORD, 7);
    Gold(1000);
    const Words stock = {ARROWS, SWORD};
    // The factor 0.5 makes the unit price equal to the value, 7, for both items, so the differing
    // limits below come from gold and stack kind alone.
    const FrameId page = AddPage(DescItems(CHAR_TRANSACTION_BUY, 0.5f, stock));
    ASSERT_TRUE(page);
    EXPECT_FALSE(Shown(page, VN_BUY_CHILD_DETAIL));
    EXPECT_FALSE(Enabled(page, VN_BUY_CHILD_BTN_BUY));

    Choose(page, ARROWS);
    ASSERT_TRUE(Shown(page, VN_BUY_CHILD_DETAIL));
    const FrameId picker = Picker(page, VN_BUY_CHILD_DETAIL, VN_BUY_ROW_CHILD_QUANTITY);
    EXPECT_EQ(PickerMax(picker), 142u);
    EXPECT_TRUE(FrameIsShown(picker));
    EXPECT_EQ(Quantity(Child(page, VN_BUY_CHILD_DETAIL)), 1u);
    EXPECT_TRUE(Enabled(page, VN_BUY_CHILD_BTN_BUY));
    // Only the gold changes here; the choice is not made again. The page must refresh the picker's
    // limit by itself: 2000 / 7 is 285, capped at 250.
    Gold(2000);
    EXPECT_EQ(PickerMax(picker), 250u);

    Choose(page, SWORD);
    // The picker found for the arrows is used again for the sword, so this also checks that the
    // detail's picker survives a new choice and takes the new item's limit.
    EXPECT_EQ(PickerMax(picker), 10u);
    // Gold below one unit: one is still offered, but it cannot be bought.
    Gold(3);
    // 3 / 7 gives 0, which is raised to 1. With a single possible quantity the picker has nothing
    // to offer and is hidden, while the button compares the real price, 7, with the gold, 3.
    EXPECT_EQ(PickerMax(picker), 1u);
    EXPECT_FALSE(FrameIsShown(picker));
    EXPECT_FALSE(Enabled(page, VN_BUY_CHILD_BTN_BUY));
    // Exactly the price is enough: the comparison has to accept equality.
    Gold(7);
    EXPECT_TRUE(Enabled(page, VN_BUY_CHILD_BTN_BUY));

    // Clearing the choice hides the detail and disables the button.
    CtlFrameListClearSelection(BuyList(page));
    EXPECT_FALSE(Shown(page, VN_BUY_CHILD_DETAIL));
    EXPECT_FALSE(Enabled(page, VN_BUY_CHILD_BTN_BUY));
}

TEST_F(VnMerchantTest, RowsShowTheUnitPriceAndTheDetailTheTotal) {
    Stock(ARROWS, 3, VN_MERCHANT_ITEM_STACKABLE);
    Gold(100);
    const Words stock = {ARROWS};
    const FrameId page = AddPage(DescItems(CHAR_TRANSACTION_BUY, 1.0f, stock));
    const FrameId row = CtlFrameListGetItemFrameId(BuyList(page), int32_t(ARROWS));
    // 2 x 1.0 x 3 = 6 for one unit. The detail shows the same figure at first because its quantity
    // starts at one.
    EXPECT_EQ(GoldShown(row), Number(6));
    Choose(page, ARROWS);
    const FrameId detail = Child(page, VN_BUY_CHILD_DETAIL);
    EXPECT_EQ(GoldShown(detail), Number(6));
    Pick(detail, VN_BUY_ROW_CHILD_QUANTITY, 15);
    EXPECT_EQ(GoldShown(detail), Number(90));
    EXPECT_TRUE(Enabled(page, VN_BUY_CHILD_BTN_BUY));
    // Less gold lowers the limit and the quantity with it: 16 at most.
    Gold(99);
    // 99 / 6 allows 16, so the chosen 15 stands. With 50 gold the limit falls to 8, the quantity
    // is pulled down to it, and the total becomes 8 x 6 = 48, which is affordable again.
    EXPECT_EQ(Quantity(detail), 15u);
    Gold(50);
    EXPECT_EQ(Quantity(detail), 8u);
    EXPECT_EQ(GoldShown(detail), Number(48));
    EXPECT_TRUE(Enabled(page, VN_BUY_CHILD_BTN_BUY));
    // The list row keeps showing the price of one unit, whatever quantity the detail holds.
    EXPECT_EQ(GoldShown(row), Number(6));
}

TEST_F(VnMerchantTest, BuySendsOneTransactionAndWaitsForItsAnswer) {
    Stock(ARROWS, 7, VN_MERCHANT_ITEM_STACKABLE);
    Gold(1000);
    const Words stock = {ARROWS};
    const FrameId page = AddPage(DescItems(CHAR_TRANSACTION_BUY, 0.5f, stock));
    Choose(page, ARROWS);
    // Only the picker is set, with no change notification to the row, so the page has to ask for
    // the quantity when it sends the purchase.
    CtlSendMsg73Arg(Picker(page, VN_BUY_CHILD_DETAIL, VN_BUY_ROW_CHILD_QUANTITY), 5);
    Transactions();

    Click(page, VN_BUY_CHILD_BTN_BUY);
    // Five arrows at 7 each: 35 gold paid and nothing given in return.
    EXPECT_EQ(Transactions(), (std::vector<Words>{
                                  Sent84({CHAR_TRANSACTION_BUY, 35, Words{}, Words{}, 0, Words{ARROWS}, Words{5}})}));
    // While it waits, neither the button nor a double click sends another.
    EXPECT_FALSE(Enabled(page, VN_BUY_CHILD_BTN_BUY));
    Click(page, VN_BUY_CHILD_BTN_BUY);
    const FrameId row = CtlFrameListGetItemFrameId(BuyList(page), int32_t(ARROWS));
    ClickOn(row, true);
    EXPECT_TRUE(Transactions().empty());

    // Another page's answer changes nothing; this page's plays the sound.
    Records();
    // Answers carry their transaction kind. One for a sale must leave the buy page waiting, with
    // its button disabled and no sound.
    ServerDone(CHAR_TRANSACTION_SELL);
    EXPECT_FALSE(Enabled(page, VN_BUY_CHILD_BTN_BUY));
    EXPECT_TRUE(Sounds().empty());
    ServerDone(CHAR_TRANSACTION_BUY);
    EXPECT_EQ(Sounds(), std::vector<std::string>{Sound(VN_SOUND_PURCHASE)});
    EXPECT_TRUE(Enabled(page, VN_BUY_CHILD_BTN_BUY));
    ServerDone(CHAR_TRANSACTION_BUY);  // nothing pending now
    EXPECT_TRUE(Sounds().empty());

    // A double click buys too; a failure shows its text.
    ClickOn(row, true);
    EXPECT_EQ(Transactions().size(), 1u);
    // A failure ends the wait just as success does, so the button comes back, but it opens the
    // message box and plays no purchase sound.
    ServerFails(CHAR_TRANSACTION_BUY, 3);
    ASSERT_TRUE(Child(page, VN_BUY_CHILD_ERROR));
    EXPECT_EQ(BoxText(page, VN_BUY_CHILD_ERROR), TextId(1083));
    EXPECT_TRUE(Enabled(page, VN_BUY_CHILD_BTN_BUY));
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(VnMerchantTest, StockFromTheServerIsCheckedBeforeItGetsARow) {
    Stock(ARROWS, 7, VN_MERCHANT_ITEM_STACKABLE);
    // One good entry followed by three that must be skipped: a zero id, an id the item client was
    // never told about, and a repeat of the first, which would share its row code.
    const Words stock = {ARROWS, 0, 777, ARROWS};
    const FrameId page = AddPage(DescItems(CHAR_TRANSACTION_BUY, 1.0f, stock));
    const FrameId list = BuyList(page);
    EXPECT_TRUE(CtlFrameListGetItemFrameId(list, int32_t(ARROWS)));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 777));
    int32_t code = 0;
    FrameId first = 0, second = 0;
    // Walks the list by code: the second call asks for the row after the one just returned. No
    // further row leaves `second` at zero, which shows that the repeated entry did not add a row.
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
    CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &second, &code);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    size_t skipped = 0;  // one line for each skipped entry
    for (const std::string &line : Log())
        skipped += line.find("Buy page: stock item") != std::string::npos ? 1 : 0;
    EXPECT_EQ(skipped, 3u);

    // A price factor that makes no price: listed, never bought.
    Gold(100000);
    const Words one = {ARROWS};
    // A NaN factor gives the invalid price, 4,294,967,295, which the 100,000 gold cannot cover.
    // The item can still be chosen and its detail shown.
    const FrameId odd = AddPage(DescItems(CHAR_TRANSACTION_BUY, std::nanf(""), one));
    Choose(odd, ARROWS);
    EXPECT_TRUE(Shown(odd, VN_BUY_CHILD_DETAIL));
    EXPECT_FALSE(Enabled(odd, VN_BUY_CHILD_BTN_BUY));
    Transactions();
    // The click goes straight to the page, so the page has to refuse the purchase itself and not
    // rely on the disabled button.
    Click(odd, VN_BUY_CHILD_BTN_BUY);
    EXPECT_TRUE(Transactions().empty());
}

// ------------------------------------------------------------------ selling

class VnSellTest : public VnMerchantTest {
protected:
    FrameId Open() { return AddPage(Desc(CHAR_TRANSACTION_SELL)); }
    // Stands in for the inventory's selection notification and hides the base class's Choose,
    // which works on the buy list. The parameter is a pointer to the record, or null for no
    // selection. The record lives on this stack frame, so it may be read only while Notify runs.
    void Choose(FrameId page, uint32_t item) {
        const uint32_t record = item;
        Notify(page, VN_SELL_CHILD_INVENTORY, VN_INV_NOTIFY_SELECTED, item ? reinterpret_cast<intptr_t>(&record) : 0);
    }
    FrameId DetailPicker(FrameId page) const {
        return Picker(page, VN_SELL_CHILD_DETAIL, VN_SELL_ROW_CHILD_QUANTITY);
    }
};

TEST_F(VnSellTest, SellsTheChosenQuantityAndWaitsForTheAnswer) {
    Own(GEM, 0, 10, VN_MERCHANT_ITEM_STACKABLE, 5);
    const FrameId page = Open();
    Choose(page, GEM);
    ASSERT_TRUE(Shown(page, VN_SELL_CHILD_DETAIL));
    const FrameId detail = Child(page, VN_SELL_CHILD_DETAIL);
    EXPECT_EQ(Quantity(detail), 5u);  // the whole stack by default
    EXPECT_TRUE(FrameIsShown(DetailPicker(page)));
    ASSERT_TRUE(Enabled(page, VN_SELL_CHILD_BTN_SELL));
    Transactions();

    // The whole stack: the quantities match the stack and are left out.
    Click(page, VN_SELL_CHILD_BTN_SELL);
    // 5 x 10 = 50 gold received.
    EXPECT_EQ(Transactions(),
              (std::vector<Words>{Sent81({CHAR_TRANSACTION_SELL, 0, Words{GEM}, 50, Words{}})}));
    EXPECT_FALSE(Enabled(page, VN_SELL_CHILD_BTN_SELL));
    // Unlike the selection notification, activation carries the item id itself and not a pointer
    // to a record.
    Notify(page, VN_SELL_CHILD_INVENTORY, VN_INV_NOTIFY_ACTIVATE, GEM);
    EXPECT_TRUE(Transactions().empty());
    ServerFails(CHAR_TRANSACTION_SELL, 5);
    EXPECT_EQ(BoxText(page, VN_SELL_CHILD_ERROR), TextId(1085));
    EXPECT_TRUE(Enabled(page, VN_SELL_CHILD_BTN_SELL));

    // Part of it, by double click.
    CtlSendMsg73Arg(DetailPicker(page), 3);
    // Three of the five differ from the stack, so the form with quantities is expected, for 3 x 10
    // = 30 gold. The earlier failure must have ended the wait, or this activation would be
    // ignored.
    Notify(page, VN_SELL_CHILD_INVENTORY, VN_INV_NOTIFY_ACTIVATE, GEM);
    EXPECT_EQ(Transactions(), (std::vector<Words>{
                                  Sent84({CHAR_TRANSACTION_SELL, 0, Words{GEM}, Words{3}, 30, Words{}, Words{}})}));
    Records();
    ServerDone(CHAR_TRANSACTION_BUY);
    EXPECT_FALSE(Enabled(page, VN_SELL_CHILD_BTN_SELL));
    ServerDone(CHAR_TRANSACTION_SELL);
    EXPECT_EQ(Sounds(), std::vector<std::string>{Sound(VN_SOUND_SELL)});
    EXPECT_TRUE(Enabled(page, VN_SELL_CHILD_BTN_SELL));
}

TEST_F(VnSellTest, ListRowsShowTheStackAndItsWorth) {
    Own(GEM, 0, 10, VN_MERCHANT_ITEM_STACKABLE, 5);
    Own(SWORD, 1, 40);
    const FrameId page = Open();
    const FrameId inventory = Child(page, VN_SELL_CHILD_INVENTORY);
    FrameId gem = 0, sword = 0;
    // The inventory control owns the rows, so they are asked for by item id; a row that is not
    // found leaves the zero set above.
    FrameSendMsg(inventory, VN_INV_MSG_GET_ROW, FrameMsgFromValue(int32_t(GEM)), &gem);
    FrameSendMsg(inventory, VN_INV_MSG_GET_ROW, FrameMsgFromValue(int32_t(SWORD)), &sword);
    ASSERT_TRUE(gem);
    ASSERT_TRUE(sword);
    // This child exists only in plain rows. The stack of five shows its count, while the single
    // sword hides it, and the gold shown is the worth of the whole stack: 5 x 10 = 50.
    const FrameId count = FrameGetChild(gem, VN_SELL_ROW_CHILD_TXT_QUANTITY);
    EXPECT_TRUE(FrameIsShown(count));
    TArray<char16_t> text;
    FrameSendMsg(count, CTLTEXT_MSG_GET_TEXT, nullptr, &text);
    EXPECT_EQ(CodedWords(text.Ptr()),
              CodedWords(TextEncode(VN_SELL_TEXT_QUANTITY, TEXT_PARAM_NUM1, 5, TEXT_PARAM_NONE)));
    EXPECT_EQ(GoldShown(gem), Number(50));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(sword, VN_SELL_ROW_CHILD_TXT_QUANTITY)));
    EXPECT_EQ(GoldShown(sword), Number(40));
    // The detail row's worth follows its picker.
    Choose(page, GEM);
    // The detail shows the chosen part instead of the stack: 2 x 10 = 20.
    Pick(Child(page, VN_SELL_CHILD_DETAIL), VN_SELL_ROW_CHILD_QUANTITY, 2);
    EXPECT_EQ(GoldShown(Child(page, VN_SELL_CHILD_DETAIL)), Number(20));
}

TEST_F(VnSellTest, WorthlessItemsAreListedButNotSoldAndNothingSelectedHidesTheDetail) {
    Own(RAG, 0, 0);
    const FrameId page = Open();
    // The picker chose the only item by itself.
    EXPECT_TRUE(Shown(page, VN_SELL_CHILD_DETAIL));
    // An explicit choice of the item already selected must change nothing: the detail stays, and a
    // value of 0 keeps the button disabled.
    Choose(page, RAG);
    EXPECT_TRUE(Shown(page, VN_SELL_CHILD_DETAIL));
    EXPECT_FALSE(Enabled(page, VN_SELL_CHILD_BTN_SELL));
    // Zero becomes a null parameter in Choose, which is how the page learns that nothing is
    // selected.
    Choose(page, 0);
    EXPECT_FALSE(Shown(page, VN_SELL_CHILD_DETAIL));
    EXPECT_FALSE(Enabled(page, VN_SELL_CHILD_BTN_SELL));
}

TEST_F(VnSellTest, RiskySalesAskFirst) {
    // Each row has at most one reason to ask, so a failing line points to one condition. The two
    // bits of VN_MERCHANT_ITEM_RISKY, 0x10 and 0x20000, are tried apart because either alone must
    // be enough.
    const struct {
        const char *what;
        uint32_t item, flags;
        bool extraLine, worn, asks;
    } rows[] = {
        {"a plain stack", GEM, 0, false, false, false},
        {"flag 0x10", SWORD, 0x10, false, false, true},
        {"flag 0x20000", CAPE, 0x20000, false, false, true},
        {"a customized item", RAG, 0, true, false, true},
        {"an equipped item", HELM, 0, false, true, true},
    };
    uint32_t slot = 0;
    for (const auto &r : rows) {
        // Each item gets its own pack slot and a value of 20, since a worthless item could not be
        // sold and would never reach the confirmation.
        Own(r.item, slot++, 20, r.flags);
        if (r.extraLine) {
            ASSERT_TRUE(ItemCliOnExtraText(r.item, TextEncodeId(9000)));
        }
        // The item is put in the pack first and then moved by a second message to the equipment
        // bag.
        if (r.worn)
            ServerItem(334, {INV, r.item, EQUIP_BAG, 0});
    }
    const FrameId page = Open();
    Transactions();
    for (const auto &r : rows) {
        Choose(page, r.item);
        Click(page, VN_SELL_CHILD_BTN_SELL);
        const FrameId box = Child(page, VN_SELL_CHILD_CONFIRM);
        EXPECT_EQ(box != 0, r.asks) << r.what;
        if (r.asks) {
            const Words text = MlText(CtlViewGetPage(FrameGetChild(box, DLG_MSG_CODE_TEXT)));
            const Words id = TextId(VN_SELL_TEXT_CONFIRM);
            // The message begins with the confirmation text's id and goes on with the item's name,
            // so only the beginning is compared and the whole must be longer.
            EXPECT_TRUE(text.size() > id.size() && std::equal(id.begin(), id.end(), text.begin())) << r.what;
            EXPECT_TRUE(Transactions().empty()) << r.what;
            // The affirmative answer: the box closes and only now does the sale go out. Until then
            // nothing may be on the wire.
            Notify(page, VN_SELL_CHILD_CONFIRM, DLG_MSG_NOTIFY_BTN_6);
            EXPECT_FALSE(Child(page, VN_SELL_CHILD_CONFIRM)) << r.what;
        }
        EXPECT_EQ(Transactions().size(), 1u) << r.what;
        // Ends the wait before the next row. Without this answer the page would still be waiting
        // and would ignore the next item's click.
        ServerDone(CHAR_TRANSACTION_SELL);
    }
    // Choosing another item closes an open confirmation.
    Choose(page, SWORD);
    Click(page, VN_SELL_CHILD_BTN_SELL);
    ASSERT_TRUE(Child(page, VN_SELL_CHILD_CONFIRM));
    // The open question was about the sword. Left open, a later yes could apply to an item other
    // than the one it named, so a new choice closes it and sells nothing.
    Choose(page, GEM);
    EXPECT_FALSE(Child(page, VN_SELL_CHILD_CONFIRM));
    EXPECT_TRUE(Transactions().empty());
}

// ------------------------------------------------------------------ loopback

// Over loopback the peer opens a merchant's buy and sell pages through the
// game view; their buttons send the transactions with the exact words and
// the peer's answers show their texts and sounds.
TEST_F(VnMerchantTest, OnLoopbackThePeerOpensBuyAndSellPagesAndAnswersThem) {
    Stock(ARROWS, 7, VN_MERCHANT_ITEM_STACKABLE);
    Own(GEM, 0, 10, VN_MERCHANT_ITEM_STACKABLE, 5);
    Gold(100);
    ConnectServer();
    OpenView();
    ServerTalk();
    ServerDescribesItems(CHAR_TRANSACTION_BUY, 1.0f, {ARROWS});
    ServerDescribesValue(CHAR_TRANSACTION_SELL, 0);
    ASSERT_TRUE(ViewWindow());
    ASSERT_EQ(PageCount(), 2u);
    // Pages are numbered in the order the server described them, the buy page first.
    const FrameId buy = Page(0), sell = Page(1);
    ASSERT_TRUE(FrameHasClass(buy, VnBuyProc));
    ASSERT_TRUE(FrameHasClass(sell, VnSellProc));

    Choose(buy, ARROWS);
    CtlSendMsg73Arg(Picker(buy, VN_BUY_CHILD_DETAIL, VN_BUY_ROW_CHILD_QUANTITY), 2);
    Press(Child(buy, VN_BUY_CHILD_BTN_BUY));
    Words words;
    ASSERT_TRUE(Arrived(84, &words));
    // The unit is 2 x 1.0 x 7 = 14, so two cost 28 of the 100 gold.
    EXPECT_EQ(GmTestTransactUsed(words), Sent84({CHAR_TRANSACTION_BUY, 28, Words{}, Words{}, 0, Words{ARROWS}, Words{2}}));
    ServerFails(CHAR_TRANSACTION_BUY, 10);
    EXPECT_EQ(BoxText(buy, VN_BUY_CHILD_ERROR), TextId(1055));
    Records();
    // The same purchase is pressed again, which works only because the failure ended the first
    // wait.
    Press(Child(buy, VN_BUY_CHILD_BTN_BUY));
    ServerDone(CHAR_TRANSACTION_BUY);
    EXPECT_EQ(Sounds(), std::vector<std::string>{Sound(VN_SOUND_PURCHASE)});

    // The sell page's whole stack goes without quantities.
    Press(Child(sell, VN_SELL_CHILD_BTN_SELL));
    ASSERT_TRUE(Arrived(81, &words));
    EXPECT_EQ(GmTestTransactUsed(words), Sent81({CHAR_TRANSACTION_SELL, 0, Words{GEM}, 50, Words{}}));
    ServerDone(CHAR_TRANSACTION_SELL);
    EXPECT_EQ(Sounds(), std::vector<std::string>{Sound(VN_SOUND_SELL)});
}

}  // namespace
