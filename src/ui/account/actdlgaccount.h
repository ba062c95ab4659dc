// The choose game account dialog: the game accounts of the player's portal
// account, sorted by name; the pick goes back to the login frame once.
// ActDlgChooseAccountProc is declared in actdefs.h.
#pragma once
#include <cstdint>

#include "ui/account/actdefs.h"

inline constexpr int32_t ACT_ACCOUNT_CODE_TEXT = 0;
inline constexpr int32_t ACT_ACCOUNT_CODE_LIST = 1;
inline constexpr int32_t ACT_ACCOUNT_CODE_CANCEL = 2;
inline constexpr int32_t ACT_ACCOUNT_CODE_CHOOSE = 3;
// Children of an item.
inline constexpr int32_t ACT_ACCOUNT_ITEM_HIGHLIGHT = 0;
inline constexpr int32_t ACT_ACCOUNT_ITEM_NAME = 1;
inline constexpr uint32_t ACT_ACCOUNT_COLOR_NAME = 0xFFF0F0F0;
inline constexpr uint32_t ACT_ACCOUNT_COLOR_SELECTED = 0xFFFFEAB8;

// One game account of the list; create parameter: its name.
int32_t ActAccountItemProc(const FrameMsgHdr *hdr, const void *msg, void *out);
