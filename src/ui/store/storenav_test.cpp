/*
 * Runs the store's navigation bar, its drop-down and the cart list with its rows inside the frame
 * system's test fixture, over a shopping cart of the test's own. The fixture's parent frame plays
 * the store window: a hook answers the request for the cart, so test body and frames work on the
 * same object. Results are read from outside, through placement, opacity, messages to children and
 * the notifications the parent heard. Tests advance time themselves, so a height or a faded row is
 * checked after Run. The frames borrow the cart, so they must go before its lines are freed.
 */
#include "ui/store/storenav.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlsmall.h"
#include "ui/store/storecart.h"
#include "ui/store/storectl.h"
#include "ui/store/storemsg.h"
#include "ui/store/storeprice.h"
#include "ui/store/testsupport/storetestcart.h"

namespace {

constexpr uint32_t SLOT = 19;  // a product several units of which fit a cart line
constexpr uint32_t OTHER = 31;  // nothing it needs leaves with SLOT

// Price records the rows hand their labels.
std::vector<StorePriceRecord> s_prices;
// Sits on top of a row's price label, copies the record the row sends and passes the message on,
// so the label still gets it. A message without a record is passed on uncounted.
int32_t HearPrice(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == STORE_PRICE_MSG_SET && msg)
        s_prices.push_back(*static_cast<const StorePriceRecord *>(msg));
    return FrameDefProc(hdr, msg, out);
}

// The pages stand in a store window that lends them its cart.
class StoreNavTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        StoreTestSetAccount(0, 0);
        cart.Init();
        cart.currency = 1;
        FrameRegisterMsg(parent, STORE_MSG_GET_CART);
        auto inner = FrameTestGetClass(0).hook;
        FrameTestGetClass(0).hook = [this, inner](const FrameMsgHdr *hdr, const void *msg, void *out) {
            if (hdr->frameId == parent && hdr->msgId == STORE_MSG_GET_CART) {
                *static_cast<StoreShopCart **>(out) = &cart;
                return 0;
            }
            return inner(hdr, msg, out);
        };
        s_prices.clear();
    }
    void TearDown() override {
        // A test may have destroyed the parent already. If not, it goes first and takes the bar
        // and the lists with it, while the cart they point to still has its lines.
        if (FrameIsValid(parent))
            FrameDestroy(parent);
        cart.items.Free();
        CtlTest::TearDown();
    }

    static void RenderBegin(float seconds) {
        const FrameMsgRenderBegin r{seconds};
        FrameBroadcastSystemMsg(FRAME_MSG_RENDER_BEGIN, &r, nullptr);
    }
    // Renders: the bar's drop-down moves, then fades run.
    static void Run(float seconds) {
        // Time passes in steps of 0.05 s, and a step is taken while the time before it is short of
        // the target: Run(0.1f) makes two steps, at 0 and 0.05. The bar's motion and the content
        // fades get the same step, so they stay in time with each other.
        for (float t = 0; t < seconds; t += 0.05f) {
            RenderBegin(0.05f);
            FrameContentUpdate(0.05f);
        }
    }
    FrameId MakeBar() {
        bar = Make(CStoreNavBarProc, 0, {0, 500, 800, 596});
        Update();
        return bar;
    }
    FrameId BarChild(int32_t code) const { return FrameGetChild(bar, code); }
    FrameId List() const { return BarChild(STORE_NAV_CHILD_LIST); }
    // The drop-down's height as the bar places it.
    float DropHeight() {
        Update();
        FrameSize size{};
        FrameGetPlacement(List(), nullptr, &size, nullptr, nullptr);
        return size.h;
    }
    bool CartPulses() {
        Update();
        return !Quads(BarChild(STORE_NAV_CHILD_CART), 1).empty();
    }
    static std::vector<FrameId> Rows(FrameId list) {
        std::vector<FrameId> rows;
        const FrameId page = CtlViewGetPage(FrameGetChild(list, STORE_CART_LIST_CHILD_VIEW));
        FrameId row = 0;
        int32_t code = 0;
        // The walk starts at the first item and then asks for the one after the last code seen.
        // next starts at 0, so a lookup that finds nothing and leaves it alone ends the loop.
        CtlFrameListGetItem(page, CTL_FRAMELIST_FIRST, 0, &row, &code);
        while (row) {
            rows.push_back(row);
            FrameId next = 0;
            CtlFrameListGetItem(page, CTL_FRAMELIST_AFTER, code, &next, &code);
            row = next;
        }
        return rows;
    }
    static uint32_t RowId(FrameId row) {
        uint32_t id = 0;
        FrameSendMsg(row, STORE_CART_ROW_MSG_GET_ID, nullptr, &id);
        return id;
    }
    static uint32_t TitleColour(FrameId row) {
        uint32_t argb = 0;
        FrameSendMsg(FrameGetChild(row, STORE_CART_ROW_CHILD_TITLE), CTLTEXT_MSG_GET_COLOR, nullptr, &argb);
        return argb;
    }
    static FrameId QuantityEdit(FrameId row) {
        return FrameGetChild(FrameGetChild(row, STORE_CART_ROW_CHILD_QUANTITY), UI_CTL_LABELLED_EDIT_CHILD_EDIT);
    }
    // Notification codes the parent heard from one child.
    std::vector<int32_t> TakeFrom(FrameId child) {
        // Keeps the order in which the codes were heard. The notices of other children are dropped
        // as well, so a following call sees just what came after this one.
        std::vector<int32_t> out;
        for (const CtlTestNotice &n : notices)
            if (n.childId == child)
                out.push_back(n.code);
        notices.clear();
        return out;
    }

    StoreShopCart cart;
    FrameId bar = 0;
};

