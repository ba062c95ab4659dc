// The store window end to end on loopback, headless: its requests travel
// through the login client to the test login server, whose answers are
// written from the records the store reads, and the window's page machine
// follows the replies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/os/install/ininstall.h"
#include "engine/event/testsupport/evtfake.h"
#include "engine/frame/frapi.h"
#include "main/maincli.h"
#include "net/cli/gcapi.h"
#include "net/cli/testsupport/gctestservers.h"
#include "ui/store/storecart.h"
#include "ui/store/storecheckout.h"
#include "ui/store/storegcapi.h"
#include "ui/store/storereq.h"
#include "ui/store/storewindow.h"
#include "ui/store/testsupport/storetestcart.h"
#include "ui/store/testsupport/storetestreplies.h"
#include "ui/testsupport/uiroadtest.h"

namespace {

// What the Game frame heard: login-client replies (code, record) and the
// purchase broadcast.
struct Heard {
    // In order of arrival. The bytes are copied, so tests can read a record after the handler has
    // returned.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> replies;
    std::vector<uint32_t> purchaseDone;
};
// Shared by all tests because GameProc is a plain function; SetUp empties it.
Heard s_heard;

// Only listens: each message still goes on to FrameDefProc after it is recorded.
int32_t GameProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == FRAME_MSG_CLIENT_MSG) {
        const auto *m = static_cast<const FrameMsgClientMsg *>(msg);
        const auto *bytes = static_cast<const uint8_t *>(m->data);
        // A reply without data is kept as an empty record, so its code can still be found.
        s_heard.replies.push_back({m->msgId, bytes ? std::vector<uint8_t>(bytes, bytes + m->bytes)
                                                   : std::vector<uint8_t>{}});
    } else if (hdr->msgId == STORE_MSG_PURCHASE_DONE) {
        // The message pointer carries the result itself, 1 for a purchase made and 0 for a failed
        // one, and must not be dereferenced.
        s_heard.purchaseDone.push_back(uint32_t(reinterpret_cast<uintptr_t>(msg)));
    }
    return FrameDefProc(hdr, msg, out);
}

