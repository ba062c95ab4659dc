#pragma once
// A named worker thread of the sound library: runs one routine in a loop,
// either every period or once per wake signal, until it is closed.

#include <atomic>
#include <cstdint>

#include "Sono/src/sono_common.h"
#include "Sono/src/sono_os.h"

typedef SonoResult (*SonoThreadRoutine)(void *user);

class SonoThread {
public:
    SonoThread();
    // Runs when the thread has no routine.
    virtual SonoResult Body();
    virtual ~SonoThread();

    // stackSize is accepted and not used: the system's default stack is taken.
    SonoResult Create(const char *name, SonoThreadRoutine routine, void *user, int32_t priority, uint32_t stackSize,
                      bool useWakeSemaphore, uint32_t periodMs);
    SonoResult Wake();
    // Waits until the thread has left its loop; a routine that is running
    // finishes its current run first. 0 at once for a thread not running.
    SonoResult Close();

    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    const char *Name() const { return m_name; }
    void SetOwnedBlock(void *block) { m_ownedBlock = block; }

private:
    static uint32_t Entry(void *self);

    char m_name[256];
    HSonoOsThread m_handle;
    std::atomic<bool> m_running;
    void *m_user;
    void *m_ownedBlock;  // freed at close
    HSonoSemaphore m_wake;
    std::atomic<HSonoSemaphore> m_done;
    SonoThreadRoutine m_routine;
    uint32_t m_periodMs;
};

// The same thread under the plain names the outputs use. Start: the two
// unused words are the stack size (not used here) and a word the library
// never reads; with wakeEvent the body runs once per wake, otherwise every
// periodMs. A null thread answers 37, as does a priority outside -2..3.
SonoResult SonoThreadStart(SonoThread *thread, const char *name, SonoThreadRoutine body, void *data, int32_t priority,
                           uint32_t stackSize, uint32_t unused, bool wakeEvent, uint32_t periodMs);
// 0 and nothing else for a thread without a wake event.
SonoResult SonoThreadWake(SonoThread *thread, uint32_t unused);
// Clears the running state, wakes the thread, waits for it to end and closes it.
SonoResult SonoThreadStop(SonoThread *thread);
