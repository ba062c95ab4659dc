/*
 * Exercises the sliding product list, its heading and single tiles in a live frame tree, observing
 * them through messages, child codes, placements and drawn quads. List tests usually offer some
 * store ids, create the list, broadcast a category and then render many small steps, because a new
 * category is filled in only once the list has slid out. Tile tests create tiles directly and
 * stand in for the file loader by broadcasting that an art file is ready. The fixture owns the
 * table of offered ids and a host that records what a pressed tile announces.
 */
#include "ui/store/storeitemlist.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "engine/controls/ctldef.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/controls/testsupport/ctlfixture.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frrect.h"
#include "ui/store/storeart.h"
#include "ui/store/storeconst.h"
#include "ui/store/storemsg.h"
#include "ui/store/testsupport/storetesthost.h"
#include "ui/store/testsupport/storetestoffer.h"

namespace {

using Heard = std::vector<std::pair<uint32_t, uint32_t>>;

// Placement of a child in its parent's client space.
FrameRect RectOf(FrameId frame) {
    // The y axis points up throughout these tests, so y1 is the upper edge and y0 the lower one.
    FramePoint at{};
    FrameSize size{};
    FrameGetPlacement(frame, &at, &size, nullptr, nullptr);
    return {at.x, at.y, at.x + size.w, at.y + size.h};
}

// Walks the list in its sorted order and returns the item codes, which are store ids for tiles.
// Each code found is the starting point for the next AFTER query; the walk ends when no item comes
// back, so an empty list gives an empty vector.
std::vector<uint32_t> Items(FrameId list) {
    std::vector<uint32_t> out;
    FrameId item = 0;
    int32_t code = 0;
    CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
        out.push_back(uint32_t(code));
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &item, &code);
    }
    return out;
}

// The number itself is packed into the message argument; no pointer to it is passed, so handlers
// must read it as a value.
void Broadcast(uint32_t msgId, uint32_t value) {
    FrameBroadcastMsg(msgId, FrameMsgFromValue(int32_t(value)), nullptr);
}

class StoreItemListTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // Earlier catalogues leave their prices: none is offered but what a test offers.
        StoreTestClearPrices();
        StoreTestHostCreate(parent, &host);
    }
    // The offered table is a member of the fixture, so it is withdrawn before the fixture goes
    // away.
    void TearDown() override {
        StoreTestSetOffered(nullptr);
        CtlTest::TearDown();
        StoreFileFreeAll();
    }
    // Replaces the previous offer rather than adding to it. Ids index the table directly and must
    // be below STORE_IDS.
    void Offer(std::initializer_list<uint32_t> ids) {
        std::fill(std::begin(offered), std::end(offered), false);
        for (uint32_t id : ids)
            offered[id] = true;
        StoreTestSetOffered(offered);
    }
    // Hands the list a slice of elapsed time directly, so the slide advances without waiting for a
    // real clock.
    static void Step(FrameId list, float seconds) {
        const FrameMsgRenderBegin r{seconds};
        Send(list, FRAME_MSG_RENDER_BEGIN, &r);
    }
    // Renders until the list has slid out and back in.
    static void Settle(FrameId list) {
        // 200 steps of 0.02 make 4 seconds of list time, meant to cover both halves of the slide.
        for (int i = 0; i < 200; ++i)
            Step(list, 0.02f);
    }
    static StoreItemListView View(FrameId list) {
        StoreItemListView v{};
        EXPECT_TRUE(StoreItemListGetView(list, &v));
        return v;
    }
    // Child 0 of the list is a scrolling view; the tiles are children of that view's page, not of
    // the list.
    static FrameId Page(FrameId list) { return CtlViewGetPage(FrameGetChild(list, 0)); }
    // A tile's child code is its store id, so an id that is not listed gives 0.
    static FrameId Tile(FrameId list, uint32_t id) { return FrameGetChild(Page(list), int32_t(id)); }

    StoreTestHost host;
    bool offered[STORE_IDS] = {};
};