// Follows the drop-down from an empty cart to a filled one and back. The test sends the bar no
// message: changing the cart is enough to enable the checkout, start the pulse and open the list,
// and taking out the last line undoes these.
TEST_F(StoreNavTest, TheFirstProductOpensTheDropDownAndTheLastClosesIt) {
    MakeBar();
    EXPECT_FALSE(FrameIsEnabled(BarChild(STORE_NAV_CHILD_CHECKOUT)));
    EXPECT_EQ(FrameGetOpacity(List()), 0);
    EXPECT_FALSE(CartPulses());

    cart.Add(SLOT);
    EXPECT_TRUE(FrameIsEnabled(BarChild(STORE_NAV_CHILD_CHECKOUT)));
    EXPECT_TRUE(CartPulses());
    Run(2);
    EXPECT_NEAR(DropHeight(), 370, 1);
    EXPECT_GT(FrameGetOpacity(List()), 0.99f);
    // It hangs below the bar, 10 in from its right edge.
    FramePoint pos{};
    FrameGetPlacement(List(), &pos, nullptr, nullptr, nullptr);
    // Positions count from the bar's lower left corner with y upwards: x is 415, and y is -431,
    // which puts the list's top edge 61 below the bar's bottom.
    EXPECT_NEAR(pos.x, 800 - 375 - 10, 0.01);
    EXPECT_NEAR(pos.y, -61 - 370, 1);

    // A second line keeps it open.
    cart.Add(OTHER);
    // SLOT goes while OTHER stays, so it is the number of lines left, not the removal as such,
    // that decides whether the list closes.
    cart.Remove(SLOT);
    EXPECT_TRUE(FrameIsEnabled(BarChild(STORE_NAV_CHILD_CHECKOUT)));
    cart.Remove(OTHER);
    EXPECT_FALSE(FrameIsEnabled(BarChild(STORE_NAV_CHILD_CHECKOUT)));
    EXPECT_FALSE(CartPulses());
    Run(2);
    EXPECT_NEAR(DropHeight(), 0, 1);
    EXPECT_LT(FrameGetOpacity(List()), 0.01f);
}

