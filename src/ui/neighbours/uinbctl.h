// Stand-ins of the game controls not built yet: each is the standard control
// of the frame system it dresses.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Selection highlight: message 70 {mouse record} on mouse-over, 71 {0 or 1}
// selected; the stand-in keeps the selected state as its user data.
int32_t GmCtlSelectionProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Class pushed on link-like text buttons (the bullet beside the text).
int32_t UiLinkBulletProc(const FrameMsgHdr *hdr, const void *msg, void *out);
