// The sound library's locks and semaphores: the same on every platform, on
// the standard library's mutex and the library's metered sections.
#include <mutex>
#include <new>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_os.h"
#include "Sono/win32/src/sono_os_misc.h"

namespace {

// Raw storage, so the static lock needs no allocation and no destructor runs on it at exit. The
// once flag makes threads that ask for it together construct it a single time.
alignas(SonoLock) unsigned char s_staticLockStorage[sizeof(SonoLock)];
std::once_flag s_staticLockOnce;

}  // namespace

SonoResult SonoLockCreate(HSonoLock *out, bool useStatic) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    if (useStatic) {
        // One static lock serves the memory manager; creating it twice gives
        // the same lock.
        std::call_once(s_staticLockOnce, [] { new (s_staticLockStorage) SonoLock(); });
        *out = reinterpret_cast<SonoLock *>(s_staticLockStorage);
        return SONO_RESULT_OK;
    }
    // The allocator gives plain memory, so the mutex is constructed in place here and
    // SonoLockDelete has to undo both steps.
    void *block = SONO_ALLOC(sizeof(SonoLock));
    if (!block)
        return SONO_RESULT_OUT_OF_MEMORY;
    *out = new (block) SonoLock();
    return SONO_RESULT_OK;
}

SonoResult SonoLockDelete(HSonoLock lock) {
    if (!lock)
        return SONO_RESULT_BAD_ARGUMENT;
    if (reinterpret_cast<unsigned char *>(lock) == s_staticLockStorage)
        return SONO_RESULT_OK;  // lives as long as the library
    // The destructor is called by hand before the memory goes back. No thread may still hold the
    // lock at this point.
    lock->~SonoLock();
    SONO_FREE(lock);
    return SONO_RESULT_OK;
}

SonoResult SonoLockEnter(HSonoLock lock) {
    if (!lock)
        return SONO_RESULT_BAD_ARGUMENT;
    // The owning thread may enter again; other threads get in only after as many leaves as enters.
    lock->mutex.lock();
    return SONO_RESULT_OK;
}

SonoResult SonoLockLeave(HSonoLock lock) {
    if (!lock)
        return SONO_RESULT_BAD_ARGUMENT;
    // Must be called by the thread that entered, as the standard mutex requires.
    lock->mutex.unlock();
    return SONO_RESULT_OK;
}

// Starts at 0, so a wait blocks until the first signal, and the count can rise to 65535.
SonoResult SonoSemaphoreCreate(HSonoSemaphore *out) {
    if (!out)
        return SONO_RESULT_BAD_ARGUMENT;
    *out = SonoMeteredSectionCreate(0, 65535, nullptr);
    return *out ? SONO_RESULT_OK : SONO_RESULT_OUT_OF_MEMORY;
}

SonoResult SonoSemaphoreDelete(HSonoSemaphore sem) {
    if (!sem)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoMeteredSectionDelete(sem);
    return SONO_RESULT_OK;
}

SonoResult SonoSemaphoreWait(HSonoSemaphore sem) {
    if (!sem)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoMeteredSectionWait(sem, -1);
    return SONO_RESULT_OK;
}

// Adds one to the count. The handle is a metered section, so a caller that wants to add more or
// learn the earlier count can use SonoMeteredSectionSignal on it.
SonoResult SonoSemaphoreSignal(HSonoSemaphore sem) {
    if (!sem)
        return SONO_RESULT_BAD_ARGUMENT;
    SonoMeteredSectionSignal(sem, 1, nullptr);
    return SONO_RESULT_OK;
}
