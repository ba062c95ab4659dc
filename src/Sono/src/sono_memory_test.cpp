/*
 * Drives the memory manager through its two modes and checks the counters after each step. The
 * first fixture builds a fresh manager over the platform heap for each test, and the region
 * fixture derived from it then hands that manager a small array to cut into blocks. The tests read
 * the manager's fields directly, so they pin exact byte and block counts as well as pointers. The
 * last test uses the library's global manager instead, and so compares against a snapshot rather
 * than zero.
 */
#include "Sono/src/sono_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fails without touching the block it is given, as realloc does, so the old block must still be
// usable afterwards.
void *FailingRealloc(void *, uint32_t, uint32_t) {
    return nullptr;
}

// Holds the last notification received. The kind starts at -1, which is no SONO_NOTIFY value, so a
// test can tell that nothing arrived.
struct Notice {
    int32_t kind = -1;
    std::string text;
    intptr_t value = 0;
};
Notice s_notice;

void RecordNotice(void *, int32_t kind, const char *text, intptr_t value) {
    s_notice.kind = kind;
    s_notice.text = text ? text : "";
    s_notice.value = value;
}

// The manager belongs to the test, but the notify hook lives in the global record. TearDown clears
// it so that a later test does not report into s_notice.
class SonoMemory : public ::testing::Test {
protected:
    void SetUp() override {
        SonoMemoryManagerConstruct(&mgr);
        s_notice = Notice{};
    }
    void TearDown() override {
        SonoGetGlobals()->notify = nullptr;
        SonoMemoryManagerRelease(&mgr);
    }
    int32_t Slot() { return SonoMemMgrThreadSlot(&mgr, 0); }

    SonoMemoryManager mgr;
};

