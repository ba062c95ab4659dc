/*
 * Hands out memory through managers that work in one of two ways: forwarding to allocation
 * routines, or cutting runs of equal blocks from a region supplied by the caller and tracked in a
 * bitmap. Each allocation has a header with its size, block count and the thread slot it is
 * charged to, placed right before the data or, for a region with headers apart, allocated from the
 * static manager. Allocating, resizing and freeing take the manager's lock and update the counters
 * under it. Functions without a manager argument use the one the globals point at. A per-thread
 * usage meter and a use-counted shared block build on these.
 */
#include "Sono/src/sono_memory.h"

#include <cstdio>
#include <cstring>

namespace {

void *HeapAllocRoutine(uint32_t size, uint32_t) {
    return SonoOsHeapAlloc(size);
}

void *HeapReallocRoutine(void *block, uint32_t size, uint32_t) {
    return SonoOsHeapRealloc(block, size);
}

void HeapFreeRoutine(void *block, uint32_t) {
    SonoOsHeapFree(block);
}

// Constant initialisation puts the routines in place before any dynamic initialiser runs, so
// static constructors in other files can already allocate.
constinit SonoMemoryManager s_manager = {
    .allocProc = HeapAllocRoutine,
    .reallocProc = HeapReallocRoutine,
    .freeProc = HeapFreeRoutine,
};

// The list of systems starts as a sentinel linked to itself, which is how an empty list looks.
SonoGlobals s_globals = {
    .systems = {&s_globals.systems, &s_globals.systems, nullptr},
    .memory = &s_manager,
    .initialisedSystems = 0,
    .elapsedClock = 0,
    .lastElapsedStamp = 0,
    .diskBusy = 0,
    .notify = nullptr,
    .memoryTypeMask = 0,
    .mixClock = 0,
    .lastMixTime = 0,
    .memoryFlags = 0,
};

// The lock comes from static storage, so creating it allocates nothing.
void Enter(SonoMemoryManager *mgr) {
    if (!mgr->lock)
        SonoLockCreate(&mgr->lock, true);
    SonoLockEnter(mgr->lock);
}

void Leave(SonoMemoryManager *mgr) {
    SonoLockLeave(mgr->lock);
}

bool IsUsed(const SonoMemoryManager *mgr, int32_t index) {
    return (mgr->bitmap[index >> 5] >> (index & 31)) & 1u;
}

// First-fit search for count free blocks in a row from start; returns the first block of the run
// or -1. The run must end before both limit and blockCount, so a start at blockCount simply finds
// nothing.
int32_t RunSearch(const SonoMemoryManager *mgr, int32_t start, int32_t limit, int32_t count) {
    int32_t run = 0;
    int32_t begin = start;
    int32_t i = start;
    while (i < limit && i < mgr->blockCount) {
        // A full word cannot hold any part of a run, so 32 blocks are skipped at once. This is
        // tried only at a word boundary, where i stands for the whole word.
        if ((i & 31) == 0 && mgr->bitmap[i >> 5] == 0xFFFFFFFFu) {
            run = 0;
            i += 32;
            continue;
        }
        if (IsUsed(mgr, i)) {
            run = 0;
        } else {
            if (run == 0)
                begin = i;
            if (++run == count)
                return begin;
        }
        ++i;
    }
    return -1;
}

void SetBit(SonoMemoryManager *mgr, int32_t index, bool used) {
    if (used)
        mgr->bitmap[index >> 5] |= 1u << (index & 31);
    else
        mgr->bitmap[index >> 5] &= ~(1u << (index & 31));
}

// Sets or clears a run: single bits up to a word boundary, whole words by memset, then the
// remaining bits. For first = 30 and count = 40 that is bits 30 and 31, the word of 32 to 63, and
// bits 64 to 69. It also maintains firstFreeHint, below which no block is free, so searches can
// start there.
void Mark(SonoMemoryManager *mgr, int32_t first, int32_t count, bool used) {
    int32_t i = first;
    int32_t end = first + count;
    while (i < end && (i & 31) != 0)
        SetBit(mgr, i++, used);
    int32_t words = (end - i) >> 5;
    if (words > 0) {
        memset(&mgr->bitmap[i >> 5], used ? 0xFF : 0, static_cast<size_t>(words) * 4);
        i += words * 32;
    }
    while (i < end)
        SetBit(mgr, i++, used);

    if (used) {
        if (first == mgr->firstFreeHint)
            mgr->firstFreeHint = end;
        // The block after the new run may already be taken, so the hint moves on to the next free
        // one, or to blockCount when the region is full.
        if (mgr->firstFreeHint < mgr->blockCount && IsUsed(mgr, mgr->firstFreeHint)) {
            int32_t next = RunSearch(mgr, mgr->firstFreeHint, mgr->blockCount, 1);
            mgr->firstFreeHint = next < 0 ? mgr->blockCount : next;
        }
    } else if (first < mgr->firstFreeHint) {
        mgr->firstFreeHint = first;
    }
}

// Rounds up to whole blocks: with 512-byte blocks, 513 bytes need (513 + 511) / 512 = 2. A request
// larger than the region gives blockCount + 1, a run no search can find, and the 64-bit sum cannot
// overflow.
int32_t BlocksFor(const SonoMemoryManager *mgr, uint32_t bytes) {
    int64_t blocks = (static_cast<int64_t>(bytes) + mgr->blockSize - 1) / mgr->blockSize;
    if (blocks < 1)
        blocks = 1;  // every block handed out has an address of its own
    return blocks > mgr->blockCount ? mgr->blockCount + 1 : static_cast<int32_t>(blocks);
}

// With headers apart the region holds data only, so the header takes no room in the run.
uint32_t WithHeader(const SonoMemoryManager *mgr, uint32_t size) {
    return mgr->headersApart ? size : size + SONO_MEM_HEADER_SIZE;
}

// Reports a failed request with its place in the source and its size. Callers leave their
// manager's lock first, so the callback does not run under it. Long paths are cut to fit the
// buffer.
void Failed(const char *file, int32_t line, uint32_t size) {
    if (!s_globals.notify)
        return;
    char text[256];
    snprintf(text, sizeof(text), "%s (%d)", file ? file : "", line);
    s_globals.notify(nullptr, SONO_NOTIFY_MEMORY_FAILED, text, static_cast<intptr_t>(size));
}

// Fills in the header and charges the allocation twice: to entry 0, the total, and to the entry of
// the thread's slot. The size is the requested one, without header or rounding. Allocations made
// by the routines pass 0 blocks and leave the block counters alone.
void Account(SonoMemoryManager *mgr, SonoMemHeader *header, uint32_t size, int32_t blocks, int32_t slot) {
    header->size = size;
    header->blocks = static_cast<uint32_t>(blocks);
    header->slot = static_cast<uint32_t>(slot);
    mgr->bytesInUse[0] += static_cast<int32_t>(size);
    mgr->bytesInUse[slot] += static_cast<int32_t>(size);
    if (mgr->bytesInUse[0] > mgr->peakBytes)
        mgr->peakBytes = mgr->bytesInUse[0];
    mgr->blocksInUse += blocks;
    if (mgr->blocksInUse > mgr->peakBlocksInUse) {
        // The byte peak was brought up to date above, so the overhead of rounding and headers is
        // taken against a peak that includes this allocation.
        mgr->peakBlocksInUse = mgr->blocksInUse;
        mgr->peakBlockBytes = mgr->peakBlocksInUse * mgr->blockSize;
        mgr->overhead = mgr->peakBlockBytes - mgr->peakBytes;
    }
}

void Unaccount(SonoMemoryManager *mgr, const SonoMemHeader *header) {
    mgr->bytesInUse[0] -= static_cast<int32_t>(header->size);
    // Entry 0 is the total and has just been reduced, so a header with slot 0 must not subtract
    // from it again. The bytes come off the slot that was charged, whichever thread frees the
    // block.
    if (header->slot >= 1 && header->slot <= SONO_MEM_THREAD_SLOTS)
        mgr->bytesInUse[header->slot] -= static_cast<int32_t>(header->size);
    mgr->blocksInUse -= static_cast<int32_t>(header->blocks);
}

// Finds the header of a block handed out by mgr.
SonoMemHeader *HeaderOf(SonoMemoryManager *mgr, void *block) {
    if (!mgr->headersApart)
        return reinterpret_cast<SonoMemHeader *>(static_cast<uint8_t *>(block) - SONO_MEM_HEADER_SIZE);
    // Only the entry of a run's first block is filled in, so block must be the address that was
    // handed out, not one inside the run.
    int64_t index = (static_cast<uint8_t *>(block) - mgr->regionBase) / mgr->blockSize;
    return mgr->apartHeaders[index];
}

uint8_t *BlockAddress(SonoMemoryManager *mgr, int32_t first) {
    return mgr->regionBase + static_cast<int64_t>(first) * mgr->blockSize;
}

// Returns the slot of a thread, claiming a free one if it has none; the caller holds the lock.
// Slots 1 to SONO_MEM_THREAD_SLOTS - 1 belong to one thread each. When they are all taken, further
// threads share the last entry, SONO_MEM_THREAD_SLOTS. An id of 0 means the calling thread, and in
// the table it marks a free slot.
int32_t SlotLocked(SonoMemoryManager *mgr, uint32_t threadId) {
    if (threadId == 0)
        SonoOsGetCurrentThreadId(&threadId);
    // A thread keeps the slot it holds even when an earlier slot has been
    // freed since it took it: look for its own slot before claiming one.
    for (int32_t slot = 1; slot < SONO_MEM_THREAD_SLOTS; ++slot) {
        if (mgr->threadIds[slot] == threadId)
            return slot;
    }
    for (int32_t slot = 1; slot < SONO_MEM_THREAD_SLOTS; ++slot) {
        if (mgr->threadIds[slot] == 0) {
            mgr->threadIds[slot] = threadId;
            mgr->bytesInUse[slot] = 0;
            return slot;
        }
    }
    return SONO_MEM_THREAD_SLOTS;
}

}  // namespace

