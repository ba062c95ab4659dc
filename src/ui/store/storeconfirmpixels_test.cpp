// The confirmation page drawn into the OpenGL device and read back: its two
// skinned buttons on either side of the centre line, below the totals.
#include <gtest/gtest.h>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/store/storeconfirm.h"
#include "ui/store/storereq.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

class StoreConfirmPixelTest : public UiPixelTestBase {};

TEST_F(StoreConfirmPixelTest, ButtonsWearTheirSkinBesideTheCentre) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    // Filled inside the context but checked after it, so the list lives outside both blocks.
    std::vector<DlgPixelProbe> probes;
    InContext([&] {
        const FrameId page = FrameCreate(FrameGetRoot(), 0, 7, StoreConfirmProc, 0, nullptr);
        // Recorded here so that the second block can find the page again as m_made.back().
        m_made.push_back(page);
        // The page starts at x 212 and is 600 wide, so its centre line is at 212 + 300 = 512, the
        // value checked below.
        FrameSetRect(page, {212, 134}, {600, 500});
        StoreOrderTotals t{};
        t.currency = 1;
        t.number = 1234;
        t.amount[0] = 4.99f;
        t.amount[4] = 4.99f;
        FrameSendMsg(page, STORE_CONFIRM_MSG_RESULT, &t, nullptr);
    });
    // Comes between the two blocks because the buttons' rectangles and pixels are read from the
    // page as it was drawn.
    Render();
    InContext([&] {
        const FrameId page = m_made.back();
        // Each button gives one probe, named after its role so that a failure tells which one is
        // wrong.
        for (int32_t code : {STORE_CONFIRM_CHILD_SHOP, STORE_CONFIRM_CHILD_CLOSE})
            probes.push_back(DlgPixelButton(code == STORE_CONFIRM_CHILD_SHOP ? "shop" : "close",
                                            FrameGetChild(page, code)));
        const FrameRect shop = FrameGetFrameRect(FrameGetChild(page, STORE_CONFIRM_CHILD_SHOP));
        const FrameRect close = FrameGetFrameRect(FrameGetChild(page, STORE_CONFIRM_CHILD_CLOSE));
        EXPECT_LT(shop.x1, 512);
        EXPECT_GT(close.x0, 512);
    });
    DlgPixelCheck(probes);
}

}  // namespace