// The cart is empty here, so a click opens the list without any product. A click flips where the
// list is heading: one made halfway reverses the motion, and a third opens it again.
TEST_F(StoreNavTest, TheCartButtonTogglesTheTargetNotThePosition) {
    MakeBar();
    FrameSendMsg(BarChild(STORE_NAV_CHILD_CART), STORE_BTN_MSG_CLICK, nullptr, nullptr);
    Run(0.1f);
    const float part = DropHeight();
    EXPECT_GT(part, 0);
    EXPECT_LT(part, 370);
    // The second click within 0.25 s closes it before it was ever open.
    FrameSendMsg(BarChild(STORE_NAV_CHILD_CART), STORE_BTN_MSG_CLICK, nullptr, nullptr);
    Run(2);
    EXPECT_NEAR(DropHeight(), 0, 1);
    FrameSendMsg(BarChild(STORE_NAV_CHILD_CART), STORE_BTN_MSG_CLICK, nullptr, nullptr);
    Run(2);
    EXPECT_NEAR(DropHeight(), 370, 1);
}

// The parent has to hear the bar's own codes. The list's checkout notification is 71, the same
// number as the bar's exit, so the bar must translate it to 70; passed on as it is, it would read
// as an exit.
TEST_F(StoreNavTest, ButtonsAndMessagesReachTheStoreWindow) {
    MakeBar();
    cart.Add(SLOT);
    notices.clear();
    struct Case {
        const char *what;
        FrameId target;
        int32_t childCode;  // -1: a message to the bar itself
        uint32_t msgId;
        int32_t heard;
    };
    const FrameId list = List();
    const Case cases[] = {
        {"checkout button", bar, STORE_NAV_CHILD_CHECKOUT, STORE_BTN_MSG_CLICK, STORE_NAV_NOTIFY_CHECKOUT},
        {"exit button", bar, STORE_NAV_CHILD_EXIT, STORE_BTN_MSG_CLICK, STORE_NAV_NOTIFY_EXIT},
        {"list checkout", list, STORE_CART_LIST_CHILD_CHECKOUT, CTLBTN_MSG_CLICK, STORE_NAV_NOTIFY_CHECKOUT},
        {"exit again", bar, -1, STORE_NAV_MSG_CLICK_EXIT, STORE_NAV_NOTIFY_EXIT},
    };
    for (const Case &c : cases) {
        FrameSendMsg(c.childCode < 0 ? c.target : FrameGetChild(c.target, c.childCode), c.msgId, nullptr, nullptr);
        EXPECT_EQ(TakeFrom(bar), std::vector<int32_t>{c.heard}) << c.what;
    }
}

TEST_F(StoreNavTest, TheListsCloseButtonAndTheStoreResetCloseTheDropDown) {
    MakeBar();
    for (const bool reset : {false, true}) {
        cart.Add(SLOT);
        Run(2);
        ASSERT_NEAR(DropHeight(), 370, 1);
        if (reset)
            FrameBroadcastMsg(STORE_MSG_STORE_RESET, nullptr, nullptr);
        else
            FrameSendMsg(FrameGetChild(List(), STORE_CART_LIST_CHILD_CLOSE), CTLBTN_MSG_CLICK, nullptr, nullptr);
        Run(2);
        EXPECT_NEAR(DropHeight(), 0, 1) << reset;
        // Only the reset stops the pulse; the closed list still holds the line.
        EXPECT_EQ(CartPulses(), !reset);
        // With the cart empty again, the next round's Add is once more a first product and opens
        // the list anew.
        cart.Remove(SLOT);
    }
}

TEST_F(StoreNavTest, TheCartRectangleIsTheCartButtonsPlace) {
    MakeBar();
    float rect[4] = {};
    FrameSendMsg(bar, STORE_NAV_MSG_CART_RECT, nullptr, rect);
    FramePoint pos{};
    FrameSize size{};
    FrameGetPlacement(BarChild(STORE_NAV_CHILD_CART), &pos, &size, nullptr, nullptr);
    EXPECT_EQ(rect[0], pos.x);
    EXPECT_EQ(rect[1], pos.y);
    EXPECT_EQ(rect[2], size.w);
    EXPECT_EQ(rect[3], size.h);
    EXPECT_GT(size.w, 0);
    // From the right: exit, cart, checkout, each 32 high at the top.
    FramePoint exit{}, checkout{};
    FrameGetPlacement(BarChild(STORE_NAV_CHILD_EXIT), &exit, nullptr, nullptr, nullptr);
    FrameGetPlacement(BarChild(STORE_NAV_CHILD_CHECKOUT), &checkout, nullptr, nullptr, nullptr);
    EXPECT_LT(checkout.x, pos.x);
    EXPECT_LT(pos.x, exit.x);
    // y counts up from the bar's bottom, so 64 is the lower edge of a 32 high button that touches
    // the top of the 96 high bar.
    EXPECT_EQ(pos.y, 96 - 32);
    EXPECT_EQ(size.h, 32);
}

