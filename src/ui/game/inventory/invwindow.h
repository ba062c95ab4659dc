// The inventory window (dialog "Inventory"): the roster of the agents whose
// inventory can be viewed, the chosen agent's equipment panel, the bag bar
// with its trash can and at most one open bag. Bags open by button, hot key
// or by hovering over a bag button while dragging. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Children of the window: 0-4 the bag views of bag slots 0-4.
inline constexpr int32_t INVENTORY_CHILD_BAGS = 6;
inline constexpr int32_t INVENTORY_CHILD_EQUIPMENT = 7;
inline constexpr int32_t INVENTORY_CHILD_BAR = 8;
inline constexpr int32_t INVENTORY_CHILD_ROSTER = 9;

// Messages from the game screen.
inline constexpr uint32_t INVENTORY_MSG_ALL_BAGS_OPENED = 70;
inline constexpr uint32_t INVENTORY_MSG_ALL_BAGS_CLOSED = 71;
inline constexpr uint32_t INVENTORY_MSG_OPEN_BAG = 72;    // value: bag slot (or an item-gained record)
inline constexpr uint32_t INVENTORY_MSG_SELECT_BAG = 73;  // value: bag slot

// Notifications to the game screen.
inline constexpr int32_t INVENTORY_NOTIFY_BAG_OPENED = 6;     // param1: bag slot
inline constexpr int32_t INVENTORY_NOTIFY_USER_OPENED = 7;    // the game screen closes the all-bags window
inline constexpr int32_t INVENTORY_NOTIFY_ASK_ALL_BAGS = 8;   // param1: uint32_t * out
inline constexpr int32_t INVENTORY_NOTIFY_WEAPON_SETS = 9;
inline constexpr int32_t INVENTORY_NOTIFY_PVP_ITEMS = 10;

// The open bag: a bag slot 0-4, or ITEM_BAG_SLOTS for none.
inline constexpr uint32_t INVENTORY_BAG_NONE = 21;
// Hot keys of bag slots 0-3.
inline constexpr uint32_t INVENTORY_KEY_BAG_FIRST = 178;
inline constexpr uint32_t INVENTORY_KEY_BAGS = 4;
// Preference value: last opened bag slot + 1 (0 none yet, 22 none).
inline constexpr uint32_t INVENTORY_PREF_LAST_BAG = 9;

int32_t InventoryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
uint32_t InventoryGetOpenBag(FrameId window);

// The bag bar: children "Slot1".."Slot5" (codes 0-4) and "Trash" (5).
inline constexpr int32_t INV_BAGS_CHILD_TRASH = 5;
inline constexpr uint32_t INV_BAGS_BUTTONS = 5;
inline constexpr uint32_t INV_BAGS_MSG_OPEN_BAG = 70;  // value: open bag slot
inline constexpr int32_t INV_BAGS_NOTIFY_CLICK = 6;    // param1: bag slot
inline constexpr int32_t INV_BAGS_NOTIFY_HOVER = 7;    // param1: bag slot
int32_t InvBagsProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// The trash can: a drop target that asks before destroying an item.
int32_t InvTrashProc(const FrameMsgHdr *hdr, const void *msg, void *out);
