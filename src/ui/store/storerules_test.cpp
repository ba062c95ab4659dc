#include "ui/store/storerules.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/frame/testsupport/frfixture.h"
#include "net/cli/gcapi.h"
#include "ui/store/storecart.h"
#include "ui/store/testsupport/storetestcart.h"

namespace {

constexpr uint64_t HIGH1 = 1ull << 32;
constexpr uint64_t HIGH2 = 2ull << 32;

class StoreRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cart broadcasts; a root frame must exist.
        recorder = std::make_unique<FrameTestRecorder>(std::initializer_list<uint32_t>{});
        cart.Init();
    }
    void TearDown() override {
        cart.items.Free();
        recorder.reset();
        StoreTestSetAccount(0, 0);
    }
    void Fill(const std::vector<uint32_t> &ids) {
        cart.items.Free();
        cart.anchorChapterItem = STORE_NO_ITEM;
        for (uint32_t id : ids)
            cart.Add(id);
    }

    StoreShopCart cart;
    std::unique_ptr<FrameTestRecorder> recorder;
};

struct RuleCase {
    const char *name;
    uint64_t flags1, flags2;
    std::vector<StoreTestItem> items;
    std::vector<uint32_t> cart;  // one unit per entry
    uint32_t id;
    uint32_t allowance;  // counting the cart
    uint32_t reason;
};

