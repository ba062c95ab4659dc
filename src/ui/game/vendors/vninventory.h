// The player inventory picker of the service pages: the items the player
// carries grouped by bag (equipped first, then carried bags 0-4), each group
// under a header, a row of bag buttons that show or hide groups, and the
// player's gold. The page supplies the row procedure and a filter; the
// picker follows the inventory and keeps one item selected.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Group of the equipped items (the equipment bag slot); no group.
inline constexpr uint32_t VN_INV_GROUP_EQUIPPED = 21;
inline constexpr uint32_t VN_INV_GROUP_NONE = 0xFFFFFFFFu;

// Returns non-zero to hide the item.
using VnInventoryFilter = uint32_t (*)(uint32_t itemId, uint32_t filterParam);

// Create record of the picker (create param: a pointer to it).
struct VnPlayerInventoryCreate {
    uint32_t bagSelectStyles;
    VnInventoryFilter filter;  // null: nothing hidden
    uint32_t filterParam;
    FrameProc rowProc;  // create param {item id}
};

// Create param of a row.
struct VnInventoryRowCreate {
    uint32_t itemId;
};

// Children of the picker (form "VnPlayerInventory").
inline constexpr int32_t VN_INV_CHILD_BAG_SELECT = 0;
inline constexpr int32_t VN_INV_CHILD_GOLD = 1;
inline constexpr int32_t VN_INV_CHILD_LIST = 2;
inline constexpr int32_t VN_INV_CHILD_TXT_GOLD = 3;
inline constexpr uint32_t VN_INV_GOLD_STYLES = 0xC000;
// Codes in the list's page: headers (equipped 0, bag g at g + 1) and
// sub-lists (equipped 7, bag g at g + 8); a row's code is its item id.
inline constexpr int32_t VN_INV_CODE_HEADER_EQUIPPED = 0;
inline constexpr int32_t VN_INV_CODE_LIST_EQUIPPED = 7;

// Picker messages: item id, out FrameId the row (0 when not listed); item
// id, out bool whether the row is shown.
inline constexpr uint32_t VN_INV_MSG_GET_ROW = 70;
inline constexpr uint32_t VN_INV_MSG_IS_SHOWN = 71;
// Picker notifications: a row was double-clicked (param1 item id); a row was
// added (param1 item id); the selection changed (param1 a pointer to the
// row's item record, whose first word is the item id, or 0 for none).
inline constexpr int32_t VN_INV_NOTIFY_ACTIVATE = 6;
inline constexpr int32_t VN_INV_NOTIFY_ADDED = 7;
inline constexpr int32_t VN_INV_NOTIFY_SELECTED = 8;
// What the picker sends its rows: unselected, selected, out the pointer to
// the row's item record.
inline constexpr uint32_t VN_INV_ROW_MSG_UNSELECT = 70;
inline constexpr uint32_t VN_INV_ROW_MSG_SELECT = 71;
inline constexpr uint32_t VN_INV_ROW_MSG_GET_RECORD = 73;
// What rows tell the picker (through the list): a click, a double click.
inline constexpr int32_t VN_INV_ROW_NOTIFY_CLICK = 7;
inline constexpr int32_t VN_INV_ROW_NOTIFY_DOUBLE_CLICK = 8;

// Bag select: styles; message: bag slot (value), out bool whether its button
// is checked; notifications: group shown / hidden (param1 bag slot).
inline constexpr uint32_t VN_BAG_SELECT_STYLE_EQUIPPED = 0x1000;  // equipped button checked
inline constexpr uint32_t VN_BAG_SELECT_MSG_IS_CHECKED = 70;
inline constexpr int32_t VN_BAG_SELECT_NOTIFY_SHOWN = 6;
inline constexpr int32_t VN_BAG_SELECT_NOTIFY_HIDDEN = 7;
// Bag button (a check button): message 81 sets its bag slot. Pictures of
// 32 x 32 from a 256 x 128 art of 20, and a highlight laid over while the
// mouse is over it.
inline constexpr uint32_t VN_BAG_BUTTON_MSG_SET_SLOT = 81;
inline constexpr uint32_t VN_BAG_BUTTON_SIZE = 32;
inline constexpr uint32_t VN_BAG_BUTTON_ART = 136300;
inline constexpr uint32_t VN_BAG_BUTTON_ART_HIGHLIGHT = 136301;
inline constexpr uint32_t VN_BAG_BUTTON_PICTURES = 20;
// The picture of a bag button in its state.
uint32_t VnBagButtonPicture(uint32_t bagSlot, bool enabled, bool pushed, bool checked);
// The preference flag that keeps a carried bag's button checked (0 for
// other bag slots).
uint32_t VnBagSelectPrefFlag(uint32_t bagSlot);

// Texts.
inline constexpr uint32_t VN_INV_TEXT_EMPTY = 1041;  // {10: the header}
inline constexpr uint32_t VN_INV_TEXT_EQUIPPED = 1042;
inline constexpr uint32_t VN_INV_TEXT_GOLD = 1043;

int32_t VnPlayerInventoryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnBagSelectProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t VnBagButtonProc(const FrameMsgHdr *hdr, const void *msg, void *out);
