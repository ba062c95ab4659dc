// The separator (gap) control: an empty band between groups of controls, a
// fixed height tall; it asks for no width, its parent stretches it across.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr float UI_CTL_GAP_HEIGHT = 6;

int32_t UiCtlGapProc(const FrameMsgHdr *hdr, const void *msg, void *out);
