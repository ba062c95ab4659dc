// The quantity picker: a label, an edit box and a two-way spinner with
// which the service pages choose how many of an item to buy or sell. The
// value is always a whole multiple of the step, at least one step and at
// most the maximum (which itself need not be a multiple). Typing, the
// spinner and the owning page can all change it; the parent hears only of
// the player's changes.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Children.
inline constexpr int32_t VN_QUANTITY_CHILD_EDIT = 0;     // "Edit"
inline constexpr int32_t VN_QUANTITY_CHILD_SPINNER = 1;  // "Spinner"
inline constexpr int32_t VN_QUANTITY_CHILD_LABEL = 2;    // "TxtLabel"
inline constexpr uint32_t VN_QUANTITY_TEXT_LABEL = 1044;
inline constexpr uint32_t VN_QUANTITY_EDIT_CHARS = 10;

// Class messages (read with CtlSendMsg70Get, set with CtlSendMsg7xArg).
inline constexpr uint32_t VN_QUANTITY_MSG_GET = 70;       // out u32 value
inline constexpr uint32_t VN_QUANTITY_MSG_SET_STEP = 71;  // u32; the value is not re-clamped
inline constexpr uint32_t VN_QUANTITY_MSG_SET_MAX = 72;   // u32; re-clamps the value
inline constexpr uint32_t VN_QUANTITY_MSG_SET_VALUE = 73; // u32, clamped and rounded

// Raised to the parent for the player's changes: param1 the new value.
inline constexpr int32_t VN_QUANTITY_NOTIFY_CHANGED = 6;

// No create param: starts at step 1, maximum 1, value 1.
int32_t VnQuantityProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The value a candidate becomes: above the maximum the maximum, below the
// step the step, else rounded down to a multiple of the step.
uint32_t VnQuantityClamp(uint32_t step, uint32_t maximum, uint32_t candidate);
// The value after the maximum changed to `maximum`.
uint32_t VnQuantityClampToMax(uint32_t step, uint32_t maximum, uint32_t value);
