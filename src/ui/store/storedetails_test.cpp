/*
 * Drives the product page headless, under a parent frame whose hook plays the store window: it
 * answers the cart request with the fixture's own cart and keeps a copy of the record sent when a
 * product is added. A test shows a product by message, imitates clicks with child notifications,
 * and then reads the page's children or its view record. The cart, prices, offered set and skill
 * table live outside the page, so a test has to set up what it relies on before it shows a
 * product.
 */
#include "ui/store/storedetails.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtltime.h"
#include "const/constids.h"
#include "const/constskill.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/text/textapi.h"
#include "pref/prapi.h"
#include "ui/store/storecart.h"
#include "ui/store/storeconst.h"
#include "ui/store/storemsg.h"
#include "ui/store/storeskilllist.h"
#include "ui/store/testsupport/storetestcart.h"
#include "ui/store/testsupport/storetestoffer.h"

namespace {

// Copies a coded string up to its terminating zero, so that comparisons go by content and not by
// pointer. Null gives an empty string.
std::u16string Coded(const char16_t *coded) {
    std::u16string s;
    while (coded && *coded)
        s += *coded++;
    return s;
}

// The details page alone, under a parent that lends it a cart as the store
// window does.
class StoreDetailsTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // Earlier catalogues leave their prices: none is offered but what a test offers.
        StoreTestClearPrices();
        TimeSetContext(0x01DC000000000000ull, 1);
        PrefInitialize();  // the skill panel's window skin reads its options (kept: other tests may share them)
        StoreTestSetAccount(0, 0);
        cart.Init();
        // The cart is asked for by message, so the parent has to be registered for it.
        FrameRegisterMsg(parent, STORE_MSG_GET_CART);
        // The hook already in place is kept and called for everything except the cart request,
        // which is answered here. Notifications are only observed and still go on to it.
        auto inner = FrameTestGetClass(0).hook;
        FrameTestGetClass(0).hook = [this, inner](const FrameMsgHdr *hdr, const void *msg, void *out) {
            if (hdr->frameId == parent && hdr->msgId == STORE_MSG_GET_CART) {
                if (out)
                    *static_cast<StoreShopCart **>(out) = &cart;
                return 0;
            }
            if (hdr->frameId == parent && hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
                const auto *n = static_cast<const FrameMsgNotify *>(msg);
                // param1 holds the address of the sender's record. It is copied at once, so the
                // tests don't depend on how long that record lives.
                if (n->notifyCode == 6 && n->param1)
                    added.push_back(*reinterpret_cast<const StoreDetailsAdded *>(n->param1));
            }
            return inner ? inner(hdr, msg, out) : FRAME_TEST_PASS;
        };
        // Made last, so that a cart request sent while the page is being created already finds the
        // hook and the cart.
        page = Make(StoreDetailsProc, 0, {0, 0, 600, 500});
    }
    void TearDown() override {
        // The offered set points to an array local to a test, which is gone by now, so the pointer
        // is dropped first.
        StoreTestSetOffered(nullptr);
        CtlTest::TearDown();
        // The cart is emptied only after the base teardown, because the hook hands out its address
        // for as long as frames can ask.
        cart.items.Clear();
        cart.items.Free();
    }
    void Show(uint32_t id) {
        // The id travels in the message pointer itself; there is nothing behind it to read.
        FrameSendMsg(page, STORE_DETAILS_MSG_SHOW, reinterpret_cast<const void *>(uintptr_t(id)), nullptr);
    }
    FrameId Child(int32_t code) const { return FrameGetChild(page, code); }
    bool Shown(int32_t code) const { return FrameIsShown(Child(code)) != 0; }
    bool Enabled(int32_t code) const { return FrameIsEnabled(Child(code)) != 0; }
    std::u16string ReasonText() const {
        TArray<char16_t> text;
        FrameSendMsg(Child(STORE_DETAILS_CHILD_REASON), CTLTEXT_MSG_GET_TEXT, nullptr, &text);
        return text.Count() ? Coded(text.Ptr()) : std::u16string();
    }
    int32_t Shows() const {
        StoreDetailsView v{};
        EXPECT_TRUE(StoreDetailsGetView(page, &v));
        // The view starts zeroed, so a failed query records a failure and returns 0, which differs
        // from the -1 of a page that shows nothing yet.
        return v.storeId;
    }

    StoreShopCart cart;
    FrameId page = 0;
    std::vector<StoreDetailsAdded> added;
};

