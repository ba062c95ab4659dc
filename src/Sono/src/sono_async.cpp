/*
 * Runs queued sound creation and stream repositioning on worker threads, then calls the
 * process-wide pass callbacks. SonoAsyncQueue hands a record to the first worker and wakes it;
 * Pass takes records oldest first, RunRequest does the work and publishes the open state, and
 * RunCallbacks follows once the queue is empty. A record's worker pointer tells SonoAsyncForget
 * whether the loader still holds it. Where both locks are needed, s_lock is taken before the
 * worker's own lock; the reverse order could deadlock. Workers are freed by SonoAsyncUpdate or
 * SonoAsyncShutdown, after they have left the list.
 */
#include "Sono/src/sono_async.h"

#include <new>

#include "Sono/src/sono_channel_real.h"
#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_stream.h"

namespace {

std::mutex s_lock;  // the worker list and the callback list
SonoLink s_workers = {&s_workers, &s_workers, nullptr};
// Pass callbacks are process-wide: every worker runs them.
SonoLink s_callbacks = {&s_callbacks, &s_callbacks, nullptr};
SonoLink *s_walk;  // the walk's next node
// The node whose function is running now, or null; a removal from another thread waits for it to
// change.
SonoAsyncCallbackNode *s_calling;
std::condition_variable s_callDone;
// Set for good once a thread has entered Pass. SonoAsyncRemoveCallback reads it to avoid waiting
// for a callback that may be its own caller.
thread_local bool s_onWorker;

// The release store pairs with the acquire loads of openState: a thread that reads the new state
// also sees what was written to the sound before it.
void SetOpenState(SonoSound *sound, int32_t state) {
    __atomic_store_n(&sound->openState, state, __ATOMIC_RELEASE);
}

SonoResult RunRequest(AsyncWorker *worker, SonoAsyncRecord *record) {
    SonoSound *sound = record->sound;
    SonoResult r = SONO_RESULT_OK;
    const int32_t state = __atomic_load_n(&sound->openState, __ATOMIC_ACQUIRE);
    if (state == SONO_OPENSTATE_LOADING) {
        SonoSound *made = nullptr;
        const char *source = record->data ? record->data : record->name;
        // The non-blocking bit is taken off because the creation is to run here, on the worker,
        // and not be handed over again.
        r = SonoSystemCreateSoundInto(record->system, source, record->mode & ~uint32_t(SONO_MODE_NONBLOCKING),
                                      record->hasInfo ? &record->info : nullptr, sound, &made);
    } else if (state == SONO_OPENSTATE_SEEKING && sound->IsStream()) {
        auto *stream = static_cast<SonoStream *>(sound);
        r = stream->SetPosition(0, SONO_TIMEUNIT_PCM);
        if (r == SONO_RESULT_OK)
            r = stream->Flush();
    }
    record->result = r;
    // Busy (open state read as 4) only while a completion callback runs, so
    // that a sound without one reads ready as soon as it is.
    const bool notify = record->hasInfo && record->info.nonBlockCallback;
    if (notify)
        __atomic_or_fetch(&sound->stateBits, SONO_SOUND_LOADER_BUSY, __ATOMIC_ACQ_REL);
    // The parent first: a caller that saw the sound's new state sees the
    // parent's too. A state already right is not written again (creation
    // made it ready itself, and callers may be reading it by now).
    const int32_t done = r == SONO_RESULT_OK ? SONO_OPENSTATE_READY : SONO_OPENSTATE_ERROR;
    if (sound->parent && __atomic_load_n(&sound->parent->openState, __ATOMIC_ACQUIRE) != done)
        SetOpenState(sound->parent, done);
    if (__atomic_load_n(&sound->openState, __ATOMIC_ACQUIRE) != done)
        SetOpenState(sound, done);
    {
        std::lock_guard<std::mutex> guard(worker->lock);
        worker->busy = false;
    }
    if (notify) {
        sound->userData = record->info.userData;
        record->info.nonBlockCallback(reinterpret_cast<HSonoSound>(sound), r);
        __atomic_and_fetch(&sound->stateBits, ~SONO_SOUND_LOADER_BUSY, __ATOMIC_ACQ_REL);
    }
    return r;
}

// The callbacks are walked under the list lock but called without it; a
// removal during the call moves the walk on instead of leaving it on a
// freed node.
SonoResult RunCallbacks() {
    std::unique_lock<std::mutex> guard(s_lock);
    SonoResult r = SONO_RESULT_OK;
    s_walk = s_callbacks.next;
    while (s_walk != &s_callbacks && r == SONO_RESULT_OK) {
        auto *node = static_cast<SonoAsyncCallbackNode *>(s_walk->owner);
        s_walk = s_walk->next;
        s_calling = node;
        // Copied while the lock is held: a callback may remove itself, which frees the node before
        // the function returns. After the call the node is compared by address at most, never
        // read.
        const SonoAsyncPassCallback function = node->function;
        void *user = node->user;
        guard.unlock();
        r = function(user);
        guard.lock();
        s_calling = nullptr;
        s_callDone.notify_all();
    }
    s_walk = nullptr;
    return r;
}

// One pass of the thread: empties the queue, then runs the callbacks. The result of the pass is
// that of the callbacks; a failed request is reported through its record and sound instead.
SonoResult Pass(void *self) {
    auto *worker = static_cast<AsyncWorker *>(self);
    s_onWorker = true;
    for (;;) {
        SonoAsyncRecord *record = nullptr;
        {
            std::lock_guard<std::mutex> guard(worker->lock);
            // running is tested between requests, so a worker being released leaves the rest of
            // its queue to ReleaseWorker.
            if (!worker->running || SonoLinkIsEmpty(&worker->requests))
                break;
            record = static_cast<SonoAsyncRecord *>(worker->requests.next->owner);
            SonoUnlink(&record->link);
            // Set under the same lock that unlinked the record, so SonoAsyncForget finds it either
            // queued or current, with no gap between. It stays current until RunRequest has
            // returned, completion callback included.
            worker->current = record;
            worker->busy = true;
        }
        RunRequest(worker, record);
        // The record's worker is read under the list lock by a release.
        std::lock_guard<std::mutex> global(s_lock);
        std::lock_guard<std::mutex> guard(worker->lock);
        worker->current = nullptr;
        record->worker = nullptr;
        if (worker->autoRelease)
            worker->releasable = true;
        worker->idle.notify_all();
    }
    return RunCallbacks();
}

void ReleaseWorker(AsyncWorker *worker) {
    // The node may be on SonoAsyncUpdate's local list; taking it off is what brings that loop to
    // an end.
    SonoUnlink(&worker->node);
    {
        std::lock_guard<std::mutex> guard(worker->lock);
        worker->running = false;
    }
    worker->thread.Close();  // a request under way finishes first
    // What is left was never started. These sounds go to the error state without a completion
    // callback, and the cleared worker pointer lets a later SonoAsyncForget return at once.
    while (!SonoLinkIsEmpty(&worker->requests)) {
        auto *record = static_cast<SonoAsyncRecord *>(worker->requests.next->owner);
        SonoUnlink(&record->link);
        record->worker = nullptr;
        record->result = SONO_RESULT_NOT_INITIALISED;
        SetOpenState(record->sound, SONO_OPENSTATE_ERROR);
    }
    // Destroyed by hand because the worker was built by placement new in a SONO_CALLOC block.
    worker->~AsyncWorker();
    SONO_FREE(worker);
}

}  // namespace

