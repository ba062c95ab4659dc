// Triangulation of a chunk's leaf boxes: every leaf is drawn with its two
// root triangles, split along its edges down to the finer boxes across them,
// and the vertices such splits add on a box edge are passed to the box on the
// other side, inside the chunk at once, to a neighbour chunk through its
// forced-split list and the send log.
#include "engine/map/terrain/trnint.h"

#include "base/os/exe/errdump/ederror.h"

#include <cstring>

namespace {

struct PendingSplit {
    int32_t box;
    int32_t edge;
};

// Process-wide scratch; the level of detail runs on the map's thread only.
TArray<PendingSplit> s_pendingSplits;
TrnSplitList s_oldLists[DIRECTIONS];

// The chunk being worked on and where its requests to neighbours go.
struct LodContext {
    TrnChunk *chunk;
    const uint32_t *gridDims;
    TArray<TrnSendEntry> *sendLog;
};

// The triangle tree of one leaf box inside a state's triangle bit map.
struct TriMap {
    uint8_t *bits;
    uint32_t offset;     // first bit of the box's slot
    uint32_t nodeCount;  // 4 · size²
};

TriMap TriMapOf(TrnBoxState *state, uint32_t box) {
    const uint32_t size = uint32_t(s_boxSize[box]);
    return TriMap{state->triBits, uint32_t(s_boxTriBitOffset[box]), 4 * size * size};
}

bool TriFinest(const TriMap &map, uint32_t t) {
    return t + 2 >= map.nodeCount / 2;
}

bool TriPresent(const TriMap &map, uint32_t t) {
    const uint32_t bit = map.offset + t;
    return (map.bits[bit / 8] >> (bit % 8)) & 1;
}

void TriSet(const TriMap &map, uint32_t t) {
    ASSERT(t + 2 < map.nodeCount);
    const uint32_t bit = map.offset + t;
    map.bits[bit / 8] |= uint8_t(1u << (bit % 8));
}

bool TriIsSplit(const TriMap &map, uint32_t t) {
    return IsTriSplit(TrnTriView{map.bits, map.offset, map.nodeCount}, t);
}

uint32_t TriParent(uint32_t t) {
    return t / 2 - 1;
}

uint32_t EdgeDirection(uint32_t edge) {
    switch (edge) {
    case EDGE_LEFT:
        return 0;
    case EDGE_RIGHT:
        return 1;
    case EDGE_TOP:
        return 2;
    case EDGE_BOTTOM:
        return 3;
    default:
        ASSERTMSG(false, "Unknown edge type.");
        return 0;
    }
}

constexpr uint32_t OPPOSITE_EDGE[DIRECTIONS] = {EDGE_RIGHT, EDGE_LEFT, EDGE_BOTTOM, EDGE_TOP};

// False at the terrain's outer border or when the neighbour is not built.
bool HasNeighbour(const LodContext &ctx, uint32_t direction) {
    const TrnChunk *chunk = ctx.chunk;
    switch (direction) {
    case 0:
        if (chunk->coord[0] == 0)
            return false;
        break;
    case 1:
        if (chunk->coord[0] + 1 >= ctx.gridDims[0])
            return false;
        break;
    case 2:
        if (chunk->coord[1] == 0)
            return false;
        break;
    default:
        if (chunk->coord[1] + 1 >= ctx.gridDims[1])
            return false;
        break;
    }
    return chunk->neighbours[direction] != nullptr;
}

bool AtTerrainBorder(const LodContext &ctx, uint32_t direction) {
    const TrnChunk *chunk = ctx.chunk;
    switch (direction) {
    case 0:
        return chunk->coord[0] == 0;
    case 1:
        return chunk->coord[0] + 1 >= ctx.gridDims[0];
    case 2:
        return chunk->coord[1] == 0;
    default:
        return chunk->coord[1] + 1 >= ctx.gridDims[1];
    }
}

// Splits triangle t; an absent t first makes its nearest present ancestor
// split (parentSplit). Returns the number of children on the box border,
// the last of them in edgeChild.
uint32_t TrnTriSplit(const TriMap &map, uint32_t t, uint32_t *firstChild, uint32_t *edgeChild, bool *parentSplit) {
    if (parentSplit)
        *parentSplit = false;
    if (!TriFinest(map, t))
        ASSERTMSG(!TriIsSplit(map, t), "!triMap.IsTriSplit(triIndex)");
    // Children of the finest level would land in the next box's slot.
    ASSERT(!TriFinest(map, t));
    if (!TriPresent(map, t)) {
        ASSERTMSG(t >= 2, "success");
        uint32_t ancestor = TriParent(t);
        while (!TriPresent(map, ancestor)) {
            ASSERTMSG(ancestor >= 6, "success");
            ancestor = TriParent(ancestor);
        }
        TriSet(map, 2 * ancestor + 2);
        TriSet(map, 2 * ancestor + 3);
        if (parentSplit)
            *parentSplit = true;
    }
    TriSet(map, 2 * t + 2);
    TriSet(map, 2 * t + 3);
    if (!firstChild)
        return 0;
    *firstChild = 2 * t + 2;
    if (!edgeChild)
        return 2;
    uint32_t count = 0;
    for (uint32_t child = 2 * t + 2; child <= 2 * t + 3; ++child) {
        if (s_triOnBorder[child]) {
            ++count;
            *edgeChild = child;
        }
    }
    return count;
}

// A split inside box b reached the edge of b that triangle t's partner lies
// on: the box across that edge must get the new vertex too.
void TrnChunkPassSplit(const LodContext &ctx, uint32_t box, uint32_t t) {
    const uint32_t position = box == 0 ? 3 : (box - 1) % 4;
    const uint32_t edge = s_edgeOfTriangle[2 * position + (t & 1)];
    uint32_t direction = 0;
    switch (edge) {
    case EDGE_LEFT:
    case EDGE_RIGHT:
    case EDGE_TOP:
    case EDGE_BOTTOM:
        direction = EdgeDirection(edge);
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'edge'");
        return;
    }
    TrnChunk *chunk = ctx.chunk;
    const uint32_t across = uint32_t(s_boxNeighbor[direction][box]);
    if (!s_boxOnBorder[direction][box]) {
        if (!TrnBoxIsSplit(&chunk->newBoxes, across))
            s_pendingSplits.Add(PendingSplit{int32_t(across), int32_t(OPPOSITE_EDGE[direction])});
        return;
    }
    if (AtTerrainBorder(ctx, direction))
        return;
    TrnSplitList &list = chunk->splitLists[direction];
    TrnSplitNode *node = TrnSplitNodeAlloc();
    node->box = int32_t(across);
    node->next = list.head;
    list.head = node;
    ++list.m_count;
    TrnChunk *neighbour = chunk->neighbours[direction];
    if (neighbour && ChunkIsBuilt(neighbour)) {
        neighbour->splitsReceived |= uint8_t(1u << (direction ^ 1));
        if (!(chunk->m_splitsToBeSent & (1u << direction))) {
            ctx.sendLog->Add(TrnSendEntry{chunk->coord[0], chunk->coord[1], direction});
            chunk->m_splitsToBeSent |= uint8_t(1u << direction);
        }
    }
}

// Makes the midpoint of edge e of box b's parent a vertex of the leaf box
// that holds b (b finer than that leaf).
void TrnChunkForceEdgeSplit(const LodContext &ctx, uint32_t box, uint32_t edge) {
    TrnBoxState *state = &ctx.chunk->newBoxes;
    const uint32_t leaf = TrnBoxFindPresent(state, box);
    if ((leaf < TRN_SPLITTABLE_BOXES && TrnBoxIsSplit(state, leaf)) || leaf == box)
        return;
    const TriMap map = TriMapOf(state, leaf);
    ASSERTMSG(leaf < box, "leafBoxIndex < boxIndex");
    const uint32_t parent = (box - 1) / 4;
    // The parent's number in a quadtree rooted at the leaf.
    uint32_t path[CHUNK_SIZE_LOG2];
    uint32_t depth = 0;
    for (uint32_t b = parent; b != leaf; b = (b - 1) / 4) {
        ASSERTMSG(depth < CHUNK_SIZE_LOG2, "pathPtr - s_path < CHUNK_SIZE_LOG2");
        path[depth++] = (b - 1) % 4;
    }
    uint32_t local = 0;
    while (depth)
        local = 4 * local + 1 + path[--depth];
    const uint32_t position = parent == leaf ? 3 : (parent - 1) % 4;
    // Boxes at positions 1 and 2 and the leaf itself are cut along the
    // diagonal from bottom-left to top-right, the others along the other one.
    const bool antiDiagonal = parent == leaf || position == 1 || position == 2;
    const bool firstOfPair = (edge & (antiDiagonal ? 0x5u : 0x9u)) != 0;
    const uint32_t t = uint32_t(s_boxTriPair[local][firstOfPair ? 0 : 1]);
    if (t > 5 && !TriIsSplit(map, TriParent(TriParent(t))))
        TrnChunkForceEdgeSplit(ctx, parent, edge);
    uint32_t first = 0;
    if (TriIsSplit(map, t)) {
        first = 2 * t + 2;
    } else {
        TrnTriSplit(map, t, &first, nullptr, nullptr);
        const uint32_t partner = uint32_t(s_triBaseNeighbor[t]);
        if (!TriIsSplit(map, partner)) {
            bool parentSplit = false;
            TrnTriSplit(map, partner, nullptr, nullptr, &parentSplit);
            if (parentSplit)
                TrnChunkPassSplit(ctx, parent, t);
        }
    }
    const bool second = (edge & EDGE_HORIZONTAL) ? antiDiagonal : !antiDiagonal;
    const uint32_t child = first + (second ? 1 : 0);
    if (TriIsSplit(map, child))
        return;
    TrnTriSplit(map, child, nullptr, nullptr, nullptr);
}

struct StitchItem {
    uint32_t t, box, edge;
};

// Redraws leaf box `leaf` as its two root triangles and splits them along
// every edge whose box across is finer, down to that box's size.
void TrnChunkStitchLeafBox(const LodContext &ctx, uint32_t leaf) {
    TrnChunk *chunk = ctx.chunk;
    const TriMap map = TriMapOf(&chunk->newBoxes, leaf);
    const uint32_t size = uint32_t(s_boxSize[leaf]);
    if (size == 1) {
        ASSERT(map.offset % 4 == 0);
        map.bits[map.offset / 8] &= uint8_t(~(0xFu << (map.offset % 8)));
    } else {
        std::memset(map.bits + map.offset / 8, 0, map.nodeCount / 8);
    }
    TriSet(map, 0);
    TriSet(map, 1);
    if (size == 1)
        return;

    // Breadth first, so that the coarser edge triangles are split before
    // the splits of finer ones reach up to them. Each edge of a box of size
    // s takes s − 1 items.
    StitchItem items[4 * CHUNK_SIZE];
    uint32_t count = 0;
    items[count++] = {0, leaf, EDGE_LEFT};
    items[count++] = {0, leaf, EDGE_TOP};
    items[count++] = {1, leaf, EDGE_RIGHT};
    items[count++] = {1, leaf, EDGE_BOTTOM};
    for (uint32_t head = 0; head < count; ++head) {
        const StitchItem item = items[head];
        const uint32_t direction = EdgeDirection(item.edge);
        const TrnBoxState *owner = &chunk->newBoxes;
        if (s_boxOnBorder[direction][item.box]) {
            if (!HasNeighbour(ctx, direction))
                continue;
            owner = &chunk->neighbours[direction]->newBoxes;
        }
        const uint32_t across = uint32_t(s_boxNeighbor[direction][item.box]);
        if (across >= TRN_SPLITTABLE_BOXES || !TrnBoxIsSplit(owner, across))
            continue;

        uint32_t first = 0, edgeChild = 0, onBorder = 0;
        if (!TriFinest(map, item.t) && TriIsSplit(map, item.t)) {
            first = 2 * item.t + 2;
            for (uint32_t child = first; child <= first + 1; ++child) {
                if (s_triOnBorder[child]) {
                    ++onBorder;
                    edgeChild = child;
                }
            }
        } else {
            onBorder = TrnTriSplit(map, item.t, &first, &edgeChild, nullptr);
            const uint32_t partner = uint32_t(s_triBaseNeighbor[item.t]);
            if (TriFinest(map, partner) || !TriIsSplit(map, partner)) {
                bool parentSplit = false;
                TrnTriSplit(map, partner, nullptr, nullptr, &parentSplit);
                if (parentSplit)
                    TrnChunkPassSplit(ctx, item.box, item.t);
            }
        }
        ASSERT(onBorder);
        if (onBorder == 2)
            edgeChild = (item.edge & EDGE_VERTICAL) ? first : first + 1;

        uint32_t g = 0;
        TrnTriSplit(map, edgeChild, &g, nullptr, nullptr);
        if (s_boxSize[item.box] == 2)
            continue;
        ASSERT(count + 2 <= 4 * CHUNK_SIZE);
        const uint32_t b = item.box;
        switch (item.edge) {
        case EDGE_LEFT:
            items[count++] = {g, 4 * b + 3, EDGE_LEFT};
            items[count++] = {g + 1, 4 * b + 1, EDGE_LEFT};
            break;
        case EDGE_RIGHT:
            items[count++] = {g, 4 * b + 2, EDGE_RIGHT};
            items[count++] = {g + 1, 4 * b + 4, EDGE_RIGHT};
            break;
        case EDGE_TOP:
            items[count++] = {g, 4 * b + 1, EDGE_TOP};
            items[count++] = {g + 1, 4 * b + 2, EDGE_TOP};
            break;
        case EDGE_BOTTOM:
            items[count++] = {g, 4 * b + 4, EDGE_BOTTOM};
            items[count++] = {g + 1, 4 * b + 3, EDGE_BOTTOM};
            break;
        default:
            ASSERTMSG(false, "Unknown edge type.");
            break;
        }
    }
}

void RunPendingSplits(const LodContext &ctx) {
    // Items appended meanwhile are run too.
    for (uint32_t i = 0; i < s_pendingSplits.Count(); ++i) {
        const PendingSplit item = s_pendingSplits[i];
        TrnChunkForceEdgeSplit(ctx, uint32_t(item.box), uint32_t(item.edge));
    }
}

bool ListHolds(const TrnSplitList &list, int32_t box) {
    for (const TrnSplitNode *node = list.head; node; node = node->next) {
        if (node->box == box)
            return true;
    }
    return false;
}

// The neighbour must undo splits it no longer owes this chunk.
bool ListLostEntries(const TrnSplitList &old, const TrnSplitList &now) {
    if (old.m_count > now.m_count)
        return true;
    for (const TrnSplitNode *node = old.head; node; node = node->next) {
        if (!ListHolds(now, node->box))
            return true;
    }
    return false;
}

// Gives a scratch list's nodes back without ending a live list: the pool
// counts the chunk records' lists, and a scratch list is only borrowed.
void ReturnScratchList(TrnSplitList *list) {
    if (!list->head) {
        list->m_count = 0;
        return;
    }
    TrnSplitPoolAddLists(1);
    TrnSplitListRelease(list);
}

void QueueTriangulation(TrnChunk *chunk, TArray<TrnCoord> *triangulationList) {
    chunk->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
    triangulationList->Add(TrnCoord{chunk->coord[0], chunk->coord[1]});
}

}  // namespace

