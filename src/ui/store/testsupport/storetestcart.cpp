/*
 * Builds the catalogue replies and account state that store tests start from: one function returns
 * a filled reply by value, the other hands flags and packed items to the login client's test
 * setters.
 */
#include "ui/store/testsupport/storetestcart.h"

#include <cstring>
#include <vector>

#include "net/cli/gcapi.h"

GcCatalogueResult StoreTestMakeCatalogue(uint32_t currency, uint32_t discount,
                                         std::initializer_list<StoreTestPrice> products) {
    GcCatalogueResult r;
    // Leaves the error word and unused slots at zero.
    memset(&r, 0, sizeof(r));
    r.values[0] = currency;
    r.values[1] = discount;
    for (const StoreTestPrice &p : products) {
        const uint32_t i = r.itemCount++;
        r.items[i] = p.productCode;
        // A price of 10 becomes 10, 11 and 12 in blocks 0, 1 and 2.
        for (uint32_t c = 0; c < 4; ++c)
            for (uint32_t block = 0; block < 3; ++block)
                r.blocks[block][c][i] = p.price[c] + float(block);
    }
    return r;
}

void StoreTestSetAccount(uint64_t flags1, uint64_t flags2, std::initializer_list<StoreTestItem> items) {
    GcApiTestSetAccountFlags(flags1, flags2);
    std::vector<uint32_t> packed;
    for (const StoreTestItem &item : items)
        packed.push_back(item.type | item.count << 16);
    GcApiTestSetAccountItems(packed.data(), uint32_t(packed.size()));
}
