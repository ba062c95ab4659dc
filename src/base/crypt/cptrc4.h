// RC4 state and keystream.
#pragma once
#include <cstddef>
#include <cstdint>

struct CptRc4State {
    uint32_t i;
    uint32_t j;
    // Word-sized entries: byte entries make every swap a partial-register
    // merge on x86, about a fifth slower.
    uint32_t s[256];
};

void CptRc4Init(CptRc4State *state, size_t bytes, const void *key);
// out may equal in.
void CptRc4Apply(CptRc4State *state, size_t bytes, const void *in, void *out);
