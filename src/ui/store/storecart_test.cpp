/*
 * Checks the cart's lines, anchor, prices and offers together with the exact broadcasts they
 * cause. A listener frame turns every store message it hears into a short string in s_heard, and
 * tests compare these strings in order. Take empties the list, so a test calls it after its
 * preparations to leave just the messages of the step under test. Price tables, account, territory
 * and language are shared by the whole process, so SetUp resets the last three and tests that need
 * prices apply their own catalogue.
 */
#include "ui/store/storecart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/frame/testsupport/frfixture.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "ui/store/testsupport/storetestcart.h"
#include "ui/store/testsupport/storetestoffer.h"

namespace {

// "low byte of msg[:value[,value]]" for each store broadcast heard.
std::vector<std::string> s_heard;

// Messages outside the store range go to the default handler, so creating and destroying the frame
// works as usual.
int32_t HearProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId < STORE_MSG_ITEM_ADDED || hdr->msgId > STORE_MSG_LINK_RESET)
        return FrameDefProc(hdr, msg, out);
    std::string s = std::to_string(hdr->msgId & 0xFF);
    // Only the quantity and variant messages point at two words. For the others the pointer is
    // itself the value, so words must not be read before the message id is checked.
    const auto *words = static_cast<const uint32_t *>(msg);
    if (hdr->msgId == STORE_MSG_QUANTITY_CHANGED || hdr->msgId == STORE_MSG_VARIANT_SWITCHED)
        s += ":" + std::to_string(words[0]) + "," + std::to_string(words[1]);
    else if (hdr->msgId != STORE_MSG_REGION_SWITCHED)
        s += ":" + std::to_string(FrameMsgValue(msg));
    s_heard.push_back(s);
    return 0;
}

class StoreCartTest : public ::testing::Test {
protected:
    void SetUp() override {
        StoreTestSetAccount(0, 0);
        GcApiTestSetAccountTerritory(0);
        TextSetLanguage(0);
        // The recorder provides the root frame, so it has to exist before the listener is created.
        recorder = std::make_unique<FrameTestRecorder>(std::initializer_list<uint32_t>{});
        hear = FrameCreate(0, 0, 0, HearProc, 0, nullptr);
        for (uint32_t m : {STORE_MSG_ITEM_ADDED, STORE_MSG_BUY_NOW, STORE_MSG_ITEM_REMOVED, STORE_MSG_QUANTITY_CHANGED,
                           STORE_MSG_VARIANT_SWITCHED, STORE_MSG_REGION_SWITCHED})
            FrameRegisterMsg(hear, m);
        s_heard.clear();
        cart.Init();
    }
    void TearDown() override {
        cart.items.Free();
        // The listener goes before the recorder that holds the root frame.
        FrameDestroy(hear);
        recorder.reset();
        StoreTestSetAccount(0, 0);
    }
    // Swapping hands over the messages and leaves the list empty, so the next call returns just
    // what came since.
    static std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(s_heard);
        return out;
    }
    // Gives the ids in stored order, which makes the move of the last line on removal visible.
    std::vector<uint32_t> Lines() const {
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < cart.items.Count(); ++i)
            ids.push_back(cart.items[i].record->index);
        return ids;
    }

    StoreShopCart cart;
    std::unique_ptr<FrameTestRecorder> recorder;  // the root frame
    FrameId hear = 0;
};

using Strings = std::vector<std::string>;
using Ids = std::vector<uint32_t>;

TEST(StoreProductCode, RegionalVariantsShareACodeAndUnknownIdsGive31) {
    // Many cases sit at the edges of a run of equal codes, such as 7 and 12 with 6 and 13 beside
    // them. Others cover places where codes do not rise with the id, such as 71 and 72. 100 is the
    // first id past the table.
    const struct {
        uint32_t id, code;
    } cases[] = {{0, 1},   {5, 1},   {6, 15},  {7, 2},   {12, 2},  {13, 16}, {14, 13}, {18, 32},
                 {19, 3},  {28, 12}, {29, 14}, {30, 22}, {31, 18}, {36, 18}, {42, 19}, {48, 20},
                 {49, 24}, {55, 30}, {57, 35}, {63, 40}, {64, 42}, {70, 48}, {71, 50}, {72, 49},
                 {73, 51}, {79, 57}, {84, 58}, {87, 65}, {95, 73}, {96, 75}, {97, 74}, {99, 77},
                 {100, 31}, {0xFFFFFFFF, 31}};
    for (const auto &c : cases)
        EXPECT_EQ(StoreProductCode(c.id), c.code) << c.id;
}

