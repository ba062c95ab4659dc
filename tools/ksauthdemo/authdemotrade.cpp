#include "ksauthdemo/authdemotrade.h"

#include <algorithm>
#include <cstring>

#include "base/rtl/rtllog.h"
#include "char/cli/charcliagent.h"
#include "char/cli/charclichar.h"
#include "char/cli/testsupport/charclitestwire.h"
#include "engine/agent/testsupport/agtestsupport.h"
#include "item/cli/itclimsg.h"
#include "ksauthdemo/authdemo.h"
#include "ksworld/demoworld.h"
#include "trade/cli/trdcliapi.h"

namespace {

// Trade messages the server sends: a request's reply {status}, the
// partner's offer count {status, count}, the session's flags {flags}, an
// item of the partner's offer {item, quantity}, the session opened
// {partner}, the partner's offer withdrawn, the session closed.
constexpr uint32_t TRADE_REPLY = 1;
constexpr uint32_t TRADE_OFFER_COUNT = 2;
constexpr uint32_t TRADE_FLAGS = 3;
constexpr uint32_t TRADE_PARTNER_ITEM = 4;
constexpr uint32_t TRADE_OPENED = 5;
constexpr uint32_t TRADE_PARTNER_WITHDRAWN = 8;
constexpr uint32_t TRADE_CLOSED = 9;
// Item messages: an item into a bag slot, gold spent, an item replaced (here
// by none), a stack's quantity.
constexpr uint32_t MSG_ITEM_PLACE = 321;
constexpr uint32_t MSG_GOLD_SPEND = 338;
constexpr uint32_t MSG_ITEM_REPLACE = 353;
constexpr uint32_t MSG_ITEM_QUANTITY = 316;
// A trade's item quantity travels as one byte.
constexpr uint32_t QUANTITY_MAX = 0xFF;

const AuthDemoGoods s_partnerGoods = {AUTH_DEMO_PARTNER_ITEM, 10, 35, 1, u"Jade Charm"};

AuthDemoRecord Reply(uint32_t status) {
    return CharTestEncodeRecv(g_tradeRecvDefs, TRADE_REPLY, {status});
}

std::vector<AuthDemoRecord> Refuse(const char *what, uint32_t id) {
    LogMsgA(2, "Demo game: trade message %u refused: %s", id, what);
    return {Reply(AUTH_DEMO_TRADE_STATUS_REFUSED)};
}

uint32_t Word(const MsgTestPeer::Message &m, uint32_t index) {
    uint32_t v = 0;
    memcpy(&v, m.record.data() + 4 * (index + 1), 4);
    return v;
}

// The pack slot that holds the item (AUTH_DEMO_PACK_SLOTS: none).
uint32_t PackSlotOf(const AuthDemoShop &shop, uint32_t item) {
    uint32_t slot = 0;
    while (slot < AUTH_DEMO_PACK_SLOTS && (!item || shop.pack[slot] != item))
        ++slot;
    return slot;
}

// The pack's first free slot (AUTH_DEMO_PACK_SLOTS: none).
uint32_t FreeSlot(const AuthDemoShop &shop) {
    uint32_t slot = 0;
    while (slot < AUTH_DEMO_PACK_SLOTS && shop.pack[slot])
        ++slot;
    return slot;
}

// The session's flags as the client keeps them: open, gold offered; the
// player's acceptance completes the trade at once, so it is never among them.
uint32_t Flags(const AuthDemoTrade &trade) {
    return TRADE_FLAG_OPEN | (trade.goldOffered ? TRADE_FLAG_AMOUNT : 0);
}

// The second player's answer to a submitted offer: his item (while he has
// it), its count and his flags, which tell the client he submitted.
std::vector<AuthDemoRecord> PartnerOffer(AuthDemoTrade *trade) {
    std::vector<AuthDemoRecord> out;
    if (trade->partnerOffered)
        out.push_back(CharTestEncodeRecv(g_tradeRecvDefs, TRADE_PARTNER_WITHDRAWN, {}));
    const uint32_t count = trade->partnerItemGiven ? 0 : 1;
    if (count) {
        out.push_back(AuthDemoItemRecord(s_partnerGoods.item, s_partnerGoods, s_partnerGoods.quantity));
        out.push_back(CharTestEncodeRecv(g_tradeRecvDefs, TRADE_PARTNER_ITEM, {s_partnerGoods.item, 1u}));
    }
    out.push_back(CharTestEncodeRecv(g_tradeRecvDefs, TRADE_OFFER_COUNT, {0u, count}));
    out.push_back(CharTestEncodeRecv(g_tradeRecvDefs, TRADE_FLAGS, {Flags(*trade)}));
    trade->partnerOffered = true;
    return out;
}

// Both accepted: what the player offered leaves his pack, the second
// player's item takes a free slot, the gold is spent; the client hears the
// completion and the session's end first, while both offers still name
// what changed hands.
std::vector<AuthDemoRecord> Complete(AuthDemoShop *shop, AuthDemoTrade *trade) {
    std::vector<AuthDemoRecord> out{Reply(AUTH_DEMO_TRADE_DONE), Reply(AUTH_DEMO_TRADE_COMPLETING),
                                    CharTestEncodeRecv(g_tradeRecvDefs, TRADE_CLOSED, {})};
    for (const auto &[item, quantity] : trade->offered) {
        const uint32_t slot = PackSlotOf(*shop, item);
        shop->quantity[slot] -= quantity;
        if (shop->quantity[slot]) {
            out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_QUANTITY, {item, shop->quantity[slot]}));
            continue;
        }
        out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_REPLACE, {0u, item}));
        shop->pack[slot] = shop->value[slot] = 0;
        for (std::set<uint32_t> *kind : {&shop->materials, &shop->trophies, &shop->planks})
            kind->erase(item);
    }
    const bool gives = !trade->partnerItemGiven;
    if (gives) {
        const uint32_t slot = FreeSlot(*shop);
        shop->pack[slot] = s_partnerGoods.item;
        shop->quantity[slot] = s_partnerGoods.quantity;
        shop->value[slot] = s_partnerGoods.value;
        shop->types[s_partnerGoods.item] = s_partnerGoods.type;
        out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_ITEM_PLACE,
                                         {AUTH_DEMO_INVENTORY, s_partnerGoods.item, AUTH_DEMO_PACK, slot}));
        trade->partnerItemGiven = true;
    }
    if (trade->gold) {
        shop->gold -= trade->gold;
        out.push_back(CharTestEncodeRecv(g_itemRecvDefs, MSG_GOLD_SPEND, {AUTH_DEMO_INVENTORY, trade->gold}));
    }
    LogMsgA(1, "Demo game: trade completed: %zu items and %u gold for %s", trade->offered.size(), trade->gold,
            gives ? "the second player's item" : "nothing");
    trade->Close();
    return out;
}

}  // namespace

