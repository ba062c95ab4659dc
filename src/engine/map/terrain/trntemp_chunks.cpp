// Temporary: the box-state and chain operations the chunk records need until
// the level-of-detail code lands. Weak, so that the real ones win.
#include "engine/map/terrain/trnlod.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlmem.h"

__attribute__((weak)) void TrnChainInit(TrnChain *chain) {
    *chain = TrnChain{};
}

// Puts each node at the front of the shared free list. With a chain 3, 5 and free head 9, node 3
// then points to 9, node 5 to 3, and 5 is the new head. Index 0 ends a chain, so node 0 can never
// be part of one.
__attribute__((weak)) void TrnChainFree(TrnChain *chain) {
    uint16_t index = chain->firstNode;
    while (index) {
        TArray<TrnChainNode> &nodes = *chain->m_allocator.nodes;
        ASSERTMSG(index < nodes.Count(), "index < m_chunkBuffer.Count()");
        // Saved first, because the next line reuses the link for the free list.
        const uint16_t next = nodes[index].next;
        nodes[index].next = *chain->m_allocator.freeNode;
        *chain->m_allocator.freeNode = index;
        index = next;
    }
    chain->firstNode = chain->cursorNode = 0;
    chain->count = chain->walked = 0;
}

__attribute__((weak)) void TrnBoxStateInit(TrnBoxState *state) {
    state->m_boxMap = static_cast<uint8_t *>(MemNew(TRN_BOX_MAP_BYTES));
    MemZero(state->m_boxMap, TRN_BOX_MAP_BYTES);
    state->m_boxMap[0] = 0xFF;
    // Points into the block of m_boxMap, so it is never freed on its own.
    state->triBits = state->m_boxMap + TRN_TRI_BITS_OFFSET;
    state->leafCount = 1;
    state->signature = 0;
    TrnChainInit(&state->leaves);
}

__attribute__((weak)) void TrnBoxStateFree(TrnBoxState *state) {
    // Without an attached allocator there is no node buffer to return nodes to.
    if (state->leaves.m_allocator.nodes)
        TrnChainFree(&state->leaves);
    MemDelete(state->m_boxMap);
    state->m_boxMap = nullptr;
    state->triBits = nullptr;
}

// Keeps the map's memory, so triBits stays valid.
__attribute__((weak)) void TrnBoxStateReset(TrnBoxState *state) {
    if (state->leaves.m_allocator.nodes)
        TrnChainFree(&state->leaves);
    MemZero(state->m_boxMap, TRN_BOX_MAP_BYTES);
    state->m_boxMap[0] = 0xFF;
    state->leafCount = 1;
    state->signature = 0;
}

// The chain must be empty on entry, since the reset returns its nodes to the allocator just set.
__attribute__((weak)) void TrnBoxStateAttach(TrnBoxState *state, const TrnChainAllocator &allocator) {
    state->leaves.m_allocator = allocator;
    TrnBoxStateReset(state);
}