SonoGlobals *SonoGetGlobals() {
    return &s_globals;
}

// Overwrites every field without freeing anything, so it suits a manager that does not hold a
// region yet.
void SonoMemoryManagerConstruct(SonoMemoryManager *mgr) {
    *mgr = SonoMemoryManager{};
    mgr->allocProc = HeapAllocRoutine;
    mgr->reallocProc = HeapReallocRoutine;
    mgr->freeProc = HeapFreeRoutine;
}

// Turns a manager into one that serves blocks from base. The region stays the caller's property,
// and bytes left over after the last whole block go unused. Nothing in the manager changes until
// both tables have been allocated, so a failure leaves it as it was.
SonoResult SonoMemoryManagerInitRegion(SonoMemoryManager *mgr, void *base, int32_t bytes, int32_t blockSize,
                                       bool headersApart) {
    if (!mgr || !base || bytes <= 0 || blockSize <= 0 || bytes / blockSize == 0)
        return SONO_RESULT_BAD_ARGUMENT;
    if (mgr == &s_manager && headersApart)
        return SONO_RESULT_BAD_ARGUMENT;  // its headers would come from itself
    int32_t blocks = bytes / blockSize;
    // One bit per block, rounded up to whole words: 40 blocks take 2 words, and bits 40 to 63 are
    // then marked used below.
    size_t words = (static_cast<size_t>(blocks) + 31) / 32;
    uint32_t *bitmap = static_cast<uint32_t *>(SONO_CALLOC(static_cast<uint32_t>(words * 4)));
    if (!bitmap)
        return SONO_RESULT_OUT_OF_MEMORY;
    SonoMemHeader **apart = nullptr;
    if (headersApart) {
        apart = static_cast<SonoMemHeader **>(SONO_CALLOC(static_cast<uint32_t>(blocks * sizeof(void *))));
        if (!apart) {
            SONO_FREE(bitmap);
            return SONO_RESULT_OUT_OF_MEMORY;
        }
    }
    // Bits past the last block are set so that whole-word skips stay inside.
    for (int32_t i = blocks; i < static_cast<int32_t>(words * 32); ++i)
        bitmap[i >> 5] |= 1u << (i & 31);
    mgr->bitmap = bitmap;
    mgr->apartHeaders = apart;
    mgr->regionBase = static_cast<uint8_t *>(base);
    mgr->blockCount = blocks;
    mgr->blockSize = blockSize;
    mgr->headersApart = headersApart;
    mgr->firstFreeHint = 0;
    // Allocating, resizing and freeing each test their own routine to choose between heap and
    // region, so the three must be set or cleared together.
    mgr->allocProc = nullptr;
    mgr->reallocProc = nullptr;
    mgr->freeProc = nullptr;
    return SONO_RESULT_OK;
}

