#include "base/crypt/cptrc4.h"

#include "base/os/exe/errdump/ederror.h"

void CptRc4Init(CptRc4State *state, size_t bytes, const void *key) {
    ASSERTMSG(bytes, "bytes");
    ASSERTMSG(key, "data");
    const uint8_t *k = static_cast<const uint8_t *>(key);
    for (int n = 0; n < 256; ++n)
        state->s[n] = uint8_t(n);
    uint32_t j = 0;
    size_t index1 = 0;
    for (int n = 0; n < 256; ++n) {
        ASSERTMSG(index1 < bytes, "index1 < bytes");
        uint8_t t = state->s[n];
        j = (j + t + k[index1]) & 0xFF;
        state->s[n] = state->s[j];
        state->s[j] = t;
        if (++index1 == bytes)
            index1 = 0;
    }
    state->i = state->j = 0;
}

void CptRc4Apply(CptRc4State *state, size_t bytes, const void *in, void *out) {
    const uint8_t *src = static_cast<const uint8_t *>(in);
    uint8_t *dst = static_cast<uint8_t *>(out);
    uint32_t i = state->i, j = state->j;
    uint8_t *s = state->s;
    for (size_t n = 0; n < bytes; ++n) {
        i = (i + 1) & 0xFF;
        uint8_t t = s[i];
        j = (j + t) & 0xFF;
        s[i] = s[j];
        s[j] = t;
        dst[n] = src[n] ^ s[uint8_t(s[i] + t)];
    }
    state->i = i;
    state->j = j;
}
