/*
 * Each cart frame has a list of items and a list of drops still waiting for the parent's verdict.
 * GmNbTradeCartDrop puts an item in both and notifies the parent, which can reply with keep or
 * give back. Both replies settle the newest drop first. The cart's entry is made on creation and
 * erased on destruction, and tests read it through the last two functions.
 */
#include "ui/game/neighbours/gmnbtrade.h"

#include <algorithm>
#include <map>

#include "engine/controls/ctldef.h"
#include "engine/frame/frapi.h"
#include "main/neighbours/nbrecord.h"

namespace {

struct Cart {
    std::vector<GmNbTradeCartItem> items;
    std::vector<GmNbTradeCartItem> drops;  // dropped, neither kept nor given back
    bool locked = false;
};

std::map<FrameId, Cart> s_carts;

// The message is const, but its size pointer leads to the caller's storage, where the answer is
// written. Returning 1 ends the handling here.
int32_t Measure(const void *msg, float w, float h) {
    const auto *m = static_cast<const FrameMsgMeasure *>(msg);
    m->size[0] = w;
    m->size[1] = h;
    return 1;
}

}  // namespace

int32_t GmTradeCartProc(const FrameMsgHdr *hdr, const void *msg, void *out) {
    const FrameId id = hdr->frameId;
    const int32_t code = id ? FrameGetChildCode(id) : 0;  // class messages have no frame
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        s_carts[id] = Cart{};
        NbRecord("TradeCart create(%d)", code);
        break;
    case FRAME_MSG_DESTROY:
        s_carts.erase(id);
        break;
    case FRAME_MSG_MEASURE:
        return Measure(msg, GM_NB_TRADE_CART_WIDTH, GM_NB_TRADE_CART_HEIGHT);
    case GM_TRADE_CART_MSG_ADD: {
        const auto *item = static_cast<const uint32_t *>(msg);
        s_carts[id].items.push_back({item[0], item[1]});
        NbRecord("TradeCart add(%d, %u, %u)", code, item[0], item[1]);
        return 0;
    }
    case GM_TRADE_CART_MSG_KEEP:
        // Keeping forgets the newest drop and leaves its item in the cart. The check matters
        // because pop_back on an empty vector is undefined.
        if (!s_carts[id].drops.empty())
            s_carts[id].drops.pop_back();
        NbRecord("TradeCart keep(%d)", code);
        return 0;
    case GM_TRADE_CART_MSG_CLEAR:
        s_carts[id].items.clear();
        s_carts[id].drops.clear();
        NbRecord("TradeCart clear(%d)", code);
        return 0;
    case GM_TRADE_CART_MSG_GIVE_BACK: {
        Cart &cart = s_carts[id];
        if (!cart.drops.empty()) {
            const GmNbTradeCartItem drop = cart.drops.back();
            cart.drops.pop_back();
            // Searches from the back, so among equal entries the latest goes. With items A, B, A
            // and a drop of A, the third entry is removed and A, B remain.
            const auto found = std::find(cart.items.rbegin(), cart.items.rend(), drop);
            // The item may already be gone, since taking an item leaves the drops as they are. A
            // reverse iterator's base is one past its element, so it is advanced once before
            // converting to erase the right one.
            if (found != cart.items.rend())
                cart.items.erase(std::next(found).base());
        }
        NbRecord("TradeCart give back(%d)", code);
        return 0;
    }
    case GM_TRADE_CART_MSG_LOCK:
        s_carts[id].locked = CtlMsgArg(msg) != 0;
        NbRecord("TradeCart lock(%d, %u)", code, uint32_t(CtlMsgArg(msg)));
        return 0;
    case GM_TRADE_CART_MSG_COMPLETE:
        NbRecord("TradeCart complete(%d, %u)", code, uint32_t(CtlMsgArg(msg)));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, out);
}

void GmNbTradeCartDrop(FrameId cart, uint32_t itemId, uint32_t quantity) {
    Cart &c = s_carts[cart];
    c.items.push_back({itemId, quantity});
    c.drops.push_back({itemId, quantity});
    // Sent after both lists are updated, so a parent that replies from within the notification
    // finds the drop. The reference is not used afterwards, as the parent may also destroy the
    // cart.
    FrameNotifyParent(cart, GM_TRADE_CART_NOTIFY_DROPPED, intptr_t(itemId), intptr_t(quantity));
}

void GmNbTradeCartTake(FrameId cart, uint32_t itemId) {
    Cart &c = s_carts[cart];
    // Matches by id alone and removes the first such entry whole, whatever its quantity. The
    // parent is notified even if none was found.
    const auto found =
        std::find_if(c.items.begin(), c.items.end(), [&](const GmNbTradeCartItem &i) { return i.itemId == itemId; });
    if (found != c.items.end())
        c.items.erase(found);
    FrameNotifyParent(cart, GM_TRADE_CART_NOTIFY_TAKEN, intptr_t(itemId), 0);
}

std::vector<GmNbTradeCartItem> GmNbTradeCartItems(FrameId cart) {
    // Uses find so that asking about an unknown cart gives an empty list without creating an
    // entry.
    const auto found = s_carts.find(cart);
    return found == s_carts.end() ? std::vector<GmNbTradeCartItem>{} : found->second.items;
}

bool GmNbTradeCartLocked(FrameId cart) {
    const auto found = s_carts.find(cart);
    return found != s_carts.end() && found->second.locked;
}
