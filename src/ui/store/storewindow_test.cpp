/*
 * Drives the real store window inside the account dialogs' test fixture and checks what it shows,
 * sends and tells its parent. A test opens the window, plays the server by sending reply records,
 * and plays the user by raising the notifications the child pages and boxes would raise. It then
 * reads the page machine through StoreWndGetView and the outgoing requests through TakeRequests.
 * Taking requests or notices also empties their list, so tests drain them before the step they
 * want to measure. Two tests need no window: the hundred-line order and the wizard buttons.
 */
#include "ui/store/storewindow.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/os/install/ininstall.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "main/maincli.h"
#include "main/testsupport/nbrecord.h"
#include "net/cli/gctrans.h"
#include "pref/prapi.h"
#include "ui/account/testsupport/actdlgtest.h"
#include "ui/store/storecart.h"
#include "ui/store/storenav.h"
#include "ui/store/storenewacct.h"
#include "ui/store/storereq.h"
#include "ui/store/storewizard.h"
#include "ui/uidefs.h"

namespace {

// A catalogue reply as the login client delivers it.
std::vector<uint8_t> Catalogue(uint32_t error, uint32_t currency = 1, uint32_t discount = 0, uint32_t items = 2) {
    // The buffer has the full record size and starts zeroed, so fields not set below reach the
    // window as zero.
    std::vector<uint8_t> bytes(sizeof(GcCatalogueResult), 0);
    auto *r = reinterpret_cast<GcCatalogueResult *>(bytes.data());
    r->error = error;
    r->values[0] = currency;
    r->values[1] = discount;
    r->itemCount = items;
    // The count may be deliberately huge, up to 0xFFFFFFFF. The second condition stops the writes
    // at the arrays' end while itemCount above still carries the false number to the window.
    for (uint32_t i = 0; i < items && i < GC_CATALOGUE_MAX; ++i) {
        r->items[i] = 31 + i;
        // The remainder keeps an out-of-range currency from indexing outside the block: 0xFFFFFFFF
        // % 4 is 3. Valid currencies below 4 keep their own column.
        r->blocks[0][currency % 4][i] = 4.99f;
    }
    return bytes;
}

// Builds a purchase or phone-order reply. Everything but the error, the currency and one amount
// stays zero, so a test chooses success or failure with the first two alone.
StoreOrderTotals Totals(uint32_t error, uint32_t currency = 1) {
    StoreOrderTotals t{};
    t.error = error;
    t.currency = currency;
    t.amount[2] = 4.99f;
    return t;
}

// What the window told the navigation bar about its cart button's pulse.
std::vector<int32_t> s_pulses;
// Pushed as an extra class on the navigation bar. It notes the pulse value and hands each message
// on to FrameDefProc, so listening does not swallow what the bar should receive. The list is
// global because a frame procedure has no access to the fixture; a test clears it before the step
// it measures.
int32_t HearPulse(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == STORE_NAV_MSG_PULSE)
        s_pulses.push_back(FrameMsgValue(msg));
    return FrameDefProc(hdr, msg, out);
}

// Holds the window under test and the broadcasts its parent hears. The reply helpers are static
// since replies are sent without naming a frame, while Notify and Child work on the current store.
class StoreWindowTest : public ActDlgTest {
protected:
    void SetUp() override {
        ActDlgTest::SetUp();
        // The backdrop models read the context's clock.
        TimeSetContext(0x01DC000000000000ull, 1);
        // The product page's skill panel wears the window skin, which reads its options.
        PrefInitialize();
        // The language check on opening reads the install territory.
        if (!InstallIsInitialized())
            ClientInstallInit();
        NbRecordsClear();
        // The parent registers for the broadcast so that the hook below hears it. Tests interested
        // in the reset or category broadcasts register those themselves.
        FrameRegisterMsg(parent, STORE_MSG_PURCHASE_DONE);
        // The hook already installed is copied and called at the end of the new one, so the base
        // fixture keeps seeing all messages.
        auto inner = FrameTestGetClass(0).hook;
        FrameTestGetClass(0).hook = [this, inner](const FrameMsgHdr *hdr, const void *msg, void *out) {
            // Only the parent's messages in this id range are kept. Their msg argument is the
            // value itself, not a pointer to data, hence the cast to a number.
            if (hdr->frameId == parent && hdr->msgId >= 0x20000000 && hdr->msgId <= 0x20000010)
                heard.push_back({hdr->msgId, uint32_t(reinterpret_cast<uintptr_t>(msg))});
            return inner(hdr, msg, out);
        };
    }

    void TearDown() override {
        // Several tests destroy the window themselves, so the id may be stale here. The store goes
        // before the base fixture is taken down.
        if (FrameIsValid(store))
            FrameDestroy(store);
        ActDlgTest::TearDown();
    }

