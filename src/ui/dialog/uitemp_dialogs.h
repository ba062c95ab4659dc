// Until the name-entry control lands: the part of it the rename dialogs use.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Create parameter: the creator type (0 character names). Control message
// 70 {max units, buffer} copies the name, 72 (out) answers whether it is
// valid; notification 6 after every change the player makes.
int32_t UiNameCreatorProc(const FrameMsgHdr *hdr, const void *msg, void *out);
