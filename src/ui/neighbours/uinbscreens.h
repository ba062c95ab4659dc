// Stand-ins of the shell's own later screens (character creation, options
// window): they record their creation.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Character creation (Game child 3).
struct CharCreateParam {
    uint32_t pvp;
    FrameId pregameFrame;
};
struct CharCreateResult {
    uint32_t mission;
    uint8_t key[16];
    char16_t name[20];
    uint32_t summaryBytes;
    const uint8_t *summary;
};
int32_t CharCreateProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Options window (Root child 0).
int32_t DlgOptionsProc(const FrameMsgHdr *hdr, const void *msg, void *out);
