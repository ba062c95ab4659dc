// A message box that counts down and closes itself: it shows its text with
// the seconds left and, when none are left, tells its parent and goes away
// (the display settings are confirmed with it).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t UI_TIMEOUT_BOX_STYLES = 0x14000;
inline constexpr int32_t UI_TIMEOUT_BOX_NOTIFY_DONE = 9;
// {the box's text (nested), seconds left}.
inline constexpr uint32_t UI_TIMEOUT_BOX_TEXT = 1416;

// Create parameter: the coded text.
int32_t UiTimeoutBoxProc(const FrameMsgHdr *hdr, const void *msg, void *out);
void UiTimeoutBoxStart(FrameId frameId, uint32_t seconds);
