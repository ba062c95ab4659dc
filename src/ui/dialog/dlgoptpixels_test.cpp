// The options window on its general page and the customisation page, drawn
// by the running frame system into the OpenGL device and read back, with
// the data tool's texts packed into the default archive. Probes sit where
// no text is drawn (glyph pixels depend on the rasteriser).
#include <cmath>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frnonclient.h"
#include "engine/frame/frrect.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "net/cli/gcapi.h"
#include "pref/prapi.h"
#include "ui/dialog/dlgcustomize.h"
#include "ui/dialog/dlgoptgeneral.h"
#include "ui/dialog/dlgoptions.h"
#include "ui/dialog/testsupport/dlgoptfixture.h"
#include "ui/controls/uictlbtn.h"
#include "ui/controls/uictldlg.h"
#include "ui/dialog/testsupport/dlgwindowquery.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"
#include "ui/controls/uictlbtn.h"
#include "ui/uilanguage.h"

namespace {

constexpr uint32_t H = UI_PIXEL_TEST_HEIGHT;
constexpr uint32_t SCREEN = 0xFF000000;
// The corners of the skins' test art: a tab, the shown page's tab and a
// button.
const uint32_t TAB = UiTestCtlArtColor(134722, UI_TEST_ART_CORNER);
const uint32_t TAB_SHOWN = UiTestCtlArtColor(134721, UI_TEST_ART_CORNER);
const uint32_t FACE =
    UiTestCtlArtColor(UiCtlBtnBackgroundArt(UI_CTL_BTN_STYLE_SKINNED, 0, true, false), UI_TEST_ART_CORNER);

struct Probe {
    std::string what;
    int x, y;  // from the top left
    uint32_t argb;
};

void Check(const std::vector<Probe> &probes) {
    auto channel = [](uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); };
    for (const Probe &p : probes) {
        const uint32_t got = UiPixelTestBase::At(p.x, p.y);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(channel(got, shift), channel(p.argb, shift), 2)
                << p.what << ": pixel (" << p.x << ", " << p.y << ") is " << std::hex << got << ", expected "
                << p.argb;
    }
}

// A pixel just inside the top-left corner of a frame, left of its text.
Probe Corner(const std::string &what, FrameId frame, uint32_t argb) {
    const FrameRect r = FrameGetFrameRect(frame);
    EXPECT_GT(r.x1 - r.x0, 6) << what;
    EXPECT_GT(r.y1 - r.y0, 6) << what;
    return {what, int(std::ceil(r.x0)) + 2, int(H) - int(std::ceil(r.y1)) + 2, argb};
}

bool Within(FrameId frame, const FrameRect &area) {
    const FrameRect r = FrameGetFrameRect(frame);
    return r.x0 >= area.x0 && r.x1 <= area.x1 && r.y0 >= area.y0 && r.y1 <= area.y1;
}

// The tabs: the shown page's is drawn checked.
void AddTabs(FrameId window, int32_t shown, std::vector<Probe> *probes) {
    const FrameId pages = FrameGetChild(window, DLG_OPTIONS_CHILD_PAGES);
    for (int32_t page = 0; page < DLG_OPTIONS_PAGES; ++page)
        probes->push_back(Corner("tab " + std::to_string(page), FrameGetChild(pages, ~page),
                                 page == shown ? TAB_SHOWN : TAB));
}

// A check box's mark: the middle of the 18 x 18 box at its left.
Probe Box(const std::string &what, FrameId box, bool checked) {
    const FrameRect c = FrameGetClientRect(box);
    return {what, int(c.x0 + 9), int(H) - int(std::ceil((c.y0 + c.y1) / 2)),
            UiTestCtlArtColor(134699, UI_TEST_ART_IMAGE + UiCtlBtnCheckImage(true, checked, false))};
}

class DlgOptPixelTest : public UiPixelTestBase {
protected:
    bool Begin() {
        if (!StartGl(true))
            return false;
        InContext([this] {
            UiLanguageReset();
            GcApiTestSetAccountTerritory(0);
            g_dlgOptTestState = UI_STATE_GAME;
            m_made.push_back(FrameCreate(0, FRAME_STYLE_HIDDEN, 0x5EA7E, DlgOptTestStateProc, 0, nullptr));
            holder = FrameCreate(FrameGetRoot(), FRAME_STYLE_FILL_PARENT, 0, DlgTestWindowsProc, 0, nullptr);
            m_made.push_back(holder);
        });
        return true;
    }
    void ReleaseServices() override {
        DlgTestSetWindows(nullptr);
        DlgOptionsResetRememberedPage();
    }
    FrameId holder = 0;
};

