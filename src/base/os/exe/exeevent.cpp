/*
 * Implements waitable events on a mutex and a condition variable, either one pair per event or one
 * pair shared by a group, so that a thread can wait for any of several. State changes are made
 * under the mutex, and a successful wait clears an auto-reset event before unlocking, so one set
 * lets one waiter through.
 */
#include "base/os/exe/exeint.h"

#include <chrono>

void CExeEvent::Set() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = true;
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void CExeEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = false;
}

bool CExeEvent::Wait(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (ms == EXE_INFINITE)
        m_cv.wait(lock, [this] { return m_state; });
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_state; }))
        return false;
    if (!m_manual)
        m_state = false;
    return true;
}

void ExeGroupEventSet(ExeGroupEvent *event) {
    ExeEventGroup &group = event->group();
    std::lock_guard<std::mutex> lock(group.mutex);
    event->state = true;
    // Waiters of other events of the group share the condition: all look.
    group.cv.notify_all();
}

void ExeGroupEventReset(ExeGroupEvent *event) {
    ExeEventGroup &group = event->group();
    std::lock_guard<std::mutex> lock(group.mutex);
    event->state = false;
}

// The events must share one group, since just the first one's mutex is taken, and count must be at
// least 1. Returns the lowest set index, or count on time-out.
uint32_t ExeGroupEventWaitAny(ExeGroupEvent *const *events, uint32_t count, uint32_t ms) {
    ExeEventGroup &group = events[0]->group();
    std::unique_lock<std::mutex> lock(group.mutex);
    auto firstSet = [&] {
        uint32_t i = 0;
        while (i < count && !events[i]->state)
            ++i;
        return i;
    };
    auto anySet = [&] { return firstSet() < count; };
    if (ms == EXE_INFINITE)
        group.cv.wait(lock, anySet);
    else if (ms)
        group.cv.wait_for(lock, std::chrono::milliseconds(ms), anySet);
    const uint32_t set = firstSet();
    if (set < count && !events[set]->manualReset)
        events[set]->state = false;
    return set;
}