    // Opens an 800 by 600 window as child 4 and remembers it in store. A second call overwrites
    // that id, so a test that loops must destroy the previous window first; TearDown only knows
    // the last one.
    FrameId Open(uint32_t openArg = 7, uint32_t openOnPromo = 0) {
        const StoreCreateRecord record{openArg, 0, openOnPromo};
        store = Make(StoreWndProc, 0, {0, 0, 800, 600}, reinterpret_cast<uintptr_t>(&record), 4);
        return store;
    }
    StoreWndView View() const {
        // If the window does not answer, the view stays zeroed, which would read as state 0, the
        // checkout. The expectation makes that case visible.
        StoreWndView v{};
        EXPECT_TRUE(StoreWndGetView(store, &v));
        return v;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(store, code); }
    static void Reply(uint32_t code, const void *data, uint32_t bytes) { ActTestReply(code, data, bytes); }
    // The short form sends only the first 4 bytes, the error; the long form sends both fields. The
    // tests answer an opening with the short form and a payment login or account creation with the
    // long one.
    static void ReplyOpen(uint32_t error, bool longForm = false) {
        const StoreOpenReply r{error, 0};
        Reply(STORE_REPLY_OPEN, &r, longForm ? 8 : 4);
    }
    static void ReplyCatalogue(uint32_t error, uint32_t currency = 1, uint32_t discount = 0, uint32_t items = 2) {
        const auto bytes = Catalogue(error, currency, discount, items);
        Reply(STORE_REPLY_CATALOGUE, bytes.data(), uint32_t(bytes.size()));
    }
    // Opened on the start page; payment account linked or not.
    void OpenToStart(bool linked) {
        // The order is that of a real opening: request, opening reply, catalogue reply. Only the
        // catalogue brings up the start page. The last call drops the requests made on the way, so
        // a test sees only its own.
        Open();
        ReplyOpen(linked ? 0 : STORE_ERROR_NOT_LINKED);
        ReplyCatalogue(0);
        TakeRequests();
    }
    // A child page tells the window something.
    void Notify(int32_t code, int32_t notify, intptr_t param = 0, intptr_t param2 = 0) {
        FrameId child = Child(code);
        // A fatal assertion in a helper leaves only the helper. The test itself goes on, so its
        // later checks may fail as well when a child is absent.
        ASSERT_NE(child, 0) << "child " << code;
        FrameNotifyParent(child, notify, param, param2);
    }
    // The cart belongs to the window, so the pointer must not be used after the store is
    // destroyed. It stays null if the message goes unanswered.
    StoreShopCart *Cart() {
        StoreShopCart *cart = nullptr;
        FrameSendMsg(store, STORE_MSG_GET_CART, nullptr, &cart);
        return cart;
    }
    bool Shown(int32_t code) const {
        const FrameId c = Child(code);
        return c && FrameIsEnabled(c);
    }

    FrameId store = 0;
    // Pairs of message id and value, in the order heard. Tests clear the list first and then look
    // at the last entry or search it.
    std::vector<std::pair<uint32_t, uint32_t>> heard;
};

TEST_F(StoreWindowTest, OpensBehindTheWaitBoxAndShowsNoPageBeforeTheCatalogue) {
    Open(7);
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{"GcApiStoreOpen(7)"});
    EXPECT_NE(Child(STORE_CHILD_NET_WAIT), 0);
    // Covers codes 0 to 20, the rows of the page table. The wait box has code 25 and lies outside
    // it.
    for (int32_t r = 0; r < STORE_PAGE_ROWS; ++r)
        EXPECT_EQ(Child(r), 0) << r;
    EXPECT_EQ(View().state, STORE_STATE_LINK_NEW);
    EXPECT_TRUE(FrameTestStyles(store, 0x80));
}

TEST_F(StoreWindowTest, OpeningRepliesAskForTheCatalogueOfTheirKind) {
    struct Case {
        uint32_t error;
        const char *request;
        uint32_t payment;
    };
    // The not-linked error is no failure: it selects the other catalogue request and leaves the
    // payment state at none, and the store still reaches its start page.
    for (const Case &c : {Case{0, "GcApiStoreGetCatalogue(0)", STORE_PAYMENT_LINKED},
                          Case{STORE_ERROR_NOT_LINKED, "GcApiStoreGetCatalogueAlt(0)", STORE_PAYMENT_NONE}}) {
        Open();
        TakeRequests();
        ReplyOpen(c.error);
        EXPECT_EQ(TakeRequests(), std::vector<std::string>{c.request});
        EXPECT_EQ(Child(STORE_CHILD_NET_WAIT), 0);
        EXPECT_EQ(View().paymentState, c.payment);
        ReplyCatalogue(0);
        const StoreWndView v = View();
        EXPECT_EQ(v.state, STORE_STATE_START);
        // The start state 4 was never shown: its link page does not exist.
        EXPECT_EQ(Child(STORE_CHILD_LINK_EXISTING), 0);
        EXPECT_NE(Child(STORE_CHILD_START_PAGE), 0);
        EXPECT_NE(Child(STORE_CHILD_NAV_BAR), 0);
        EXPECT_NE(Child(STORE_CHILD_TOP_BAR), 0);
        FrameDestroy(store);
        EXPECT_EQ(TakeRequests(), std::vector<std::string>{"GcApiStoreClose(0)"});
    }
}

