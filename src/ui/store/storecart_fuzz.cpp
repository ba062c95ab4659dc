// Fuzz target over the store service's catalogue and purchase replies as
// the cart takes them: any bytes fill the records (the rest zero), the cart
// takes the catalogue and prices every product. Nothing may end the process,
// and a taken catalogue always leaves the cart's currency and discount in
// range.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/fuzzseed.h"
#include "ui/store/storecart.h"
#include "ui/store/testsupport/storetestcart.h"

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const GcCatalogueResult replies[] = {
        StoreTestMakeCatalogue(1, 0, {{2, {4.99f, 4.99f, 4.49f, 2.99f}}, {40, {20, 30, 40, 50}}}),
        StoreTestMakeCatalogue(3, 2, {{18, {7.49f, 1, 2, 3}}}),
        StoreTestMakeCatalogue(0, 0, {}),
    };
    for (const GcCatalogueResult &r : replies) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(&r);
        seeds->emplace_back(bytes, bytes + sizeof(r));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static GcCatalogueResult catalogue;
    memset(&catalogue, 0, sizeof(catalogue));
    memcpy(&catalogue, data, std::min(size, sizeof(catalogue)));
    GcPurchaseResult purchase{};
    memcpy(&purchase, data, std::min(size, sizeof(purchase)));

    StoreShopCart cart;
    cart.Init();
    cart.promoFlags = size ? data[0] : 0;
    if (cart.ApplyCatalogue(catalogue) && (cart.currency >= NET_SHOP_CURS || cart.discountMode >= NET_SHOP_DISCOUNTS))
        __builtin_trap();
    cart.OnPurchaseResult(purchase);
    StorePriceRecord price;
    for (uint32_t id = 0; id < STORE_IDS; ++id)
        cart.GetPriceRecord(id, &price);
    return 0;
}
