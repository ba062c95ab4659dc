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
