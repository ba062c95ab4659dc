// The store the demo's login server serves: the account's store is linked
// (its opening succeeds), its catalogue lists a few products with their
// prices in one currency, a price quote of a cart of them is answered with
// the cart's total and the one card the checkout takes, and a purchase of
// such a cart with that card is accepted with its total. What the demo
// cannot sell (a product it does not list, a quantity out of range, a cart
// empty or with a product twice, another card, no card holder or number)
// is answered with the store's refusal code, never left unanswered.
#pragma once
#include <cstdint>
#include <vector>

#include "net/cli/testsupport/gctestservers.h"

struct AuthDemoProduct {
    uint32_t code;  // the store's product code
    float price;    // in the store's currency
};
inline constexpr uint32_t AUTH_DEMO_PRODUCTS = 3;
const AuthDemoProduct &AuthDemoProductOf(uint32_t index);
inline constexpr uint32_t AUTH_DEMO_STORE_CURRENCY = 1;
// The card type the checkout offers, and the most of one product a cart holds.
inline constexpr uint32_t AUTH_DEMO_STORE_CARD = 1;
inline constexpr uint32_t AUTH_DEMO_STORE_QUANTITY_MAX = 99;
// The store's error of a request it refuses.
inline constexpr uint32_t AUTH_DEMO_STORE_REFUSED = 18;

// The store's login messages: opening, the catalogue (in two forms), a
// price quote (its two lists: products and quantities), a purchase, the
// closing.
inline constexpr uint32_t AUTH_DEMO_MSG_STORE_OPEN = 29;
inline constexpr uint32_t AUTH_DEMO_MSG_STORE_CATALOGUE = 39;
inline constexpr uint32_t AUTH_DEMO_MSG_STORE_CATALOGUE_ALT = 48;
inline constexpr uint32_t AUTH_DEMO_MSG_STORE_QUOTE = 43;
inline constexpr uint32_t AUTH_DEMO_MSG_STORE_PURCHASE = 54;
inline constexpr uint32_t AUTH_DEMO_MSG_STORE_CLOSE = 45;

// The records answering one store request, the last one the request's
// finish with its error (0: done); empty for other messages and for a
// record too short to name its transaction (logged and dropped).
std::vector<GcRecord> AuthDemoStoreAnswer(const GcLoginTestServer::Message &message);
// Makes the login server answer the store's requests.
void AuthDemoStoreServe(GcLoginTestServer *server);
