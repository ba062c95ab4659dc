// Until the character-select page lands: a plain page that records the
// messages it gets and knows no selection.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t UiCharSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out);