// The lines are added before the list is made, so the list has to build its rows from what the
// cart holds already. Later changes reach it through the cart, except for one removal broadcast by
// hand.
TEST_F(StoreNavTest, RowsFollowTheCartLines) {
    cart.Add(SLOT);
    cart.Add(OTHER);
    const FrameId list = Make(CStoreCartListProc, 0, {0, 0, 375, 370});
    Update();
    std::vector<FrameId> rows = Rows(list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(RowId(rows[0]), SLOT);
    EXPECT_EQ(RowId(rows[1]), OTHER);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(list, STORE_CART_LIST_CHILD_CHECKOUT)));

    // A quantity of 0 keeps the line and its row but stops the checkout.
    cart.SetQuantity(SLOT, 0);
    EXPECT_EQ(Rows(list).size(), 2u);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(list, STORE_CART_LIST_CHILD_CHECKOUT)));
    EXPECT_EQ(TitleColour(rows[0]), 0xFFFF0000u);
    cart.SetQuantity(SLOT, 1);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(list, STORE_CART_LIST_CHILD_CHECKOUT)));
    EXPECT_EQ(TitleColour(rows[0]), 0xFFF0F0F0u);

    // A cleared cart's -1 matches no row; the lines' own removals take them
    // away once their fade ends.
    FrameBroadcastMsg(STORE_MSG_ITEM_REMOVED, FrameMsgFromValue(-1), nullptr);
    EXPECT_EQ(Rows(list).size(), 2u);
    EXPECT_TRUE(FrameIsEnabled(rows[0]));
    cart.Remove(SLOT);
    // The row is disabled at once but stays in the list until its fade ends. OTHER still has a
    // quantity, so the checkout stays enabled.
    EXPECT_FALSE(FrameIsEnabled(rows[0]));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(list, STORE_CART_LIST_CHILD_CHECKOUT)));
    Run(1);
    Update();
    rows = Rows(list);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(RowId(rows[0]), OTHER);
}

// The rows carry the same compact bit as the list they stand in. The parent hears nothing when a
// line is added, but one notification when a line is removed.
TEST_F(StoreNavTest, TheCompactListHasNoButtonsAndStillReportsRemovals) {
    cart.Add(SLOT);
    const FrameId list = Make(CStoreCartListProc, STORE_CART_LIST_STYLE_COMPACT, {0, 0, 600, 200});
    Update();
    EXPECT_EQ(FrameGetChild(list, STORE_CART_LIST_CHILD_CHECKOUT), 0);
    EXPECT_EQ(FrameGetChild(list, STORE_CART_LIST_CHILD_CLOSE), 0);
    const std::vector<FrameId> rows = Rows(list);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(FrameTestStyles(rows[0], STORE_CART_LIST_STYLE_COMPACT));
    notices.clear();
    cart.Add(OTHER);
    EXPECT_TRUE(TakeFrom(list).empty());
    cart.Remove(SLOT);
    EXPECT_EQ(TakeFrom(list), std::vector<int32_t>{STORE_CART_LIST_NOTIFY_FILLED});
}

