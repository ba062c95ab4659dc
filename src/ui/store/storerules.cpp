#include "ui/store/storerules.h"

#include "ui/store/storecart.h"

const StoreGrant s_storeGrants[STORE_GRANTS] = {};
const StoreGrant *StoreGetGrant(uint32_t) { return nullptr; }
uint32_t StoreAccountOwnedChapters() { return 0; }
uint64_t StoreAccountFeatureBits() { return 0; }
uint32_t StoreAccountOwned(uint32_t) { return 0; }
uint32_t StoreShopCart::GetAllowance(uint32_t, bool) const { return 0; }
uint32_t StoreShopCart::Validate(uint32_t) const { return 1; }
bool StoreShopCart::ContainsGroup(uint32_t) const { return false; }
bool StoreShopCart::IsOnSale(uint32_t, bool) const { return false; }
