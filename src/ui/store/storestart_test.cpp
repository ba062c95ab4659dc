/*
 * Checks the store's welcome page at two levels. The banner and strip rules are plain lookups from
 * flags and are tested with value tables, while the page itself is created under a test host and
 * read back through its child codes. A page test sets offers or account first, then opens the page
 * with its promotion flags, and then looks at tile lists, rectangles or the messages the host has
 * heard. Tests that compare rectangles call Update before reading them. Account and offers are
 * state outside the fixture, so set-up and tear-down both reset the account and tear-down
 * withdraws the offers.
 */
#include "ui/store/storestart.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frrect.h"
#include "engine/text/textapi.h"
#include "net/cli/gcapi.h"
#include "ui/store/storeart.h"
#include "ui/store/storeconst.h"
#include "ui/store/storeitemlist.h"
#include "ui/store/storemsg.h"
#include "ui/store/testsupport/storetestcart.h"
#include "ui/store/testsupport/storetesthost.h"
#include "ui/store/testsupport/storetestoffer.h"

namespace {

using Heard = std::vector<std::pair<uint32_t, uint32_t>>;
using Ids = std::vector<uint32_t>;

// Builds corner coordinates from position and size, so x1 and y1 are the far edges and
// neighbouring frames can be compared directly.
FrameRect RectOf(FrameId frame) {
    FramePoint at{};
    FrameSize size{};
    FrameGetPlacement(frame, &at, &size, nullptr, nullptr);
    return {at.x, at.y, at.x + size.w, at.y + size.h};
}

// Walks the list by code: the first call asks for the first item, each later one for the item
// after the code just returned. A zero item ends the walk, so an empty list gives an empty vector.
// For the strips the codes are the product ids.
Ids Items(FrameId list) {
    Ids out;
    FrameId item = 0;
    int32_t code = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
        // The code has to be stored before the next call, which writes the following item's code
        // into the same variable.
        out.push_back(uint32_t(code));
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &item, &code);
    }
    return out;
}

// Kind and product are separate answers, so both are checked for the same input. Flags 0 and 0x400
// both give kind 12, yet the first promotes nothing (100) and the second promotes product 87.
TEST(StoreBannerRules, KindAndPromotedProductFollowTheFirstRuleThatHolds) {
    struct Case {
        uint32_t promoFlags;
        uint32_t featureBits;
        uint32_t kind;
        uint32_t product;  // 100: the click does nothing
    };
    // Feature bits can change the product and leave the kind alone: 0x100 gives kind 10 with
    // product 17, but with feature bit 0x20000 the kind stays 10 and the product becomes 100.
    // Adding flag 0x80 to that pair moves both, to 9 and 79.
    for (const Case &c : {
             Case{0, 0, 12, 100},
             Case{0x4, 0, 1, 100},
             Case{0x4 | 0x20, 0, 1, 73},  // kind and product tables test in their own orders
             Case{0x8, 0, 4, 61},
             Case{0x40, 0, 8, 76},
             Case{0x40000, 0, 20, 95},
             Case{0x100, 0, 10, 17},
             Case{0x100, 0x20000, 10, 100},
             Case{0x100 | 0x80, 0x20000, 9, 79},
             Case{0x80000, 0, 21, 98},
             Case{0x200, 0, 11, 83},
             Case{0x400, 0, 12, 87},
             Case{0x4000, 0, 16, 100},
             Case{0x8000, 0, 17, 100},
             Case{0x10000, 0, 18, 100},
             Case{0x20000, 0, 19, 92},
         }) {
        EXPECT_EQ(StoreBannerKind(c.promoFlags, c.featureBits), c.kind) << std::hex << c.promoFlags;
        EXPECT_EQ(StoreBannerProduct(c.promoFlags, c.featureBits), c.product) << std::hex << c.promoFlags;
    }
}

TEST(StoreBannerRules, TheSecondStripFollowsThePromotionFlags) {
    struct Case {
        uint32_t promoFlags;
        Ids ids;
    };
    // The case with 0x800 and 0x1000 together fixes their priority: it must give the row starting
    // at 87, not the row starting at 70 that 0x1000 gives alone.
    for (const Case &c : {Case{0, {61, 58, 49, 87, 89, 19}}, Case{0x800 | 0x1000, {87, 49, 50, 51, 52, 53}},
                          Case{0x1000, {70, 79, 98, 100, 100, 100}}, Case{0x2000, {19, 61, 87, 89, 58, 49}},
                          Case{0x4000, {59, 58, 87, 89, 61, 19}}, Case{0x10000, {19, 87, 88, 89, 61, 58}}}) {
        const uint32_t *ids = StoreStartPromoIds(c.promoFlags);
        // The result is a bare pointer without a length, so every row must hold six entries, with
        // short ones filled up with 100.
        EXPECT_EQ(Ids(ids, ids + 6), c.ids) << std::hex << c.promoFlags;
    }
}

