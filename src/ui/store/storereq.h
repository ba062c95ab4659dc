// The store's server replies as the login client delivers them (frame
// message 66), the records the store's requests are filled from, and the
// checks that keep a malformed reply from reaching the tables.
#pragma once
#include <cstdint>

#include "net/cli/gctrans.h"
#include "ui/store/storecart.h"

inline constexpr uint32_t NET_SHOP_CARDS = 14;
inline constexpr uint32_t NET_SHOP_CARD_INVALID = 0;

// Reply codes of the store requests.
inline constexpr uint32_t STORE_REPLY_OPEN = 55;        // opening, account creation, payment login
inline constexpr uint32_t STORE_REPLY_CATALOGUE = 56;
inline constexpr uint32_t STORE_REPLY_PURCHASE = 59;
inline constexpr uint32_t STORE_REPLY_QUOTE = 60;
inline constexpr uint32_t STORE_REPLY_CLOSE = 62;
inline constexpr uint32_t STORE_REPLY_PHONE_QUOTE = 190;
inline constexpr uint32_t STORE_REPLY_PHONE_ORDER = 201;

// Errors of the opening reply the store acts on.
inline constexpr uint32_t STORE_ERROR_NOT_LINKED = 176;
inline constexpr uint32_t STORE_ERROR_11 = 11;
// Ours: a reply too short or out of range; shown with the general text.
inline constexpr uint32_t STORE_ERROR_MALFORMED = 0xFFFFFFFFu;

struct StoreOpenReply {
    uint32_t error;
    uint32_t detail;  // only in the 8-byte form (account creation, payment login)
};

// The purchase result (59, 201) and the head of the quote.
struct StoreOrderTotals {
    uint32_t error;
    uint32_t detail;
    uint32_t currency;
    int32_t number;
    float amount[5];
};
static_assert(sizeof(StoreOrderTotals) == sizeof(GcPurchaseResult));

struct StoreQuoteReply {
    StoreOrderTotals totals;
    uint32_t optionCount;
    uint32_t cardType[16];
    int32_t cardOption[16];
};
static_assert(sizeof(StoreQuoteReply) == 168);

struct StorePaymentLoginRecord {
    char16_t name[36];
    char16_t password[16];
};

struct StoreNewAccountRecord {
    uint32_t birthYear;
    uint32_t birthMonth;
    uint32_t birthDay;
    uint32_t option;
    uint32_t checkFlag;
    char16_t loginName[36];
    char16_t password[16];
    char16_t text5[256];
    char16_t text6[32];
    char16_t name1[28];
    char16_t name2[28];
    char16_t address1[32];
    char16_t address2[32];
    char16_t address3[28];
    char16_t stateCode[32];
    char16_t stateText[32];
    char16_t countryCode[28];
    char16_t reserved[28];
    char16_t addressCode[12];
    char16_t phone[20];
    char16_t email[64];
};

inline constexpr uint32_t STORE_ORDER_LINES = 100;
struct StoreOrderRecord {
    uint32_t lineCount;
    uint32_t productCode[STORE_ORDER_LINES];
    uint32_t quantity[STORE_ORDER_LINES];
    uint32_t cardType;
    char16_t securityCode[6];
    uint32_t issueNumber;
    uint32_t startMonth;
    uint32_t startYear;
    char16_t holderName[64];
    char16_t address[64];
    char16_t city[28];
    char16_t stateCode[3];
    char16_t stateName[28];
    char16_t countryCode[3];
    char16_t region[28];
    char16_t cardNumber[64];
    char16_t postalCode[12];
    char16_t expiry[64];
    char16_t bankField1[64];
    char16_t bankField2[64];
    char16_t bankField3[10];
};

// Checks of server data: each returns false, with a log line, when the
// record is too short or a field is out of range.
bool StoreReplyCheckOpen(uint32_t bytes, const void *data);
bool StoreReplyCheckCatalogue(uint32_t bytes, const void *data);
bool StoreReplyCheckTotals(uint32_t bytes, const void *data);
bool StoreReplyCheckQuote(uint32_t bytes, const void *data);

// The requests, each sent from a filled record (the login client copies the
// texts at once).
void StoreRequestCreateAccount(const StoreNewAccountRecord &record);
void StoreRequestPaymentLogin(const StorePaymentLoginRecord &record);
void StoreRequestPurchase(const StoreOrderRecord &order);
