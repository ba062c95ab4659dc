// Stand-in, recorded with NbRecord, of the game screen's gold edit until it
// is built: an amount of gold between a minimum of 1 and a maximum its style
// chooses (0x1000 the gold carried, following it as it changes until message
// 70; 0x2000 and 0x4000 the gold in storage), typed into a numeric edit.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_GOLD_EDIT_STYLE_CARRIED = 0x1000;
inline constexpr uint32_t GM_GOLD_EDIT_STYLE_STORAGE = 0x2000;
inline constexpr uint32_t GM_GOLD_EDIT_STYLE_WITHDRAW = 0x4000;
// Messages: stop following the carried gold; out u32 the amount; set the
// amount to the maximum (at least the minimum).
inline constexpr uint32_t GM_GOLD_EDIT_MSG_FREEZE = 70;
inline constexpr uint32_t GM_GOLD_EDIT_MSG_GET_AMOUNT = 71;
inline constexpr uint32_t GM_GOLD_EDIT_MSG_SET_MAX = 74;
// Notifications: the amount changed {amount}; the maximum changed
// {maximum}; the maximum fell below the minimum.
inline constexpr int32_t GM_GOLD_EDIT_NOTIFY_AMOUNT = 6;
inline constexpr int32_t GM_GOLD_EDIT_NOTIFY_MAXIMUM = 7;
inline constexpr int32_t GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM = 8;

int32_t GmGoldEditProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Tests: the amount as if typed (kept within the limits), and a new maximum
// as if the gold it follows changed.
void GmNbGoldEditType(FrameId frameId, uint32_t amount);
void GmNbGoldEditSetMaximum(FrameId frameId, uint32_t maximum);
uint32_t GmNbGoldEditGetMaximum(FrameId frameId);
