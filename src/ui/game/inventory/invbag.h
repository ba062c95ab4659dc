// The bag view: the slots of one bag of the player's inventory as a grid of
// inventory slots, turning their notifications into item commands (moves
// and splits through the game screen, equipping, mounting, using items and
// tool targeting). Serves the inventory window's open bag, the all-bags
// window and the storage panes. UI thread only.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Styles (set by the creator).
inline constexpr uint32_t INV_BAG_STYLE_NO_FRAME = 0x1000;
inline constexpr uint32_t INV_BAG_STYLE_FLOW = 0x2000;        // columns follow the width
inline constexpr uint32_t INV_BAG_STYLE_CONTINUOUS = 0x4000;  // the first row continues the previous bag

// Messages.
inline constexpr uint32_t INV_BAG_MSG_MOVE_HERE = 70;  // const InvSlotDrop *: into any position

// Notifications to the parent.
inline constexpr int32_t INV_BAG_NOTIFY_DRAG_END = 6;
inline constexpr int32_t INV_BAG_NOTIFY_RESIZED = 7;

// Geometry of the grid.
inline constexpr uint32_t INV_BAG_COLUMNS = 5;
inline constexpr float INV_BAG_SLOT_W = 39;
inline constexpr float INV_BAG_SLOT_H = 48;
inline constexpr float INV_BAG_PITCH_X = 41;
inline constexpr float INV_BAG_PITCH_Y = 50;
inline constexpr float INV_BAG_MARGIN = 4;
// A bag position's slot is child position + 2.
inline constexpr int32_t INV_BAG_CHILD_FIRST_SLOT = 2;

// Art: the nine-slice background (32 x 32) and the targeting cursors of the
// use table: A for upgrade components and other tools, B for dyes (tinted
// by the dye) and kind 21, C for identifying.
inline constexpr uint32_t INV_BAG_ART_BACK = 402111;
inline constexpr uint32_t INV_BAG_ART_OVERLAY_A = 402112;
inline constexpr uint32_t INV_BAG_ART_OVERLAY_B = 402113;
inline constexpr uint32_t INV_BAG_ART_OVERLAY_C = 402114;

// Item types and tool kinds the use of an item dispatches on.
inline constexpr uint32_t INV_ITEM_TYPE_DYE = 10;
inline constexpr uint32_t INV_ITEM_TYPE_TOOL = 29;
inline constexpr uint32_t INV_TOOL_NONE = 10;
// Item data flag: double click uses the item.
inline constexpr uint32_t INV_ITEM_FLAG_USABLE = 0x1000000;

// Create param: the bag slot.
int32_t InvBagProc(const FrameMsgHdr *hdr, const void *msg, void *out);

struct InvBagGrid {
    uint32_t columns;
    uint32_t firstColumn;  // where the first row starts
    float top;             // top margin
    uint32_t rows;
    float width, height;
};
// The grid of a bag of `positions` under the view styles; `before` is the
// sum of the positions of the bags before it (continuous mode).
InvBagGrid InvBagMeasureGrid(uint32_t styles, float width, uint32_t positions, uint32_t before);
// Position p's slot rectangle from the grid's top left (y down): x, y.
FramePoint InvBagSlotOrigin(const InvBagGrid &grid, uint32_t position);

// Uses the item of this bag as a double click does (when its data says so).
void InvBagUseItem(FrameId bagView, uint32_t itemId);
