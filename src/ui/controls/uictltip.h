// The tooltip and hint frame skin: a bordered panel, optionally over a
// background colour (class message below) and with a close button (class
// flag 1).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t UI_CTL_TIP_FLAG_CLOSE = 0x1;
// Class message: u32 ARGB background colour (alpha 0: none).
inline constexpr uint32_t UI_CTL_TIP_MSG_SET_COLOR = 0x7fffffff;
inline constexpr uint32_t UI_CTL_TIP_ART = 143005;
inline constexpr uint32_t UI_CTL_TIP_ART_COLORED = 284000;

int32_t UiCtlTipProc(const FrameMsgHdr *hdr, const void *msg, void *out);
