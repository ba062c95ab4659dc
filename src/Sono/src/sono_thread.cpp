/*
 * Runs a routine or the virtual Body on a system thread and ends it through a handshake. Create
 * stores the settings, starts Entry and returns once Entry has raised the running flag. Close
 * lowers that flag, wakes the loop, waits for the done semaphore that Entry signals on its way
 * out, and then joins the thread before freeing anything. The flag and the done semaphore are
 * atomic because both threads use them.
 */
#include "Sono/src/sono_thread.h"

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_string.h"

SonoThread::SonoThread()
    : m_name{}, m_handle(nullptr), m_running(false), m_user(nullptr), m_ownedBlock(nullptr), m_wake(nullptr),
      m_done(nullptr), m_routine(nullptr), m_periodMs(0) {}

SonoThread::~SonoThread() = default;

SonoResult SonoThread::Body() {
    return ReturnZero();
}

SonoResult SonoThread::Create(const char *name, SonoThreadRoutine routine, void *user, int32_t priority,
                              uint32_t stackSize, bool useWakeSemaphore, uint32_t periodMs) {
    (void)stackSize;
    // These fields are set before the system thread starts, because Entry reads them without a
    // lock.
    m_routine = routine;
    m_user = user;
    m_periodMs = periodMs;
    m_running.store(false);
    // Checked before the semaphore is made, so a refused priority leaves nothing to free.
    if (priority < SONO_THREAD_PRIORITY_LOWEST || priority > SONO_THREAD_PRIORITY_TIME_CRITICAL)
        return SONO_RESULT_BAD_ARGUMENT;
    if (useWakeSemaphore) {
        SonoResult result = SonoSemaphoreCreate(&m_wake);
        if (result != SONO_RESULT_OK)
            return result;
    }
    SonoStrCopyN(m_name, name ? name : "?????", sizeof(m_name) - 1);
    // The copy is limited to 255 characters and the last byte is set here, so even a longer name
    // ends properly.
    m_name[sizeof(m_name) - 1] = 0;
    SonoResult result = SonoOsThreadCreate(m_name, Entry, this, priority, 0, 0, &m_handle);
    if (result != SONO_RESULT_OK) {
        if (m_wake) {
            SonoSemaphoreDelete(m_wake);
            m_wake = nullptr;
        }
        return result;
    }
    // Without this wait, a Close straight after Create could still see the flag down and return
    // while the thread was starting.
    while (!m_running.load(std::memory_order_acquire))
        SonoOsSleep(1);
    return SONO_RESULT_OK;
}

SonoResult SonoThread::Wake() {
    return m_wake ? SonoSemaphoreSignal(m_wake) : SONO_RESULT_OK;
}

SonoResult SonoThread::Close() {
    if (!m_running.load(std::memory_order_acquire))
        return SONO_RESULT_OK;
    HSonoSemaphore done = nullptr;
    SonoResult result = SonoSemaphoreCreate(&done);
    if (result != SONO_RESULT_OK)
        return result;
    // The semaphore is published before the flag goes down. In the other order Entry could leave
    // its loop and find no semaphore to signal.
    m_done.store(done, std::memory_order_release);
    m_running.store(false, std::memory_order_release);
    // A thread blocked on its wake semaphore would never look at the flag. One without it sees the
    // change after its current run and sleep, so Close can take that long.
    if (m_wake)
        result = SonoSemaphoreSignal(m_wake);
    SonoResult step = SonoSemaphoreWait(done);
    // The first failure is the one reported, but the remaining steps still run so that everything
    // is released.
    if (result == SONO_RESULT_OK)
        result = step;
    // The thread is joined before its semaphores go, so it never touches a
    // deleted one on its way out.
    step = SonoOsThreadClose(m_handle);
    m_handle = nullptr;
    if (result == SONO_RESULT_OK)
        result = step;
    step = SonoSemaphoreDelete(done);
    m_done.store(nullptr);
    if (result == SONO_RESULT_OK)
        result = step;
    if (m_wake) {
        step = SonoSemaphoreDelete(m_wake);
        m_wake = nullptr;
        if (result == SONO_RESULT_OK)
            result = step;
    }
    if (m_ownedBlock) {
        SONO_FREE(m_ownedBlock);
        m_ownedBlock = nullptr;
    }
    return result;
}

uint32_t SonoThread::Entry(void *self) {
    SonoThread *t = static_cast<SonoThread *>(self);
    SonoMemThreadSlot(0);
    t->m_running.store(true, std::memory_order_release);
    do {
        if (t->m_wake)
            SonoSemaphoreWait(t->m_wake);
        // Checked again after the wait, because the signal may come from Close and must not cause
        // another run.
        if (!t->m_running.load(std::memory_order_acquire))
            break;
        if (t->m_routine)
            t->m_routine(t->m_user);
        else
            t->Body();
        if (t->m_periodMs)
            SonoOsSleep(t->m_periodMs);
    } while (t->m_running.load(std::memory_order_acquire));
    SonoMemReleaseThreadSlot(0);
    SonoSemaphoreSignal(t->m_done.load(std::memory_order_acquire));
    return 0;
}

SonoResult SonoThreadStart(SonoThread *thread, const char *name, SonoThreadRoutine body, void *data, int32_t priority,
                           uint32_t stackSize, uint32_t, bool wakeEvent, uint32_t periodMs) {
    if (!thread)
        return SONO_RESULT_BAD_ARGUMENT;
    return thread->Create(name, body, data, priority, stackSize, wakeEvent, periodMs);
}

SonoResult SonoThreadWake(SonoThread *thread, uint32_t) {
    return thread ? thread->Wake() : SONO_RESULT_BAD_ARGUMENT;
}

SonoResult SonoThreadStop(SonoThread *thread) {
    return thread ? thread->Close() : SONO_RESULT_BAD_ARGUMENT;
}
