/*
 * Tests chunk records, their manager, the split-node pool, rectangle iteration and the query
 * stacks. Each test builds its own manager in a local wrapper, and a fixture checks around it that
 * the process-wide pool is empty. Because the manager is destroyed when the test body ends, that
 * check also shows that destruction gives back each list it counted. Ownership is observed from
 * outside, through reference counts, free lists and pointers that must or must not change.
 */
#include "engine/map/terrain/trnint.h"

#include "base/os/osmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Ties a manager to a scope. Its destructor runs before TearDown, which needs the chunks' split
// lists released by then.
struct Mgr {
    TrnChunkMgr m;
    explicit Mgr(uint32_t dimsX = 64, uint32_t dimsY = 96) {
        const uint32_t dims[2] = {dimsX, dimsY};
        TrnChunkMgrInit(&m, dims);
    }
    ~Mgr() { TrnChunkMgrDestroy(&m); }
};

// The pool of split nodes is process-wide: every test leaves it as it
// found it, with no live list and no block.
class TrnChunkTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TrnSplitPoolLiveLists(), 0u); }
    // Runs after the test's locals are gone, so a list that was counted but not released shows up
    // in the test that left it.
    void TearDown() override {
        EXPECT_EQ(TrnSplitPoolLiveLists(), 0u);
        EXPECT_EQ(TrnSplitPoolBlockCount(), 0u);
    }
};

// Compares with plain numbers for the flags and the error field's offset, so a change to those
// constants fails here and has to be made on purpose.
void ExpectReset(const TrnChunk *chunk) {
    EXPECT_EQ(chunk->flags, 0xA00u);
    EXPECT_EQ(chunk->distanceLevel, -1);
    EXPECT_EQ(chunk->textureLevel, -1);
    EXPECT_EQ(chunk->coord[0], 0u);
    EXPECT_EQ(chunk->coord[1], 0u);
    EXPECT_EQ(chunk->origin[0], 0.0f);
    EXPECT_EQ(chunk->origin[1], 0.0f);
    EXPECT_EQ(chunk->distance, 0.0f);
    EXPECT_EQ(chunk->zRange[0], 0.0f);
    EXPECT_EQ(chunk->zRange[1], 0.0f);
    EXPECT_EQ(chunk->triangleCount, 0u);
    EXPECT_EQ(chunk->splitsReceived, 0u);
    EXPECT_EQ(chunk->m_splitsToBeSent, 0u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chunk->neighbours[i], nullptr);
        EXPECT_EQ(chunk->cornerZ[i], 0.0f);
    }
    EXPECT_EQ(chunk->m_indexBuffer.indexCount, 0u);
    EXPECT_EQ(chunk->m_indexBuffer.indices, nullptr);
    // An assertion, since the offset check on the next line has no meaning without a block.
    ASSERT_NE(chunk->m_peakField, nullptr);
    EXPECT_EQ(chunk->m_errorField, reinterpret_cast<const uint8_t *>(chunk->m_peakField) + 682);
    EXPECT_EQ(chunk->drawnBoxes, &chunk->newBoxes);
    // Both states must start with a single leaf and no chain node. A node index left from an
    // earlier use would be shared with whichever chain takes it next.
    for (const TrnBoxState *state : {&chunk->newBoxes, &chunk->curBoxes}) {
        EXPECT_EQ(state->leafCount, 1u);
        EXPECT_EQ(state->m_boxMap[0], 0xFF);
        EXPECT_EQ(state->m_boxMap[1], 0);
        EXPECT_EQ(state->leaves.firstNode, 0u);
    }
    EXPECT_EQ(chunk->geoset, nullptr);
    EXPECT_EQ(chunk->pendingGeoset, nullptr);
    EXPECT_EQ(chunk->material, nullptr);
    EXPECT_EQ(chunk->pendingMaterial, nullptr);
    EXPECT_EQ(chunk->model, nullptr);
    EXPECT_EQ(chunk->lightMap, nullptr);
    EXPECT_EQ(chunk->borderModel, nullptr);
}