const RuleCase s_ruleCases[] = {
    {"slots: two chapters leave e = 1", 1 | 2, 0, {{1, 6}}, {}, 19, 22, 0},
    {"slots: 21 in the cart still fit", 1 | 2, 0, {{1, 6}}, std::vector<uint32_t>(21, 19), 19, 22, 0},
    {"slots: 22 in the cart reach the maximum", 1 | 2, 0, {{1, 6}}, std::vector<uint32_t>(22, 19), 19, 0, 1},
    {"slots: the bonus feature counts like a chapter", 1, 0x20000, {{1, 6}}, {}, 19, 22, 0},
    {"slots: a chapter in the cart, e = 0", 0, 0, {{1, 6}}, {14}, 19, 20, 0},
    {"slots: no chapter at all", 0, 0, {{1, 6}}, {}, 19, 0, 2},
    {"pieces 118: n = 6", 1, 0, {{119, 2}}, {}, 87, 2, 0},
    {"pieces 118: the whole set is owned", 1, 0, {{120, 1}}, {}, 87, 0, 1},
    {"pieces 118: the whole set is in the cart", 1, 0, {}, {89}, 87, 0, 1},
    {"pieces 119: n = 1 allows 2", 1, 0, {{118, 1}}, {}, 88, 2, 0},
    {"pieces 119: n = 3 allows 1", 1, 0, {{119, 1}}, {}, 88, 1, 0},
    {"pieces 119: n = 6 allows none", 1, 0, {{119, 2}}, {}, 88, 0, 1},
    {"pieces 120: nothing held", 1, 0, {}, {}, 89, 1, 0},
    {"pieces 120: a part in the cart", 1, 0, {}, {87}, 89, 0, 1},
    {"pack 63: one chapter owned", 1, 0, {}, {}, 63, 1, 0},
    {"pack 63: two chapters owned", 1 | 4, 0, {}, {}, 63, 0, 1},
    {"pack 63: group 2 in the cart", 0, 0, {}, {31}, 63, 0, 1},
    {"pack 63: group 4 in the cart", 0, 0, {}, {8}, 63, 0, 1},
    {"pack 63: group 8 in the cart", 0, 0, {}, {14}, 63, 0, 1},
    {"pack 67: the bonus alone does not block", 0, 0, {}, {17}, 67, 1, 0},
    {"skills 43: product 18 in the cart", 0, 0, {}, {18}, 43, 0, 1},
    {"skills 43: free", 0, 0, {}, {}, 43, 1, 0},
    {"skills 37: needs chapter 1", 0, 0, {}, {}, 37, 0, 3},
    {"skills 37: chapter 2 is not enough", 2, 0, {}, {}, 37, 0, 3},
    {"skills 37: chapter 1 owned", 1, 0, {}, {}, 37, 1, 0},
    {"skills 37: the feature is owned", 1, 0x80, {}, {}, 37, 0, 1},
    {"skills 31: the chapter is owned", 1, 0, {}, {}, 31, 0, 1},
    {"skills 31: a second unit", 0, 0, {}, {31}, 31, 0, 1},
    {"unlock 50: no prerequisite", 0, 0, {}, {}, 50, 0, 4},
    {"unlock 50: product 54 in the cart", 0, 0, {}, {54}, 50, 1, 0},
    {"unlock 50: group 2 in the cart", 0, 0, {}, {32}, 50, 1, 0},
    {"unlock 50: chapter 8 owned", 8, 0, {}, {}, 50, 1, 0},
    {"unlock 50: type 15 owned", 8, 0, {{15, 1}}, {}, 50, 0, 1},
    {"unlock 51: group 4 in the cart", 0, 0, {}, {10}, 51, 1, 0},
    {"unlock 52: chapter 0x20 owned", 0x20, 0, {}, {}, 52, 1, 0},
    {"unlock 53: high feature bit", 0, HIGH1, {}, {}, 53, 1, 0},
    {"unlock 53: the bonus in the cart", 0, 0, {}, {17}, 53, 1, 0},
    {"unlock 53: nothing", 0, 0, {}, {}, 53, 0, 4},
    {"unlock 49: any chapter", 1, 0, {}, {}, 49, 1, 0},
    {"unlock 49: no chapter", 0, 0, {}, {}, 49, 0, 4},
    {"unlock 49: a piece owned", 1, 0, {{17, 1}}, {}, 49, 0, 1},
    {"unlock 54: everything owned", 1, HIGH1, {{29, 1}, {30, 1}, {31, 1}, {32, 1}}, {}, 54, 0, 1},
    {"unlock 54: one piece missing", 1, 0, {{29, 1}, {30, 1}, {31, 1}}, {}, 54, 1, 0},
    {"bonus 17: needs a chapter", 0, 0, {}, {}, 17, 0, 2},
    {"bonus 17: a chapter in the cart", 0, 0, {}, {7}, 17, 1, 0},
    {"bonus 17: owned already", 1, 0x20000, {}, {}, 17, 0, 1},
    {"bonus 17: pack 67 in the cart", 1, 0, {}, {67}, 17, 0, 1},
    {"bonus 18: 17 in the cart", 0, 0, {}, {17}, 18, 0, 1},
    {"bonus 64: 17 in the cart", 0, 0, {}, {17}, 64, 0, 1},
    {"bonus 64: free", 0, 0, {}, {}, 64, 1, 0},
    {"bonus 65: group 4 in the cart", 0, 0, {}, {12}, 65, 0, 1},
    {"bag 57: a chapter owned", 1, 0, {}, {}, 57, 1, 0},
    {"bag 57: no chapter", 0, 0, {}, {}, 57, 0, 2},
    {"bag 57: the bonus in the cart", 1, 0, {}, {17}, 57, 0, 1},
    {"bag 57: owned", 1, 0, {{87, 1}}, {}, 57, 0, 1},
    {"feature 16: owned", 0, 0x10000, {}, {}, 16, 0, 1},
    {"feature 56: needs a chapter", 0, 0, {}, {}, 56, 0, 2},
    {"feature 56: chapter 4 owned", 4, 0, {}, {}, 56, 1, 0},
    {"feature 56: owned", 4, HIGH2, {}, {}, 56, 0, 1},
    {"chapter 9: owned", 2, 0, {}, {}, 9, 0, 1},
    {"chapter 8: a variant in the cart", 0, 0, {}, {7}, 8, 0, 1},
    {"chapter 14: free", 1 | 2, 0, {}, {}, 14, 1, 0},
    {"storage 58: room for 3", 1, 0, {{91, 2}}, {}, 58, 3, 0},
    {"storage 58: full", 1, 0, {{91, 2}}, {58, 58, 58}, 58, 0, 1},
    {"storage 58: no chapter", 0, 0, {}, {}, 58, 0, 2},
    {"set 98: free", 1, 0, {}, {}, 68, 1, 0},
    {"set 98: the full set owned", 1, 0, {{132, 1}}, {}, 68, 0, 1},
    {"set 98: the full set in the cart", 1, 0, {}, {99}, 68, 0, 1},
    {"set 98: its pair in the cart", 1, 0, {}, {70}, 68, 0, 1},
    {"set 98: no chapter", 0, 0, {}, {}, 68, 0, 2},
    {"set 101: after 99, 98 still free", 1, 0, {{99, 1}}, {}, 70, 1, 0},
    {"set 101: after 99 and 98", 1, 0, {{99, 1}, {98, 1}}, {}, 70, 0, 1},
    {"set 101: 99 and 98 in the cart", 1, 0, {}, {69, 68}, 70, 0, 1},
    {"set 104: a part in the cart", 1, 0, {}, {71}, 73, 0, 1},
    {"set 107: nothing", 1, 0, {}, {}, 76, 1, 0},
    {"set 110: after 108 and 109", 1, 0, {{108, 1}}, {78}, 79, 0, 1},
    {"set 117: two pieces", 1, 0, {{112, 1}}, {81}, 83, 0, 1},
    {"set 117: one piece", 1, 0, {{112, 1}}, {}, 83, 1, 0},
    {"set 123: a part owned", 1, 0, {{121, 1}}, {}, 92, 0, 1},
    {"set 126: nothing", 1, 0, {}, {}, 95, 1, 0},
    {"set 131: after 129 and 130", 1, 0, {{129, 1}, {130, 1}}, {}, 98, 0, 1},
    {"set 132: a part in the cart", 1, 0, {}, {68}, 99, 0, 1},
    {"set 132: n = 6", 1, 0, {{101, 1}, {110, 1}, {131, 1}}, {}, 99, 0, 1},
    {"set 132: n = 5", 1, 0, {{101, 1}, {110, 1}, {98, 1}}, {}, 99, 1, 0},
    {"no grant row: 20", 1, 0, {}, {}, 20, 0, 1},
    {"no grant row: 84", 1, 0, {}, {}, 84, 0, 1},
};

