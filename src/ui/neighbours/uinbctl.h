// Stand-ins of the game controls not built yet: each is the standard control
// of the frame system it dresses.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Class pushed on link-like text buttons (the bullet beside the text).
int32_t UiLinkBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out);
