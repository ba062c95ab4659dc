/*
 * Checks raw store replies before their fields are used, and passes filled records on to the login
 * client. Each check tests pointer and length before it copies anything, then the ranges of the
 * fields. A reply that carries a server error passes its check, so callers must still look at the
 * error code. The requests flatten their records into arrays in which position alone gives a text
 * or number its meaning.
 */
#include "ui/store/storereq.h"

#include <cstring>

#include "base/rtl/rtllog.h"
#include "ui/store/storegcapi.h"

namespace {
constexpr int LOG_WARNING = 2;
}  // namespace

// Four bytes are enough, so both the short form and the 8-byte form pass; detail may be read only
// when the length covers it.
bool StoreReplyCheckOpen(uint32_t bytes, const void *data) {
    if (!data || bytes < sizeof(uint32_t)) {
        LogMsgA(LOG_WARNING, "Store: opening reply of %u bytes", bytes);
        return false;
    }
    return true;
}

bool StoreReplyCheckCatalogue(uint32_t bytes, const void *data) {
    if (!data || bytes < sizeof(GcCatalogueResult)) {
        LogMsgA(LOG_WARNING, "Store: catalogue reply of %u bytes", bytes);
        return false;
    }
    uint32_t head[4];  // error, currency, discount, item count
    memcpy(head, data, sizeof(head));
    if (head[0])
        return true;  // the fields of a failed reply are not read
    // Currency and discount must stay below their counts, but the item count may equal
    // NET_SHOP_ITEMS, which is a full list.
    if (head[1] >= NET_SHOP_CURS || head[2] >= NET_SHOP_DISCOUNTS || head[3] > NET_SHOP_ITEMS) {
        LogMsgA(LOG_WARNING, "Store: catalogue with currency %u, discount %u, %u items", head[1], head[2],
                head[3]);
        return false;
    }
    return true;
}

bool StoreReplyCheckTotals(uint32_t bytes, const void *data) {
    if (!data || bytes < sizeof(StoreOrderTotals)) {
        LogMsgA(LOG_WARNING, "Store: order totals of %u bytes", bytes);
        return false;
    }
    StoreOrderTotals totals;
    memcpy(&totals, data, sizeof(totals));
    // With an error set, the currency is not judged.
    if (!totals.error && totals.currency >= NET_SHOP_CURS) {
        LogMsgA(LOG_WARNING, "Store: order totals in currency %u", totals.currency);
        return false;
    }
    return true;
}

bool StoreReplyCheckQuote(uint32_t bytes, const void *data) {
    if (!StoreReplyCheckTotals(bytes, data))
        return false;
    // The totals are only the first 36 bytes of the 168-byte quote, so a reply can pass the check
    // above and still be too short to copy here.
    if (bytes < sizeof(StoreQuoteReply)) {
        LogMsgA(LOG_WARNING, "Store: quote of %u bytes", bytes);
        return false;
    }
    StoreQuoteReply quote;
    memcpy(&quote, data, sizeof(quote));
    // Counts 0 to 13 pass, which keeps them inside the 16 entries of cardType and cardOption.
    if (!quote.totals.error && quote.optionCount >= NET_SHOP_CARDS) {
        LogMsgA(LOG_WARNING, "Store: quote with %u payment options", quote.optionCount);
        return false;
    }
    return true;
}

void StoreRequestCreateAccount(const StoreNewAccountRecord &r) {
    const uint32_t values[5] = {r.birthYear, r.birthMonth, r.birthDay, r.option, r.checkFlag};
    const char16_t *const texts[16] = {r.loginName, r.password, r.text5,      r.text6,       r.name1, r.name2,
                                       r.address1,  r.address2, r.address3,   r.stateCode,   r.stateText,
                                       r.countryCode, r.reserved, r.addressCode, r.phone, r.email};
    GcApiStoreCreateAccount(values, texts);
}

void StoreRequestPaymentLogin(const StorePaymentLoginRecord &r) {
    GcApiStoreLogin(r.name, r.password);
}

void StoreRequestPurchase(const StoreOrderRecord &o) {
    // A count of 250 is sent as 100, the length of both line arrays, so the call is never told to
    // read past them.
    const uint32_t lines = o.lineCount <= STORE_ORDER_LINES ? o.lineCount : STORE_ORDER_LINES;
    const uint32_t values[5] = {0, o.cardType, o.issueNumber, o.startMonth, o.startYear};
    // The login client's message order: holder, address, city, state and
    // country codes, postal code, then (after the expiry) state name, region
    // and the three bank fields.
    const char16_t *const texts[11] = {o.holderName, o.address,   o.city,       o.stateCode,  o.countryCode, o.postalCode,
                                       o.stateName,  o.region,    o.bankField1, o.bankField2, o.bankField3};
    GcApiStorePurchase(lines, o.productCode, o.quantity, values, o.cardNumber, o.securityCode, o.expiry, texts);
}
