// The service window on the OpenGL back-end with the skins' test art: two
// pages give two tabs, the shown page's tab drawn selected, the other not,
// and the page body under the shown page.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/controls/ctlpage.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/game/vendors/vnwindow.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t ART_PAGE_BODY = 134720, ART_TAB_SELECTED = 134721, ART_TAB = 134722;

struct Probe {
    const char *what;
    float x, y;  // UI units, y up
    uint32_t argb;
};

class VnWindowPixelTest : public UiPixelTestBase {};

TEST_F(VnWindowPixelTest, TwoServicesDrawTwoTabsOverThePageBody) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId window = 0;
    InContext([&] {
        window = FrameCreate(FrameGetRoot(), 0x20, 72, VnFrameProc, 0, u"Vendor");
        m_made.push_back(window);
        FrameSetRect(window, {200, 100}, {400, 400});
        // Tabard pages of a player in no guild: help on top, a button below.
        const VnTabDesc first{CHAR_TRANSACTION_GUILD_TABARD, 5, 0, 0, {}};
        const VnTabDesc second{CHAR_TRANSACTION_GUILD_TABARD, 5, 0, 0, {}};
        FrameSendMsg(window, VN_MSG_ADD_PAGE, &first, nullptr);
        FrameSendMsg(window, VN_MSG_ADD_PAGE, &second, nullptr);
    });
    ASSERT_TRUE(window);
    Render();
    const FrameId pages = FrameGetChild(window, VN_CHILD_PAGES);
    ASSERT_TRUE(pages);
    const FrameId shownTab = FrameGetChild(pages, ~0), otherTab = FrameGetChild(pages, ~1);
    ASSERT_TRUE(shownTab && otherTab);
    const FrameRect shown = FrameGetFrameRect(shownTab), other = FrameGetFrameRect(otherTab);
    const FrameRect page = FrameGetFrameRect(CtlPageGetPageFrame(pages, 0));
    ASSERT_GT(page.x1 - page.x0, 100.0f);
    ASSERT_GT(page.y1 - page.y0, 100.0f);
    auto art = [](uint32_t file, uint32_t part) { return UiTestCtlArtColor(file, part); };
    const std::vector<Probe> probes = {
        {"shown tab, top-left corner", shown.x0 + 2, shown.y1 - 2, art(ART_TAB_SELECTED, UI_TEST_ART_CORNER)},
        {"other tab, top-left corner", other.x0 + 2, other.y1 - 2, art(ART_TAB, UI_TEST_ART_CORNER)},
        {"page body, middle", (page.x0 + page.x1) / 2, (page.y0 + page.y1) / 2,
         art(ART_PAGE_BODY, UI_TEST_ART_MIDDLE)},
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