// Frees the tables but not the region. Blocks must be given back before this, since freeing them
// needs the bitmap and the header table.
void SonoMemoryManagerRelease(SonoMemoryManager *mgr) {
    SONO_FREE(mgr->bitmap);
    SONO_FREE(mgr->apartHeaders);
    mgr->bitmap = nullptr;
    mgr->apartHeaders = nullptr;
}

void *SonoMemMgrAlloc(SonoMemoryManager *mgr, uint32_t size, const char *file, int32_t line, uint32_t memoryType,
                      bool zeroFill) {
    Enter(mgr);
    // Keeps the size with its header within a signed 32-bit value, which the counters and the
    // block arithmetic rely on.
    if (size > 0x7FFFFFFFu - SONO_MEM_HEADER_SIZE) {
        Leave(mgr);
        Failed(file, line, size);
        return nullptr;
    }
    uint32_t full = WithHeader(mgr, size);
    SonoMemHeader *header = nullptr;
    uint8_t *data = nullptr;
    int32_t blocks = 0;
    if (mgr->allocProc) {
        header = static_cast<SonoMemHeader *>(mgr->allocProc(full, memoryType & s_globals.memoryTypeMask));
        if (header)
            data = reinterpret_cast<uint8_t *>(header) + SONO_MEM_HEADER_SIZE;
    } else {
        blocks = BlocksFor(mgr, full);
        int32_t first = RunSearch(mgr, mgr->firstFreeHint, mgr->blockCount, blocks);
        if (first >= 0) {
            if (mgr->headersApart) {
                // The header comes from the static manager while this manager's lock is held, so
                // the locks nest in that order. If it fails, the run has not been marked yet and
                // simply stays free.
                header = static_cast<SonoMemHeader *>(
                    SonoMemMgrAlloc(&s_manager, sizeof(SonoMemHeader), file, line, memoryType, false));
                if (header) {
                    data = BlockAddress(mgr, first);
                    mgr->apartHeaders[first] = header;
                }
            } else {
                header = reinterpret_cast<SonoMemHeader *>(BlockAddress(mgr, first));
                data = reinterpret_cast<uint8_t *>(header) + SONO_MEM_HEADER_SIZE;
            }
            if (header) {
                Mark(mgr, first, blocks, true);
                header->firstBlock = static_cast<uint32_t>(first);
            }
        }
    }
    if (!header) {
        Leave(mgr);
        Failed(file, line, size);
        return nullptr;
    }
    Account(mgr, header, size, blocks, SlotLocked(mgr, 0));
    if (zeroFill)
        memset(data, 0, size);
    Leave(mgr);
    return data;
}

