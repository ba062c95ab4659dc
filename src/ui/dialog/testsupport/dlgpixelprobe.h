// Pixels of the last render probed where the frames were laid out: each
// probe names what it looks at and the colour the standard controls under
// the stand-in skin draw there.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/frame/frrect.h"
#include "ui/testsupport/uipixeltest.h"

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

// A slider's track left of its thumb and its thumb, the thumb 8 wide at the
// value's fraction of the track.
inline std::vector<DlgPixelProbe> DlgPixelSlider(const char *what, FrameId slider, float fraction) {
    const FrameRect r = FrameGetFrameRect(slider);
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    const float thumb = fraction * (w - 8);
    std::vector<DlgPixelProbe> probes = {DlgPixelAt(what, slider, thumb + 4, h / 2, DLG_PIXEL_THUMB)};
    if (thumb > 6)
        probes.push_back(DlgPixelAt(what, slider, 2, h / 2, DLG_PIXEL_TRACK));
    return probes;
}
