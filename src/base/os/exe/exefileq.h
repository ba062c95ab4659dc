// The queue that runs asynchronous file requests: two worker threads take
// tasks in posting order, one handler's tasks one at a time; each task can be
// waited on by its key.
#pragma once
#include <atomic>
#include <cstdint>

struct CRITICAL_SECTION;

// What a task runs on (an asynchronous file). Reference counted: the creator
// holds the first reference and gives it up with ExeFileTaskRelease; every
// queued task holds one more.
class CExeFileTaskHandler {
public:
    CExeFileTaskHandler() = default;
    virtual ~CExeFileTaskHandler() = default;
    CExeFileTaskHandler(const CExeFileTaskHandler &) = delete;
    CExeFileTaskHandler &operator=(const CExeFileTaskHandler &) = delete;

    // taskLock is held on entry: take the handler's own lock first, then
    // leave taskLock, so the tasks of one handler start in posting order.
    virtual void Run(void *arg, uintptr_t extra, uint32_t key, CRITICAL_SECTION *taskLock) = 0;
    virtual void ReleaseArg(void *arg) = 0;

    std::atomic<int32_t> m_refCount{1};
};

void ExeFileTaskRelease(CExeFileTaskHandler *handler);
// Queues a task and wakes a worker; returns its key (never 0).
uint32_t ExeFileTaskPost(CExeFileTaskHandler *handler, void *arg, uintptr_t extra);
// True when the task is done; false when ms passed first (0xFFFFFFFF: no limit).
bool ExeFileTaskWait(uint32_t key, uint32_t ms);
// Waits until no task is pending or running.
void ExeFileTaskDrain();
void ExeFileTaskSleep(uint32_t ms);
