// The inventory slot: one item of an inventory (a bag position, a bag
// button, an equipment slot) drawn through the game's item icon. It starts
// drags of its item, judges what may be dropped on it and reports clicks
// and drops to its parent, which turns them into item commands. Tool
// targeting (kits, dyes, upgrade components) is a drag the slot starts on
// request: the next drop on another slot applies the tool. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/gr/grdev.h"

// Class messages.
inline constexpr uint32_t INV_SLOT_MSG_TARGET = 77;       // const InvSlotTarget *
inline constexpr uint32_t INV_SLOT_MSG_BACKGROUND = 78;   // value: background kind
inline constexpr uint32_t INV_SLOT_MSG_EQUIP_MASK = 79;   // value: accepted equipment slots (1 << slot)
inline constexpr uint32_t INV_SLOT_MSG_FLAGS = 80;        // value: INV_SLOT_FLAG_*
inline constexpr uint32_t INV_SLOT_MSG_KEY = 81;          // value: OS key of the label (0 none)
inline constexpr uint32_t INV_SLOT_MSG_ITEM = 82;         // value: item id (0 empty)
inline constexpr uint32_t INV_SLOT_MSG_IN_USE = 83;       // value: offered in a trade

// Slot flags.
inline constexpr uint32_t INV_SLOT_FLAG_BAG_LOOSE = 0x1;     // takes bag items not mounted
inline constexpr uint32_t INV_SLOT_FLAG_BAG_MOUNTED = 0x2;   // takes mounted bag items
inline constexpr uint32_t INV_SLOT_FLAG_ITEMS = 0x4;         // takes items (moves)
inline constexpr uint32_t INV_SLOT_FLAG_HIDDEN = 0x8;        // item not visible on the character
inline constexpr uint32_t INV_SLOT_FLAG_SET_A = 0x20;        // weapon-set member
inline constexpr uint32_t INV_SLOT_FLAG_SET_B = 0x40;
inline constexpr uint32_t INV_SLOT_FLAG_WEAPON = 0x80;
inline constexpr uint32_t INV_SLOT_FLAG_FIXED = 0x100;       // no drags from, no equipping into
inline constexpr uint32_t INV_SLOT_FLAG_NO_EQUIPPED = 0x200; // an equipped item may not replace the slot's
inline constexpr uint32_t INV_SLOT_FLAG_HIGHLIGHT = 0x400;
inline constexpr uint32_t INV_SLOT_FLAG_COUNT = 0x800;
inline constexpr uint32_t INV_SLOT_FLAG_DRAGGING = 0x1000;   // set by the slot itself

// Background kinds (message 78).
inline constexpr uint32_t INV_SLOT_BACK_OPEN_BAG = 13;
inline constexpr uint32_t INV_SLOT_BACK_NONE = 15;
inline constexpr uint32_t INV_SLOT_BACK_ALWAYS = 16;

// Slot backgrounds: 20 pictures of 13 x 16 (four to a row of a 64 x 128 art
// file), shared by every slot and scaled to it; the picture is the
// background kind.
inline constexpr uint32_t INV_SLOT_ART_BACK = 402110;
inline constexpr uint32_t INV_SLOT_BACK_PICTURES = 20;

// Drag kinds.
inline constexpr uint32_t INV_DRAG_RECORD = 1;      // an InvSlotRecord from another window
inline constexpr uint32_t INV_DRAG_WINDOW = 4;      // the inventory window accepts these (result 5)
inline constexpr uint32_t INV_DRAG_ITEM = 5;
inline constexpr uint32_t INV_DRAG_BAG = 6;
inline constexpr uint32_t INV_DRAG_UPGRADE = 11;    // targeting
inline constexpr uint32_t INV_DRAG_DYE = 12;        // targeting
inline constexpr uint32_t INV_DRAG_IDENTIFY = 13;   // targeting
inline constexpr uint32_t INV_DRAG_SALVAGE = 14;    // targeting
inline constexpr uint32_t INV_DRAG_TOOL21 = 15;     // targeting

