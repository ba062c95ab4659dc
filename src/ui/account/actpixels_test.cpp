// The login page and its dialogs drawn by the running frame system into the
// OpenGL device and read back, with the data tool's forms and art packed
// into the default archive.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/os/exe/exefileq.h"
#include "base/os/ostext.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "const/consttext.h"
#include "engine/event/evtapi.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frform.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrect.h"
#include "engine/frame/testsupport/frsystest.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/text/textapi.h"
#include "ksdata/datashell.h"
#include "net/cli/gcapi.h"
#include "param/param.h"
#include "pref/prapi.h"
#include "pref/print.h"
#include "ui/account/actdefs.h"
#include "ui/account/actdlgauth.h"
#include "ui/account/actdlgmatrix.h"
#include "ui/controls/uictldlg.h"
#include "ui/uidefs.h"
#include "ui/uiroot.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/account/actdlgemail.h"
#include "ui/account/actdlgeula.h"
#include "ui/testsupport/uitestctlart.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictleditbox.h"
#include "engine/controls/ctlbtn.h"

namespace {

constexpr uint32_t W = UI_PIXEL_TEST_WIDTH, H = UI_PIXEL_TEST_HEIGHT;

class ActPixelTest : public UiPixelTestBase {
protected:
    // A dialog made as the login frame makes its dialogs: a named child of
    // a full-screen page laid out by the page's form, the dialog skin on it.
    FrameId Open(FrameProc proc, uintptr_t param, const char16_t *name, const char16_t *form) {
        FrameId dlg = 0;
        InContext([&] {
            const FrameId page = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 0, CtlDefDlgProcForTest, 0, nullptr);
            m_made.push_back(page);
            dlg = FrameCreate(page, 0, 10, proc, param, name);
            FramePushClass(dlg, UiCtlDlgProc, 0);
            if (form)
                FrameSetForm(page, form);
        });
        return dlg;
    }
    static int32_t CtlDefDlgProcForTest(const FrameMsgHdr *hdr, const void *msg, void *out) {
        return FrameDefProc(hdr, msg, out);
    }
};

// Colours of the standard controls under the stand-in skin: an edit's
// background, a button's face, a checked button's face.
// The focused edit: its face lightened by the focus highlight.
// The corners of the skins' test art of a field, and of a focused one.
const uint32_t EDIT = UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD, UI_TEST_ART_CORNER);
const uint32_t EDIT_FOCUSED = UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD_FOCUS, UI_TEST_ART_CORNER);
constexpr uint32_t SCREEN = 0xFF000000;

uint32_t Channel(uint32_t argb, int shift) {
    return (argb >> shift) & 0xFF;
}

struct Probe {
    const char *what;
    int x, y;  // from the top left
    uint32_t argb;
    uint32_t focused = 0;  // an edit may hold the focus, which lightens it
};

bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16})
        if (std::abs(int(Channel(got, shift)) - int(Channel(want, shift))) > 2)
            return false;
    return true;
}

void Check(const std::vector<Probe> &probes) {
    ASSERT_EQ(UiPixelTestBase::Screen().size(), size_t(W) * H);
    for (const Probe &p : probes) {
        const uint32_t got = UiPixelTestBase::At(p.x, p.y);
        EXPECT_TRUE(Near(got, p.argb) || (p.focused && Near(got, p.focused)))
            << p.what << ": pixel (" << p.x << ", " << p.y << ") is " << std::hex << got << ", expected "
            << p.argb;
    }
}

// A frame found by name anywhere below the root.
FrameId FindNamed(FrameId parent, const char16_t *name) {
    if (const FrameId f = FrameGetChildByName(parent, name))
        return f;
    for (FrameId c = FrameGetRelation(parent, FRAME_RELATION_FIRST_CHILD, 0); c;
         c = FrameGetRelation(parent, FRAME_RELATION_NEXT_CHILD, c))
        if (const FrameId f = FindNamed(c, name))
            return f;
    return 0;
}

FrameId Named(const char16_t *name) {
    const FrameId f = FindNamed(FrameGetRoot(), name);
    EXPECT_TRUE(f) << "no frame named so";
    return f;
}

// The check mark image of an enabled, unpushed check box: the middle of
// the 18 x 18 box at the control's left, centred vertically.
Probe BoxProbe(const char *what, FrameId box, bool checked) {
    const FrameRect c = FrameGetClientRect(box);
    const float mid = (c.y0 + c.y1) / 2;
    return {what, int(c.x0 + 9), int(H) - int(std::ceil(mid)),
            UiTestCtlArtColor(134699, UI_TEST_ART_IMAGE + UiCtlBtnCheckImage(true, checked, false))};
}

