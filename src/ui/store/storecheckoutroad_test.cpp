// The checkout page on loopback: the quote our test server writes reaches
// the page's options and totals, and the purchase the page fills travels
// with the card number and security code only inside the encrypted block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/os/install/ininstall.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltextml.h"
#include "engine/frame/frapi.h"
#include "main/maincli.h"
#include "net/cli/testsupport/gctestservers.h"
#include "net/services/qrlencrypt/testsupport/qrltestkey.h"
#include "ui/store/storecart.h"
#include "ui/store/storecheckout.h"
#include "ui/store/storereq.h"
#include "ui/store/storewindow.h"
#include "ui/store/testsupport/storetestcart.h"
#include "ui/store/testsupport/storetestreplies.h"
#include "ui/testsupport/uiroadtest.h"

namespace {

// The last four digits also travel in the clear, as the 1234 read from the record further down, so
// the searches look for the whole sixteen digits.
constexpr char16_t CARD_NUMBER[] = u"4111111111111234";
// Three digits suit card type 1 but not type 4, which wants four. No other text the test types
// contains 987, so a match outside the block can't come from another field.
constexpr char16_t CARD_CODE[] = u"987";

// Runs the store against a scripted login server on loopback. SetUp prepares the replies and the
// client, OpenToCheckout brings the store to a quoted checkout page, and the tests then work on
// that page through its child frames.
class StoreCheckoutRoadTest : public UiRoadTest {
protected:
    void SetUp() override {
        UiRoadTest::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so it has to be asked for
        // here before anything is built on it.
        if (HasFatalFailure())
            return;
        // The install state may already be there from an earlier test in the same process.
        if (!InstallIsInitialized())
            ClientInstallInit();
        answers = std::make_unique<StoreTestAnswers>();
        answers->catalogue = StoreTestMakeCatalogue(2, 0, {{31, {4.99f, 4.99f, 4.99f, 4.99f}}});
        answers->purchase.currency = 2;
        answers->purchase.amount[0] = 8.99f;
        // Slots 0 and 2 add up to slot 4: 8.99 + 1.50 = 10.49. Slots 1 and 3 are not set here.
        StoreQuoteReply &q = answers->quote;
        q.totals.currency = 2;
        q.totals.amount[0] = 8.99f;
        q.totals.amount[2] = 1.5f;
        q.totals.amount[4] = 10.49f;
        // Types and options are parallel by quote position. Position 3 (type 13) is the one whose
        // option is not -1, and the first test expects it to be preselected.
        const uint32_t types[] = {1, 3, 4, 13};
        const int32_t options[] = {-1, -1, -1, 7};
        q.optionCount = 4;
        for (uint32_t i = 0; i < 4; ++i) {
            q.cardType[i] = types[i];
            q.cardOption[i] = options[i];
        }
        server = std::make_unique<GcLoginTestServer>();
        // The replies are in place before the client starts, because the client needs the server's
        // port and may ask at once.
        StoreTestServe(*server, *answers);
        ASSERT_TRUE(StartClient(server->Port()));
        game = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 2, FrameDefProc, 0, nullptr);
    }
    void TearDown() override {
        // The handle is still 0 when SetUp stopped early.
        if (game && FrameIsValid(game))
            FrameDestroy(game);
        StopClient();
        UiRoadTest::TearDown();
        // The server goes after the client has stopped and while the answers it was given still
        // exist; they are destroyed later, with the fixture's members.
        server.reset();
    }