SonoResult SonoAsyncStartWorker(bool autoRelease, AsyncWorker **outWorker) {
    void *block = SONO_CALLOC(sizeof(AsyncWorker));
    if (!block)
        return SONO_RESULT_OUT_OF_MEMORY;
    auto *worker = new (block) AsyncWorker();
    SonoLinkInit(&worker->node, worker);
    SonoLinkInit(&worker->requests, nullptr);
    worker->autoRelease = autoRelease;
    // Set before the thread exists, since Pass leaves the queue alone while running is false.
    worker->running = true;
    const SonoResult r = worker->thread.Create("Sono thread for SONO_NONBLOCKING", Pass, worker,
                                               SONO_THREAD_PRIORITY_ABOVE_NORMAL, 0, true, 0);
    if (r != SONO_RESULT_OK) {
        worker->~AsyncWorker();
        SONO_FREE(block);
        return r;
    }
    // s_lock is not taken here: SonoAsyncQueue calls with it held, and a std::mutex cannot be
    // locked twice by one thread. A worker whose thread failed to start never gets this far.
    SonoLinkAddBefore(&s_workers, &worker->node);
    *outWorker = worker;
    return SONO_RESULT_OK;
}

SonoResult SonoAsyncQueue(SonoAsyncRecord *record) {
    std::lock_guard<std::mutex> global(s_lock);
    AsyncWorker *worker = nullptr;
    if (!SonoLinkIsEmpty(&s_workers)) {
        worker = static_cast<AsyncWorker *>(s_workers.next->owner);
    } else {
        const SonoResult r = SonoAsyncStartWorker(false, &worker);
        if (r != SONO_RESULT_OK)
            return r;
    }
    {
        std::lock_guard<std::mutex> guard(worker->lock);
        SonoLinkInit(&record->link, record);
        // Before the list head means at the tail, while Pass takes from the front: first in, first
        // out.
        SonoLinkAddBefore(&worker->requests, &record->link);
        record->worker = worker;
    }
    // The worker's lock is free again, so the thread can go straight to the queue. s_lock is still
    // held, which keeps SonoAsyncUpdate from taking the worker away before the wake.
    return worker->thread.Wake();
}