TEST_F(StoreRulesTest, AllowancesAndRefusals) {
    for (const RuleCase &c : s_ruleCases) {
        SCOPED_TRACE(c.name);
        StoreTestSetAccount(c.flags1, c.flags2, {});
        std::vector<uint32_t> packed;
        for (const StoreTestItem &item : c.items)
            packed.push_back(item.type | item.count << 16);
        GcApiTestSetAccountItems(packed.data(), uint32_t(packed.size()));
        Fill(c.cart);
        EXPECT_EQ(cart.GetAllowance(c.id, true), c.allowance);
        EXPECT_EQ(cart.Validate(c.id), c.reason);
    }
}

// Without counting the cart the allowance is the cap of SetQuantity.
TEST_F(StoreRulesTest, TheCapIgnoresTheCartsOwnUnits) {
    StoreTestSetAccount(1, 0, {{91, 2}});
    Fill({58, 58, 58});
    EXPECT_EQ(cart.GetAllowance(58, true), 0u);
    EXPECT_EQ(cart.GetAllowance(58, false), 3u);
    // A chapter item's own line counts as its group in the cart.
    Fill({31});
    EXPECT_EQ(cart.GetAllowance(31, false), 0u);
}

TEST_F(StoreRulesTest, AFullCartRefusesEveryProduct) {
    StoreTestSetAccount(1, 0);
    for (uint32_t i = 0; i < STORE_CART_MAX_UNITS - 1; ++i)
        cart.Add(19);
    EXPECT_EQ(cart.Validate(58), STORE_REFUSE_NONE);
    cart.Add(58);
    for (uint32_t id = 0; id < STORE_IDS; ++id)
        EXPECT_EQ(cart.Validate(id), STORE_REFUSE_CART_FULL) << id;
}

