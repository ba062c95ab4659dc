/*
 * Holds the client's view of one trade in a context kept in a property slot, and turns the
 * player's actions into messages on the game connection. An action first checks the outstanding
 * request and the flags it depends on, then Request notes the type and arguments and passes the
 * message to TradeCliSend. While a request is outstanding, further actions that would send are
 * refused with false. TradeCliReset returns the trade state to idle, and the getters read the
 * offers straight from the context.
 */
#include "trade/cli/trdcliapi.h"

#include <new>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "base/rtl/rtlstr.h"
#include "net/cli/gcapi.h"
#include "net/msg/msgconn.h"
#include "trade/cli/trdclisess.h"

namespace {

void *TradeCliContextCreate() {
    return new TradeCliContext{};
}

// The partner name comes from StrDup and is released with MemFree, apart from the context itself,
// which was made with new.
void TradeCliContextDestroy(void *value) {
    auto *context = static_cast<TradeCliContext *>(value);
    if (context->partnerName)
        MemFree(context->partnerName);
    delete context;
}

// Adding the two results lets one static initialiser make both registrations at program start; the
// sum itself is not used.
[[maybe_unused]] const uint32_t s_registered = PropRegisterCreateProc(PROP_SLOT_TRADE, TradeCliContextCreate) +
                                               PropRegisterDestroyProc(PROP_SLOT_TRADE, TradeCliContextDestroy);

// Sets the outstanding request and sends its message.
bool Request(TradeCliContext *context, uint32_t type, uint32_t arg1, uint32_t arg2, const uintptr_t *msg,
             uint32_t words) {
    // The request is recorded before the message goes out, so TradeCliIsBusy already reports it
    // during the send.
    context->request = type;
    context->arg1 = arg1;
    context->arg2 = arg2;
    TradeCliSend(msg, words);
    return true;
}

// Each output is optional and skipped when null. The items are not copied: the pointer leads into
// the offer's own list, so it should not be kept across a change to that offer.
void GetOffer(const TradeOffer &offer, uint32_t *amount, uint32_t *itemCount, const TradeItem **items) {
    if (amount)
        *amount = offer.amount;
    if (itemCount)
        *itemCount = offer.items.Count();
    if (items)
        *items = offer.items.Ptr();
}

}  // namespace

TradeCliContext *TradeCliContextGet() {
    auto *context = static_cast<TradeCliContext *>(PropGetValue(PROP_SLOT_TRADE));
    ASSERT(context);
    return context;
}

// The word count includes the message number in msg[0]: adding an item sends {2, itemId, quantity}
// as three words. Without a game connection the message is logged and dropped, not queued.
void TradeCliSend(const uintptr_t *msg, uint32_t words) {
    MsgConn *conn = GcGetGameConn();
    if (!conn) {
        LogMsgA(1, "Trade message %u not sent: no game connection", uint32_t(msg[0]));
        return;
    }
    MsgConnSendDwords(conn, msg, words);
}

// With no open trade there is nothing to cancel, so the answer is true and nothing is sent, even
// if a request is outstanding. That is why the open flag is tested first.
bool TradeCliCancel() {
    TradeCliContext *context = TradeCliContextGet();
    if (!(context->flags & TRADE_FLAG_OPEN))
        return true;
    if (context->request)
        return false;
    const uintptr_t msg[] = {1};
    return Request(context, TRADE_REQUEST_CANCEL, 0, 0, msg, 1);
}

bool TradeCliSubmitOffer() {
    TradeCliContext *context = TradeCliContextGet();
    if (context->request)
        return false;
    context->flags |= TRADE_FLAG_SUBMITTED;
    const uintptr_t msg[] = {7};
    return Request(context, TRADE_REQUEST_SUBMIT, 0, 0, msg, 1);
}

bool TradeCliAddItem(uint32_t itemId, uint32_t quantity) {
    TradeCliContext *context = TradeCliContextGet();
    if (context->request || quantity > 0xFF)
        return false;  // the quantity travels as one byte
    const uintptr_t msg[] = {2, itemId, quantity};
    return Request(context, TRADE_REQUEST_ADD_ITEM, itemId, quantity, msg, 3);
}

