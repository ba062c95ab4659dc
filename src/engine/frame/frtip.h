// Tooltips: per-frame settings for building a tooltip frame, and the one
// tooltip frame shown for the frame under the mouse.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t FRAME_TIP_BOTTOM = 0x1;
inline constexpr uint32_t FRAME_TIP_LEFT = 0x2;
inline constexpr uint32_t FRAME_TIP_RIGHT = 0x4;
inline constexpr uint32_t FRAME_TIP_TOP = 0x8;

void FrameSetTooltip(FrameId frameId, uint32_t styles, FrameProc proc, const void *createParam, uint32_t createBytes);
void FrameSetTooltipPlacement(FrameId frameId, uint32_t frameAnchor, uint32_t tipAnchor, FramePoint offset);
void FrameClearTooltip(FrameId frameId);
int32_t FrameHasTooltip(FrameId frameId);
// The tooltip frame shown now, 0 when none.
FrameId FrameGetTooltipFrame();
