// The account wizards drawn by the running frame system into the OpenGL
// device and read back, their forms, art and texts packed into the default
// archive: both pages of account creation, the default edit menu and the
// password-reset notice, each over a black screen.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/controls/ctledit.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frinit.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ksdata/datashell.h"
#include "net/cli/gcint.h"
#include "ui/account/actcreate.h"
#include "ui/account/actedit.h"
#include "ui/account/actemailpw.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictleditbox.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

namespace {

constexpr int H = int(UI_PIXEL_TEST_HEIGHT);
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t ART_BOTTOM_BAR = 164426;
constexpr uint32_t ART_PANEL = 164437;

bool Near(uint32_t got, uint32_t want, int tolerance = 2) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

struct Probe {
    const char *what;
    int x, y;  // from the top left
    uint32_t argb;
    uint32_t alternative = 0;  // an edit may hold the focus, which lightens it
    int tolerance = 2;
};

class ActWizardPixelTest : public UiPixelTestBase {
protected:
    // The wizard as the Game frame makes it, driven in the event context.
    FrameId Open(FrameProc proc, uint32_t styles, const std::function<void(FrameId)> &drive = {}) {
        FrameId frame = 0;
        InContext([&] {
            FrameSetClearColor(BLACK);
            frame = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT | styles, 1, proc, 0, nullptr);
            m_made.push_back(frame);
            if (drive)
                drive(frame);
        });
        return frame;
    }
    // A probe a few pixels inside a frame's top-left corner.
    static Probe Inside(const char *what, FrameId frame, uint32_t argb) {
        FrameRect r{};
        r = FrameGetFrameRect(frame);
        // Filtering of the skins' corners leaves a few levels either way.
        return {what, int(std::ceil(r.x0)) + 3, H - int(std::ceil(r.y1)) + 3, argb, 0, 4};
    }
    // A skinned button wears the skin's art for its state.
    static uint32_t Face(FrameId button) {
        const uint32_t art =
            UiCtlBtnBackgroundArt(FrameTestStyles(button, ~0u), 0, FrameIsEnabled(button) != 0, false);
        return UiTestCtlArtColor(art, UI_TEST_ART_CORNER);
    }
    static Probe Field(const char *what, FrameId edit) {
        Probe p = Inside(what, edit, UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD, UI_TEST_ART_CORNER));
        p.alternative = UiTestCtlArtColor(UI_CTL_EDIT_ART_FIELD_FOCUS, UI_TEST_ART_CORNER);
        return p;
    }
    // The bottom band's gold top line along the screen's bottom 64 rows.
    static Probe BottomBand() {
        return {"bottom band", 512, H - 64 + 1, UiPixelArtOverBlack(ART_BOTTOM_BAR, 0.5f, 1.5f / 64)};
    }
    void Check(const std::vector<Probe> &probes) {
        for (const Probe &p : probes) {
            const uint32_t got = At(p.x, p.y);
            EXPECT_TRUE(Near(got, p.argb, p.tolerance) || (p.alternative && Near(got, p.alternative, p.tolerance)))
                << p.what << ": pixel (" << p.x << ", " << p.y << ") is " << std::hex << got << ", expected "
                << p.argb;
        }
    }
};

TEST_F(ActWizardPixelTest, StartPageShowsTheBannerTheOfferAndTheBottomBand) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const FrameId wizard = Open(ActCreateProc, 0);
    Render();
    std::vector<Probe> probes;
    FrameRect banner{};
    InContext([&] {
        const FrameId page = FrameGetChild(wizard, ACT_CREATE_LOGIN);
        const FrameId button = FrameGetChild(page, ACT_CREATE_LOGIN_BTN);
        banner = FrameGetFrameRect(FrameGetChild(page, ACT_CREATE_LOGIN_BANNER));
        probes.push_back(Inside("offer button", button, Face(button)));
    });
    // "Login" at (262, 160); its children inside the panel border (insets
    // 8 left, 10 top): the banner 16 below the top, 500 x 64.
    EXPECT_NEAR(banner.x0, 262 + 8, 1);
    EXPECT_NEAR(H - banner.y1, 160 + 10 + 16, 1);
    probes.push_back({"banner", 520, 218, DATA_SHELL_ACCT_BANNER_COLOR});
    probes.push_back(BottomBand());
    probes.push_back({"left of the page", 100, 300, BLACK});
    Check(probes);
}

