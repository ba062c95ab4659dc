// The stylist window on the OpenGL back-end with the skins' test art and the
// packed border art: the window frame, the preview's framed panel, the
// option icons' borders (the selected one grown past its icon) and the
// buttons, each where the layout put it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "char/chardata.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "ui/controls/uictldlg.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/game/dialogs/gmstylist.h"
#include "ui/game/dialogs/gmstylistoptions.h"

namespace {

constexpr uint32_t FRAME_ART = UI_CTL_DLG_ART_FRAME;
constexpr uint32_t PANEL_OVERLAY_ART = 144524;

class GmStylistPixelTest : public UiPixelTestBase {};

TEST_F(GmStylistPixelTest, FramePanelsAndOptionBordersStandWhereTheLayoutPutsThem) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    static const GmStylistCreate s_look{CharDataAppearanceSlotEncode(CHAR_APPEARANCE_PROFESSION, 4) |
                                        CharDataAppearanceSlotEncode(CHAR_APPEARANCE_HAIR_STYLE, 2)};
    FrameId dlg = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        dlg = FrameCreate(FrameGetRoot(), 0, 33, GmStylistProc, reinterpret_cast<uintptr_t>(&s_look), nullptr);
        m_made.push_back(dlg);
        FramePushClass(dlg, UiCtlDlgProc, 0);
        FrameSetRect(dlg, {150, 60}, {600, 660});
    });
    ASSERT_TRUE(dlg);
    Render();

    const FrameRect f = FrameGetFrameRect(dlg);
    const FrameId preview = FrameGetChild(dlg, GM_STYLIST_CHILD_PREVIEW);
    const FrameRect p = FrameGetFrameRect(preview);
    const FrameId strip = FrameGetChild(dlg, GM_STYLIST_CHILD_HAIR_STYLES);
    const FrameRect s = FrameGetFrameRect(strip);
    const FrameId list = CtlViewGetPage(FrameGetChild(strip, GM_STYLIST_OPTIONS_CHILD_ICONS));
    // The character's style 2 is selected; the strip scrolled it to its left.
    const FrameId selected = CtlFrameListGetItemFrameId(list, 2);
    const FrameId plain = CtlFrameListGetItemFrameId(list, 3);
    ASSERT_TRUE(selected && plain);
    const FrameRect sel = FrameGetFrameRect(selected), pl = FrameGetFrameRect(plain);
    EXPECT_NEAR(pl.x0, sel.x1, 0.01f);
    EXPECT_NEAR(sel.x0, s.x0, 1.0f) << "the selected icon starts at the strip's left";
    auto art = [](uint32_t file, uint32_t part) { return UiTestCtlArtColor(file, part); };
    const float fh = f.y1 - f.y0, ph = p.y1 - p.y0, ih = pl.y1 - pl.y0;
    DlgPixelCheck({
        // The window frame's nine-grid reaches 3 units past the left edge.
        DlgPixelAt("window frame, left edge", dlg, 0, fh / 2, art(FRAME_ART, UI_TEST_ART_EDGE)),
        // Between the preview and the strips nothing but the frame's middle.
        DlgPixelAt("window middle", dlg, (p.x1 + s.x0) / 2 - f.x0, f.y1 - (s.y0 + s.y1) / 2,
                   art(FRAME_ART, UI_TEST_ART_MIDDLE)),
        DlgPixelAt("preview panel, left edge", preview, 2, ph / 2, art(PANEL_OVERLAY_ART, UI_TEST_ART_EDGE)),
        DlgPixelAt("preview panel, top-left corner", preview, 2, 2, art(PANEL_OVERLAY_ART, UI_TEST_ART_CORNER)),
        DlgPixelAt("option icon, left edge", plain, 2, ih / 2, art(PANEL_OVERLAY_ART, UI_TEST_ART_EDGE)),
        // The selected icon's border is the other art (grown by 4, past the
        // icon's edge into the view's clip).
        DlgPixelAt("selected icon, left edge", selected, 2, ih / 2, DATA_SHELL_STYLIST_SELECTED_EDGE),
        DlgPixelButton("cancel button", FrameGetChild(dlg, GM_STYLIST_CHILD_CANCEL)),
        DlgPixelButton("apply button (nothing changed)", FrameGetChild(dlg, GM_STYLIST_CHILD_APPLY)),
        {"left of the window", int(f.x0) - 12, int(UI_PIXEL_TEST_HEIGHT) - int(f.y1) + 40, DLG_PIXEL_SCREEN},
    });
}

}  // namespace