TEST_F(SonoMemory, RoutineModeCountsRequestedBytesPerThread) {
    // A request for zero bytes must still give a block that can be freed. The counters hold
    // requested sizes without the header, so the total stays 0.
    void *empty = SonoMemMgrAlloc(&mgr, 0, "here", 1, 0, false);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(mgr.bytesInUse[0], 0);

    uint8_t *a = static_cast<uint8_t *>(SonoMemMgrAlloc(&mgr, 100, "here", 2, 0, true));
    ASSERT_NE(a, nullptr);
    // The 16-byte header keeps the data aligned to 16 when the underlying heap block is.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a[i], 0);
    int32_t slot = Slot();
    EXPECT_EQ(mgr.bytesInUse[0], 100);
    EXPECT_EQ(mgr.bytesInUse[slot], 100);

    // The pattern fills the old size, so a[99] is the last byte the reallocation has to carry
    // over.
    memset(a, 7, 100);
    a = static_cast<uint8_t *>(SonoMemMgrRealloc(&mgr, a, 300, "here", 3, 0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a[99], 7);
    // The new size replaces the old one: 100 - 100 + 300 = 300. The peak is also 300, so the two
    // sizes must not be counted together on the way.
    EXPECT_EQ(mgr.bytesInUse[0], 300);
    EXPECT_EQ(mgr.peakBytes, 300);

    // Freed on another thread: the bytes leave the allocating thread's slot.
    std::thread other([&] { SonoMemMgrFree(&mgr, a, "there", 4, 0); });
    // The join comes before the counters are read, so the free has finished on the other thread.
    other.join();
    EXPECT_EQ(mgr.bytesInUse[0], 0);
    EXPECT_EQ(mgr.bytesInUse[slot], 0);
    EXPECT_EQ(SonoMemMgrFree(&mgr, empty, "here", 5, 0), SONO_RESULT_OK);
    EXPECT_EQ(SonoMemMgrFree(&mgr, nullptr, "here", 6, 0), SONO_RESULT_OK);
}

TEST_F(SonoMemory, FailedReallocationKeepsBlockAndCounters) {
    char *a = static_cast<char *>(SonoMemMgrAlloc(&mgr, 40, "here", 1, 0, false));
    ASSERT_NE(a, nullptr);
    strcpy(a, "kept");
    // The procedure is swapped only after the block exists, so that just the reallocation fails.
    mgr.reallocProc = FailingRealloc;
    SonoGetGlobals()->notify = RecordNotice;
    EXPECT_EQ(SonoMemMgrRealloc(&mgr, a, 4000, "sono_sound", 77, 0), nullptr);
    EXPECT_EQ(mgr.bytesInUse[0], 40);
    EXPECT_EQ(mgr.bytesInUse[Slot()], 40);
    EXPECT_STREQ(a, "kept");
    // The notice carries the file and line of the failed call as text, and the requested size,
    // 4000, as its value.
    EXPECT_EQ(s_notice.kind, SONO_NOTIFY_MEMORY_FAILED);
    EXPECT_EQ(s_notice.text, "sono_sound (77)");
    EXPECT_EQ(s_notice.value, 4000);
    SonoMemMgrFree(&mgr, a, "here", 2, 0);
    EXPECT_EQ(mgr.bytesInUse[0], 0);
}

TEST_F(SonoMemory, ThreadSlotsOnePerThreadAndShareTheLast) {
    // Thread 1002 keeps its slot after the slot before it is freed.
    EXPECT_EQ(SonoMemMgrThreadSlot(&mgr, 1001), 1);
    EXPECT_EQ(SonoMemMgrThreadSlot(&mgr, 1002), 2);
    SonoMemMgrReleaseThreadSlot(&mgr, 1001);
    EXPECT_EQ(SonoMemMgrThreadSlot(&mgr, 1002), 2);
    // Slot 1 is free again, so the next new thread gets it rather than slot 3.
    EXPECT_EQ(SonoMemMgrThreadSlot(&mgr, 1003), 1);

    // Slots 1 and 2 are taken, so these 29 ids fill the rest of the private ones: 2000 gets 3 and
    // 2028 gets 31. After that, new ids share slot 32.
    for (uint32_t id = 2000; id < 2029; ++id)
        EXPECT_EQ(SonoMemMgrThreadSlot(&mgr, id), static_cast<int32_t>(id - 2000 + 3));
    EXPECT_EQ(SonoMemMgrThreadSlot(&mgr, 3000), 32);
    EXPECT_EQ(SonoMemMgrThreadSlot(&mgr, 3001), 32);
    // An id that already has a slot is still found once the table is full.
    EXPECT_EQ(SonoMemMgrThreadSlot(&mgr, 2028), 31);
}

class SonoMemoryRegion : public SonoMemory {
protected:
    // With the header inside the block, 64 - 16 = 48 bytes are left for data in a single block.
    static constexpr int32_t kBlock = 64;
    static constexpr int32_t kBlocks = 40;  // more than one bitmap word
    void Init(bool apart) {
        ASSERT_EQ(SonoMemoryManagerInitRegion(&mgr, region, sizeof(region), kBlock, apart), SONO_RESULT_OK);
    }
    void *Alloc(uint32_t size) { return SonoMemMgrAlloc(&mgr, size, "here", 1, 0, false); }
    // Rounding down drops the header, so this works in both header layouts: block 10 with its
    // header inside has its data at 640 + 16 = 656, and 656 / 64 = 10.
    int32_t BlockOf(void *p) {
        int64_t offset = static_cast<uint8_t *>(p) - region;
        return static_cast<int32_t>(offset / kBlock);
    }

    alignas(16) uint8_t region[kBlock * kBlocks];
};

TEST_F(SonoMemoryRegion, FreedBlockIsTakenNextAndReallocationInPlace) {
    Init(false);
    std::vector<void *> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(Alloc(48));  // 48 + header fills one block
        ASSERT_NE(blocks.back(), nullptr) << i;
    }
    // Even one byte needs a whole block, and all 40 are taken.
    EXPECT_EQ(Alloc(1), nullptr);
    EXPECT_EQ(mgr.blocksInUse, kBlocks);
    EXPECT_EQ(mgr.peakBlockBytes, kBlocks * kBlock);
    // Overhead is what the blocks take beyond the requested bytes: 2560 - 1920 = 640, or 16 per
    // block.
    EXPECT_EQ(mgr.overhead, kBlocks * kBlock - kBlocks * 48);

    SonoMemMgrFree(&mgr, blocks[0], "here", 2, 0);
    void *again = Alloc(10);
    EXPECT_EQ(again, blocks[0]);

    // Free two neighbours; the first grows into them without moving.
    SonoMemMgrFree(&mgr, blocks[34], "here", 3, 0);
    SonoMemMgrFree(&mgr, blocks[35], "here", 4, 0);
    memset(blocks[33], 5, 48);
    // 150 + 16 = 166 bytes need three blocks, 33 to 35. Their bits lie in the second 32-bit word
    // of the bitmap.
    void *grown = SonoMemMgrRealloc(&mgr, blocks[33], 150, "here", 5, 0);
    EXPECT_EQ(grown, blocks[33]);
    EXPECT_EQ(static_cast<uint8_t *>(grown)[47], 5);
    EXPECT_EQ(mgr.blocksInUse, kBlocks - 2 + 2);
    // Fails only if the growth marked blocks 34 and 35 as used.
    EXPECT_EQ(Alloc(1), nullptr);
}

