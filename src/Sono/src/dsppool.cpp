/*
 * Hands out connections and speaker-level matrices from memory that is kept for reuse. Connections
 * are carved from blocks; each has a list node that sits in either the free or the used ring, and
 * allocating or releasing moves the node between the two. A new block is added when the free ring
 * runs empty. The connection pool must be initialised first, and its system pointer doubles as the
 * sign that this succeeded. Matrices live in a slot array that is created on first use and are
 * merely marked free on release. Memory goes back to the allocator when a pool is closed.
 */
#include "Sono/src/dsppool.h"

#include <cstring>

#include "Sono/src/dspgraph.h"

namespace {

// An empty ring is a head that points at itself, so a pool must not be copied or moved in memory
// once its heads are set.
void NodeInit(DspPoolNode *head) {
    head->next = head->prev = head;
}

// The removed node is linked to itself, so removing it again changes nothing.
void NodeRemove(DspPoolNode *n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = n->prev = n;
}

// Nodes go in directly behind the head and are taken from there too, so the connection released
// last is the next one handed out.
void NodeAddHead(DspPoolNode *head, DspPoolNode *n) {
    n->next = head->next;
    n->prev = head;
    head->next->prev = n;
    head->next = n;
}

void SelfLink(DspConnection *c) {
    DspListInit(&c->inputNode);
    DspListInit(&c->outputNode);
}

int Rows(const DspConnectionPool *pool) {
    int rows = pool->outputLimit > 2 ? pool->outputLimit : 2;
    return rows < DSP_CONNECTION_MAX_ROWS ? rows : DSP_CONNECTION_MAX_ROWS;
}

// A matrix is at least as wide as it is high: limits of 2 outputs and 16 inputs give 2 rows and 16
// columns, limits of 6 and 2 give at least 6 columns.
int Columns(const DspConnectionPool *pool) {
    int cols = pool->outputLimit > pool->inputLimit ? pool->outputLimit : pool->inputLimit;
    return cols > Rows(pool) ? cols : Rows(pool);
}

// Adds one block of blockSize connections, or nothing: the pool's arrays are written after all
// three allocations have succeeded. The caller picks an index whose slot is empty, as old pointers
// there would be overwritten.
SonoResult AddBlock(DspConnectionPool *pool, int index) {
    const size_t n = size_t(pool->blockSize);
    void *mem = SonoMemCalloc(n * sizeof(DspConnection) + 16, __FILE__, __LINE__, 0);
    DspPoolNode *nodes = static_cast<DspPoolNode *>(SonoMemCalloc(n * sizeof(DspPoolNode), __FILE__, __LINE__, 0));
    // With 2 rows and 16 columns a connection takes 2 * 16 * 3 = 96 floats, so a block of 128
    // takes 12288.
    const size_t levelFloats = size_t(Rows(pool)) * size_t(Columns(pool)) * 3;
    void *levels = SonoMemCalloc(levelFloats * n * sizeof(float) + 16, __FILE__, __LINE__, 0);
    if (!mem || !nodes || !levels) {
        SonoMemFree(mem, __FILE__, __LINE__, 0);
        SonoMemFree(nodes, __FILE__, __LINE__, 0);
        SonoMemFree(levels, __FILE__, __LINE__, 0);
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    // Rounds up to 16 bytes, for example 0x1008 to 0x1010. The 16 extra bytes requested above
    // cover the shift, and the raw pointers are kept because those are what must be freed.
    auto align = [](void *p) { return (reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15); };
    DspConnection *block = reinterpret_cast<DspConnection *>(align(mem));
    float *levelBlock = reinterpret_cast<float *>(align(levels));
    pool->blocks[index] = block;
    pool->blockMemory[index] = mem;
    pool->nodes[index] = nodes;
    pool->levelBlocks[index] = levelBlock;
    pool->levelMemory[index] = levels;
    // The loop does not move the cursor itself. DspConnectionInit gets its address and has to
    // advance it, or the connections would share one set of levels.
    float *cursor = levelBlock;
    for (size_t i = 0; i < n; ++i) {
        DspConnection *c = &block[i];
        SelfLink(c);
        DspConnectionInit(c, &cursor, Rows(pool), Columns(pool));
        c->volume = 1.0f;
        // The links in both directions let a release find the node without a search.
        c->poolNode = &nodes[i];
        nodes[i].connection = c;
        NodeAddHead(&pool->free, &nodes[i]);
    }
    return SONO_RESULT_OK;
}

}  // namespace

// The block size is a multiple of 128 that lies above count: 0 and 127 give 128, while 128 gives
// 256. Later blocks use the same size. A pool that already holds blocks must be closed first,
// since the memset forgets them.
SonoResult DspConnectionPoolInit(DspConnectionPool *pool, DspGraph *system, int count, int outputLimit,
                                 int inputLimit) {
    if (count < 0)
        return SONO_RESULT_BAD_ARGUMENT;
    std::memset(pool, 0, sizeof(*pool));
    pool->outputLimit = outputLimit > 2 ? outputLimit : 2;
    pool->inputLimit = inputLimit;
    pool->blockSize = ((count + 128) / 128) * 128;
    NodeInit(&pool->used);
    NodeInit(&pool->free);
    SonoResult r = AddBlock(pool, 0);
    if (r != SONO_RESULT_OK)
        return r;
    // Set last, so that after a failed first block the pool still answers as not initialised.
    pool->system = system;
    return SONO_RESULT_OK;
}

// Pass lock as false when the caller already keeps others out. The mutex is recursive, so a thread
// that holds it may also pass true.
SonoResult DspConnectionPoolAllocate(DspConnectionPool *pool, DspConnection **out, bool lock) {
    if (!pool->system)
        return SONO_RESULT_NOT_INITIALISED;
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    std::unique_lock<std::recursive_mutex> guard(pool->system->requestLock, std::defer_lock);
    if (lock)
        guard.lock();
    // The free ring is empty: grow into the first unused block slot, and fail once all 128 are
    // taken.
    if (pool->free.next == &pool->free) {
        int index = 0;
        while (index < DSP_POOL_MAX_BLOCKS && pool->blockMemory[index])
            ++index;
        if (index == DSP_POOL_MAX_BLOCKS)
            return SONO_RESULT_INTERNAL;
        SonoResult r = AddBlock(pool, index);
        if (r != SONO_RESULT_OK)
            return r;
    }
    DspPoolNode *node = pool->free.next;
    NodeRemove(node);
    NodeAddHead(&pool->used, node);
    // Volume and levels are not reset here or on release, so a recycled connection still carries
    // those of its previous use.
    DspConnection *c = node->connection;
    SelfLink(c);
    *out = c;
    return SONO_RESULT_OK;
}

SonoResult DspConnectionPoolRelease(DspConnectionPool *pool, DspConnection *c, bool lock) {
    if (!c)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!pool->system)
        return SONO_RESULT_NOT_INITIALISED;
    std::unique_lock<std::recursive_mutex> guard(pool->system->requestLock, std::defer_lock);
    if (lock)
        guard.lock();
    // Leave both units' lists before the pointers are cleared; otherwise list neighbours would
    // still lead to a connection that is free for reuse.
    DspListRemove(&c->inputNode);
    DspListRemove(&c->outputNode);
    c->inputNode.owner = c->outputNode.owner = nullptr;
    c->inputUnit = c->outputUnit = nullptr;
    DspPoolNode *node = c->poolNode;
    NodeRemove(node);
    NodeAddHead(&pool->free, node);
    node->connection = c;
    return SONO_RESULT_OK;
}

