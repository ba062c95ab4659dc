// A set of nonzero 32-bit ids with open addressing; 0 marks an empty slot.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

struct CIdCache {
    uint32_t count = 0;
    uint32_t mask = 0;
    TArray<uint32_t> slots;
};

void IdCacheReserve(CIdCache *cache, uint32_t n);
void IdCacheAddArray(CIdCache *cache, uint32_t n, const uint32_t *ids);
bool IdCacheContains(const CIdCache *cache, uint32_t id);
void IdCacheClear(CIdCache *cache);