const AuthDemoGoods &AuthDemoPartnerGoods() {
    return s_partnerGoods;
}

std::vector<AuthDemoRecord> AuthDemoPartnerEnter(uint32_t mission) {
    if (mission != DEMO_WORLD_SECOND_MAP)
        return {};
    // One of the account's looks, the last but one, under his own name.
    const AuthDemoCharacter &look = AUTH_DEMO_CHARACTERS[AUTH_DEMO_CHARACTER_COUNT > 1 ? AUTH_DEMO_CHARACTER_COUNT - 2 : 0];
    AgentTestEnter partner;
    partner.agent = AUTH_DEMO_PARTNER_AGENT;
    partner.teamToken = AUTH_DEMO_TEAM;
    partner.x = DEMO_WORLD_SECOND_X + AUTH_DEMO_PARTNER_DX;
    partner.y = DEMO_WORLD_SECOND_Y + AUTH_DEMO_PARTNER_DY;
    partner.facingX = 1;
    partner.facingY = 0;
    std::vector<AuthDemoRecord> out;
    AuthDemoFigureEnter(out, AUTH_DEMO_PARTNER_PLAYER, AuthDemoAppearance(look), look.profSecondary,
                        AUTH_DEMO_PARTNER_NAME, partner);
    return out;
}

void AuthDemoTrade::Close() {
    const bool given = partnerItemGiven;
    *this = {};
    partnerItemGiven = given;
}

