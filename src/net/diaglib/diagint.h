// Shared state of one diagnostic run.
#pragma once
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// A named thread of the run ("Diag", "Exec", "Reader").
class CDiagThread {
public:
    template <class F>
    CDiagThread(const char *name, F body)
        : m_thread([name, body]() {
              SetName(name);
              body();
          }) {}
    ~CDiagThread() { Join(); }
    void Join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    static void SetName(const char *name);

private:
    std::thread m_thread;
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