// Fixture that opens the page under a host which records the store messages sent to it. Nothing is
// offered until a test calls OfferAll.
class StoreStartTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // Earlier catalogues leave their prices: none is offered but what a test offers.
        StoreTestClearPrices();
        StoreTestHostCreate(parent, &host);
        StoreTestSetAccount(0, 0);
    }
    void TearDown() override {
        // OfferAll hands over a pointer to this fixture's own array, so it is replaced by null
        // before the fixture goes away.
        StoreTestSetOffered(nullptr);
        CtlTest::TearDown();
        StoreFileFreeAll();
        StoreTestSetAccount(0, 0);
    }
    void OfferAll() {
        std::fill(std::begin(offered), std::end(offered), true);
        StoreTestSetOffered(offered);
    }
    // The flags go into the host's cart before the page is made, so that they are in place while
    // it is being created.
    FrameId Open(uint32_t promoFlags) {
        host.cart.promoFlags = promoFlags;
        return Make(StoreStartProc, 0, {0, 0, 1024, 700});
    }
    // The page's child 2 is a view, and the panels are children of the view's inner page, coded by
    // index. Inside a panel, child 0 is the header and child 1 the strip.
    static FrameId Panel(FrameId page, int32_t index) {
        return FrameGetChild(CtlViewGetPage(FrameGetChild(page, 2)), index);
    }
    static Ids Strip(FrameId page, int32_t index) { return Items(FrameGetChild(Panel(page, index), 1)); }

    StoreTestHost host;
    bool offered[STORE_IDS] = {};
};

TEST_F(StoreStartTest, WithoutOffersShowsTitleNoteBannerAndEmptyPanels) {
    const FrameId page = Open(0);
    Update();
    for (int32_t code : {0, 1, 2, 4})
        EXPECT_NE(FrameGetChild(page, code), 0) << code;
    EXPECT_FALSE(FrameIsShown(FrameGetChild(FrameGetChild(page, 1), 0)));  // the note's text
    for (int32_t panel : {0, 1}) {
        ASSERT_NE(Panel(page, panel), 0);
        EXPECT_NE(FrameGetChild(Panel(page, panel), 0), 0);
        // Flags 0 still name six products for the second strip; it stays empty because none of
        // them is offered.
        EXPECT_TRUE(Strip(page, panel).empty());
    }
}

TEST_F(StoreStartTest, StripsHoldOfferedProductsOfTheRegionInTableOrder) {
    OfferAll();
    const FrameId page = Open(0x1000);
    // Three tiles and three empty places.
    EXPECT_EQ(Strip(page, 1), (Ids{70, 79, 98}));
    // Tiles are found by product id, since the id is also the tile's child code.
    const FrameId tile = FrameGetChild(FrameGetChild(Panel(page, 1), 1), 70);
    EXPECT_TRUE(FrameTestStyles(tile, STORE_TILE_STYLE_COMPACT));
    EXPECT_FALSE(FrameTestStyles(tile, STORE_TILE_STYLE_TALL));

    // Products sold in regional variants: only the current region's.
    const uint32_t region = ConstStoreGetRegion(GcApiGetAccountTerritory(), TextGetLanguage());
    const Ids first = Strip(page, 0);
    // Ids 0 to 5 carry a region in their records. Each must be listed exactly when its region is
    // the current one, so a missing variant fails as well as a foreign one.
    for (uint32_t id = 0; id <= 5; ++id) {
        const bool listed = std::find(first.begin(), first.end(), id) != first.end();
        EXPECT_EQ(listed, StoreRecordRegion(ConstStoreGet(id)) == region) << id;
    }
    EXPECT_EQ(first.front(), 67u);
    EXPECT_EQ(first.back(), 18u);
    const FrameId tall = FrameGetChild(FrameGetChild(Panel(page, 0), 1), 67);
    EXPECT_TRUE(FrameTestStyles(tall, STORE_TILE_STYLE_TALL | STORE_TILE_STYLE_COMPACT));
}

TEST_F(StoreStartTest, StripTilesStandSideBySide) {
    OfferAll();
    const FrameId page = Open(0);
    Update();
    const FrameId strip = FrameGetChild(Panel(page, 1), 1);
    float x = 0, tallest = 0;
    // x carries the right edge of the previous tile: the first tile must start at 0 and each later
    // one exactly where the last ended, without a gap.
    for (uint32_t id : Items(strip)) {
        const FrameRect r = RectOf(FrameGetChild(strip, int32_t(id)));
        EXPECT_FLOAT_EQ(r.x0, x) << id;
        EXPECT_FLOAT_EQ(r.y0, 0) << id;
        x = r.x1;
        tallest = std::max(tallest, r.y1 - r.y0);
    }
    // The bounds are far larger than the strip, so the answer shows its own extent: the summed
    // tile widths and the tallest tile.
    const FrameSize measured = FrameGetPreferredSize(strip, 100000, 100000);
    EXPECT_FLOAT_EQ(measured.w, x);
    EXPECT_FLOAT_EQ(measured.h, tallest);
}

