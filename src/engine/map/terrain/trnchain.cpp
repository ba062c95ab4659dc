// Leaf lists of the chunks' box states: the first values inline, the rest in
// 16-value nodes of the chunk manager's shared buffer, so that thousands of
// chunks share one growing array instead of holding a block each.
#include "engine/map/terrain/trnlod.h"

#include <algorithm>
#include <cstring>

namespace {

// Values per chain that need no node. The node count in TrnChainSet and the slot arithmetic in
// TrnChainWalkNext both build on this and the next constant.
constexpr uint32_t CHAIN_INLINE = 4;
constexpr uint32_t CHAIN_NODE_VALUES = 16;
// Node indexes are u16 and 0 means "none"; the buffer never reaches 0xFFFF
// entries, so an index never collides with a count.
constexpr uint32_t CHAIN_MAX_NODES = (1u << 16) - 1;

// The reference points into the shared array, so fetch it anew after ChainTakeNode, which can grow
// that array.
TrnChainNode &ChainNode(const TrnChainAllocator &allocator, uint16_t index) {
    ASSERT(allocator.nodes);
    ASSERT(index < allocator.nodes->Count());
    return allocator.nodes->Ptr()[index];
}

// Pops the free list first and extends the buffer only when that list is empty. The node's next
// link is not cleared, so the caller must set it.
uint16_t ChainTakeNode(const TrnChainAllocator &allocator) {
    ASSERT(allocator.nodes && allocator.freeNode);
    uint16_t index = *allocator.freeNode;
    if (index) {
        *allocator.freeNode = ChainNode(allocator, index).next;
        return index;
    }
    ASSERT(allocator.nodes->Count() < CHAIN_MAX_NODES);
    index = uint16_t(allocator.nodes->Count());
    allocator.nodes->New();
    return index;
}

}  // namespace

void TrnChainInit(TrnChain *chain) {
    *chain = TrnChain{};
}

// Pushes each node onto the front of the shared free list and keeps the allocator, so the chain
// can be filled again. An empty chain never touches the allocator.
void TrnChainFree(TrnChain *chain) {
    uint16_t index = chain->firstNode;
    while (index) {
        TrnChainNode &node = ChainNode(chain->m_allocator, index);
        // Read before the link is overwritten, or the rest of the chain would be lost.
        uint16_t next = node.next;
        node.next = *chain->m_allocator.freeNode;
        *chain->m_allocator.freeNode = index;
        index = next;
    }
    chain->firstNode = 0;
    chain->cursorNode = 0;
    chain->count = 0;
    chain->walked = 0;
}

void TrnChainSet(TrnChain *chain, const uint16_t *values, uint32_t count) {
    ASSERT(count <= 0xFFFF);
    TrnChainFree(chain);
    if (count > CHAIN_INLINE) {
        // Rounds up: 20 values leave 16 for nodes and need (16 + 15) / 16 = 1, while 21 leave 17
        // and need 32 / 16 = 2.
        uint32_t nodes = (count - CHAIN_INLINE + CHAIN_NODE_VALUES - 1) / CHAIN_NODE_VALUES;
        for (uint32_t i = 0; i < nodes; ++i) {
            uint16_t index = ChainTakeNode(chain->m_allocator);
            // Prepending is fine because the values are copied later, in link order.
            ChainNode(chain->m_allocator, index).next = chain->firstNode;
            chain->firstNode = index;
        }
    }
    uint32_t inlineCount = std::min(count, CHAIN_INLINE);
    if (inlineCount)
        std::memcpy(chain->inlineValues, values, inlineCount * sizeof(uint16_t));
    uint16_t index = chain->firstNode;
    for (uint32_t done = inlineCount; done < count; done += CHAIN_NODE_VALUES) {
        TrnChainNode &node = ChainNode(chain->m_allocator, index);
        uint32_t n = std::min(count - done, CHAIN_NODE_VALUES);
        // The last node may be filled only in part. Its other slots keep old contents, which a
        // walk never reaches because it stops at count.
        std::memcpy(node.values, values + done, n * sizeof(uint16_t));
        index = node.next;
    }
    chain->count = uint16_t(count);
    TrnChainWalkBegin(chain);
}

void TrnChainMove(TrnChain *target, TrnChain *source) {
    // Without this, a move onto itself would free the values it should keep.
    if (target == source)
        return;
    TrnChainFree(target);
    ASSERT(source->m_allocator.nodes == target->m_allocator.nodes &&
           source->m_allocator.freeNode == target->m_allocator.freeNode);
    *target = *source;
    // The target owns the nodes now. If the source kept its index, both chains would free the same
    // nodes.
    source->firstNode = 0;
    source->cursorNode = 0;
    source->count = 0;
    source->walked = 0;
}

void TrnChainWalkBegin(TrnChain *chain) {
    chain->cursorNode = chain->firstNode;
    chain->walked = 0;
}

bool TrnChainWalkNext(TrnChain *chain, uint16_t *value) {
    uint32_t walked = chain->walked;
    if (walked >= chain->count)
        return false;
    if (walked < CHAIN_INLINE) {
        *value = chain->inlineValues[walked];
    } else {
        uint32_t slot = (walked - CHAIN_INLINE) % CHAIN_NODE_VALUES;
        // The cursor steps on at the first slot of each node but the first: at walked 4 it already
        // stands on firstNode, at walked 20 it moves to the second.
        if (slot == 0 && walked > CHAIN_INLINE)
            chain->cursorNode = ChainNode(chain->m_allocator, chain->cursorNode).next;
        *value = ChainNode(chain->m_allocator, chain->cursorNode).values[slot];
    }
    chain->walked = uint16_t(walked + 1);
    return true;
}
