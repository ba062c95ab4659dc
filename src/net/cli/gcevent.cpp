#include "net/cli/gcevent.h"

#include <cstring>
#include <deque>
#include <vector>

#include "base/os/exe/exetime.h"
#include "base/os/oslock.h"

namespace {

struct Posted {
    uint32_t origin;
    uint32_t code;
    std::vector<uint8_t> data;
};

struct Handler {
    GcEventProc proc;
    int32_t priority;
};

struct Timer {
    GcTimerProc proc;
    uint32_t key;
    uint32_t due;
};

CRITICAL_SECTION s_lock;
bool s_lockReady = [] {
    CritSectInit(&s_lock);
    return true;
}();
std::deque<Posted> s_queue;
std::vector<Handler> s_handlers;
std::vector<Timer> s_timers;
bool s_open = true;
uint32_t (*s_clock)() = nullptr;

}  // namespace

uint32_t GcEventGetMs() {
    return s_clock ? s_clock() : ExeTimeGetMs();
}

void GcEventSetClock(uint32_t (*clock)()) {
    s_clock = clock;
}

void GcEventRegister(GcEventProc proc, int32_t priority) {
    CCritSectLock lock(&s_lock);
    // Stable by priority: equal priorities run in registration order.
    size_t at = 0;
    while (at < s_handlers.size() && s_handlers[at].priority >= priority)
        ++at;
    s_handlers.insert(s_handlers.begin() + long(at), {proc, priority});
}

void GcEventUnregister(GcEventProc proc) {
    CCritSectLock lock(&s_lock);
    for (size_t i = 0; i < s_handlers.size(); ++i) {
        if (s_handlers[i].proc == proc) {
            s_handlers.erase(s_handlers.begin() + long(i));
            return;
        }
    }
}

bool GcEventPost(uint32_t origin, uint32_t code, const void *data, uint32_t bytes) {
    CCritSectLock lock(&s_lock);
    if (!s_open)
        return false;
    Posted p{origin, code, {}};
    if (bytes)
        p.data.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + bytes);
    s_queue.push_back(std::move(p));
    return true;
}

void GcEventTimerAdd(float seconds, GcTimerProc proc, uint32_t key) {
    CCritSectLock lock(&s_lock);
    GcEventTimerRemove(proc, key);
    s_timers.push_back({proc, key, GcEventGetMs() + uint32_t(seconds * 1000.0f)});
}

void GcEventTimerRemove(GcTimerProc proc, uint32_t key) {
    CCritSectLock lock(&s_lock);
    for (size_t i = 0; i < s_timers.size(); ++i) {
        if (s_timers[i].proc == proc && s_timers[i].key == key) {
            s_timers.erase(s_timers.begin() + long(i));
            return;
        }
    }
}

bool GcEventTimerIsSet(GcTimerProc proc, uint32_t key) {
    CCritSectLock lock(&s_lock);
    for (const Timer &t : s_timers) {
        if (t.proc == proc && t.key == key)
            return true;
    }
    return false;
}

uint32_t GcEventRun() {
    uint32_t ran = 0;
    for (;;) {
        Posted p;
        std::vector<Handler> handlers;
        {
            CCritSectLock lock(&s_lock);
            if (s_queue.empty())
                break;
            p = std::move(s_queue.front());
            s_queue.pop_front();
            handlers = s_handlers;
        }
        ++ran;
        for (const Handler &h : handlers) {
            if (h.proc(p.code, p.origin, p.data.data(), uint32_t(p.data.size())))
                break;
        }
    }
    for (;;) {
        Timer due{};
        {
            CCritSectLock lock(&s_lock);
            uint32_t now = GcEventGetMs();
            size_t i = 0;
            while (i < s_timers.size() && int32_t(now - s_timers[i].due) < 0)
                ++i;
            if (i == s_timers.size())
                break;
            due = s_timers[i];
            s_timers.erase(s_timers.begin() + long(i));
        }
        ++ran;
        due.proc(due.key);
    }
    return ran;
}

void GcEventOpen() {
    CCritSectLock lock(&s_lock);
    s_open = true;
}

void GcEventClose() {
    CCritSectLock lock(&s_lock);
    s_open = false;
    s_queue.clear();
}

void GcEventReset() {
    CCritSectLock lock(&s_lock);
    s_queue.clear();
    s_handlers.clear();
    s_timers.clear();
    s_open = true;
}