// Ends the life of every connection of the pool, including those still in use. Clearing the system
// pointer makes later allocations fail until the pool is initialised again.
void DspConnectionPoolClose(DspConnectionPool *pool) {
    for (int i = 0; i < DSP_POOL_MAX_BLOCKS; ++i) {
        SonoMemFree(pool->blockMemory[i], __FILE__, __LINE__, 0);
        SonoMemFree(pool->nodes[i], __FILE__, __LINE__, 0);
        SonoMemFree(pool->levelMemory[i], __FILE__, __LINE__, 0);
        pool->blocks[i] = nullptr;
        pool->blockMemory[i] = nullptr;
        pool->nodes[i] = nullptr;
        pool->levelBlocks[i] = nullptr;
        pool->levelMemory[i] = nullptr;
    }
    NodeInit(&pool->used);
    NodeInit(&pool->free);
    pool->system = nullptr;
}

int DspConnectionPoolBlockCount(const DspConnectionPool *pool) {
    int n = 0;
    for (int i = 0; i < DSP_POOL_MAX_BLOCKS; ++i)
        n += pool->blockMemory[i] != nullptr;
    return n;
}

namespace {
// The size is worked out anew on each call while matrices are kept, so the graph's speaker mode
// and channel limits must stay as they are while the pool holds matrices.
size_t MatrixFloats(const DspGraph *g) {
    int rows = g->speakerMode == 7 ? 6 : g->outputChannels;
    return size_t(rows > 0 ? rows : 0) * size_t(g->maxInputChannels > 0 ? g->maxInputChannels : 0);
}
}  // namespace

