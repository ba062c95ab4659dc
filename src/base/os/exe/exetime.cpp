/*
 * Supplies the executive's clocks through four replaceable function pointers that default to the
 * POSIX clocks. Millisecond readings add a shared offset to the raw tick, fixed by whichever
 * thread reads first after a clock change. The precise clock extrapolates from a paired counter
 * and millisecond base, keeps the result while it stays near the tick and otherwise restarts from
 * a new pair, so it must be initialised before it is read.
 */
#include "base/os/exe/exetime.h"

#include "base/os/exe/errdump/ederror.h"

#include <atomic>
#include <ctime>

namespace {
uint32_t SysTickMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

uint64_t SysCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint64_t SysCounterFreq() {
    return 1000000000ull;
}

uint64_t SysFileTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Seconds between 1601-01-01 and 1970-01-01.
    constexpr uint64_t kEpochDelta = 11644473600ull;
    return (uint64_t(ts.tv_sec) + kEpochDelta) * 10000000ull + uint64_t(ts.tv_nsec) / 100;
}

std::atomic<uint32_t (*)()> s_tickMs{SysTickMs};
std::atomic<uint64_t (*)()> s_counter{SysCounter};
std::atomic<uint64_t (*)()> s_counterFreq{SysCounterFreq};
std::atomic<uint64_t (*)()> s_fileTime{SysFileTime};
std::atomic<uint32_t> s_offset{0};
}  // namespace

void ExeTimeSetClock(const ExeClock *clock) {
    s_tickMs = clock && clock->tickMs ? clock->tickMs : SysTickMs;
    s_counter = clock && clock->counter ? clock->counter : SysCounter;
    s_counterFreq = clock && clock->counterFreq ? clock->counterFreq : SysCounterFreq;
    s_fileTime = clock && clock->fileTime ? clock->fileTime : SysFileTime;
    s_offset = 0;
}

void ExeTimeSetOffset(uint32_t offset) {
    s_offset = offset;
}

uint32_t ExeTimeGetMs() {
    uint32_t t = s_tickMs.load()();
    uint32_t offset = s_offset.load(std::memory_order_relaxed);
    if (!offset) {
        // Start within 65536 ms below 0x80000000 or below 0x100000000, so the
        // clock wraps soon after start and time comparisons that are not
        // signed differences fail early.
        uint32_t v = (~(t << 24) & 0xFFFF0000u) | (t & 0xFFFFu) | 0x7FFF0000u;
        // Zero marks an offset not yet fixed, so the low bit is forced on. A tick of 0x80 gives v
        // = 0x7FFF0080, offset 0x7FFF0001 and a first reading of 0x7FFF0081.
        uint32_t mine = (v - t) | 1;
        // The first thread to fix it wins; later readers use its value.
        if (!s_offset.compare_exchange_strong(offset, mine))
            mine = offset;
        offset = mine;
    }
    return t + offset;
}

uint64_t ExeTimeGetFileTime() {
    return s_fileTime.load()();
}

void ExePreciseClockInit(ExePreciseClock *clock) {
    clock->freq = s_counterFreq.load()();
    // Each read divides by this frequency.
    ASSERTMSG(clock->freq, "result");
    clock->counterBase = s_counter.load()();
    clock->msBase = clock->last = ExeTimeGetMs();
}

uint32_t ExePreciseClockRead(ExePreciseClock *clock) {
    uint64_t now = s_counter.load()();
    uint32_t t = ExeTimeGetMs();
    // 128-bit product: a worker that slept for hours must not overflow.
    uint64_t g = uint64_t((unsigned __int128)(now - clock->counterBase) * 1000u / clock->freq);
    uint32_t estimate = clock->msBase + uint32_t(g);
    if (uint32_t(estimate - t) <= 100 || uint32_t(t - estimate) <= 100) {
        clock->last = estimate;
        if (g > 1000 && uint32_t(t - clock->msBase) > 1000) {
            // Both bases advance by exactly one second, so no fraction is lost: a g of 1500
            // becomes 500 over a base 1000 ms later.
            clock->counterBase += clock->freq;
            clock->msBase += 1000;
        }
        return estimate;
    }
    // Resynchronise; the clock never steps back.
    uint32_t result = uint32_t(clock->last - t) < 0x7FFFFFFFu ? clock->last : t;
    // With last at 5000, a tick of 4800 gives 5000 and a tick of 5300 gives 5300. Both bases
    // restart there, so the next estimate counts on from a value already returned.
    clock->counterBase = now;
    clock->msBase = clock->last = result;
    return result;
}
