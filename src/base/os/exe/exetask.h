// The executive's task queue: work handed to the "W9xWorker" threads, run in
// posting order, with a key the poster can wait on.
#pragma once
#include <atomic>
#include <cstdint>

struct CRITICAL_SECTION;

// The object a task runs on (an asynchronous file is one). Reference counted:
// the creator holds the first reference and gives it up with
// ExeTaskHandlerRelease; every queued task holds one more.
class CExeTaskHandler {
public:
    CExeTaskHandler() = default;
    // Runs when the last reference goes.
    virtual ~CExeTaskHandler();
    CExeTaskHandler(const CExeTaskHandler &) = delete;
    CExeTaskHandler &operator=(const CExeTaskHandler &) = delete;

    // Runs one task on a worker. taskLock is held on entry and the handler
    // must leave it: take its own lock first, then CritSectLeave(taskLock), so
    // the tasks of one handler start in posting order.
    virtual void Run(void *arg, uintptr_t extra, uint32_t key, CRITICAL_SECTION *taskLock) = 0;
    // After Run: frees whatever arg owns.
    virtual void ReleaseArg(void *arg) = 0;

    std::atomic<int32_t> m_refCount{1};
};

// Drops one reference under the task lock; the last one destroys the handler.
void ExeTaskHandlerRelease(CExeTaskHandler *handler);

// Queues a task and wakes a worker; returns its key (never 0).
uint32_t ExeTaskPost(CExeTaskHandler *handler, void *arg, uintptr_t extra);
// True when the task is done (or was never queued); false when ms passed
// first. ms 0 only tests; 0xFFFFFFFF waits without limit.
bool ExeTaskWait(uint32_t key, uint32_t ms);
// Sets the last key handed out (the next one follows it, skipping 0).
void ExeTaskSetLastKey(uint32_t key);
