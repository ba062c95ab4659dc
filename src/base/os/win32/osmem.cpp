// Windows side of the tracked allocator: the C heap, with the block sizes
// the CRT keeps and the memory status from the system.
#include "base/os/osmem.h"

#include "base/os/osmemplatform.h"

#include <windows.h>

#include <malloc.h>

size_t MemPlatformBlockSize(void *block) {
    return _msize(block);
}

void MemPlatformParkThread() {
    for (;;)
        Sleep(INFINITE);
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