TEST_F(TrnChunkTest, GridFollowsTheDimsAndCreatedChunksAreReset) {
    Mgr mgr;  // 64 × 96 cells: 2 × 3 chunks
    EXPECT_EQ(mgr.m.m_gridDims[0], 2u);
    EXPECT_EQ(mgr.m.m_gridDims[1], 3u);
    ASSERT_EQ(mgr.m.grid.Count(), 6u);
    EXPECT_EQ(mgr.m.m_chunkBuffer.Count(), 1u);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            EXPECT_EQ(TrnChunkMgrGet(&mgr.m, x, y), nullptr);

    TrnChunk *chunk = TrnChunkMgrGetOrCreate(&mgr.m, 1, 2);
    ExpectReset(chunk);
    // Row 2, column 1 in a grid 2 wide: 2 * 2 + 1 = 5.
    EXPECT_EQ(mgr.m.grid[5], chunk);
    EXPECT_EQ(TrnChunkMgrGet(&mgr.m, 1, 2), chunk);
    // One record brings one list per direction, four in all.
    EXPECT_EQ(TrnSplitPoolLiveLists(), 4u);
    for (const TrnSplitList &list : chunk->splitLists) {
        EXPECT_EQ(list.m_count, 0u);
        EXPECT_EQ(list.head, nullptr);
    }

    // A present entry is handed back as it is.
    chunk->FlagSet(CHUNK_FLAG_BUILT);
    // The flag set above would be lost if the present record were reset, and the list count would
    // rise if a second record were made.
    EXPECT_EQ(TrnChunkMgrGetOrCreate(&mgr.m, 1, 2), chunk);
    EXPECT_TRUE(ChunkIsBuilt(chunk));
    EXPECT_EQ(TrnSplitPoolLiveLists(), 4u);
}

TEST_F(TrnChunkTest, ReleasedRecordsAreReusedOldestFirstAndReset) {
    Mgr mgr;
    TrnChunk *a = TrnChunkMgrGetOrCreate(&mgr.m, 0, 0);
    TrnChunk *b = TrnChunkMgrGetOrCreate(&mgr.m, 1, 0);
    const MapRect world{0, 0, 6144, 9216};
    // From here the record is filled with values that differ from the reset state, so anything the
    // reset forgets is seen when the record comes back.
    TrnChunkSetPosition(a, 0, 0, world);
    a->FlagSet(CHUNK_FLAG_BUILT | CHUNK_FLAG_NEAR);
    a->distanceLevel = 2;
    a->textureLevel = 1;
    a->zRange[0] = 5;
    a->splitsReceived = 0xF;
    a->newBoxes.m_boxMap[1] = 0x0F;
    a->newBoxes.leafCount = 4;
    a->curBoxes.signature = 77;
    a->drawnBoxes = &a->curBoxes;
    // Kept to show later that a reused record still has its own peak block and did not allocate
    // another.
    uint16_t *const aPeak = a->m_peakField;
    uint16_t *const bPeak = b->m_peakField;

    TrnChunkMgrRelease(&mgr.m, 0, 0);
    TrnChunkMgrRelease(&mgr.m, 1, 0);
    EXPECT_EQ(TrnChunkMgrGet(&mgr.m, 0, 0), nullptr);
    EXPECT_EQ(TrnChunkMgrGet(&mgr.m, 1, 0), nullptr);
    EXPECT_EQ(a->flags & CHUNK_FLAG_DESTROYED, CHUNK_FLAG_DESTROYED);
    // Releases link at the tail and reuse takes the head, so a, released first, must come back
    // first.
    EXPECT_EQ(mgr.m.freeList.Head(), a);
    EXPECT_EQ(mgr.m.freeList.Tail(), b);

    TrnChunk *first = TrnChunkMgrGetOrCreate(&mgr.m, 1, 2);
    EXPECT_EQ(first, a);
    ExpectReset(first);
    EXPECT_EQ(first->m_peakField, aPeak);
    TrnChunk *second = TrnChunkMgrGetOrCreate(&mgr.m, 0, 1);
    EXPECT_EQ(second, b);
    EXPECT_EQ(second->m_peakField, bPeak);
    EXPECT_TRUE(mgr.m.freeList.Empty());
    // Still 2 records × 4 lists: reuse must not count the lists again.
    EXPECT_EQ(TrnSplitPoolLiveLists(), 8u);

    // With the free list empty a new record is made.
    TrnChunk *third = TrnChunkMgrGetOrCreate(&mgr.m, 0, 0);
    EXPECT_NE(third, a);
    EXPECT_NE(third, b);
    // The third record is new, so its 4 lists are added.
    EXPECT_EQ(TrnSplitPoolLiveLists(), 12u);

    // Records still on the free list are freed with the manager as well.
    TrnChunkMgrRelease(&mgr.m, 0, 1);
}


