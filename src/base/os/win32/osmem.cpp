// Windows side of the tracked allocator: the C heap, with the block sizes
// the CRT keeps and the memory status from the system.
#include "base/os/osmem.h"

#include "base/os/exe/errdump/ederror.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {
std::atomic<bool> s_outOfMemory{false};
thread_local PropContext *s_propContext = nullptr;
}  // namespace

void MemCheckSize(size_t bytes, const char *file, int line) {
    if (!(bytes < MAX_ALLOC))
        ErrAssert("bytes < MAX_ALLOC", file, line);
}

void *MemAlloc(size_t bytes, uint32_t flags, const char *file, int line) {
    MemCheckSize(bytes, file, line);
    void *block = malloc(bytes ? bytes : 1);
    if (!block)
        MemOutOfMemory(file, line);
    if (flags & MEM_FLAG_ZERO)
        memset(block, 0, bytes);
    return block;
}

void *MemDup(const void *src, size_t bytes, uint32_t flags, const char *file, int line) {
    void *block = MemAlloc(bytes, flags & ~MEM_FLAG_ZERO, file, line);
    if (bytes)
        memcpy(block, src, bytes);
    return block;
}

void MemFree(void *block) {
    free(block);
}

void *MemRealloc(void *block, size_t bytes, uint32_t flags, const char *file, int line) {
    MemCheckSize(bytes, file, line);
    if (!block)
        return MemAlloc(bytes, flags, file, line);
    if (flags & MEM_FLAG_INPLACE)
        return _msize(block) >= bytes ? block : nullptr;
    void *grown = realloc(block, bytes ? bytes : 1);
    if (!grown)
        MemOutOfMemory(file, line);
    return grown;
}

size_t MemSize(const void *block) {
    return block ? _msize(const_cast<void *>(block)) : 0;
}

void MemOutOfMemory(const char *file, int line) {
    if (s_outOfMemory.exchange(true)) {
        for (;;)
            Sleep(INFINITE);
    }
    ErrAssert("Out of memory", file, line);
}

void MemSetCrashing() {
}

void MemGetStatus(MemStatus *status) {
    MEMORYSTATUSEX m{};
    m.dwLength = sizeof(m);
    GlobalMemoryStatusEx(&m);
    status->totalPhysMb = uint32_t(m.ullTotalPhys >> 20);
    status->availPhysMb = uint32_t(m.ullAvailPhys >> 20);
    status->totalPageMb = uint32_t(m.ullTotalPageFile >> 20);
    status->availPageMb = uint32_t(m.ullAvailPageFile >> 20);
    // A 32-bit process sees at most 2 GiB of user address space.
    status->totalVirtualMb = 2048;
    status->availVirtualMb = 2048;
    status->loadPercent = m.dwMemoryLoad;
}

PropContext *PropContextGet() {
    return s_propContext;
}

void PropContextSet(PropContext *context) {
    s_propContext = context;
}
