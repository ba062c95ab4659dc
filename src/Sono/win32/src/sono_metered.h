#pragma once
// The library's counting lock: a count, a maximum and waiters that sleep
// until the count is above zero. Every semaphore of the library is one.
// The count only changes under the lock, and a waiter re-checks it after
// every wake-up, so no wake-up is lost.

#include <condition_variable>
#include <cstdint>
#include <mutex>

inline constexpr int32_t METERED_ERROR_INVALID_PARAMETER = 87;
inline constexpr int32_t METERED_WAIT_TIMEOUT = 258;

struct MeteredSection {
    // Guards the counter words; a mutex, so that a thread waiting for it
    // sleeps instead of spinning.
    std::mutex spinLock;
    std::condition_variable event;
    int32_t waiting = 0;    // threads asleep in enter
    int32_t available = 0;  // current count
    int32_t maximum = 0;
};

// Null with the last error 87 when maximum <= 0, maximum < initial,
// initial < 0 or the name is longer than 128 characters.
MeteredSection *MeteredSectionCreate(int32_t initial, int32_t maximum, const char *name);
// 0 once the count was taken; 258 when the time-out (ms, negative = none)
// expired first.
int32_t MeteredSectionEnter(MeteredSection *section, int32_t timeoutMs);
// 1 when count was added; 0 (last error 87) when count is negative or the
// sum would pass the maximum, leaving the count unchanged.
int32_t MeteredSectionLeave(MeteredSection *section, int32_t count, int32_t *previous);
void MeteredSectionClose(MeteredSection *section);
// The calling thread's last error of these operations.
int32_t MeteredSectionLastError();
