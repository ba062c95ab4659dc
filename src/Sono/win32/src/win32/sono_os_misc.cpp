// The sound library's operating-system layer on Windows: the only part of
// the library that includes system headers. Threads are the compiler
// runtime's POSIX threads (the thread record is shared with the metered
// sections), run at Win32 priorities.
#include <windows.h>
#include <mmsystem.h>

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_os.h"
#include "Sono/win32/src/sono_os_misc.h"

namespace {

std::atomic<SonoOsClockProc> s_clock{nullptr};
std::atomic<SonoOsDeviceCountProc> s_deviceCount{nullptr};
std::atomic<int32_t> s_devicesSeen{-1};


uint64_t CounterMicroseconds() {
    static const uint64_t s_frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return uint64_t(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const uint64_t ticks = uint64_t(now.QuadPart);
    // Whole seconds first: ticks * 1000000 overflows after a few days at 10 MHz.
    return ticks / s_frequency * 1000000u + ticks % s_frequency * 1000000u / s_frequency;
}

uint64_t NowMicroseconds() {
    SonoOsClockProc proc = s_clock.load(std::memory_order_acquire);
    return proc ? proc() : CounterMicroseconds();
}

// Playback plus capture devices of the waveform-audio list.
int32_t SystemDeviceCount() {
    return int32_t(waveOutGetNumDevs() + waveInGetNumDevs());
}

void *ThreadEntry(void *param) {
    SonoOsThread *t = static_cast<SonoOsThread *>(param);
    if (t->name[0])
        pthread_setname_np(pthread_self(), t->name);
    t->proc(t->arg);
    return nullptr;
}

void ApplyPriority(pthread_t thread, int32_t priority) {
    int level = THREAD_PRIORITY_NORMAL;
    switch (priority) {
    case SONO_THREAD_PRIORITY_LOWEST: level = THREAD_PRIORITY_LOWEST; break;
    case SONO_THREAD_PRIORITY_BELOW_NORMAL: level = THREAD_PRIORITY_BELOW_NORMAL; break;
    case SONO_THREAD_PRIORITY_ABOVE_NORMAL: level = THREAD_PRIORITY_ABOVE_NORMAL; break;
    case SONO_THREAD_PRIORITY_HIGHEST: level = THREAD_PRIORITY_HIGHEST; break;
    case SONO_THREAD_PRIORITY_TIME_CRITICAL: level = THREAD_PRIORITY_TIME_CRITICAL; break;
    default: break;
    }
    if (HANDLE h = reinterpret_cast<HANDLE>(pthread_gethandle(thread)))
        SetThreadPriority(h, level);
}

}  // namespace

void *SonoOsHeapAlloc(size_t bytes) {
    return malloc(bytes ? bytes : 1);
}

void *SonoOsHeapRealloc(void *block, size_t bytes) {
    return realloc(block, bytes ? bytes : 1);
}

void SonoOsHeapFree(void *block) {
    free(block);
}

void SonoOsSetClock(SonoOsClockProc proc) {
    s_clock.store(proc, std::memory_order_release);
}

SonoResult SonoOsGetMicroseconds(uint32_t *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = static_cast<uint32_t>(NowMicroseconds());
    return SONO_RESULT_OK;
}

SonoResult SonoOsGetMilliseconds(uint32_t *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = static_cast<uint32_t>(NowMicroseconds() / 1000u);
    return SONO_RESULT_OK;
}

SonoResult SonoOsSleep(uint32_t milliseconds) {
    Sleep(milliseconds);
    return SONO_RESULT_OK;
}

SonoResult SonoOsGetCurrentThreadId(uint32_t *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = uint32_t(GetCurrentThreadId());
    return SONO_RESULT_OK;
}

SonoResult SonoOsThreadCreate(const char *name, SonoOsThreadProc proc, void *arg, int32_t priority, uint32_t,
                              uint32_t, HSonoOsThread *out) {
    if (!out || !proc)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = nullptr;
    SonoOsThread *t = new (std::nothrow) SonoOsThread{};
    if (!t)
        return SONO_RESULT_OUT_OF_MEMORY;
    t->proc = proc;
    t->arg = arg;
    if (name) {
        strncpy(t->name, name, sizeof(t->name) - 1);
        t->name[sizeof(t->name) - 1] = 0;
    }
    if (pthread_create(&t->thread, nullptr, ThreadEntry, t) != 0) {
        delete t;
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    ApplyPriority(t->thread, priority);
    *out = t;
    SonoGlobals *g = SonoGetGlobals();
    if (g->notify)
        g->notify(nullptr, SONO_NOTIFY_THREAD_CREATED, name, reinterpret_cast<intptr_t>(out));
    return SONO_RESULT_OK;
}

SonoResult SonoOsThreadClose(HSonoOsThread thread) {
    if (!thread)
        return SONO_RESULT_OK;
    if (pthread_equal(thread->thread, pthread_self()))
        pthread_detach(thread->thread);
    else
        pthread_join(thread->thread, nullptr);
    delete thread;
    return SONO_RESULT_OK;
}

SonoResult SonoLibraryLoad(const char *fileName, void **outModule) {
    if (!fileName || !outModule)
        return SONO_RESULT_BAD_ARGUMENT;
    *outModule = reinterpret_cast<void *>(LoadLibraryA(fileName));
    return *outModule ? SONO_RESULT_OK : SONO_RESULT_NOT_FOUND;
}

SonoResult SonoLibraryGetSymbol(void *module, const char *name, void **outAddress) {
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

void SonoOsSetDeviceCount(SonoOsDeviceCountProc proc) {
    s_deviceCount.store(proc, std::memory_order_release);
}

void SonoOsResetDevicesSeen() {
    s_devicesSeen.store(-1);
}

SonoResult SonoDevicesChanged(bool *outChanged) {
    SonoOsDeviceCountProc proc = s_deviceCount.load(std::memory_order_acquire);
    int32_t count = proc ? proc() : SystemDeviceCount();
    int32_t seen = s_devicesSeen.exchange(count);
    if (outChanged)
        *outChanged = seen != -1 && seen != count;
    return SONO_RESULT_OK;
}
