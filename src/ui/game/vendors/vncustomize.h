// The customizer page of the service window: binds one of the player's
// items to the character for a fixed price. It lists the customizable items
// the player carries (those already customized greyed, never chosen), shows
// the chosen one with the price and sends the customization.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Page children (form "VnCustomize").
inline constexpr int32_t VN_CUSTOMIZE_CHILD_EXIT = 0;       // "BtnExit"
inline constexpr int32_t VN_CUSTOMIZE_CHILD_CUSTOMIZE = 1;  // "BtnCustomize"
inline constexpr int32_t VN_CUSTOMIZE_CHILD_DETAIL = 2;     // "ItemDetail"
inline constexpr int32_t VN_CUSTOMIZE_CHILD_INVENTORY = 3;  // "PlayerInventory"
inline constexpr int32_t VN_CUSTOMIZE_CHILD_HELP = 4;       // "TxtHelp"
inline constexpr int32_t VN_CUSTOMIZE_CHILD_MSGBOX = 5;     // message boxes

inline constexpr uint32_t VN_CUSTOMIZE_PAGE_FLAG_ISSUED = 0x1;

// Customizer row children beside the item row's: the price (detail
// variant) and the "customized" mark (plain variant).
inline constexpr int32_t VN_CUSTOMIZE_ROW_CHILD_GOLD = 4;        // "Gold"
inline constexpr int32_t VN_CUSTOMIZE_ROW_CHILD_CUSTOMIZED = 5;  // "TxtCustomized"
// Row message: the price (value), stored and shown.
inline constexpr uint32_t VN_CUSTOMIZE_ROW_MSG_PRICE = 77;
// Detail row notification: whether the item can be customized now (param1).
inline constexpr int32_t VN_CUSTOMIZE_ROW_NOTIFY_ALLOWED = 9;

// Data.
inline constexpr uint32_t VN_CUSTOMIZE_ITEM_FLAG_CUSTOMIZABLE = 0x2000000;
inline constexpr uint32_t VN_CUSTOMIZE_COLOR_CUSTOMIZED = 0xFFA0A0A0;
inline constexpr uint32_t VN_CUSTOMIZE_COLOR_NAME = 0xFFF0F0F0;
inline constexpr uint32_t VN_CUSTOMIZE_BAG_SELECT_STYLE = 0x1000;  // the equipped group shown

// Texts.
inline constexpr uint32_t VN_CUSTOMIZE_TEXT_CUSTOMIZE = 977;
inline constexpr uint32_t VN_CUSTOMIZE_TEXT_HELP = 978;
inline constexpr uint32_t VN_CUSTOMIZE_TEXT_CUSTOMIZED = 979;

// Whether an item carries the customized line (false for an item whose
// details have not arrived).
bool VnCustomizeIsCustomized(uint32_t itemId);
// The picker's filter: non-zero hides the item. Items without the
// customizable flag are hidden; with it, customized or plain items show.
uint32_t VnCustomizeFilter(uint32_t itemId, uint32_t filterParam);

int32_t VnCustomizeRowProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// VnCustomizeProc, the page, is declared with the other pages in vnwindow.h.