// Handles of a kind of our own, to see the record take and drop references.
class CProbe : public CHandleObject {};

// The returned handle is the test's own reference, the one that must remain once the chunk has
// dropped its duplicates.
HandleRec *ProbeCreate() {
    return HandleCreate(new CProbe, "HProbe", 0, nullptr, nullptr);
}

TEST_F(TrnChunkTest, PendingHandlesAreDuplicatedAndReleaseClosesAll) {
    Mgr mgr;
    TrnChunk *chunk = TrnChunkMgrGetOrCreate(&mgr.m, 0, 0);
    HandleRec *first = ProbeCreate();
    HandleRec *second = ProbeCreate();
    CHandleObject *firstObject = first->object;
    CHandleObject *secondObject = second->object;

    chunk->FlagSet(CHUNK_FLAG_NEAR);
    TrnChunkSetPendingGeoset(chunk, HandleFromRec<HGrGeoset>(first));
    TrnChunkSetPendingMaterial(chunk, HandleFromRec<HGrMaterial>(first));
    // The chunk must hold a duplicate, not the handle passed in.
    EXPECT_NE(HandleToRec(chunk->pendingGeoset), first);
    // The test's own handle plus the pending geoset and the pending material.
    EXPECT_EQ(firstObject->m_refCount, 3);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_GEOSET_NEAR));
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_MATERIAL_NEAR));

    // Stored again while not near: the old pending handle is closed and the
    // near bit follows the chunk.
    chunk->FlagClear(CHUNK_FLAG_NEAR);
    TrnChunkSetPendingGeoset(chunk, HandleFromRec<HGrGeoset>(second));
    // The geoset slot has let go of the first object, leaving the test's handle and the pending
    // material.
    EXPECT_EQ(firstObject->m_refCount, 2);
    EXPECT_EQ(secondObject->m_refCount, 2);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_GEOSET_NEAR));
    // Only the geoset was stored again, so the material's bit keeps the state from its own store.
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_MATERIAL_NEAR));
    TrnChunkSetPendingMaterial(chunk, HandleFromRec<HGrMaterial>(second));
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_MATERIAL_NEAR));

    // The light map leaves the flags alone.
    const uint32_t flags = chunk->flags;
    TrnChunkSetLightMap(chunk, HandleFromRec<HGrTexture>(first));
    EXPECT_EQ(chunk->flags, flags);

    // The installed handles too are closed on release.
    chunk->geoset = HandleFromRec<HGrGeoset>(HandleDuplicate(first));
    chunk->material = HandleFromRec<HGrMaterial>(HandleDuplicate(first));
    chunk->model = HandleFromRec<HGrModel>(HandleDuplicate(second));
    chunk->borderModel = HandleFromRec<HGrModel>(HandleDuplicate(second));
    // The test's handle, light map, geoset and material.
    EXPECT_EQ(firstObject->m_refCount, 4);
    // The test's handle, the pending geoset and material, and the two models.
    EXPECT_EQ(secondObject->m_refCount, 5);
    // 12 bytes are room for six 16-bit indices, and the write below uses the last. MEMALLOC is
    // required because release frees the array with MemFree.
    chunk->m_indexBuffer = {6, 4, static_cast<uint16_t *>(MEMALLOC(12))};
    chunk->m_indexBuffer.indices[5] = 1;

    TrnChunkMgrRelease(&mgr.m, 0, 0);
    // Only the test's own handles are left, so each slot was closed exactly once.
    EXPECT_EQ(firstObject->m_refCount, 1);
    EXPECT_EQ(secondObject->m_refCount, 1);
    EXPECT_EQ(chunk->m_indexBuffer.indices, nullptr);
    EXPECT_EQ(chunk->m_indexBuffer.indexCount, 0u);
    EXPECT_EQ(chunk->pendingGeoset, nullptr);
    EXPECT_EQ(chunk->lightMap, nullptr);
    HandleClose(first);
    HandleClose(second);
}

