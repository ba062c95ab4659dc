/*
 * Feeds the executive clocks from three file-wide atomics that move only when a test advances
 * them, so constructing a second CExeFakeClock resets the time of the first.
 */
#include "base/os/exe/testsupport/exefakeclock.h"

#include "base/os/exe/exetime.h"
#include "base/os/exe/exetimer.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
constexpr uint32_t kRawStart = 1000;
std::atomic<uint32_t> s_tick{kRawStart};
std::atomic<uint64_t> s_counterUs{0};
std::atomic<uint64_t> s_fileTime{0};

const ExeClock s_fake = {
    [] { return s_tick.load(); },
    [] { return s_counterUs.load(); },
    []() -> uint64_t { return 1000000; },
    [] { return s_fileTime.load(); },
};
}  // namespace

CExeFakeClock::CExeFakeClock(uint32_t startMs) {
    s_tick = kRawStart;
    s_counterUs = 5000000;
    s_fileTime = 130000000000000000ull;
    ExeTimeSetClock(&s_fake);
    // The offset may not be 0, which means "not fixed".
    if (startMs == kRawStart)
        s_tick = kRawStart * 2;
    // Wrapping unsigned subtraction: startMs 0 gives 0 - 1000 modulo 2^32, while startMs 1000 has
    // just moved the raw tick to 2000, so its offset is -1000 and not 0.
    ExeTimeSetOffset(startMs - s_tick.load());
}

CExeFakeClock::~CExeFakeClock() {
    ExeTimeSetClock(nullptr);
    ExeTimerWake();
}

void CExeFakeClock::Advance(uint32_t ms) {
    s_counterUs += uint64_t(ms) * 1000;
    // File time counts 100 ns units, so one millisecond is 10000 of them.
    s_fileTime += uint64_t(ms) * 10000;
    s_tick += ms;
    ExeTimerWake();
}

void CExeFakeClock::AdvanceTick(uint32_t ms) {
    s_tick += ms;
    ExeTimerWake();
}

void CExeFakeClock::AdvanceCounterUs(uint64_t us) {
    s_counterUs += us;
}

bool ExeTestWaitFor(bool (*cond)(void *), void *arg, uint32_t timeoutMs) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so even a timeout of 0 polls once.
    while (!cond(arg)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
