// Live chunk records, the manager that owns them, the process-wide pool of
// forced-split nodes and the query stacks.
#include "engine/map/terrain/trnint.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/services/space.h"

#include <iterator>
#include <new>

// ---------------------------------------------------------------------------
// Forced-split node pool. Blocks hold a link to the next block and 32 nodes;
// free nodes form one list. The pool counts the lists that may still hold
// its nodes and gives its blocks back when the last one is released.

namespace {

inline constexpr uint32_t SPLIT_BLOCK_NODES = 32;

struct SplitBlock {
    SplitBlock *next;
    TrnSplitNode nodes[SPLIT_BLOCK_NODES];
};

// freeHead and freeTail are either both null or both set. The tail lets a released list be
// appended without walking the free list.
struct SplitPool {
    SplitBlock *blocks = nullptr;
    TrnSplitNode *freeHead = nullptr;
    TrnSplitNode *freeTail = nullptr;
    // Counts lists, not nodes: an empty list counts too, until it is released.
    uint32_t liveLists = 0;
    uint32_t blockCount = 0;
};

SplitPool s_splitPool;

// Called once no list is live, so no node is in use and the free list can vanish with the blocks
// it points into.
void SplitPoolFreeBlocks() {
    SplitBlock *block = s_splitPool.blocks;
    while (block) {
        SplitBlock *next = block->next;
        MemFree(block);
        block = next;
    }
    s_splitPool = SplitPool{};
}

}  // namespace

// Every list must be announced here before it takes nodes, and each one announced needs exactly
// one TrnSplitListRelease, or the blocks would be freed too early or never.
void TrnSplitPoolAddLists(uint32_t count) {
    s_splitPool.liveLists += count;
}

uint32_t TrnSplitPoolLiveLists() {
    return s_splitPool.liveLists;
}

uint32_t TrnSplitPoolBlockCount() {
    return s_splitPool.blockCount;
}

// Takes the head of the free list, adding a block of linked nodes first if the list is empty. The
// node comes back unlinked with box 0, and the caller puts it in its list and keeps that list's
// count.
TrnSplitNode *TrnSplitNodeAlloc() {
    ASSERT(s_splitPool.liveLists);
    if (!s_splitPool.freeHead) {
        auto *block = static_cast<SplitBlock *>(MEMALLOC(sizeof(SplitBlock)));
        block->next = s_splitPool.blocks;
        s_splitPool.blocks = block;
        ++s_splitPool.blockCount;
        for (uint32_t i = 0; i < SPLIT_BLOCK_NODES; ++i)
            block->nodes[i].next = i + 1 < SPLIT_BLOCK_NODES ? &block->nodes[i + 1] : nullptr;
        s_splitPool.freeHead = &block->nodes[0];
        s_splitPool.freeTail = &block->nodes[SPLIT_BLOCK_NODES - 1];
    }
    TrnSplitNode *node = s_splitPool.freeHead;
    s_splitPool.freeHead = node->next;
    if (!s_splitPool.freeHead)
        s_splitPool.freeTail = nullptr;
    node->box = 0;
    node->next = nullptr;
    return node;
}

// Appends the whole list to the end of the free nodes and drops one live list. The drop happens
// for an empty list as well, so this ends a list's life and is not a way to merely clear it.
void TrnSplitListRelease(TrnSplitList *list) {
    ASSERT(s_splitPool.liveLists);
    if (list->head) {
        TrnSplitNode *tail = list->head;
        while (tail->next)
            tail = tail->next;
        if (s_splitPool.freeTail)
            s_splitPool.freeTail->next = list->head;
        else
            s_splitPool.freeHead = list->head;
        s_splitPool.freeTail = tail;
    }
    list->m_count = 0;
    list->head = nullptr;
    // With the last list gone all nodes are back in the pool, so no pointer into the blocks is
    // still needed.
    if (!--s_splitPool.liveLists)
        SplitPoolFreeBlocks();
}

// ---------------------------------------------------------------------------
// Chunk records.