// Nodes of m_chunkBuffer reachable from the manager's free chain-node list.
std::vector<uint16_t> FreeChainNodes(const TrnChunkMgr &mgr) {
    std::vector<uint16_t> nodes;
    // The size limit ends the walk if a node freed twice has made the list circular, so the test
    // fails instead of hanging.
    for (uint16_t i = mgr.freeNode; i && nodes.size() <= mgr.m_chunkBuffer.Count(); i = mgr.m_chunkBuffer[i].next)
        nodes.push_back(i);
    return nodes;
}

TEST_F(TrnChunkTest, ReleaseReturnsTheLeafChainNodes) {
    Mgr mgr;
    TrnChunk *chunk = TrnChunkMgrGetOrCreate(&mgr.m, 1, 1);
    // Leaf chains of 4 + 2 · 16 and 4 + 16 values: three nodes.
    uint16_t values[36];
    for (uint16_t i = 0; i < 36; ++i)
        values[i] = uint16_t(341 + i);
    TrnChainSet(&chunk->newBoxes.leaves, values, 36);
    TrnChainSet(&chunk->curBoxes.leaves, values, 20);
    // Entry 0 plus 2 nodes for 36 values and 1 for 20.
    ASSERT_EQ(mgr.m.m_chunkBuffer.Count(), 4u);
    EXPECT_TRUE(FreeChainNodes(mgr.m).empty());

    TrnChunkMgrRelease(&mgr.m, 1, 1);
    std::vector<uint16_t> freed = FreeChainNodes(mgr.m);
    // Freed nodes are pushed to the front, so their order depends on the order of freeing. Sorting
    // leaves only the question of which nodes came back.
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(chunk->newBoxes.leaves.firstNode, 0u);
    EXPECT_EQ(chunk->curBoxes.leaves.count, 0u);
}

