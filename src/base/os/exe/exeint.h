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

// Events a thread may wait on several of at once: those of one group share
// its lock and condition. Plain records with a constant initialiser, so that
// they outlive every exit handler; the group comes from a function for the
// same reason.
struct ExeEventGroup {
    std::mutex mutex;
    std::condition_variable cv;
};
struct ExeGroupEvent {
    ExeEventGroup &(*group)();
    bool manualReset;  // stays set until reset; else one waiter takes it
    bool state;
};
void ExeGroupEventSet(ExeGroupEvent *event);
void ExeGroupEventReset(ExeGroupEvent *event);
// Waits until one of the events (all of one group) is set and gives its
// index, the first one set winning; an auto-reset one is taken. count on
// time-out; ms 0 only looks, EXE_INFINITE waits without end.
uint32_t ExeGroupEventWaitAny(ExeGroupEvent *const *events, uint32_t count, uint32_t ms);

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
