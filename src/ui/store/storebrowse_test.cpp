/*
 * Drives the store's product page and category tabs as child frames and checks what they show,
 * where they stand and which store broadcasts they cause. The parent frame answers through a hook,
 * so what the page asks of the store window or tells it can be set and inspected by a test. The
 * offer table and the category must be set before Open, because the page asks for both while it is
 * being created. Afterwards Category and Select broadcast a change, View reads back the page's
 * state, and Update and Render bring layout and slides up to date before positions are measured.
 */
#include "ui/store/storebrowse.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/rtltime.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frcontent.h"
#include "pref/prapi.h"
#include "ui/store/storecart.h"
#include "ui/store/storedetails.h"
#include "ui/store/storemsg.h"
#include "ui/store/testsupport/storetestcart.h"
#include "ui/store/testsupport/storetestoffer.h"

namespace {

using Heard = std::vector<std::pair<uint32_t, uint32_t>>;

// The product page and the tabs under a parent that stands for the store
// window: it lends the cart, answers the category and the cart button's
// rectangle, and keeps the store broadcasts it hears.
class StoreBrowseTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // Earlier catalogues leave their prices: none is offered but what a test offers.
        StoreTestClearPrices();
        TimeSetContext(0x01DC000000000000ull, 1);
        PrefInitialize();  // the skill panel's window skin reads its options (kept: other tests may share them)
        StoreTestSetAccount(0, 0);
        cart.Init();
        for (uint32_t id : {STORE_MSG_GET_CART, STORE_MSG_GET_CATEGORY, STORE_MSG_SELECT_PRODUCT,
                            STORE_MSG_STORE_RESET, STORE_MSG_SHOW_CATEGORY})
            FrameRegisterMsg(parent, id);
        auto inner = FrameTestGetClass(0).hook;
        // The hook sees messages of other frames too, so those go straight to the hook that was
        // installed before. The same earlier hook also gets the parent's messages that the switch
        // does not answer with a return.
        FrameTestGetClass(0).hook = [this, inner](const FrameMsgHdr *hdr, const void *msg, void *out) {
            if (hdr->frameId != parent)
                return inner ? inner(hdr, msg, out) : FRAME_TEST_PASS;
            switch (hdr->msgId) {
            case STORE_MSG_GET_CART:
                *static_cast<StoreShopCart **>(out) = &cart;
                return 0;
            case STORE_MSG_GET_CATEGORY:
                // A negative category leaves the out value untouched, so the page carries on with
                // what it stored there before asking.
                if (category >= 0)
                    *static_cast<uint32_t *>(out) = uint32_t(category);
                return 0;
            case STORE_MSG_SELECT_PRODUCT:
            case STORE_MSG_STORE_RESET:
            case STORE_MSG_SHOW_CATEGORY:
                // These broadcasts carry their value in the pointer itself, not behind it, so it
                // is cast back and must not be dereferenced.
                heard.push_back({hdr->msgId, uint32_t(reinterpret_cast<uintptr_t>(msg))});
                return 0;
            case FRAME_MSG_CHILD_NOTIFY: {
                const auto *n = static_cast<const FrameMsgNotify *>(msg);
                // With code 6, param2 holds the address of four floats for the button's rectangle:
                // x from 100 to 140, y from 400 to 430. Without an address nothing is written, and
                // in both cases the notification still reaches the inner hook.
                if (n->notifyCode == 6 && n->param2) {
                    auto *rect = reinterpret_cast<float *>(n->param2);
                    rect[0] = 100, rect[1] = 400, rect[2] = 140, rect[3] = 430;
                }
                break;
            }
            default:
                break;
            }
            return inner ? inner(hdr, msg, out) : FRAME_TEST_PASS;
        };
    }
    void TearDown() override {
        // The offer table is a borrowed pointer to an array local to the test body, which is gone
        // by now. It is dropped before the base class tears down, so nothing run there can read
        // it.
        StoreTestSetOffered(nullptr);
        CtlTest::TearDown();
        cart.items.Free();
    }
    FrameId Open() {
        page = Make(CStoreBrowsePageProc, 0, {0, 0, 1000, 600});
        return page;
    }
    StoreBrowseView View() const {
        StoreBrowseView v{};
        EXPECT_TRUE(StoreBrowseGetView(page, &v));
        return v;
    }
    // The mode travels as the pointer value. The parent is not registered for this message, so it
    // leaves no entry in heard.
    void Category(uint32_t mode) {
        FrameBroadcastMsg(STORE_MSG_CATEGORY_SHOWN, reinterpret_cast<const void *>(uintptr_t(mode)), nullptr);
    }
    // As a broadcast this also reaches the registered parent, so heard gains an entry from the
    // call itself. A test that wants to see what the page sends on must use FrameSendMsg to the
    // page instead.
    void Select(int32_t id) {
        FrameBroadcastMsg(STORE_MSG_SELECT_PRODUCT, reinterpret_cast<const void *>(intptr_t(id)), nullptr);
    }
    // What the details page inside view 1 or 2 shows.
    int32_t ViewShows(int32_t code) const {
        StoreDetailsView v{};
        EXPECT_TRUE(StoreDetailsGetView(CtlViewGetPage(FrameGetChild(page, code)), &v));
        return v.storeId;
    }
    // Sends the render message by hand, so slides advance by seconds times times without any real
    // waiting: 0.1 and 100 give ten seconds.
    void Render(float seconds, int times) {
        const FrameMsgRenderBegin r{seconds};
        for (int i = 0; i < times; ++i)
            Send(page, FRAME_MSG_RENDER_BEGIN, &r);
    }
    uint32_t Count(uint32_t msgId) const {
        uint32_t n = 0;
        for (const auto &h : heard)
            n += h.first == msgId;
        return n;
    }
    static FramePoint Pos(FrameId f) {
        FramePoint p{};
        FrameSize s{};
        FrameGetPlacement(f, &p, &s, nullptr, nullptr);
        return p;
    }

    StoreShopCart cart;
    int32_t category = -1;  // -1: the parent leaves the question unanswered
    FrameId page = 0;
    Heard heard;
};