// Holds both ends of the road: the test server with its answers, and the Game frame with the store
// window as its child. A test changes answers, calls Serve, then triggers the request and pumps
// until the effect shows.
class StoreRoadTest : public UiRoadTest {
protected:
    void SetUp() override {
        UiRoadTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so it has to be
        // looked for here.
        if (HasFatalFailure())
            return;
        s_heard = {};
        // The install data may already be there from an earlier test in the same process.
        if (!InstallIsInitialized())
            ClientInstallInit();
        answers = std::make_unique<StoreTestAnswers>();
        answers->catalogue = StoreTestMakeCatalogue(1, 0, {{31, {4.99f, 4.99f, 4.99f, 4.99f}},
                                                           {32, {9.99f, 9.99f, 9.99f, 9.99f}}});
        answers->purchase.currency = 1;
        answers->purchase.amount[2] = 4.99f;
        server = std::make_unique<GcLoginTestServer>();
        // The answers are in place and the server is up before the client starts, since the client
        // needs its port.
        StoreTestServe(*server, *answers);
        ASSERT_TRUE(StartClient(server->Port()));
        game = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 2, GameProc, 0, nullptr);
        FrameRegisterMsg(game, FRAME_MSG_CLIENT_MSG);
        FrameRegisterMsg(game, STORE_MSG_PURCHASE_DONE);
    }
    void TearDown() override {
        // SetUp can stop before the frame exists, hence the test. Destroying it takes an open
        // store window along, and this happens while client and server still run, so the window
        // can send its close request.
        if (game && FrameIsValid(game))
            FrameDestroy(game);
        StopClient();
        UiRoadTest::TearDown();
        server.reset();
    }
    // To be called after a change to answers and before the request that should see it.
    void Serve() { StoreTestServe(*server, *answers); }

    void Open() {
        // The record lives on the stack and is passed by address, so it is valid only while
        // FrameCreate runs.
        const StoreCreateRecord record{7, 0, 0};
        store = FrameCreate(game, FRAME_STYLE_FILL_PARENT, 4, StoreWndProc, reinterpret_cast<uintptr_t>(&record),
                            nullptr);
        ASSERT_NE(store, 0);
    }
    // A window that gives no view fails the test, but the caller still gets a zeroed record.
    StoreWndView View() const {
        StoreWndView v{};
        EXPECT_TRUE(StoreWndGetView(store, &v));
        return v;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(store, code); }
    // Speaks to the window as if the child had reported, so pages are driven without mouse input.
    // A missing child ends only this helper; the calling test goes on.
    void Notify(int32_t code, int32_t notify, intptr_t param = 0) {
        const FrameId child = Child(code);
        ASSERT_NE(child, 0) << "child " << code;
        FrameNotifyParent(child, notify, param, 0);
    }
    // The window's own cart, so what a test adds is what the window orders. Null when the window
    // does not answer.
    StoreShopCart *Cart() {
        StoreShopCart *cart = nullptr;
        FrameSendMsg(store, STORE_MSG_GET_CART, nullptr, &cart);
        return cart;
    }
    uint32_t CheckoutFlags() const {
        uint32_t f = 0;
        FrameSendMsg(Child(STORE_CHILD_CHECKOUT), STORE_CHECKOUT_MSG_GET_FLAGS, nullptr, &f);
        return f;
    }
    // Both are asked for, because the state alone does not show that the page frame exists.
    bool OnStart() { return View().state == STORE_STATE_START && Child(STORE_CHILD_START_PAGE) != 0; }
    // The last reply of a code the Game frame heard; empty when none.
    std::vector<uint8_t> LastReply(uint32_t code) const {
        // Searched from the back, as one code can arrive several times in a test.
        for (auto it = s_heard.replies.rbegin(); it != s_heard.replies.rend(); ++it)
            if (it->first == code)
                return it->second;
        return {};
    }
    // Tells a reply without data from no reply at all, which LastReply cannot.
    bool HeardReply(uint32_t code) const {
        for (const auto &r : s_heard.replies)
            if (r.first == code)
                return true;
        return false;
    }
    // Open with the store's account linked or not, up to the start page.
    void OpenToStart(bool linked) {
        // An unlinked account is not a failed opening: the window still goes on to the catalogue
        // and the start page.
        answers->openError = linked ? 0 : STORE_ERROR_NOT_LINKED;
        Serve();
        Open();
        ASSERT_TRUE(Pump([&] { return OnStart(); }));
    }

    std::unique_ptr<GcLoginTestServer> server;
    std::unique_ptr<StoreTestAnswers> answers;
    FrameId game = 0;
    FrameId store = 0;
};

TEST_F(StoreRoadTest, OpeningAsksForTheCatalogueOfItsKindAndShowsTheStartPage) {
    struct Case {
        uint32_t openError;
        uint32_t catalogueMsg;
        uint32_t payment;
    };
    // A linked account fetches its catalogue with message 39, an unlinked one with 48, and the
    // payment state follows.
    for (const Case &c : {Case{0, 39, STORE_PAYMENT_LINKED}, Case{STORE_ERROR_NOT_LINKED, 48, STORE_PAYMENT_NONE}}) {
        SCOPED_TRACE(c.openError);
        // The server lives through both cases, so counts are compared with a value taken before.
        const size_t before = server->CountReceived(c.catalogueMsg);
        OpenToStart(c.openError == 0);
        EXPECT_EQ(server->CountReceived(c.catalogueMsg), before + 1);
        const StoreWndView v = View();
        EXPECT_EQ(v.paymentState, c.payment);
        EXPECT_TRUE(FrameIsEnabled(store));
        EXPECT_EQ(Child(STORE_CHILD_NET_WAIT), 0);
        // The catalogue arrived whole and checked.
        const std::vector<uint8_t> catalogue = LastReply(STORE_REPLY_CATALOGUE);
        ASSERT_EQ(catalogue.size(), sizeof(GcCatalogueResult));
        GcCatalogueResult got;
        memcpy(&got, catalogue.data(), sizeof(got));
        EXPECT_EQ(got.itemCount, 2u);
        EXPECT_EQ(got.items[1], 32u);
        // A price from the middle of the record; together with the size it shows that nothing was
        // cut or shifted on the way.
        EXPECT_EQ(got.blocks[2][1][1], answers->catalogue.blocks[2][1][1]);
        EXPECT_TRUE(StoreReplyCheckCatalogue(uint32_t(catalogue.size()), catalogue.data()));
        // Both cases open the store under the same child code, so the first window has to go.
        FrameDestroy(store);
    }
}