TEST_F(StoreWindowTest, FailedOpeningShowsItsBoxAndDismissalAtStartCloses) {
    struct Case {
        uint32_t error;
        int32_t box;
    };
    // Both errors stop the opening before any catalogue request, but their boxes differ on
    // dismissal: the one for STORE_ERROR_11 leaves the store open and enabled, the general one
    // closes it.
    for (const Case &c : {Case{STORE_ERROR_11, STORE_CHILD_ERROR_11}, Case{104, STORE_CHILD_ERROR_OPEN}}) {
        Open();
        TakeRequests();
        TakeNotices();
        ReplyOpen(c.error);
        ASSERT_NE(Child(c.box), 0);
        EXPECT_TRUE(TakeRequests().empty());
        Notify(c.box, 6);
        if (c.box == STORE_CHILD_ERROR_OPEN) {
            // Dismissed in state 4: the store closes.
            const auto n = TakeNotices();
            ASSERT_EQ(n.size(), 1u);
            EXPECT_EQ(n[0].first, UI_NOTIFY_DONE);
            EXPECT_FALSE(FrameIsEnabled(store));
        } else {
            EXPECT_TRUE(TakeNotices().empty());
            EXPECT_TRUE(FrameIsEnabled(store));
        }
        FrameDestroy(store);
    }
}

TEST_F(StoreWindowTest, OpeningRetryReopensTheStore) {
    Open();
    TakeRequests();
    ReplyOpen(104);
    // Notification 7 from an error box means retry, 6 means dismiss. The retry must repeat the
    // argument the window was opened with, here 7.
    Notify(STORE_CHILD_ERROR_OPEN, 7);
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{"GcApiStoreOpen(7)"});
    EXPECT_NE(Child(STORE_CHILD_NET_WAIT), 0);
}

TEST_F(StoreWindowTest, NetworkWaitCancelClosesTheStore) {
    Open();
    TakeNotices();
    // On the wait box 7 is the cancel button, unlike the error boxes, where it retries.
    Notify(STORE_CHILD_NET_WAIT, 7);
    const auto n = TakeNotices();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].first, UI_NOTIFY_DONE);
}

