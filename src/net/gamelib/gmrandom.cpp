/*
 * Draws random bytes from a pool shared by the whole process. Each draw folds the caller's buffer,
 * clocks and performance counters into the pool, hashes it, and XORs the digest into both the
 * buffer and the pool. One lock covers the whole draw.
 */
#include "net/gamelib/gmrandom.h"

#include <mutex>

#include "base/crypt/cptapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exetime.h"

namespace {

std::mutex s_lock;
uint8_t s_pool[20];

uint32_t Rotl1(uint32_t v) {
    return (v << 1) | (v >> 31);
}

uint32_t GetWord(int w) {
    return uint32_t(s_pool[4 * w]) | uint32_t(s_pool[4 * w + 1]) << 8 | uint32_t(s_pool[4 * w + 2]) << 16 |
           uint32_t(s_pool[4 * w + 3]) << 24;
}

void SetWord(int w, uint32_t v) {
    for (int b = 0; b < 4; ++b)
        s_pool[4 * w + b] = uint8_t(v >> (8 * b));
}

}  // namespace

void GmRandomGet(uint32_t bytes, void *buffer) {
    ASSERT(bytes && buffer);
    uint8_t *buf = static_cast<uint8_t *>(buffer);
    // Runs over the longer of pool and buffer, so a 4-byte buffer is folded into the pool five
    // times and each of its bytes later takes five digest bytes.
    const uint32_t steps = bytes > 20 ? bytes : 20;
    std::lock_guard<std::mutex> lock(s_lock);
    for (uint32_t k = 0; k < steps; ++k)
        s_pool[k % 20] ^= buf[k % bytes];
    uint32_t w[5];
    for (int i = 0; i < 5; ++i)
        w[i] = GetWord(i);
    uint64_t fileTime = ExeTimeGetFileTime();
    w[0] ^= ExeTimeGetMs();
    w[1] ^= Rotl1(w[0]);
    w[2] ^= uint32_t(fileTime);
    w[3] ^= Rotl1(w[0]);
    w[0] ^= ExeGetPerfCounter(5);
    w[1] ^= Rotl1(w[0]);
    w[2] ^= ExeGetPerfCounter(4);
    w[3] ^= Rotl1(w[0]);
    for (int i = 0; i < 5; ++i)
        SetWord(i, w[i]);
    uint8_t d[20];
    CptHash(CPT_ALGORITHM_SHA1, d, 20, s_pool);
    for (uint32_t k = 0; k < steps; ++k)
        buf[k % bytes] ^= d[k % 20];
    // Feeding the digest back makes the next draw start from a changed pool.
    for (int i = 0; i < 5; ++i) {
        uint32_t dw = uint32_t(d[4 * i]) | uint32_t(d[4 * i + 1]) << 8 | uint32_t(d[4 * i + 2]) << 16 |
                      uint32_t(d[4 * i + 3]) << 24;
        SetWord(i, GetWord(i) ^ dw);
    }
}
