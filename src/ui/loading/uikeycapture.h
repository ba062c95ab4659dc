// The key-bindings field: an edit that takes one key press, shows the key's
// name and tells its parent which key it was (Backspace clears a bound key).
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// param1: the key code, -1 when the field was cleared.
inline constexpr int32_t UI_KEY_CAPTURE_NOTIFY_KEY = 12;

// Param of the decode that brings a key's name (the edit's hint uses 0).
inline constexpr int32_t UI_KEY_CAPTURE_DECODE_NAME = 0x4B4E;

int32_t UiKeyCaptureProc(const FrameMsgHdr *hdr, const void *msg, void *out);
