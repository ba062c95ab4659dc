#include "engine/event/evtexe.h"

#include "base/os/exe/errdump/edcrash.h"
#include "base/os/exe/errdump/eddeadlock.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/rtltime.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace {

// A context run that has not ended after this long is reported as stuck.
constexpr uint32_t EVT_HANG_LIMIT_MS = 60000;
constexpr uint32_t EVT_HANG_PERIOD_MS = 5000;

uint64_t DefaultPreciseUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

void DefaultStartReports() {
    ErrCrashInstall();
    ErrHangWatchStart(EVT_HANG_LIMIT_MS, EVT_HANG_PERIOD_MS);
}

// A wake that comes while nobody waits is kept for the next wait, which then
// returns at once: a wake is never lost between the scheduler's look at the
// queue and its wait.
std::mutex s_waitLock;
std::condition_variable s_waitCv;
bool s_woken;

void DefaultWait(uint32_t us) {
    std::unique_lock<std::mutex> lock(s_waitLock);
    s_waitCv.wait_for(lock, std::chrono::microseconds(us), [] { return s_woken; });
    s_woken = false;
}

void DefaultWake() {
    std::lock_guard<std::mutex> lock(s_waitLock);
    s_woken = true;
    s_waitCv.notify_all();
}

const EventExecutive s_default = {
    ExeRegisterIdleProc, ExeUnregisterIdleProc, ExeRequestShutdown, ExeSleep,    ExeSignalWorker,
    TimeGetSystemMs,     DefaultPreciseUs,      ExeTimeGetFileTime, DefaultStartReports, DefaultWait,
    DefaultWake,
};

EventExecutive s_current = s_default;

}  // namespace

void EventSetExecutive(const EventExecutive *executive) {
    s_current = executive ? *executive : s_default;
}

const EventExecutive &EventGetExecutive() {
    return s_current;
}
