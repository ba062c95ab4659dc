#include "engine/event/evtexe.h"

#include "base/os/exe/errdump/edcrash.h"
#include "base/os/exe/errdump/eddeadlock.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/rtltime.h"

#include <ctime>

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

const EventExecutive s_default = {
    ExeRegisterIdleProc, ExeUnregisterIdleProc, ExeRequestShutdown, ExeSleep, ExeSignalWorker,
    TimeGetSystemMs,     DefaultPreciseUs,      ExeTimeGetFileTime, DefaultStartReports,
};

EventExecutive s_current = s_default;

}  // namespace

void EventSetExecutive(const EventExecutive *executive) {
    s_current = executive ? *executive : s_default;
}

const EventExecutive &EventGetExecutive() {
    return s_current;
}
