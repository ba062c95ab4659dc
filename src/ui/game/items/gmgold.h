// Money as platinum and gold (1 platinum = 1000 gold; every amount is one
// unsigned count of gold): the gold display, its draggable icons, the gold
// edit and the storage limits they share. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frimglist.h"
#include "engine/frame/frmsg.h"

// The player carries at most this much gold and stores at most that much.
inline constexpr uint32_t GM_GOLD_CARRIED_MAX = 100000;
inline constexpr uint32_t GM_GOLD_STORED_MAX = 1000000;
inline constexpr uint32_t GM_GOLD_PER_PLATINUM = 1000;

// Gold display styles.
inline constexpr uint32_t GM_GOLD_STYLE_LEFT = 0x1000;         // laid out from the left edge
inline constexpr uint32_t GM_GOLD_STYLE_PLAT_ALWAYS = 0x2000;  // platinum part shown even when 0
inline constexpr uint32_t GM_GOLD_STYLE_NO_DRAG = 0x4000;
inline constexpr uint32_t GM_GOLD_STYLE_CARRIED = 0x8000;      // shows the gold carried
inline constexpr uint32_t GM_GOLD_STYLE_STORED = 0x10000;      // shows the gold stored
inline constexpr uint32_t GM_GOLD_STYLE_AFFORD_CARRIED = 0x20000;
inline constexpr uint32_t GM_GOLD_STYLE_AFFORD_TOTAL = 0x40000;  // carried plus stored
inline constexpr uint32_t GM_GOLD_STYLE_SINGLE = 0x80000;        // one number and a suffix

// Gold display children.
inline constexpr int32_t GM_GOLD_CHILD_ICON_GOLD = 0;
inline constexpr int32_t GM_GOLD_CHILD_ICON_PLAT = 1;
inline constexpr int32_t GM_GOLD_CHILD_NUM_GOLD = 2;
inline constexpr int32_t GM_GOLD_CHILD_NUM_PLAT = 3;
inline constexpr int32_t GM_GOLD_CHILD_SUFFIX = 4;

// Gold display message: show an amount (value). Its notification 6 passes
// on an icon's drag end (param1 the icon's FrameMsgDrag).
inline constexpr uint32_t GM_GOLD_MSG_AMOUNT = 70;
inline constexpr int32_t GM_GOLD_NOTIFY_DRAG_END = 6;

// Colours of the numbers: affordable (and the default) and not.
inline constexpr uint32_t GM_GOLD_COLOR_TEXT = 0xFFFFEAB8;
inline constexpr uint32_t GM_GOLD_COLOR_SHORT = 0xFFFC423B;

// Gold icon styles (set by the display from its own unless no-drag) and its
// create param.
inline constexpr uint32_t GM_GOLD_ICON_STYLE_CARRIED = 0x1000;
inline constexpr uint32_t GM_GOLD_ICON_STYLE_STORED = 0x2000;
inline constexpr uint32_t GM_GOLD_ICON_IMAGE_GOLD = 1;
inline constexpr uint32_t GM_GOLD_ICON_IMAGE_PLAT = 0;
struct GmGoldIconCreate {
    uint32_t imageIndex;
    HFrameImageList imageList;  // the icon takes its own reference
};
// Drag kinds of carried and stored money; the receiving window decides the
// amount.
inline constexpr uint32_t GM_GOLD_DRAG_CARRIED = 3;
inline constexpr uint32_t GM_GOLD_DRAG_STORED = 4;

// Texts.
inline constexpr uint32_t GM_GOLD_TEXT_NUMBER = 4;  // {number}
inline constexpr uint32_t GM_GOLD_TEXT_GOLD = 765;
inline constexpr uint32_t GM_GOLD_TEXT_PLATINUM = 766;
inline constexpr uint32_t GM_GOLD_TEXT_SUFFIX = 31685;

// Art.
inline constexpr uint32_t GM_GOLD_ART_ICONS = 122674;  // 64 x 32: platinum, gold
inline constexpr uint32_t GM_GOLD_ART_CURSOR = 134684;

// Gold edit styles: the maximum follows the deposit limit, the withdraw
// limit or the gold carried; none of them: only message 75 sets it.
inline constexpr uint32_t GM_GOLD_EDIT_STYLE_DEPOSIT = 0x1000;
inline constexpr uint32_t GM_GOLD_EDIT_STYLE_WITHDRAW = 0x2000;
inline constexpr uint32_t GM_GOLD_EDIT_STYLE_CARRIED = 0x4000;
inline constexpr uint32_t GM_GOLD_EDIT_STYLE_FOLLOW = 0x7000;

// Gold edit children (form "GmGoldEdit").
inline constexpr int32_t GM_GOLD_EDIT_CHILD_GOLD = 0;
inline constexpr int32_t GM_GOLD_EDIT_CHILD_PLAT = 1;
inline constexpr int32_t GM_GOLD_EDIT_CHILD_ICON_GOLD = 2;
inline constexpr int32_t GM_GOLD_EDIT_CHILD_ICON_PLAT = 3;
inline constexpr int32_t GM_GOLD_EDIT_CHILD_SPIN_GOLD = 4;
inline constexpr int32_t GM_GOLD_EDIT_CHILD_SPIN_PLAT = 5;

// Gold edit messages: follow the limits (value 1) or stop (0); out u32 the
// value; out u32 the maximum; set the value (value, clamped); value = the
// maximum; set the maximum (value); set the minimum (value).
inline constexpr uint32_t GM_GOLD_EDIT_MSG_FOLLOW = 70;
inline constexpr uint32_t GM_GOLD_EDIT_MSG_GET_VALUE = 71;
inline constexpr uint32_t GM_GOLD_EDIT_MSG_GET_MAX = 72;
inline constexpr uint32_t GM_GOLD_EDIT_MSG_SET_VALUE = 73;
inline constexpr uint32_t GM_GOLD_EDIT_MSG_VALUE_TO_MAX = 74;
inline constexpr uint32_t GM_GOLD_EDIT_MSG_SET_MAX = 75;
inline constexpr uint32_t GM_GOLD_EDIT_MSG_SET_MIN = 76;
// Gold edit notifications: the value changed (param1 the value); the maximum
// changed (param1 the maximum); the maximum is below the minimum.
inline constexpr int32_t GM_GOLD_EDIT_NOTIFY_VALUE = 6;
inline constexpr int32_t GM_GOLD_EDIT_NOTIFY_MAXIMUM = 7;
inline constexpr int32_t GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM = 8;

// Splits an amount for showing: 1,234,567 is 1234 platinum and 567 gold.
inline uint32_t GmGoldPlatinumOf(uint32_t amount) {
    return amount / GM_GOLD_PER_PLATINUM;
}
inline uint32_t GmGoldGoldOf(uint32_t amount) {
    return amount % GM_GOLD_PER_PLATINUM;
}

// Typing into the gold edit: the edit's text as an unsigned decimal number
// (not a number reads as 0; too long a number saturates), and the amount it
// asks for, in 64 bits so that no long number wraps back into range.
uint64_t GmGoldEditParse(const char16_t *text);
uint64_t GmGoldEditCandidate(uint32_t value, uint64_t typed, bool platinum);

// Gold that can be put into storage now, and taken out of it.
uint32_t GmGoldGetDepositMax();
uint32_t GmGoldGetWithdrawMax();

int32_t GmGoldProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmGoldIconProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmGoldEditProc(const FrameMsgHdr *hdr, const void *msg, void *out);
