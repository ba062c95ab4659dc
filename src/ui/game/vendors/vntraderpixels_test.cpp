// The trader pages on the OpenGL back-end with the packed forms and test
// art: the profession buttons' pictures, the quote panel's
// edge and the buttons, each where the page's form put them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "ui/controls/uictlbtn.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"
#include "ui/game/vendors/vnprofession.h"
#include "ui/game/vendors/vntrader.h"

namespace {

// The test takes its expected colours from the data shell's trader art while the page picks
// pictures by its own art numbers. These asserts tie the two sets together, so a change to one
// alone stops the build instead of surfacing as wrong pixels.
static_assert(VN_PROFESSION_ART_PICTURES == DATA_SHELL_TRADER_ART_PICTURES);
static_assert(VN_PROFESSION_ART_CHECK == DATA_SHELL_TRADER_ART_CHECK);
static_assert(VN_PROFESSION_ART_HIGHLIGHT == DATA_SHELL_TRADER_ART_HIGHLIGHT);

constexpr uint32_t QUOTE_PANEL_ART = 134696;  // the light panel

// Opens a trader page directly under the root frame, without its window around it, and gives the
// colour the test art holds for a profession picture. Both tests render after OpenPage and only
// then read rectangles and pixels.
class VnTraderPixelTest : public UiPixelTestBase {
protected:
    // A page as the window makes it, at a fixed place on the screen.
    FrameId OpenPage(FrameProc proc, uint32_t service, uint32_t kind) {
        FrameId page = 0;
        InContext([&] {
            FrameSetClearColor(DLG_PIXEL_SCREEN);
            // The description is a local whose address travels through FrameCreate as an integer,
            // so that address is good only until this block ends.
            const VnTabDesc desc{service, 21, 0, 0, {kind, 1, 0, 0, 0}};
            page = FrameCreate(FrameGetRoot(), 0, 40, proc, reinterpret_cast<uintptr_t>(&desc), nullptr);
            m_made.push_back(page);
            FrameSetRect(page, {200, 100}, {440, 480});
        });
        return page;
    }
    static uint32_t Picture(uint32_t cell) { return DataShellTraderCellColour(DATA_SHELL_TRADER_ART_PICTURES, cell); }
};

TEST_F(VnTraderPixelTest, BuyPageDrawsProfessionPicturesQuotePanelAndButtons) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const FrameId page = OpenPage(VnTradeBuyProc, CHAR_TRANSACTION_TRADE_BUY, VN_TRADE_KIND_PROFESSION);
    ASSERT_TRUE(page);
    auto button = [&](uint32_t k) { return FrameGetChild(page, VN_TRADE_BUY_CHILD_PROFESSION_FIRST + int32_t(k)); };
    Render();

    // The pictures fill the buttons (the check mark's drawing is counted
    // by the headless tests).
    std::vector<DlgPixelProbe> probes;
    for (uint32_t k = 0; k < VN_TRADE_PROFESSION_BUTTONS; ++k) {
        // The expected cell comes from the profession the button stands for, not from its position
        // k, so two buttons that trade places fail here.
        const uint32_t cell = VnProfessionPicture(VN_TRADE_BUTTON_PROFESSION[k]);
        // Two points on one diagonal, 24 apart, so a picture that covers only the near corner
        // fails the second probe.
        probes.push_back(DlgPixelAt("profession picture, corner", button(k), 4, 4, Picture(cell)));
        probes.push_back(DlgPixelAt("profession picture, far corner", button(k), 28, 28, Picture(cell)));
    }
    const FrameId panel = FrameGetChild(page, VN_TRADE_BUY_CHILD_QUOTE_BACKGROUND);
    const FrameRect p = FrameGetFrameRect(panel);
    // Two in from the left lands on the art's edge, and half the height keeps clear of the
    // corners: a panel 100 high is probed at 50.
    probes.push_back(DlgPixelAt("quote panel, left edge", panel, 2, (p.y1 - p.y0) / 2,
                                UiTestCtlArtColor(QUOTE_PANEL_ART, UI_TEST_ART_EDGE)));
    probes.push_back(DlgPixelButton("exit button", FrameGetChild(page, VN_TRADE_BUY_CHILD_EXIT)));
    probes.push_back(DlgPixelButton("buy button, off without a quote", FrameGetChild(page, VN_TRADE_BUY_CHILD_BUY)));
    probes.push_back(DlgPixelButton("quote button, off without a selection",
                                    FrameGetChild(page, VN_TRADE_BUY_CHILD_REQUEST_QUOTE)));
    DlgPixelCheck(probes);
    // The pixels show only how the button is drawn; this checks that it is really disabled too.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, VN_TRADE_BUY_CHILD_BUY)));
}

TEST_F(VnTraderPixelTest, SellPageDrawsQuotePanelAndButtons) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const FrameId page = OpenPage(VnTradeSellProc, CHAR_TRANSACTION_TRADE_SELL, 14);
    ASSERT_TRUE(page);
    Render();
    const FrameId panel = FrameGetChild(page, VN_TRADE_SELL_CHILD_QUOTE_BACKGROUND);
    // The panel's own height places the probe further down: a panel 200 high is probed at 176,
    // which is 24 from its foot.
    const FrameRect p = FrameGetFrameRect(panel), all = FrameGetFrameRect(page);
    // Rectangles grow upwards, so y0 is the lower edge, and a larger y0 than the page's means
    // there is room below the panel.
    EXPECT_GT(p.y0, all.y0) << "the quote panel stands above the buttons";
    // Low on the panel's edge: the picker's list may reach over its top.
    DlgPixelCheck({
        DlgPixelAt("quote panel, left edge", panel, 2, (p.y1 - p.y0) - 24,
                   UiTestCtlArtColor(QUOTE_PANEL_ART, UI_TEST_ART_EDGE)),
        DlgPixelButton("exit button", FrameGetChild(page, VN_TRADE_SELL_CHILD_EXIT)),
        DlgPixelButton("sell button, off without a quote", FrameGetChild(page, VN_TRADE_SELL_CHILD_SELL)),
        DlgPixelButton("quote button, off without an item", FrameGetChild(page, VN_TRADE_SELL_CHILD_REQUEST_QUOTE)),
    });
}

}  // namespace