TEST_F(StoreItemListTest, EqualKeysStandBeforeLargerKeys) {
    const FrameId list = Make(CtlFrameListProc, 0, {0, 0, 400, 400});
    CtlFrameListSetSortFunc(list, StoreItemListSort);
    // 63 has the larger key but is added first, so it can only end up last if the sort function
    // moves it.
    for (uint32_t id : {63u, 73u, 70u})
        CtlFrameListAddItem(list, 0, int32_t(id), StoreItemTileProc, id);
    const std::vector<uint32_t> order = Items(list);
    ASSERT_EQ(order.size(), 3u);
    // Only the last place is checked: 70 and 73 share key 0, and their order between themselves is
    // left open.
    EXPECT_EQ(order.back(), 63u);
    EXPECT_EQ(StoreDisplayKey(70), 0u);
    EXPECT_EQ(StoreDisplayKey(73), 0u);
    EXPECT_EQ(StoreDisplayKey(63), 1u);
    EXPECT_EQ(StoreDisplayKey(STORE_IDS), 0xFFFFFFFFu);
}

TEST_F(StoreItemListTest, FillsTheLastCategoryShownOnceSlidOutInDisplayOrder) {
    Offer({62, 19, 73, 70, 0, 18});
    const FrameId list = Make(StoreItemListProc, 0, {0, 0, 800, 600});
    Settle(list);
    EXPECT_TRUE(Items(Page(list)).empty());  // no category yet
    EXPECT_FLOAT_EQ(View(list).target, 1);

    Broadcast(STORE_MSG_CATEGORY_SHOWN, 0);
    // The target drops to 0 as soon as the category is announced, before any rendering; the tiles
    // are exchanged later.
    EXPECT_EQ(View(list).target, 0);
    Step(list, 0.02f);
    // Category 1 replaces category 0 while the list is still sliding out, so the fill must use the
    // latest choice and not the one that started the slide.
    Broadcast(STORE_MSG_CATEGORY_SHOWN, 1);  // before the list is out
    Settle(list);
    const StoreItemListView v = View(list);
    EXPECT_EQ(v.category, 1u);
    EXPECT_FLOAT_EQ(v.target, 1);
    // Keys 0, 0, 10, 61; products of category 0 (0, 18) are not listed.
    const std::vector<uint32_t> tiles = Items(Page(list));
    ASSERT_EQ(tiles.size(), 4u);
    // The first two tiles tie at key 0, so only the tail is compared: 19 with key 10, then 62 with
    // key 61.
    EXPECT_EQ(std::vector<uint32_t>(tiles.begin() + 2, tiles.end()), (std::vector<uint32_t>{19, 62}));

    // The same category again neither slides nor refills.
    Broadcast(STORE_MSG_CATEGORY_SHOWN, 1);
    // A fresh slide would have set the target to 0 at once, as it did above, so 1 here means none
    // was started.
    EXPECT_FLOAT_EQ(View(list).target, 1);
}

TEST_F(StoreItemListTest, HangsOneScreenBelowItsPlaceWhileOut) {
    const FrameId list = Make(StoreItemListProc, 0, {0, 0, 800, 600});
    Settle(list);
    Broadcast(STORE_MSG_CATEGORY_SHOWN, 0);
    Step(list, 0.01f);
    Update();
    FrameSize root{};
    FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
    const float current = View(list).current;
    const FrameRect r = RectOf(FrameGetChild(list, 0));
    EXPECT_FLOAT_EQ(r.x0, 10);
    // At current 1 the view stands at 0, and at current 0 it hangs a full screen lower. With a
    // root 600 high and current 0.75, y0 is 450 - 600 = -150.
    EXPECT_FLOAT_EQ(r.y0, root.h * current - root.h);
    Settle(list);
    Update();
    // The slide may stop just short of 1; the tolerance accepts a shortfall of up to 0.01 of the
    // screen height.
    EXPECT_NEAR(RectOf(FrameGetChild(list, 0)).y0, 0, root.h * 0.01f);
}

TEST_F(StoreItemListTest, WithoutOffersShowsOnlyItsHeading) {
    const FrameId list = Make(StoreItemListProc, 0, {0, 0, 800, 600});
    Broadcast(STORE_MSG_CATEGORY_SHOWN, 0);
    Settle(list);
    EXPECT_TRUE(Items(Page(list)).empty());
    const FrameId header = CtlViewGetHeader(FrameGetChild(list, 0));
    // Asserted rather than expected, since the checks below look up children of this frame.
    ASSERT_NE(header, 0);
    EXPECT_NE(FrameGetChild(header, 0), 0);
    EXPECT_NE(FrameGetChild(header, 1), 0);
}

TEST_F(StoreItemListTest, AnUnknownCategoryIsLoggedAndListsNothing) {
    Offer({70});
    const FrameId list = Make(StoreItemListProc, 0, {0, 0, 800, 600});
    Broadcast(STORE_MSG_CATEGORY_SHOWN, 7);
    Settle(list);
    // The number is kept as announced even though no product matches it.
    EXPECT_EQ(View(list).category, 7u);
    EXPECT_TRUE(Items(Page(list)).empty());
}