TEST_F(StoreRulesTest, ProductGroups) {
    const struct {
        uint32_t id;
        bool g2, g4, g8, g10;
    } cases[] = {{31, 1, 0, 0, 0}, {18, 1, 0, 0, 1}, {9, 0, 1, 0, 0}, {65, 0, 1, 0, 1}, {14, 0, 0, 1, 0},
                 {66, 0, 0, 1, 1}, {63, 1, 1, 1, 0}, {67, 1, 1, 1, 1}, {17, 0, 0, 0, 1}, {19, 0, 0, 0, 0}};
    for (const auto &c : cases) {
        Fill({c.id});
        EXPECT_EQ(cart.ContainsGroup(STORE_GROUP_1), c.g2) << c.id;
        EXPECT_EQ(cart.ContainsGroup(STORE_GROUP_2), c.g4) << c.id;
        EXPECT_EQ(cart.ContainsGroup(STORE_GROUP_4), c.g8) << c.id;
        EXPECT_EQ(cart.ContainsGroup(STORE_GROUP_BONUS), c.g10) << c.id;
        EXPECT_EQ(cart.ContainsGroup(STORE_GROUP_ALL), c.g2 || c.g4 || c.g8 || c.g10) << c.id;
    }
    Fill({});
    EXPECT_FALSE(cart.ContainsGroup(STORE_GROUP_ALL));
}

TEST_F(StoreRulesTest, SalePrices) {
    const struct {
        uint32_t promo, discountMode;
        std::vector<uint32_t> cart;
        uint32_t id;
        bool strict, onSale;
    } cases[] = {
        // The first chapter item other than the anchor decides.
        {4, 0, {14, 9}, 9, true, true},
        {4, 0, {14, 9}, 14, true, false},
        {4, 0, {14, 9}, 7, true, false},
        {4, 0, {9}, 9, true, false},
        {4, 0, {9}, 7, true, true},
        {4, 0, {}, 7, true, false},
        {4, 0, {}, 31, true, false},
        {4, 0, {}, 7, false, true},
        {4, 2, {}, 7, true, true},
        {4, 2, {}, 36, true, true},
        {4, 2, {14, 9}, 14, true, true},
        {4, 2, {14, 9}, 9, true, false},
        {0x10, 0, {14}, 14, true, true},
        {0, 0, {}, 7, false, false},
        {0x10, 0, {}, 17, true, true},
        {0x10, 0, {}, 63, false, true},
        {4, 0, {}, 17, false, false},
        {0x2000, 0, {}, 19, false, true},
        {0x2000, 0, {}, 61, false, true},
        {8, 0, {}, 61, false, true},
        {0x800, 0, {}, 49, false, true},
        {0x800, 0, {}, 87, false, true},
        {0x800, 0, {}, 54, false, false},
        {0x1000, 0, {}, 98, false, true},
        {0x1000, 0, {}, 71, false, false},
        {0xFFFFFFFF, 0, {}, 0, false, false},
    };
    for (const auto &c : cases) {
        Fill(c.cart);
        cart.promoFlags = c.promo;
        cart.discountMode = c.discountMode;
        EXPECT_EQ(cart.IsOnSale(c.id, c.strict), c.onSale)
            << c.id << " promo " << c.promo << " mode " << c.discountMode << " strict " << c.strict;
    }
}

TEST(StoreGrants, RowsAreKeyedByStoreId) {
    uint32_t rows = 0;
    for (uint32_t id = 0; id < 100; ++id) {
        const StoreGrant *g = StoreGetGrant(id);
        const bool none = (id >= 20 && id <= 26) || id == 30 || (id >= 84 && id <= 86);
        EXPECT_EQ(g == nullptr, none) << id;
        if (g) {
            EXPECT_EQ(g->storeId, id);
            ++rows;
        }
    }
    EXPECT_EQ(rows, STORE_GRANTS);
    EXPECT_EQ(StoreGetGrant(19)->itemType, 1u);
    EXPECT_EQ(StoreGetGrant(67)->chapters, 7u);
    EXPECT_EQ(StoreGetGrant(56)->featureMask, HIGH2);
}

}  // namespace
