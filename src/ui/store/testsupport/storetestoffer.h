// Test seam: the store offers no product, but the pages that list, show
// and buy products are tested with some offered. Tests only.
#pragma once
#include <cstdint>

// offered: STORE_IDS flags, or null to restore the store's own answer.
void StoreTestSetOffered(const bool *offered);