TEST_F(SonoMemoryRegion, ReallocationMovesCopiesAndFailsWithoutHandingOutTwice) {
    Init(false);
    std::vector<void *> blocks;
    for (int i = 0; i < kBlocks; ++i)
        blocks.push_back(Alloc(48));
    // Make room for three blocks at the start; block 10 must move there.
    for (int i = 0; i < 3; ++i)
        SonoMemMgrFree(&mgr, blocks[i], "here", 1, 0);
    memset(blocks[10], 9, 48);
    // 170 + 16 = 186 bytes need three blocks. Block 11 is taken, so block 10 cannot grow where it
    // is and goes to blocks 0 to 2.
    void *moved = SonoMemMgrRealloc(&mgr, blocks[10], 170, "here", 2, 0);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(BlockOf(moved), 0);
    EXPECT_EQ(static_cast<uint8_t *>(moved)[0], 9);
    EXPECT_EQ(static_cast<uint8_t *>(moved)[47], 9);
    EXPECT_EQ(mgr.bytesInUse[0], 48 * (kBlocks - 3) - 48 + 170);

    // Only block 10 is free now; growing block 20 to two blocks fails and
    // block 20 stays taken, with the counters as they were.
    int32_t bytesBefore = mgr.bytesInUse[0];
    int32_t blocksBefore = mgr.blocksInUse;
    // 100 + 16 = 116 bytes need two blocks, but block 21 is taken and only one block is free.
    EXPECT_EQ(SonoMemMgrRealloc(&mgr, blocks[20], 100, "here", 3, 0), nullptr);
    EXPECT_EQ(mgr.bytesInUse[0], bytesBefore);
    EXPECT_EQ(mgr.blocksInUse, blocksBefore);
    void *single = Alloc(48);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(BlockOf(single), 10);
    // Had the failed call released block 20, this request would get it while its owner still uses
    // it.
    EXPECT_EQ(Alloc(1), nullptr);
}

TEST_F(SonoMemoryRegion, HeadersApartLeaveWholeBlocksToData) {
    Init(true);
    // Read after Init, so anything set-up took from the global manager is already in the baseline.
    // The final comparison then shows whether each header record was given back.
    int32_t globalBefore = SonoGetGlobals()->memory->bytesInUse[0];
    // A full 64 bytes fit one block only because the header is elsewhere; b then takes blocks 1
    // and 2, and later grows into block 3.
    void *a = Alloc(kBlock);
    void *b = Alloc(kBlock * 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a, region);
    EXPECT_EQ(BlockOf(b), 1);
    EXPECT_EQ(mgr.blocksInUse, 3);
    b = SonoMemMgrRealloc(&mgr, b, kBlock * 3, "here", 2, 0);
    EXPECT_EQ(BlockOf(b), 1);
    SonoMemMgrFree(&mgr, a, "here", 3, 0);
    SonoMemMgrFree(&mgr, b, "here", 4, 0);
    EXPECT_EQ(mgr.blocksInUse, 0);
    EXPECT_EQ(SonoGetGlobals()->memory->bytesInUse[0], globalBefore);
}

TEST(SonoMemoryGlobal, UsageSnapshotAndSharedBlock) {
    SonoMemoryUsage usage;
    SonoMemoryUsageStart(&usage);
    void *a = SONO_ALLOC(1000);
    EXPECT_EQ(SonoMemoryUsageRead(&usage), 1000);

    SonoSharedBlock shared = {};
    void *first = nullptr;
    void *second = nullptr;
    ASSERT_EQ(SonoSharedBlockAcquire(&shared, 16384, "here", 1, &first), SONO_RESULT_OK);
    ASSERT_EQ(SonoSharedBlockAcquire(&shared, 16384, "here", 2, &second), SONO_RESULT_OK);
    EXPECT_EQ(first, second);
    // The second acquire adds nothing, as both users hold the same 16384 bytes.
    EXPECT_EQ(SonoMemoryUsageRead(&usage), 1000 + 16384);
    SonoSharedBlockRelease(&shared, "here", 3);
    // One user is left, so the block must survive the first release.
    EXPECT_EQ(shared.block, first);
    SonoSharedBlockRelease(&shared, "here", 4);
    EXPECT_EQ(shared.block, nullptr);
    SONO_FREE(a);
    EXPECT_EQ(SonoMemoryUsageRead(&usage), 0);
}

}  // namespace
