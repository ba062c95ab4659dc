// The graphics page of the options window: display mode, refresh rate,
// multisampling, interface scale and the quality presets.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t DlgOptGraphicsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