TEST_F(StoreCartTest, AddingAgainOnlyChangesTheQuantity) {
    cart.Add(19);
    cart.Add(19);
    cart.Add(58);
    // The second Add of 19 sends a quantity message with the new total and no second added
    // message.
    EXPECT_EQ(Take(), (Strings{"0:19", "11:19,2", "0:58"}));
    EXPECT_EQ(cart.GetQuantity(19), 2u);
    EXPECT_EQ(cart.GetQuantity(58), 1u);
    EXPECT_EQ(cart.GetQuantity(57), 0u);
    EXPECT_EQ(cart.IndexOf(58), 1);
    EXPECT_EQ(cart.IndexOf(57), -1);
    EXPECT_EQ(cart.GetTotalUnits(), 3u);
}

TEST_F(StoreCartTest, TheChapterAnchorFollowsThePriorityOrder) {
    cart.Add(9);
    cart.Add(31);
    // 9 stands before 31 in the priority list, so the later arrival does not take over.
    EXPECT_EQ(cart.anchorChapterItem, 9u);
    cart.Remove(9);
    EXPECT_EQ(cart.anchorChapterItem, 31u);
    cart.Add(14);
    // 14 heads the priority list and displaces 31, although 31 was there first.
    EXPECT_EQ(cart.anchorChapterItem, 14u);
    // Products that are not chapter items leave it alone.
    cart.Add(19);
    EXPECT_EQ(cart.anchorChapterItem, 14u);
    // 31 is not the anchor any more, so its removal leaves 14 in place; removing 14 then finds no
    // chapter item left.
    cart.Remove(31);
    cart.Remove(14);
    EXPECT_EQ(cart.anchorChapterItem, STORE_NO_ITEM);
}

TEST_F(StoreCartTest, RemovingMovesTheLastLineIntoThePlace) {
    StoreTestSetAccount(1, 0);
    for (uint32_t id : {19u, 58u, 59u, 60u})
        cart.Add(id);
    Take();
    cart.Remove(58);
    EXPECT_EQ(Lines(), (Ids{19, 60, 59}));
    // A single message shows that the recheck after the removal found the remaining three lines
    // still valid.
    EXPECT_EQ(Take(), (Strings{"10:58"}));
}