TEST_F(DlgOptPixelTest, OptionsWindowShowsTheGeneralPageWithEveryBoxInItsState) {
    if (!Begin())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId window = 0;
    InContext([&] {
        PrefSetFlag(22, 1);  // invert the mouse: checked
        PrefSetFlag(23, 1);  // walking disabled: an inverted box, cleared
        window = FrameCreate(holder, FRAME_STYLE_POPUP, 0, DlgOptionsProc, 0, u"Options");
        FramePushClass(window, UiCtlDlgProc, 0);
        FrameSetRect(window, {192, 144}, {640, 480});
    });
    ASSERT_TRUE(window);
    Render();

    std::vector<Probe> probes;
    const FrameRect r = FrameGetFrameRect(window);
    probes.push_back({"left of the window", int(r.x0) - 10, int(H) - int(r.y1) + 20, SCREEN});
    probes.push_back({"below the window", int(r.x0) + 10, int(H) - int(r.y0) + 10, SCREEN});
    AddTabs(window, DLG_OPTIONS_PAGE_GENERAL, &probes);
    // Every box the view shows, checked as its preference says.
    const FrameId page = DlgOptionsGetPageFrame(window, DLG_OPTIONS_PAGE_GENERAL);
    const FrameId view =
        CtlPageGetPageFrame(FrameGetChild(window, DLG_OPTIONS_CHILD_PAGES), DLG_OPTIONS_PAGE_GENERAL);
    const FrameRect shown = FrameGetClientRect(view);
    uint32_t count = 0;
    const DlgOptGeneralCheck *checks = DlgOptGeneralGetChecks(&count);
    size_t boxes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const FrameId box = FrameGetChild(page, checks[i].code);
        if (!box || !Within(box, shown))
            continue;
        const bool checked = (PrefGetFlag(checks[i].flag) != 0) != checks[i].inverted;
        probes.push_back(Box(std::string("box ") + std::to_string(checks[i].code), box, checked));
        ++boxes;
    }
    // The window frame's and the page skin's borders leave the view room
    // for fewer rows than the bare controls had.
    EXPECT_GE(boxes, 5u);
    Check(probes);
}

TEST_F(DlgOptPixelTest, CustomisationPageShowsItsButtonsAndABoxPerHideableWindow) {
    if (!Begin())
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    static const int32_t s_codes[] = {11, 12, 13, 14};
    static const uint8_t s_forced[] = {0, 0, 1, 0};
    static const uint32_t s_prefs[] = {20, 21, 22, 23};
    FrameId window = 0;
    InContext([&] {
        for (int32_t code : s_codes) {
            const FrameId w = FrameCreate(holder, FRAME_STYLE_HIDDEN, code, UiCtlPanelProc, 0, nullptr);
            m_made.push_back(w);
        }
        PrefSetWindowShown(20, true);
        PrefSetWindowShown(21, false);
        PrefSetWindowShown(23, true);
        PrefSetWindow(22, {13, 10, 10, 100, 100});  // moved: restore is offered
        const GmViewHudCustomize answer{holder, 4, s_codes, s_forced, s_prefs, 200};
        DlgTestSetWindows(&answer);
        window = FrameCreate(holder, FRAME_STYLE_POPUP | DLG_OPTIONS_STYLE_CUSTOMIZE, 0, DlgOptionsProc, 0,
                             u"Options");
        FramePushClass(window, UiCtlDlgProc, 0);
        FrameSetRect(window, {192, 144}, {640, 480});
    });
    ASSERT_TRUE(window);
    Render();

    std::vector<Probe> probes;
    AddTabs(window, DLG_OPTIONS_PAGE_CUSTOMIZE, &probes);
    const FrameId page = DlgOptionsGetPageFrame(window, DLG_OPTIONS_PAGE_CUSTOMIZE);
    probes.push_back(Corner("restore", FrameGetChild(page, DLG_CUSTOMIZE_CHILD_RESTORE), FACE));
    const FrameId list = CtlViewGetPage(FrameGetChild(page, DLG_CUSTOMIZE_CHILD_LIST));
    for (uint32_t pref : {20u, 21u, 23u})
        probes.push_back(Box("box " + std::to_string(pref), FrameGetChild(list, int32_t(pref)), PrefGetWindowShown(pref)));
    EXPECT_FALSE(FrameGetChild(list, 22));
    Check(probes);
}

}  // namespace
