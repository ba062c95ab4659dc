/*
 * Hands out scratch buffers and recycles released ones under a single lock. A hash table keyed by
 * buffer address holds every block, in use or kept, while a max-heap holds just the kept ones.
 * Allocation takes the heap's top block and enlarges it if needed; freeing finds the block by
 * address and either queues it or returns its memory. All blocks must be released before the pool
 * is destroyed.
 */
#include "base/services/space.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/oslock.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhash.h"

namespace {
constexpr uint32_t NOT_QUEUED = 0xFFFFFFFF;

struct SpaceBlock : THashKey8 {
    THashLink link;
    void *data = nullptr;
    uint32_t size = 0;
    // NOT_QUEUED marks a block that is handed out; this is how a double free and a leak are
    // detected.
    uint32_t heapIndex = NOT_QUEUED;
};

struct Space {
    CRITICAL_SECTION lock;
    THashTable<SpaceBlock, THashKey8> blocks{LIST_LINK_OFFSET(SpaceBlock, link)};
    TArray<SpaceBlock *> released{64};  // max-heap by size, largest on top
};

Space &GetSpace() {
    static Space s_space;
    return s_space;
}

void HeapSwap(TArray<SpaceBlock *> &heap, uint32_t a, uint32_t b) {
    SpaceBlock *t = heap[a];
    heap[a] = heap[b];
    heap[b] = t;
    heap[a]->heapIndex = a;
    heap[b]->heapIndex = b;
}

// Sifts the new block up past smaller parents: pushing 5000 onto a heap holding 100 swaps once and
// puts 5000 on top.
void HeapPush(TArray<SpaceBlock *> &heap, SpaceBlock *block) {
    uint32_t i = heap.Add(block);
    block->heapIndex = i;
    while (i && heap[(i - 1) / 2]->size < heap[i]->size) {
        HeapSwap(heap, i, (i - 1) / 2);
        i = (i - 1) / 2;
    }
}

// The heap must not be empty. The last entry takes the top's place and sinks below larger
// children.
SpaceBlock *HeapPop(TArray<SpaceBlock *> &heap) {
    SpaceBlock *top = heap[0];
    uint32_t last = heap.Count() - 1;
    if (last)
        HeapSwap(heap, 0, last);
    heap.Reduce(last);
    // Has to follow the swap, which writes a heap position into this field.
    top->heapIndex = NOT_QUEUED;
    uint32_t i = 0;
    for (;;) {
        uint32_t big = i, l = 2 * i + 1, r = 2 * i + 2;
        if (l < last && heap[l]->size > heap[big]->size)
            big = l;
        if (r < last && heap[r]->size > heap[big]->size)
            big = r;
        if (big == i)
            break;
        HeapSwap(heap, i, big);
        i = big;
    }
    return top;
}

void SetKey(SpaceBlock *block) {
    block->m_value = uint64_t(reinterpret_cast<uintptr_t>(block->data));
}
}  // namespace

void *SpaceAlloc(size_t bytes, bool zero) {
    ASSERT(bytes > 0);
    Space &space = GetSpace();
    CCritSectLock lock(&space.lock);
    SpaceBlock *block = nullptr;
    // Requests above the limit bypass the pool, so they do not use up a kept block.
    if (space.released.Count() && bytes <= SPACE_KEEP_MAX) {
        block = HeapPop(space.released);
        // If even the largest block is too small, no kept one fits. It is enlarged rather than
        // joined by a new one.
        if (block->size < bytes) {
            // The address is the hash key and may change, so the block leaves the table before the
            // resize and returns under its new key.
            space.blocks.Remove(block);
            void *grown = MemRealloc(block->data, bytes, MEM_FLAG_INPLACE, __FILE__, __LINE__);
            if (!grown) {
                // The old contents are not needed, so freeing first avoids a copy and holding both
                // buffers at once.
                MemFree(block->data);
                grown = MemAlloc(bytes, 0, __FILE__, __LINE__);
            }
            block->data = grown;
            block->size = uint32_t(bytes);
            SetKey(block);
            space.blocks.Add(block);
        }
    } else {
        block = new SpaceBlock;
        block->data = MemAlloc(bytes, 0, __FILE__, __LINE__);
        block->size = uint32_t(bytes);
        SetKey(block);
        space.blocks.Add(block);
    }
    // Clears only the requested bytes; a reused block may be larger.
    if (zero)
        memset(block->data, 0, bytes);
    return block->data;
}

void SpaceFree(void *data) {
    Space &space = GetSpace();
    CCritSectLock lock(&space.lock);
    THashKey8 key;
    key.m_value = uint64_t(reinterpret_cast<uintptr_t>(data));
    SpaceBlock *block = space.blocks.Find(key);
    // Fails for an address the pool does not hold, which includes one inside a buffer, and for a
    // block already released.
    ASSERTMSG(block && block->heapIndex == NOT_QUEUED, "space");
    if (block->size <= SPACE_KEEP_MAX) {
        HeapPush(space.released, block);
        return;
    }
    space.blocks.Remove(block);
    MemFree(block->data);
    delete block;
}

void SpaceDestroy() {
    Space &space = GetSpace();
    CCritSectLock lock(&space.lock);
    while (SpaceBlock *block = space.blocks.Head()) {
        ASSERTMSG(block->heapIndex != NOT_QUEUED, "spaceReleased");
        space.blocks.Remove(block);
        MemFree(block->data);
        delete block;
    }
    space.released.Clear();
}

uint32_t SpaceGetKeptCount() {
    Space &space = GetSpace();
    CCritSectLock lock(&space.lock);
    return space.released.Count();
}