TEST_F(StoreRoadTest, CheckoutThroughPaymentLoginThenPurchaseConfirms) {
    // The same login is reached two ways: the navigation bar leads on to checkout, buying at once
    // to the phone payment page.
    for (const bool buyNow : {false, true}) {
        SCOPED_TRACE(buyNow);
        // Unlinked on purpose: a linked account would go straight to checkout and skip the login.
        OpenToStart(false);
        // No page offers a product: the cart is filled through its operations.
        Cart()->Add(19);
        if (buyNow)
            FrameSendMsg(store, STORE_MSG_BUY_NOW, reinterpret_cast<const void *>(uintptr_t(19)), nullptr);
        else
            Notify(STORE_CHILD_NAV_BAR, 70);
        ASSERT_EQ(View().state, STORE_STATE_LINK_NEW);
        // The 1 picks the existing account; the creation test below sends 0 here.
        Notify(STORE_CHILD_LINK_EXISTING, 7, 1);
        Notify(STORE_CHILD_LINK_EXISTING, 6, 1);
        const size_t logins = server->CountReceived(36);
        Notify(STORE_CHILD_LOGIN_NEXT, 6);
        ASSERT_TRUE(Pump([&] {
            const StoreWndView v = View();
            return v.paymentState == STORE_PAYMENT_LINKED && FrameIsEnabled(store);
        }));
        EXPECT_EQ(server->CountReceived(36), logins + 1);
        // Login and opening share a reply code; the 8 bytes show that this one is the form with a
        // detail field.
        EXPECT_EQ(LastReply(STORE_REPLY_OPEN).size(), 8u);
        StoreWndView v = View();
        // The page the player was heading for survives the detour through the login, and back
        // still points to the start page.
        EXPECT_EQ(v.state, buyNow ? STORE_STATE_PHONE_PAYMENT : STORE_STATE_CHECKOUT);
        EXPECT_EQ(v.back, int32_t(STORE_STATE_START));
        EXPECT_EQ(Child(STORE_CHILD_WAIT_ACCOUNT), 0);
        if (!buyNow) {
            // Emptied so that the wait below ends on this purchase's broadcast.
            s_heard.purchaseDone.clear();
            Notify(STORE_CHILD_CHECKOUT_NEXT, 6);
            ASSERT_TRUE(Pump([&] { return !s_heard.purchaseDone.empty(); }));
            EXPECT_EQ(s_heard.purchaseDone, std::vector<uint32_t>{1});
            EXPECT_EQ(LastReply(STORE_REPLY_PURCHASE).size(), sizeof(StoreOrderTotals));
            v = View();
            EXPECT_EQ(v.state, STORE_STATE_CONFIRM);
            EXPECT_EQ(v.next, STORE_NEXT_REQUEST);
            EXPECT_EQ(Child(STORE_CHILD_WAIT_PURCHASE), 0);
            EXPECT_TRUE(FrameIsEnabled(store));
        }
        FrameDestroy(store);
    }
}