namespace {

template <class H>
void CloseHandle(H *handle) {
    // The slot is nulled afterwards because TrnChunkMgrDestroy releases free-listed records a
    // second time, and a handle must not be closed twice.
    HandleCloseSafe(HandleToRec(*handle));
    *handle = nullptr;
}

template <class H>
void ReplaceHandle(H *slot, H handle) {
    // The slot holds its own duplicate, so the caller keeps its handle and must still close it. A
    // null handle just empties the slot.
    CloseHandle(slot);
    *slot = handle ? HandleFromRec<H>(HandleDuplicate(HandleToRec(handle))) : nullptr;
}

// Frees what a record owns beyond its resources: the peak block, the split
// lists and the box states, then the record.
void ChunkFree(TrnChunk *chunk) {
    ASSERT(chunk->m_peakField);
    MemFree(chunk->m_peakField);
    chunk->m_peakField = nullptr;
    // Points into the peak block just freed, so it is cleared and not freed itself.
    chunk->m_errorField = nullptr;
    for (TrnSplitList &list : chunk->splitLists)
        TrnSplitListRelease(&list);
    TrnBoxStateFree(&chunk->newBoxes);
    TrnBoxStateFree(&chunk->curBoxes);
    // The record was built by placement new in MEMALLOC memory, so destructor and free are
    // separate steps.
    chunk->~TrnChunk();
    MemFree(chunk);
}

void ChunkCheckCoord(const TrnChunkMgr *mgr, uint32_t x, uint32_t y) {
    ASSERTMSG(x < mgr->m_gridDims[0], "coord.x < m_gridDims.x");
    ASSERTMSG(y < mgr->m_gridDims[1], "coord.y < m_gridDims.y");
}

}  // namespace

void TrnChunkReset(TrnChunk *chunk, TrnChunkMgr *mgr) {
    // Brings a new or recycled record to the same starting state. Handle slots are only nulled,
    // not closed, so a recycled record must have gone through TrnChunkReleaseResources first or
    // its references would leak.
    chunk->coord[0] = chunk->coord[1] = 0;
    chunk->origin[0] = chunk->origin[1] = 0;
    for (TrnChunk *&neighbour : chunk->neighbours)
        neighbour = nullptr;
    chunk->distance = 0;
    for (float &z : chunk->cornerZ)
        z = 0;
    MemFree(chunk->m_indexBuffer.indices);
    chunk->m_indexBuffer = {0, 0, nullptr};
    chunk->zRange[0] = chunk->zRange[1] = 0;
    // The block is allocated once and stays with the record through release and reuse. Its
    // contents are not cleared here. The error field is the part of the same block that starts at
    // TRN_ERROR_FIELD_OFFSET.
    if (!chunk->m_peakField) {
        ASSERT(!chunk->m_errorField);
        chunk->m_peakField = static_cast<uint16_t *>(MEMALLOC(TRN_PEAK_BLOCK_BYTES));
        chunk->m_errorField = reinterpret_cast<uint8_t *>(chunk->m_peakField) + TRN_ERROR_FIELD_OFFSET;
    }
    // Holds the addresses of the manager's own members, so the manager must not be moved while it
    // has chunks.
    const TrnChainAllocator allocator{&mgr->m_chunkBuffer, &mgr->freeNode};
    TrnBoxStateAttach(&chunk->newBoxes, allocator);
    TrnBoxStateReset(&chunk->newBoxes);
    TrnBoxStateAttach(&chunk->curBoxes, allocator);
    TrnBoxStateReset(&chunk->curBoxes);
    // A pointer into the record itself, so a plain copy of the record would still point at the
    // original's box state.
    chunk->drawnBoxes = &chunk->newBoxes;
    chunk->flags = CHUNK_FLAGS_RESET;
    chunk->distanceLevel = -1;
    chunk->textureLevel = -1;
    chunk->triangleCount = 0;
    chunk->splitsReceived = 0;
    chunk->m_splitsToBeSent = 0;
    chunk->geoset = chunk->pendingGeoset = nullptr;
    chunk->material = chunk->pendingMaterial = nullptr;
    chunk->model = nullptr;
    chunk->lightMap = nullptr;
    chunk->borderModel = nullptr;
}

void TrnChunkSetPosition(TrnChunk *chunk, uint32_t x, uint32_t y, const MapRect &worldRect) {
    // The origin is the chunk's corner at the lowest x and highest y: world y falls as the chunk
    // row grows. With 3072 world units per chunk and y1 = 391216, row 1 starts at 388144.
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    chunk->coord[0] = x;
    chunk->coord[1] = y;
    chunk->origin[0] = worldRect.x0 + float(XY_DIST) * float(CHUNK_SIZE * x);
    chunk->origin[1] = worldRect.y1 - float(XY_DIST) * float(CHUNK_SIZE * y);
}

void TrnChunkSetCornerHeights(TrnChunk *chunk, const float z[4]) {
    for (uint32_t i = 0; i < 4; ++i)
        chunk->cornerZ[i] = z[i];
}

void TrnChunkSetPendingGeoset(TrnChunk *chunk, HGrGeoset geoset) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    ReplaceHandle(&chunk->pendingGeoset, geoset);
    // Records whether the chunk was near when this geoset was stored. A later change of
    // CHUNK_FLAG_NEAR leaves the bit as it is until the next store.
    if (chunk->FlagTest(CHUNK_FLAG_NEAR))
        chunk->FlagSet(CHUNK_FLAG_GEOSET_NEAR);
    else
        chunk->FlagClear(CHUNK_FLAG_GEOSET_NEAR);
}