std::vector<AuthDemoRecord> AuthDemoTradeAnswer(AuthDemoShop *shop, AuthDemoTrade *trade, uint32_t mission,
                                                const MsgTestPeer::Message &m) {
    const bool tradeMessage = m.id <= AUTH_DEMO_MSG_TRADE_ACCEPT;
    if (!tradeMessage && m.id != AUTH_DEMO_MSG_TRADE_REQUEST)
        return {};
    // Each request's words after its id.
    static const uint32_t s_words[] = {1, 0, 2, 1, 0, 2, 0, 0};
    const uint32_t words = tradeMessage ? s_words[m.id] : 1;
    if (m.record.size() < 4 * (words + 1))
        return Refuse("cut short", m.id);
    if (m.id == AUTH_DEMO_MSG_TRADE_REQUEST) {
        const uint32_t agent = Word(m, 0);
        if (agent != AUTH_DEMO_PARTNER_AGENT || mission != DEMO_WORLD_SECOND_MAP)
            return Refuse("no one to trade with", m.id);
        if (trade->open)
            return Refuse("a trade is open", m.id);
        trade->open = true;
        return {CharTestEncodeRecv(g_tradeRecvDefs, TRADE_OPENED, {AUTH_DEMO_PARTNER_PLAYER}),
                CharTestEncodeRecv(g_tradeRecvDefs, TRADE_OFFER_COUNT, {0u, 0u})};
    }
    if (!trade->open)
        return Refuse("no trade open", m.id);
    switch (m.id) {
    case AUTH_DEMO_MSG_TRADE_CANCEL:
        trade->Close();
        return {Reply(AUTH_DEMO_TRADE_DONE)};
    case AUTH_DEMO_MSG_TRADE_ADD: {
        const uint32_t item = Word(m, 0), quantity = Word(m, 1);
        const uint32_t slot = PackSlotOf(*shop, item);
        const bool offered = std::any_of(trade->offered.begin(), trade->offered.end(),
                                         [item](const auto &o) { return o.first == item; });
        if (trade->goldOffered)
            return Refuse("the offer is submitted", m.id);
        if (slot == AUTH_DEMO_PACK_SLOTS || offered || !quantity || quantity > QUANTITY_MAX ||
            quantity > shop->quantity[slot])
            return Refuse("not an item of the pack in that quantity", m.id);
        trade->offered.push_back({item, quantity});
        return {Reply(AUTH_DEMO_TRADE_DONE)};
    }
    case AUTH_DEMO_MSG_TRADE_REMOVE: {
        const std::pair<uint32_t, uint32_t> item{Word(m, 0), Word(m, 1)};
        const auto at = std::find(trade->offered.begin(), trade->offered.end(), item);
        if (trade->goldOffered || at == trade->offered.end())
            return Refuse("not in the offer", m.id);
        trade->offered.erase(at);
        return {Reply(AUTH_DEMO_TRADE_DONE)};
    }
    case AUTH_DEMO_MSG_TRADE_GOLD: {
        const uint32_t gold = Word(m, 0);
        if (trade->goldOffered || gold > shop->gold)
            return Refuse(trade->goldOffered ? "gold offered already" : "more gold than carried", m.id);
        trade->goldOffered = true;
        trade->gold = gold;
        std::vector<AuthDemoRecord> out{Reply(AUTH_DEMO_TRADE_DONE)};
        for (AuthDemoRecord &r : PartnerOffer(trade))
            out.push_back(std::move(r));
        return out;
    }
    case AUTH_DEMO_MSG_TRADE_WITHDRAW:
        if (!trade->goldOffered)
            return Refuse("no gold offered", m.id);
        // His answer went with the offer it answered.
        trade->goldOffered = false;
        trade->gold = 0;
        trade->partnerOffered = false;
        return {Reply(AUTH_DEMO_TRADE_DONE), CharTestEncodeRecv(g_tradeRecvDefs, TRADE_PARTNER_WITHDRAWN, {})};
    case AUTH_DEMO_MSG_TRADE_ACCEPT: {
        if (!trade->goldOffered || !trade->partnerOffered)
            return Refuse("accepted before both offers", m.id);
        // What he offered is still his (nothing was sold, stored or worn
        // meanwhile); the second player's item needs a slot once the
        // player's leave.
        uint32_t free = 0;
        for (uint32_t slot = 0; slot < AUTH_DEMO_PACK_SLOTS; ++slot)
            free += shop->pack[slot] ? 0 : 1;
        for (const auto &[item, quantity] : trade->offered) {
            const uint32_t slot = PackSlotOf(*shop, item);
            if (slot == AUTH_DEMO_PACK_SLOTS || quantity > shop->quantity[slot])
                return Refuse("an offered item left the pack", m.id);
            free += quantity == shop->quantity[slot] ? 1 : 0;
        }
        if (trade->gold > shop->gold)
            return Refuse("the gold offered is no longer carried", m.id);
        if (!trade->partnerItemGiven && !free)
            return Refuse("no room in the pack", m.id);
        return Complete(shop, trade);
    }
    case AUTH_DEMO_MSG_TRADE_UNACCEPT:
        return Refuse("nothing accepted to withdraw", m.id);
    default:
        // The answer to an invitation the second player never makes.
        return Refuse("no invitation", m.id);
    }
}