TEST_F(StoreBrowseTest, WithNothingOfferedNoCategoryShowsTheColumnOrAProduct) {
    Open();
    StoreBrowseView v = View();
    EXPECT_EQ(v.mode, STORE_BROWSE_MODE_NONE) << "unanswered, the preset stands";
    EXPECT_EQ(v.shownItem, -1);
    // View 2 counts as visible from the start, so the first selected product goes into view 1.
    EXPECT_EQ(v.visibleView, 2u);
    // Mode 0 comes twice, so coming back to a category is covered as well as entering it.
    for (uint32_t mode : {0u, 1u, 0u}) {
        Category(mode);
        v = View();
        EXPECT_EQ(v.mode, int32_t(mode));
        EXPECT_EQ(v.columnTarget, 0);
        EXPECT_EQ(v.shownItem, -1);
    }
    EXPECT_EQ(Count(STORE_MSG_SELECT_PRODUCT), 0u);
    // Both views start faded out.
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(page, STORE_BROWSE_CHILD_VIEW1)), 0);
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(page, STORE_BROWSE_CHILD_VIEW2)), 0);
}

TEST_F(StoreBrowseTest, TheFirstOfferedFeaturedProductShowsAndAResetSearchesAgain) {
    bool offered[STORE_IDS] = {};
    // 66 and 63 compete in mode 0, while 19 is what mode 1 finds.
    offered[63] = offered[66] = offered[19] = true;
    StoreTestSetOffered(offered);
    category = 0;
    Open();
    StoreBrowseView v = View();
    EXPECT_EQ(v.mode, 0);
    EXPECT_EQ(v.columnTarget, 1);
    EXPECT_EQ(v.shownItem, 66) << "66 stands before 63 in the list";
    EXPECT_EQ(v.visibleView, 1u);
    EXPECT_EQ(ViewShows(STORE_BROWSE_CHILD_VIEW1), 66);
    // Nobody called Select here, so the one entry is the page announcing the product it picked by
    // itself.
    EXPECT_EQ(heard, (Heard{{STORE_MSG_SELECT_PRODUCT, 66}}));
    // The same mode again changes nothing.
    heard.clear();
    Category(0);
    EXPECT_TRUE(heard.empty());
    // Product 19 lands in view 2 because view 1 is showing 66.
    Category(1);
    EXPECT_EQ(View().shownItem, 19);
    EXPECT_EQ(ViewShows(STORE_BROWSE_CHILD_VIEW2), 19);
    // Reset: the column leaves, the store hears it (twice: also when reset).
    heard.clear();
    FrameSendMsg(page, STORE_BROWSE_MSG_RESET, nullptr, nullptr);
    v = View();
    EXPECT_EQ(v.mode, STORE_BROWSE_MODE_NONE);
    EXPECT_EQ(v.columnTarget, 0);
    FrameSendMsg(page, STORE_BROWSE_MSG_RESET, nullptr, nullptr);
    EXPECT_EQ(Count(STORE_MSG_STORE_RESET), 2u);
    // Mode 1 was also the mode before the reset. It is not taken for a repeat because the reset
    // put the mode back to none, so the column comes in again.
    Category(1);
    EXPECT_EQ(View().columnTarget, 1);
}