TEST_F(StoreNavTest, TheQuantityFieldTakesTwoDigitsAndRemoveTakesTheLine) {
    cart.Add(SLOT);
    const FrameId list = Make(CStoreCartListProc, 0, {0, 0, 375, 370});
    Update();
    const FrameId row = Rows(list).at(0);
    const FrameId edit = QuantityEdit(row);
    CtlEditSetText(edit, u"");
    // The '<' is refused as it is no digit, and the '3' finds the field full with two, so 12
    // remains.
    for (char16_t c : {u'1', u'<', u'2', u'3'})
        Key(edit, FRAME_MSG_CHAR, c);
    char16_t text[8] = {};
    CtlEditGetText(edit, text, 8);
    EXPECT_EQ(std::u16string(text), u"12");
    // The cart caps the typed quantity to the product's allowance.
    const uint32_t allowance = cart.GetAllowance(SLOT, false);
    EXPECT_EQ(cart.GetQuantity(SLOT), allowance < 12 ? allowance : 12u);
    // The row shows quantities through the number text; its decoding fills the field.
    Decoded(row, 0, u"7");
    CtlEditGetText(edit, text, 8);
    EXPECT_EQ(std::u16string(text), u"7");
    // An empty field is a quantity of 0.
    CtlEditSetText(edit, u"");
    Key(edit, FRAME_MSG_CHAR, u'0');
    EXPECT_EQ(cart.GetQuantity(SLOT), 0u);
    EXPECT_EQ(TitleColour(row), 0xFFFF0000u);

    FrameSendMsg(FrameGetChild(row, STORE_CART_ROW_CHILD_REMOVE), CTLBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(cart.IndexOf(SLOT), -1);
    // The disabled button keeps a second click during the fade from removing the line again.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(row, STORE_CART_ROW_CHILD_REMOVE)));
}

// Product 31 costs 9.99 and SLOT 4.99 in this catalogue. Without promotion flags wasPrice is 0; in
// a sale it carries the earlier price next to the current one.
TEST_F(StoreNavTest, RowPricesFollowTheSaleRules) {
    const GcCatalogueResult catalogue = StoreTestMakeCatalogue(
        1, 0, {{StoreProductCode(31), {9.99f, 9.99f, 9.99f, 9.99f}}, {StoreProductCode(SLOT), {4.99f, 4.99f, 4.99f, 4.99f}}});
    ASSERT_TRUE(cart.ApplyCatalogue(catalogue));
    struct Case {
        uint32_t id;
        uint32_t promo;
        float price;
        float was;
    };
    const Case cases[] = {
        {31, 0, 9.99f, 0},
        // Chapters on sale show half their price under the full one.
        {31, 0x10, 9.99f * 0.5f, 9.99f},
        // Other products take the regular price of the sale price table.
        {SLOT, 0x2000, 4.99f, 9.99f},
        {SLOT, 0, 4.99f, 0},
    };
    for (const Case &c : cases) {
        cart.SetPromoFlags(c.promo);
        cart.Add(c.id);
        const FrameId list = Make(CStoreCartListProc, 0, {0, 0, 375, 370});
        const FrameId row = Rows(list).at(0);
        // Whatever the row sent its label on creation came before this class was in place. The
        // broadcast makes the row send its price again, though the cart itself gets no new line
        // from it.
        FramePushClass(FrameGetChild(row, STORE_CART_ROW_CHILD_PRICE), HearPrice, 0);
        s_prices.clear();
        FrameBroadcastMsg(STORE_MSG_ITEM_ADDED, FrameMsgFromValue(int32_t(OTHER)), nullptr);
        ASSERT_FALSE(s_prices.empty()) << c.id;
        const StorePriceRecord &r = s_prices[0];
        EXPECT_EQ(r.currency, cart.currency);
        EXPECT_FLOAT_EQ(r.price[cart.currency], c.price) << c.id << " promo " << c.promo;
        EXPECT_FLOAT_EQ(r.wasPrice, c.was) << c.id << " promo " << c.promo;
        FrameDestroy(list);
        cart.Clear();
    }
}

// Only the message is sent; the test does not touch the cart's line. The message for OTHER leaves
// the row at 19, the one naming 19 turns its id into 7.
TEST_F(StoreNavTest, AVariantSwitchRenamesTheRow) {
    cart.Add(SLOT);
    const FrameId list = Make(CStoreCartListProc, 0, {0, 0, 375, 370});
    const FrameId row = Rows(list).at(0);
    const StoreVariantMsg other{OTHER, 7};
    FrameBroadcastMsg(STORE_MSG_VARIANT_SWITCHED, &other, nullptr);
    EXPECT_EQ(RowId(row), SLOT);
    const StoreVariantMsg mine{SLOT, 7};
    FrameBroadcastMsg(STORE_MSG_VARIANT_SWITCHED, &mine, nullptr);
    EXPECT_EQ(RowId(row), 7u);
}

}  // namespace
