// Stand-in, recorded with NbRecord, of the trade window's cart until it is
// built. The cart keeps {item id, quantity} rows and the last item dropped
// into it; tests drop items in and take them out as the player would.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/frame/frmsg.h"

// Cart messages: add {item id, quantity}; keep the last drop; remove all;
// give the last drop back; lock (1) or unlock (0); completion mark (1).
inline constexpr uint32_t GM_TRADE_CART_MSG_ADD = 70;
inline constexpr uint32_t GM_TRADE_CART_MSG_KEEP = 71;
inline constexpr uint32_t GM_TRADE_CART_MSG_CLEAR = 72;
inline constexpr uint32_t GM_TRADE_CART_MSG_GIVE_BACK = 73;
inline constexpr uint32_t GM_TRADE_CART_MSG_LOCK = 74;
inline constexpr uint32_t GM_TRADE_CART_MSG_COMPLETE = 75;
// Cart notifications: an item was dropped in (param1 item id, param2
// quantity); an item was taken out (param1 item id).
inline constexpr int32_t GM_TRADE_CART_NOTIFY_DROPPED = 6;
inline constexpr int32_t GM_TRADE_CART_NOTIFY_TAKEN = 7;

// The stand-in's preferred size.
inline constexpr float GM_NB_TRADE_CART_WIDTH = 240;
inline constexpr float GM_NB_TRADE_CART_HEIGHT = 96;

struct GmNbTradeCartItem {
    uint32_t itemId;
    uint32_t quantity;
    bool operator==(const GmNbTradeCartItem &) const = default;
};

int32_t GmTradeCartProc(const FrameMsgHdr *hdr, const void *msg, void *out);

// Tests: the player drops an item into the cart (it shows at once, as the
// real cart does, until it is kept or given back) or takes one out.
void GmNbTradeCartDrop(FrameId cart, uint32_t itemId, uint32_t quantity);
void GmNbTradeCartTake(FrameId cart, uint32_t itemId);
std::vector<GmNbTradeCartItem> GmNbTradeCartItems(FrameId cart);
bool GmNbTradeCartLocked(FrameId cart);
