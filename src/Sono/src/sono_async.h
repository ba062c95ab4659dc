#pragma once
// The non-blocking loader: workers ("Sono thread for SONO_NONBLOCKING") that
// run sound creation for sounds handed back to the caller at once, in the
// loading state, and made ready (or failed) later; they also carry out the
// repositioning of streams left in the seeking state.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Sono/src/sono.h"
#include "Sono/src/sono_common.h"
#include "Sono/src/sono_linkedlist.h"
#include "Sono/src/sono_thread.h"

class SonoSound;
class SonoSystem;
struct AsyncWorker;

// The open state of a stream whose current sub-sound is to be selected
// again, set to its start and refilled by the loader.
inline constexpr int32_t SONO_OPENSTATE_SEEKING = 5;
// The sound's busy flag while the loader finishes its request.
inline constexpr uint32_t SONO_SOUND_LOADER_BUSY = 0x1;

// What the loader needs to build one sound: the caller's data pointer (memory
// modes) or a copy of the name, the mode and a copy of the extended
// information.
struct SonoAsyncRecord {
    SonoLink link;  // in its worker's requests
    SonoSound *sound;  // a sample, or a stream for streamed modes
    SonoSystem *system;
    const char *data;
    char name[256];
    uint32_t mode;
    bool hasInfo;
    SonoCreateSoundInfo info;
    AsyncWorker *worker;
    SonoResult result;  // of the creation, once run
};

typedef SonoResult (*SonoAsyncPassCallback)(void *user);

struct SonoAsyncCallbackNode {
    SonoLink link;
    SonoAsyncPassCallback function;
    void *user;
};

struct AsyncWorker {
    SonoLink node;  // in the global list of workers
    SonoThread thread;
    bool running;
    SonoLink requests;  // oldest first
    std::mutex lock;    // requests, current, flags
    std::condition_variable idle;
    bool autoRelease;
    bool busy;
    bool releasable;
    SonoAsyncRecord *current;
    int32_t waiters;  // releases waiting for the current request
};

// Queues a record with the first worker (made and started on first use) and
// wakes it. 42 when memory runs out.
SonoResult SonoAsyncQueue(SonoAsyncRecord *record);
// A sound being released: its record leaves the queue, or, while the loader
// works on it, the release waits for the loader to finish it.
void SonoAsyncForget(SonoAsyncRecord *record);
// A new worker in the global list; autoRelease: it is released at the first
// update after it has finished a request.
SonoResult SonoAsyncStartWorker(bool autoRelease, AsyncWorker **outWorker);
// Functions every worker runs after each pass; the first error ends the pass.
SonoResult SonoAsyncAddCallback(SonoAsyncPassCallback function, void *user);
// Safe while a pass walks the list (also from inside a callback); from any
// other thread it waits until the callback is not running.
void SonoAsyncRemoveCallback(SonoAsyncPassCallback function, void *user);
// Whether the worker is still in the global list.
bool SonoAsyncHasWorker(const AsyncWorker *worker);
// Each system update: releases the workers that asked for it.
void SonoAsyncUpdate();
// System close: releases every worker; requests still queued fail with 77
// (their sounds report the error state).
void SonoAsyncShutdown();
