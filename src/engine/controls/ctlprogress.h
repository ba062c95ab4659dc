// Progress bar: a current value out of a maximum drawn as a filled bar,
// horizontal or (taller than wide) vertical, with an optional centred label
// and a movement of its own at a given speed.
#pragma once
#include <cstdint>

#include "engine/frame/frmodel.h"
#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTL_PROGRESS_STYLE_PERCENT = 0x2000;
inline constexpr uint32_t CTL_PROGRESS_STYLE_FRACTION = 0x4000;
inline constexpr uint32_t CTL_PROGRESS_AUTO_TEXT_STYLE_MASK = 0x6000;

// Raised when a movement started with a speed ends.
inline constexpr int32_t CTL_PROGRESS_NOTIFY_DONE = 6;

inline constexpr uint32_t CTL_PROGRESS_MSG_GET_CURRENT = 70;
inline constexpr uint32_t CTL_PROGRESS_MSG_GET_MAX = 71;
inline constexpr uint32_t CTL_PROGRESS_MSG_SET_CURRENT = 72;
inline constexpr uint32_t CTL_PROGRESS_MSG_SET_SPEED = 73;  // pointer to float
inline constexpr uint32_t CTL_PROGRESS_MSG_SET_MAX = 74;
inline constexpr uint32_t CTL_PROGRESS_MSG_SET_PERCENT = 75;
inline constexpr uint32_t CTL_PROGRESS_MSG_SET_LABEL = 76;  // coded string or null
inline constexpr uint32_t CTL_PROGRESS_MSG_DRAW_LABEL = 77;  // text record, to itself
inline constexpr uint32_t CTL_PROGRESS_MSG_DRAW = 78;        // CtlProgressDraw, to itself
inline constexpr uint32_t CTL_PROGRESS_MSG_INVALIDATE = 79;  // bits below, to itself

inline constexpr uint32_t CTL_PROGRESS_INVALIDATE_BAR = 0x3;
inline constexpr uint32_t CTL_PROGRESS_INVALIDATE_LABEL = 0x4;

struct CtlProgressDraw {
    uint32_t layers;
    FrameRect client;
    FrameRect frame;
    uint32_t current;
    uint32_t maximum;
    const char16_t *label;  // null without a label
};

int32_t CtlProgressProc(const FrameMsgHdr *hdr, const void *msg, void *out);
uint32_t CtlProgressGetMax(FrameId frameId);
void CtlProgressSetSpeed(FrameId frameId, float incrementsPerSecond);

// Drawing helpers for skins of vertical bars.
bool CtlProgressRectIsVertical(const FrameRect *rect);
// {x0, y0, x1, y1} of a vertical rectangle becomes {y0, -x1, y1, -x0}.
void CtlProgressRectToHorizontal(FrameRect *rect);
// Turns models drawn in the horizontal form back: (x, y) becomes (-y, x).
void CtlProgressDrawRotated(uint32_t count, const HGrModel *models);
