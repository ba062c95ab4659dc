// Test seam: the store offers what its catalogue priced; the pages that
// list, show and buy products are tested with a chosen set offered instead.
// Tests only.
#pragma once
#include <cstdint>

// offered: STORE_IDS flags, or null to restore the store's own answer.
void StoreTestSetOffered(const bool *offered);
// Empties the process-wide price tables: no catalogue priced anything, so
// the store's own answer offers nothing.
void StoreTestClearPrices();
