// The parts of the sound library's operating-system layer both platforms
// share: heap, clock hook, threads over POSIX threads (the compiler runtime's
// on Windows) and the device-change check.
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_os.h"
#include "Sono/win32/src/sono_os_misc.h"
#include "Sono/win32/src/sono_os_platform.h"

namespace {

// Null selects the platform's own clock or device count.
std::atomic<SonoOsClockProc> s_clock{nullptr};
std::atomic<SonoOsDeviceCountProc> s_deviceCount{nullptr};
// -1 means that no count has been taken yet.
std::atomic<int32_t> s_devicesSeen{-1};

uint64_t NowMicroseconds() {
    SonoOsClockProc proc = s_clock.load(std::memory_order_acquire);
    return proc ? proc() : SonoOsPlatformMicroseconds();
}

void *ThreadEntry(void *param) {
    SonoOsThread *t = static_cast<SonoOsThread *>(param);
    if (t->name[0])
        pthread_setname_np(pthread_self(), t->name);
    // The thread may close its own handle inside proc, which deletes t, so t must not be touched
    // after this call.
    t->proc(t->arg);
    return nullptr;
}

}  // namespace

// Zero becomes one byte, because malloc(0) may return null, which a caller would take for a
// failure.
void *SonoOsHeapAlloc(size_t bytes) {
    return malloc(bytes ? bytes : 1);
}

// Zero becomes one byte, as realloc to zero may free the block. When it fails, the old block stays
// valid and still belongs to the caller.
void *SonoOsHeapRealloc(void *block, size_t bytes) {
    return realloc(block, bytes ? bytes : 1);
}

void SonoOsHeapFree(void *block) {
    free(block);
}

void SonoOsSetClock(SonoOsClockProc proc) {
    s_clock.store(proc, std::memory_order_release);
}

// Keeps the low 32 bits, so the value wraps about every 71.6 minutes.
SonoResult SonoOsGetMicroseconds(uint32_t *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = static_cast<uint32_t>(NowMicroseconds());
    return SONO_RESULT_OK;
}

// Divides in 64 bits before narrowing, so it wraps after about 49.7 days and not together with the
// microsecond value.
SonoResult SonoOsGetMilliseconds(uint32_t *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = static_cast<uint32_t>(NowMicroseconds() / 1000u);
    return SONO_RESULT_OK;
}

SonoResult SonoOsThreadCreate(const char *name, SonoOsThreadProc proc, void *arg, int32_t priority, uint32_t,
                              uint32_t, HSonoOsThread *out) {
    if (!out || !proc)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = nullptr;
    // The braces zero the name, so a thread created without one skips the naming in ThreadEntry.
    SonoOsThread *t = new (std::nothrow) SonoOsThread{};
    if (!t)
        return SONO_RESULT_OUT_OF_MEMORY;
    t->proc = proc;
    t->arg = arg;
    if (name) {
        // Thread names are at most 15 characters on Linux.
        strncpy(t->name, name, sizeof(t->name) - 1);
        t->name[sizeof(t->name) - 1] = 0;
    }
    // On failure no thread owns t, so it is freed here and *out stays null.
    if (pthread_create(&t->thread, nullptr, ThreadEntry, t) != 0) {
        delete t;
        return SONO_RESULT_OUT_OF_MEMORY;
    }
    SonoOsPlatformThreadPriority(t->thread, priority);
    *out = t;
    SonoGlobals *g = SonoGetGlobals();
    if (g->notify)
        g->notify(nullptr, SONO_NOTIFY_THREAD_CREATED, name, reinterpret_cast<intptr_t>(out));
    return SONO_RESULT_OK;
}

SonoResult SonoOsThreadClose(HSonoOsThread thread) {
    if (!thread)
        return SONO_RESULT_OK;
    // A thread cannot join itself, so it detaches and its resources go when it ends. Any other
    // caller blocks until the thread has finished, and only then is the record it uses deleted.
    if (pthread_equal(thread->thread, pthread_self()))
        pthread_detach(thread->thread);
    else
        pthread_join(thread->thread, nullptr);
    delete thread;
    return SONO_RESULT_OK;
}

void SonoOsSetDeviceCount(SonoOsDeviceCountProc proc) {
    s_deviceCount.store(proc, std::memory_order_release);
}

// The next check then only records a count and reports no change.
void SonoOsResetDevicesSeen() {
    s_devicesSeen.store(-1);
}

SonoResult SonoDevicesChanged(bool *outChanged) {
    SonoOsDeviceCountProc proc = s_deviceCount.load(std::memory_order_acquire);
    int32_t count = proc ? proc() : SonoOsPlatformDeviceCount();
    // Swapping in one step lets a single caller see each change. Counts of 2, 3, 3 answer false,
    // true, false; a call with a null outChanged still uses up the change.
    int32_t seen = s_devicesSeen.exchange(count);
    if (outChanged)
        *outChanged = seen != -1 && seen != count;
    return SONO_RESULT_OK;
}
