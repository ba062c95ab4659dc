// The graphics options page with its advanced panel drawn by the running
// frame system into the OpenGL device and read back. Each drop list shows
// its field and its open button where the page lays it out; the detection
// button its face. Text is left out (glyph pixels depend on the rasteriser).
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/map/mapapi.h"
#include "ui/dialog/dlgoptadvanced.h"
#include "ui/dialog/dlgoptgraphics.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"
#include "ui/controls/uictlbtn.h"

namespace {

constexpr uint32_t H = UI_PIXEL_TEST_HEIGHT;
constexpr uint32_t SCREEN = 0xFF000000;

uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

struct Probe {
    std::string what;
    int x, y;  // from the top left
    uint32_t argb;
};

void Check(const std::vector<Probe> &probes) {
    for (const Probe &p : probes) {
        const uint32_t got = UiPixelTestBase::At(p.x, p.y);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(Channel(got, shift)), int(Channel(p.argb, shift)), 2)
                << p.what << ": pixel (" << p.x << ", " << p.y << ") is " << std::hex << got << ", expected "
                << p.argb;
    }
}

// A drop list wears the skin's art (the skins' test art here): probes on
// its right border, where the open arrow sits, and in its middle.
void AddDropList(std::vector<Probe> *probes, const std::string &what, FrameId list) {
    const FrameRect r = FrameGetFrameRect(list);
    const float side = r.y1 - r.y0;
    EXPECT_GT(side, 6) << what;
    EXPECT_GT(r.x1 - r.x0, 3 * side) << what;
    const uint32_t art = FrameIsEnabled(list) ? 134713 : 300838;
    const int y = int(H) - int(std::lround((r.y0 + r.y1) / 2));
    probes->push_back({what + " button", int(std::lround(r.x1 - side / 2)), y, UiTestCtlArtColor(art, UI_TEST_ART_EDGE)});
    probes->push_back(
        {what + " field", int(std::lround((r.x0 + r.x1) / 2)), y, UiTestCtlArtColor(art, UI_TEST_ART_MIDDLE)});
}

int32_t HolderProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

class DlgOptGraphicsPixelTest : public UiPixelTestBase {};

TEST_F(DlgOptGraphicsPixelTest, TheListsAndTheDetectionButtonDrawWhereThePageLaysThemOut) {
    if (!StartGl(true))
        FAIL() << "no OpenGL 3.3 context here";
    FrameId page = 0;
    InContext([&] {
        MapPrefSet(MAP_PREF_TEX_QUALITY, 1);
        const FrameId holder = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 0, HolderProc, 0, nullptr);
        m_made.push_back(holder);
        page = FrameCreate(holder, 0, 1, DlgOptGraphicsProc, 0, u"Graphics");
        const FrameSize size = FrameGetPreferredSize(page, 640, 0);
        FrameSetRect(page, {100, 8}, {640, size.h});
    });
    ASSERT_TRUE(page);
    Render();
    // The lists' labels decode on worker threads, which a loaded machine can
    // starve: until they are in, the rows between the first list and the
    // last take no room.
    const auto laidOut = [&] {
        return FrameGetFrameRect(FrameGetChild(page, DLG_OPT_GRAPHICS_CHILD_RESOLUTION)).y0 >
               FrameGetFrameRect(FrameGetChild(page, DLG_OPT_GRAPHICS_CHILD_SCALE)).y1;
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!laidOut() && std::chrono::steady_clock::now() < giveUp) {
        InContext([] { ExeFileTaskDrain(); });
        Render();
    }
    // The page's height was measured before the labels were in: measured
    // again, it holds every row.
    bool grown = false;
    InContext([&] {
        const FrameSize size = FrameGetPreferredSize(page, 640, 0);
        const FrameRect now = FrameGetFrameRect(page);
        if (size.h != now.y1 - now.y0) {
            FrameSetRect(page, {100, 8}, {640, size.h});
            grown = true;
        }
    });
    if (grown)
        Render();
    const FrameRect r = FrameGetFrameRect(page);
    ASSERT_GT(r.y1 - r.y0, 100);
    std::vector<Probe> probes;
    const struct {
        const char *what;
        int32_t code;
    } pageLists[] = {{"resolution", DLG_OPT_GRAPHICS_CHILD_RESOLUTION},
                     {"refresh", DLG_OPT_GRAPHICS_CHILD_REFRESH},
                     {"multisampling", DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE},
                     {"interface size", DLG_OPT_GRAPHICS_CHILD_SCALE}};
    for (const auto &l : pageLists)
        AddDropList(&probes, l.what, FrameGetChild(page, l.code));
    const FrameId advanced = FrameGetChild(page, DLG_OPT_GRAPHICS_CHILD_ADVANCED);
    for (int32_t code = DLG_OPT_ADVANCED_CHILD_TERRAIN; code <= DLG_OPT_ADVANCED_CHILD_FPS; ++code)
        AddDropList(&probes, "advanced list " + std::to_string(code), FrameGetChild(advanced, code));
    // The detection button: its face a few pixels inside its top left corner.
    const FrameRect detect = FrameGetFrameRect(FrameGetChild(advanced, DLG_OPT_ADVANCED_CHILD_AUTO_DETECT));
    EXPECT_GT(detect.x1 - detect.x0, 8);
    EXPECT_GT(detect.y1 - detect.y0, 8);
    const uint32_t face =
        UiTestCtlArtColor(UiCtlBtnBackgroundArt(UI_CTL_BTN_STYLE_SKINNED, 0, true, false), UI_TEST_ART_CORNER);
    probes.push_back({"detection button", int(std::ceil(detect.x0)) + 3, int(H) - int(std::ceil(detect.y1)) + 3, face});
    probes.push_back({"left of the page", int(r.x0) - 10, int(H) - int(r.y1) + 5, SCREEN});
    // The page's lists stack down from its top, the panel below them.
    const FrameRect resolution = FrameGetFrameRect(FrameGetChild(page, DLG_OPT_GRAPHICS_CHILD_RESOLUTION));
    const FrameRect scale = FrameGetFrameRect(FrameGetChild(page, DLG_OPT_GRAPHICS_CHILD_SCALE));
    EXPECT_GT(resolution.y0, scale.y1);
    EXPECT_GT(scale.y0, FrameGetFrameRect(advanced).y1 - 1);
    EXPECT_GE(resolution.x1 - resolution.x0, 300);
    Check(probes);
}

}  // namespace