// Out-of-range server data fails the catalogue: box 28, no page, tables kept.
TEST_F(StoreWindowTest, CatalogueOutOfRangeIsAFailedReply) {
    struct Case {
        uint32_t currency, discount, items;
    };
    // The first three cases each break one limit by the smallest step: an index equal to its
    // count, or one item too many. The last breaks all three at once with the largest value.
    for (const Case &c : {Case{NET_SHOP_CURS, 0, 1}, Case{0, NET_SHOP_DISCOUNTS, 1}, Case{0, 0, NET_SHOP_ITEMS + 1},
                          Case{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        Open();
        ReplyOpen(0);
        TakeRequests();
        // The price is compared with its own earlier value, not with a fixed number, because the
        // price table is not part of the window and may hold an earlier catalogue.
        const float before = StoreGetPrice(31, 0);
        ReplyCatalogue(0, c.currency, c.discount, c.items);
        EXPECT_NE(Child(STORE_CHILD_ERROR_CATALOGUE), 0);
        EXPECT_EQ(Child(STORE_CHILD_START_PAGE), 0);
        EXPECT_EQ(View().state, STORE_STATE_LINK_NEW);
        EXPECT_EQ(StoreGetPrice(31, 0), before);
        // Retry asks again for the catalogue of the account's kind.
        Notify(STORE_CHILD_ERROR_CATALOGUE, 7);
        EXPECT_EQ(TakeRequests(), std::vector<std::string>{"GcApiStoreGetCatalogue(0)"});
        TakeNotices();
        // The box is still there after the retry notification, so the same box can also be
        // dismissed. The window is still in state 4, where dismissal closes the store.
        Notify(STORE_CHILD_ERROR_CATALOGUE, 6);
        EXPECT_EQ(TakeNotices().size(), 1u);
        FrameDestroy(store);
    }
}

TEST_F(StoreWindowTest, ShortRepliesFailWithoutReadingPastTheRecord) {
    Open();
    TakeRequests();
    // Two bytes are less than the 4-byte error field. They are zeros on purpose: a reader that
    // ignored the length could take them for error 0, a success.
    const uint8_t two[2] = {0, 0};
    Reply(STORE_REPLY_OPEN, two, 2);
    EXPECT_NE(Child(STORE_CHILD_ERROR_OPEN), 0);
    Reply(STORE_REPLY_CATALOGUE, two, 2);
    EXPECT_NE(Child(STORE_CHILD_ERROR_CATALOGUE), 0);
    heard.clear();
    Reply(STORE_REPLY_PURCHASE, two, 2);
    EXPECT_NE(Child(STORE_CHILD_ERROR_PURCHASE), 0);
    ASSERT_FALSE(heard.empty());
    // A purchase reply that cannot be read still has to tell listeners that the purchase ended,
    // with 0 for failure.
    EXPECT_EQ(heard.back(), std::make_pair(uint32_t(STORE_MSG_PURCHASE_DONE), 0u));
}

TEST_F(StoreWindowTest, PurchaseResultsMoveToConfirmationOrShowBox29) {
    struct Case {
        uint32_t error, currency, success;
    };
    // The third case has no error but a currency one past the last valid index, and must count as
    // a failed purchase. Both reply codes of the inner loop have to behave alike.
    for (const Case &c : {Case{0, 1, 1}, Case{173, 1, 0}, Case{0, NET_SHOP_CURS, 0}}) {
        for (uint32_t code : {STORE_REPLY_PURCHASE, STORE_REPLY_PHONE_ORDER}) {
            OpenToStart(true);
            heard.clear();
            const StoreOrderTotals t = Totals(c.error, c.currency);
            Reply(code, &t, sizeof(t));
            ASSERT_FALSE(heard.empty());
            EXPECT_EQ(heard.back(), std::make_pair(uint32_t(STORE_MSG_PURCHASE_DONE), c.success));
            const StoreWndView v = View();
            if (c.success) {
                EXPECT_EQ(v.state, STORE_STATE_CONFIRM);
                EXPECT_EQ(v.next, STORE_NEXT_REQUEST);
                EXPECT_EQ(Child(STORE_CHILD_ERROR_PURCHASE), 0);
            } else {
                EXPECT_EQ(v.state, STORE_STATE_START);
                ASSERT_NE(Child(STORE_CHILD_ERROR_PURCHASE), 0);
                // Retry sends the order again.
                Notify(STORE_CHILD_ERROR_PURCHASE, 7);
                // The number in the request is the order's line count, 0 here because nothing was
                // put in the cart.
                EXPECT_EQ(TakeRequests(), std::vector<std::string>{"GcApiStorePurchase(0)"});
                // No real purchase disabled the window in this test, so it is disabled by hand to
                // show that dismissing the box enables it again.
                FrameEnable(store, 0);
                Notify(STORE_CHILD_ERROR_PURCHASE, 6);
                EXPECT_TRUE(FrameIsEnabled(store));
            }
            FrameDestroy(store);
        }
    }
}

TEST_F(StoreWindowTest, ConfirmationButtonsCloseOrReturnToTheStartPage) {
    OpenToStart(true);
    // The Store page exists once a catalogue page was shown.
    FrameSendMsg(store, STORE_MSG_SHOW_CATEGORY, reinterpret_cast<const void *>(uintptr_t(0)), nullptr);
    const StoreOrderTotals t = Totals(0);
    Reply(STORE_REPLY_PURCHASE, &t, sizeof(t));
    // The Store page's reset raises the store reset broadcast.
    FrameRegisterMsg(parent, STORE_MSG_STORE_RESET);
    heard.clear();
    // On the confirmation page 7 returns to the start page and 6 closes the store.
    Notify(STORE_CHILD_CONFIRM, 7);
    StoreWndView v = View();
    EXPECT_EQ(v.state, STORE_STATE_START);
    EXPECT_EQ(v.next, -1);
    EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(uint32_t(STORE_MSG_STORE_RESET), 0u)),
              heard.end());
    TakeNotices();
    // The first notification left the confirmation page, so a second successful reply brings it
    // back before the close button is tried.
    Reply(STORE_REPLY_PURCHASE, &t, sizeof(t));
    Notify(STORE_CHILD_CONFIRM, 6);
    EXPECT_EQ(TakeNotices().size(), 1u);
}

