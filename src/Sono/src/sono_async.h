#pragma once
// The non-blocking loader: one library thread ("Sono thread for
// SONO_NONBLOCKING") that runs sound creation for sounds handed back to the
// caller at once, in the loading state, and made ready (or failed) later.

#include <cstdint>

#include "Sono/src/sono.h"
#include "Sono/src/sono_common.h"
#include "Sono/src/sono_linkedlist.h"

class SonoSound;
class SonoSystem;

// What the loader needs to build one sound: the caller's data pointer (memory
// modes) or a copy of the name, the mode and a copy of the extended
// information.
struct SonoAsyncRecord {
    SonoLink link;  // in the loader's queue
    SonoSound *sound;  // a sample, or a stream for streamed modes
    SonoSystem *system;
    const char *data;
    char name[256];
    uint32_t mode;
    bool hasInfo;
    SonoCreateSoundInfo info;
    SonoResult result;  // of the creation, once run
};

// Queues a record and wakes the loader, starting it on first use.
SonoResult SonoAsyncQueue(SonoAsyncRecord *record);
// A sound being released: its record leaves the queue, or, while the loader
// works on it, the release waits for the loader to finish it.
void SonoAsyncForget(SonoAsyncRecord *record);
// Stops the loader; records still queued fail with 77 (their sounds report
// the error state).
void SonoAsyncShutdown();
