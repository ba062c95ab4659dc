// Small controls the game's windows combine that have no file of their
// own: the divider bar.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Divider bar: horizontal, or vertical with this style (drawn turned).
inline constexpr uint32_t UI_CTL_BAR_STYLE_VERTICAL = 0x4000;
inline constexpr uint32_t UI_CTL_BAR_STYLE_WIDE = 0x2000;  // nine-grid reaching past the frame
inline constexpr uint32_t UI_CTL_BAR_STYLE_ALT = 0x1000;   // the other art cut
int32_t UiCtlBarProc(const FrameMsgHdr *hdr, const void *msg, void *out);