// Resizes a block, in place if the blocks after it allow, and returns its address, which may be
// new. A null block makes this a plain allocation. The bytes are charged afresh to the calling
// thread, even if another one allocated the block.
void *SonoMemMgrRealloc(SonoMemoryManager *mgr, void *block, uint32_t size, const char *file, int32_t line,
                        uint32_t memoryType) {
    if (!block)
        return SonoMemMgrAlloc(mgr, size, file, line, memoryType, false);
    Enter(mgr);
    if (size > 0x7FFFFFFFu - SONO_MEM_HEADER_SIZE) {
        Leave(mgr);
        Failed(file, line, size);
        return nullptr;
    }
    SonoMemHeader *header = HeaderOf(mgr, block);
    // A copy is needed because the routine may release the old header, and a move within the
    // region may overwrite it, before the old size is taken off the counters.
    const SonoMemHeader old = *header;
    uint8_t *data = nullptr;
    int32_t blocks = 0;
    // A failure leaves the old block, its run and the counters untouched, so
    // the caller keeps a block nobody else can be given.
    if (mgr->reallocProc) {
        SonoMemHeader *moved = static_cast<SonoMemHeader *>(
            mgr->reallocProc(header, WithHeader(mgr, size), memoryType & s_globals.memoryTypeMask));
        if (moved) {
            header = moved;
            data = reinterpret_cast<uint8_t *>(moved) + SONO_MEM_HEADER_SIZE;
        }
    } else {
        int32_t oldFirst = static_cast<int32_t>(old.firstBlock);
        int32_t oldBlocks = static_cast<int32_t>(old.blocks);
        blocks = BlocksFor(mgr, WithHeader(mgr, size));
        // Freeing the old run first lets the new one reuse its blocks; the lock keeps other
        // threads from taking them meanwhile. Say blocks 4 and 5 must grow to three: if 6 is free
        // the run stays at 4, but if 6 is taken and 3 is free it can become 3 to 5, overlapping
        // the old run.
        Mark(mgr, oldFirst, oldBlocks, false);
        int32_t first = -1;
        if (RunSearch(mgr, oldFirst, oldFirst + blocks, blocks) == oldFirst) {
            first = oldFirst;
        } else {
            first = RunSearch(mgr, mgr->firstFreeHint, mgr->blockCount, blocks);
        }
        if (first < 0) {
            // Marking the run used again restores both the bits and the search hint.
            Mark(mgr, oldFirst, oldBlocks, true);
        } else {
            Mark(mgr, first, blocks, true);
            uint8_t *oldAddress = BlockAddress(mgr, oldFirst);
            uint8_t *newAddress = BlockAddress(mgr, first);
            if (first != oldFirst) {
                // The new run may overlap the old one; never copy past the new end.
                uint32_t keep = old.size < size ? old.size : size;
                memmove(newAddress, oldAddress, WithHeader(mgr, keep));
            }
            if (mgr->headersApart) {
                // Cleared before the new entry is written, since both are the same entry when the
                // run stays in place.
                mgr->apartHeaders[oldFirst] = nullptr;
                mgr->apartHeaders[first] = header;
                data = newAddress;
            } else {
                header = reinterpret_cast<SonoMemHeader *>(newAddress);
                data = newAddress + SONO_MEM_HEADER_SIZE;
            }
            header->firstBlock = static_cast<uint32_t>(first);
        }
    }
    if (!data) {
        Leave(mgr);
        Failed(file, line, size);
        return nullptr;
    }
    // The old size comes off before the new one goes on, so the peaks never count both at once.
    Unaccount(mgr, &old);
    Account(mgr, header, size, blocks, SlotLocked(mgr, 0));
    Leave(mgr);
    return data;
}

