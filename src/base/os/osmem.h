// Tracked allocator: every block carries its caller's file and line, sizes are
// bounded and exhaustion is fatal, so callers never test for null.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t MAX_ALLOC = 0x7FFFFFFF;

// Allocation flags.
inline constexpr uint32_t MEM_FLAG_INPLACE = 1;  // resize only: never move
inline constexpr uint32_t MEM_FLAG_ZERO = 2;     // new blocks only: zero-fill

struct MemStatus {
    uint32_t totalPhysMb;
    uint32_t availPhysMb;
    uint32_t totalPageMb;
    uint32_t availPageMb;
    uint32_t totalVirtualMb;
    uint32_t availVirtualMb;
    uint32_t loadPercent;
};

// Fails the assertion "bytes < MAX_ALLOC" for a request above the limit; the
// allocation entries run it first.
void MemCheckSize(size_t bytes, const char *file, int line);
void *MemAlloc(size_t bytes, uint32_t flags, const char *file, int line);
void *MemDup(const void *src, size_t bytes, uint32_t flags, const char *file, int line);
void MemFree(void *block);
void *MemRealloc(void *block, size_t bytes, uint32_t flags, const char *file, int line);
size_t MemSize(const void *block);
[[noreturn]] void MemOutOfMemory(const char *file, int line);
void MemSetCrashing();
void MemGetStatus(MemStatus *status);

// The calling thread's current property context; null on a new thread.
struct PropContext;
PropContext *PropContextGet();
void PropContextSet(PropContext *context);

#define MEMALLOC(bytes) MemAlloc((bytes), 0, __FILE__, __LINE__)
#define MEMALLOCZ(bytes) MemAlloc((bytes), MEM_FLAG_ZERO, __FILE__, __LINE__)
#define MEMREALLOC(block, bytes) MemRealloc((block), (bytes), 0, __FILE__, __LINE__)
#define MEMDUP(src, bytes) MemDup((src), (bytes), 0, __FILE__, __LINE__)