TEST_F(TrnChunkTest, PositionIsTheTopLeftSampleOfTheChunk) {
    // 128 × 128 chunks, so (127, 127) below is the last one. Its x origin is -1000 + 127 * 3072 =
    // 389144.
    Mgr mgr(4096, 4096);
    const MapRect world{-1000.0f, -2000.0f, 392216.0f, 391216.0f};
    const struct {
        uint32_t x, y;
        float ox, oy;
    } cases[] = {
        {0, 0, -1000.0f, 391216.0f},
        {1, 0, 2072.0f, 391216.0f},
        {0, 1, -1000.0f, 388144.0f},
        {127, 127, 389144.0f, 1072.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        TrnChunk *chunk = TrnChunkMgrGetOrCreate(&mgr.m, c.x, c.y);
        TrnChunkSetPosition(chunk, c.x, c.y, world);
        EXPECT_EQ(chunk->coord[0], c.x);
        EXPECT_EQ(chunk->coord[1], c.y);
        EXPECT_EQ(chunk->origin[0], c.ox);
        EXPECT_EQ(chunk->origin[1], c.oy);
    }
    TrnChunk *chunk = TrnChunkMgrGet(&mgr.m, 0, 0);
    const float z[4] = {1, -2, 3, -4};
    TrnChunkSetCornerHeights(chunk, z);
    EXPECT_EQ(0, std::memcmp(chunk->cornerZ, z, sizeof z));
}

TEST_F(TrnChunkTest, RectangleIterationVisitsRowByRow) {
    Mgr mgr(128, 96);  // 4 × 3 chunks
    // One slot is filled and the others stay null. The visits below must not depend on that, since
    // iteration goes over slots and not over chunks.
    TrnChunkMgrGetOrCreate(&mgr.m, 2, 1);
    const struct {
        MapTileRect rect;
        std::vector<std::pair<uint32_t, uint32_t>> visits;
    } cases[] = {
        {{1, 0, 3, 2}, {{1, 0}, {2, 0}, {1, 1}, {2, 1}}},
        {{0, 2, 4, 3}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        {{3, 0, 4, 3}, {{3, 0}, {3, 1}, {3, 2}}},
        {{2, 1, 2, 3}, {}},
        {{0, 3, 4, 3}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x0 << "," << c.rect.y0 << "," << c.rect.x1 << "," << c.rect.y1);
        std::vector<std::pair<uint32_t, uint32_t>> visits;
        TrnChunkIter it;
        for (TrnChunkIterBegin(&it, &mgr.m, c.rect); it.entry; TrnChunkIterNext(&it)) {
            // Ties the pointer to the coordinates: both must name the same slot in a grid 4 wide.
            EXPECT_EQ(it.entry, &mgr.m.grid[it.y * 4 + it.x]);
            visits.emplace_back(it.x, it.y);
            // The grid has 12 slots, so more visits mean an iteration that does not end.
            ASSERT_LE(visits.size(), 12u);
        }
        EXPECT_EQ(visits, c.visits);
    }
    // The entry pointer is the grid's: a chunk made through it is found.
    TrnChunkIter it;
    TrnChunkIterBegin(&it, &mgr.m, MapTileRect{2, 1, 3, 2});
    EXPECT_EQ(*it.entry, TrnChunkMgrGet(&mgr.m, 2, 1));
}

// Pushes at the front, as the pool hands out single nodes and leaves linking and counting to the
// list's user.
void SplitPush(TrnSplitList *list, int32_t box) {
    TrnSplitNode *node = TrnSplitNodeAlloc();
    EXPECT_EQ(node->next, nullptr);
    node->box = box;
    node->next = list->head;
    list->head = node;
    ++list->m_count;
}

TEST_F(TrnChunkTest, SplitPoolCountsListsAndFreesItsBlocksWithTheLast) {
    // Must come before the first push, because TrnSplitNodeAlloc asserts that a list is live.
    TrnSplitPoolAddLists(1);  // a scratch list
    TrnSplitList scratch{0, nullptr};
    for (int i = 0; i < 40; ++i)
        SplitPush(&scratch, i);
    // 40 nodes need two blocks, with 24 of the 64 nodes still free.
    EXPECT_EQ(TrnSplitPoolBlockCount(), 2u);  // 32 nodes a block
    {
        Mgr mgr;
        TrnChunk *chunk = TrnChunkMgrGetOrCreate(&mgr.m, 0, 0);
        // The scratch list plus the chunk's four.
        EXPECT_EQ(TrnSplitPoolLiveLists(), 5u);
        // Leaves 23 free nodes. The release below adds 40, so the 39 pushes after it fit into the
        // 63 without a third block.
        SplitPush(&chunk->splitLists[1], 7);

        // The released list's nodes serve later lists; the blocks stay while
        // the chunk's lists live.
        TrnSplitListRelease(&scratch);
        EXPECT_EQ(scratch.m_count, 0u);
        EXPECT_EQ(scratch.head, nullptr);
        EXPECT_EQ(TrnSplitPoolLiveLists(), 4u);
        EXPECT_EQ(TrnSplitPoolBlockCount(), 2u);
        for (int i = 0; i < 39; ++i)
            SplitPush(&chunk->splitLists[3], i);
        EXPECT_EQ(TrnSplitPoolBlockCount(), 2u);
        int32_t sum = 0;
        for (const TrnSplitNode *node = chunk->splitLists[3].head; node; node = node->next)
            sum += node->box;
        // The sum of 0 to 38 is 741. A node handed out twice or lost from the list would change it
        // or break the walk.
        EXPECT_EQ(sum, 39 * 38 / 2);
        // The node taken before the release still belongs to this list and must not have been
        // handed out again.
        EXPECT_EQ(chunk->splitLists[1].head->box, 7);
    }
    // Destroying the manager released the last lists: every block is gone.
    EXPECT_EQ(TrnSplitPoolLiveLists(), 0u);
    EXPECT_EQ(TrnSplitPoolBlockCount(), 0u);
}

TEST_F(TrnChunkTest, QueryStacksAreTakenByIndex) {
    void *stacks[4];
    for (uint32_t i = 0; i < 4; ++i) {
        TrnStackAlloc(i);
        stacks[i] = TrnStackGet(i);
        ASSERT_NE(stacks[i], nullptr);
        // Writes the full size of each stack with its own index. If two overlapped at the end, the
        // later fill would change the last byte checked below.
        std::memset(stacks[i], int(i), TRN_STACK_BYTES);
    }
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<uint8_t *>(stacks[i])[TRN_STACK_BYTES - 1], i);
        for (uint32_t j = 0; j < i; ++j)
            EXPECT_NE(stacks[i], stacks[j]);
    }
    for (uint32_t i = 0; i < 4; ++i)
        TrnStackFree(i);
    // A slot that was freed can be taken again.
    TrnStackAlloc(2);
    TrnStackFree(2);
}

