#include "base/rtl/rtlcrc.h"

#include <zlib.h>

#include "base/os/exe/errdump/ederror.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define RTL_CRC_FOLD 1
#else
#define RTL_CRC_FOLD 0
#endif

namespace {

#if RTL_CRC_FOLD
// Folding with carry-less multiplies: four 16-byte lanes are each carried 64
// bytes forward per step (multiplied by x^(512±32) mod P), folded into one
// lane, then reduced to 32 bits with a Barrett step. The constants are powers
// of x modulo the polynomial, bit-reflected as the register is.
constexpr uint64_t FOLD4_LO = 0x154442bd4, FOLD4_HI = 0x1c6e41596;
constexpr uint64_t FOLD1_LO = 0x1751997d0, FOLD1_HI = 0x0ccaa009e;
constexpr uint64_t FOLD32 = 0x163cd6124;
constexpr uint64_t POLY = 0x1db710641, MU = 0x1f7011641;

inline __attribute__((target("pclmul,sse4.1"))) __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The raw register (not inverted) over bytes, a multiple of 16 and at least 64.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldBlocks(uint32_t crc, const uint8_t *p, size_t bytes) {
    auto load = [](const uint8_t *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int32_t(crc)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    bytes -= 64;
    const __m128i k4 = _mm_set_epi64x(int64_t(FOLD4_HI), int64_t(FOLD4_LO));
    for (; bytes >= 64; bytes -= 64, p += 64) {
        x0 = Fold(x0, k4, load(p));
        x1 = Fold(x1, k4, load(p + 16));
        x2 = Fold(x2, k4, load(p + 32));
        x3 = Fold(x3, k4, load(p + 48));
    }
    const __m128i k1 = _mm_set_epi64x(int64_t(FOLD1_HI), int64_t(FOLD1_LO));
    __m128i x = Fold(x0, k1, x1);
    x = Fold(x, k1, x2);
    x = Fold(x, k1, x3);
    for (; bytes >= 16; bytes -= 16, p += 16)
        x = Fold(x, k1, load(p));
    // 128 bits to 64 (appending 32 zero bits), then to 32.
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(k1, x, 0x01));
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i k32 = _mm_set_epi64x(0, int64_t(FOLD32));
    x = _mm_xor_si128(_mm_srli_si128(x, 4), _mm_clmulepi64_si128(_mm_and_si128(x, mask32), k32, 0x00));
    const __m128i barrett = _mm_set_epi64x(int64_t(MU), int64_t(POLY));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool HaveFold() {
    static const bool s_have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return s_have;
}
#endif

}  // namespace

// Long buffers fold 64 bytes a step with carry-less multiplies where the
// processor has them (several times zlib's table method); the rest goes
// through zlib's crc32, which has the same polynomial and inversions.
uint32_t CrcCompute(uint32_t previous, const void *data, size_t bytes) {
    ASSERT(data || !bytes);
    if (!bytes)
        return previous;
    const uint8_t *p = static_cast<const uint8_t *>(data);
#if RTL_CRC_FOLD
    if (bytes >= 256 && HaveFold()) {
        const size_t blocks = bytes & ~size_t(15);
        previous = ~FoldBlocks(~previous, p, blocks);
        p += blocks;
        bytes -= blocks;
        if (!bytes)
            return previous;
    }
#endif
    return uint32_t(crc32_z(previous, p, bytes));
}