    // Linked store, one product in the cart, on the checkout page.
    void OpenToCheckout() {
        const StoreCreateRecord record{7, 0, 0};
        store = FrameCreate(game, FRAME_STYLE_FILL_PARENT, 4, StoreWndProc, reinterpret_cast<uintptr_t>(&record),
                            nullptr);
        ASSERT_NE(store, 0);
        // The state depends on replies from the server, so it is pumped for and not read straight
        // after the create. The cart is fetched once the store has reached its start state with
        // payment linked.
        ASSERT_TRUE(Pump([&] {
            StoreWndView v{};
            return StoreWndGetView(store, &v) && v.state == STORE_STATE_START && v.paymentState == STORE_PAYMENT_LINKED;
        }));
        StoreShopCart *cart = nullptr;
        FrameSendMsg(store, STORE_MSG_GET_CART, nullptr, &cart);
        ASSERT_NE(cart, nullptr);
        cart->Add(19);
        // Code 70 from the navigation bar opens the checkout. The page frame is expected at once,
        // but its quote has to come from the server, hence the second pump.
        FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 70, 0, 0);
        page = FrameGetChild(store, STORE_CHILD_CHECKOUT);
        ASSERT_NE(page, 0);
        ASSERT_TRUE(Pump([&] { return (Flags() & STORE_CHECKOUT_QUOTED) != 0; }));
    }
    uint32_t Flags() const {
        uint32_t f = 0;
        FrameSendMsg(page, STORE_CHECKOUT_MSG_GET_FLAGS, nullptr, &f);
        return f;
    }
    // Two steps down: the form is a child of the page, and the field is a child of the form.
    FrameId Form(int32_t form, int32_t code) const { return FrameGetChild(FrameGetChild(page, form), code); }
    // Sets the text and then raises the text notification by hand. It is sent from the edit's
    // child 0, so the edit is the parent that hears it and the page can judge the field again.
    static void Type(FrameId edit, const char16_t *text) {
        CtlEditSetText(edit, text);
        FrameNotifyParent(FrameGetChild(edit, 0), CTL_EDIT_NOTIFY_TEXT, 0, 0);
    }

    std::unique_ptr<GcLoginTestServer> server;
    std::unique_ptr<StoreTestAnswers> answers;
    FrameId game = 0;
    FrameId store = 0;
    FrameId page = 0;
};