TEST_F(StoreWindowTest, CheckoutThroughPaymentLoginReachesCheckoutWithStartAsBackLink) {
    // Both ways into payment are tried with an unlinked account. They share the login steps and
    // part only at the end: the cart button leads to checkout, buy-now to phone payment.
    for (const bool buyNow : {false, true}) {
        OpenToStart(false);
        // The cart is filled through its operations: no page offers a product.
        Cart()->Add(19);
        if (buyNow) {
            FrameSendMsg(store, STORE_MSG_BUY_NOW, reinterpret_cast<const void *>(uintptr_t(19)), nullptr);
        } else {
            Notify(STORE_CHILD_NAV_BAR, 70);
        }
        StoreWndView v = View();
        EXPECT_EQ(v.state, STORE_STATE_LINK_NEW);
        EXPECT_NE(Child(STORE_CHILD_LINK_EXISTING), 0);
        // The existing-account choice, then complete login fields.
        Notify(STORE_CHILD_LINK_EXISTING, 7, 1);
        EXPECT_EQ(View().state, STORE_STATE_LINK_LOGIN);
        EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT)));
        Notify(STORE_CHILD_LINK_EXISTING, 6, 1);
        EXPECT_EQ(View().next, STORE_NEXT_REQUEST);
        EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_LOGIN_NEXT)));
        Notify(STORE_CHILD_LOGIN_NEXT, 6);
        EXPECT_EQ(TakeRequests(), std::vector<std::string>{"GcApiStorePaymentLogin(, , 0)"});
        EXPECT_EQ(View().paymentState, STORE_PAYMENT_PENDING);
        EXPECT_FALSE(FrameIsEnabled(store));
        EXPECT_NE(Child(STORE_CHILD_WAIT_ACCOUNT), 0);
        ReplyOpen(0, true);
        EXPECT_EQ(TakeRequests(), std::vector<std::string>{"GcApiStoreGetCatalogue(0)"});
        EXPECT_EQ(Child(STORE_CHILD_WAIT_ACCOUNT), 0);
        // A successful login reply is only half the way: the payment state stays pending until the
        // catalogue for the linked account has arrived too.
        EXPECT_EQ(View().paymentState, STORE_PAYMENT_PENDING);
        ReplyCatalogue(0);
        v = View();
        EXPECT_EQ(v.state, buyNow ? STORE_STATE_PHONE_PAYMENT : STORE_STATE_CHECKOUT);
        // The back link is the start page and not the login page, so going back does not land in a
        // login that is already done.
        EXPECT_EQ(v.back, int32_t(STORE_STATE_START));
        EXPECT_EQ(v.paymentState, STORE_PAYMENT_LINKED);
        EXPECT_TRUE(FrameIsEnabled(store));
        // Back from there leads to the start page.
        Notify(STORE_CHILD_BTN_PREV, 6);
        EXPECT_EQ(View().state, STORE_STATE_START);
        FrameDestroy(store);
    }
}

TEST_F(StoreWindowTest, CheckoutThroughAccountCreation) {
    OpenToStart(false);
    Cart()->Add(19);
    Notify(STORE_CHILD_NAV_BAR, 70);
    // Parameter 0 picks a new account. Unlike the existing-account choice it only sets the next
    // link; the state changes when the Next button is pressed. The path is then state 4, 3, 2.
    Notify(STORE_CHILD_LINK_EXISTING, 7, 0);
    StoreWndView v = View();
    EXPECT_EQ(v.state, STORE_STATE_LINK_NEW);
    EXPECT_EQ(v.next, int32_t(STORE_STATE_CREATE_NEW));
    EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_BTN_NEXT)));
    Notify(STORE_CHILD_BTN_NEXT, 6);
    EXPECT_EQ(View().state, STORE_STATE_CREATE_NEW);
    Notify(STORE_CHILD_CREATE_NEW, 6, 1);
    Notify(STORE_CHILD_BTN_NEXT, 6);
    EXPECT_EQ(View().state, STORE_STATE_CREATE_LOGIN);
    EXPECT_FALSE(FrameIsEnabled(Child(STORE_CHILD_NEW_NEXT)));
    Notify(STORE_CHILD_CREATE_LOGIN, 6, 1);
    EXPECT_TRUE(FrameIsEnabled(Child(STORE_CHILD_NEW_NEXT)));
    // Both pages fill the record: the login page its name and password,
    // the data page the birth year (none chosen: 1899).
    CtlEditSetText(FrameGetChild(Child(STORE_CHILD_CREATE_LOGIN), STORE_LOGIN_NAME_EDIT), u"Holder1");
    CtlEditSetText(FrameGetChild(Child(STORE_CHILD_CREATE_LOGIN), STORE_LOGIN_PASSWORD_EDIT), u"Secret12");
    Notify(STORE_CHILD_NEW_NEXT, 6);
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{"GcApiStoreCreateAccount(Holder1, Secret12, 1899)"});
    // A failing creation re-enables the window so the data can be corrected.
    ReplyOpen(104, true);
    ASSERT_NE(Child(STORE_CHILD_ERROR_OPEN), 0);
    Notify(STORE_CHILD_ERROR_OPEN, 6);
    EXPECT_TRUE(FrameIsEnabled(store));
    // The same box serves failed openings and failed creations. Its retry must repeat the creation
    // with the typed data, not open the store again.
    Notify(STORE_CHILD_ERROR_OPEN, 7);
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{"GcApiStoreCreateAccount(Holder1, Secret12, 1899)"});
    ReplyOpen(0, true);
    ReplyCatalogue(0);
    v = View();
    EXPECT_EQ(v.state, STORE_STATE_CHECKOUT);
    EXPECT_EQ(v.back, int32_t(STORE_STATE_START));
}

