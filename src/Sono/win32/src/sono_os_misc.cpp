// The sound library's operating-system layer on Linux: the clock, the sound
// device count, thread priorities, sleeping and shared libraries.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_os.h"
#include "Sono/win32/src/sono_os_misc.h"
#include "Sono/win32/src/sono_os_platform.h"

uint64_t SonoOsPlatformMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

// Playback and capture devices of ALSA's card list, as the kernel shows it:
// one line per PCM device naming "playback" and/or "capture".
int32_t SonoOsPlatformDeviceCount() {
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

// Scheduling priorities need privileges on Linux; the code is kept so that a
// privileged run gets the ordering the library asks for.
void SonoOsPlatformThreadPriority(pthread_t thread, int32_t priority) {
    if (priority == SONO_THREAD_PRIORITY_TIME_CRITICAL || priority == SONO_THREAD_PRIORITY_HIGHEST) {
        sched_param sp{};
        sp.sched_priority = priority == SONO_THREAD_PRIORITY_TIME_CRITICAL ? sched_get_priority_max(SCHED_RR)
                                                                           : sched_get_priority_min(SCHED_RR);
        pthread_setschedparam(thread, SCHED_RR, &sp);
    }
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

