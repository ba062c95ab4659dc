// The merchant's and the collector's pages on the OpenGL back-end with the
// test art: the buttons in their state, the lists' panels, and the gold
// icons of the player's gold, of a stock row and of the detail row, each
// where the layout put it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "ksdata/datashell.h"
#include "ui/controls/uictlbtn.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/vendors/vncollect.h"
#include "ui/game/vendors/vninventory.h"
#include "ui/game/vendors/vnitem.h"
#include "ui/game/vendors/vnmerchant.h"
#include "ui/game/vendors/vnwindow.h"

namespace {

constexpr uint32_t ARROWS = 41, REWARD = 31;

// Copies the float's four bytes unchanged, because the tab descriptor carries the number in an
// integer field: 0.5f becomes 0x3F000000 and 1.0f becomes 0x3F800000. A plain numeric cast would
// turn 0.5f into 0.
uint32_t Bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

class VnMerchantPixelTest : public UiPixelTestBase {
protected:
    // A page made under the root as the window's page control makes it.
    FrameId Page(FrameProc proc, const VnTabDesc &desc) {
        // Stays 0 when an ASSERT inside the lambda fails, since that leaves the lambda only and
        // not the test. This is why each test asserts the returned page before using it.
        FrameId page = 0;
        InContext([&] {
            // Gives untouched screen a known colour, which the collector test compares against to
            // prove that the page drew nothing at a point.
            FrameSetClearColor(DLG_PIXEL_SCREEN);
            // Both items are made known before the page is created, whichever page is under test.
            // The arrows carry the stackable flag, the reward does not.
            ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{ARROWS, 1000, 2, 0, 0, 0, 0, VN_MERCHANT_ITEM_STACKABLE, 7}));
            ASSERT_TRUE(ItemCliOnDetail(ARROWS, 0, 1, TextEncodeId(964), nullptr, 0));
            ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{REWARD, 1000, 2, 0, 0, 0, 0, 0, 1}));
            ASSERT_TRUE(ItemCliOnDetail(REWARD, 0, 1, TextEncodeId(970), nullptr, 0));
            // The page receives the descriptor by address, so the tests keep their descriptors
            // static and the pointer still holds after this method returns.
            page = FrameCreate(FrameGetRoot(), 0, 40, proc, reinterpret_cast<uintptr_t>(&desc), nullptr);
            m_made.push_back(page);
            // Position, then size: the page covers x 200 to 600 and y 100 to 580 in the root.
            FrameSetRect(page, {200, 100}, {400, 480});
        });
        return page;
    }
    // The middle of a gold display's gold icon.
    static DlgPixelProbe GoldIcon(const char *what, FrameId display) {
        // The offsets are measured from the icon frame itself, so the probe follows the icon
        // wherever the layout moved it.
        const FrameId icon = FrameGetChild(display, GM_GOLD_CHILD_ICON_GOLD);
        const FrameRect r = FrameGetFrameRect(icon);
        return DlgPixelAt(what, icon, (r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2, DATA_SHELL_GOLD_ICON_COLOURS[GM_GOLD_ICON_IMAGE_GOLD]);
    }
    // Probes two units in from the left side at half height, where the panel art has its edge
    // colour.
    static DlgPixelProbe PanelEdge(const char *what, FrameId list) {
        const FrameRect r = FrameGetFrameRect(list);
        return DlgPixelAt(what, list, 2, (r.y1 - r.y0) / 2, UiTestCtlArtColor(UiCtlPanelArt(0), UI_TEST_ART_EDGE));
    }
};

