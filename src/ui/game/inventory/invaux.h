// Three small inventory dialogs: all carried bags in one scrolling list
// ("InvAggregate"), the auxiliary bag whose items the player takes out
// ("InvAuxiliary") and the weapon-set check boxes ("InvEquipSet"). UI
// thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// All-bags window.
inline constexpr int32_t INV_AGGREGATE_CHILD_VIEW = 0;
inline constexpr uint32_t INV_AGGREGATE_PREF_CONTINUOUS = 87;
inline constexpr float INV_AGGREGATE_GAP = 4;
inline constexpr float INV_AGGREGATE_EMPTY_MAX = 1.0001f;  // an empty bag view measures 1
inline constexpr float INV_AGGREGATE_DEFAULT_W = 240, INV_AGGREGATE_DEFAULT_H = 200;
inline constexpr uint32_t INV_AGGREGATE_BAGS = 4;  // carried bag slots 0-3
// The list's height for views of these preferred heights.
float InvAggregateMeasure(const float *heights, uint32_t count, bool continuous);
// Each view's top edge (and height) from the top of the list.
void InvAggregateStack(const float *heights, uint32_t count, bool continuous, float *tops, float *spans);
int32_t InvAggregateProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Auxiliary bag window (bag slot 6): slots 1-n and "AcceptAll" (0).
inline constexpr uint32_t INV_AUX_BAG_SLOT = 6;
inline constexpr int32_t INV_AUX_CHILD_ACCEPT_ALL = 0;
inline constexpr uint32_t INV_AUX_TEXT_ACCEPT_ALL = 803;
inline constexpr uint32_t INV_AUX_COLUMNS = 4;
inline constexpr const char16_t *INV_AUX_FORM = u"Inventory-Aux";
// Slot p's top left inside the window.
FramePoint InvAuxSlotOrigin(uint32_t position);
int32_t InvAuxiliaryProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Items still shown (0 when not the window).
uint32_t InvAuxiliaryItemsLeft(FrameId window);

// Weapon-set window: "Text" (0) and "CheckF1".."CheckF4" (1-4); check box i
// shows preference flag 12 + i.
inline constexpr int32_t INV_EQUIP_SET_CHILD_TEXT = 0;
inline constexpr uint32_t INV_EQUIP_SET_BOXES = 4;
inline constexpr uint32_t INV_EQUIP_SET_PREF_BASE = 12;
inline constexpr uint32_t INV_EQUIP_SET_STYLE_CHECK = 0x8000;
inline constexpr uint32_t INV_EQUIP_SET_TEXT_TITLE = 1161;
inline constexpr uint32_t INV_EQUIP_SET_TEXT_INTRO = 1162;
inline constexpr uint32_t INV_EQUIP_SET_TEXT_BOX = 1163;
inline constexpr const char16_t *INV_EQUIP_SET_FORM = u"Inventory-EquipSet";
int32_t InvEquipSetProc(const FrameMsgHdr *hdr, const void *msg, void *out);
