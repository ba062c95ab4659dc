// Linux side of the tracked allocator: glibc's heap and the memory status
// from sysinfo.
#include "base/os/osmem.h"

#include "base/os/osmemplatform.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {
std::atomic<bool> s_crashing{false};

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

size_t MemPlatformBlockSize(void *block) {
    return malloc_usable_size(block);
}

void MemPlatformParkThread() {
    for (;;)
        pause();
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
