// What each store product adds to an account, and the account values the
// purchase rules read. The rules themselves are operations of the cart
// (storecart.h).
#pragma once
#include <cstdint>

struct StoreGrant {
    uint64_t chapters;     // ownedChapters bits granted
    uint64_t featureMask;  // featureBits granted (low word, high word)
    uint32_t itemType;     // account item type added, 0 = none
    uint32_t storeId;
};

inline constexpr uint32_t STORE_GRANTS = 89;
extern const StoreGrant s_storeGrants[STORE_GRANTS];

// The grant row of a store id, null when it has none.
const StoreGrant *StoreGetGrant(uint32_t id);

// Account values of the login reply, as received.
uint32_t StoreAccountOwnedChapters();  // low 6 bits of the first flag word
uint64_t StoreAccountFeatureBits();    // the second flag word
uint32_t StoreAccountOwned(uint32_t itemType);