// Accepting needs TRADE_FLAG_SUBMITTED, which TradeCliSubmitOffer sets as it sends.
bool TradeCliAccept() {
    TradeCliContext *context = TradeCliContextGet();
    if (context->request || !(context->flags & TRADE_FLAG_SUBMITTED))
        return false;
    const uintptr_t msg[] = {4};
    return Request(context, TRADE_REQUEST_ACCEPT, 0, 0, msg, 1);
}

// The caller names just the item; the quantity is taken from the first matching entry of the own
// offer, so the whole entry is removed. An id that is not in the offer returns false and sends
// nothing.
bool TradeCliRemoveItem(uint32_t itemId) {
    TradeCliContext *context = TradeCliContextGet();
    if (context->request)
        return false;
    for (uint32_t i = 0; i < context->own.items.Count(); ++i) {
        const TradeItem &item = context->own.items[i];
        if (item.itemId == itemId) {
            const uintptr_t msg[] = {5, itemId, item.quantity};
            return Request(context, TRADE_REQUEST_REMOVE_ITEM, itemId, item.quantity, msg, 3);
        }
    }
    return false;
}

bool TradeCliWithdrawAmount() {
    TradeCliContext *context = TradeCliContextGet();
    if (context->request || !(context->flags & TRADE_FLAG_AMOUNT))
        return false;
    const uintptr_t msg[] = {6};
    return Request(context, TRADE_REQUEST_WITHDRAW_AMOUNT, 0, 0, msg, 1);
}

// TRADE_FLAG_AMOUNT is set here at once, so a second amount is refused for as long as it stays
// set, even when no request is outstanding. TradeCliWithdrawAmount has the opposite condition and
// needs the flag.
bool TradeCliOfferAmount(uint32_t amount) {
    TradeCliContext *context = TradeCliContextGet();
    if (context->request || (context->flags & TRADE_FLAG_AMOUNT))
        return false;
    context->flags |= TRADE_FLAG_AMOUNT;
    const uintptr_t msg[] = {3, amount};
    return Request(context, TRADE_REQUEST_OFFER_AMOUNT, amount, 0, msg, 2);
}

void TradeCliGetOwnOffer(uint32_t *amount, uint32_t *itemCount, const TradeItem **items) {
    GetOffer(TradeCliContextGet()->own, amount, itemCount, items);
}

void TradeCliGetPartnerOffer(uint32_t *amount, uint32_t *itemCount, const TradeItem **items) {
    GetOffer(TradeCliContextGet()->partner, amount, itemCount, items);
}

// A missing name on either side is never a match. StrCmp gives zero for equal strings, hence the
// negation.
bool TradeCliIsPartner(const char16_t *name) {
    TradeCliContext *context = TradeCliContextGet();
    return context->partnerName && name && !StrCmp(context->partnerName, name);
}

bool TradeCliIsBusy() {
    return TradeCliContextGet()->request != TRADE_REQUEST_NONE;
}

// The context keeps its own copy, and null clears the name. The old copy is freed before the new
// one is made, so name must not point at the stored name.
void TradeCliSetPartnerName(const char16_t *name) {
    TradeCliContext *context = TradeCliContextGet();
    if (context->partnerName)
        MemFree(context->partnerName);
    context->partnerName = name ? StrDup(name) : nullptr;
}

// Clears both offers, the flags and the outstanding request without sending anything. The partner
// name is kept; TradeCliSetPartnerName changes it.
void TradeCliReset() {
    TradeCliContext *context = TradeCliContextGet();
    context->own.amount = 0;
    context->own.items.Clear();
    context->partner.amount = 0;
    context->partner.items.Clear();
    context->flags = 0;
    context->request = TRADE_REQUEST_NONE;
    context->arg1 = 0;
    context->arg2 = 0;
}
