#include "base/os/exe/exefileq.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <new>
#include <thread>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/oslock.h"
#include "base/os/osmem.h"

namespace {

struct Task {
    Task *next;
    CExeFileTaskHandler *handler;
    void *arg;
    uintptr_t extra;
    uint32_t key;
};

struct Queue {
    CRITICAL_SECTION lock;
    std::condition_variable_any work;
    std::condition_variable_any done;
    Task *head = nullptr;
    Task *tail = nullptr;
    uint32_t lastKey = 0;
    uint32_t running[2] = {0, 0};
    CExeFileTaskHandler *busy[2] = {nullptr, nullptr};
    bool started = false;
};

Queue *NewQueue() {
    auto *q = new (MEMALLOC(sizeof(Queue))) Queue;
    CritSectInit(&q->lock);
    return q;
}

std::atomic<Queue *> s_queue{nullptr};

// A forked child has none of its parent's workers: it starts a queue of its
// own (the parent's is left as it was).
void AfterForkInChild() {
    s_queue.store(NewQueue());
}

// Never destroyed: the workers run until the process ends.
Queue &Q() {
    static bool s_once = [] {
        s_queue.store(NewQueue());
        pthread_atfork(nullptr, nullptr, AfterForkInChild);
        return true;
    }();
    (void)s_once;
    return *s_queue.load();
}

void DropReference(CExeFileTaskHandler *handler) {
    int32_t prev = handler->m_refCount.fetch_sub(1);
    ASSERT(prev);
    if (prev == 1)
        delete handler;
}

bool Pending(Queue &q, uint32_t key) {
    for (Task *t = q.head; t; t = t->next)
        if (t->key == key)
            return true;
    return q.running[0] == key || q.running[1] == key;
}

// The oldest task whose handler the other worker is not running. A handler's
// tasks thus run one at a time in posting order, and a worker never waits
// for a handler's lock (a flush can hold it for long) with the queue lock
// held, which would stall every poster and the other worker.
Task *TakeRunnable(Queue &q, int slot) {
    Task *prev = nullptr;
    for (Task *t = q.head; t; prev = t, t = t->next) {
        if (t->handler == q.busy[slot ^ 1])
            continue;
        (prev ? prev->next : q.head) = t->next;
        if (q.tail == t)
            q.tail = prev;
        return t;
    }
    return nullptr;
}

void Worker(Queue *queue, int slot) {
    pthread_setname_np(pthread_self(), "W9xWorker");
    Queue &q = *queue;
    CritSectEnter(&q.lock);
    for (;;) {
        Task *t;
        while (!(t = TakeRunnable(q, slot)))
            q.work.wait(q.lock.mutex);
        q.running[slot] = t->key;
        q.busy[slot] = t->handler;
        // Run leaves the queue lock itself, after taking the handler's lock.
        t->handler->Run(t->arg, t->extra, t->key, &q.lock);
        t->handler->ReleaseArg(t->arg);
        CritSectEnter(&q.lock);
        q.running[slot] = 0;
        q.busy[slot] = nullptr;
        DropReference(t->handler);
        MemFree(t);
        q.done.notify_all();
        q.work.notify_all();  // the other worker may wait for this handler's next task
    }
}

}  // namespace

void ExeFileTaskRelease(CExeFileTaskHandler *handler) {
    Queue &q = Q();
    CCritSectLock lock(&q.lock);
    DropReference(handler);
}

uint32_t ExeFileTaskPost(CExeFileTaskHandler *handler, void *arg, uintptr_t extra) {
    ASSERT(handler);
    Queue &q = Q();
    auto *t = static_cast<Task *>(MEMALLOCZ(sizeof(Task)));
    t->handler = handler;
    t->arg = arg;
    t->extra = extra;
    CCritSectLock lock(&q.lock);
    if (!q.started) {
        q.started = true;
        std::thread(Worker, &q, 0).detach();
        std::thread(Worker, &q, 1).detach();
    }
    if (!++q.lastKey)
        ++q.lastKey;
    t->key = q.lastKey;
    ++handler->m_refCount;
    if (q.tail)
        q.tail->next = t;
    else
        q.head = t;
    q.tail = t;
    q.work.notify_one();
    return t->key;
}

bool ExeFileTaskWait(uint32_t key, uint32_t ms) {
    Queue &q = Q();
    CCritSectLock lock(&q.lock);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (Pending(q, key)) {
        if (ms == 0xFFFFFFFF)
            q.done.wait(q.lock.mutex);
        else if (q.done.wait_until(q.lock.mutex, until) == std::cv_status::timeout)
            return !Pending(q, key);
    }
    return true;
}

void ExeFileTaskDrain() {
    Queue &q = Q();
    CCritSectLock lock(&q.lock);
    while (q.head || q.running[0] || q.running[1])
        q.done.wait(q.lock.mutex);
}

void ExeFileTaskSleep(uint32_t ms) {
    if (ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    else
        std::this_thread::yield();
}
