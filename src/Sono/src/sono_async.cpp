#include "Sono/src/sono_async.h"

#include <condition_variable>
#include <mutex>
#include <new>

#include "Sono/src/sono_memory.h"
#include "Sono/src/sono_soundi.h"
#include "Sono/src/sono_thread.h"

namespace {

std::mutex s_lock;
std::condition_variable s_finished;
SonoLink s_queue = {&s_queue, &s_queue, nullptr};
SonoAsyncRecord *s_current;  // the record the loader works on
SonoThread *s_thread;
bool s_stopping;

SonoResult LoaderRoutine(void *) {
    for (;;) {
        SonoAsyncRecord *record = nullptr;
        {
            std::lock_guard<std::mutex> guard(s_lock);
            if (s_stopping || SonoLinkIsEmpty(&s_queue))
                return SONO_RESULT_OK;
            record = static_cast<SonoAsyncRecord *>(s_queue.next->owner);
            SonoUnlink(&record->link);
            s_current = record;
        }
        SonoSound *made = nullptr;
        const char *source = record->data ? record->data : record->name;
        const SonoResult r =
            SonoSystemCreateSoundInto(record->system, source, record->mode & ~uint32_t(SONO_MODE_NONBLOCKING),
                                      record->hasInfo ? &record->info : nullptr, record->sound, &made);
        record->result = r;
        if (r != SONO_RESULT_OK)
            __atomic_store_n(&record->sound->openState, SONO_OPENSTATE_ERROR, __ATOMIC_RELEASE);
        std::lock_guard<std::mutex> guard(s_lock);
        s_current = nullptr;
        s_finished.notify_all();
    }
}

}  // namespace

SonoResult SonoAsyncQueue(SonoAsyncRecord *record) {
    std::lock_guard<std::mutex> guard(s_lock);
    if (!s_thread) {
        void *block = SONO_CALLOC(sizeof(SonoThread));
        if (!block)
            return SONO_RESULT_OUT_OF_MEMORY;
        auto *thread = new (block) SonoThread();
        const SonoResult r = thread->Create("Sono thread for SONO_NONBLOCKING", LoaderRoutine, nullptr,
                                            SONO_THREAD_PRIORITY_ABOVE_NORMAL, 0, true, 0);
        if (r != SONO_RESULT_OK) {
            thread->~SonoThread();
            SONO_FREE(block);
            return r;
        }
        s_thread = thread;
    }
    SonoLinkInit(&record->link, record);
    SonoLinkAddBefore(&s_queue, &record->link);
    return s_thread->Wake();
}

void SonoAsyncForget(SonoAsyncRecord *record) {
    std::unique_lock<std::mutex> guard(s_lock);
    s_finished.wait(guard, [record] { return s_current != record; });
    SonoUnlink(&record->link);
}

void SonoAsyncShutdown() {
    SonoThread *thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        thread = s_thread;
        s_thread = nullptr;
        s_stopping = true;
    }
    if (thread) {
        thread->Close();  // a creation under way finishes first
        thread->~SonoThread();
        SONO_FREE(thread);
    }
    std::lock_guard<std::mutex> guard(s_lock);
    s_stopping = false;
    while (!SonoLinkIsEmpty(&s_queue)) {
        auto *record = static_cast<SonoAsyncRecord *>(s_queue.next->owner);
        SonoUnlink(&record->link);
        record->result = SONO_RESULT_NOT_INITIALISED;
        __atomic_store_n(&record->sound->openState, SONO_OPENSTATE_ERROR, __ATOMIC_RELEASE);
    }
}
