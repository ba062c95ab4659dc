#pragma once
// The platform records behind the sound library's OS handles.

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Sono/src/sono_os.h"

struct SonoLock {
    std::recursive_mutex mutex;
};

struct SonoSemaphore {
    std::mutex mutex;
    std::condition_variable wake;
    int32_t count;
    int32_t maximum;
};

struct SonoOsThread {
    pthread_t thread;
    SonoOsThreadProc proc;
    void *arg;
    char name[16];
};