void TrnChunkSetPendingMaterial(TrnChunk *chunk, HGrMaterial material) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    ReplaceHandle(&chunk->pendingMaterial, material);
    // Kept apart from the geoset's bit, since the two can be stored at different times with the
    // chunk near for just one of them.
    if (chunk->FlagTest(CHUNK_FLAG_NEAR))
        chunk->FlagSet(CHUNK_FLAG_MATERIAL_NEAR);
    else
        chunk->FlagClear(CHUNK_FLAG_MATERIAL_NEAR);
}

void TrnChunkSetLightMap(TrnChunk *chunk, HGrTexture lightMap) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    ReplaceHandle(&chunk->lightMap, lightMap);
}

// Drops handles, waiting indices and chain nodes but keeps the peak block and the split pool's
// count of its lists, so the record can be reused. It can run twice on one record, as the first
// pass leaves null slots and empty chains.
void TrnChunkReleaseResources(TrnChunk *chunk, TrnChunkMgr *mgr) {
    // Chain nodes are bare indexes, so freeing them through another manager's buffer would damage
    // that one's lists.
    ASSERT(chunk->newBoxes.leaves.m_allocator.nodes == &mgr->m_chunkBuffer);
    ASSERT(chunk->curBoxes.leaves.m_allocator.nodes == &mgr->m_chunkBuffer);
    CloseHandle(&chunk->geoset);
    CloseHandle(&chunk->pendingGeoset);
    CloseHandle(&chunk->material);
    CloseHandle(&chunk->pendingMaterial);
    CloseHandle(&chunk->model);
    CloseHandle(&chunk->lightMap);
    CloseHandle(&chunk->borderModel);
    // The waiting index array comes from MEMALLOC like the rest of the record.
    MemFree(chunk->m_indexBuffer.indices);
    chunk->m_indexBuffer = {0, 0, nullptr};
    TrnChainFree(&chunk->newBoxes.leaves);
    TrnChainFree(&chunk->curBoxes.leaves);
    chunk->FlagSet(CHUNK_FLAG_DESTROYED);
}

// ---------------------------------------------------------------------------
// Chunk manager.

void TrnChunkMgrInit(TrnChunkMgr *mgr, const uint32_t dims[2]) {
    // Entry 0 is a placeholder because index 0 means "none". The first node a chain takes is
    // therefore 1.
    mgr->m_chunkBuffer.SetCount(1);
    mgr->m_chunkBuffer[0] = TrnChainNode{};
    mgr->freeNode = 0;
    // Dims are in cells and the division drops a remainder: 64 × 96 cells give 2 × 3 chunks, and
    // cells beyond the last whole chunk get none.
    mgr->m_gridDims[0] = dims[0] / CHUNK_SIZE;
    mgr->m_gridDims[1] = dims[1] / CHUNK_SIZE;
    const uint32_t entries = mgr->m_gridDims[0] * mgr->m_gridDims[1];
    mgr->grid.SetCountExact(entries);
    for (uint32_t i = 0; i < entries; ++i)
        mgr->grid[i] = nullptr;
    // The list links records through their freeLink member, so the offset must be set before the
    // first release.
    mgr->freeList.SetLinkOffset(LIST_LINK_OFFSET(TrnChunk, freeLink));
}

// Returns null where no chunk has been made. The grid is stored row by row.
TrnChunk *TrnChunkMgrGet(const TrnChunkMgr *mgr, uint32_t x, uint32_t y) {
    ChunkCheckCoord(mgr, x, y);
    return mgr->grid[y * mgr->m_gridDims[0] + x];
}

// Returns a present chunk untouched. Otherwise it takes the oldest released record, or allocates
// one when none is free, and resets it.
TrnChunk *TrnChunkMgrGetOrCreate(TrnChunkMgr *mgr, uint32_t x, uint32_t y) {
    ChunkCheckCoord(mgr, x, y);
    TrnChunk *&entry = mgr->grid[y * mgr->m_gridDims[0] + x];
    if (entry)
        return entry;
    TrnChunk *chunk = mgr->freeList.Head();
    if (chunk) {
        ASSERT(chunk->FlagTest(CHUNK_FLAG_DESTROYED));
        mgr->freeList.UnlinkNode(chunk);
    } else {
        chunk = new (MEMALLOC(sizeof(TrnChunk))) TrnChunk();
        TrnBoxStateInit(&chunk->newBoxes);
        TrnBoxStateInit(&chunk->curBoxes);
        // Only for a new record: a recycled one is still counted, since its lists are given back
        // in ChunkFree and not on release.
        TrnSplitPoolAddLists(DIRECTIONS);
    }
    // Also replaces the flags, which takes CHUNK_FLAG_DESTROYED off a recycled record.
    TrnChunkReset(chunk, mgr);
    entry = chunk;
    return chunk;
}

