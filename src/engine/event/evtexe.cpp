#include "engine/event/evtexe.h"

#include "base/os/exe/exetime.h"
#include "base/rtl/rtltime.h"

#include <ctime>
#include <mutex>
#include <vector>

namespace {

// Until the executive's workers run idle procedures, the registered ones
// are only kept; the process's start-up drives them through the real
// executive once it is linked in.
std::mutex s_idleLock;
std::vector<EventIdleProc> s_idleProcs;

void DefaultRegister(EventIdleProc proc) {
    std::lock_guard<std::mutex> lock(s_idleLock);
    s_idleProcs.push_back(proc);
}

void DefaultUnregister(EventIdleProc proc) {
    std::lock_guard<std::mutex> lock(s_idleLock);
    for (size_t i = 0; i < s_idleProcs.size(); ++i)
        if (s_idleProcs[i] == proc) {
            s_idleProcs[i] = s_idleProcs.back();
            s_idleProcs.pop_back();
            break;
        }
}

void DefaultShutdown() {
}

void DefaultSleep(uint32_t ms) {
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000};
    nanosleep(&ts, nullptr);
}

uint64_t DefaultPreciseUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

const EventExecutive s_default = {
    DefaultRegister, DefaultUnregister, DefaultShutdown, DefaultSleep, nullptr,
    TimeGetSystemMs, DefaultPreciseUs, ExeTimeGetFileTime,
};

EventExecutive s_current = s_default;

}  // namespace

void EventSetExecutive(const EventExecutive *executive) {
    s_current = executive ? *executive : s_default;
}

const EventExecutive &EventGetExecutive() {
    return s_current;
}
