#pragma once
// The platform records behind the sound library's OS handles.

#include <pthread.h>

#include <cstdint>
#include <mutex>

#include "Sono/src/sono_os.h"

struct SonoLock {
    std::recursive_mutex mutex;
};

struct SonoOsThread {
    pthread_t thread;
    SonoOsThreadProc proc;
    void *arg;
    char name[16];
};