TEST_F(StoreBrowseTest, ViewsTakeTurnsAndSlideIntoPlace) {
    Open();
    // Starting from view 2, product 5 goes into view 1, 6 into view 2 and 7 into view 1 again.
    for (int32_t id : {5, 6, 7}) {
        const uint32_t before = View().visibleView;
        Select(id);
        const StoreBrowseView v = View();
        EXPECT_NE(v.visibleView, before) << id;
        EXPECT_EQ(v.shownItem, id);
        EXPECT_EQ(ViewShows(int32_t(v.visibleView)), id);
        EXPECT_EQ(v.slideTarget[v.visibleView - 1], 1);
        // The index 2 - visibleView picks the other view's slot: visible view 1 gives slot 1 (view
        // 2), visible view 2 gives slot 0 (view 1).
        EXPECT_EQ(v.slideTarget[2 - v.visibleView], 0);
    }
    // The same id does nothing; -1 swaps the views and sends nothing on.
    Select(7);
    EXPECT_EQ(View().visibleView, 1u);
    heard.clear();
    // Sent to the page alone, so the parent does not hear the request itself and an empty heard
    // proves that the page passed nothing on.
    FrameSendMsg(page, STORE_MSG_SELECT_PRODUCT, reinterpret_cast<const void *>(intptr_t(-1)), nullptr);
    EXPECT_EQ(View().visibleView, 2u);
    EXPECT_EQ(View().shownItem, -1);
    EXPECT_EQ(ViewShows(STORE_BROWSE_CHILD_VIEW2), 6) << "the view keeps its old product";
    EXPECT_TRUE(heard.empty());
    // Rendered long enough, view 2 stands 315 from the left and view 1 one
    // page width further right; the column, never asked in, stays out left.
    Update();
    Render(0.1f, 100);
    Update();
    const StoreBrowseView v = View();
    EXPECT_NEAR(v.slideCurrent[1], 1, 0.01f);
    // The tolerance of 10 follows from the slide: an error of 0.01 in slideCurrent times the page
    // width of 1000 is 10 units.
    EXPECT_NEAR(Pos(FrameGetChild(page, STORE_BROWSE_CHILD_VIEW2)).x, 315, 10);
    EXPECT_NEAR(Pos(FrameGetChild(page, STORE_BROWSE_CHILD_VIEW1)).x, 1315, 10);
    EXPECT_NEAR(Pos(FrameGetChild(page, STORE_BROWSE_CHILD_LIST)).x, -340, 1);
}

