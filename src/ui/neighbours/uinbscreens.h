// Stand-ins of the shell's own later screens (the options window): they
// record their creation.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Options window (Root child 0).
int32_t DlgOptionsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
