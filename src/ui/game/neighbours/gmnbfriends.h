// Stand-in, recorded with NbRecord, of the shell's character action button:
// a small button that offers actions on a character by name and tells its
// parent the one chosen (notification 9, param1 the action).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

struct GmNbCharActionCreate {
    uint32_t actions;  // bit k offers action k
    const char16_t *name;
};

// Records "CharActionBtn(0x<actions>, <name>)" when made.
int32_t GmNbCharActionBtnProc(const FrameMsgHdr *hdr, const void *msg, void *out);
