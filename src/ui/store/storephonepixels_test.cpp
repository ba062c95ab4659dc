// The phone payment page drawn by the running frame system into the OpenGL
// device and read back, with the data tool's art packed into the default
// archive: the option tiles' pictures, then the raised form's picture,
// wherever their gliding left them.
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"
#include "ui/store/storecart.h"
#include "ui/store/storephone.h"
#include "ui/store/storereq.h"
#include "ui/store/testsupport/storetestoffer.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
StoreShopCart s_cart;

bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 4)
            return false;
    return true;
}

// Stands in for the store window: lends the cart.
int32_t HostProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    if (hdr->msgId == STORE_MSG_GET_CART) {
        if (out)
            *static_cast<StoreShopCart **>(out) = &s_cart;
        return 0;
    }
    return FrameDefProc(hdr, msg, out);
}

class StorePhonePixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override {
        GcApiTestSetRequestHook(nullptr);
        StoreTestSetOffered(nullptr);
    }
    // The centre of a picture child, from the top left.
    std::pair<int, int> Centre(FrameId frame) {
        FrameRect r{};
        InContext([&] { r = FrameGetFrameRect(frame); });
        EXPECT_GT(r.x1 - r.x0, 8);
        return {int(std::floor((r.x0 + r.x1) / 2)), H - int(std::ceil((r.y0 + r.y1) / 2))};
    }
    void Expect(const char *what, FrameId frame, uint32_t fileId) {
        const auto [x, y] = Centre(frame);
        const uint32_t want = UiPixelArtOverBlack(fileId, 0.5f, 0.5f), got = At(x, y);
        EXPECT_TRUE(Near(got, want)) << what << ": pixel (" << x << ", " << y << ") is " << std::hex << got
                                     << ", expected " << want;
    }
};

TEST_F(StorePhonePixelTest, TilesThenTheRaisedFormShowTheirPictures) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    static bool offered[STORE_IDS] = {};
    offered[40] = true;
    FrameId page = 0;
    InContext([&] {
        GcApiTestSetRequestHook([](const char *, const char16_t *, const char16_t *, uint32_t) {});
        StoreTestSetOffered(offered);
        FrameSetClearColor(0xFF000000);
        s_cart.Init();
        s_cart.buyNowItem = 40;
        const FrameId host = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 4, HostProc, 0, nullptr);
        m_made.push_back(host);
        page = FrameCreate(host, FRAME_STYLE_FILL_PARENT, 14, StorePhonePageProc, 0, nullptr);
    });
    Render();
    Expect("tile 0", FrameGetChild(FrameGetChild(page, STORE_PHONE_TILE_0), 0), 329731);
    Expect("tile 1", FrameGetChild(FrameGetChild(page, STORE_PHONE_TILE_1), 0), 329733);

    InContext([&] {
        FrameNotifyParent(FrameGetChild(page, STORE_PHONE_TILE_1), 7, 0, 0);
        GcPhoneQuoteResult q{};
        q.value = 1;
        q.text4[0] = u'D';
        q.text4[1] = u'E';
        const FrameMsgClientMsg msg{STORE_REPLY_PHONE_QUOTE, 0, sizeof(q), &q};
        FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &msg, nullptr);
    });
    // The form rises from below the screen: render until it stands still.
    const FrameId picture = FrameGetChild(FrameGetChild(page, STORE_PHONE_FORM_1), STORE_PHONE_FORM_PICTURE);
    FrameRect last{}, now{};
    for (int i = 0; i < 40; ++i) {
        Render();
        InContext([&] { now = FrameGetFrameRect(picture); });
        if (i && now.x0 == last.x0 && now.y0 == last.y0)
            break;
        last = now;
    }
    Expect("form picture", picture, 329739);
}

}  // namespace
