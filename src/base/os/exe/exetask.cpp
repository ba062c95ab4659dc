#include "base/os/exe/exetask.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeint.h"
#include "base/os/oslock.h"
#include "base/os/osmem.h"

#include <chrono>
#include <new>
#include <semaphore>

namespace {
// Lives on the stack of the waiting thread.
struct Waiter {
    Waiter *next;
    std::binary_semaphore done{0};
};

struct Task {
    Task *next;
    Task *prev;
    CExeTaskHandler *handler;
    void *arg;
    uintptr_t extra;
    uint32_t key;
    Waiter *waiters;
};

struct TaskList {
    Task *head = nullptr;
    Task *tail = nullptr;

    void Append(Task *task) {
        task->next = nullptr;
        task->prev = tail;
        (tail ? tail->next : head) = task;
        tail = task;
    }
    void Unlink(Task *task) {
        (task->prev ? task->prev->next : head) = task->next;
        (task->next ? task->next->prev : tail) = task->prev;
        task->next = task->prev = nullptr;
    }
    Task *Find(uint32_t key) const {
        for (Task *task = head; task; task = task->next)
            if (task->key == key)
                return task;
        return nullptr;
    }
};

struct TaskQueue {
    CRITICAL_SECTION lock;
    TaskList pending;
    TaskList running;
    uint32_t lastKey = 0;
    bool destroying = false;
};

// Pending count readable without the lock.
std::atomic<uint32_t> s_pendingCount{0};

TaskQueue &Queue() {
    return ExeStatic<TaskQueue>();
}

// Caller holds the task lock.
void DropReference(CExeTaskHandler *handler) {
    int32_t prevCount = handler->m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete handler;
}
}  // namespace

CExeTaskHandler::~CExeTaskHandler() {
    ASSERTMSG(!m_refCount, "!m_refCount");
}

void ExeTaskLock() {
    CritSectEnter(&Queue().lock);
}

void ExeTaskUnlock() {
    CritSectLeave(&Queue().lock);
}

bool ExeTaskHasPending() {
    return s_pendingCount.load() != 0;
}

bool ExeTaskListsEmpty() {
    return !Queue().pending.head && !Queue().running.head;
}

void ExeTaskSetDestroying(bool destroying) {
    Queue().destroying = destroying;
}

void ExeTaskSetLastKey(uint32_t key) {
    ExeTaskLock();
    Queue().lastKey = key;
    ExeTaskUnlock();
}

void ExeTaskHandlerRelease(CExeTaskHandler *handler) {
    ExeTaskLock();
    DropReference(handler);
    ExeTaskUnlock();
}

uint32_t ExeTaskPost(CExeTaskHandler *handler, void *arg, uintptr_t extra) {
    ASSERT(handler);
    auto *task = static_cast<Task *>(MEMALLOCZ(sizeof(Task)));
    task->handler = handler;
    task->arg = arg;
    task->extra = extra;
    TaskQueue &queue = Queue();
    ExeTaskLock();
    ASSERTMSG(!queue.destroying, "!s_destroying");
    ++handler->m_refCount;
    queue.lastKey = queue.lastKey == 0xFFFFFFFF ? 1 : queue.lastKey + 1;
    uint32_t key = task->key = queue.lastKey;
    queue.pending.Append(task);
    ++s_pendingCount;
    ExeTaskUnlock();
    ExeSignalWorker();
    return key;  // the task may be done and freed already
}

bool ExeTaskWait(uint32_t key, uint32_t ms) {
    TaskQueue &queue = Queue();
    ExeTaskLock();
    Task *task = queue.pending.Find(key);
    if (!task)
        task = queue.running.Find(key);
    if (!task) {
        ExeTaskUnlock();
        return true;
    }
    if (!ms) {
        ExeTaskUnlock();
        return false;
    }
    Waiter waiter;
    waiter.next = task->waiters;
    task->waiters = &waiter;
    ExeTaskUnlock();

    // The worker releases the waiter under the task lock; passing through the
    // lock once more makes sure it is done with our stack before we leave.
    if (ms == EXE_INFINITE || waiter.done.try_acquire_for(std::chrono::milliseconds(ms))) {
        if (ms == EXE_INFINITE)
            waiter.done.acquire();
        ExeTaskLock();
        ExeTaskUnlock();
        return true;
    }
    // Timed out: take the waiter off the task unless the task finished in the
    // meantime (it has then unlinked the waiter itself and released it).
    ExeTaskLock();
    Task *owner = queue.pending.Find(key);
    if (!owner)
        owner = queue.running.Find(key);
    bool unlinked = false;
    if (owner) {
        for (Waiter **link = &owner->waiters; *link; link = &(*link)->next) {
            if (*link == &waiter) {
                *link = waiter.next;
                unlinked = true;
                break;
            }
        }
    }
    ExeTaskUnlock();
    if (!unlinked)
        waiter.done.acquire();  // released under the lock we just passed
    return false;
}

bool ExeTaskRunNext() {
    TaskQueue &queue = Queue();
    ExeTaskLock();
    Task *task = queue.pending.head;
    if (!task) {
        ExeTaskUnlock();
        return false;
    }
    queue.pending.Unlink(task);
    --s_pendingCount;
    queue.running.Append(task);
    // Posts that came faster than the workers woke set the auto-reset signal
    // only once; pass the wake on so the other worker takes what is left.
    if (queue.pending.head)
        ExeSignalWorker();
    // Run leaves the task lock itself, after taking its own.
    task->handler->Run(task->arg, task->extra, task->key, &queue.lock);
    task->handler->ReleaseArg(task->arg);

    ExeTaskLock();
    queue.running.Unlink(task);
    while (Waiter *waiter = task->waiters) {
        task->waiters = waiter->next;
        waiter->done.release();
    }
    DropReference(task->handler);
    ExeTaskUnlock();
    MemFree(task);
    return true;
}