// Returns a zeroed matrix. The function takes no lock, so callers must keep others out themselves.
SonoResult SpeakerLevelsPoolAllocate(SpeakerLevelsPool *pool, float **out) {
    if (!out || !pool->system)
        return SONO_RESULT_BAD_ARGUMENT;
    if (!pool->slots) {
        int n = pool->system->channelCount > 0 ? pool->system->channelCount : 1;
        pool->slots = static_cast<SpeakerLevelsSlot *>(
            SonoMemCalloc(sizeof(SpeakerLevelsSlot) * size_t(n), __FILE__, __LINE__, 0));
        if (!pool->slots)
            return SONO_RESULT_OUT_OF_MEMORY;
        pool->slotCount = n;
    }
    const size_t floats = MatrixFloats(pool->system);
    // Freed matrices are used up first; a new one is allocated when each existing matrix is taken.
    for (int i = 0; i < pool->slotCount; ++i) {
        SpeakerLevelsSlot &s = pool->slots[i];
        if (!s.inUse && s.matrix) {
            std::memset(s.matrix, 0, floats * sizeof(float));
            s.inUse = 1;
            *out = s.matrix;
            return SONO_RESULT_OK;
        }
    }
    for (int i = 0; i < pool->slotCount; ++i) {
        SpeakerLevelsSlot &s = pool->slots[i];
        if (!s.matrix) {
            s.matrix = static_cast<float *>(SonoMemCalloc(floats * sizeof(float), __FILE__, __LINE__, 0));
            if (!s.matrix)
                return SONO_RESULT_OUT_OF_MEMORY;
            s.inUse = 1;
            *out = s.matrix;
            return SONO_RESULT_OK;
        }
    }
    // Each channel holds at most one matrix, so this means a caller holds two.
    return SONO_RESULT_OUT_OF_MEMORY;
}

// The matrix stays in its slot for the next caller. The null test matters because slots that never
// got a matrix hold null too.
void SpeakerLevelsPoolRelease(SpeakerLevelsPool *pool, float *matrix) {
    for (int i = 0; i < pool->slotCount; ++i)
        if (pool->slots[i].matrix == matrix && matrix)
            pool->slots[i].inUse = 0;
}

// The system pointer stays set, so a later allocation builds the slots afresh.
void SpeakerLevelsPoolClose(SpeakerLevelsPool *pool) {
    for (int i = 0; i < pool->slotCount; ++i)
        SonoMemFree(pool->slots[i].matrix, __FILE__, __LINE__, 0);
    SonoMemFree(pool->slots, __FILE__, __LINE__, 0);
    pool->slots = nullptr;
    pool->slotCount = 0;
}