// Gives a block back; null is accepted and does nothing. The block must come from this same
// manager, because its header is looked up by this manager's layout.
SonoResult SonoMemMgrFree(SonoMemoryManager *mgr, void *block, const char *, int32_t, uint32_t memoryType) {
    if (!block)
        return SONO_RESULT_OK;
    Enter(mgr);
    SonoMemHeader *header = HeaderOf(mgr, block);
    Unaccount(mgr, header);
    header->slot = 0;
    SonoMemHeader *apart = nullptr;
    if (mgr->freeProc) {
        mgr->freeProc(header, memoryType & s_globals.memoryTypeMask);
    } else {
        int32_t first = static_cast<int32_t>(header->firstBlock);
        Mark(mgr, first, static_cast<int32_t>(header->blocks), false);
        if (mgr->headersApart) {
            apart = header;
            // Must happen under the lock: once it is left, another thread may get this run and
            // store its own header here.
            mgr->apartHeaders[first] = nullptr;
        }
    }
    Leave(mgr);
    // The separate header goes back to the static manager after this manager's lock has been left.
    // The pointer kept in apart is needed because the table entry is already cleared.
    if (apart)
        SonoMemMgrFree(&s_manager, apart, nullptr, 0, memoryType);
    return SONO_RESULT_OK;
}