// Walks the new-account pages to the last one, has the creation refused once, then retries it from
// the error box. The page must survive the refusal, or the retry would have nothing to send.
TEST_F(StoreRoadTest, CheckoutThroughAccountCreationAfterARefusal) {
    OpenToStart(false);
    Cart()->Add(19);
    Notify(STORE_CHILD_NAV_BAR, 70);
    Notify(STORE_CHILD_LINK_EXISTING, 7, 0);
    Notify(STORE_CHILD_BTN_NEXT, 6);
    Notify(STORE_CHILD_CREATE_NEW, 6, 1);
    Notify(STORE_CHILD_BTN_NEXT, 6);
    Notify(STORE_CHILD_CREATE_LOGIN, 6, 1);
    ASSERT_EQ(View().state, STORE_STATE_CREATE_LOGIN);
    // Refused first: the error box, and its dismissal gives the page back.
    answers->account = {104, 0};
    Serve();
    Notify(STORE_CHILD_NEW_NEXT, 6);
    ASSERT_TRUE(Pump([&] { return Child(STORE_CHILD_ERROR_OPEN) != 0; }));
    EXPECT_EQ(Child(STORE_CHILD_WAIT_ACCOUNT), 0);
    EXPECT_EQ(View().state, STORE_STATE_CREATE_LOGIN);
    // Notice 6 dismisses the box and 7 retries. The box frame is still there after the 6, so the
    // same child can send the 7 below.
    Notify(STORE_CHILD_ERROR_OPEN, 6);
    EXPECT_TRUE(FrameIsEnabled(store));
    // Retried from the box: created, the catalogue again, then checkout.
    answers->account = {0, 0};
    Serve();
    // Counted after the refusal, so exactly one further creation is expected from the retry.
    const size_t creations = server->CountReceived(31);
    const size_t catalogues = server->CountReceived(39);
    Notify(STORE_CHILD_ERROR_OPEN, 7);
    ASSERT_TRUE(Pump([&] { return View().paymentState == STORE_PAYMENT_LINKED; }));
    EXPECT_EQ(server->CountReceived(31), creations + 1);
    // Once the account is linked the catalogue is fetched again, now with the message for linked
    // accounts.
    EXPECT_EQ(server->CountReceived(39), catalogues + 1);
    const StoreWndView v = View();
    EXPECT_EQ(v.state, STORE_STATE_CHECKOUT);
    EXPECT_EQ(v.back, int32_t(STORE_STATE_START));
}

TEST_F(StoreRoadTest, FailedPurchaseShowsItsBoxAndTheDismissalGivesTheWindowBack) {
    // Set before OpenToStart, whose Serve call hands it to the server.
    answers->purchase.error = 173;
    OpenToStart(true);
    Cart()->Add(19);
    Notify(STORE_CHILD_NAV_BAR, 70);
    ASSERT_EQ(View().state, STORE_STATE_CHECKOUT);
    Notify(STORE_CHILD_CHECKOUT_NEXT, 6);
    // The window is disabled from the request on and stays so under the error box; only the
    // dismissal enables it again.
    EXPECT_FALSE(FrameIsEnabled(store));
    ASSERT_TRUE(Pump([&] { return Child(STORE_CHILD_ERROR_PURCHASE) != 0; }));
    // A failure is broadcast too, as 0, so listeners hear the end of each purchase tried here.
    EXPECT_EQ(s_heard.purchaseDone, std::vector<uint32_t>{0});
    EXPECT_EQ(View().state, STORE_STATE_CHECKOUT);
    EXPECT_FALSE(FrameIsEnabled(store));
    Notify(STORE_CHILD_ERROR_PURCHASE, 6);
    EXPECT_TRUE(FrameIsEnabled(store));
}

