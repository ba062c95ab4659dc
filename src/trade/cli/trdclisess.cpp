/*
 * Turns the game server's trade messages into changes of the one TradeCliContext and into notices
 * for the window. The tables give the layout of the messages, and TradeCliMsgRegister hands them
 * with their handlers to the message channel. A reply does not say which request it answers, so
 * RecvReply reads its status against the request, arg1 and arg2 held in the context. The handlers
 * change the context first and broadcast afterwards, except at the end of a session, where the
 * notices go out before the reset.
 */
#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "char/cli/charcliplayer.h"
#include "engine/frame/frapi.h"
#include "trade/cli/trdcliapi.h"
#include "trade/cli/trdclisess.h"

namespace {

// The last argument is the width in the message, 4 bytes or 1. In the record that Field reads, a
// one-byte value still takes up a whole 4-byte word.
#define U32 MSG_FIELD(MSG_FIELD_INTEGER, 0, 4)
#define U8 MSG_FIELD(MSG_FIELD_INTEGER, 0, 1)

// A layout starts with its message id, which is also its index in the table below. The ids are
// separate for each direction: 1 sent is a cancel, 1 received is a reply.
const uint32_t s0[] = {0, U32};
const uint32_t s1[] = {1};
const uint32_t s2[] = {2, U32, U8};
const uint32_t s3[] = {3, U32};
const uint32_t s4[] = {4};
const uint32_t s5[] = {5, U32, U8};
const uint32_t s6[] = {6};
const uint32_t s7[] = {7};

const uint32_t r0[] = {0, U32};
const uint32_t r1[] = {1, U8};
const uint32_t r2[] = {2, U8, U32};
const uint32_t r3[] = {3, U32};
const uint32_t r4[] = {4, U32, U8};
const uint32_t r5[] = {5, U32};
const uint32_t r6[] = {6};
const uint32_t r7[] = {7};
const uint32_t r8[] = {8};
const uint32_t r9[] = {9};

bool s_registered;

// The record starts with the message id, so value 0 is at byte 4 and value 1 at byte 8.
uint32_t Field(const void *record, uint32_t index) {
    uint32_t value;
    memcpy(&value, static_cast<const uint8_t *>(record) + 4 * (index + 1), 4);
    return value;
}

void Broadcast(uint32_t msgId, const void *data = nullptr) {
    FrameBroadcastMsg(msgId, data, nullptr);
}

// Every own item leaves the window, then the session is over.
void CloseSession(TradeCliContext *context, uint32_t msgId) {
    // Has to run before TradeCliReset, which empties the list being read.
    for (uint32_t i = 0; i < context->own.items.Count(); ++i) {
        uint32_t itemId = context->own.items[i].itemId;
        Broadcast(UI_MSG_TRADE_OWN_ITEM_REMOVED, &itemId);
    }
    Broadcast(msgId);
    TradeCliReset();
}

// Applies the outstanding request to the client's copy of the offer. Requests without a case of
// their own, such as a submit, just end with the done notice.
void ReplyDone(TradeCliContext *context) {
    switch (context->request) {
    case TRADE_REQUEST_ADD_ITEM: {
        context->own.items.Add({context->arg1, context->arg2});
        uint32_t itemId = context->arg1;
        Broadcast(UI_MSG_TRADE_OWN_ITEM_ADDED, &itemId);
        break;
    }
    case TRADE_REQUEST_ACCEPT:
        context->flags &= ~(TRADE_FLAG_AMOUNT | TRADE_FLAG_SUBMITTED);
        break;
    case TRADE_REQUEST_REMOVE_ITEM:
        // Matches id and quantity because one id can be listed twice: with {10, 4} and {10, 6},
        // arguments 10 and 4 leave {10, 6}. The loop stops at the first match, so an identical
        // second entry stays, and item is not used after Delete has changed the list.
        for (uint32_t i = 0; i < context->own.items.Count(); ++i) {
            const TradeItem &item = context->own.items[i];
            if (item.itemId == context->arg1 && item.quantity == context->arg2) {
                context->own.items.Delete(i);
                uint32_t itemId = context->arg1;
                Broadcast(UI_MSG_TRADE_OWN_ITEM_REMOVED, &itemId);
                break;
            }
        }
        break;
    case TRADE_REQUEST_WITHDRAW_AMOUNT:
        context->flags &= ~TRADE_FLAG_AMOUNT;
        context->own.amount = 0;
        break;
    case TRADE_REQUEST_OFFER_AMOUNT:
        context->own.amount = context->arg1;
        break;
    default:
        break;
    }
    // Cleared before the done notice, so that a request made in answer to it does not find the old
    // one outstanding. The item notices above go out while it is still set.
    context->request = TRADE_REQUEST_NONE;
    context->arg1 = 0;
    context->arg2 = 0;
    Broadcast(UI_MSG_TRADE_REQUEST_DONE);
}

int RecvReply(const void *record, void *) {
    TradeCliContext *context = TradeCliContextGet();
    // A reply that comes after the session has ended is ignored without a log line.
    if (!(context->flags & TRADE_FLAG_OPEN))
        return 1;
    switch (Field(record, 0)) {
    case TRADE_STATUS_DONE:
        ReplyDone(context);
        break;
    case TRADE_STATUS_REFUSED:
        // Takes back the flag that belongs to the refused request, so that it can be made again.
        // This must come before the request is cleared below.
        if (context->request == TRADE_REQUEST_SUBMIT)
            context->flags &= ~TRADE_FLAG_SUBMITTED;
        else if (context->request == TRADE_REQUEST_OFFER_AMOUNT)
            context->flags &= ~TRADE_FLAG_AMOUNT;
        context->arg1 = 0;
        context->arg2 = 0;
        context->request = TRADE_REQUEST_NONE;
        Broadcast(UI_MSG_TRADE_REQUEST_REFUSED);
        break;
    case TRADE_STATUS_ENDED:
        CloseSession(context, UI_MSG_TRADE_ENDED);
        break;
    case TRADE_STATUS_3:
        // The request and its arguments are kept, so the client stays busy after this status.
        Broadcast(UI_MSG_TRADE_STATUS_3);
        break;
    default:
        LogMsgA(2, "Trade message 1 dropped: status %u", Field(record, 0));
        break;
    }
    return 1;
}

// The partner word becomes a row of the player table: one past the limit
// drops the message.
bool PartnerValid(uint32_t msgId, uint32_t partner) {
    if (CharCliPlayerIdValid(partner))
        return true;
    LogMsgA(2, "Trade message %u dropped: partner %u out of range", msgId, partner);
    return false;
}

int RecvAsked(const void *record, void *) {
    TradeCliContext *context = TradeCliContextGet();
    uint32_t partner = Field(record, 0);
    if (!PartnerValid(0, partner))
        return 1;
    // Reached only with a valid partner id; a bad one opens nothing and gets no answer.
    context->flags |= TRADE_FLAG_OPEN;
    const uintptr_t msg[] = {0, partner};
    TradeCliSend(msg, 2);
    const uint32_t data[2] = {1, partner};
    Broadcast(UI_MSG_TRADE_OPENED, data);
    return 1;
}

int RecvOpened(const void *record, void *) {
    if (!PartnerValid(5, Field(record, 0)))
        return 1;
    TradeCliContextGet()->flags |= TRADE_FLAG_OPEN;
    const uint32_t data[2] = {0, Field(record, 0)};
    Broadcast(UI_MSG_TRADE_OPENED, data);
    return 1;
}

int RecvOfferCount(const void *record, void *) {
    if (Field(record, 0) != TRADE_STATUS_OFFER_COUNT) {
        LogMsgA(2, "Trade message 2 dropped: status %u", Field(record, 0));
        return 1;
    }
    uint32_t count = Field(record, 1);
    Broadcast(UI_MSG_TRADE_OFFER_COUNT, &count);
    return 1;
}

int RecvFlags(const void *record, void *) {
    // Replaces the whole word instead of merging bits: 0x5 means open and submitted, and clears
    // the amount flag if it was set.
    TradeCliContextGet()->flags = Field(record, 0);
    Broadcast(UI_MSG_TRADE_FLAGS);
    return 1;
}

int RecvPartnerItem(const void *record, void *) {
    TradeCliContext *context = TradeCliContextGet();
    // The handlers that open a session do not empty the offers, so an item stored now would show
    // up in the next trade.
    if (!(context->flags & TRADE_FLAG_OPEN)) {
        LogMsgA(2, "Trade message 4 dropped: no session");
        return 1;
    }
    context->partner.items.Add({Field(record, 0), Field(record, 1)});
    return 1;
}

int RecvPartnerEvent(const void *, void *) {
    Broadcast(UI_MSG_TRADE_PARTNER_EVENT);
    return 1;
}

// Serves messages 7 and 8, told apart by the id at the start of the record: both empty the
// partner's items, but 7 alone clears the submitted flag.
int RecvPartnerWithdrawn(const void *record, void *) {
    TradeCliContext *context = TradeCliContextGet();
    context->partner.items.Clear();
    uint32_t id;
    memcpy(&id, record, 4);
    if (id == 7)
        context->flags &= ~TRADE_FLAG_SUBMITTED;
    Broadcast(UI_MSG_TRADE_PARTNER_CLEARED);
    return 1;
}

int RecvClosed(const void *, void *) {
    CloseSession(TradeCliContextGet(), UI_MSG_TRADE_CLOSED);
    return 1;
}

}  // namespace