TEST_F(StoreCheckoutRoadTest, QuoteFillsTheOptionsAndTheTotalsInTheirCurrency) {
    OpenToCheckout();
    // At least one message 43, as repeats are allowed.
    EXPECT_GE(server->CountReceived(43), 1u);
    // Type 3 gets no item; the others keep their quote positions.
    const FrameId list = Form(STORE_CHECKOUT_CHILD_CARD, STORE_CARD_OPTIONS);
    // Item data is the position in the quote, not the card type: types 1, 4 and 13 stand at
    // positions 0, 2 and 3.
    std::vector<uint32_t> data;
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
        data.push_back(CtlDropListGetItemData(list, i));
    EXPECT_EQ(data, (std::vector<uint32_t>{0, 2, 3}));
    // The selection counts list items: item 2 holds quote position 3, the entry with option 7.
    EXPECT_EQ(CtlDropListGetSelection(list), 2);
    const FrameId totals = FrameGetChild(page, STORE_CHECKOUT_CHILD_TOTALS);
    TArray<char16_t> text;
    // Totals child 2 shows amount slot 0, and child 0 shows slot 2. Currency 2 writes 8.99 with a
    // comma, as 8,99. Both sides are compared as coded text, so the wording behind 34889 doesn't
    // matter.
    CtlTextMlGetCodedText(FrameGetChild(totals, 2), &text);
    EXPECT_EQ(std::u16string(text.Ptr()), std::u16string(TextEncode(34889, TEXT_PARAM_STR1, u"8,99", TEXT_PARAM_NONE)));
    CtlTextMlGetCodedText(FrameGetChild(totals, 0), &text);
    EXPECT_EQ(std::u16string(text.Ptr()), std::u16string(TextEncode(34889, TEXT_PARAM_STR1, u"1,50", TEXT_PARAM_NONE)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(totals, 0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(totals, 1)));
    FrameDestroy(store);
}

// Looks for the bytes at any offset, so UTF-16 text is found even when it isn't aligned. An empty
// needle counts as found unless the hay is empty too.
bool Contains(const std::vector<uint8_t> &hay, const void *needle, size_t bytes) {
    const auto *n = static_cast<const uint8_t *>(needle);
    return std::search(hay.begin(), hay.end(), n, n + bytes) != hay.end();
}

TEST_F(StoreCheckoutRoadTest, PurchaseCarriesTheOrderAndTheCardOnlyEncrypted) {
    OpenToCheckout();
    const FrameId list = Form(STORE_CHECKOUT_CHILD_CARD, STORE_CARD_OPTIONS);
    // Selecting by message is followed by a hand-made notification for the page. Item 1 holds
    // quote position 2, which is type 4.
    FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(1), nullptr);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0);  // type 4
    Type(Form(STORE_CHECKOUT_CHILD_CARD, STORE_CARD_HOLDER), u"Ann Holder");
    Type(Form(STORE_CHECKOUT_CHILD_CARD, STORE_CARD_NUMBER), CARD_NUMBER);
    // Four digits first, then three: a page that kept its verdict on the earlier code would fail
    // the check below.
    Type(Form(STORE_CHECKOUT_CHILD_CARD, STORE_CARD_CODE), u"9876");
    Type(Form(STORE_CHECKOUT_CHILD_CARD, STORE_CARD_CODE), CARD_CODE);
    EXPECT_EQ(Flags() & STORE_CHECKOUT_CARD, 0u);  // type 4 wants four digits
    // Back to type 1 without typing the code again, so the page must judge the stored 987 by the
    // new type to become complete.
    FrameSendMsg(list, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(0), nullptr);
    FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECTED, 0, 0);  // type 1
    Type(Form(STORE_CHECKOUT_CHILD_BILLING, STORE_BILL_ADDRESS1), u"1 Road");
    Type(Form(STORE_CHECKOUT_CHILD_BILLING, STORE_BILL_CITY), u"Town");
    Type(Form(STORE_CHECKOUT_CHILD_BILLING, STORE_BILL_POSTAL), u"12345");
    const FrameId countries = Form(STORE_CHECKOUT_CHILD_BILLING, STORE_BILL_COUNTRIES);
    FrameSendMsg(countries, CTL_DROPLIST_MSG_SELECT, FrameMsgFromValue(1), nullptr);
    FrameNotifyParent(countries, CTL_DROPLIST_NOTIFY_SELECTED, 1, 0);
    // Compared whole and not masked, so one missing or extra flag fails.
    ASSERT_EQ(Flags(), uint32_t(STORE_CHECKOUT_COMPLETE));
    StoreWndView v{};
    ASSERT_TRUE(StoreWndGetView(store, &v));
    EXPECT_EQ(v.next, STORE_NEXT_REQUEST);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(store, STORE_CHILD_CHECKOUT_NEXT)));

    FrameNotifyParent(FrameGetChild(store, STORE_CHILD_CHECKOUT_NEXT), 6, 0, 0);
    // The confirm state follows from the server's purchase reply, so the request has arrived by
    // then and can be fetched.
    ASSERT_TRUE(Pump([&] { return StoreWndGetView(store, &v) && v.state == STORE_STATE_CONFIRM; }));
    GcLoginTestServer::Message m;
    ASSERT_TRUE(server->WaitForMessage(54, &m));

    // Neither the number nor the code in plain, as UTF-16 or UTF-8, outside
    // the block (id, transaction and five values come before it).
    std::vector<uint8_t> plain = m.record;
    // Seven 32-bit values make 7 * 4 = 28 bytes, followed by the 256-byte block. The check keeps
    // the erase within the copy; m.record stays whole for the cursor below.
    ASSERT_GT(plain.size(), 28u + 256u);
    plain.erase(plain.begin() + 28, plain.begin() + 28 + 256);
    const std::u16string number(CARD_NUMBER), code(CARD_CODE);
    // Digits are ASCII, so narrowing unit by unit gives their UTF-8 form.
    const std::string number8(number.begin(), number.end()), code8(code.begin(), code.end());
    EXPECT_FALSE(Contains(plain, number.data(), number.size() * 2));
    EXPECT_FALSE(Contains(plain, number8.data(), number8.size()));
    EXPECT_FALSE(Contains(plain, code.data(), code.size() * 2));
    EXPECT_FALSE(Contains(plain, code8.data(), code8.size()));

    GcRecordCursor c(m.record);
    EXPECT_EQ(c.U32(), 54u);
    c.U32();
    // A braced list is evaluated from left to right, so the five reads follow the record's order.
    // Function arguments would not promise that.
    const uint32_t values[5] = {c.U32(), c.U32(), c.U32(), c.U32(), c.U32()};
    EXPECT_EQ(values[0], 0u);
    EXPECT_EQ(values[1], 1u);  // card type of item 0
    const GcRecord block = c.Bytes(256);
    // Fatal, because the decryption gets a bare pointer without a length.
    ASSERT_EQ(block.size(), 256u);
    // The block's plaintext is the number, a colon and the code: 4111111111111234:987.
    EXPECT_EQ(QrlTestDecrypt(block.data()), number8 + ":" + code8);
    EXPECT_EQ(c.Text(32), u"1234");
    EXPECT_EQ(c.Text(64), u"Ann Holder");
    EXPECT_EQ(c.Text(64), u"1 Road");
    EXPECT_EQ(c.Text(28), u"Town");
    EXPECT_EQ(c.Text(4), u"Ot");
    EXPECT_EQ(c.Text(4).size(), 2u);
    EXPECT_EQ(c.Text(12), u"12345");
    // Just the leading 01/ is compared; what follows it is left open.
    EXPECT_EQ(c.Text(8).substr(0, 3), u"01/");
    FrameDestroy(store);
}

}  // namespace
