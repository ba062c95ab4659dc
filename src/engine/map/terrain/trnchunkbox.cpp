// A chunk's level-of-detail state: one bit per box of the quadtree (box 0
// always exists), one bit per triangle of each leaf box's tree, and the leaf
// boxes in curve order, so that neighbouring leaves are drawn one after the
// other.
#include "engine/map/terrain/trnlod.h"

#include "base/os/osmem.h"
#include "base/services/space.h"

#include <cstring>

namespace {

constexpr uint32_t BOX_MAP_BYTES = TRN_TRI_BITS_OFFSET;  // byte 0, then one bit per box 1..1364
constexpr uint32_t TRI_MAP_BYTES = TRN_BOX_MAP_BYTES - TRN_TRI_BITS_OFFSET;
constexpr uint32_t FULL_LEAF_COUNT = TRN_BOXES - TRN_SPLITTABLE_BOXES;  // 1024 boxes of size 1

static_assert(BOX_MAP_BYTES * 8 >= 8 + TRN_BOXES - 1);
static_assert(TRI_MAP_BYTES * 8 == 4096);

// Bits 4b .. 4b + 3 of the box bit string: the children of box b.
uint8_t BoxChildMask(uint32_t box, uint32_t *byte) {
    *byte = 1 + (4 * box) / 8;
    return uint8_t(0xF << ((4 * box) % 8));
}

void BoxStateClear(TrnBoxState *state) {
    std::memset(state->m_boxMap, 0, TRN_BOX_MAP_BYTES);
    state->m_boxMap[0] = 0xFF;
    state->leafCount = 1;
    state->signature = 0;
}

}  // namespace

void TrnBoxStateInit(TrnBoxState *state) {
    state->m_boxMap = static_cast<uint8_t *>(MEMALLOCZ(TRN_BOX_MAP_BYTES));
    state->triBits = state->m_boxMap + TRN_TRI_BITS_OFFSET;
    TrnChainInit(&state->leaves);
    BoxStateClear(state);
}

void TrnBoxStateFree(TrnBoxState *state) {
    TrnChainFree(&state->leaves);
    MemFree(state->m_boxMap);
    state->m_boxMap = nullptr;
    state->triBits = nullptr;
    state->leafCount = 0;
}

void TrnBoxStateAttach(TrnBoxState *state, const TrnChainAllocator &allocator) {
    // Nodes still held belong to the old buffer: return them there first.
    TrnChainFree(&state->leaves);
    state->leaves.m_allocator = allocator;
    TrnBoxStateReset(state);
}

void TrnBoxStateReset(TrnBoxState *state) {
    TrnChainFree(&state->leaves);
    BoxStateClear(state);
}

void TrnBoxStateSetFull(TrnBoxState *state) {
    std::memset(state->m_boxMap, 0xFF, TRN_BOX_MAP_BYTES);
    state->leafCount = FULL_LEAF_COUNT;
    state->signature = 0xFFFFFFFF;
}

bool TrnBoxExists(const TrnBoxState *state, uint32_t box) {
    ASSERT(box < TRN_BOXES);
    if (box == 0)
        return true;
    uint32_t bit = box - 1;
    return (state->m_boxMap[1 + bit / 8] >> (bit % 8)) & 1;
}

void TrnBoxSplit(TrnBoxState *state, uint32_t box) {
    ASSERT(box < TRN_SPLITTABLE_BOXES);
    ASSERT(TrnBoxExists(state, box));
    uint32_t byte;
    uint8_t mask = BoxChildMask(box, &byte);
    state->m_boxMap[byte] |= mask;
    state->leafCount += 3;
    state->signature += (state->leafCount ^ box) | (box << 16);
}

bool TrnBoxIsSplit(const TrnBoxState *state, uint32_t box) {
    if (box >= TRN_SPLITTABLE_BOXES)
        return false;
    uint32_t byte;
    uint8_t mask = BoxChildMask(box, &byte);
    return (state->m_boxMap[byte] & mask) == mask;
}

uint32_t TrnBoxFindPresent(const TrnBoxState *state, uint32_t box) {
    while (box && !TrnBoxExists(state, box))
        box = (box - 1) / 4;
    return box;
}

void TrnBoxStateCopy(TrnBoxState *state, TrnBoxState *rhs) {
    ASSERT(rhs != state);
    state->leafCount = rhs->leafCount;
    TrnChainMove(&state->leaves, &rhs->leaves);
    std::memcpy(state->m_boxMap, rhs->m_boxMap, TRN_BOX_MAP_BYTES);
    state->signature = rhs->signature;
}

void TrnBoxStateMoveLeaves(TrnBoxState *state, TrnBoxState *rhs) {
    ASSERT(rhs != state);
    TrnChainMove(&state->leaves, &rhs->leaves);
}

void TrnBoxStateBuildLeafList(TrnBoxState *state) {
    // Depth-first with the children pushed in reverse curve order: the leaves
    // come out along the curve. The stack never holds more than 3 per level
    // plus one, but is sized for every box.
    uint16_t *stack = static_cast<uint16_t *>(SpaceAlloc(TRN_BOXES * 4, false));
    uint16_t *leaves = static_cast<uint16_t *>(SpaceAlloc(FULL_LEAF_COUNT * 2, false));
    uint32_t depth = 0;
    uint32_t count = 0;
    stack[depth++] = 0;
    while (depth) {
        uint32_t box = stack[--depth];
        if (TrnBoxIsSplit(state, box)) {
            uint32_t child[4];
            child[0] = 4 * box + 1 + s_boxCurveFirst[box];
            for (uint32_t i = 1; i < 4; ++i)
                child[i] = uint32_t(s_boxCurveNext[child[i - 1]]);
            for (uint32_t i = 4; i-- > 0;)
                stack[depth++] = uint16_t(child[i]);
        } else {
            ASSERT(count < FULL_LEAF_COUNT);
            leaves[count++] = uint16_t(box);
        }
    }
    TrnChainSet(&state->leaves, leaves, count);
    SpaceFree(leaves);
    SpaceFree(stack);
}

bool IsTriSplit(const TrnTriView &view, uint32_t triangle) {
    // The finest level of a tree of n = 4s² bits starts at 2s² − 2 = n/2 − 2.
    if (triangle + 2 >= view.nodeCount / 2)
        return false;
    uint32_t bit = view.m_bitOffset + 2 * triangle + 2;
    ASSERT(bit + 1 < 4096);
    bool first = (view.map[bit / 8] >> (bit % 8)) & 1;
    ++bit;
    bool second = (view.map[bit / 8] >> (bit % 8)) & 1;
    return first || second;
}
