// The phone payment page: up to two phone options as tiles, the provider's
// quote for the chosen one, then a form with the provider text, the price,
// the telephone number, the provider's links and (one option) a help popup.
// Tiles and forms glide in and out on smoothing records.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"

// Children of the page.
enum : int32_t {
    STORE_PHONE_TILE_0,
    STORE_PHONE_TILE_1,
    STORE_PHONE_FORM_0,
    STORE_PHONE_FORM_1,
    STORE_PHONE_WAIT,
};
inline constexpr uint32_t STORE_PHONE_NO_OPTION = 2;

// Children of a form.
enum : int32_t {
    STORE_PHONE_FORM_SEND,
    STORE_PHONE_FORM_DIVIDER_BOTTOM,
    STORE_PHONE_FORM_DIVIDER_TOP,
    STORE_PHONE_FORM_PICTURE,
    STORE_PHONE_FORM_BADGE,
    STORE_PHONE_FORM_LOGO,
    STORE_PHONE_FORM_NUMBER,
    STORE_PHONE_FORM_PRICE,
    STORE_PHONE_FORM_TITLE,
    STORE_PHONE_FORM_PROVIDER,
    STORE_PHONE_FORM_HELP_LINK,
    STORE_PHONE_FORM_NOTE,
    STORE_PHONE_FORM_FOOT,
    STORE_PHONE_FORM_PRIVACY,
    STORE_PHONE_FORM_SUPPORT,
    STORE_PHONE_FORM_TERMS,
    STORE_PHONE_FORM_HELP = 17,
};

// Messages of a form and a tile.
inline constexpr uint32_t STORE_PHONE_MSG_RESET = 70;  // form; tile: price record
inline constexpr uint32_t STORE_PHONE_MSG_REPLY = 71;  // const GcPhoneQuoteResult *
inline constexpr uint32_t STORE_PHONE_MSG_PRICE = 72;  // const StorePriceRecord *

// The quote reply (190) is the login client's GcPhoneQuoteResult: value is
// the currency, text4 the country code, text20 and text16 the provider
// texts A (option 1's form) and B (option 0's form).

// Provider pages.
enum StorePhoneLink : uint32_t {
    STORE_PHONE_LINK_TERMS,
    STORE_PHONE_LINK_PRIVACY,
    STORE_PHONE_LINK_SUPPORT,
};
// The provider page for a buy-now store id, form variant and country index
// (0 "GB", 1 "DE"); false, with the buffer emptied, when there is none.
bool StorePhoneProviderAddress(StorePhoneLink link, uint32_t storeId, uint32_t variant, uint32_t countryIndex,
                               char *buffer, uint32_t chars);
// Checks a quote reply: false, logged, when it is short or its currency out
// of range (the page then fails it like an error reply).
bool StorePhoneQuoteCheck(uint32_t bytes, const void *data);

int32_t StorePhonePageProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StorePhoneOptionProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StorePhoneFormProc(const FrameMsgHdr *hdr, const void *msg, void *out);
int32_t StorePhoneHelpProc(const FrameMsgHdr *hdr, const void *msg, void *out);
