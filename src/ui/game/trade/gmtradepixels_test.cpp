// The trade window on the OpenGL back-end with the skins' test art: the
// window frame around it, the partner's status on its tip panel, and the
// window's body where the layout left room for the player's cart.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictltip.h"
#include "ui/game/trade/gmtrade.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t SKIN_FLAGS = UI_CTL_DLG_FLAG_TITLE | UI_CTL_DLG_FLAG_CLOSE;  // the registry row's

struct Probe {
    const char *what;
    float x, y;  // UI units, y up
    uint32_t argb;
};

class GmTradePixelTest : public UiPixelTestBase {};

TEST_F(GmTradePixelTest, TheWindowDrawsItsFrameStatusPanelAndCart) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId dlg = 0;
    InContext([&] {
        const GmTradeCreate record{0, 5};
        dlg = FrameCreate(FrameGetRoot(), 0x20, 71, GmTradeProc, reinterpret_cast<uintptr_t>(&record), u"DlgTrade");
        m_made.push_back(dlg);
        FramePushClass(dlg, UiCtlDlgProc, SKIN_FLAGS);
        FrameSetRect(dlg, {200, 100}, {440, 520});
    });
    ASSERT_TRUE(dlg);
    Render();
    const FrameRect f = FrameGetFrameRect(dlg);
    const FrameRect status = FrameGetFrameRect(FrameGetChild(dlg, GM_TRADE_CHILD_PARTNER_STATUS));
    const FrameRect cart = FrameGetFrameRect(FrameGetChild(dlg, GM_TRADE_CHILD_CART_PLAYER));
    ASSERT_GT(cart.x1 - cart.x0, 10.0f);
    ASSERT_GT(status.y1 - status.y0, 6.0f);
    // The frame's body art covers the frame grown by 3 at the sides and 5
    // below; its title strip is the top 32 units of that.
    const float bodyTop = f.y1 + 12 - 32, bodyMidY = (f.y0 - 5 + bodyTop) / 2;
    auto art = [](uint32_t file, uint32_t part) { return UiTestCtlArtColor(file, part); };
    const std::vector<Probe> probes = {
        {"frame, bottom-left corner", f.x0 + 2, f.y0 + 2, art(UI_CTL_DLG_ART_BODY, UI_TEST_ART_CORNER)},
        {"frame, bottom-right corner", f.x1 - 2, f.y0 + 2, art(UI_CTL_DLG_ART_BODY, UI_TEST_ART_CORNER)},
        {"frame, left edge", f.x0 + 2, bodyMidY, art(UI_CTL_DLG_ART_BODY, UI_TEST_ART_EDGE)},
        {"status panel, top-left corner", status.x0 + 2, status.y1 - 2, art(UI_CTL_TIP_ART, UI_TEST_ART_CORNER)},
        {"status panel, top-right corner", status.x1 - 2, status.y1 - 2, art(UI_CTL_TIP_ART, UI_TEST_ART_CORNER)},
        {"body behind the empty player's cart", (cart.x0 + cart.x1) / 2, (cart.y0 + cart.y1) / 2,
         art(UI_CTL_DLG_ART_BODY, UI_TEST_ART_MIDDLE)},
        {"left of the window", f.x0 - 6, bodyMidY, BLACK},
        {"below the window", (f.x0 + f.x1) / 2, f.y0 - 8, BLACK},
    };
    for (const Probe &p : probes) {
        const int x = int(p.x), y = H - 1 - int(p.y);
        const uint32_t got = At(x, y);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((got >> shift) & 0xff), int((p.argb >> shift) & 0xff), 3)
                << p.what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << p.argb;
    }
}

}  // namespace
