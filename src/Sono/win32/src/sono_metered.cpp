/*
 * Implements a counting semaphore with a mutex and a condition variable. Enter takes one count or
 * sleeps until Leave adds some, and both change the count only while holding the section's mutex.
 * Refused parameters are recorded in a per-thread error, so one thread's failure does not
 * overwrite another's. The SonoMeteredSection functions at the end forward to the same operations
 * under the library's handle type.
 */
#include "Sono/win32/src/sono_metered.h"

#include <chrono>
#include <cstring>
#include <new>

#include "Sono/src/sono_os.h"

namespace {
thread_local int32_t s_lastError = 0;
}  // namespace

// The library's semaphore handle is a metered section.
struct SonoSemaphore : MeteredSection {};

MeteredSection *MeteredSectionCreate(int32_t initial, int32_t maximum, const char *name) {
    if (maximum <= 0 || maximum < initial || initial < 0 || (name && std::strlen(name) > 128)) {
        s_lastError = METERED_ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    SonoSemaphore *section = new (std::nothrow) SonoSemaphore();
    if (!section)
        return nullptr;
    section->available = initial;
    section->maximum = maximum;
    return section;
}

// A time-out of 0 only polls, and a negative one waits without limit. The wait releases the mutex
// while asleep and holds it again on return, so the waiting count and the available count change
// under the lock.
int32_t MeteredSectionEnter(MeteredSection *section, int32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(section->spinLock);
    auto ready = [section] { return section->available >= 1; };
    if (!ready()) {
        ++section->waiting;
        bool got = true;
        if (timeoutMs < 0)
            section->event.wait(hold, ready);
        else
            got = section->event.wait_for(hold, std::chrono::milliseconds(timeoutMs), ready);
        --section->waiting;
        // A timed-out waiter has taken nothing, so the count stays as it is.
        if (!got)
            return METERED_WAIT_TIMEOUT;
    }
    --section->available;
    return 0;
}

// The previous count is written even when the call is refused, and a count of 0 simply reads it.
int32_t MeteredSectionLeave(MeteredSection *section, int32_t count, int32_t *previous) {
    std::lock_guard<std::mutex> hold(section->spinLock);
    if (previous)
        *previous = section->available;
    // Compares with the room left because the sum could overflow: with 1 available and a maximum
    // of 2147483647, adding 2147483647 would wrap.
    if (count < 0 || count > section->maximum - section->available) {
        s_lastError = METERED_ERROR_INVALID_PARAMETER;
        return 0;
    }
    section->available += count;
    // Woken under the lock, so a waiter that wakes and closes the section
    // cannot race this thread.
    const int32_t wake = count < section->waiting ? count : section->waiting;
    // Adding 3 with one waiter wakes once; the other two counts stay for later callers.
    for (int32_t i = 0; i < wake; ++i)
        section->event.notify_one();
    return 1;
}

// The caller must make sure no thread is still inside or waiting. The cast restores the type that
// was allocated, as the base has no virtual destructor.
void MeteredSectionClose(MeteredSection *section) {
    delete static_cast<SonoSemaphore *>(section);
}

int32_t MeteredSectionLastError() {
    return s_lastError;
}

HSonoSemaphore SonoMeteredSectionCreate(int32_t initial, int32_t maximum, const char *name) {
    // Valid because MeteredSectionCreate allocates a SonoSemaphore; null stays null.
    return static_cast<SonoSemaphore *>(MeteredSectionCreate(initial, maximum, name));
}

int32_t SonoMeteredSectionWait(HSonoSemaphore sem, int32_t timeout) {
    return MeteredSectionEnter(sem, timeout);
}

int32_t SonoMeteredSectionSignal(HSonoSemaphore sem, int32_t count, int32_t *previous) {
    return MeteredSectionLeave(sem, count, previous);
}

void SonoMeteredSectionDelete(HSonoSemaphore sem) {
    MeteredSectionClose(sem);
}