// Products whose prerequisite left the cart go with it, each with its own
// broadcast, in the recheck order.
TEST_F(StoreCartTest, RemovingAPrerequisiteTakesItsDependantsOut) {
    cart.Add(7);   // a chapter: the bonus and the slots may follow
    cart.Add(17);
    cart.Add(19);
    cart.Add(54);
    cart.Add(50);  // needs group 2 or 54
    Take();
    cart.Remove(7);
    // 19 stays while 17 counts as a chapter product; 17 goes, then 19.
    EXPECT_EQ(Take(), (Strings{"10:7", "10:17", "10:19"}));
    // The order comes from three moves. 7, 17, 19, 54, 50 without 7 is 50, 17, 19, 54; without 17
    // it is 50, 54, 19; and 19 is then cut from the end.
    EXPECT_EQ(Lines(), (Ids{50, 54}));
    cart.Remove(54);
    // 54 was what kept 50 in the cart, so 50 follows in the same call.
    EXPECT_EQ(Take(), (Strings{"10:54", "10:50"}));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(StoreCartTest, ClearingAnAnchoredCartTurnsOnTheSecondSaleRule) {
    cart.Add(9);
    cart.Add(19);
    Take();
    cart.Clear();
    // One message per line in stored order, then -1 for the emptied cart.
    EXPECT_EQ(Take(), (Strings{"10:9", "10:19", "10:-1"}));
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(cart.anchorChapterItem, STORE_NO_ITEM);
    EXPECT_EQ(cart.discountMode, 2u);

    // A purchase that showed a third amount keeps the mode.
    StoreShopCart other;
    other.Init();
    GcPurchaseResult result{};
    // An amount of exactly 0 does not count; it must be above 0 to set promoApplied.
    result.floats[2] = 0;
    other.OnPurchaseResult(result);
    EXPECT_EQ(other.promoApplied, 0u);
    result.floats[2] = 1.5f;
    other.OnPurchaseResult(result);
    EXPECT_EQ(other.promoApplied, 1u);
    // 10 is a chapter item, so this cart has an anchor and its mode would turn to 2 if
    // promoApplied were not set.
    other.Add(10);
    other.Clear();
    EXPECT_EQ(other.discountMode, 0u);
    // Without an anchor the mode is left as it is.
    cart.discountMode = 1;
    // 19 is no chapter item, so there is no anchor. The mode was set to 1 beforehand because the
    // earlier Clear had left 2, which would have hidden a wrong write.
    cart.Add(19);
    cart.Clear();
    EXPECT_EQ(cart.discountMode, 1u);
}

TEST_F(StoreCartTest, SetQuantityStoresAtMostTheAllowance) {
    StoreTestSetAccount(1 | 2, 0, {{1, 6}});
    cart.Add(19);
    Take();
    cart.SetQuantity(19, 40);
    // The allowance for this account is 22, so 40 is cut to it.
    EXPECT_EQ(cart.GetQuantity(19), 22u);
    cart.SetQuantity(19, 3);
    EXPECT_EQ(cart.GetQuantity(19), 3u);
    cart.SetQuantity(19, 0xFFFFFFFFu);  // compared unsigned
    // The messages carry the stored quantity, not the requested one, so listeners can show it as
    // it is.
    EXPECT_EQ(Take(), (Strings{"11:19,22", "11:19,3", "11:19,22"}));
}

TEST_F(StoreCartTest, BuyNowIsBroadcastAndNamesItsCodeAndPrices) {
    cart.SetBuyNow(63);
    EXPECT_EQ(Take(), (Strings{"8:63"}));
    EXPECT_EQ(cart.GetBuyNow(), 63u);
    EXPECT_EQ(cart.GetBuyNowProductCode(), 40u);
    ASSERT_TRUE(cart.ApplyCatalogue(StoreTestMakeCatalogue(1, 0, {{40, {1, 2, 3, 4}}})));
    float alt[4];
    cart.GetBuyNowAltPrices1(alt);
    // The expected 5 and 3 differ from the charged prices 4 and 1 in the same columns, so reading
    // the wrong table would fail here.
    EXPECT_EQ(alt[3], 5.0f);
    cart.GetBuyNowAltPrices2(alt);
    EXPECT_EQ(alt[0], 3.0f);
}

TEST_F(StoreCartTest, ARegionChangeMovesLinesToTheirVariants) {
    // An empty cart still reports the switch done.
    cart.RefreshRegion();
    EXPECT_EQ(Take(), (Strings{"15"}));

    // Territory 2 with language 2 is region 3: chapter variants 2, 9, 33.
    GcApiTestSetAccountTerritory(2);
    TextSetLanguage(2);
    // One chapter variant, one product sold everywhere and one more regional product, so both
    // kinds of match are covered.
    for (uint32_t id : {7u, 19u, 37u})
        cart.Add(id);
    Take();
    ASSERT_EQ(cart.anchorChapterItem, 7u);
    cart.RefreshRegion();
    // 19 is reported as moving to itself, since its own row fits every region.
    EXPECT_EQ(Take(), (Strings{"14:7,9", "14:19,19", "14:37,39", "15"}));
    EXPECT_EQ(Lines(), (Ids{9, 19, 39}));
    EXPECT_EQ(cart.anchorChapterItem, 9u);
    // The first line is of the region already: nothing moves.
    cart.RefreshRegion();
    EXPECT_TRUE(Take().empty());

    // Every territory but 2 is region 1.
    GcApiTestSetAccountTerritory(0);
    cart.RefreshRegion();
    // Going back works the same way, because the first line, 9, now belongs to another region than
    // the current one.
    EXPECT_EQ(Lines(), (Ids{7, 19, 37}));
}

TEST_F(StoreCartTest, TheCatalogueFillsThePricesOfEveryVariant) {
    ASSERT_TRUE(cart.ApplyCatalogue(StoreTestMakeCatalogue(2, 3, {{2, {4.99f, 5, 6, 7}}, {3, {1, 1, 1, 1}}})));
    EXPECT_EQ(cart.currency, 2u);
    EXPECT_EQ(cart.discountMode, 3u);
    StorePriceRecord p{};
    // These six ids share code 2, so one catalogue entry must price them all.
    for (uint32_t id = 7; id <= 12; ++id) {
        StoreGetPrices(id, &p);
        EXPECT_EQ(p.price[0], 4.99f) << id;
        EXPECT_EQ(p.price[3], 7.0f) << id;
    }
    StoreGetHalfPrices(7, &p);
    EXPECT_EQ(p.price[1], 2.5f);
    EXPECT_EQ(StoreGetPrice(19, 2), 1.0f);
    // Id 20 has code 4, which the catalogue does not list, so its price is 0.
    EXPECT_EQ(StoreGetPrice(20, 2), 0.0f);
    EXPECT_EQ(StoreGetPrice(0, 0), 0.0f);

    // An empty catalogue succeeds and leaves every price 0.
    ASSERT_TRUE(cart.ApplyCatalogue(StoreTestMakeCatalogue(0, 0, {})));
    EXPECT_EQ(StoreGetPrice(7, 0), 0.0f);
}

TEST_F(StoreCartTest, AnOutOfRangeCatalogueChangesNothing) {
    ASSERT_TRUE(cart.ApplyCatalogue(StoreTestMakeCatalogue(1, 1, {{3, {2, 2, 2, 2}}})));
    const struct {
        uint32_t currency, discount, items;
    } bad[] = {{4, 0, 1}, {0, 4, 1}, {0, 0, 79}, {0xFFFFFFFF, 0, 0}};
    for (const auto &b : bad) {
        GcCatalogueResult r = StoreTestMakeCatalogue(b.currency, b.discount, {{3, {9, 9, 9, 9}}});
        // The count is set after the reply is built, so it can claim more entries than were filled
        // in.
        r.itemCount = b.items;
        EXPECT_FALSE(cart.ApplyCatalogue(r)) << b.currency << " " << b.discount << " " << b.items;
        EXPECT_EQ(cart.currency, 1u);
        EXPECT_EQ(cart.discountMode, 1u);
        // The price of 2 from the first catalogue survives; the refused ones carried 9.
        EXPECT_EQ(StoreGetPrice(19, 0), 2.0f);
    }
    // The most a catalogue may list.
    GcCatalogueResult full = StoreTestMakeCatalogue(0, 0, {});
    full.itemCount = NET_SHOP_ITEMS;
    EXPECT_TRUE(cart.ApplyCatalogue(full));
}

TEST_F(StoreCartTest, RegularPricesDependOnTheCurrency) {
    const struct {
        uint32_t currency;
        float price, was;
    } cases[] = {{0, 4.95f, 9.95f}, {1, 4.95f, 9.95f}, {0, 4.99f, 9.99f}, {1, 4.99f, 9.99f}, {1, 7.49f, 9.99f},
                 {2, 4.99f, 0},     {2, 4.49f, 8.99f}, {2, 6.74f, 8.99f}, {3, 2.99f, 5.99f}, {3, 4.49f, 5.99f},
                 {3, 6.74f, 0},     {0, 5.00f, 0},     {4, 4.99f, 0}};
    for (const auto &c : cases) {
        // Set directly, because ApplyCatalogue would refuse the currency 4 that one case uses to
        // reach the default branch.
        cart.currency = c.currency;
        EXPECT_EQ(cart.GetWasPrice(c.price), c.was) << c.currency << " " << c.price;
    }
}

TEST_F(StoreCartTest, ThePriceRecordShowsSalePrices) {
    ASSERT_TRUE(cart.ApplyCatalogue(StoreTestMakeCatalogue(1, 0, {{2, {4.99f, 4.99f, 4.49f, 2.99f}},
                                                                   {40, {20, 30, 40, 50}}})));
    StorePriceRecord p{};
    cart.GetPriceRecord(9, &p);
    EXPECT_EQ(p.currency, 1u);
    EXPECT_EQ(p.wasPrice, 0.0f);  // no sale
    // With this flag set, both 9 and 63 count as on sale.
    cart.SetPromoFlags(0x10);
    EXPECT_EQ(cart.TestPromoFlags(0x14), 0x10u);
    cart.GetPriceRecord(9, &p);
    // The regular price is looked up from the 4.99 charged in currency 1.
    EXPECT_EQ(p.wasPrice, 9.99f);
    cart.GetPriceRecord(63, &p);
    // For 63 the catalogue price of 30 becomes the regular price and the price itself is halved to
    // 15; no lookup takes part.
    EXPECT_EQ(p.wasPrice, 30.0f);
    EXPECT_EQ(p.price[1], 15.0f);
}

TEST_F(StoreCartTest, ThePricedProductsOfTheRegionAreOfferedAndTestsMayChooseOthers) {
    // Code 3 is the character slots (id 19, every region), code 1 a chapter
    // sold in six regional variants (ids 0-5); code 2 is left unpriced in
    // the catalogue's currency.
    const uint32_t region = ConstStoreGetRegion(0, 0);
    // The region is used below as an id, region - 1, so it must lie between 1 and 6 to name one of
    // the ids 0 to 5.
    ASSERT_GE(region, 1u);
    ASSERT_LE(region, 6u);
    ASSERT_TRUE(cart.ApplyCatalogue(StoreTestMakeCatalogue(1, 0, {{3, {0, 5, 0, 0}}, {1, {0, 9, 0, 0}},
                                                                  {2, {7, 0, 7, 7}}})));
    std::vector<uint32_t> offered;
    // Runs one past the last id, so the range check is covered too.
    for (uint32_t id = 0; id <= STORE_IDS; ++id)
        if (cart.IsOffered(id))
            offered.push_back(id);
    // Ids 7 to 12 have prices, but 0 in currency 1, and the other variants of code 1 belong to
    // other regions.
    EXPECT_EQ(offered, (std::vector<uint32_t>{region - 1, 19}));
    // An empty catalogue offers nothing.
    ASSERT_TRUE(cart.ApplyCatalogue(StoreTestMakeCatalogue(1, 0, {})));
    for (uint32_t id = 0; id <= STORE_IDS; ++id)
        EXPECT_FALSE(cart.IsOffered(id)) << id;
    bool chosen[STORE_IDS] = {};
    chosen[18] = true;
    StoreTestSetOffered(chosen);
    // The catalogue is empty at this point, so 18 is offered through the chosen table alone;
    // neither price nor region is asked.
    EXPECT_TRUE(cart.IsOffered(18));
    EXPECT_FALSE(cart.IsOffered(19));
    EXPECT_FALSE(cart.IsOffered(STORE_IDS));
    // The cart holds a pointer to the local array, so it must be released before the test returns.
    // The next check shows the real rules are back.
    StoreTestSetOffered(nullptr);
    EXPECT_FALSE(cart.IsOffered(18));
}

TEST_F(StoreCartTest, MissingLinesAreCallerErrors) {
    // In this style the child process runs the test again from the start, fixture included,
    // instead of carrying on from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is a regular expression, so the parentheses of the assert text are escaped.
    EXPECT_DEATH(cart.Remove(19), "index != \\(unsigned\\)-1");
    EXPECT_DEATH(cart.SetQuantity(19, 1), "index != \\(unsigned\\)-1");
}

}  // namespace
