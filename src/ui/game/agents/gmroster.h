// Rosters of the player's agents.
//
// The mercenary roster: eight hero slots that take the look and armour of
// one of the player's characters. A row of portraits picks a slot, a large
// rotating doll previews it; an empty slot is filled with the controlled
// character and a chosen voice (the chatter), a filled one is dismissed
// once its name has been typed.
//
// The posse roster: a row of agent dolls for the player's character and his
// own heroes in the party, filled up with empty places to eight, with one
// selection shared by every open posse roster (the deck builder and the
// equipment windows choose whose skills or gear they edit with it).
// UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr const char16_t *GM_MERC_ROSTER_FORM = u"GmView-MercenaryRoster";
inline constexpr uint32_t GM_MERC_SLOTS = 8;
inline constexpr int32_t GM_MERC_CHATTERS = 14;

// Children of the mercenary roster (form names in brackets).
inline constexpr int32_t GM_MERC_CHILD_APPLY = 0;    // "Apply": dismiss the slot's mercenary
inline constexpr int32_t GM_MERC_CHILD_CANCEL = 1;   // "Cancel"
inline constexpr int32_t GM_MERC_CHILD_RANDOM = 2;   // "Random": make a mercenary
inline constexpr int32_t GM_MERC_CHILD_PREVIEW = 3;  // "Preview"
inline constexpr int32_t GM_MERC_CHILD_SPINNER = 4;  // "SpinnerChatter"
inline constexpr int32_t GM_MERC_CHILD_COST = 5;     // "CostText": the chatter's name
inline constexpr int32_t GM_MERC_CHILD_INFO = 6;     // "InfoText"
inline constexpr int32_t GM_MERC_CHILD_PICKER = 7;   // "RosterPicker"
inline constexpr int32_t GM_MERC_CHILD_CONFIRM = 8;  // the name confirmation, while open

inline constexpr uint32_t GM_MERC_TEXT_APPLY = 93651;
inline constexpr uint32_t GM_MERC_TEXT_CANCEL = 24;
inline constexpr uint32_t GM_MERC_TEXT_RANDOM = 93650;
inline constexpr uint32_t GM_MERC_TEXT_TITLE = 93655;
inline constexpr uint32_t GM_MERC_TEXT_NAME = 8;        // {%str1% name}
inline constexpr uint32_t GM_MERC_TEXT_ALREADY = 93733;  // the character already is a mercenary
inline constexpr uint32_t GM_MERC_TEXT_EMPTY = 93734;    // an empty slot it may fill
inline constexpr uint32_t GM_MERC_TEXT_CONFIRM = 93646;  // "type the name" {%str1% name}
inline constexpr uint32_t GM_MERC_TEXT_CONFIRM_OK = 448;

inline constexpr uint32_t GM_MERC_APPLY_STYLE = 0x20000;
inline constexpr uint32_t GM_MERC_SPINNER_STYLE = 0x8000;
inline constexpr uint32_t GM_MERC_PREVIEW_STYLE = 0x1040;
inline constexpr uint32_t GM_MERC_CONFIRM_STYLE = 0x30;

// The chatter texts by index.
inline constexpr uint32_t GM_MERC_CHATTER_TEXTS[GM_MERC_CHATTERS] = {
    93735, 93751, 93767, 93783, 93799, 93815, 93831, 93847, 93863, 93879, 93927, 93943, 93895, 93911,
};

// Portrait picker messages and its notification (first parameter the index).
inline constexpr uint32_t GM_MERC_PICKER_MSG_REFRESH_FLAG = 84;
inline constexpr uint32_t GM_MERC_PICKER_MSG_SELECT = 85;  // value: index
inline constexpr uint32_t GM_MERC_PICKER_MSG_COUNT = 86;   // value: icon count; rebuilds
inline constexpr uint32_t GM_MERC_PICKER_MSG_REFRESH = 87;
inline constexpr int32_t GM_MERC_PICKER_NOTIFY_CLICK = 8;
// Portrait icon message: value 1 selected, 0 not.
inline constexpr uint32_t GM_MERC_ICON_MSG_SELECTED = 84;
inline constexpr uint32_t GM_MERC_ICON_COLOR = 0xFF100060;
inline constexpr uint32_t GM_MERC_ICON_COLOR_SELECTED = 0xFFF0D050;
// Preview doll message: value slot; reloads.
inline constexpr uint32_t GM_MERC_PREVIEW_MSG_SLOT = 85;
inline constexpr uint32_t GM_MERC_PREVIEW_COLOR = 0xFF808080;

// Name confirmation children and its notifications to the roster.
inline constexpr int32_t GM_MERC_CONFIRM_CHILD_PROMPT = 0;
inline constexpr int32_t GM_MERC_CONFIRM_CHILD_EDIT = 1;
inline constexpr int32_t GM_MERC_CONFIRM_CHILD_OK = 2;
inline constexpr int32_t GM_MERC_CONFIRM_CHILD_CANCEL = 3;
inline constexpr int32_t GM_MERC_CONFIRM_NOTIFY_OK = 6;
inline constexpr int32_t GM_MERC_CONFIRM_NOTIFY_CANCEL = 7;

// The chatter after a spinner step; wraps within 0..13.
int32_t GmMercChatterStep(int32_t chatter, int32_t delta);
// The hero of a mercenary slot (28 + slot); HERO_UNUSED for a slot out of range.
uint32_t GmMercSlotHero(uint32_t slot);

int32_t GmMercenaryRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmMercPickerProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmMercIconProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmMercPreviewProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Create parameter: the name (copied).
int32_t GmMercConfirmProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// ----------------------------------------------------------------- posse roster
inline constexpr uint32_t GM_POSSE_MSG_GET_SELECTION = 70;  // out u32 agent
inline constexpr uint32_t GM_POSSE_MSG_SELECT = 71;         // value: agent
inline constexpr int32_t GM_POSSE_NOTIFY_SELECTION = 6;    // to the parent: first parameter the agent
inline constexpr uint32_t GM_POSSE_MSG_SELECTION_SHARED = 0x100001b0;
inline constexpr uint32_t GM_POSSE_PLACES = 8;
inline constexpr int32_t CHILD_DOLL_AGENT_FIRST = 0x1000000;  // + agent id
inline constexpr int32_t CHILD_DOLL_AGENT_TERM = 0x2000000;
inline constexpr int32_t GM_POSSE_CHILD_DOLL_TERM = 0x2000000;
inline constexpr uint32_t GM_POSSE_DOLL_STYLE = 0x7300;
inline constexpr uint32_t GM_POSSE_PLACE_STYLE = 0x3300;
inline constexpr uint32_t GM_POSSE_COLOR = 0xFF100060;
inline constexpr uint32_t GM_POSSE_COLOR_SELECTED = 0xFFF0D050;
inline constexpr uint32_t GM_POSSE_COLOR_EMPTY = 0xFF000000;
inline constexpr float GM_POSSE_DOLL_MAX = 45.0f;

int32_t GmPosseRosterProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// The selection every posse roster shares (0 while none is open).
uint32_t GmPosseGetSharedSelection();