int32_t SonoMemMgrThreadSlot(SonoMemoryManager *mgr, uint32_t threadId) {
    Enter(mgr);
    int32_t slot = SlotLocked(mgr, threadId);
    Leave(mgr);
    return slot;
}

// Gives up the slot of a thread, so that another can claim it with its count starting from zero. A
// thread on the shared last entry owns no slot, and nothing changes for it.
void SonoMemMgrReleaseThreadSlot(SonoMemoryManager *mgr, uint32_t threadId) {
    if (threadId == 0)
        SonoOsGetCurrentThreadId(&threadId);
    Enter(mgr);
    for (int32_t slot = 1; slot < SONO_MEM_THREAD_SLOTS; ++slot) {
        if (mgr->threadIds[slot] == threadId) {
            mgr->threadIds[slot] = 0;
            mgr->bytesInUse[slot] = 0;
        }
    }
    Leave(mgr);
}

void *SonoMemAlloc(uint32_t size, const char *file, int32_t line, uint32_t memoryType, bool zeroFill) {
    return SonoMemMgrAlloc(s_globals.memory, size, file, line, memoryType, zeroFill);
}

void *SonoMemCalloc(uint32_t size, const char *file, int32_t line, uint32_t memoryType) {
    return SonoMemMgrAlloc(s_globals.memory, size, file, line, memoryType, true);
}

void *SonoMemRealloc(void *block, uint32_t size, const char *file, int32_t line, uint32_t memoryType) {
    return SonoMemMgrRealloc(s_globals.memory, block, size, file, line, memoryType);
}

SonoResult SonoMemFree(void *block, const char *file, int32_t line, uint32_t memoryType) {
    return SonoMemMgrFree(s_globals.memory, block, file, line, memoryType);
}

int32_t SonoMemThreadSlot(uint32_t threadId) {
    return SonoMemMgrThreadSlot(s_globals.memory, threadId);
}

void SonoMemReleaseThreadSlot(uint32_t threadId) {
    SonoMemMgrReleaseThreadSlot(s_globals.memory, threadId);
}

// Notes the bytes charged to the calling thread's slot, to be compared later by
// SonoMemoryUsageRead. Both calls must come from the same thread, as each looks up the slot of its
// caller.
void SonoMemoryUsageStart(SonoMemoryUsage *usage) {
    SonoMemoryManager *mgr = s_globals.memory;
    Enter(mgr);
    usage->start = mgr->bytesInUse[SlotLocked(mgr, 0)];
    Leave(mgr);
}

// Returns the change since the start: 300 bytes allocated and 100 of them freed give 200. It turns
// negative when more of the slot's memory was freed than allocated in between.
int32_t SonoMemoryUsageRead(const SonoMemoryUsage *usage) {
    SonoMemoryManager *mgr = s_globals.memory;
    Enter(mgr);
    int32_t now = mgr->bytesInUse[SlotLocked(mgr, 0)];
    Leave(mgr);
    return now - usage->start;
}

// The first user allocates the block and so decides its size; later calls ignore size and share
// what is there. A failed allocation does not count as a user. Each success needs one matching
// release.
SonoResult SonoSharedBlockAcquire(SonoSharedBlock *shared, uint32_t size, const char *file, int32_t line,
                                  void **outBlock) {
    if (!shared->block) {
        shared->block = SonoMemAlloc(size, file, line, 0, false);
        if (!shared->block)
            return SONO_RESULT_OUT_OF_MEMORY;
    }
    shared->users++;
    if (outBlock)
        *outBlock = shared->block;
    return SONO_RESULT_OK;
}

// Frees the block when its last user leaves and clears the pointer, so a later acquire allocates
// anew. With no users left the call does nothing.
SonoResult SonoSharedBlockRelease(SonoSharedBlock *shared, const char *file, int32_t line) {
    if (shared->users <= 0)
        return SONO_RESULT_OK;
    if (--shared->users == 0) {
        SonoMemFree(shared->block, file, line, 0);
        shared->block = nullptr;
    }
    return SONO_RESULT_OK;
}
