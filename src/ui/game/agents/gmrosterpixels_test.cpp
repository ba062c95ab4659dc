// The mercenary roster's portrait picker on the OpenGL back-end with the
// skins' test art and the packed border art: the selected portrait's border
// stands outside its rectangle, the others wear their frame art inside
// theirs, each where the icon list put it.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "mission/cli/mscliapi.h"
#include "ui/game/agents/gmroster.h"
#include "ui/game/dialogs/gmstylistoptions.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/testsupport/uipixeltest.h"

namespace {

constexpr uint32_t PORTRAIT_ART = 144524;

class GmRosterPixelTest : public UiPixelTestBase {};

TEST_F(GmRosterPixelTest, SelectedPortraitIsFramedOutsideAndTheOthersInside) {
    if (!StartGl())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId picker = 0;
    InContext([&] {
        FrameSetClearColor(DLG_PIXEL_SCREEN);
        MissionCliContextGet()->map = 0;
        picker = FrameCreate(FrameGetRoot(), 0, 1, GmMercPickerProc, 0, nullptr);
        m_made.push_back(picker);
        FrameSetRect(picker, {100, 400}, {900, 140});
        FrameSendMsg(picker, GM_MERC_PICKER_MSG_COUNT, reinterpret_cast<const void *>(uintptr_t(GM_MERC_SLOTS)),
                     nullptr);
        FrameSendMsg(picker, GM_MERC_PICKER_MSG_SELECT, reinterpret_cast<const void *>(uintptr_t(0)), nullptr);
    });
    ASSERT_TRUE(picker);
    Render();

    const FrameId list = CtlViewGetPage(FrameGetChild(picker, GM_STYLIST_OPTIONS_CHILD_ICONS));
    const FrameId selected = CtlFrameListGetItemFrameId(list, 0);
    const FrameId plain = CtlFrameListGetItemFrameId(list, 1);
    ASSERT_TRUE(selected && plain);
    const FrameRect sel = FrameGetFrameRect(selected), pl = FrameGetFrameRect(plain), p = FrameGetFrameRect(picker);
    EXPECT_GE(pl.x0, sel.x1 - 0.01f) << "the portraits stand left to right";
    const float ih = pl.y1 - pl.y0;
    DlgPixelCheck({
        // An unselected portrait wears the frame art on its own rectangle.
        DlgPixelAt("portrait, left edge", plain, 2, ih / 2, UiTestCtlArtColor(PORTRAIT_ART, UI_TEST_ART_EDGE)),
        DlgPixelAt("portrait, right edge", plain, pl.x1 - pl.x0 - 3, ih / 2,
                   UiTestCtlArtColor(PORTRAIT_ART, UI_TEST_ART_EDGE)),
        // The selected one wears the other art, grown by 4 units past its
        // edges (into the view's clip): its edge cells reach inside.
        DlgPixelAt("selected portrait, left edge", selected, 2, ih / 2, DATA_SHELL_STYLIST_SELECTED_EDGE),
        DlgPixelAt("selected portrait, top edge", selected, (sel.x1 - sel.x0) / 2, 2,
                   DATA_SHELL_STYLIST_SELECTED_EDGE),
        // Nothing above the picker.
        {"above the picker", int(p.x0) + 20, int(UI_PIXEL_TEST_HEIGHT) - int(p.y1) - 10, DLG_PIXEL_SCREEN},
    });
}

}  // namespace
