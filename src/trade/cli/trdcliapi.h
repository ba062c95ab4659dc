// The trade client: one player-to-player trade at a time. The trade window
// calls the requests below; the game server answers through the trade
// messages, and the client's copy of both offers changes only on its word.
// At most one request is outstanding; a request that cannot be made answers
// false and sends nothing.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "net/msg/msgchannel.h"

inline constexpr uint32_t TRADE_FLAG_OPEN = 0x1;
inline constexpr uint32_t TRADE_FLAG_AMOUNT = 0x2;
inline constexpr uint32_t TRADE_FLAG_SUBMITTED = 0x4;

enum : uint32_t {
    TRADE_REQUEST_NONE = 0,
    TRADE_REQUEST_CANCEL = 1,
    TRADE_REQUEST_SUBMIT = 2,
    TRADE_REQUEST_ADD_ITEM = 3,
    TRADE_REQUEST_ACCEPT = 4,
    TRADE_REQUEST_REMOVE_ITEM = 5,
    TRADE_REQUEST_WITHDRAW_AMOUNT = 6,
    TRADE_REQUEST_OFFER_AMOUNT = 7,
};

// Status codes of the server's reply.
enum : uint32_t {
    TRADE_STATUS_DONE = 0,
    TRADE_STATUS_OFFER_COUNT = 0,
    TRADE_STATUS_REFUSED = 1,
    TRADE_STATUS_ENDED = 2,
    TRADE_STATUS_3 = 3,
};

inline constexpr uint32_t UI_MSG_TRADE_ENDED = 0x1000015d;
inline constexpr uint32_t UI_MSG_TRADE_FLAGS = 0x1000015e;
inline constexpr uint32_t UI_MSG_TRADE_CLOSED = 0x1000015f;
inline constexpr uint32_t UI_MSG_TRADE_OPENED = 0x10000160;  // {1 asked / 0 opened, partner}
inline constexpr uint32_t UI_MSG_TRADE_PARTNER_EVENT = 0x10000161;
inline constexpr uint32_t UI_MSG_TRADE_PARTNER_CLEARED = 0x10000162;
inline constexpr uint32_t UI_MSG_TRADE_STATUS_3 = 0x10000163;
inline constexpr uint32_t UI_MSG_TRADE_OFFER_COUNT = 0x10000164;  // {count}
inline constexpr uint32_t UI_MSG_TRADE_REQUEST_REFUSED = 0x10000165;
inline constexpr uint32_t UI_MSG_TRADE_REQUEST_DONE = 0x10000166;
inline constexpr uint32_t UI_MSG_TRADE_OWN_ITEM_ADDED = 0x10000102;    // {item id}
inline constexpr uint32_t UI_MSG_TRADE_OWN_ITEM_REMOVED = 0x10000103;  // {item id}

struct TradeItem {
    uint32_t itemId;
    uint32_t quantity;
};

struct TradeOffer {
    uint32_t amount;
    TArray<TradeItem> items{32};
};

// Slot 22 of the property context.
struct TradeCliContext {
    uint32_t flags;
    uint32_t request;
    uint32_t arg1;
    uint32_t arg2;
    TradeOffer own;
    TradeOffer partner;
    char16_t *partnerName;
};

TradeCliContext *TradeCliContextGet();

bool TradeCliCancel();
bool TradeCliSubmitOffer();
bool TradeCliAddItem(uint32_t itemId, uint32_t quantity);
bool TradeCliAccept();
bool TradeCliRemoveItem(uint32_t itemId);
bool TradeCliWithdrawAmount();
bool TradeCliOfferAmount(uint32_t amount);

void TradeCliGetOwnOffer(uint32_t *amount, uint32_t *itemCount, const TradeItem **items);
void TradeCliGetPartnerOffer(uint32_t *amount, uint32_t *itemCount, const TradeItem **items);
bool TradeCliIsPartner(const char16_t *name);
bool TradeCliIsBusy();
void TradeCliSetPartnerName(const char16_t *name);
// Both offers emptied, flags, request and arguments zeroed.
void TradeCliReset();

// The trade messages: ids 0-9 received, 0-7 sent, on the game server's channel.
inline constexpr uint32_t TRADE_MSG_PROTOCOL = 0;
inline constexpr uint32_t TRADE_MSG_RECV_COUNT = 10;
inline constexpr uint32_t TRADE_MSG_SEND_COUNT = 8;
extern const MsgSendDef g_tradeSendDefs[TRADE_MSG_SEND_COUNT];
extern const MsgRecvDef g_tradeRecvDefs[TRADE_MSG_RECV_COUNT];
void TradeCliMsgRegister();
void TradeCliMsgForgetRegistration();
