/*
 * Keeps a hash set of ids in one flat array with linear probing. Adding either inserts in place
 * or, when the table would fill to two thirds, gathers old and new ids and rebuilds it larger. A
 * lookup stops at the first empty slot, so ids are not removed singly, only all at once.
 */
#include "base/services/idcache.h"

#include "base/os/exe/errdump/ederror.h"

namespace {
uint32_t RoundUpPow2(uint32_t n) {
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

void SetSlotCount(CIdCache *cache, uint32_t slotCount) {
    cache->slots.SetCountExact(slotCount);
    for (uint32_t i = 0; i < slotCount; ++i)
        cache->slots[i] = 0;
    // The slot count must be a power of two for id & mask to pick a slot: with 8 slots the mask is
    // 7, and id 9 starts at slot 1.
    cache->mask = slotCount - 1;
}

// Returns true when the id was new.
bool Insert(CIdCache *cache, uint32_t id) {
    uint32_t start = id & cache->mask;
    uint32_t index = start;
    for (;;) {
        uint32_t &slot = cache->slots[index];
        if (!slot) {
            slot = id;
            return true;
        }
        if (slot == id)
            return false;
        index = (index + 1) & cache->mask;
        ASSERT(index != start);
    }
}
}  // namespace

void IdCacheReserve(CIdCache *cache, uint32_t n) {
    // SetSlotCount wipes the slots, so a set that holds ids is left alone.
    if (cache->count)
        return;
    SetSlotCount(cache, RoundUpPow2(2 * n));
}

void IdCacheAddArray(CIdCache *cache, uint32_t n, const uint32_t *ids) {
    uint32_t slotCount = cache->slots.Count();
    // n includes duplicates and zeros, so the estimate errs on the high side. With 8 slots and 5
    // ids, one more gives 18 against 16 and forces a rebuild.
    if (uint64_t(cache->count + n) * 3 < uint64_t(slotCount) * 2) {
        for (uint32_t i = 0; i < n; ++i)
            if (ids[i] && Insert(cache, ids[i]))
                ++cache->count;
        return;
    }
    // Rebuild so the load factor stays below two thirds.
    TArray<uint32_t> gathered;
    gathered.Reserve(cache->count + n);
    for (uint32_t i = 0; i < slotCount; ++i)
        if (cache->slots[i])
            gathered.Add(cache->slots[i]);
    gathered.AddRange(ids, n);
    SetSlotCount(cache, RoundUpPow2(2 * gathered.Count()));
    cache->count = 0;
    for (uint32_t i = 0; i < gathered.Count(); ++i)
        if (gathered[i] && Insert(cache, gathered[i]))
            ++cache->count;
}

bool IdCacheContains(const CIdCache *cache, uint32_t id) {
    if (!cache->count || !id)
        return false;
    uint32_t start = id & cache->mask;
    uint32_t index = start;
    do {
        uint32_t slot = cache->slots[index];
        if (slot == id)
            return true;
        if (!slot)
            return false;
        index = (index + 1) & cache->mask;
    } while (index != start);
    return false;
}

void IdCacheClear(CIdCache *cache) {
    cache->count = 0;
    for (uint32_t i = 0; i < cache->slots.Count(); ++i)
        cache->slots[i] = 0;
}