// The category message must come before the product selection, and a banner that promotes nothing
// must send neither.
TEST_F(StoreStartTest, BannerClickOpensThePromotedProduct) {
    struct Case {
        uint32_t promoFlags;
        uint64_t featureBits;
        Heard heard;
    };
    for (const Case &c :
         {Case{0, 0, {}},
          Case{0x100 | 0x80, 0x20000,
               {{STORE_MSG_SHOW_CATEGORY, StoreRecordCategory(ConstStoreGet(79))}, {STORE_MSG_SELECT_PRODUCT, 79}}},
          Case{0x20, 0,
               {{STORE_MSG_SHOW_CATEGORY, StoreRecordCategory(ConstStoreGet(73))}, {STORE_MSG_SELECT_PRODUCT, 73}}}}) {
        StoreTestSetAccount(0, c.featureBits);
        host.heard.clear();
        const FrameId page = Open(c.promoFlags);
        const FrameId banner = FrameGetChild(page, 0);
        Mouse(banner, FRAME_MSG_MOUSE_DOWN, 1, {5, 5}, banner);
        // The call with 1 must stay silent; only the following call with 0 sends the messages.
        EXPECT_TRUE(host.heard.empty());
        Mouse(banner, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, banner);
        EXPECT_EQ(host.heard, c.heard) << std::hex << c.promoFlags;
        FrameDestroy(page);
    }
}

TEST_F(StoreStartTest, PanelHeadingsOpenTheirCategory) {
    const FrameId page = Open(0);
    for (int32_t panel : {1, 0}) {
        const FrameId header = FrameGetChild(Panel(page, panel), 0);
        Mouse(header, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, header);
    }
    // A notification from the header's own child 0 must have the same effect as a click on the
    // header, which gives the third message, category 1 again.
    FrameNotifyParent(FrameGetChild(FrameGetChild(Panel(page, 1), 0), 0), 7, 0, 0);
    EXPECT_EQ(host.heard,
              (Heard{{STORE_MSG_SHOW_CATEGORY, 1}, {STORE_MSG_SHOW_CATEGORY, 0}, {STORE_MSG_SHOW_CATEGORY, 1}}));
}

TEST_F(StoreStartTest, BannerPictureIsCentredOnTheScreenWithSideFills) {
    const FrameId page = Open(0x4000);  // kind 16: title, gold body
    Update();
    FrameSize root{};
    FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
    const FrameId banner = FrameGetChild(page, 0);
    const FrameRect picture = RectOf(FrameGetChild(banner, 0));
    // The picture is centred on the root frame's width, not on the 1024 wide page. With a root
    // 1280 wide, x0 would be 128 and the right fill would start at 1152.
    const float x0 = (root.w - 1024) / 2;
    EXPECT_FLOAT_EQ(picture.x0, x0);
    EXPECT_FLOAT_EQ(picture.y0, 0);
    EXPECT_FLOAT_EQ(picture.y1 - picture.y0, 256);
    const FrameRect right = RectOf(FrameGetChild(banner, 3));
    EXPECT_FLOAT_EQ(right.x0, x0 + 1024);
    EXPECT_FLOAT_EQ(right.y1 - right.y0, 256);
    // The banner asks for the full root width even when offered only 100, which leaves room for
    // the fills beside the picture.
    EXPECT_EQ(FrameGetPreferredSize(banner, 100, 100).w, root.w);

    // Kind 16: text 0.4 of the picture wide, right edge 0.425 of it from the right.
    const FrameRect body = RectOf(FrameGetChild(banner, 5));
    // In numbers, the body is 409.6 wide and starts 435.2 in from the picture's right side, so it
    // ends 25.6 short of that side. Its upper edge lies at 120.32.
    EXPECT_NEAR(body.x1 - body.x0, 0.4f * 1024, 0.01f);
    EXPECT_NEAR(body.x0, x0 + 1024 - 0.425f * 1024, 0.01f);
    EXPECT_NEAR(body.y1, 0.47f * 256, 0.01f);
    EXPECT_NE(FrameGetChild(banner, 4), 0);

    // Kind 12 has no title.
    const FrameId plain = Open(0);
    EXPECT_EQ(FrameGetChild(FrameGetChild(plain, 0), 4), 0);
}

TEST_F(StoreStartTest, PageStacksTitleNoteBannerAndView) {
    const FrameId page = Open(0);
    Update();
    const FrameRect title = RectOf(FrameGetChild(page, 4));
    const FrameRect note = RectOf(FrameGetChild(page, 1));
    const FrameRect banner = RectOf(FrameGetChild(page, 0));
    const FrameRect view = RectOf(FrameGetChild(page, 2));
    // y grows upwards, so the frame higher on the page has the larger values: title, note, banner,
    // then the view down to 0. The 0.01 allows for rounding.
    EXPECT_LE(note.y1, title.y0 + 0.01f);
    EXPECT_FLOAT_EQ(note.x1 - note.x0, 1024);
    EXPECT_LE(banner.y1, note.y0 + 0.01f);
    // The view reaches 3 units above the banner's lower edge, so the two overlap by that much
    // instead of just touching.
    EXPECT_FLOAT_EQ(view.y1, banner.y0 + 3);
    EXPECT_FLOAT_EQ(view.y0, 0);
}

}  // namespace
