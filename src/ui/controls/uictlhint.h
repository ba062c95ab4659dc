// The hint frame's skin: a nine-grid frame (standard, warning or the third
// kind) with an optional close box at the top right.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Class flags of the skin.
inline constexpr uint32_t UI_CTL_HINT_FLAG_CLOSE = 0x1;
inline constexpr uint32_t UI_CTL_HINT_FLAG_WARNING = 0x2;
inline constexpr uint32_t UI_CTL_HINT_FLAG_ALT = 0x4;
// Hit-test element of the close box.
inline constexpr int32_t UI_CTL_HINT_ELEMENT_CLOSE = 2;

int32_t UiCtlHintProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The close box in a frame of the given size (bottom-left origin).
FrameRect UiCtlHintCloseRect(float width, float height);
