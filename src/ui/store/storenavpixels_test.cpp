// The navigation bar and a cart list holding one line, drawn by the running
// frame system into the OpenGL device with the data tool's art packed into
// the default archive.
#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdlib>

#include <gtest/gtest.h>

#include "base/os/install/ininstall.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "main/maincli.h"
#include "ui/store/storecart.h"
#include "ui/store/storectl.h"
#include "ui/store/storemsg.h"
#include "ui/store/storenav.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t H = UI_PIXEL_TEST_HEIGHT;

StoreShopCart *s_cart = nullptr;

// Stands for the store window: lends the cart.
int32_t HostProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == STORE_MSG_GET_CART) {
        *static_cast<StoreShopCart **>(out) = s_cart;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

void ExpectNear(const char *what, int x, int y, uint32_t want) {
    const uint32_t got = UiPixelTestBase::At(x, y);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 3)
            << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << want;
}

// The middle of a frame, counted from the screen's top left.
void ExpectMiddle(const char *what, FrameId frame, uint32_t want) {
    const FrameRect r = FrameGetFrameRect(frame);
    ASSERT_GT(r.x1 - r.x0, 1) << what;
    ASSERT_GT(r.y1 - r.y0, 1) << what;
    ExpectNear(what, int(std::floor((r.x0 + r.x1) / 2)), int(H) - int(std::ceil((r.y0 + r.y1) / 2)), want);
}

class StoreNavPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override {
        if (s_cart)
            s_cart->items.Free();
        delete s_cart;
        s_cart = nullptr;
    }
};

TEST_F(StoreNavPixelTest, ButtonsShowTheirShapesAndRowsTheirDivider) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId bar = 0, list = 0;
    InContext([&] {
        if (!InstallIsInitialized())
            ClientInstallInit();
        s_cart = new StoreShopCart();
        s_cart->Init();
        s_cart->Add(19);
        const FrameId host = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 4, HostProc, 0, nullptr);
        m_made.push_back(host);
        FrameRegisterMsg(host, STORE_MSG_GET_CART);
        bar = FrameCreate(host, 0, 0, CStoreNavBarProc, 0, nullptr);
        FrameSetRect(bar, {200, 668}, {800, 96});
        list = FrameCreate(host, 0, 1, CStoreCartListProc, 0, nullptr);
        FrameSetRect(list, {100, 100}, {375, 370});
        // The row's fade-in ends before the picture is taken.
        FrameContentUpdate(1);
    });
    Render();
    // The shaped buttons draw their art's square at their right end (the
    // cart button pulses over its square while the cart holds a line).
    for (const auto &[code, art] : {std::pair<int32_t, uint32_t>{STORE_NAV_CHILD_CHECKOUT, 200544},
                                    std::pair<int32_t, uint32_t>{STORE_NAV_CHILD_EXIT, 200542}}) {
        const FrameRect r = FrameGetFrameRect(FrameGetChild(bar, code));
        const float side = std::min(r.x1 - r.x0, r.y1 - r.y0);
        ASSERT_GT(side, 8) << code;
        const uint32_t want = UiPixelArtOverBlack(art, 0.25f, 0.25f);
        ExpectNear("shaped button", int(std::floor(r.x1 - side / 2)), int(H) - int(std::ceil(r.y1 - side / 2)), want);
    }
    // The line's row: its divider along the bottom.
    const FrameId page = CtlViewGetPage(FrameGetChild(list, STORE_CART_LIST_CHILD_VIEW));
    const FrameId row = page ? FrameGetChild(page, 0) : 0;
    ASSERT_NE(row, 0);
    ExpectMiddle("row divider", FrameGetChild(row, STORE_CART_ROW_CHILD_DIVIDER), UiPixelArtOverBlack(200559, 0.5f, 0.5f));
}

}  // namespace
