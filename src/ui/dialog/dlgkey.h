// The key-binding page of the options window: the actions and the keys
// bound to each.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t DlgKeyProc(const FrameMsgHdr *hdr, const void *msg, void *out);
