// Slider: a horizontal or vertical thumb over an integer range, kept as a
// fraction that always shows on a whole step. It follows drags, steps
// towards a press beside the thumb with auto-repeat and moves one step per
// arrow key.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTL_SLIDER_STYLE_VERTICAL = 0x2000;

inline constexpr int32_t CTL_SLIDER_NOTIFY_PRESS = 6;
inline constexpr int32_t CTL_SLIDER_NOTIFY_CHANGE = 7;
inline constexpr int32_t CTL_SLIDER_NOTIFY_RELEASE = 8;

// Part codes of FRAME_MSG_DRAW_RECT.
inline constexpr int32_t CTL_SLIDER_PART_TRACK = 1;
inline constexpr int32_t CTL_SLIDER_PART_THUMB = 2;

inline constexpr uint32_t CTL_SLIDER_MSG_SET_RANGE = 70;    // CtlSliderRange
inline constexpr uint32_t CTL_SLIDER_MSG_SET_VALUE = 71;    // value within the range
inline constexpr uint32_t CTL_SLIDER_MSG_GET_VALUE = 72;    // out 32-bit
inline constexpr uint32_t CTL_SLIDER_MSG_THUMB_METRICS = 73;  // out CtlSliderMetrics, asked of itself

struct CtlSliderRange {
    int32_t min;
    int32_t max;
};

struct CtlSliderMetrics {
    float trackThickness;
    float thumbHeight;
    float thumbWidth;
};

int32_t CtlSliderProc(const FrameMsgHdr *hdr, const void *msg, void *out);
