// A text that fades almost away while the mouse is over a sibling (so that
// it does not hide what the sibling shows).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t UI_CTL_TEXT_SHY_MSG_WATCH = 78;  // the sibling's child code, -1 none
inline constexpr float UI_CTL_TEXT_SHY_OPACITY = 0.2f;

int32_t UiCtlTextShyProc(const FrameMsgHdr *hdr, const void *msg, void *out);