// In a catalogue page a ready cart enables checkout (next link 0 when
// linked, 4 when not); removing the last line disables it again, and a
// checkout whose cart becomes empty goes back where it came from.
TEST_F(StoreWindowTest, CartReadinessDrivesTheCheckoutLink) {
    for (const bool linked : {true, false}) {
        OpenToStart(linked);
        FrameSendMsg(store, STORE_MSG_SHOW_CATEGORY, reinterpret_cast<const void *>(uintptr_t(1)), nullptr);
        EXPECT_EQ(View().next, -1);
        s_pulses.clear();
        // The navigation bar exists only from the start page on, so the listener can be pushed
        // only after OpenToStart.
        FramePushClass(Child(STORE_CHILD_NAV_BAR), HearPulse, 0);
        Cart()->Add(19);
        EXPECT_EQ(View().next, linked ? int32_t(STORE_STATE_CHECKOUT) : int32_t(STORE_STATE_LINK_NEW));
        EXPECT_NE(std::find(s_pulses.begin(), s_pulses.end(), 1), s_pulses.end());
        s_pulses.clear();
        Cart()->Remove(19);
        EXPECT_EQ(View().next, -1);
        EXPECT_NE(std::find(s_pulses.begin(), s_pulses.end(), 0), s_pulses.end());
        // Only a linked account goes straight from the cart to checkout; the other would stop at
        // the link page, so the return from an emptied checkout is tried for the linked one alone.
        if (linked) {
            Cart()->Add(19);
            Notify(STORE_CHILD_NAV_BAR, 70);
            EXPECT_EQ(View().state, STORE_STATE_CHECKOUT);
            EXPECT_EQ(View().back, int32_t(STORE_STATE_STORE_LAST));
            // Emptying the cart during checkout follows the back link by itself, without a button:
            // from state 0 to state 10, the catalogue page it came from.
            Cart()->Clear();
            EXPECT_EQ(View().state, STORE_STATE_STORE_LAST);
        }
        FrameDestroy(store);
    }
}

// An order of 100 lines (every store product once) goes out whole.
TEST_F(StoreWindowTest, HundredLineOrderFitsThePurchaseRequest) {
    StoreOrderRecord order{};
    // Uses the largest order the record holds, with product codes 1 to 100 and one piece each. The
    // request is called directly, so no window or cart limits the count.
    order.lineCount = STORE_ORDER_LINES;
    for (uint32_t i = 0; i < STORE_ORDER_LINES; ++i) {
        order.productCode[i] = i + 1;
        order.quantity[i] = 1;
    }
    TakeRequests();
    StoreRequestPurchase(order);
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{"GcApiStorePurchase(100)"});
}

// The underlay covers the whole window in states 0-6, all but the top 105
// units in the catalogue states, and is absent on the start and promotion pages.
TEST_F(StoreWindowTest, UnderlayFollowsTheState) {
    OpenToStart(true);
    Update();
    EXPECT_TRUE(Quads(store, 0).empty());
    FrameSendMsg(store, STORE_MSG_SHOW_CATEGORY, reinterpret_cast<const void *>(uintptr_t(0)), nullptr);
    Update();
    auto quads = Quads(store, 0);
    ASSERT_EQ(quads.size(), 1u);
    // The underlay leaves out the top 105 units, so it is 600 - 105 = 495 high here, at full
    // width. The quads are read only after Update, since a state change alone need not have
    // redrawn them.
    EXPECT_EQ(quads[0].y1 - quads[0].y0, 600 - 105);
    EXPECT_EQ(quads[0].x1 - quads[0].x0, 800);
    Cart()->Add(19);
    Notify(STORE_CHILD_NAV_BAR, 70);
    Update();
    quads = Quads(store, 0);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].y1 - quads[0].y0, 600);
    FrameSendMsg(store, STORE_MSG_SHOW_PROMO, nullptr, nullptr);
    Update();
    EXPECT_TRUE(Quads(store, 0).empty());
}

TEST_F(StoreWindowTest, CancelOfTheLinkPageGoesBackLikeBack) {
    OpenToStart(false);
    FrameSendMsg(store, STORE_MSG_SHOW_CATEGORY, reinterpret_cast<const void *>(uintptr_t(1)), nullptr);
    EXPECT_EQ(View().state, STORE_STATE_STORE_LAST);
    // Nothing was added to the cart in this test; the navigation bar's notification still leads an
    // unlinked account to the link page, with the catalogue page as its way back.
    Notify(STORE_CHILD_NAV_BAR, 70);
    EXPECT_EQ(View().state, STORE_STATE_LINK_NEW);
    Notify(STORE_CHILD_BTN_CANCEL, 6);
    EXPECT_EQ(View().state, STORE_STATE_STORE_LAST);
}