uint32_t TrnChunkTriangulate(TrnChunk *chunk, const uint32_t gridDims[2], TArray<TrnCoord> *triangulationList,
                             TArray<TrnSendEntry> *sendLog) {
    ASSERTMSG(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION), "FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)");
    TrnBoxStateBuildLeafList(&chunk->newBoxes);

    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        ASSERTMSG(!s_oldLists[d].m_count, "!m_count");
        s_oldLists[d] = chunk->splitLists[d];
        chunk->splitLists[d] = TrnSplitList{0, nullptr};
        if (TrnChunk *neighbour = chunk->neighbours[d])
            neighbour->splitsReceived &= uint8_t(~(1u << (d ^ 1)));
    }

    const LodContext ctx{chunk, gridDims, sendLog};
    if (!chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
        s_pendingSplits.Clear();
        TrnChain *leaves = &chunk->newBoxes.leaves;
        TrnChainWalkBegin(leaves);
        uint16_t leaf;
        while (TrnChainWalkNext(leaves, &leaf))
            TrnChunkStitchLeafBox(ctx, leaf);
        RunPendingSplits(ctx);
    }

    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TrnChunk *neighbour = chunk->neighbours[d];
        if (neighbour && ChunkIsBuilt(neighbour) && !neighbour->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION) &&
            ListLostEntries(s_oldLists[d], chunk->splitLists[d]))
            QueueTriangulation(neighbour, triangulationList);
        ReturnScratchList(&s_oldLists[d]);
    }

    chunk->FlagClear(CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_NOTIFY_NEIGHBORS);
    chunk->drawnBoxes = &chunk->newBoxes;
    TrnChainFree(&chunk->curBoxes.leaves);
    return 0;
}