void SonoAsyncForget(SonoAsyncRecord *record) {
    std::unique_lock<std::mutex> global(s_lock);
    AsyncWorker *worker = record->worker;
    if (!worker)
        return;
    // Locked before s_lock is let go, so SonoAsyncUpdate cannot judge the worker idle in between.
    // From then on the waiter count keeps it from being released by an update.
    std::unique_lock<std::mutex> guard(worker->lock);
    global.unlock();  // a completion callback may queue another sound meanwhile
    ++worker->waiters;
    worker->idle.wait(guard, [worker, record] { return worker->current != record; });
    --worker->waiters;
    SonoUnlink(&record->link);
    record->worker = nullptr;
}

SonoResult SonoAsyncAddCallback(SonoAsyncPassCallback function, void *user) {
    if (!function)
        return SONO_RESULT_BAD_ARGUMENT;
    auto *node = static_cast<SonoAsyncCallbackNode *>(SONO_CALLOC(sizeof(SonoAsyncCallbackNode)));
    if (!node)
        return SONO_RESULT_OUT_OF_MEMORY;
    node->function = function;
    node->user = user;
    std::lock_guard<std::mutex> guard(s_lock);
    SonoLinkInit(&node->link, node);
    SonoLinkAddBefore(&s_callbacks, &node->link);
    return SONO_RESULT_OK;
}

void SonoAsyncRemoveCallback(SonoAsyncPassCallback function, void *user) {
    std::unique_lock<std::mutex> guard(s_lock);
    // Function and user must both match, and one call removes one node: a pair added twice has to
    // be removed twice.
    for (SonoLink *l = s_callbacks.next; l != &s_callbacks; l = l->next) {
        auto *node = static_cast<SonoAsyncCallbackNode *>(l->owner);
        if (node->function != function || node->user != user)
            continue;
        if (!s_onWorker)
            s_callDone.wait(guard, [node] { return s_calling != node; });
        if (s_walk == &node->link)
            s_walk = node->link.next;
        SonoUnlink(&node->link);
        SONO_FREE(node);
        return;
    }
}

// Compares addresses and never reads through the argument, so it may be asked about a worker
// already freed.
bool SonoAsyncHasWorker(const AsyncWorker *worker) {
    std::lock_guard<std::mutex> global(s_lock);
    for (SonoLink *l = s_workers.next; l != &s_workers; l = l->next)
        if (l->owner == worker)
            return true;
    return false;
}

void SonoAsyncUpdate() {
    SonoLink done = {&done, &done, nullptr};
    {
        std::lock_guard<std::mutex> global(s_lock);
        for (SonoLink *l = s_workers.next; l != &s_workers;) {
            auto *worker = static_cast<AsyncWorker *>(l->owner);
            // Stepped on first, because moving the node to the other list rewrites its links.
            l = l->next;
            std::lock_guard<std::mutex> guard(worker->lock);
            // A worker that has finished one request but has another queued stays until a later
            // update finds it empty.
            if (worker->releasable && !worker->busy && !worker->waiters && SonoLinkIsEmpty(&worker->requests)) {
                SonoUnlink(&worker->node);
                SonoLinkAddBefore(&done, &worker->node);
            }
        }
    }
    // Released outside the list lock: the worker's last pass may still be
    // walking the callbacks, which takes it.
    while (!SonoLinkIsEmpty(&done))
        ReleaseWorker(static_cast<AsyncWorker *>(done.next->owner));
}

void SonoAsyncShutdown() {
    std::unique_lock<std::mutex> global(s_lock);
    // Starts from the front each time, as the list may have changed while the lock was open for
    // ReleaseWorker.
    while (!SonoLinkIsEmpty(&s_workers)) {
        auto *worker = static_cast<AsyncWorker *>(s_workers.next->owner);
        // The worker may be running the callbacks, which take the list lock.
        SonoUnlink(&worker->node);
        // Linked to itself, so that the unlink in ReleaseWorker touches no other node.
        SonoLinkInit(&worker->node, worker);
        global.unlock();
        ReleaseWorker(worker);
        global.lock();
    }
    // The callbacks go too: a system opened later has to add its own again.
    while (!SonoLinkIsEmpty(&s_callbacks)) {
        auto *node = static_cast<SonoAsyncCallbackNode *>(s_callbacks.next->owner);
        SonoUnlink(&node->link);
        SONO_FREE(node);
    }
}
