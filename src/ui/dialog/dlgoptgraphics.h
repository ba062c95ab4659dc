// Page 1 of the options window: the display mode (a windowed variant or a
// full-screen resolution), the refresh rate, multisampling, the interface
// scale, the overall quality slider with its four presets and the advanced
// panel. Display changes go to the graphics device at once; a change of
// resolution, refresh rate or full-screen state must be kept within 15
// seconds, else the previous settings come back. A setting the device
// refuses is rolled back at once; when even that fails the player is told and
// the program ends.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_ADVANCED = 0;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_TXT_RESOLUTION = 1;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_TXT_REFRESH = 2;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_TXT_MULTISAMPLE = 3;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_TXT_QUALITY = 4;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_TXT_QUALITY_LOW = 5;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_TXT_QUALITY_HIGH = 6;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_TXT_SCALE = 7;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_CONFIRM = 8;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_REFUSED = 9;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_HEADER = 10;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_RESOLUTION = 11;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_REFRESH = 12;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_MULTISAMPLE = 13;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_QUALITY = 14;
inline constexpr int32_t DLG_OPT_GRAPHICS_CHILD_SCALE = 15;

// The windowed variants come first in the resolution list.
inline constexpr uint32_t DLG_OPT_GRAPHICS_WINDOWED_ROWS = 3;
inline constexpr uint32_t DLG_OPT_GRAPHICS_CONFIRM_SECONDS = 15;
inline constexpr uint32_t DLG_OPT_GRAPHICS_MIN_WIDTH = 800;
inline constexpr uint32_t DLG_OPT_GRAPHICS_MIN_HEIGHT = 600;
inline constexpr uint32_t DLG_OPT_GRAPHICS_MIN_COLOR_BITS = 24;
// Texts the tests look for.
inline constexpr uint32_t DLG_OPT_GRAPHICS_TEXT_REFUSED = 1356;
inline constexpr uint32_t DLG_OPT_GRAPHICS_TEXT_CONFIRM = 1373;
// Built-in text of the alert shown when the old display settings cannot be
// restored.
inline constexpr uint32_t DLG_OPT_GRAPHICS_TEXTEMB_RESTORE_FAILED = 60;

// One row of the resolution list: a windowed variant, or a full-screen
// size with its refresh rates (a range of the page's refresh values).
struct GraphicsModeRow {
    uint32_t mode;
    uint32_t variant;
    uint32_t width;
    uint32_t height;
    uint32_t firstRefresh;
    uint32_t refreshCount;
};

int32_t DlgOptGraphicsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