TEST_F(StoreDetailsTest, AProductThatCanBeAddedShowsPriceAndButtonsButNoBuyNow) {
    EXPECT_EQ(Shows(), -1);
    Show(32);
    EXPECT_EQ(Shows(), 32);
    EXPECT_TRUE(Enabled(STORE_DETAILS_CHILD_ADD));
    // Enabled and shown are separate states: the cart would accept the product, so buy-now is
    // enabled, yet it stays hidden until the product is offered.
    EXPECT_TRUE(Enabled(STORE_DETAILS_CHILD_BUY_NOW));
    EXPECT_TRUE(Shown(STORE_DETAILS_CHILD_PRICE));
    EXPECT_FALSE(Shown(STORE_DETAILS_CHILD_REASON));
    EXPECT_FALSE(Shown(STORE_DETAILS_CHILD_BUY_NOW)) << "no product is offered";
    EXPECT_FALSE(Shown(STORE_DETAILS_CHILD_SKILLS_BTN));
    EXPECT_FALSE(Shown(STORE_DETAILS_CHILD_BADGE0));
    EXPECT_FALSE(Shown(STORE_DETAILS_CHILD_BADGE1));
    // Offered through the test seam, the buy-now button shows.
    bool offered[STORE_IDS] = {};
    offered[32] = true;
    StoreTestSetOffered(offered);
    // The same id is shown again so that the page evaluates the new offer. A page that skipped an
    // unchanged id would fail here.
    Show(32);
    EXPECT_TRUE(Shown(STORE_DETAILS_CHILD_BUY_NOW));
    Update();
    // Headless layout: the add button right-aligned under the description.
    FramePoint pos{};
    FrameSize size{};
    FrameGetPlacement(Child(STORE_DETAILS_CHILD_ADD), &pos, &size, nullptr, nullptr);
    EXPECT_GT(size.w, 0);
    // The page is 600 wide; the extra half unit allows for rounding in the layout.
    EXPECT_LE(pos.x + size.w, 600.5f);
    EXPECT_GE(pos.y, 0);
}

TEST_F(StoreDetailsTest, AddingFliesTheTilePictureAndTheLimitDisablesBoth) {
    Show(32);
    Update();
    // Notification 6 from the button stands for a click.
    FrameNotifyParent(Child(STORE_DETAILS_CHILD_ADD), 6, 0, 0);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].fileId, StoreRecordArt(ConstStoreGet(32), 0));
    FramePoint pos{};
    FrameSize size{};
    // The record's width and height must be those of the laid-out description, which is why the
    // layout is updated before the click.
    FrameGetPlacement(Child(STORE_DETAILS_CHILD_DESC), &pos, &size, nullptr, nullptr);
    EXPECT_EQ(added[0].width, size.w);
    EXPECT_EQ(added[0].height, size.h);
    EXPECT_EQ(cart.GetQuantity(32), 1u);
    // At its limit with a cart line: nothing to buy, no price, no reason.
    EXPECT_FALSE(Enabled(STORE_DETAILS_CHILD_ADD));
    EXPECT_FALSE(Enabled(STORE_DETAILS_CHILD_BUY_NOW));
    EXPECT_FALSE(Shown(STORE_DETAILS_CHILD_PRICE));
    EXPECT_FALSE(Shown(STORE_DETAILS_CHILD_REASON));
    // A second click of the disabled button adds nothing.
    FrameNotifyParent(Child(STORE_DETAILS_CHILD_ADD), 6, 0, 0);
    EXPECT_EQ(cart.GetQuantity(32), 1u);
    EXPECT_EQ(added.size(), 1u);
    // A cart change elsewhere refreshes the page.
    cart.Remove(32);
    FrameBroadcastMsg(STORE_MSG_ITEM_REMOVED, reinterpret_cast<const void *>(uintptr_t(32)), nullptr);
    EXPECT_TRUE(Enabled(STORE_DETAILS_CHILD_ADD));
}

TEST_F(StoreDetailsTest, RefusalsNameTheirReason) {
    struct Case {
        uint32_t id;
        uint32_t text;
        uint32_t nested;  // 0: none
    };
    const Case cases[] = {
        {17, 78980, 0},     // needs a chapter
        {37, 57695, 0},     // needs the first chapter
        {51, 78935, 32950}, {52, 78935, 51655}, {53, 78935, 71951}, {50, 78935, 82763},
    };
    for (const Case &c : cases) {
        Show(c.id);
        // Asserts that the cart itself refuses the product, so the checks below compare the page
        // with a real refusal.
        ASSERT_NE(cart.Validate(c.id), 0u) << c.id;
        EXPECT_TRUE(Shown(STORE_DETAILS_CHILD_REASON)) << c.id;
        EXPECT_FALSE(Shown(STORE_DETAILS_CHILD_PRICE)) << c.id;
        EXPECT_FALSE(Enabled(STORE_DETAILS_CHILD_ADD)) << c.id;
        // With a nested id the expected string is the outer text carrying the inner one as its
        // argument: product 51 expects 78935 with 32950 inside, while product 17 expects 78980
        // alone.
        const std::u16string want =
            c.nested ? Coded(TextEncode(c.text, 10, TextEncodeId(c.nested), 0)) : Coded(TextEncodeId(c.text));
        EXPECT_EQ(ReasonText(), want) << c.id;
    }
    // These two reasons share one text and are checked directly, without a page.
    for (uint32_t r : {1u, 5u})
        EXPECT_EQ(StoreDetailsReasonText(r), 54242u);
}

