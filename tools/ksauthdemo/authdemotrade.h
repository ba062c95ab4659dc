// The second player the demo plays: he stands in the outpost beside the
// start point, on the player's team, and trades with him. The player asks
// him to trade (the character client's trade request), offers items of his
// pack and gold; the second player answers each offer with his own (one
// item) and accepts the moment the player does, and the trade completes:
// what each offered changes hands. Every request the demo cannot make is
// refused with the trade's refusal status, never left unanswered.
#pragma once
#include <cstdint>
#include <vector>

#include "ksauthdemo/authdemoplay.h"

// His agent and player number, after the hero's; his name; where he stands
// relative to the start point (nearer than the hero, so that the nearest
// ally is he).
inline constexpr uint32_t AUTH_DEMO_PARTNER_AGENT = AUTH_DEMO_HERO_AGENT + 1;
inline constexpr uint32_t AUTH_DEMO_PARTNER_PLAYER = AUTH_DEMO_HERO_PLAYER + 1;
inline constexpr char16_t AUTH_DEMO_PARTNER_NAME[] = u"Rowan Ashdown";
inline constexpr float AUTH_DEMO_PARTNER_DX = -30;
inline constexpr float AUTH_DEMO_PARTNER_DY = 25;
// What he offers: one item, a new item of the player's once traded.
inline constexpr uint32_t AUTH_DEMO_PARTNER_ITEM = 0x960;
const AuthDemoGoods &AuthDemoPartnerGoods();

// The character client's trade request (agent).
inline constexpr uint32_t AUTH_DEMO_MSG_TRADE_REQUEST = 80;
// The trade client's messages, ids of their own: the answer to an
// invitation (partner), cancel, add an item (item, quantity), offer gold
// (amount), withdraw the acceptance, remove an item (item, quantity),
// withdraw the gold, accept.
inline constexpr uint32_t AUTH_DEMO_MSG_TRADE_ANSWER = 0;
inline constexpr uint32_t AUTH_DEMO_MSG_TRADE_CANCEL = 1;
inline constexpr uint32_t AUTH_DEMO_MSG_TRADE_ADD = 2;
inline constexpr uint32_t AUTH_DEMO_MSG_TRADE_GOLD = 3;
inline constexpr uint32_t AUTH_DEMO_MSG_TRADE_UNACCEPT = 4;
inline constexpr uint32_t AUTH_DEMO_MSG_TRADE_REMOVE = 5;
inline constexpr uint32_t AUTH_DEMO_MSG_TRADE_WITHDRAW = 6;
inline constexpr uint32_t AUTH_DEMO_MSG_TRADE_ACCEPT = 7;
// The trade's replies (trade message 1): done, refused, completing.
inline constexpr uint32_t AUTH_DEMO_TRADE_DONE = 0;
inline constexpr uint32_t AUTH_DEMO_TRADE_STATUS_REFUSED = 1;
inline constexpr uint32_t AUTH_DEMO_TRADE_COMPLETING = 3;


// His records on arriving at the place: in the outpost his player record
// and his agent; elsewhere none.
std::vector<AuthDemoRecord> AuthDemoPartnerEnter(uint32_t mission);
// A trade request or a trade client's message on the place (the player's
// pack and gold in `shop`): the trade opened, each request answered (done
// or refused), the second player's offer after the player's gold, and the
// completion with the items and gold that change hands. Empty for other
// messages; a trade request the demo cannot read (cut short) is refused as
// well, since the client waits for every request's answer.
std::vector<AuthDemoRecord> AuthDemoTradeAnswer(AuthDemoShop *shop, AuthDemoTrade *trade, uint32_t mission,
                                                const MsgTestPeer::Message &message);
