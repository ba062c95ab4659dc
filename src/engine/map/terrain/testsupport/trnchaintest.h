// A node buffer as the chunk manager keeps it (node 0 reserved), for the
// chain and box-state tests.
#pragma once

#include "engine/map/terrain/trnlod.h"

#include <cstdint>

struct TrnTestNodeBuffer {
    TArray<TrnChainNode> nodes;
    uint16_t freeNode = 0;
    TrnTestNodeBuffer() { *nodes.New() = TrnChainNode{}; }
    TrnChainAllocator Allocator() { return {&nodes, &freeNode}; }
    uint32_t FreeCount() {
        uint32_t n = 0;
        for (uint16_t i = freeNode; i; i = nodes[i].next)
            ++n;
        return n;
    }
};
