#include "base/os/exe/exetime.h"

#include <ctime>

uint32_t ExeTimeGetMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

uint64_t ExeTimeGetFileTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Seconds between 1601-01-01 and 1970-01-01.
    constexpr uint64_t kEpochDelta = 11644473600ull;
    return (uint64_t(ts.tv_sec) + kEpochDelta) * 10000000ull + uint64_t(ts.tv_nsec) / 100;
}
