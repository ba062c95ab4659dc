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

// One keystream byte. i stays below 256; j is kept unmasked (only its low
// byte indexes), so its chain from byte to byte is a single add.
inline uint32_t Step(uint32_t *s, uint32_t &i, uint32_t &j) {
    i = (i + 1) & 0xFF;
    uint32_t ti = s[i];
    j += ti;
    uint32_t jj = j & 0xFF;
    uint32_t tj = s[jj];
    s[jj] = ti;
    s[i] = tj;
    return s[(ti + tj) & 0xFF];
}

// Eight keystream bytes for i + 8 < 256. The eight s[i] are read before
// the block's stores: read one after another, each would wait on the address
// of the swap before it, which needs the j that itself waits on a load. A
// swap whose j lands on a later index of the block (about one block in nine)
// reads the rest again.
inline uint64_t Block(uint32_t *s, uint32_t i, uint32_t &j) {
    uint32_t *p = s + i + 1;
    uint32_t t[8];
#pragma GCC unroll 8
    for (uint32_t b = 0; b < 8; ++b)
        t[b] = p[b];
    uint64_t k = 0;
#pragma GCC unroll 8
    for (uint32_t c = 0; c < 8; ++c) {
        uint32_t ti = t[c];
        j += ti;
        uint32_t jj = j & 0xFF;
        uint32_t tj = s[jj];
        s[jj] = ti;
        p[c] = tj;
        k |= uint64_t(s[(ti + tj) & 0xFF]) << (8 * c);
        if (__builtin_expect(jj - (i + 2 + c) < 7 - c, 0)) {
#pragma GCC unroll 8
            for (uint32_t b = c + 1; b < 8; ++b)
                t[b] = p[b];
        }
    }
    return k;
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
        if (i < 248) {
            k = Block(s, i, j);
            i += 8;
        } else {
            for (int b = 0; b < 8; ++b)
                k |= uint64_t(Step(s, i, j)) << (8 * b);
        }
        uint64_t v;
        memcpy(&v, src + n, 8);
        v ^= k;
        memcpy(dst + n, &v, 8);
    }
    for (; n < bytes; ++n)
        dst[n] = uint8_t(src[n] ^ Step(s, i, j));
    state->i = i;
    state->j = j & 0xFF;
}