// Accept results of the drag-over judgement (0 = refused).
inline constexpr int32_t INV_ACCEPT_UPGRADE = 2;
inline constexpr int32_t INV_ACCEPT_MOVE = 3;
inline constexpr int32_t INV_ACCEPT_EQUIP = 6;
inline constexpr int32_t INV_ACCEPT_DYE = 7;
inline constexpr int32_t INV_ACCEPT_MOUNTED_BAG = 8;
inline constexpr int32_t INV_ACCEPT_SALVAGE_A = 11;
inline constexpr int32_t INV_ACCEPT_SALVAGE_B = 12;
inline constexpr int32_t INV_ACCEPT_IDENTIFY = 13;

// Notifications to the parent.
inline constexpr int32_t INV_SLOT_NOTIFY_RECORD = 6;       // param1: const InvSlotRecord *
inline constexpr int32_t INV_SLOT_NOTIFY_CLICK = 7;        // param1, param2: x, y in the parent
inline constexpr int32_t INV_SLOT_NOTIFY_DOUBLE = 8;       // param1, param2: x, y
inline constexpr int32_t INV_SLOT_NOTIFY_HOVER = 9;        // param1: the slot's item
inline constexpr int32_t INV_SLOT_NOTIFY_DROP = 10;        // param1: const InvSlotDrop *
inline constexpr int32_t INV_SLOT_NOTIFY_EQUIP = 11;       // param1: item id
inline constexpr int32_t INV_SLOT_NOTIFY_DRAG_END = 12;

// Seconds a drag hovers before notification 9; squared units a press moves
// before it becomes a drag.
inline constexpr float INV_SLOT_HOVER_SECONDS = 0.5f;
inline constexpr float INV_SLOT_DRAG_DIST2 = 9.0f;

// Payload of 77: the slot keeps its own reference of the texture (may be null).
struct InvSlotTarget {
    uint32_t kind;
    HGrTexture overlay;
};
// Data of a kind-1 drag: an item of another window with its page.
struct InvSlotRecord {
    uint32_t itemId;
    uint32_t page;
};
// Payload of notification 10 and of the bag view's message 70.
struct InvSlotDrop {
    uint32_t itemId;
    uint32_t shift;
};

// The UI notices the item windows raise to the game screen.
inline constexpr uint32_t INV_UI_MSG_WHO_EQUIPS = 0x1000019c;   // out u32 agent
inline constexpr uint32_t INV_UI_MSG_USE_ON_AGENT = 0x1000019d; // InvUseOnAgent
inline constexpr uint32_t INV_UI_MSG_MOVE_TO_BAG = 0x1000019e;  // InvMoveToBag
inline constexpr uint32_t INV_UI_MSG_SALVAGE_KIT = 0x10000100;  // {item, kit}
inline constexpr uint32_t INV_UI_MSG_DYE = 0x10000190;          // {dye, item}
inline constexpr uint32_t INV_UI_MSG_UPGRADE = 0x100001a1;      // {state, target, component}
inline constexpr uint32_t INV_UI_MSG_ICON_REBUILT = 0x10000172; // value-less: data = item id
struct InvUseOnAgent {
    uint32_t itemId;
    uint32_t agentId;
};
struct InvMoveToBag {
    uint32_t itemId;
    uint32_t bagSlot;
    uint32_t slot;  // 255: any
    uint32_t split;
};
inline constexpr uint32_t INV_SLOT_ANY = 255;

int32_t InvSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Creates a slot child (styles 0x300 by default) with background kind 15.
FrameId InvSlotCreate(FrameId parent, int32_t code, uint32_t styles);
uint32_t InvSlotGetItem(FrameId slot);
uint32_t InvSlotGetFlags(FrameId slot);
// The cursor picture of the slot's tool targeting (borrowed), null when none.
HGrTexture InvSlotGetOverlay(FrameId slot);

// The accept result for a drag of `kind` carrying `dragged` over a slot
// holding `slotItem` with `flags` and `equipMask`.
int32_t InvSlotJudge(uint32_t slotItem, uint32_t flags, uint32_t equipMask, uint32_t kind, uint32_t dragged);
// The salvage judgement (drag kind 14) of a kit over an item: 0, 11 or 12.
int32_t InvSlotJudgeSalvage(uint32_t kit, uint32_t item);
// Equipment queries that need the item's details: false or 0 until the
// server has sent them.
bool InvSlotItemEquippable(uint32_t item);
uint32_t InvSlotItemEquipMask(uint32_t item);
// Whether `item` is the bag item mounted as the equipment bag (bag slot 4).
bool InvSlotIsEquipmentBag(uint32_t item);
