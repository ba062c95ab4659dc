/*
 * Serves fixed-size objects from a free list and asks MemAlloc for a new block only when that list
 * is empty. Both lists keep their links inside the memory they manage, so the pool needs no tables
 * of its own, but a freed object loses its first bytes.
 */
#include "base/rtl/rtlpool.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"

#include <algorithm>
#include <cstring>

namespace {

// Blocks start with a header whose first word links the block list.
constexpr size_t kBlockHeader = 8;

void *NextOf(void *object) {
    void *next;
    memcpy(&next, object, sizeof(next));
    return next;
}

void SetNext(void *object, void *next) {
    memcpy(object, &next, sizeof(next));
}

}  // namespace

void SparePoolInit(SparePool *pool) {
    pool->freeList = nullptr;
    pool->blockList = nullptr;
    pool->blockSize = 0;
}

void *SparePoolAlloc(SparePool *pool, size_t size, const char *tag) {
    // A free object stores the link to the next one in its own bytes, so it must be large enough
    // for a pointer.
    ASSERT(size >= sizeof(void *));
    if (!pool->freeList) {
        size_t lower = std::max<size_t>(1, 256 / size);
        size_t upper = std::max<size_t>(512, 32768 / size);
        // Doubles the last count within bounds. For 16-byte objects the first block holds 16, as
        // blockSize is 0, then 32, 64 and so on up to 2048.
        size_t count = std::clamp<size_t>(2 * size_t(pool->blockSize), lower, upper);
        auto *block = static_cast<char *>(MemAlloc(count * size + kBlockHeader, 0, tag, 0));
        SetNext(block, pool->blockList);
        pool->blockList = block;
        pool->blockSize = uint32_t(count);
        // Pushed in address order, so the highest object comes out first.
        char *object = block + kBlockHeader;
        for (size_t i = 0; i < count; ++i, object += size) {
            SetNext(object, pool->freeList);
            pool->freeList = object;
        }
    }
    void *object = pool->freeList;
    pool->freeList = NextOf(object);
    return object;
}

void SparePoolFree(SparePool *pool, void *object) {
    SetNext(object, pool->freeList);
    pool->freeList = object;
}

void SparePoolFreeAll(SparePool *pool) {
    for (void *block = pool->blockList; block;) {
        // The link lives inside the block, so it is read before the block is freed.
        void *prev = NextOf(block);
        MemFree(block);
        block = prev;
    }
    SparePoolInit(pool);
}
