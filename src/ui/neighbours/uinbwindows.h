// Stand-in of the game screen's answer to the window query: the windows the
// player may arrange. Tests give the list; a frame of UiNbWindowQueryProc
// registers for the query and answers with it.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Broadcast with a GmWindowQuery as the out record (zeroed by the asker).
inline constexpr uint32_t UI_MSG_WINDOW_QUERY = 0x10000169;
// Window flag: the window is always shown (no show/hide box).
inline constexpr uint32_t GM_WINDOW_FLAG_FIXED = 0x1;

struct GmWindowQuery {
    FrameId parent;  // the frame holding the windows
    uint32_t count;
    const int32_t *codes;   // window child codes under parent
    const uint32_t *flags;  // GM_WINDOW_FLAG_
    const uint32_t *prefs;  // window preference ids
    int32_t firstHandleCode;
};

// The answer (copied; the arrays must outlive the answering frame); null
// answers nothing.
void UiNbSetWindowQuery(const GmWindowQuery *answer);
int32_t UiNbWindowQueryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