TEST_F(StoreWindowTest, CataloguePagesAnswerTheirIndexAndRaiseTheSwitch) {
    OpenToStart(true);
    heard.clear();
    FrameRegisterMsg(parent, STORE_MSG_CATEGORY_SHOWN);
    for (uint32_t k : {0u, 1u}) {
        FrameSendMsg(store, STORE_MSG_SHOW_CATEGORY, reinterpret_cast<const void *>(uintptr_t(k)), nullptr);
        // The category index is the state minus 9, so index 1 is state 10.
        EXPECT_EQ(View().state, STORE_STATE_STORE_START + k);
        uint32_t index = 99;
        FrameSendMsg(store, STORE_MSG_GET_CATEGORY, nullptr, &index);
        EXPECT_EQ(index, k);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.back(), std::make_pair(uint32_t(STORE_MSG_CATEGORY_SHOWN), k));
    }
    // Outside the catalogue pages the question is logged and not answered.
    Notify(STORE_CHILD_BTN_SHOP_PREV, 6);
    EXPECT_EQ(View().state, STORE_STATE_START);
    // 99 is no category index, so finding it unchanged shows that the window left the output
    // alone.
    uint32_t index = 99;
    FrameSendMsg(store, STORE_MSG_GET_CATEGORY, nullptr, &index);
    EXPECT_EQ(index, 99u);
}

TEST_F(StoreWindowTest, PromotionOpensOnceWithTheStartPageAsBackLink) {
    Open(7, 1);
    ReplyOpen(0);
    ReplyCatalogue(0);
    StoreWndView v = View();
    EXPECT_EQ(v.state, STORE_STATE_PROMO);
    EXPECT_EQ(v.back, int32_t(STORE_STATE_START));
    Notify(STORE_CHILD_LOGO, 6);
    EXPECT_EQ(View().state, STORE_STATE_START);
    // The wish to open on the promotion is used up by the first catalogue; a later catalogue reply
    // must not pull the user back to it.
    ReplyCatalogue(0);
    EXPECT_EQ(View().state, STORE_STATE_START);
}

TEST_F(StoreWindowTest, ThemesFollowTheSelectedProduct) {
    OpenToStart(true);
    FrameSendMsg(store, STORE_MSG_SHOW_CATEGORY, reinterpret_cast<const void *>(uintptr_t(0)), nullptr);
    struct Case {
        uint32_t storeId;
        uint32_t backdrop;
        float r, g, b;
    };
    // Id 30 comes right after 29 on purpose: backdrop 1 and black show that an id without a theme
    // replaces the previous theme instead of keeping it. Id 100 lies just past the table's range
    // of 0 to 99.
    for (const Case &c : {Case{29, 3, 113, 63, 106}, Case{30, 1, 0, 0, 0}, Case{100, 1, 0, 0, 0},
                          Case{0, 0, 4, 16, 97}, Case{28, 1, 95, 66, 22}, Case{17, 2, 60, 25, 39}}) {
        FrameSendMsg(store, STORE_MSG_SELECT_PRODUCT, reinterpret_cast<const void *>(uintptr_t(c.storeId)), nullptr);
        const StoreWndView v = View();
        EXPECT_EQ(v.backdrop, c.backdrop) << c.storeId;
        EXPECT_EQ(v.colourTarget[0], c.r) << c.storeId;
        EXPECT_EQ(v.colourTarget[1], c.g) << c.storeId;
        EXPECT_EQ(v.colourTarget[2], c.b) << c.storeId;
    }
    StoreTheme theme{};
    EXPECT_TRUE(StoreThemeFind(29, &theme));
    EXPECT_EQ(theme.music, 0x6838B489u);
    EXPECT_FALSE(StoreThemeFind(30, &theme));
}

TEST_F(StoreWindowTest, ColourAndFadesMoveOnlyWithTicks) {
    OpenToStart(true);
    FrameSendMsg(store, STORE_MSG_SELECT_PRODUCT, reinterpret_cast<const void *>(uintptr_t(29)), nullptr);
    FrameSendMsg(store, STORE_MSG_SHOW_CATEGORY, reinterpret_cast<const void *>(uintptr_t(0)), nullptr);
    StoreWndView v = View();
    // The target is already product 29's red of 113, yet the current colour still has its starting
    // value 1, because selecting sets targets only.
    EXPECT_EQ(v.colour[0], 1.0f);
    EXPECT_EQ(v.backdropFade[3], 0.0f);
    const FrameMsgTick tick{0.5f, 0.5f};
    // Forty ticks of 0.5 make 20 in total, enough for the gradual approach to settle. The checks
    // allow a small difference because the value nears its target without having to hit it
    // exactly.
    for (int i = 0; i < 40; ++i)
        Send(store, FRAME_MSG_TICK, &tick);
    v = View();
    EXPECT_NEAR(v.colour[0], 113, 1);
    EXPECT_NEAR(v.colour[2], 106, 1);
    EXPECT_NEAR(v.backdropFade[3], 1, 0.01);
    EXPECT_NEAR(v.backdropFade[0], 0, 0.01);
}

