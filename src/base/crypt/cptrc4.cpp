#include "base/crypt/cptrc4.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"

void CptRc4Init(CptRc4State *state, size_t bytes, const void *key) {
    ASSERTMSG(bytes, "bytes");
    ASSERTMSG(key, "data");
    const uint8_t *k = static_cast<const uint8_t *>(key);
    for (uint32_t n = 0; n < 256; ++n)
        state->s[n] = n;
    uint32_t j = 0;
    size_t index1 = 0;
    for (int n = 0; n < 256; ++n) {
        ASSERTMSG(index1 < bytes, "index1 < bytes");
        uint32_t t = state->s[n];
        j = (j + t + k[index1]) & 0xFF;
        state->s[n] = state->s[j];
        state->s[j] = t;
        if (++index1 == bytes)
            index1 = 0;
    }
    state->i = state->j = 0;
}

namespace {

// One keystream byte; i and j are kept below 256.
inline uint32_t Step(uint32_t *s, uint32_t &i, uint32_t &j) {
    i = (i + 1) & 0xFF;
    uint32_t ti = s[i];
    j = (j + ti) & 0xFF;
    uint32_t tj = s[j];
    s[j] = ti;
    s[i] = tj;
    return s[(ti + tj) & 0xFF];
}

}  // namespace

void CptRc4Apply(CptRc4State *state, size_t bytes, const void *in, void *out) {
    const uint8_t *src = static_cast<const uint8_t *>(in);
    uint8_t *dst = static_cast<uint8_t *>(out);
    uint32_t i = state->i, j = state->j;
    uint32_t *s = state->s;
    size_t n = 0;
    // Eight keystream bytes gathered into a word and applied with one XOR.
    for (; n + 8 <= bytes; n += 8) {
        uint64_t k = 0;
        for (int b = 0; b < 8; ++b)
            k |= uint64_t(Step(s, i, j)) << (8 * b);
        uint64_t v;
        memcpy(&v, src + n, 8);
        v ^= k;
        memcpy(dst + n, &v, 8);
    }
    for (; n < bytes; ++n)
        dst[n] = uint8_t(src[n] ^ Step(s, i, j));
    state->i = i;
    state->j = j;
}
