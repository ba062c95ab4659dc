// The customizer page on the OpenGL back-end with the packed test art: the
// detail row's price in gold, the player's gold in the picker and the
// buttons (Customize off while the price is not covered), each where the
// layout put them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "base/rtl/rtlprop.h"
#include "char/cli/testsupport/charclitest.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "item/cli/itcliapi.h"
#include "item/cli/itclimsg.h"
#include "ksdata/datashell.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/items/gmgold.h"
#include "ui/game/testsupport/gmtestpixelworld.h"
#include "ui/game/vendors/vncustomize.h"
#include "ui/game/vendors/vninventory.h"
#include "ui/game/vendors/vnwindow.h"

namespace {

constexpr uint32_t ITEM = 100, PRICE = 250;

DlgPixelProbe Middle(const char *what, FrameId frame, uint32_t argb) {
    const FrameRect r = FrameGetFrameRect(frame);
    return DlgPixelAt(what, frame, (r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2, argb);
}

class VnCustomizePixelTest : public GmWorldPixelTestBase {};

TEST_F(VnCustomizePixelTest, PriceGoldAndButtonsShowTheirArt) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId page = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        m_world = std::make_unique<CharCliTestWorld>(PropContextGet());
        m_world->SetMakesViews(false);
        ItemCliMsgRegister();
        ASSERT_TRUE(ItemCliOnBasic(ItemCliBasic{ITEM, 1000, 2, 0, 0, 0, 0, VN_CUSTOMIZE_ITEM_FLAG_CUSTOMIZABLE, 1}));
        ASSERT_TRUE(ItemCliOnDetail(ITEM, 0, 1, TextEncodeId(9100), nullptr, 0));
        const VnTabDesc desc{CHAR_TRANSACTION_CUSTOMIZE, 21, PRICE, 0, {}};
        page = FrameCreate(FrameGetRoot(), 0, 1, VnCustomizeProc, reinterpret_cast<uintptr_t>(&desc), nullptr);
        m_made.push_back(page);
        FrameSetRect(page, {200, 100}, {460, 480});
        // The picker chooses the item.
        const uint32_t item = ITEM;
        FrameNotifyParent(FrameGetChild(page, VN_CUSTOMIZE_CHILD_INVENTORY), VN_INV_NOTIFY_SELECTED,
                          reinterpret_cast<intptr_t>(&item), 0);
    });
    ASSERT_TRUE(page);
    Render();

    const FrameId detail = FrameGetChild(page, VN_CUSTOMIZE_CHILD_DETAIL);
    ASSERT_TRUE(FrameIsShown(detail));
    const FrameId price = FrameGetChild(detail, VN_CUSTOMIZE_ROW_CHILD_GOLD);
    const FrameId carried = FrameGetChild(FrameGetChild(page, VN_CUSTOMIZE_CHILD_INVENTORY), VN_INV_CHILD_GOLD);
    DlgPixelCheck({
        Middle("price's gold icon", FrameGetChild(price, GM_GOLD_CHILD_ICON_GOLD), DATA_SHELL_GOLD_ICON_COLOURS[1]),
        Middle("carried gold icon", FrameGetChild(carried, GM_GOLD_CHILD_ICON_GOLD), DATA_SHELL_GOLD_ICON_COLOURS[1]),
        DlgPixelButton("customize button (price not covered)", FrameGetChild(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE)),
        DlgPixelButton("exit button", FrameGetChild(page, VN_CUSTOMIZE_CHILD_EXIT)),
    });
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_CUSTOMIZE_CHILD_CUSTOMIZE)));
}

}  // namespace