TEST_F(StoreRoadTest, HundredLineOrderFitsTheQuoteAndThePurchase) {
    answers->quote.totals.currency = 1;
    answers->quote.totals.detail = 5;
    answers->quote.totals.amount[2] = 12.5f;
    answers->quote.optionCount = 3;
    // Each entry has its own value, so a shifted or swapped array would show: index 2 must read
    // 102, and option 0 must come back as -1 with its sign.
    for (uint32_t i = 0; i < 16; ++i) {
        answers->quote.cardType[i] = 100 + i;
        answers->quote.cardOption[i] = int32_t(i) - 1;
    }
    OpenToStart(true);
    StoreOrderRecord order{};
    order.lineCount = STORE_ORDER_LINES;
    // Codes run from 1000 to 1099 and quantities repeat 1, 2, 3, filling the record to its limit.
    for (uint32_t i = 0; i < STORE_ORDER_LINES; ++i) {
        order.productCode[i] = 1000 + i;
        order.quantity[i] = 1 + i % 3;
    }
    // Sent past the pages, directly through the client, because the test is about the size of the
    // messages.
    GcApiStoreGetQuote(order.lineCount, order.productCode, order.quantity);
    ASSERT_TRUE(Pump([&] { return HeardReply(STORE_REPLY_QUOTE); }));
    const std::vector<uint8_t> quote = LastReply(STORE_REPLY_QUOTE);
    ASSERT_EQ(quote.size(), sizeof(StoreQuoteReply));
    EXPECT_TRUE(StoreReplyCheckQuote(uint32_t(quote.size()), quote.data()));
    StoreQuoteReply q;
    memcpy(&q, quote.data(), sizeof(q));
    EXPECT_EQ(q.totals.error, 0u);
    EXPECT_EQ(q.totals.detail, 5u);
    EXPECT_EQ(q.totals.currency, 1u);
    EXPECT_EQ(q.totals.amount[2], 12.5f);
    EXPECT_EQ(q.optionCount, 3u);
    EXPECT_EQ(q.cardType[2], 102u);
    EXPECT_EQ(q.cardOption[0], -1);
    GcLoginTestServer::Message asked;
    ASSERT_TRUE(server->WaitForMessage(43, &asked));
    GcRecordCursor c(asked.record);
    // Two leading words of the request are skipped; the third is the line count.
    c.U32();
    c.U32();
    EXPECT_EQ(c.U32(), STORE_ORDER_LINES);

    // The order does not come from the checkout page, yet the window follows the reply to the
    // confirmation.
    StoreRequestPurchase(order);
    ASSERT_TRUE(Pump([&] { return !s_heard.purchaseDone.empty(); }));
    EXPECT_EQ(s_heard.purchaseDone, std::vector<uint32_t>{1});
    EXPECT_EQ(View().state, STORE_STATE_CONFIRM);
    EXPECT_EQ(server->CountReceived(54), 1u);
}

TEST_F(StoreRoadTest, FailedOpeningShowsItsBoxAndItsDismissalCloses) {
    struct Case {
        uint32_t error;
        int32_t box;
        bool closes;
    };
    // Error 11 has a box of its own and leaves the window usable; 104 gets the general box, whose
    // dismissal closes the store.
    for (const Case &c : {Case{STORE_ERROR_11, STORE_CHILD_ERROR_11, false}, Case{104, STORE_CHILD_ERROR_OPEN, true}}) {
        SCOPED_TRACE(c.error);
        answers->openError = c.error;
        Serve();
        // Both catalogue messages are summed, because a failed opening may ask for neither kind.
        const size_t catalogues = server->CountReceived(39) + server->CountReceived(48);
        Open();
        ASSERT_TRUE(Pump([&] { return Child(c.box) != 0; }));
        EXPECT_EQ(Child(STORE_CHILD_NET_WAIT), 0);
        EXPECT_EQ(View().state, STORE_STATE_LINK_NEW);
        EXPECT_EQ(server->CountReceived(39) + server->CountReceived(48), catalogues);
        Notify(c.box, 6);
        // A closing store shows here as a disabled window, so disabled has to match closes.
        EXPECT_EQ(FrameIsEnabled(store) == 0, c.closes);
        FrameDestroy(store);
    }
}

TEST_F(StoreRoadTest, ClosingSendsTheCloseRequest) {
    OpenToStart(true);
    FrameDestroy(store);
    // The request and its reply need pumping after the window is gone; the Game frame is still
    // there to hear the reply.
    EXPECT_TRUE(Pump([&] { return server->CountReceived(45) == 1 && HeardReply(STORE_REPLY_CLOSE); }));
}