TEST_F(TrnChunkTest, InvalidCallsAssert) {
    Mgr mgr;  // 2 × 3 chunks
    // A death test runs its statement in a child process, so the asserts and the stacks taken
    // inside leave this process's manager and slots as they were.
    EXPECT_DEATH(TrnChunkMgrGet(&mgr.m, 2, 0), "coord.x < m_gridDims.x");
    EXPECT_DEATH(TrnChunkMgrGetOrCreate(&mgr.m, 0, 3), "coord.y < m_gridDims.y");
    // No chunk was made at (1, 1), and releasing an empty slot is an error, not a no-op.
    EXPECT_DEATH(TrnChunkMgrRelease(&mgr.m, 1, 1), "chunk");
    TrnChunkIter it;
    EXPECT_DEATH(TrnChunkIterBegin(&it, &mgr.m, MapTileRect{0, 0, 3, 1}),
                 "rect.x1 <= m_mgr->m_gridDims.x && rect.y1 <= m_mgr->m_gridDims.y");
    EXPECT_DEATH(TrnChunkIterBegin(&it, &mgr.m, MapTileRect{1, 0, 0, 1}), "rect.x1 >= rect.x0 && rect.y1 >= rect.y0");
    EXPECT_DEATH(TrnStackAlloc(4), "index < arrsize\\(s_stack\\)");
    // Relies on slot 1 being free, so tests that take stacks have to return them.
    EXPECT_DEATH(TrnStackGet(1), "s_stack\\[index\\]");
    EXPECT_DEATH(
        {
            TrnStackAlloc(0);
            TrnStackAlloc(0);
        },
        "!s_stack\\[index\\]");
    TrnChunk *chunk = TrnChunkMgrGetOrCreate(&mgr.m, 0, 0);
    TrnChunkMgrRelease(&mgr.m, 0, 0);
    // The pointer may still be read because the released record waits on the manager's free list.
    // The flag check fires before the null handle is looked at.
    EXPECT_DEATH(TrnChunkSetPendingGeoset(chunk, nullptr), "CHUNK_FLAG_DESTROYED");
}

}  // namespace
