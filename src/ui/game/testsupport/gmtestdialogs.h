// A recording window for the registry's tests of the floating dialogs: one
// procedure serves every row: it records "Dialog create(row)", "Dialog
// destroy(row)" and "Dialog msg(row, id)" for the messages the game view
// sends, keeps its create parameter, and may veto a close.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

int32_t GmTestDialogProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The create parameter the window was made with.
uintptr_t GmTestDialogGetParam(FrameId frame);
// Windows of this row refuse FrameClose while set.
void GmTestDialogSetVeto(uint32_t row, bool veto);
void GmTestDialogReset();