void TrnChunkRequestResend(TrnChunk *chunk, TArray<TrnSendEntry> *sendLog) {
    // The triangle maps were redrawn: what the neighbours forced into them
    // must come again.
    for (uint32_t i = 0; i < DIRECTIONS; ++i) {
        if (!(chunk->splitsReceived & (1u << i)))
            continue;
        TrnChunk *neighbour = chunk->neighbours[i];
        if (!neighbour || !ChunkIsBuilt(neighbour))
            continue;
        const uint32_t back = i ^ 1;
        if (!(neighbour->m_splitsToBeSent & (1u << back))) {
            neighbour->m_splitsToBeSent |= uint8_t(1u << back);
            sendLog->Add(TrnSendEntry{neighbour->coord[0], neighbour->coord[1], back});
        }
    }
}

void TrnChunkSendSplits(TrnChunk *chunk, const uint32_t gridDims[2], TrnChunk *neighbour, uint32_t direction,
                        TArray<TrnSendEntry> *sendLog) {
    ASSERTMSG(direction < DIRECTIONS, "direction < DIRECTIONS");
    chunk->m_splitsToBeSent &= uint8_t(~(1u << direction));
    s_pendingSplits.Clear();
    // The edge of the neighbour's boxes that faces this chunk.
    const LodContext ctx{neighbour, gridDims, sendLog};
    for (const TrnSplitNode *node = chunk->splitLists[direction].head; node; node = node->next)
        TrnChunkForceEdgeSplit(ctx, uint32_t(node->box), OPPOSITE_EDGE[direction]);
    RunPendingSplits(ctx);
}

void TrnLodReleaseScratch() {
    for (TrnSplitList &list : s_oldLists)
        ReturnScratchList(&list);
    s_pendingSplits.Free();
}
