// Pixels of the last render probed where the frames were laid out: each
// probe names what it looks at and the colour the game's skins draw there
// with the tests' own skin art.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frapi.h"
#include "engine/frame/frrect.h"
#include "ui/controls/uictlbtn.h"
#include "ui/testsupport/uipixeltest.h"
#include "ui/testsupport/uitestctlart.h"

inline constexpr uint32_t DLG_PIXEL_SCREEN = 0xFF000000;
inline constexpr uint32_t DLG_PIXEL_FACE = 0xFF404040;     // button face
inline constexpr uint32_t DLG_PIXEL_CHECKED = 0xFF8080FF;  // checked box
inline constexpr uint32_t DLG_PIXEL_TRACK = 0xFFC8C8C8;    // slider track, scroll bar track
inline constexpr uint32_t DLG_PIXEL_THUMB = 0xFF808080;    // slider thumb, selected row
inline constexpr uint32_t DLG_PIXEL_ARROW = 0xFF606060;    // scroll bar arrow

struct DlgPixelProbe {
    const char *what;
    int x, y;  // from the top left
    uint32_t argb;
};

inline void DlgPixelCheck(const std::vector<DlgPixelProbe> &probes) {
    for (const DlgPixelProbe &p : probes) {
        const uint32_t got = UiPixelTestBase::At(p.x, p.y);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((p.argb >> shift) & 0xFF), 2)
                << p.what << ": pixel (" << p.x << ", " << p.y << ") is " << std::hex << got << ", expected "
                << p.argb;
    }
}

// A pixel dx units right of a frame's left edge and dy below its top.
inline DlgPixelProbe DlgPixelAt(const char *what, FrameId frame, float dx, float dy, uint32_t argb) {
    const FrameRect r = FrameGetFrameRect(frame);
    EXPECT_GT(r.x1 - r.x0, 4) << what;
    EXPECT_GT(r.y1 - r.y0, 4) << what;
    return {what, int(std::floor(r.x0 + dx)), int(UI_PIXEL_TEST_HEIGHT) - int(std::ceil(r.y1 - dy)), argb};
}

// A skinned button's face: the corner of its art for its style and state,
// a few units inside its top-left corner.
inline DlgPixelProbe DlgPixelButton(const char *what, FrameId button) {
    uint32_t checked = 0, pushed = 0;
    FrameSendMsg(button, CTLBTN_MSG_IS_CHECKED, nullptr, &checked);
    FrameSendMsg(button, CTLBTN_MSG_IS_PUSHED, nullptr, &pushed);
    const uint32_t art = UiCtlBtnBackgroundArt(FrameTestStyles(button, ~0u), 0, FrameIsEnabled(button) != 0,
                                               checked || pushed);
    return DlgPixelAt(what, button, 3, 3, UiTestCtlArtColor(art, UI_TEST_ART_CORNER));
}

// A check box's mark: the middle of the 18 x 18 box at its left, centred
// vertically, showing the mark image of its state.
inline DlgPixelProbe DlgPixelBox(const char *what, FrameId box, bool checked) {
    const FrameRect f = FrameGetFrameRect(box), c = FrameGetClientRect(box);
    const uint32_t image = UiCtlBtnCheckImage(FrameIsEnabled(box) != 0, checked, false);
    return DlgPixelAt(what, box, c.x0 - f.x0 + 9, f.y1 - (c.y0 + c.y1) / 2,
                      UiTestCtlArtColor(134699, UI_TEST_ART_IMAGE + image));
}

// A slider's track left of its thumb and its thumb, the thumb 32 wide at
// the value's fraction of the room the track leaves it: the thumb's art
// in its middle, the track's art on its left border.
inline std::vector<DlgPixelProbe> DlgPixelSlider(const char *what, FrameId slider, float fraction) {
    const FrameRect r = FrameGetFrameRect(slider);
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    const float thumb = fraction * (w - 32);
    const bool enabled = FrameIsEnabled(slider) != 0;
    std::vector<DlgPixelProbe> probes = {
        DlgPixelAt(what, slider, thumb + 16, h / 2, UiTestCtlArtColor(enabled ? 134730 : 205452, UI_TEST_ART_MIDDLE))};
    if (thumb > 6)
        probes.push_back(DlgPixelAt(what, slider, 2, h / 2, UiTestCtlArtColor(enabled ? 134729 : 205451, UI_TEST_ART_EDGE)));
    return probes;
}
