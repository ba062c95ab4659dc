// Stand-ins for the frame services the controls use that the frame system
// does not offer yet: keyboard focus, key registrations, mouse-input flags
// and system cursors. Each does the least the controls rely on and records
// what it was told; they go once the keyboard, mouse and cursor modules land.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frmsg.h"

// Exclusive focus: the old holder loses the focus state and hears
// FRAME_MSG_FOCUS 0, the new one gains it and hears 1. 0 clears.
void CtlNbSetFocus(FrameId frameId);
FrameId CtlNbGetFocus();
void CtlNbRegisterKey(FrameId frameId, uint32_t key, uint32_t flags);
void CtlNbUnregisterKey(FrameId frameId, uint32_t key);
void CtlNbSetMouseFlags(FrameId frameId, uint32_t set, uint32_t clear);
void CtlNbSetSysCursor(FrameId frameId, int32_t cursor);

// Key registrations held now, as "frame:key:flags", in registration order.
std::vector<std::string> CtlNbKeys();
std::vector<std::string> CtlNbRecords();
void CtlNbReset();
