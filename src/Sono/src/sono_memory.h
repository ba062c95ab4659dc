#pragma once
// The sound library's memory manager and its one global record. Every block
// carries a 16-byte header with its requested size and the thread slot that
// owns its bytes; counts are kept per thread slot, with peaks.

#include <cstdint>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_linkedlist.h"
#include "Sono/src/sono_os.h"

constexpr int32_t SONO_MEM_THREAD_SLOTS = 32;  // slots 1..32; slot 32 is shared by late threads
constexpr uint32_t SONO_MEM_HEADER_SIZE = 16;

typedef void *(*SonoMemAllocProc)(uint32_t size, uint32_t memoryType);
typedef void *(*SonoMemReallocProc)(void *block, uint32_t size, uint32_t memoryType);
typedef void (*SonoMemFreeProc)(void *block, uint32_t memoryType);

struct SonoMemHeader {
    uint32_t size;        // requested size
    uint32_t blocks;      // 0 in routine mode
    uint32_t firstBlock;  // region mode only
    uint32_t slot;        // thread slot owning the bytes
};

struct SonoMemoryManager {
    uint32_t *bitmap = nullptr;  // one bit per block, 1 = used
    uint8_t *regionBase = nullptr;
    bool headersApart = false;
    int32_t blockCount = 0;
    int32_t blocksInUse = 0;
    int32_t peakBlocksInUse = 0;
    int32_t bytesInUse[SONO_MEM_THREAD_SLOTS + 1] = {};  // [0] total
    uint32_t threadIds[SONO_MEM_THREAD_SLOTS] = {};      // [1..31]; 0 = free
    int32_t peakBytes = 0;
    int32_t peakBlockBytes = 0;
    int32_t overhead = 0;
    int32_t firstFreeHint = 0;
    SonoMemAllocProc allocProc = nullptr;
    SonoMemReallocProc reallocProc = nullptr;
    SonoMemFreeProc freeProc = nullptr;
    HSonoLock lock = nullptr;
    int32_t blockSize = 0;
    SonoMemHeader **apartHeaders = nullptr;  // per first block, with headers apart
};

// Routine mode over the platform heap.
void SonoMemoryManagerConstruct(SonoMemoryManager *mgr);
// Region mode: the manager cuts [base, base + bytes) into blocks. With
// headersApart the headers live in records of the global manager, so the
// region holds only data. 37 for a bad region, 42 when the bitmap cannot be
// allocated.
SonoResult SonoMemoryManagerInitRegion(SonoMemoryManager *mgr, void *base, int32_t bytes, int32_t blockSize,
                                       bool headersApart);
// Frees what region set-up allocated.
void SonoMemoryManagerRelease(SonoMemoryManager *mgr);

void *SonoMemMgrAlloc(SonoMemoryManager *mgr, uint32_t size, const char *file, int32_t line, uint32_t memoryType,
                      bool zeroFill);
void *SonoMemMgrRealloc(SonoMemoryManager *mgr, void *block, uint32_t size, const char *file, int32_t line,
                        uint32_t memoryType);
SonoResult SonoMemMgrFree(SonoMemoryManager *mgr, void *block, const char *file, int32_t line, uint32_t memoryType);
int32_t SonoMemMgrThreadSlot(SonoMemoryManager *mgr, uint32_t threadId);
void SonoMemMgrReleaseThreadSlot(SonoMemoryManager *mgr, uint32_t threadId);

// The library's manager.
void *SonoMemAlloc(uint32_t size, const char *file, int32_t line, uint32_t memoryType, bool zeroFill);
void *SonoMemCalloc(uint32_t size, const char *file, int32_t line, uint32_t memoryType);
void *SonoMemRealloc(void *block, uint32_t size, const char *file, int32_t line, uint32_t memoryType);
SonoResult SonoMemFree(void *block, const char *file, int32_t line, uint32_t memoryType);
int32_t SonoMemThreadSlot(uint32_t threadId);  // 0 = the calling thread
void SonoMemReleaseThreadSlot(uint32_t threadId);

#define SONO_ALLOC(size) SonoMemAlloc((size), __FILE__, __LINE__, 0, false)
#define SONO_CALLOC(size) SonoMemCalloc((size), __FILE__, __LINE__, 0)
#define SONO_REALLOC(block, size) SonoMemRealloc((block), (size), __FILE__, __LINE__, 0)
#define SONO_FREE(block) SonoMemFree((block), __FILE__, __LINE__, 0)

// Memory used by the calling thread since a snapshot.
struct SonoMemoryUsage {
    int32_t start;
};
void SonoMemoryUsageStart(SonoMemoryUsage *usage);
int32_t SonoMemoryUsageRead(const SonoMemoryUsage *usage);

// A block shared by several users, allocated on the first acquire and freed
// when the last user releases it.
struct SonoSharedBlock {
    void *block;
    int32_t users;
};
SonoResult SonoSharedBlockAcquire(SonoSharedBlock *shared, uint32_t size, const char *file, int32_t line,
                                  void **outBlock);
SonoResult SonoSharedBlockRelease(SonoSharedBlock *shared, const char *file, int32_t line);

// Notification kinds.
enum : int32_t {
    SONO_NOTIFY_DEVICE_LIST_CHANGED = 0,
    SONO_NOTIFY_MEMORY_FAILED = 1,
    SONO_NOTIFY_THREAD_CREATED = 2,
};
typedef void (*SonoNotifyProc)(void *system, int32_t kind, const char *text, intptr_t value);

struct SonoGlobals {
    SonoLink systems;  // sentinel of the list of created systems
    SonoMemoryManager *memory;
    int32_t initialisedSystems;
    uint32_t elapsedClock;  // ms, from updates of systems without a software mixer
    uint32_t lastElapsedStamp;
    uint8_t diskBusy;
    SonoNotifyProc notify;
    uint32_t memoryTypeMask;
    uint64_t mixClock;      // ms in 32.32 fixed point, advanced by every mix
    uint32_t lastMixTime;   // millisecond timer at the last mix
    int32_t memoryFlags;    // memory kinds the program asked for (0 here)
};

SonoGlobals *SonoGetGlobals();
