#pragma once
// The sound library's own thin layer over the operating system: heap, clocks,
// sleep, thread identity and creation, locks, semaphores, dynamic libraries
// and the audio device count. Only its implementation includes system headers.

#include <cstddef>
#include <cstdint>

#include "Sono/src/sono_common.h"

// Heap (the memory manager's default routines).
void *SonoOsHeapAlloc(size_t bytes);
void *SonoOsHeapRealloc(void *block, size_t bytes);
void SonoOsHeapFree(void *block);

// Clocks. The microsecond clock is 32 bits wide and wraps after about 71.6
// minutes. Tests can put their own clock in place of the system's.
SonoResult SonoOsGetMicroseconds(uint32_t *out);
SonoResult SonoOsGetMilliseconds(uint32_t *out);
typedef uint64_t (*SonoOsClockProc)();  // microseconds, 64 bits
void SonoOsSetClock(SonoOsClockProc proc);  // null: the system's monotonic clock

SonoResult SonoOsSleep(uint32_t milliseconds);
SonoResult SonoOsGetCurrentThreadId(uint32_t *out);

// Threads. Priority codes: 0 normal, 1 above normal, 2 highest, 3 time
// critical, -1 below normal, -2 lowest.
enum : int32_t {
    SONO_THREAD_PRIORITY_LOWEST = -2,
    SONO_THREAD_PRIORITY_BELOW_NORMAL = -1,
    SONO_THREAD_PRIORITY_NORMAL = 0,
    SONO_THREAD_PRIORITY_ABOVE_NORMAL = 1,
    SONO_THREAD_PRIORITY_HIGHEST = 2,
    SONO_THREAD_PRIORITY_TIME_CRITICAL = 3,
};
typedef struct SonoOsThread *HSonoOsThread;
typedef uint32_t (*SonoOsThreadProc)(void *arg);
SonoResult SonoOsThreadCreate(const char *name, SonoOsThreadProc proc, void *arg, int32_t priority,
                              uint32_t unused1, uint32_t unused2, HSonoOsThread *out);
// Waits for the thread to leave its entry routine (it has already signalled
// that it is done) and frees the handle.
SonoResult SonoOsThreadClose(HSonoOsThread thread);

// Locks: recursive, like the critical sections the library was written for.
typedef struct SonoLock *HSonoLock;
SonoResult SonoLockCreate(HSonoLock *out, bool useStatic);
SonoResult SonoLockDelete(HSonoLock lock);
SonoResult SonoLockEnter(HSonoLock lock);
SonoResult SonoLockLeave(HSonoLock lock);

// Counting semaphores, initial count 0, maximum 65535. A null semaphore is
// the invalid value. They are metered sections (Sono/win32/src/sono_metered.h):
// wait answers 0 or 258 (time-out), signal 1 or 0 (past the maximum).
typedef struct SonoSemaphore *HSonoSemaphore;
HSonoSemaphore SonoMeteredSectionCreate(int32_t initial, int32_t maximum, const char *name);
int32_t SonoMeteredSectionWait(HSonoSemaphore sem, int32_t timeout);
int32_t SonoMeteredSectionSignal(HSonoSemaphore sem, int32_t count, int32_t *previous);
void SonoMeteredSectionDelete(HSonoSemaphore sem);
SonoResult SonoSemaphoreCreate(HSonoSemaphore *out);
SonoResult SonoSemaphoreDelete(HSonoSemaphore sem);
SonoResult SonoSemaphoreWait(HSonoSemaphore sem);
SonoResult SonoSemaphoreSignal(HSonoSemaphore sem);

// Dynamic libraries.
SonoResult SonoLibraryLoad(const char *fileName, void **outModule);
SonoResult SonoLibraryGetSymbol(void *module, const char *name, void **outAddress);
SonoResult SonoLibraryFree(void *module);

// Files of the disk (read only, shared). Open: 23 for a missing file or
// folder or a bad name, 19 for any other failure (a folder among them); the
// size is the low 32 bits. Read: 22 when fewer bytes than asked arrived.
typedef struct SonoOsFile *HSonoOsFile;
SonoResult SonoOsFileOpen(const char *name, uint32_t *outSize, HSonoOsFile *outHandle);
SonoResult SonoOsFileClose(HSonoOsFile handle);
SonoResult SonoOsFileRead(HSonoOsFile handle, void *buffer, uint32_t bytes, uint32_t *outRead);
SonoResult SonoOsFileSeek(HSonoOsFile handle, uint32_t position);
// The absolute form of a name (relative names against the working folder);
// 37 when it does not fit size bytes.
SonoResult SonoOsFullPath(const char *name, char *out, int32_t size);

// The same services under the names the mixing core and the outputs use.
// Critical sections: a null lock answers 37.
inline SonoResult SonoCritCreate(HSonoLock *out, uint32_t flags) {
    return SonoLockCreate(out, (flags & 1) != 0);
}
inline SonoResult SonoCritDestroy(HSonoLock lock) {
    return lock ? SonoLockDelete(lock) : SONO_RESULT_BAD_ARGUMENT;
}
inline SonoResult SonoCritEnter(HSonoLock lock) {
    return lock ? SonoLockEnter(lock) : SONO_RESULT_BAD_ARGUMENT;
}
inline SonoResult SonoCritLeave(HSonoLock lock) {
    return lock ? SonoLockLeave(lock) : SONO_RESULT_BAD_ARGUMENT;
}
// 23 when the library cannot be loaded, 25 for a missing export, 37 for a
// null handle.
inline SonoResult SonoLibraryOpen(const char *name, void **outHandle) {
    return SonoLibraryLoad(name, outHandle);
}
inline SonoResult SonoLibraryGetProc(void *handle, const char *name, void **outAddress) {
    return SonoLibraryGetSymbol(handle, name, outAddress);
}
inline SonoResult SonoLibraryClose(void *handle) {
    return SonoLibraryFree(handle);
}

// Audio devices: playback plus capture devices of the sound card list.
// flag is set when the count differs from the previous call's (never at the
// first call).
SonoResult SonoDevicesChanged(bool *outChanged);
typedef int32_t (*SonoOsDeviceCountProc)();
void SonoOsSetDeviceCount(SonoOsDeviceCountProc proc);  // null: the system's list
void SonoOsResetDevicesSeen();  // forget the remembered count (tests)
