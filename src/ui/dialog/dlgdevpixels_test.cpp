// The game masters' sound tuning dialog and text style sheet drawn by the
// running frame system into the OpenGL device and read back. Text is left
// out (glyph pixels depend on the rasteriser).
#include "engine/controls/ctlview.h"
#include "engine/frame/frapi.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/dialog/dlgdevsound.h"
#include "ui/dialog/dlgdevtext.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"
#include "ui/controls/uictldlg.h"

namespace {

constexpr uintptr_t SOUND_DIALOG_CLASS = 65;

class DlgDevPixelTest : public UiPixelTestBase {
protected:
    void ReleaseServices() override { DlgDevSoundResetDistances(); }
};

TEST_F(DlgDevPixelTest, SoundDialogRowsShowTheirSlidersInTheFormsPlaces) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    DlgDevSoundResetDistances();
    FrameId dlg = 0;
    InContext([&] {
        dlg = FrameCreate(FrameGetRoot(), 0x20, 16, DlgDevSoundProc, 0, nullptr);
        FramePushClass(dlg, UiCtlDlgProc, SOUND_DIALOG_CLASS);
        m_made.push_back(dlg);
    });
    ASSERT_TRUE(dlg);
    Render();
    auto child = [&](int32_t code) { return FrameGetChild(dlg, code); };
    std::vector<DlgPixelProbe> probes;
    // Roll-off 100 of 0-1000, minimum 30 of 0-100, default 90 of 1-500; the
    // categories at 0 of -4000-0, their thumbs at the right end.
    const struct {
        int32_t code;
        float fraction;
    } sliders[] = {
        {DLG_DEV_SOUND_ROLL_OFF, 0.1f},
        {DLG_DEV_SOUND_MIN_DIST, 0.3f},
        {DLG_DEV_SOUND_DEF_DIST, 89.0f / 499},
        {DLG_DEV_SOUND_CATEGORY_FIRST + 1, 1},
        {DLG_DEV_SOUND_CATEGORY_FIRST + 3 * 22 + 1, 1},
    };
    for (const auto &s : sliders)
        for (const DlgPixelProbe &p : DlgPixelSlider("slider", child(s.code), s.fraction))
            probes.push_back(p);
    // The dialog stands in the screen's bottom-left corner, 404 wide.
    probes.push_back({"right of the dialog", 404 + 10, int(UI_PIXEL_TEST_HEIGHT) - 300, DLG_PIXEL_SCREEN});
    DlgPixelCheck(probes);
    const FrameRect r = FrameGetFrameRect(dlg);
    EXPECT_FLOAT_EQ(r.x0, 0);
    EXPECT_FLOAT_EQ(r.y0, 0);
}

TEST_F(DlgDevPixelTest, StyleSheetScrollsItsLongListWithABarOnTheRight) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId dlg = 0;
    InContext([&] {
        dlg = FrameCreate(FrameGetRoot(), 0, 17, DlgDevTextProc, 0, u"DevText");
        m_made.push_back(dlg);
        FrameSetRect(dlg, {200, 200}, {420, 300});
    });
    ASSERT_TRUE(dlg);
    Render();
    const FrameId view = FrameGetChild(dlg, 0);
    const FrameId bar = FrameGetChild(view, CTL_VIEW_CODE_VBAR);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(FrameIsVisible(bar));
    const FrameRect b = FrameGetFrameRect(bar);
    const float w = b.x1 - b.x0, h = b.y1 - b.y0;
    // Arrows as long as the bar is thick at both ends; the thumb at the top
    // of the track while the list shows its beginning; the rest is track.
    DlgPixelCheck({
        DlgPixelAt("top arrow", bar, w / 2, w / 2, DLG_PIXEL_ARROW),
        DlgPixelAt("bottom arrow", bar, w / 2, h - w / 2, DLG_PIXEL_ARROW),
        DlgPixelAt("thumb", bar, w / 2, w + 2, DLG_PIXEL_THUMB),
        DlgPixelAt("track", bar, w / 2, h - w - 2, DLG_PIXEL_TRACK),
        {"left of the sheet", 190, int(UI_PIXEL_TEST_HEIGHT) - 350, DLG_PIXEL_SCREEN},
    });
}

}  // namespace