TEST_F(VnMerchantPixelTest, BuyPageDrawsItsStockDetailGoldAndButtons) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    // Static because the descriptor below, itself static, stores the array's address as an
    // integer.
    static const uint32_t s_stock[1] = {ARROWS};
    static const VnTabDesc s_desc{CHAR_TRANSACTION_BUY, 0, 0, 0,
                                  {Bits(0.5f), 1, reinterpret_cast<uintptr_t>(s_stock), 0, 0}};
    const FrameId page = Page(VnBuyProc, s_desc);
    ASSERT_TRUE(page);
    // The row is selected before rendering because the detail row must be on screen: its price
    // icon is one of the probes, and its visibility is asserted first.
    InContext([&] {
        CtlFrameListSelectItem(CtlViewGetPage(FrameGetChild(page, VN_BUY_CHILD_LIST)), int32_t(ARROWS));
    });
    Render();
    const FrameId list = FrameGetChild(page, VN_BUY_CHILD_LIST);
    // The list child is a view and the frame list is its page, so the row is looked up there, with
    // the item id as its code.
    const FrameId row = CtlFrameListGetItemFrameId(CtlViewGetPage(list), int32_t(ARROWS));
    const FrameId detail = FrameGetChild(page, VN_BUY_CHILD_DETAIL);
    ASSERT_TRUE(row);
    ASSERT_TRUE(FrameIsShown(detail));
    DlgPixelCheck({
        DlgPixelButton("buy button", FrameGetChild(page, VN_BUY_CHILD_BTN_BUY)),
        DlgPixelButton("exit button", FrameGetChild(page, VN_BUY_CHILD_BTN_EXIT)),
        PanelEdge("stock list panel", list),
        GoldIcon("the player's gold", FrameGetChild(page, VN_BUY_CHILD_GOLD)),
        GoldIcon("the stock row's price", FrameGetChild(row, VN_MERCHANT_ROW_CHILD_GOLD)),
        GoldIcon("the detail row's price", FrameGetChild(detail, VN_MERCHANT_ROW_CHILD_GOLD)),
    });
}

TEST_F(VnMerchantPixelTest, SellPageDrawsTheInventoryGoldAndButtons) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    // The empty braces leave the transaction data zero: unlike the other two pages, this one is
    // handed no array of items.
    static const VnTabDesc s_desc{CHAR_TRANSACTION_SELL, 0, 0, 0, {}};
    const FrameId page = Page(VnSellProc, s_desc);
    ASSERT_TRUE(page);
    Render();
    // The player's gold and the list panel are children of the inventory frame, one level below
    // the page, so it must exist before they are probed.
    const FrameId inventory = FrameGetChild(page, VN_SELL_CHILD_INVENTORY);
    ASSERT_TRUE(inventory);
    // Nothing was selected, so the button must be disabled, and the pixel check below looks at it
    // in that state.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_SELL_CHILD_BTN_SELL)));
    DlgPixelCheck({
        DlgPixelButton("sell button (nothing chosen)", FrameGetChild(page, VN_SELL_CHILD_BTN_SELL)),
        DlgPixelButton("exit button", FrameGetChild(page, VN_SELL_CHILD_BTN_EXIT)),
        PanelEdge("inventory list panel", FrameGetChild(inventory, VN_INV_CHILD_LIST)),
        GoldIcon("the player's gold", FrameGetChild(inventory, VN_INV_CHILD_GOLD)),
    });
}

TEST_F(VnMerchantPixelTest, CollectorPageDrawsItsRewardsAndButtons) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    static const uint32_t s_rewards[1] = {REWARD};
    static const VnTabDesc s_desc{CHAR_TRANSACTION_COLLECT, 0, 0, 0,
                                  {Bits(1.0f), 1, reinterpret_cast<uintptr_t>(s_rewards), 0, 0}};
    const FrameId page = Page(VnCollectProc, s_desc);
    ASSERT_TRUE(page);
    // Choosing the reward comes first because the test expects the take button to be enabled
    // afterwards.
    InContext([&] {
        CtlFrameListSelectItem(CtlViewGetPage(FrameGetChild(page, VN_COLLECT_CHILD_LIST)), int32_t(REWARD));
    });
    Render();
    const FrameId collect = FrameGetChild(page, VN_COLLECT_CHILD_COLLECT);
    EXPECT_TRUE(FrameIsEnabled(collect));
    // Both rects are read after the render. With the 400 by 480 size set in Page, the empty point
    // probed below lies at (200, 476) within the page.
    const FrameRect p = FrameGetFrameRect(page), list = FrameGetFrameRect(FrameGetChild(page, VN_COLLECT_CHILD_LIST));
    DlgPixelCheck({
        DlgPixelButton("take button", collect),
        DlgPixelButton("exit button", FrameGetChild(page, VN_COLLECT_CHILD_EXIT)),
        PanelEdge("reward list panel", FrameGetChild(page, VN_COLLECT_CHILD_LIST)),
        // Between the buttons along the bottom edge the page draws nothing.
        DlgPixelAt("between the buttons", page, (p.x1 - p.x0) / 2, p.y1 - p.y0 - 4, DLG_PIXEL_SCREEN),
    });
    // Strictly greater: the layout has to hand spare height to the list and not leave it at its
    // minimum.
    EXPECT_GT(list.y1 - list.y0, VN_COLLECT_LIST_MIN_H);
}

}  // namespace
