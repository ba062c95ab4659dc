// The trade cart: up to seven offered items in slots that show the item's
// icon and count under a line naming them. Items come in by drag from the
// carried bags (a stack asks for a quantity first) and leave by drag, by
// double click or when the item changes; the owner hears of both and can
// mirror, lock, disable or clear the cart.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

inline constexpr uint32_t GM_TRADE_CART_CAPACITY = 7;

// Cart messages.
inline constexpr uint32_t GM_TRADE_CART_MSG_ADD = 70;          // const uint32_t[2] {item, quantity}; no notification
inline constexpr uint32_t GM_TRADE_CART_MSG_KEEP = 71;         // clears the "player added" flag
inline constexpr uint32_t GM_TRADE_CART_MSG_CLEAR = 72;        // empties, notifying 7 per item
inline constexpr uint32_t GM_TRADE_CART_MSG_GIVE_BACK = 73;    // removes the last item quietly
inline constexpr uint32_t GM_TRADE_CART_MSG_DISABLE = 74;      // value: disabled
inline constexpr uint32_t GM_TRADE_CART_MSG_LOCK = 75;         // value: locked (nothing leaves)
// Broadcasts the cart reads.
inline constexpr uint32_t GM_TRADE_CART_MSG_ITEM_CHANGED = 0x10000104;  // {item}
inline constexpr uint32_t GM_TRADE_CART_MSG_ITEM_UPDATED = 0x10000172;  // item by value

// Notifications to the owner: param1 item, param2 quantity.
inline constexpr int32_t GM_TRADE_CART_NOTIFY_DROPPED = 6;
inline constexpr int32_t GM_TRADE_CART_NOTIFY_TAKEN = 7;

// Style: the cart starts disabled (the other side's cart).
inline constexpr uint32_t GM_TRADE_CART_STYLE_DISABLED = 0x1000;

inline constexpr int32_t GM_TRADE_CART_CHILD_NAMES = 0;
inline constexpr int32_t GM_TRADE_CART_CHILD_LIST = 1;
inline constexpr int32_t GM_TRADE_CART_CHILD_PICKER = 2;

// Drag kinds: an item out of a cart; an item or a bag from the inventory.
inline constexpr uint32_t GM_TRADE_CART_DRAG_OUT = 7;
inline constexpr uint32_t GM_TRADE_CART_DRAG_ITEM = 5;
inline constexpr uint32_t GM_TRADE_CART_DRAG_BAG = 6;
// Accept results: a drop target took an item out of the cart; the cart
// takes a drop.
inline constexpr int32_t GM_TRADE_CART_ACCEPT_TAKEN = 5;
inline constexpr int32_t GM_TRADE_CART_ACCEPT_DROP = 3;

inline constexpr uint32_t GM_TRADE_CART_SLOT_FLAG_HIGHLIGHT = 0x800;
inline constexpr uint32_t GM_TRADE_CART_SLOT_FLAG_DRAGGED = 0x1000;
inline constexpr uint32_t GM_TRADE_CART_VEIL = 0x80FFFFFF;
inline constexpr uint32_t GM_TRADE_CART_VEIL_LAYER = 8;
inline constexpr FrameSize GM_TRADE_CART_SLOT_SIZE{52, 64};

// Texts: the first names segment, the separator, a single item, the
// quantity picker's OK and prompt.
inline constexpr uint32_t GM_TRADE_CART_TEXT_EMPTY = 1;
inline constexpr uint32_t GM_TRADE_CART_TEXT_SEPARATOR = 8;
inline constexpr uint32_t GM_TRADE_CART_TEXT_SINGLE = 75295;
inline constexpr uint32_t GM_TRADE_CART_TEXT_PICK_OK = 1097;
inline constexpr uint32_t GM_TRADE_CART_TEXT_PICK_PROMPT = 1098;

int32_t GmTradeCartProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t GmTradeCartSlotProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Whether the cart takes a drag of that kind and item.
bool GmTradeCartAcceptsDrop(FrameId cart, uint32_t kind, uint32_t itemId);

// The cart's filled slots in order (item, quantity); count returned.
struct GmTradeCartEntry {
    uint32_t itemId;
    uint32_t quantity;
    bool operator==(const GmTradeCartEntry &) const = default;
};
uint32_t GmTradeCartGetItems(FrameId cart, GmTradeCartEntry out[GM_TRADE_CART_CAPACITY]);
bool GmTradeCartIsLocked(FrameId cart);
bool GmTradeCartIsDisabled(FrameId cart);
// The slot frame of position i (0..6).
FrameId GmTradeCartGetSlot(FrameId cart, uint32_t i);
