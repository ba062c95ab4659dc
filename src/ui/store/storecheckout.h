// The checkout page: the cart once more, the quote's payment options, the
// card and billing forms and the order totals; it tells the store window
// when everything an order needs is present and fills the order record.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/text/textapi.h"
#include "ui/store/storereq.h"

// Page flags; the page is complete when all four are set.
enum : uint32_t {
    STORE_CHECKOUT_BILLING = 1,
    STORE_CHECKOUT_CARD = 2,
    STORE_CHECKOUT_QUOTED = 4,
    STORE_CHECKOUT_QUANTITIES = 8,
    STORE_CHECKOUT_COMPLETE = 15,
};

// Page children.
enum : int32_t {
    STORE_CHECKOUT_CHILD_CART = 0,
    STORE_CHECKOUT_CHILD_CARD = 1,
    STORE_CHECKOUT_CHILD_BILLING = 2,
    STORE_CHECKOUT_CHILD_TOTALS = 3,
    STORE_CHECKOUT_CHILD_LABEL = 4,
    STORE_CHECKOUT_CHILD_ERROR = 6,
};

// Page messages: 70 fill the order (out StoreOrderRecord *), 71 the cart
// changed; 91 (test view, out uint32_t *) the flags.
inline constexpr uint32_t STORE_CHECKOUT_MSG_FILL = 70;
inline constexpr uint32_t STORE_CHECKOUT_MSG_CART_CHANGED = 71;
inline constexpr uint32_t STORE_CHECKOUT_MSG_GET_FLAGS = 91;

// Card form children and messages.
enum : int32_t {
    STORE_CARD_HOLDER = 0,
    STORE_CARD_NUMBER = 1,
    STORE_CARD_CODE = 2,
    STORE_CARD_BANK1 = 3,
    STORE_CARD_BANK2 = 4,
    STORE_CARD_BANK3 = 5,
    STORE_CARD_ISSUE = 6,
    STORE_CARD_HEADING = 7,
    STORE_CARD_EXPIRY_LABEL = 8,
    STORE_CARD_NOTE = 9,
    STORE_CARD_START_LABEL = 10,
    STORE_CARD_EXPIRY_MONTH = 11,
    STORE_CARD_EXPIRY_YEAR = 12,
    STORE_CARD_START_MONTH = 13,
    STORE_CARD_START_YEAR = 14,
    STORE_CARD_NO_START = 15,
    STORE_CARD_PICTURE = 16,
    STORE_CARD_PICTURE2 = 17,
    STORE_CARD_OPTIONS = 18,
};
inline constexpr uint32_t STORE_CARD_MSG_RESET = 70;
inline constexpr uint32_t STORE_CARD_MSG_FILL = 71;
inline constexpr uint32_t STORE_CARD_MSG_OPTIONS = 72;

// Billing form children and messages.
enum : int32_t {
    STORE_BILL_ADDRESS1 = 0,
    STORE_BILL_ADDRESS2 = 1,
    STORE_BILL_CITY = 2,
    STORE_BILL_STATE_NAME = 3,
    STORE_BILL_REGION = 4,
    STORE_BILL_POSTAL = 5,
    STORE_BILL_HEADING = 6,
    STORE_BILL_COUNTRY_LABEL = 7,
    STORE_BILL_STATE_LABEL = 8,
    STORE_BILL_COUNTRIES = 9,
    STORE_BILL_STATES = 10,
};
inline constexpr uint32_t STORE_BILL_MSG_FILL = 70;

// Card types the page treats apart.
inline constexpr uint32_t STORE_CARD_TYPE_START_OPTIONAL = 8;
inline constexpr uint32_t STORE_CARD_TYPE_START = 9;
inline constexpr uint32_t STORE_CARD_TYPE_BANK = 12;
inline constexpr uint32_t STORE_CARD_TYPE_NO_FIELDS = 13;

// Sort function of the country and state lists: non-zero when A goes after B.
int32_t StoreCountryCompare(const char16_t *textA, const char *codeA, const char16_t *textB, const char *codeB);

// Whether a start date (month, year) lies before an expiry date.
bool StoreCardStartBeforeExpiry(uint32_t startMonth, uint32_t startYear, uint32_t expiryMonth, uint32_t expiryYear);

// Clears an order record so that no card data outlives its request.
void StoreOrderWipe(StoreOrderRecord *order);

// The checkout page (row "Checkout" of the store window).
int32_t StoreCheckoutProc(const FrameMsgHdr *hdr, const void *msg, void *out);
// Its two forms, for tests and layout.
int32_t StoreCardFormProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StoreBillingFormProc(const FrameMsgHdr *hdr, const void *msg, void *out);
