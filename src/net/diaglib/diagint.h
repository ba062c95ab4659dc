// Shared state of one diagnostic run.
#pragma once
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "base/os/exe/exethread.h"

// A named thread of the run ("Diag", "Exec", "Reader") in the executive's
// thread list.
class CDiagThread {
public:
    template <class F>
    CDiagThread(const char16_t *name, F body) : m_body(std::move(body)) {
        m_thread = ExeThreadCreate(Run, this, name);
    }
    ~CDiagThread() { Join(); }
    CDiagThread(const CDiagThread &) = delete;
    CDiagThread &operator=(const CDiagThread &) = delete;
    void Join() {
        if (m_thread)
            ExeWaitAndCloseHandle(m_thread);
        m_thread = nullptr;
    }

private:
    static uint32_t Run(ExeThread *thread) {
        static_cast<CDiagThread *>(thread->arg)->m_body();
        return 0;
    }
    std::function<void()> m_body;
    HExeThread m_thread = nullptr;
};

struct DiagLog {
    std::mutex lock;
    std::string text;
};

void DiagLogf(DiagLog *log, const char *format, ...) __attribute__((format(printf, 2, 3)));
void DiagLogAppend(DiagLog *log, const char *bytes, size_t count);

struct DiagCancel {
    std::mutex lock;
    std::condition_variable cv;
    bool cancelled = false;
    bool testEvent = false;  // auto reset
};

bool DiagIsCancelled(DiagCancel *cancel);
// Waits up to ms for the test event or the cancel event; true when the test
// event came (and resets it).
bool DiagWaitTestEvent(DiagCancel *cancel, uint32_t ms, bool wakeOnCancel = true);
void DiagSetTestEvent(DiagCancel *cancel);

// Runs one command line into the log; the process is ended when the run is
// cancelled.
void DiagExecCommand(DiagLog *log, DiagCancel *cancel, const std::string &commandLine);

// The tests.
void DiagTestCommand(DiagLog *log, DiagCancel *cancel, const char *command, const char *target);
void DiagTestExternalAddress(DiagLog *log, DiagCancel *cancel, const char *command, const char *target);
void DiagTestConnectivity(DiagLog *log, DiagCancel *cancel, const char *command, const char *target);
void DiagTestRouteTrace(DiagLog *log, DiagCancel *cancel, const char *command, const char *target);