TEST_F(StoreBrowseTest, OnlyAnAddFromAViewFliesAPictureToTheCart) {
    Open();
    const StoreDetailsAdded added{720000, 10, 20, 64, 48};
    const FrameId view1 = FrameGetChild(page, STORE_BROWSE_CHILD_VIEW1);
    const FrameId list = FrameGetChild(page, STORE_BROWSE_CHILD_LIST);
    // Each of these two calls gets one thing wrong, the code in the first and the sending child in
    // the second, so both conditions are tested apart.
    FrameNotifyParent(view1, 7, reinterpret_cast<intptr_t>(&added), 0);
    FrameNotifyParent(list, 6, reinterpret_cast<intptr_t>(&added), 0);
    EXPECT_EQ(FrameGetChild(page, STORE_BROWSE_CHILD_FLYING), 0u);
    FrameNotifyParent(view1, 6, 0, 0);  // no record: logged, nothing flies
    EXPECT_EQ(FrameGetChild(page, STORE_BROWSE_CHILD_FLYING), 0u);
    FrameNotifyParent(view1, 6, reinterpret_cast<intptr_t>(&added), 0);
    const FrameId flying = FrameGetChild(page, STORE_BROWSE_CHILD_FLYING);
    // An assert, because the style check below needs an existing frame.
    ASSERT_NE(flying, 0u);
    EXPECT_NE(FrameTestStyles(flying, 0x20), 0u) << "a popup";
}

// Runs the whole chain: the button notifies the details page, the unit ends up in the cart the
// parent lent, and the product page starts the flying picture.
TEST_F(StoreBrowseTest, TheShownProductsAddButtonFillsTheCartAndFlies) {
    bool offered[STORE_IDS] = {};
    offered[31] = true;
    StoreTestSetOffered(offered);
    category = 0;
    Open();
    // 31 is the one product offered, so it must be showing before its button can be used.
    ASSERT_EQ(View().shownItem, 31);
    Update();
    const FrameId details = CtlViewGetPage(FrameGetChild(page, int32_t(View().visibleView)));
    FrameNotifyParent(FrameGetChild(details, STORE_DETAILS_CHILD_ADD), 6, 0, 0);
    EXPECT_EQ(cart.GetQuantity(31), 1u);
    EXPECT_NE(FrameGetChild(page, STORE_BROWSE_CHILD_FLYING), 0u);
}

TEST_F(StoreBrowseTest, TabsChooseTheirCategoryAndStandFromTheRight) {
    const FrameId tabs = Make(CStoreCategoryTabsProc, 0, {0, 0, 800, 66});
    // Code 7 must be ignored; code 6 below is the one that chooses a category.
    FrameNotifyParent(FrameGetChild(tabs, 0), 7, 0, 0);
    EXPECT_TRUE(heard.empty());
    FrameNotifyParent(FrameGetChild(tabs, 0), 6, 0, 0);
    FrameNotifyParent(FrameGetChild(tabs, 1), 6, 0, 0);
    // Child order and category number run opposite ways: tab 0 shows category 1 and tab 1 shows
    // category 0.
    EXPECT_EQ(heard, (Heard{{STORE_MSG_SHOW_CATEGORY, 1}, {STORE_MSG_SHOW_CATEGORY, 0}}));
    Update();
    FramePoint p0{}, p1{};
    FrameSize s0{}, s1{};
    FrameGetPlacement(FrameGetChild(tabs, 0), &p0, &s0, nullptr, nullptr);
    FrameGetPlacement(FrameGetChild(tabs, 1), &p1, &s1, nullptr, nullptr);
    // Tab 0 ends 50 short of the 800 wide bar, at 750. Tab 1 ends 50 left of where tab 0 begins,
    // so the tabs line up from right to left.
    EXPECT_NEAR(p0.x + s0.w, 750, 0.5f);
    EXPECT_NEAR(p1.x + s1.w, p0.x - 50, 0.5f);
    EXPECT_NEAR(s0.h, 66, 0.5f);
    // The bar's backdrop is one quad over the whole bar on layer 1.
    const auto quads = Quads(tabs, 1);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].x1 - quads[0].x0, 800, 0.5f);
}

}  // namespace
