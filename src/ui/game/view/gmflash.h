// The screen flash: a tint of one colour over the whole game view, made by
// the view for each flash notification and faded out at once.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_FLASH_MSG = 0x1000001f;  // {ARGB colour}
inline constexpr int32_t GM_FLASH_CHILD = 9;
inline constexpr uint32_t GM_FLASH_CONTENT_LAYER = 8;
inline constexpr float GM_FLASH_START_OPACITY = 0.5f;
inline constexpr float GM_FLASH_SECONDS = 0.25f;

// Create param: pointer to the ARGB colour.
int32_t GmOverlayProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The view's part: replaces any flash with one of the colour and starts its
// fade (0.5 to 0 over a quarter second, then destroyed).
FrameId GmOverlayShow(FrameId view, const uint32_t *argb);