TEST_F(StoreItemListTest, RefilledTilesMarkTheSelectedProduct) {
    Offer({70, 73});
    const FrameId list = Make(StoreItemListProc, 0, {0, 0, 800, 600});
    // The product is selected before any tile exists, so the list has to remember it and mark the
    // tile when it fills.
    Broadcast(STORE_MSG_SELECT_PRODUCT, 73);
    Broadcast(STORE_MSG_CATEGORY_SHOWN, 1);
    Settle(list);
    EXPECT_EQ(View(list).selectedItem, 73u);
    // Child 2 of a tile is the selection marker, which exists only while the tile is selected.
    EXPECT_EQ(FrameGetChild(Tile(list, 70), 2), 0);
    EXPECT_NE(FrameGetChild(Tile(list, 73), 2), 0);
    // A cart change refills in place.
    Broadcast(STORE_MSG_ITEM_ADDED, 70);
    // No time is rendered after the broadcast, so the refill cannot depend on a slide. A count of
    // 2 also shows that the old tiles were replaced, not added to.
    EXPECT_EQ(Items(Page(list)).size(), 2u);
}

TEST_F(StoreItemListTest, FullTilesMoveTheMarkerAndCompactTilesIgnoreIt) {
    const FrameId full = Make(StoreItemTileProc, 0, {0, 0, 300, 200}, 70);
    const FrameId compact = Make(StoreItemTileProc, STORE_TILE_STYLE_COMPACT, {0, 0, 300, 200}, 70, 1);
    EXPECT_NE(FrameGetChild(full, 3), 0);     // category icon
    EXPECT_EQ(FrameGetChild(compact, 3), 0);
    for (FrameId t : {full, compact})
        EXPECT_EQ(CtlSendMsgGetWord(t, STORE_TILE_MSG_GET_ID), 70u);

    CtlSendMsgValue(full, STORE_TILE_MSG_SELECT, 70);
    CtlSendMsgValue(compact, STORE_TILE_MSG_SELECT, 70);
    EXPECT_NE(FrameGetChild(full, 2), 0);
    EXPECT_EQ(FrameGetChild(compact, 2), 0);
    // A tile follows the store-wide selection too: choosing 73 takes the marker from the tile of
    // 70.
    Broadcast(STORE_MSG_SELECT_PRODUCT, 73);
    EXPECT_EQ(FrameGetChild(full, 2), 0);
}

TEST_F(StoreItemListTest, APressSelectsTheProductsCategoryThenTheProduct) {
    // The tile's picture file never arrives: it still answers presses.
    const FrameId tile = Make(StoreItemTileProc, 0, {0, 0, 300, 200}, 70);
    // Width 0 is how a picture without its file measures.
    EXPECT_EQ(FrameGetPreferredSize(FrameGetChild(tile, 0), 1000, 128).w, 0);
    Mouse(tile, FRAME_MSG_MOUSE_DOWN, 1, {5, 5}, tile);
    EXPECT_TRUE(host.heard.empty());
    Mouse(tile, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, tile);
    // The order matters: the category is announced before the product, so listeners can switch
    // category first.
    EXPECT_EQ(host.heard, (Heard{{STORE_MSG_SHOW_CATEGORY, StoreRecordCategory(ConstStoreGet(70))},
                                 {STORE_MSG_SELECT_PRODUCT, 70}}));
}

TEST_F(StoreItemListTest, PicturesShowTheirProductsPartOfTheArt) {
    struct Case {
        uint32_t storeId;
        // The narrow cases show 185 of 256 units of width: 128 * 185 / 256 = 92.5.
        float width;  // at the picture height 128
    };
    // 0: layout 0; 1 and 3: layouts 1 and 3; 37: regional skill pack; 54, 56 by id.
    for (const Case &c : {Case{0, 128}, Case{1, 128 * 185 / 256.0f}, Case{3, 128 * 185 / 256.0f},
                          Case{40, 128 * 185 / 256.0f}, Case{54, 128}, Case{56, 128}, Case{2, 128}}) {
        const FrameId tile = Make(StoreItemTileProc, 0, {0, 0, 300, 200}, c.storeId, int32_t(c.storeId));
        // One past the product's own art id is enough to name a different file.
        const uint32_t other = StoreRecordArt(ConstStoreGet(c.storeId), 0) + 1;
        Broadcast(STORE_MSG_FILE_READY, other);  // another file: nothing
        EXPECT_EQ(FrameGetPreferredSize(FrameGetChild(tile, 0), 1000, 128).w, 0) << c.storeId;
        Broadcast(STORE_MSG_FILE_READY, StoreRecordArt(ConstStoreGet(c.storeId), 0));
        const FrameSize s = FrameGetPreferredSize(FrameGetChild(tile, 0), 1000, 128);
        EXPECT_NEAR(s.w, c.width, 0.01f) << c.storeId;
        EXPECT_FLOAT_EQ(s.h, 128) << c.storeId;
        // Each tile is destroyed before the next case, so later broadcasts reach only the tile
        // under test.
        FrameDestroy(tile);
    }
}

