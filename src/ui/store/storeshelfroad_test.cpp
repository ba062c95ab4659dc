// The start and promotion pages inside the store window: the window opens
// on the promotion when asked, its continue area leads to the start page,
// and a banner click opens the promoted product's category.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "base/os/install/ininstall.h"
#include "base/rtl/rtltime.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "main/maincli.h"
#include "net/cli/gctrans.h"
#include "pref/prapi.h"
#include "ui/account/testsupport/actdlgtest.h"
#include "ui/store/storecart.h"
#include "ui/store/storepromo.h"
#include "ui/store/storereq.h"
#include "ui/store/storestart.h"
#include "ui/store/storewindow.h"

namespace {

class StoreShelfRoadTest : public ActDlgTest {
protected:
    void SetUp() override {
        ActDlgTest::SetUp();
        TimeSetContext(0x01DC000000000000ull, 1);  // the preference store stamps its changes
        PrefInitialize();  // the details page's controls read their options
        if (!InstallIsInitialized())
            ClientInstallInit();
    }
    void TearDown() override {
        if (FrameIsValid(store))
            FrameDestroy(store);
        ActDlgTest::TearDown();
    }
    // Opened, linked, with a catalogue in currency 2.
    void Open(uint32_t promoFlags, uint32_t openOnPromo) {
        const StoreCreateRecord record{7, promoFlags, openOnPromo};
        store = Make(StoreWndProc, 0, {0, 0, 1024, 768}, reinterpret_cast<uintptr_t>(&record), 4);
        const StoreOpenReply open{0, 0};
        ActTestReply(STORE_REPLY_OPEN, &open, 4);
        std::vector<uint8_t> catalogue(sizeof(GcCatalogueResult), 0);
        reinterpret_cast<GcCatalogueResult *>(catalogue.data())->values[0] = 2;
        ActTestReply(STORE_REPLY_CATALOGUE, catalogue.data(), uint32_t(catalogue.size()));
        TakeRequests();
    }
    uint32_t State() const {
        StoreWndView v{};
        EXPECT_TRUE(StoreWndGetView(store, &v));
        return v.state;
    }
    FrameId store = 0;
};

TEST_F(StoreShelfRoadTest, ThePromotionsContinueAreaLeadsToTheStartPage) {
    Open(0, 1);
    ASSERT_EQ(State(), STORE_STATE_PROMO);
    const FrameId promo = FrameGetChild(store, STORE_CHILD_PROMO);
    ASSERT_TRUE(FrameHasClass(promo, StorePromoPageProc));
    Update();
    FramePoint at{};
    FrameGetPlacement(FrameGetChild(promo, STORE_PROMO_CHILD_CONTINUE), &at, nullptr, nullptr, nullptr);
    Mouse(promo, FRAME_MSG_MOUSE_DOWN, 0, {at.x + 1, at.y + 1}, promo);
    EXPECT_EQ(State(), STORE_STATE_START);
    EXPECT_TRUE(FrameHasClass(FrameGetChild(store, STORE_CHILD_START_PAGE), StoreStartProc));
}

TEST_F(StoreShelfRoadTest, TheBannerOpensThePromotedProductsCategory) {
    Open(0x20, 0);  // banner kind 7, product 73
    ASSERT_EQ(State(), STORE_STATE_START);
    const FrameId banner = FrameGetChild(FrameGetChild(store, STORE_CHILD_START_PAGE), 0);
    ASSERT_NE(banner, 0);
    Mouse(banner, FRAME_MSG_MOUSE_DOWN, 0, {5, 5}, banner);
    StoreWndView v{};
    ASSERT_TRUE(StoreWndGetView(store, &v));
    EXPECT_EQ(v.state, STORE_STATE_STORE_START + StoreRecordCategory(ConstStoreGet(73)));
    EXPECT_EQ(v.selectedStoreId, 73u);
}

}  // namespace