// The counts come from sizeof, so the argument must be the array itself and not a pointer to it.
#define SEND(a) {a, uint32_t(sizeof(a) / sizeof(a[0]))}
#define RECV(a, f) {a, uint32_t(sizeof(a) / sizeof(a[0])), f}

const MsgSendDef g_tradeSendDefs[TRADE_MSG_SEND_COUNT] = {SEND(s0), SEND(s1), SEND(s2), SEND(s3),
                                                          SEND(s4), SEND(s5), SEND(s6), SEND(s7)};
const MsgRecvDef g_tradeRecvDefs[TRADE_MSG_RECV_COUNT] = {
    RECV(r0, RecvAsked),           RECV(r1, RecvReply),
    RECV(r2, RecvOfferCount),      RECV(r3, RecvFlags),
    RECV(r4, RecvPartnerItem),     RECV(r5, RecvOpened),
    RECV(r6, RecvPartnerEvent),    RECV(r7, RecvPartnerWithdrawn),
    RECV(r8, RecvPartnerWithdrawn), RECV(r9, RecvClosed),
};

void TradeCliMsgRegister() {
    if (s_registered)
        return;
    s_registered = true;
    MsgChannelRegister(TRADE_MSG_PROTOCOL, 0, g_tradeSendDefs, TRADE_MSG_SEND_COUNT, g_tradeRecvDefs,
                       TRADE_MSG_RECV_COUNT);
}

void TradeCliMsgForgetRegistration() {
    s_registered = false;
}
