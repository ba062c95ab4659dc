// Scroll bar: arrows, a track and a thumb. It never moves itself: input
// becomes step, page or go-to notifications, and the owner answers by
// setting the position.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t CTL_SCROLL_STYLE_HORZ = 0x2000;
inline constexpr uint32_t CTL_SCROLL_STYLE_REVERSED = 0x4000;
inline constexpr uint32_t CTL_SCROLL_STYLE_ARROWS_ONLY = 0x8000;

// Notifications; the value travels as param1.
inline constexpr int32_t CTL_SCROLL_NOTIFY_STEP_UP = 6;    // one step toward higher positions
inline constexpr int32_t CTL_SCROLL_NOTIFY_STEP_DOWN = 7;  // toward lower positions
inline constexpr int32_t CTL_SCROLL_NOTIFY_PAGE_UP = 8;
inline constexpr int32_t CTL_SCROLL_NOTIFY_PAGE_DOWN = 9;
inline constexpr int32_t CTL_SCROLL_NOTIFY_GOTO = 10;

// Elements under the pressed button.
inline constexpr int32_t CTL_SCROLL_NONE = 0;
inline constexpr int32_t CTL_SCROLL_ARROW_HIGH = 1;
inline constexpr int32_t CTL_SCROLL_ARROW_LOW = 2;
inline constexpr int32_t CTL_SCROLL_TRACK_HIGH = 3;
inline constexpr int32_t CTL_SCROLL_TRACK_LOW = 4;
inline constexpr int32_t CTL_SCROLL_THUMB = 5;

inline constexpr uint32_t CTL_SCROLL_MSG_METRICS = 70;  // out {thickness, arrow length}, asked of skins
inline constexpr uint32_t CTL_SCROLL_MSG_GET_ELEMENT = 71;
inline constexpr uint32_t CTL_SCROLL_MSG_GET_SIZE = 72;
inline constexpr uint32_t CTL_SCROLL_MSG_GET_POS = 73;
inline constexpr uint32_t CTL_SCROLL_MSG_GET_RANGE = 74;
inline constexpr uint32_t CTL_SCROLL_MSG_ANIMATE = 75;
inline constexpr uint32_t CTL_SCROLL_MSG_SHOW_RANGE = 76;
inline constexpr uint32_t CTL_SCROLL_MSG_SET_SIZE = 77;
inline constexpr uint32_t CTL_SCROLL_MSG_SET_POS = 78;
inline constexpr uint32_t CTL_SCROLL_MSG_SET_RANGE = 79;

struct CtlScrollRange {
    int32_t min;
    int32_t max;
};

struct CtlScrollMetrics {
    float thickness;
    float arrowLength;
};

int32_t CtlScrollProc(const FrameMsgHdr *hdr, const void *msg, void *out);
CtlScrollRange CtlScrollGetRange(FrameId frameId);
bool CtlScrollIsNeeded(FrameId frameId);
