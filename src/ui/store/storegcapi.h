// The store names some login-client requests differently from the calls
// that make them; these forward each name to its call.
#pragma once
#include <cstdint>

#include "net/cli/gcapi.h"

inline void GcApiStoreLogin(const char16_t *name, const char16_t *password) {
    GcApiStorePaymentLogin(name, password);
}
inline void GcApiStoreGetCatalogueUnlinked() {
    GcApiStoreGetCatalogueAlt();
}
inline void GcApiStoreGetQuote(uint32_t count, const uint32_t *productCodes, const uint32_t *quantities) {
    GcApiStorePriceQuote(count, productCodes, quantities);
}
