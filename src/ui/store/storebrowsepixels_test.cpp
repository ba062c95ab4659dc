// The store's catalogue state drawn by the running frame system into the
// OpenGL device and read back, with the data tool's forms and art packed
// into the default archive: the category bar's backdrop beside its tabs and
// an offered product's framed view on the product page.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "base/os/install/ininstall.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "main/maincli.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"
#include "ui/store/storebrowse.h"
#include "ui/store/storecart.h"
#include "ui/store/storereq.h"
#include "ui/store/storewindow.h"
#include "ui/store/testsupport/storetestoffer.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t W = UI_PIXEL_TEST_WIDTH, H = UI_PIXEL_TEST_HEIGHT;
constexpr uint32_t BAR_ART = 200548;
constexpr uint32_t PANEL_ARGB = 0xE0141820;  // the panel frame's art colour
constexpr uint32_t UNDERLAY_ART = 200556;

bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 3)
            return false;
    return true;
}

uint32_t Blend(uint32_t src, uint32_t dst) {
    const float a = float(src >> 24) / 255.0f;
    uint32_t out = 0xFF000000;
    for (int shift : {0, 8, 16}) {
        const float s = float((src >> shift) & 0xFF), d = float((dst >> shift) & 0xFF);
        out |= uint32_t(s * a + d * (1 - a) + 0.5f) << shift;
    }
    return out;
}

void Reply(uint32_t code, const void *data, uint32_t bytes) {
    const FrameMsgClientMsg msg{code, 0, bytes, data};
    FrameBroadcastSystemMsg(FRAME_MSG_CLIENT_MSG, &msg, nullptr);
}

class StoreBrowsePixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override {
        GcApiTestSetRequestHook(nullptr);
        StoreTestSetOffered(nullptr);
    }
};

TEST_F(StoreBrowsePixelTest, CategoryBarAndTheOfferedProductsPanel) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    static bool s_offered[STORE_IDS] = {};
    s_offered[17] = true;
    FrameId store = 0;
    InContext([&] {
        if (!InstallIsInitialized())
            ClientInstallInit();
        GcApiTestSetRequestHook([](const char *, const char16_t *, const char16_t *, uint32_t) {});
        StoreTestSetOffered(s_offered);
        const StoreCreateRecord record{0, 0, 0};
        store = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 4, StoreWndProc,
                            reinterpret_cast<uintptr_t>(&record), nullptr);
        m_made.push_back(store);
        const StoreOpenReply open{0, 0};
        Reply(STORE_REPLY_OPEN, &open, 4);
        std::vector<uint8_t> catalogue(sizeof(GcCatalogueResult), 0);
        Reply(STORE_REPLY_CATALOGUE, catalogue.data(), uint32_t(catalogue.size()));
        FrameSendMsg(store, STORE_MSG_SHOW_CATEGORY, reinterpret_cast<const void *>(uintptr_t(0)), nullptr);
    });
    // Fades and slides run on the render clock.
    Run(1500);
    Render();
    FrameRect bar{}, view{};
    InContext([&] {
        const FrameId tabs = FrameGetChild(store, STORE_CHILD_CATEGORIES);
        const FrameId page = FrameGetChild(store, STORE_CHILD_STORE);
        ASSERT_NE(tabs, 0u);
        ASSERT_NE(page, 0u);
        StoreBrowseView v{};
        ASSERT_TRUE(StoreBrowseGetView(page, &v));
        ASSERT_EQ(v.shownItem, 17);
        bar = FrameGetFrameRect(tabs);
        view = FrameGetFrameRect(FrameGetChild(page, int32_t(v.visibleView)));
    });
    ASSERT_EQ(Screen().size(), size_t(W) * H);
    // The gap right of the first tab shows the bar's backdrop (screen y down).
    const int barX = int(bar.x1) - 25, barY = int(H) - int((bar.y0 + bar.y1) / 2);
    const uint32_t barWant = UiPixelArtOverBlack(BAR_ART, 0.5f, 0.5f);
    EXPECT_TRUE(Near(At(barX, barY), barWant))
        << "bar pixel (" << barX << ", " << barY << ") is " << std::hex << At(barX, barY) << ", expected " << barWant;
    // Just inside the product view's left edge, half way up: the panel frame
    // over the store's underlay.
    const int viewX = int(view.x0) + 4, viewY = int(H) - int((view.y0 + view.y1) / 2);
    const uint32_t viewWant = Blend(PANEL_ARGB, UiPixelArtOverBlack(UNDERLAY_ART, 0.5f, 0.5f));
    EXPECT_TRUE(Near(At(viewX, viewY), viewWant)) << "view pixel (" << viewX << ", " << viewY << ") is " << std::hex
                                                  << At(viewX, viewY) << ", expected " << viewWant;
}

}  // namespace
