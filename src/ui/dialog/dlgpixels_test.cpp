// The delete dialog drawn by the running frame system into the OpenGL
// device and read back, with the data tool's forms packed into the default
// archive. Text is left out (glyph pixels depend on the rasteriser).
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/dialog/dlgcharname.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictleditbox.h"
#include "ui/controls/uictldlg.h"

namespace {

constexpr uint32_t H = UI_PIXEL_TEST_HEIGHT;
// The corners of the skins' test art: the focused field and the buttons.
const uint32_t EDIT_FOCUSED = UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD_FOCUS, UI_TEST_ART_CORNER);
const uint32_t BUTTON = UiTestCtlArtColor(UiCtlBtnBackgroundArt(UI_CTL_BTN_STYLE_SKINNED, 0, true, false),
                                          UI_TEST_ART_CORNER);
// Delete stays disabled until the name is typed.
const uint32_t BUTTON_DISABLED = UiTestCtlArtColor(
    UiCtlBtnBackgroundArt(UI_CTL_BTN_STYLE_SKINNED, 0, false, false), UI_TEST_ART_CORNER);
constexpr uint32_t SCREEN = 0xFF000000;

uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

struct Probe {
    const char *what;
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

// A pixel a few units inside the top-left corner of a frame's rectangle.
Probe Inside(const char *what, FrameId frame, uint32_t argb) {
    const FrameRect r = FrameGetFrameRect(frame);
    EXPECT_GT(r.x1 - r.x0, 8) << what;
    EXPECT_GT(r.y1 - r.y0, 8) << what;
    return {what, int(std::ceil(r.x0)) + 3, int(H) - int(std::ceil(r.y1)) + 3, argb};
}

int32_t PageProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    return FrameDefProc(hdr, msg, out);
}

class DlgPixelTest : public UiPixelTestBase {};

TEST_F(DlgPixelTest, DeleteDialogDrawsItsEditAndButtonsWhereItLaysThemOut) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    static const char16_t *s_name = u"Tamsin Vale";
    FrameId dlg = 0;
    InContext([&] {
        const FrameId page = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 0, PageProc, 0, nullptr);
        m_made.push_back(page);
        dlg = FrameCreate(page, 0x30, 20, DlgCharDeleteProc, reinterpret_cast<uintptr_t>(&s_name), nullptr);
        FramePushClass(dlg, UiCtlDlgProc, 0);
    });
    ASSERT_TRUE(dlg);
    Render();
    const FrameRect r = FrameGetFrameRect(dlg);
    Check({
        Inside("edit box (focused)", FrameGetChild(dlg, DLG_CHAR_DELETE_CHILD_EDIT), EDIT_FOCUSED),
        Inside("cancel button", FrameGetChild(dlg, DLG_CHAR_DELETE_CHILD_CANCEL), BUTTON),
        Inside("delete button", FrameGetChild(dlg, DLG_CHAR_DELETE_CHILD_OK), BUTTON_DISABLED),
        {"left of the dialog", int(r.x0) - 10, int(H) - int(r.y1) + 5, SCREEN},
        {"below the dialog", int(r.x0) + 10, int(H) - int(r.y0) + 10, SCREEN},
    });
}

}  // namespace