// The dialog's middle inside a check box's right end, past its
// label: the box alone shows the state, no band lies under the label.
Probe BesideLabel(const char *what, FrameId box) {
    const FrameRect c = FrameGetClientRect(box);
    return {what, int(c.x1) - 48, int(H) - int(std::ceil((c.y0 + c.y1) / 2)),
            UiTestCtlArtColor(UI_CTL_DLG_ART_FRAME, UI_TEST_ART_MIDDLE)};
}

// The corner of a skinned button's test art.
uint32_t SkinButton(uint32_t styles, bool enabled = true) {
    return UiTestCtlArtColor(UiCtlBtnBackgroundArt(UI_CTL_BTN_STYLE_SKINNED | styles, 0, enabled, false),
                             UI_TEST_ART_CORNER);
}

// A pixel a few units inside the top-left corner of a frame's rectangle.
Probe Inside(const char *what, FrameId frame, uint32_t argb) {
    const FrameRect r = FrameGetFrameRect(frame);
    EXPECT_GT(r.x1 - r.x0, 8) << what;
    EXPECT_GT(r.y1 - r.y0, 8) << what;
    return {what, int(std::ceil(r.x0)) + 3, int(H) - int(std::ceil(r.y1)) + 3, argb};
}

// An edit box, which may hold the focus.
Probe Field(const char *what, FrameId edit) {
    Probe p = Inside(what, edit, EDIT);
    p.focused = EDIT_FOCUSED;
    return p;
}

// The login page at rest: the logo along the top, the announcements'
// border on the right, the login dialog's credentials in the middle.
TEST_F(ActPixelTest, LoginFrameDrawsTheLogoTheAnnouncementsAndTheCredentials) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    InContext([&] {
        m_made.push_back(FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 0, ActFrLoginProc, 0, nullptr));
    });
    Render();
    // The 512 x 128 logo centred, its bottom 18 units above the top edge's
    // 146th row: the shield's disc at the logo's (256, 52).
    const int logoTop = 146 - 128;
    // The form's "Motd" at (632, 160), 370 x 520; its border's thirds are
    // stretched, the gold edge 3 texels wide. The login dialog at (312, 214)
    // in the game's window frame, its credentials page laid out by
    // "ActCtlLogin": the remember box (checked by default), the password and
    // the security name's edits.
    Check({
        {"logo: disc", 512, logoTop + 52, UiPixelArtOverBlack(134737, 0.5f, 52.5f / 128)},
        {"logo: shield", 512, logoTop + 100, UiPixelArtOverBlack(134737, 0.5f, 100.5f / 128)},
        {"above the logo", 512, logoTop - 6, SCREEN},
        {"announcements: left edge", 633, 420, UiPixelArtOverBlack(192406, 1.5f / 128, 0.5f)},
        {"announcements: bottom edge", 800, 678, UiPixelArtOverBlack(192406, 0.5f, 126.5f / 128)},
        BoxProbe("remember box (checked)", Named(u"BtnRemember"), true),
        BesideLabel("right of the remember box's label", Named(u"BtnRemember")),
        Field("password", Named(u"EditPassword")),
        Field("security name", Named(u"EditSecurity")),
        {"left of the login dialog", 290, 400, SCREEN},
    });
}

TEST_F(ActPixelTest, LicenceShowsItsButtonsWhereTheFormPutsThem) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const FrameId dlg = Open(ActDlgEulaProc, 0, u"Eula", u"ActFrLogin");
    Render();
    // "Eula" at (212, 104) in the game's window frame; Accept (the default
    // button) and Decline side by side, 136 x 30, with the frame's bottom
    // border between and below them.
    const FrameId accept = FrameGetChild(dlg, ACT_EULA_CODE_ACCEPT);
    const FrameId decline = FrameGetChild(dlg, ACT_EULA_CODE_DECLINE);
    const FrameRect a = FrameGetFrameRect(accept), d = FrameGetFrameRect(decline);
    EXPECT_FLOAT_EQ(a.x1 - a.x0, 136);
    EXPECT_FLOAT_EQ(d.y0, a.y0);
    EXPECT_GT(d.x0, a.x1);
    const int between = int(H) - int(std::ceil(a.y0)) + 8;
    Check({
        Inside("accept", accept, SkinButton(CTLBTN_STYLE_DEFAULT)),
        Inside("decline", decline, SkinButton(0)),
        {"below the buttons", int(a.x1 + d.x0) / 2, between, UiTestCtlArtColor(UI_CTL_DLG_ART_FRAME, UI_TEST_ART_EDGE)},
        {"below the dialog", 400, 700, SCREEN},
    });
}

