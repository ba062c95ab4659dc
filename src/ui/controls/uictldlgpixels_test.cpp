// The window frame drawn by the running frame system into the OpenGL device
// with the skins' test art, read back and probed where the test computes
// the corners, title strip and close button to be.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/controls/uictldlg.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);

int32_t PlainProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

struct Probe {
    const char *what;
    float x, y;  // UI units, y up
    uint32_t argb;
};

class UiCtlDlgPixelTest : public UiPixelTestBase {};

TEST_F(UiCtlDlgPixelTest, ATitledClosableWindowDrawsItsFrameTitleStripAndCloseButton) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId dlg = 0;
    InContext([&] {
        dlg = FrameCreate(FrameGetRoot(), 0, 7, PlainProc, 0, nullptr);
        m_made.push_back(dlg);
        FramePushClass(dlg, UiCtlDlgProc, UI_CTL_DLG_FLAG_TITLE | UI_CTL_DLG_FLAG_CLOSE);
        FrameSetRect(dlg, {200, 200}, {400, 300});
    });
    ASSERT_TRUE(dlg);
    Render();
    const FrameRect f = FrameGetFrameRect(dlg);
    // The art covers the frame grown by 3 at the sides, 5 below, 12 above;
    // the title strip is its top 32 units, the body the rest.
    const FrameRect r{f.x0 - 3, f.y0 - 5, f.x1 + 3, f.y1 + 12};
    const float stripMid = r.y1 - 16, bodyTop = r.y1 - 32, midX = (r.x0 + r.x1) / 2;
    // The close button: 16 x 16, its top-right corner 8 in and 2 down.
    const float closeX = f.x1 - 8 - 8, closeY = f.y1 - 2 - 8;
    auto art = [](uint32_t file, uint32_t part) { return UiTestCtlArtColor(file, part); };
    // The frame system clips the art to the frame's rectangle: the probes
    // sit inside it.
    const float stripLow = f.y1 - 17;  // the strip's lower border row
    const std::vector<Probe> probes = {
        {"strip, lower-left corner", f.x0 + 2, stripLow, art(UI_CTL_DLG_ART_TITLE, UI_TEST_ART_CORNER)},
        {"strip, lower-right corner", f.x1 - 2, stripLow, art(UI_CTL_DLG_ART_TITLE, UI_TEST_ART_CORNER)},
        {"strip, lower edge", midX, stripLow, art(UI_CTL_DLG_ART_TITLE, UI_TEST_ART_EDGE)},
        {"strip, middle", midX, f.y1 - 4, art(UI_CTL_DLG_ART_TITLE, UI_TEST_ART_MIDDLE)},
        {"body, top-left corner", f.x0 + 2, bodyTop - 3, art(UI_CTL_DLG_ART_BODY, UI_TEST_ART_CORNER)},
        {"body, bottom-left corner", f.x0 + 2, f.y0 + 2, art(UI_CTL_DLG_ART_BODY, UI_TEST_ART_CORNER)},
        {"body, bottom-right corner", f.x1 - 2, f.y0 + 2, art(UI_CTL_DLG_ART_BODY, UI_TEST_ART_CORNER)},
        {"body, left edge", f.x0 + 2, (r.y0 + bodyTop) / 2, art(UI_CTL_DLG_ART_BODY, UI_TEST_ART_EDGE)},
        {"body, bottom edge", midX, f.y0 + 2, art(UI_CTL_DLG_ART_BODY, UI_TEST_ART_EDGE)},
        {"body, middle", midX, (r.y0 + bodyTop) / 2, art(UI_CTL_DLG_ART_BODY, UI_TEST_ART_MIDDLE)},
        {"close button", closeX, closeY, art(UI_CTL_DLG_ART_CLOSE, UI_TEST_ART_IMAGE + 0)},
        {"left of the window", f.x0 - 3, stripMid, 0xff000000},
        {"above the window", midX, f.y1 + 3, 0xff000000},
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
