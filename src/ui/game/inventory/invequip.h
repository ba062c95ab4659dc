// The equipment panel of the inventory window: the chosen agent's doll, its
// nine equipment slots, the guild cape, the costume visibility controls, the
// gold carried and the buttons for the weapon-set window, the equipment
// templates and the PvP items. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Child code of the panel in the inventory window; its form.
inline constexpr int32_t INV_EQUIP_CHILD_CODE = 7;
inline constexpr const char16_t *INV_EQUIP_FORM = u"Inventory-Equipment";

// Create param: none (0). The panel shows nobody until message 70.

// Messages the inventory window sends the panel.
inline constexpr uint32_t INV_EQUIP_MSG_SHOW_AGENT = 70;  // value: agent id (0 none)
// UI notification answered by the panel: out u32, the agent shown (who wears
// an item double-clicked in a bag).
inline constexpr uint32_t INV_EQUIP_MSG_GET_WEARER = 0x1000019c;

// Notifications raised to the window: open or close the weapon-set window;
// open or close the PvP item window.
inline constexpr int32_t INV_EQUIP_NOTIFY_EQUIP_SETS = 6;
inline constexpr int32_t INV_EQUIP_NOTIFY_PVP_ITEMS = 7;

// Children.
inline constexpr int32_t INV_EQUIP_CHILD_BACKGROUND = 0;
inline constexpr int32_t INV_EQUIP_CHILD_CONFIG_SETS = 1;
inline constexpr int32_t INV_EQUIP_CHILD_DOLL = 2;
inline constexpr int32_t INV_EQUIP_CHILD_SLOT_FIRST = 3;  // equipment slots 0-8: codes 3-11
inline constexpr int32_t INV_EQUIP_CHILD_GOLD = 13;
inline constexpr int32_t INV_EQUIP_CHILD_PVP_ITEM = 14;
inline constexpr int32_t INV_EQUIP_CHILD_CAPE = 15;
inline constexpr int32_t INV_EQUIP_CHILD_SAVE_LOAD = 16;
inline constexpr int32_t INV_EQUIP_CHILD_VIS_FIRST = 17;  // cape, helm, costume 1, costume 2: 17-20

// Equipment slot names and the background kinds of empty equipment slots.
extern const char16_t *const INV_EQUIP_SLOT_NAMES[9];
extern const uint32_t INV_EQUIP_EMPTY_BACKGROUNDS[9];

// Texts, and the guild level from which capes show.
inline constexpr uint32_t INV_EQUIP_TEXT_CAPE = 804;
inline constexpr uint32_t INV_EQUIP_TEXT_NO_CAPE = 805;
inline constexpr uint32_t INV_EQUIP_TEXT_CONFIG_SETS = 1160;
inline constexpr uint32_t INV_EQUIP_TEXT_PVP_ITEM = 50515;
inline constexpr uint32_t INV_EQUIP_TEXT_SAVE_LOAD_TIP = 54245;
inline constexpr uint32_t INV_EQUIP_CAPE_GUILD_LEVEL = 20;

// The agent a panel shows (0 none or not a panel).
uint32_t InvEquipmentGetAgent(FrameId frameId);

int32_t InvEquipmentProc(const FrameMsgHdr *hdr, const void *msg, void *out);