TEST_F(StoreWindowTest, PagesFadeAndKeepTheirFramesAcrossStates) {
    OpenToStart(true);
    const FrameId start = Child(STORE_CHILD_START_PAGE);
    ASSERT_NE(start, 0);
    FrameSendMsg(store, STORE_MSG_SHOW_CATEGORY, reinterpret_cast<const void *>(uintptr_t(0)), nullptr);
    EXPECT_FALSE(FrameIsEnabled(start));
    EXPECT_NE(Child(STORE_CHILD_STORE), 0);
    Notify(STORE_CHILD_BTN_SHOP_PREV, 6);
    // The same frame id shows that the page was disabled and enabled again, not destroyed and
    // rebuilt, so what it holds can survive the trip.
    EXPECT_EQ(Child(STORE_CHILD_START_PAGE), start);
    EXPECT_TRUE(FrameIsEnabled(start));
}

TEST_F(StoreWindowTest, LeavingWithAnEmptyCartClosesAndTheGameLeaveCloses) {
    OpenToStart(true);
    TakeNotices();
    Notify(STORE_CHILD_NAV_BAR, 71);
    EXPECT_EQ(TakeNotices().size(), 1u);
    // With an empty cart there is nothing to lose, so the store closes without asking first.
    EXPECT_EQ(Child(STORE_CHILD_LEAVE_QUESTION), 0);
    FrameDestroy(store);
    OpenToStart(true);
    TakeNotices();
    FrameBroadcastMsg(UI_MSG_GAME_LEAVE, nullptr, nullptr);
    EXPECT_EQ(TakeNotices().size(), 1u);
}

TEST_F(StoreWindowTest, PhonePaymentFailureGoesBackAndShowsBox31) {
    OpenToStart(true);
    FrameSendMsg(store, STORE_MSG_BUY_NOW, reinterpret_cast<const void *>(uintptr_t(19)), nullptr);
    EXPECT_EQ(View().state, STORE_STATE_PHONE_PAYMENT);
    FrameSendMsg(store, STORE_MSG_PHONE_SUBMIT, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(store));
    EXPECT_NE(Child(STORE_CHILD_WAIT_PURCHASE), 0);
    GcPhoneQuoteResult phone{};
    phone.error = 3;
    // The parameter carries the address of the result record. Its nonzero error sends the window
    // back to the start page, where buy-now was pressed, and then shows the box.
    Notify(STORE_CHILD_PHONE_PAYMENT, 6, reinterpret_cast<intptr_t>(&phone));
    EXPECT_EQ(View().state, STORE_STATE_START);
    EXPECT_NE(Child(STORE_CHILD_ERROR_PHONE), 0);
}

TEST_F(StoreWindowTest, ClosingSendsTheCloseRequestOnce) {
    OpenToStart(true);
    FrameDestroy(store);
    // Comparing the whole list also rules out a second close request, as OpenToStart had emptied
    // it before.
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{"GcApiStoreClose(0)"});
}

TEST(StoreWizardTest, ButtonsCarryTheirCaptionsAndKeyStyles) {
    struct Case {
        FrameProc proc;
        uint32_t styles;
    };
    for (const Case &c : {Case{WizardBtnCancelProc, CTLBTN_STYLE_ESCAPE}, Case{WizardBtnBackProc, CTLBTN_STYLE_ESCAPE},
                          Case{WizardBtnNextProc, CTLBTN_STYLE_DEFAULT}, Case{StoreBtnCheckoutNextProc, CTLBTN_STYLE_DEFAULT}}) {
        uint32_t styles = 0;
        FrameProc base = nullptr;
        uint32_t flags = 0;
        uintptr_t param = 0;
        // The procedures are called directly with a hand-made header and no frame. They answer
        // through the pointers in this message, which is why the out argument can be null.
        const FrameMsgGetBaseClass msg{0, &styles, 0, &base, &flags, &param};
        FrameMsgHdr hdr{};
        hdr.msgId = FRAME_MSG_GET_BASE_CLASS;
        c.proc(&hdr, &msg, nullptr);
        // The styles started at 0, so equality also shows that no further bit was set.
        EXPECT_EQ(styles, c.styles | 0x20000u);
        EXPECT_NE(base, nullptr);
        EXPECT_NE(param, 0u);
    }
}

}  // namespace
