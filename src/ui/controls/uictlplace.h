// Window placement editor: a pop-up laid over a window of the interface
// with an outline and eight handles. Dragging it moves or resizes the
// window, the arrow keys nudge it by one pixel, and every change is kept in
// the window's placement preference.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Create parameter: the window (a child of the editor's parent) and its
// window preference.
struct UiCtlPlaceCreate {
    int32_t windowCode;
    uint32_t windowPref;
};

// UI notifications the editors follow: a window preference changed
// {pref, record}, close every editor, show or hide them {u32 shown}.
inline constexpr uint32_t UI_CTL_PLACE_MSG_PREF_WINDOW = 0x10000141;
inline constexpr uint32_t UI_CTL_PLACE_MSG_CLOSE_ALL = 0x10000174;
inline constexpr uint32_t UI_CTL_PLACE_MSG_SHOW_ALL = 0x10000175;

// Elements: 4-11 the handles (as the frame system's sizing elements), 12
// the body.
inline constexpr float UI_CTL_PLACE_HANDLE_SIDE = 8;
// A drag farther than this shows where it started.
inline constexpr float UI_CTL_PLACE_SHOW_START = 8;
inline constexpr uint32_t UI_CTL_PLACE_COLOR_FOCUS = 0xffffff00;
inline constexpr uint32_t UI_CTL_PLACE_COLOR_DRAG = 0xffffffff;
inline constexpr uint32_t UI_CTL_PLACE_COLOR_IDLE = 0xffc8c8c8;
inline constexpr uint32_t UI_CTL_PLACE_STIPPLE = 0x0f0f0f0f;
inline constexpr uint32_t UI_CTL_PLACE_LAYER_OUTLINE = 0;
inline constexpr uint32_t UI_CTL_PLACE_LAYER_TITLE = 3;
// The target's style that keeps it anchored to its nearest edges.
inline constexpr uint32_t UI_CTL_PLACE_STYLE_KEEP_EDGES = 0x800;

int32_t UiCtlPlaceProc(const FrameMsgHdr *hdr, const void *msg, void *out);
