// The sound page of the options window: volumes, quality and output
// choices.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t DlgOptSoundProc(const FrameMsgHdr *hdr, const void *msg, void *out);