// On the checkout page the window passes each cart change on, and the page
// asks for a quote one second (of the frame clock) after it.
TEST_F(StoreRoadTest, ACartChangeAsksAQuoteOneSecondLater) {
    OpenToStart(true);
    Cart()->Add(19);
    Notify(STORE_CHILD_NAV_BAR, 70);
    ASSERT_EQ(View().state, STORE_STATE_CHECKOUT);
    // The quote asked for on entering the page has to be in first, or it would be counted as the
    // answer to a change.
    ASSERT_TRUE(Pump([&] { return (CheckoutFlags() & STORE_CHECKOUT_QUOTED) != 0; }));
    // Product 31 is new to the cart and 19 is already in it; both kinds of change must lead to a
    // quote.
    for (const uint32_t id : {31u, 19u}) {
        SCOPED_TRACE(id);
        const size_t before = server->CountReceived(43);
        const uint32_t start = EvtFakeMs();
        Cart()->Add(id);
        // The old quote stops counting at the change itself, not when the new request goes out.
        EXPECT_EQ(CheckoutFlags() & STORE_CHECKOUT_QUOTED, 0u);
        ASSERT_TRUE(Pump([&] { return server->CountReceived(43) > before; }));
        const uint32_t waited = EvtFakeMs() - start;
        // Time is read from the fake clock. The wait may not be shorter than a second; the half
        // second above it leaves room for the steps of the pump.
        EXPECT_GE(waited, 1000u);
        EXPECT_LT(waited, 1500u);
        ASSERT_TRUE(Pump([&] { return (CheckoutFlags() & STORE_CHECKOUT_QUOTED) != 0; }));
        // One change brings one request, also after its answer has arrived.
        EXPECT_EQ(server->CountReceived(43), before + 1);
    }
    FrameDestroy(store);
}

// Error 34 (prices not ready) is no failure: the page asks again each second
// and shows no error box.
TEST_F(StoreRoadTest, Error34AsksAgainEachSecond) {
    answers->quote.totals.error = 34;
    OpenToStart(true);
    Cart()->Add(19);
    const size_t before = server->CountReceived(43);
    Notify(STORE_CHILD_NAV_BAR, 70);
    std::vector<uint32_t> asked;
    ASSERT_TRUE(Pump([&] {
        // The size of asked is the number of requests already noted, so a time is added only when
        // the server has counted a further one.
        if (server->CountReceived(43) > before + asked.size())
            asked.push_back(EvtFakeMs());
        return asked.size() >= 3;
    }));
    for (size_t i = 1; i < asked.size(); ++i) {
        EXPECT_GE(asked[i] - asked[i - 1], 1000u) << i;
        EXPECT_LT(asked[i] - asked[i - 1], 1500u) << i;
    }
    // Error 34 leaves the page without a quote.
    EXPECT_EQ(CheckoutFlags() & STORE_CHECKOUT_QUOTED, 0u);
    EXPECT_EQ(FrameGetChild(Child(STORE_CHILD_CHECKOUT), STORE_CHECKOUT_CHILD_ERROR), 0);
    FrameDestroy(store);
}

// Ten idle minutes on the checkout page bring the notice whose dismissal
// closes the store.
TEST_F(StoreRoadTest, TheIdleNoticeClosesTheStore) {
    OpenToStart(true);
    Cart()->Add(19);
    Notify(STORE_CHILD_NAV_BAR, 70);
    ASSERT_TRUE(Pump([&] { return (CheckoutFlags() & STORE_CHECKOUT_QUOTED) != 0; }));
    // The player's last input (a report of the card form) starts the wait.
    FrameNotifyParent(FrameGetChild(Child(STORE_CHILD_CHECKOUT), STORE_CHECKOUT_CHILD_CARD), 6, 0, 0);
    // 599 seconds stay just short of the ten minutes and 2 more pass them, so the notice must
    // appear between the two checks.
    FrameTimersAdvance(599);
    EXPECT_EQ(Child(STORE_CHILD_CHECKOUT_NOTICE), 0);
    FrameTimersAdvance(2);
    ASSERT_NE(Child(STORE_CHILD_CHECKOUT_NOTICE), 0);
    // The notice alone does not block the store; the window is disabled only when notice 10
    // reports its dismissal.
    EXPECT_TRUE(FrameIsEnabled(store));
    Notify(STORE_CHILD_CHECKOUT_NOTICE, 10);
    EXPECT_FALSE(FrameIsEnabled(store));
    FrameDestroy(store);
}

}  // namespace
