// Stand-in for the floating dialogs' own windows (commanders, inventory,
// merchants, templates and the rest), which later issues build. One
// procedure serves every row: it records "Dialog create(row)", "Dialog
// destroy(row)" and "Dialog msg(row, id)" for the messages the game view
// sends, keeps its create parameter, and may veto a close.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t GmNbDialogProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The create parameter the window was made with.
uintptr_t GmNbDialogGetParam(FrameId frame);
// Windows of this row refuse FrameClose while set.
void GmNbDialogSetVeto(uint32_t row, bool veto);
void GmNbDialogReset();
