// The expand-arrow button skin: a check button showing a closed or open
// arrow, greyed when disabled.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t UiCtlBtnExpandProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The arrow image for a button state.
uint32_t UiCtlBtnExpandImage(bool enabled, bool checked);
