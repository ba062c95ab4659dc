// Free list of fixed-size objects carved from growing blocks. Memory goes
// back to the allocator only through SparePoolFreeAll.
#pragma once
#include <cstddef>
#include <cstdint>

struct SparePool {
    void *freeList = nullptr;   // each free object's first word points to the next
    void *blockList = nullptr;  // each block's first word points to the previous block
    uint32_t blockSize = 0;     // objects the last block held
};

void SparePoolInit(SparePool *pool);
// size is the object size (at least a pointer); tag names the object type
// for the allocator.
void *SparePoolAlloc(SparePool *pool, size_t size, const char *tag);
void SparePoolFree(SparePool *pool, void *object);
void SparePoolFreeAll(SparePool *pool);
