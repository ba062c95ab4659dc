// Pieces the executive's own files share; not for other modules.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

inline constexpr uint32_t EXE_INFINITE = 0xFFFFFFFF;

// Event with the two reset kinds: a manual-reset event stays set until Reset,
// an auto-reset one releases a single waiter and clears itself.
class CExeEvent {
public:
    explicit CExeEvent(bool manualReset) : m_manual(manualReset) {}
    void Set();
    void Reset();
    // True when the event ended the wait, false on time-out (ms may be EXE_INFINITE).
    bool Wait(uint32_t ms);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_state = false;
    bool m_manual;
};

// Objects that must outlive every exit handler and thread: built on first use
// and never destroyed.
template <class T>
T &ExeStatic() {
    alignas(T) static unsigned char storage[sizeof(T)];
    static T *object = new (storage) T();
    return *object;
}

// Worker side of the task queue (exetask.cpp).
bool ExeTaskRunNext();          // runs the first pending task; false when none
bool ExeTaskListsEmpty();       // both task lists empty (caller holds the task lock)
bool ExeTaskHasPending();       // a task waits for a worker (no lock needed)
void ExeTaskLock();
void ExeTaskUnlock();
void ExeTaskSetDestroying(bool destroying);

// Thread-local "must not wait on another executive thread" slot.
void ExeSetFailWaitCall(uint32_t value);
uint32_t ExeGetFailWaitCall();

// Timer system teardown at process exit (exetimer.cpp).
void ExeTimerDestroy(uint32_t timeoutMs);
uint32_t ExeIdleProcCount();
