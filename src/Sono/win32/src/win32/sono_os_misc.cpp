// The sound library's operating-system layer on Windows: the clock, the
// sound device count, thread priorities (threads are the compiler runtime's
// POSIX threads, run at Win32 priorities), sleeping and shared libraries.
#include <windows.h>
#include <mmsystem.h>

#include <pthread.h>

#include <cstdio>
#include <cstring>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_os.h"
#include "Sono/win32/src/sono_os_misc.h"
#include "Sono/win32/src/sono_os_platform.h"

// The performance counter's frequency is fixed while the system runs, so it is read once, on the
// first call, through a static whose initialisation C++ makes thread-safe.
uint64_t SonoOsPlatformMicroseconds() {
    static const uint64_t s_frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return uint64_t(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // At 10 MHz, 25000003 ticks are 2 whole seconds, giving 2000000, and 5000003 ticks over,
    // giving 500000, so 2500000 in all. The remainder is below the frequency, so its product with
    // a million stays small.
    const uint64_t ticks = uint64_t(now.QuadPart);
    // Whole seconds first: ticks * 1000000 overflows after a few days at 10 MHz.
    return ticks / s_frequency * 1000000u + ticks % s_frequency * 1000000u / s_frequency;
}

// Playback plus capture devices of the waveform-audio list.
int32_t SonoOsPlatformDeviceCount() {
    return int32_t(waveOutGetNumDevs() + waveInGetNumDevs());
}

void SonoOsPlatformThreadPriority(pthread_t thread, int32_t priority) {
    // A value outside the five cases sets the thread to normal; it does not leave the old level in
    // place.
    int level = THREAD_PRIORITY_NORMAL;
    switch (priority) {
    case SONO_THREAD_PRIORITY_LOWEST: level = THREAD_PRIORITY_LOWEST; break;
    case SONO_THREAD_PRIORITY_BELOW_NORMAL: level = THREAD_PRIORITY_BELOW_NORMAL; break;
    case SONO_THREAD_PRIORITY_ABOVE_NORMAL: level = THREAD_PRIORITY_ABOVE_NORMAL; break;
    case SONO_THREAD_PRIORITY_HIGHEST: level = THREAD_PRIORITY_HIGHEST; break;
    case SONO_THREAD_PRIORITY_TIME_CRITICAL: level = THREAD_PRIORITY_TIME_CRITICAL; break;
    default: break;
    }
    // The handle belongs to the thread library, so it is not closed here. Without one the call
    // does nothing.
    if (HANDLE h = reinterpret_cast<HANDLE>(pthread_gethandle(thread)))
        SetThreadPriority(h, level);
}

SonoResult SonoOsSleep(uint32_t milliseconds) {
    // The count goes to Win32 as it is: 0 gives up the rest of the time slice, and 0xFFFFFFFF
    // (INFINITE) does not return.
    Sleep(milliseconds);
    return SONO_RESULT_OK;
}

SonoResult SonoOsGetCurrentThreadId(uint32_t *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = uint32_t(GetCurrentThreadId());
    return SONO_RESULT_OK;
}

SonoResult SonoLibraryLoad(const char *fileName, void **outModule) {
    // A successful load adds a reference to the module, which SonoLibraryFree gives back. A failed
    // one leaves null in the output.
    if (!fileName || !outModule)
        return SONO_RESULT_BAD_ARGUMENT;
    *outModule = reinterpret_cast<void *>(LoadLibraryA(fileName));
    return *outModule ? SONO_RESULT_OK : SONO_RESULT_NOT_FOUND;
}

SonoResult SonoLibraryGetSymbol(void *module, const char *name, void **outAddress) {
    // A null name is treated like a symbol that is not exported: the output becomes null and the
    // result is the same.
    if (!module || !outAddress)
        return SONO_RESULT_BAD_ARGUMENT;
    *outAddress = name ? reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name)) : nullptr;
    return *outAddress ? SONO_RESULT_OK : SONO_RESULT_UNSUPPORTED_FORMAT;
}

SonoResult SonoLibraryFree(void *module) {
    if (!module || !FreeLibrary(static_cast<HMODULE>(module)))
        return SONO_RESULT_BAD_ARGUMENT;
    return SONO_RESULT_OK;
}

