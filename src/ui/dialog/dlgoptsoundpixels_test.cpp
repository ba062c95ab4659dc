// The sound page drawn by the running frame system into the OpenGL device
// and read back. Text is left out (glyph pixels depend on the rasteriser).
#include "ui/dialog/dlgoptsound.h"

#include "engine/controls/ctlslider.h"
#include "engine/frame/frapi.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "ui/dialog/testsupport/dlgpixelprobe.h"

namespace {

class DlgOptSoundPixelTest : public UiPixelTestBase {};

TEST_F(DlgOptSoundPixelTest, SlidersBoxesAndTheButtonLandWhereThePageLaysThemOut) {
    if (!StartGl(true))
        GR_TEST_NO_GL("no OpenGL 3.3 context here");
    FrameId page = 0;
    // The frames are created inside InContext, and the page's id is handed out through the
    // captured variable, so it is checked only after the call.
    InContext([&] {
        page = FrameCreate(FrameGetRoot(), 0, 2, DlgOptSoundProc, 0, nullptr);
        m_made.push_back(page);
        FrameSetRect(page, {312, 40}, {400, 680});
    });
    ASSERT_TRUE(page);
    Render();
    auto child = [&](int32_t code) { return FrameGetChild(page, code); };
    // Gives the thumb's place as a part of the range, read from the slider itself so that no
    // default is fixed here. A quality of 2 out of 4 gives 0.5.
    auto fraction = [&](int32_t code, float max) {
        int32_t value = 0;
        FrameSendMsg(child(code), CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        return float(value) / max;
    };
    std::vector<DlgPixelProbe> probes;
    for (int32_t code : {DLG_OPT_SOUND_MASTER, DLG_OPT_SOUND_MUSIC, DLG_OPT_SOUND_UI})
        for (const DlgPixelProbe &p : DlgPixelSlider("volume slider", child(code), fraction(code, 100)))
            probes.push_back(p);
    for (const DlgPixelProbe &p : DlgPixelSlider("quality slider", child(DLG_OPT_SOUND_QUALITY),
                                                 fraction(DLG_OPT_SOUND_QUALITY, 4)))
        probes.push_back(p);
    // Read after Render, when the page has been laid out.
    const FrameRect r = FrameGetFrameRect(page);
    // The boxes' marks and the button's face.
    probes.push_back(DlgPixelBox("focus box (checked)", child(DLG_OPT_SOUND_FOCUS), true));
    probes.push_back(DlgPixelBox("stereo box", child(DLG_OPT_SOUND_STEREO), false));
    probes.push_back(DlgPixelButton("restore defaults", child(DLG_OPT_SOUND_DEFAULTS)));
    // Frame rectangles count y upwards and probes count from the top, so the height less y1 is the
    // page's top edge. The point lies 20 below it and 10 left of the page, where the bare screen
    // must show.
    probes.push_back({"left of the page", int(r.x0) - 10, int(UI_PIXEL_TEST_HEIGHT) - int(r.y1) + 20,
                      DLG_PIXEL_SCREEN});
    DlgPixelCheck(probes);
}

}  // namespace