TEST_F(StoreDetailsTest, SkillPackFillsThePanelAndTogglesIt) {
    // The table is full size because it is indexed by skill id. Only 5, 6 and 7 are filled in, all
    // of one profession, with 5 in chapter 0 and the others in chapter 1.
    std::vector<ConstSkill> skills(SKILLS, ConstSkill{});
    for (uint32_t id : {5u, 6u, 7u}) {
        skills[id].category = 1;
        skills[id].chapter = id == 5 ? 0 : 1;
        skills[id].profession = 1;
    }
    ConstSkillUseTable(skills.data());
    // The rest of the test depends on product 27 having the skill pack layout.
    ASSERT_EQ(StoreRecordLayout(ConstStoreGet(27)), 3u);
    Show(27);
    EXPECT_TRUE(Shown(STORE_DETAILS_CHILD_SKILLS_BTN));
    EXPECT_TRUE(Shown(STORE_DETAILS_CHILD_PICTURE));
    EXPECT_FALSE(Shown(STORE_DETAILS_CHILD_SKILLS));
    const FrameId view = FrameGetChild(Child(STORE_DETAILS_CHILD_SKILLS), STORE_SKILL_CHILD_VIEW);
    // Showing the product already fills the panel, even though it is still hidden; the button only
    // toggles its visibility.
    EXPECT_FALSE(CtlFrameListIsEmpty(view));
    FrameNotifyParent(Child(STORE_DETAILS_CHILD_SKILLS_BTN), 6, 0, 0);
    EXPECT_TRUE(Shown(STORE_DETAILS_CHILD_SKILLS));
    Update();
    FramePoint pos{};
    FrameSize size{};
    FrameGetPlacement(Child(STORE_DETAILS_CHILD_SKILLS), &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(size.w, 480);
    EXPECT_FLOAT_EQ(size.h, 400);
    // The panel's close button hides it again.
    const FrameMsgNotify close{Child(STORE_DETAILS_CHILD_SKILLS), STORE_DETAILS_CHILD_SKILLS, 1, 0, 0};
    Send(page, FRAME_MSG_CHILD_NOTIFY, &close);
    EXPECT_FALSE(Shown(STORE_DETAILS_CHILD_SKILLS));
    // A product of another kind hides the skill button and the picture.
    Show(32);
    EXPECT_FALSE(Shown(STORE_DETAILS_CHILD_SKILLS_BTN));
    EXPECT_FALSE(Shown(STORE_DETAILS_CHILD_PICTURE));
    // The table belongs to the local vector, so it is detached before the vector goes.
    ConstSkillUseTable(nullptr);
}

TEST_F(StoreDetailsTest, VariantsAndRegionSwitchesFollowTheShownProduct) {
    Show(31);
    // A switch from 40 to 41 doesn't concern the shown product 31, so the page must stay; the
    // switch from 31 to 33 below must take it along.
    StoreVariantMsg other{40, 41};
    FrameBroadcastMsg(STORE_MSG_VARIANT_SWITCHED, &other, nullptr);
    EXPECT_EQ(Shows(), 31);
    StoreVariantMsg mine{31, 33};
    FrameBroadcastMsg(STORE_MSG_VARIANT_SWITCHED, &mine, nullptr);
    EXPECT_EQ(Shows(), 33);
    // The same product in another region; without one, a product of the
    // category suited to the old region.
    EXPECT_EQ(StoreDetailsRegionVariant(31, 3), 33u);
    EXPECT_EQ(StoreDetailsRegionVariant(0, 6), 5u);
    // No exact id is expected for the fallback, only that it keeps the category of 31 and has
    // region 1 or 0.
    const uint32_t fallback = StoreDetailsRegionVariant(31, 7);
    const uint32_t region = StoreRecordRegion(ConstStoreGet(fallback));
    EXPECT_TRUE(region == 1 || region == 0) << fallback;
    EXPECT_EQ(StoreRecordCategory(ConstStoreGet(fallback)), StoreRecordCategory(ConstStoreGet(31)));
}

TEST(StoreDetailsLinkTest, LinksOpenTheirUrlIds) {
    struct Case {
        uint32_t storeId, link, territory, url;
    };
    // Link 1 depends on the territory (48, or 49 in territory 2), while links 2 and 3 depend on
    // the product: 68, 86 and 99 share url 50, and 87 and 89 share 51. Pairs without a target must
    // give 0.
    const Case cases[] = {
        {32, 1, 0, 48}, {32, 1, 2, 49}, {58, 1, 2, 49}, {58, 2, 0, 41}, {58, 3, 0, 46}, {59, 2, 0, 42},
        {60, 3, 0, 45}, {62, 3, 0, 47}, {61, 2, 0, 40}, {61, 3, 0, 0},  {68, 2, 0, 50}, {86, 2, 0, 50},
        {99, 2, 0, 50}, {87, 2, 0, 51}, {89, 2, 0, 51}, {32, 2, 0, 0},  {70, 4, 0, 0},  {100, 1, 1, 48},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StoreDetailsLinkUrl(c.storeId, c.link, c.territory), c.url)
            << c.storeId << " link " << c.link << " territory " << c.territory;
}

}  // namespace