TEST_F(ActWizardPixelTest, EmailPageShowsItsFieldsAndFailMarks) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const FrameId wizard = Open(ActCreateProc, 0, [](FrameId w) {
        FrameNotifyParent(FrameGetChild(FrameGetChild(w, ACT_CREATE_LOGIN), ACT_CREATE_LOGIN_BTN), 6, 0, 0);
        FrameNotifyParent(FrameGetChild(w, ACT_CREATE_BTN_NEXT), 6, 0, 0);
    });
    Render();
    std::vector<Probe> probes;
    FrameRect mark{};
    InContext([&] {
        const FrameId page = FrameGetChild(wizard, ACT_CREATE_EMAIL);
        probes.push_back(Field("e-mail", FrameGetChild(page, ACT_CR_EMAIL_EDIT)));
        probes.push_back(Field("password again", FrameGetChild(page, ACT_CR_PASSWORD_VERIFY_EDIT)));
        mark = FrameGetFrameRect(FrameGetChild(page, ACT_CR_EMAIL_FIRST_MARK));
    });
    // "Email" at (212, 100) with the panel's insets (8, 10); the first mark
    // at (32, 380) in it, 32 x 32: the fail image's cross meets in its
    // middle (art texel 48, 48).
    EXPECT_NEAR(mark.x0, 212 + 8 + 32, 1);
    EXPECT_NEAR(H - mark.y1, 100 + 10 + 380, 1);
    probes.push_back({"fail mark", 268, 506, UiPixelArtOverBlack(ACT_CR_EMAIL_ART, 48.5f / 64, 48.5f / 64)});
    probes.push_back(BottomBand());
    probes.push_back({"right of the page", 900, 300, BLACK});
    Check(probes);
}

TEST_F(ActWizardPixelTest, DefaultEditMenuShowsItsThreeTasks) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const uint32_t kept = GcAcct().accountType;
    GcAcct().accountType = 1;
    const FrameId screen = Open(ActEditProc, 0);
    GcAcct().accountType = kept;
    Render();
    std::vector<Probe> probes;
    InContext([&] {
        for (int32_t code : {ACT_EDIT_TYPE_ACCOUNT_NAME, ACT_EDIT_TYPE_PASSWORD, ACT_EDIT_TYPE_ADDRESS}) {
            const FrameId button = FrameGetChild(screen, code);
            probes.push_back(Inside("task", button, Face(button)));
        }
    });
    // The three tasks stacked at (362, 200), 48 apart.
    EXPECT_EQ(probes[1].y - probes[0].y, 48);
    EXPECT_EQ(probes[0].x, 362 + 3);
    probes.push_back(BottomBand());
    probes.push_back({"left of the menu", 100, 300, BLACK});
    Check(probes);
}

TEST_F(ActWizardPixelTest, PasswordResetNoticeShowsItsPanelBelowTheBand) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    const FrameId screen = Open(ActEditProc, ACT_EDIT_STYLE_PASSWORD_RESET);
    Render();
    FrameRect notice{};
    std::vector<Probe> probes;
    InContext([&] {
        notice = FrameGetFrameRect(FrameGetChild(screen, ACT_EDIT_PASSWORD_RESET));
        const FrameId reset = FrameGetChild(screen, ACT_EDIT_BTN_RESET);
        probes.push_back(Inside("reset (disabled)", reset, Face(reset)));
    });
    // "PasswordReset" at (212, 120), 600 x 460; the band covers its top 380
    // units, the panel's gold left edge shows below it.
    EXPECT_NEAR(notice.x0, 212, 1);
    EXPECT_NEAR(H - notice.y1, 120, 1);
    probes.push_back({"panel's left edge", 213, 120 + 420, UiPixelArtOverBlack(ART_PANEL, 1.5f / 128, 0.5f)});
    // The band's grey art keeps its colour through the band's colour turn.
    probes.push_back({"band", 700, 400, DATA_SHELL_ACCT_BAND_ALT_COLOR});
    probes.push_back(BottomBand());
    probes.push_back({"left of the notice", 100, 300, BLACK});
    Check(probes);
}

}  // namespace