TEST_F(ActPixelTest, ChangeOfEmailShowsItsFieldsAndButtonsWhereTheFormPutsThem) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    GcApiTestSetAccountName(u"ann@example.com");
    const FrameId dlg = Open(ActDlgChangeEmailProc, 0, u"Rename", u"ActFrLogin");
    Render();
    GcApiTestSetAccountName(u"");
    // "Rename" at (312, 214), its form "ActCtlChangeEmail": three edits 24
    // high, 56 apart, Submit below them (disabled until the fields are
    // filled), all in the game's window frame.
    const FrameId first = FrameGetChild(dlg, ACT_CHANGE_EMAIL_CODE_EMAIL1);
    const FrameId second = FrameGetChild(dlg, ACT_CHANGE_EMAIL_CODE_EMAIL2);
    const FrameRect f1 = FrameGetFrameRect(first), f2 = FrameGetFrameRect(second);
    EXPECT_FLOAT_EQ(f1.y1 - f1.y0, 24);
    EXPECT_FLOAT_EQ(f1.y0 - f2.y0, 56);
    const uint32_t field = UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD, UI_TEST_ART_CORNER);
    const uint32_t focused = UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD_FOCUS, UI_TEST_ART_CORNER);
    Probe firstProbe = Inside("first address", first, field);
    firstProbe.focused = focused;
    Check({
        firstProbe,
        Inside("second address", second, field),
        Inside("password", FrameGetChild(dlg, ACT_CHANGE_EMAIL_CODE_PASSWORD), field),
        {"between the fields", int(f1.x0 + f1.x1) / 2, int(H) - int(std::ceil(f1.y0)) + 16,
         UiTestCtlArtColor(UI_CTL_DLG_ART_FRAME, UI_TEST_ART_MIDDLE)},
        Inside("submit", FrameGetChild(dlg, ACT_CHANGE_EMAIL_CODE_SUBMIT), SkinButton(0, false)),
        {"right of the dialog", 740, 400, SCREEN},
    });
}

TEST_F(ActPixelTest, MatrixCardDrawsItsCellsFromTheCardArtWhereTheFormPutsIt) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    static const uint32_t cells[3] = {0, 80, 40};
    const FrameId dlg = Open(ActDlgMatrixCardProc, reinterpret_cast<uintptr_t>(cells), u"MatrixCard", u"ActFrLogin");
    Render();
    const FrameRect d = FrameGetFrameRect(dlg);
    EXPECT_FLOAT_EQ(d.x0, 312);
    EXPECT_FLOAT_EQ(float(H) - d.y1, 164);
    // An unmarked cell of the card (grid row 2, column 3) shows the art's
    // face in its middle.
    const FrameId card = FrameGetChild(dlg, ACT_MATRIX_CODE_CARD);
    ASSERT_TRUE(card);
    const FrameRect r = FrameGetFrameRect(FrameGetChild(card, 23));
    const int left = int(std::ceil(r.x0)), top = int(H) - int(std::ceil(r.y1));
    const int w = int(std::ceil(r.x1)) - left;
    ASSERT_GT(w, 8);
    Check({
        {"cell: face", left + w / 2, top + w / 2, UiPixelArtOverBlack(ACT_MATRIX_ART_FILE, 0.5f, 0.5f)},
        {"left of the dialog", 300, 300, SCREEN},
        {"above the dialog", 500, 150, SCREEN},
    });
}

// Texts arrive from the string files after the dialog is made: the buttons
// grow to their captions.
TEST_F(ActPixelTest, AuthorizationCodeShowsItsEditAndButtons) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const FrameId dlg = Open(ActDlgAuthCodeProc, 1, nullptr, nullptr);
    Render();
    // The skins' test art: the field's and the buttons' corners.
    const uint32_t field = UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD, UI_TEST_ART_CORNER);
    const uint32_t defaultButton = UiTestCtlArtColor(
        UiCtlBtnBackgroundArt(UI_CTL_BTN_STYLE_SKINNED | CTLBTN_STYLE_DEFAULT, 0, true, false), UI_TEST_ART_CORNER);
    const uint32_t button =
        UiTestCtlArtColor(UiCtlBtnBackgroundArt(UI_CTL_BTN_STYLE_SKINNED, 0, true, false), UI_TEST_ART_CORNER);
    Check({Inside("code edit", FrameGetChild(dlg, ACT_AUTH_CODE_EDIT), field),
           Inside("continue", FrameGetChild(dlg, ACT_AUTH_CODE_CONTINUE), defaultButton),
           Inside("cancel", FrameGetChild(dlg, ACT_AUTH_CODE_CANCEL), button),
           {"outside the dialog", 100, 100, SCREEN}});
}

}  // namespace
