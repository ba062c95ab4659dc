// The store window drawn by the running frame system into the OpenGL device
// and read back, with the data tool's forms and art packed into the default
// archive: the checkout state, whose underlay covers the whole window under
// the pages.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "base/os/install/ininstall.h"
#include "engine/frame/frapi.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "main/maincli.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"
#include "ui/store/storecart.h"
#include "ui/store/storereq.h"
#include "ui/store/storewindow.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t W = UI_PIXEL_TEST_WIDTH, H = UI_PIXEL_TEST_HEIGHT;

bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 3)
            return false;
    return true;
}

void Reply(uint32_t code, const void *data, uint32_t bytes) {
    const FrameMsgClientMsg msg{code, 0, bytes, data};
    FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &msg, nullptr);
}

class StorePixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override { GcApiTestSetRequestHook(nullptr); }
};

TEST_F(StorePixelTest, CheckoutDrawsTheUnderlayUnderThePages) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    InContext([&] {
        if (!InstallIsInitialized())
            ClientInstallInit();
        GcApiTestSetRequestHook([](const char *, const char16_t *, const char16_t *, uint32_t) {});
        const StoreCreateRecord record{0, 0, 0};
        const FrameId store = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 4, StoreWndProc,
                                          reinterpret_cast<uintptr_t>(&record), nullptr);
        m_made.push_back(store);
        const StoreOpenReply open{0, 0};
        Reply(STORE_REPLY_OPEN, &open, 4);
        std::vector<uint8_t> catalogue(sizeof(GcCatalogueResult), 0);
        Reply(STORE_REPLY_CATALOGUE, catalogue.data(), uint32_t(catalogue.size()));
        StoreShopCart *cart = nullptr;
        FrameSendMsg(store, STORE_MSG_GET_CART, nullptr, &cart);
        ASSERT_NE(cart, nullptr);
        cart->Add(19);
        FrameNotifyParent(FrameGetChild(store, STORE_CHILD_NAV_BAR), 70, 0, 0);
        StoreWndView view{};
        ASSERT_TRUE(StoreWndGetView(store, &view));
        ASSERT_EQ(view.state, STORE_STATE_CHECKOUT);
    });
    Render();
    ASSERT_EQ(Screen().size(), size_t(W) * H);
    // Right of the checkout page and above the buttons, nothing but the
    // underlay (one colour) over the cleared backdrop.
    const uint32_t underlay = UiPixelArtOverBlack(200556, 0.5f, 0.5f);
    for (const auto &p : {std::pair<int, int>{1000, 300}, std::pair<int, int>{1000, 60}, std::pair<int, int>{40, 400}}) {
        const uint32_t got = At(p.first, p.second);
        EXPECT_TRUE(Near(got, underlay)) << "pixel (" << p.first << ", " << p.second << ") is " << std::hex << got
                                         << ", expected " << underlay;
    }
}

}  // namespace