void TrnChunkMgrRelease(TrnChunkMgr *mgr, uint32_t x, uint32_t y) {
    ChunkCheckCoord(mgr, x, y);
    TrnChunk *&entry = mgr->grid[y * mgr->m_gridDims[0] + x];
    TrnChunk *chunk = entry;
    ASSERT(chunk);
    // Resources go at once, so the chain nodes can serve other chunks while the record itself
    // waits on the free list.
    TrnChunkReleaseResources(chunk, mgr);
    mgr->freeList.LinkTail(chunk);
    entry = nullptr;
}

// Frees records in the grid and on the free list. This must come before m_chunkBuffer is emptied,
// because freeing chains writes into its nodes. With the dims at 0 afterwards, each coordinate
// check fails until the manager is set up again.
void TrnChunkMgrDestroy(TrnChunkMgr *mgr) {
    for (uint32_t i = 0; i < mgr->grid.Count(); ++i) {
        TrnChunk *chunk = mgr->grid[i];
        if (!chunk)
            continue;
        mgr->grid[i] = nullptr;
        TrnChunkReleaseResources(chunk, mgr);
        ChunkFree(chunk);
    }
    while (TrnChunk *chunk = mgr->freeList.Head()) {
        mgr->freeList.UnlinkNode(chunk);
        TrnChunkReleaseResources(chunk, mgr);
        ChunkFree(chunk);
    }
    mgr->grid.SetCountExact(0);
    mgr->m_chunkBuffer.SetCountExact(0);
    mgr->freeNode = 0;
    mgr->m_gridDims[0] = mgr->m_gridDims[1] = 0;
}

// ---------------------------------------------------------------------------
// Rectangle iteration.

void TrnChunkIterBegin(TrnChunkIter *it, TrnChunkMgr *mgr, const MapTileRect &rect) {
    ASSERT(mgr);
    // x1 and y1 are exclusive, so they may equal the grid's dims.
    ASSERTMSG(rect.x1 <= mgr->m_gridDims[0] && rect.y1 <= mgr->m_gridDims[1],
              "rect.x1 <= m_mgr->m_gridDims.x && rect.y1 <= m_mgr->m_gridDims.y");
    ASSERTMSG(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "rect.x1 >= rect.x0 && rect.y1 >= rect.y0");
    it->m_mgr = mgr;
    it->rect = rect;
    it->x = rect.x0;
    it->y = rect.y0;
    // An empty rectangle may start past the last row, as {0, 3, 4, 3} does in a grid of 3 rows, so
    // no entry address is formed for it.
    const bool empty = rect.x0 == rect.x1 || rect.y0 == rect.y1;
    it->entry = empty ? nullptr : &mgr->grid[rect.y0 * mgr->m_gridDims[0] + rect.x0];
}

// Goes along a row, then to x0 of the next. entry points at a grid slot, which may itself hold
// null, so the loop must test entry for the end and *entry for a chunk.
void TrnChunkIterNext(TrnChunkIter *it) {
    ASSERT(it->m_mgr);
    if (!it->entry)
        return;
    if (++it->x == it->rect.x1) {
        it->x = it->rect.x0;
        if (++it->y == it->rect.y1) {
            it->entry = nullptr;
            return;
        }
    }
    it->entry = &it->m_mgr->grid[it->y * it->m_mgr->m_gridDims[0] + it->x];
}

// ---------------------------------------------------------------------------
// Query stacks. Process-wide and not re-entrant: a query takes a slot by
// index for its duration.

namespace {
// A null slot is free. TrnStackAlloc asserts on a slot in use, which catches a nested query on the
// same index.
void *s_stack[4];
}

void TrnStackAlloc(uint32_t index) {
    ASSERTMSG(index < std::size(s_stack), "index < arrsize(s_stack)");
    ASSERT(!s_stack[index]);
    s_stack[index] = SpaceAlloc(TRN_STACK_BYTES, false);
}

void *TrnStackGet(uint32_t index) {
    ASSERTMSG(index < std::size(s_stack), "index < arrsize(s_stack)");
    ASSERT(s_stack[index]);
    return s_stack[index];
}

void TrnStackFree(uint32_t index) {
    ASSERTMSG(index < std::size(s_stack), "index < arrsize(s_stack)");
    ASSERT(s_stack[index]);
    SpaceFree(s_stack[index]);
    // Nulling the slot allows the next TrnStackAlloc on this index.
    s_stack[index] = nullptr;
}
