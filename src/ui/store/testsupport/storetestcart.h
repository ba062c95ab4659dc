// Store test helpers: catalogue replies as the store service sends them,
// and the account state the purchase rules read.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "net/cli/gctrans.h"

struct StoreTestPrice {
    uint32_t productCode;
    float price[4];  // per currency; the alternatives are price + 1 and + 2
};

// A successful catalogue reply listing the products in the given order.
GcCatalogueResult StoreTestMakeCatalogue(uint32_t currency, uint32_t discount,
                                         std::initializer_list<StoreTestPrice> products);

// Account flag words and items (type, count) as a login would leave them.
struct StoreTestItem {
    uint32_t type;
    uint32_t count;
};
void StoreTestSetAccount(uint64_t flags1, uint64_t flags2, std::initializer_list<StoreTestItem> items = {});
