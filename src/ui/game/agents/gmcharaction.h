// A player's name as a button that drops a short menu of actions for that
// player: click an entry, or keep the button held, drag onto an entry and
// release there. The chosen action's index goes to the button's parent.
// UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_CHAR_ACTIONS = 6;
// No entry (the highlight and the hit test).
inline constexpr uint32_t GM_CHAR_ACTION_NONE = GM_CHAR_ACTIONS;
inline constexpr uint32_t GM_CHAR_ACTION_MASK = (1u << GM_CHAR_ACTIONS) - 1;
// The name is kept in this many units, terminator included.
inline constexpr uint32_t GM_CHAR_ACTION_NAME_CHARS = 20;
inline constexpr int32_t GM_CHAR_ACTION_CHILD_MENU = 0;
// To the parent: param1 the action's index.
inline constexpr int32_t GM_CHAR_ACTION_NOTIFY_CHOSEN = 9;
// Entry message: u32 flag, highlight on or off.
inline constexpr uint32_t GM_CHAR_ACTION_ITEM_MSG_HIGHLIGHT = 70;
inline constexpr uint32_t GM_CHAR_ACTION_ITEM_COLOR = 0xFFF0F0F0;
inline constexpr uint32_t GM_CHAR_ACTION_ITEM_COLOR_HIGHLIGHT = 0xFFFFEAB8;

// Create param of the button (null: created disabled).
struct GmCharActionCreate {
    uint32_t actions;  // bit k offers action k
    const char16_t *name;
};
// Create param of an entry.
struct GmCharActionItemCreate {
    uint32_t index;
    const char16_t *name;
};

int32_t GmCharActionProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmCharActionItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The text id of an action.
uint32_t GmCharActionGetText(uint32_t index);
// The entry of the button's menu under a point in the button's client
// coordinates; GM_CHAR_ACTION_NONE when none (or no menu).
uint32_t GmCharActionHitItem(FrameId button, FramePoint point);
// The name the button keeps.
const char16_t *GmCharActionGetName(FrameId button);
// The highlighted entry of an open menu (GM_CHAR_ACTION_NONE: none).
uint32_t GmCharActionGetHighlighted(FrameId button);
