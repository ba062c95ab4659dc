// The test login server's answers to the store's requests, written from the
// records the login client hands the store, so a test states the reply the
// store shall see and the server's messages follow from it.
#pragma once
#include <cstdint>
#include <vector>

#include "net/cli/gctrans.h"
#include "ui/store/storereq.h"

class GcLoginTestServer;

using StoreTestMessages = std::vector<std::vector<uint8_t>>;

// The opening (message 29) ends with its error alone; the payment login and
// the account creation (36, 31) carry the detail word as well.
StoreTestMessages StoreTestWriteOpen(uint32_t trans, const StoreOpenReply &reply, bool longForm);
StoreTestMessages StoreTestWriteCatalogue(uint32_t trans, const GcCatalogueResult &catalogue);
StoreTestMessages StoreTestWriteTotals(uint32_t trans, const StoreOrderTotals &totals);
StoreTestMessages StoreTestWriteQuote(uint32_t trans, const StoreQuoteReply &quote);
// The phone quote (reply 190): currency, amount, country code and the two
// provider texts, then the error.
StoreTestMessages StoreTestWritePhoneQuote(uint32_t trans, const GcPhoneQuoteResult &quote);

// What the server answers each store request with; fields may change
// between installs.
struct StoreTestAnswers {
    uint32_t openError = 0;
    StoreOpenReply account{0, 0};  // payment login and account creation
    GcCatalogueResult catalogue{};
    StoreOrderTotals purchase{};
    StoreQuoteReply quote{};
    GcPhoneQuoteResult phoneQuote{};
    StoreOrderTotals phoneOrder{};
};

// Makes the server answer the store's requests from `answers` (copied):
// open 29, catalogue 39 and 48, account creation 31, payment login 36,
// purchase 54, quote 43, close 45, phone quote 52, phone payment 51.
void StoreTestServe(GcLoginTestServer &server, const StoreTestAnswers &answers);
