// The dye window on the OpenGL back-end with the skins' test art: the
// window frame, the preview's framed panel, the buttons (Apply off while a
// warning shows) and the window's middle between its children, each where
// the layout put it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/controls/uictldlg.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/items/gmdye.h"

namespace {

constexpr uint32_t FRAME_ART = UI_CTL_DLG_ART_FRAME;
constexpr uint32_t PANEL_OVERLAY_ART = 144524;

class GmDyePixelTest : public UiPixelTestBase {};

TEST_F(GmDyePixelTest, FramePanelAndButtonsStandWhereTheLayoutPutsThem) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    static const GmDyeCreate s_create{0, 0};
    FrameId dlg = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        dlg = FrameCreate(FrameGetRoot(), 0, 29, GmDyeProc, reinterpret_cast<uintptr_t>(&s_create), nullptr);
        m_made.push_back(dlg);
        FramePushClass(dlg, UiCtlDlgProc, 0);
        FrameSetRect(dlg, {300, 80}, {440, 640});
    });
    ASSERT_TRUE(dlg);
    Render();

    const FrameRect f = FrameGetFrameRect(dlg);
    const FrameId preview = FrameGetChild(dlg, GM_DYE_CHILD_PREVIEW);
    const FrameRect p = FrameGetFrameRect(preview);
    const FrameRect last = FrameGetFrameRect(FrameGetChild(dlg, GM_DYE_CHILD_SLOT_FIRST + int32_t(GM_DYE_SLOTS) - 1));
    auto art = [](uint32_t file, uint32_t part) { return UiTestCtlArtColor(file, part); };
    const float fh = f.y1 - f.y0, ph = p.y1 - p.y0, pw = p.x1 - p.x0;
    DlgPixelCheck({
        DlgPixelAt("window frame, left edge", dlg, 0, fh / 2, art(FRAME_ART, UI_TEST_ART_EDGE)),
        // Right of the last dye slot, under the preview: the frame's middle.
        DlgPixelAt("window middle", dlg, (last.x1 + f.x1) / 2 - f.x0, f.y1 - (last.y0 + last.y1) / 2,
                   art(FRAME_ART, UI_TEST_ART_MIDDLE)),
        DlgPixelAt("preview panel, left edge", preview, 2, ph / 2, art(PANEL_OVERLAY_ART, UI_TEST_ART_EDGE)),
        DlgPixelAt("preview panel, bottom-right corner", preview, pw - 2, ph - 2,
                   art(PANEL_OVERLAY_ART, UI_TEST_ART_CORNER)),
        DlgPixelButton("cancel button", FrameGetChild(dlg, GM_DYE_CHILD_CANCEL)),
        DlgPixelButton("apply button (no item)", FrameGetChild(dlg, GM_DYE_CHILD_APPLY)),
        {"left of the window", int(f.x0) - 12, int(UI_PIXEL_TEST_HEIGHT) - int(f.y1) + 40, DLG_PIXEL_SCREEN},
    });
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dlg, GM_DYE_CHILD_APPLY)));
}

}  // namespace
