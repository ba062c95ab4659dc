// The sound library's operating-system layer: the only part of the library
// that includes system headers.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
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


uint64_t MonotonicMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint64_t NowMicroseconds() {
    SonoOsClockProc proc = s_clock.load(std::memory_order_acquire);
    return proc ? proc() : MonotonicMicroseconds();
}

// Playback and capture devices of ALSA's card list, as the kernel shows it:
// one line per PCM device naming "playback" and/or "capture".
int32_t SystemDeviceCount() {
    FILE *f = fopen("/proc/asound/pcm", "r");
    if (!f)
        return 0;
    int32_t count = 0;
    char line[512];
    while (fgets(line, sizeof(line), f)) {
        if (strstr(line, "playback"))
            ++count;
        if (strstr(line, "capture"))
            ++count;
    }
    fclose(f);
    return count;
}

void *ThreadEntry(void *param) {
    SonoOsThread *t = static_cast<SonoOsThread *>(param);
    if (t->name[0])
        pthread_setname_np(pthread_self(), t->name);
    t->proc(t->arg);
    return nullptr;
}

// Scheduling priorities need privileges on Linux; the code is kept so that a
// privileged run gets the ordering the library asks for.
void ApplyPriority(pthread_t thread, int32_t priority) {
    if (priority == SONO_THREAD_PRIORITY_TIME_CRITICAL || priority == SONO_THREAD_PRIORITY_HIGHEST) {
        sched_param sp{};
        sp.sched_priority = priority == SONO_THREAD_PRIORITY_TIME_CRITICAL ? sched_get_priority_max(SCHED_RR)
                                                                           : sched_get_priority_min(SCHED_RR);
        pthread_setschedparam(thread, SCHED_RR, &sp);
    }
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
    timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0) {
    }
    return SONO_RESULT_OK;
}

SonoResult SonoOsGetCurrentThreadId(uint32_t *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    static thread_local uint32_t s_id = static_cast<uint32_t>(syscall(SYS_gettid));
    *out = s_id;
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
        // Thread names are at most 15 characters here.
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
    *outModule = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    return *outModule ? SONO_RESULT_OK : SONO_RESULT_NOT_FOUND;
}

SonoResult SonoLibraryGetSymbol(void *module, const char *name, void **outAddress) {
    if (!module || !outAddress)
        return SONO_RESULT_BAD_ARGUMENT;
    *outAddress = name ? dlsym(module, name) : nullptr;
    return *outAddress ? SONO_RESULT_OK : SONO_RESULT_UNSUPPORTED_FORMAT;
}

SonoResult SonoLibraryFree(void *module) {
    if (!module || dlclose(module) != 0)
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