TEST_F(StoreItemListTest, TilesLayOutPictureAndTitle) {
    const FrameId full = Make(StoreItemTileProc, 0, {0, 0, 400, 300}, 0);
    const FrameId tall = Make(StoreItemTileProc, STORE_TILE_STYLE_TALL | STORE_TILE_STYLE_COMPACT, {0, 0, 400, 300}, 0,
                              1);
    // The file must be ready before the layout runs, because the title's left edge follows from
    // the picture's width.
    Broadcast(STORE_MSG_FILE_READY, StoreRecordArt(ConstStoreGet(0), 0));
    Update();
    // Half a font height is the margin unit for all the distances below.
    const float h = FrameGetFontHeight(full) * 0.5f;
    const FrameRect icon = RectOf(FrameGetChild(full, 3));
    const FrameRect picture = RectOf(FrameGetChild(full, 0));
    const FrameRect title = RectOf(FrameGetChild(full, 1));
    // The icon takes a strip across the bottom, inside the side margins.
    EXPECT_FLOAT_EQ(icon.x0, h);
    EXPECT_FLOAT_EQ(icon.x1, 400 - h);
    EXPECT_FLOAT_EQ(icon.y0, 0);
    EXPECT_FLOAT_EQ(icon.y1 - icon.y0, 16);
    EXPECT_FLOAT_EQ(picture.y1, 300 - 2 * h);
    EXPECT_FLOAT_EQ(picture.x0, 2 * h);
    EXPECT_FLOAT_EQ(picture.y1 - picture.y0, 128);
    EXPECT_FLOAT_EQ(title.x0, picture.x1 + h);

    const FrameRect tallPicture = RectOf(FrameGetChild(tall, 0));
    const FrameRect tallTitle = RectOf(FrameGetChild(tall, 1));
    EXPECT_FLOAT_EQ(tallPicture.y1 - tallPicture.y0, 200);
    EXPECT_FLOAT_EQ(tallPicture.y1, 300 - h);
    EXPECT_FLOAT_EQ(tallTitle.y1, tallPicture.y0 - h);
    const FrameSize measured = FrameGetPreferredSize(tall, 1000, 1000);
    // The three margins lie above the picture, between picture and title, and below the title.
    EXPECT_FLOAT_EQ(measured.h, (tallTitle.y1 - tallTitle.y0) + 200 + 3 * h);
}

TEST_F(StoreItemListTest, PicturesGlowOnlyWhileTheMouseIsOver) {
    const FrameId tile = Make(StoreItemTileProc, 0, {0, 0, 300, 200}, 70);
    const FrameId picture = FrameGetChild(tile, 0);
    Broadcast(STORE_MSG_FILE_READY, StoreRecordArt(ConstStoreGet(70), 0));
    Update();
    // The picture itself draws on the glow's layer too.
    const size_t plain = Quads(picture, 5).size();
    SetMouseOver(picture, true);
    Update();
    const std::vector<FrameRect> lit = Quads(picture, 5);
    ASSERT_GT(lit.size(), plain);
    const FrameRect frame = FrameGetFrameRect(picture);
    // The lit quads include the picture's own, which does no harm: the glow reaches further out,
    // so the extremes belong to it.
    float x0 = lit[0].x0, x1 = lit[0].x1;
    for (const FrameRect &q : lit) {
        x0 = std::min(x0, q.x0);
        x1 = std::max(x1, q.x1);
    }
    // The glow adds 8 units to the width in total; around a picture 128 wide the quads span 136.
    EXPECT_FLOAT_EQ(x1 - x0, frame.x1 - frame.x0 + 8);
    SetMouseOver(picture, false);
    Update();
    EXPECT_EQ(Quads(picture, 5).size(), plain);
}

}  // namespace
