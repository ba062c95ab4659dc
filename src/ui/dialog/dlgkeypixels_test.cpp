// The key bindings page drawn by the running frame system into the OpenGL
// device and read back. Text is left out (glyph pixels depend on the
// rasteriser).
#include "ui/dialog/dlgkey.h"

#include "const/programmer/constkey.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"

namespace {

class DlgKeyPixelTest : public UiPixelTestBase {};

TEST_F(DlgKeyPixelTest, TheSelectedActionItsBoundKeyAndTheButtonsLandWhereThePageLaysThemOut) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId page = 0;
    InContext([&] {
        page = FrameCreate(FrameGetRoot(), 0, 3, DlgKeyProc, 0, nullptr);
        m_made.push_back(page);
        FrameSetRect(page, {112, 60}, {800, 600});
        // The first action's one key, selected.
        CtlListSelect(FrameGetChild(page, DLG_KEY_BOUND), 0);
    });
    ASSERT_TRUE(page);
    Render();
    auto child = [&](int32_t code) { return FrameGetChild(page, code); };
    const FrameId list = CtlViewGetPage(child(DLG_KEY_ACTIONS));
    const FrameId first = CtlFrameListGetItemFrameId(list, int32_t(CONST_KEY_FIRST));
    ASSERT_TRUE(first);
    // The selected action is within the view's clip (it was scrolled to).
    const FrameRect clip = FrameGetFrameRect(FrameGetChild(child(DLG_KEY_ACTIONS), CTL_VIEW_CODE_CLIP));
    const FrameRect item = FrameGetFrameRect(first);
    ASSERT_GE(item.y0, clip.y0);
    ASSERT_LE(item.y1, clip.y1);
    const FrameRect r = FrameGetFrameRect(page);
    DlgPixelCheck({
        DlgPixelAt("selected action", first, 2, 1, DLG_PIXEL_THUMB),
        // The bound keys' list sits in a panel: its corner shows the panel's
        // border, the selected row lying within the panel's insets.
        DlgPixelAt("bound keys' panel", child(DLG_KEY_BOUND), 2, 1,
                   UiTestCtlArtColor(UiCtlPanelArt(0), UI_TEST_ART_CORNER)),
        DlgPixelButton("assign", child(DLG_KEY_ASSIGN)),
        DlgPixelButton("remove", child(DLG_KEY_REMOVE)),
        DlgPixelButton("restore defaults", child(DLG_KEY_DEFAULTS)),
        DlgPixelButton("undo", child(DLG_KEY_UNDO)),
        {"left of the page", int(r.x0) - 10, int(UI_PIXEL_TEST_HEIGHT) - int(r.y1) + 20, DLG_PIXEL_SCREEN},
    });
}

}  // namespace
