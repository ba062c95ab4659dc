#include "base/os/osmem.h"

#include "base/os/exe/errdump/ederror.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {
std::atomic<bool> s_outOfMemory{false};
std::atomic<bool> s_crashing{false};
thread_local PropContext *s_propContext = nullptr;

// Blocks of a few megabytes (downloaded files, their decoded and stored
// forms) come and go all the time. Mapped and unmapped one by one, every reuse
// pays a page fault per page and a TLB flush on every core; kept in the heap,
// they are reused warm. Memory above the trim threshold still goes back.
[[maybe_unused]] const bool s_heapTuned = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    return true;
}();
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
    if (flags & MEM_FLAG_INPLACE) {
        // The C heap cannot grow a block in place; it can only tell whether
        // the block is already big enough.
        return malloc_usable_size(block) >= bytes ? block : nullptr;
    }
    void *grown = realloc(block, bytes ? bytes : 1);
    if (!grown)
        MemOutOfMemory(file, line);
    return grown;
}

size_t MemSize(const void *block) {
    return block ? malloc_usable_size(const_cast<void *>(block)) : 0;
}

void MemOutOfMemory(const char *file, int line) {
    if (s_outOfMemory.exchange(true)) {
        // A second thread never reports. It parks instead of ending itself:
        // unwinding a thread out of an allocation can run code that needs
        // memory, and the first thread ends the process with code 1 anyway.
        for (;;)
            pause();
    }
    // The release heap keeps no per-block records, so there is nothing to
    // walk into "MemErr.log"; go straight to the assertion.
    ErrAssert("Out of memory", file, line);
}

void MemSetCrashing() {
    s_crashing = true;
}

void MemGetStatus(MemStatus *status) {
    struct sysinfo info {};
    sysinfo(&info);
    uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    uint64_t totalPhys = info.totalram * unit;
    uint64_t availPhys = (info.freeram + info.bufferram) * unit;
    uint64_t totalSwap = info.totalswap * unit;
    uint64_t availSwap = info.freeswap * unit;
    status->totalPhysMb = uint32_t(totalPhys >> 20);
    status->availPhysMb = uint32_t(availPhys >> 20);
    status->totalPageMb = uint32_t((totalPhys + totalSwap) >> 20);
    status->availPageMb = uint32_t((availPhys + availSwap) >> 20);
    // A 32-bit process sees at most 2 GiB of user address space.
    status->totalVirtualMb = 2048;
    status->availVirtualMb = 2048;
    status->loadPercent = totalPhys ? uint32_t(100 - (availPhys * 100) / totalPhys) : 0;
}

PropContext *PropContextGet() {
    return s_propContext;
}

void PropContextSet(PropContext *context) {
    s_propContext = context;
}
