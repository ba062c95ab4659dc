// An animated selection border: a textured ring around the frame whose
// texture runs round the outline.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t UI_CTL_ANIM_SELECTION_STYLE_SLOW = 0x1000;
inline constexpr uint32_t UI_CTL_ANIM_SELECTION_LAYER = 9;

int32_t UiCtlAnimSelectionProc(const FrameMsgHdr *hdr, const void *msg, void *out);
