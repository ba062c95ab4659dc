// Small helpers shared inside the image library: little-endian access to
// block bytes, and the runtime's bit arithmetic.
#pragma once
#include <cstdint>
#include <cstring>
#include "base/rtl/rtlmath.h"


inline uint32_t ImgLoad16(const void *p) {
    const uint8_t *b = (const uint8_t *)p;
    // Built byte by byte, so p needs no alignment and host byte order does not matter: bytes 34 12
    // give 0x1234.
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8);
}

inline uint32_t ImgLoad32(const void *p) {
    const uint8_t *b = (const uint8_t *)p;
    // The casts come before the shifts because a byte promotes to signed int, and 0x80 << 24 would
    // not fit there.
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

inline void ImgStore16(void *p, uint32_t v) {
    uint8_t *b = (uint8_t *)p;
    // Bits above the low 16 are dropped.
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
}

inline void ImgStore32(void *p, uint32_t v) {
    uint8_t *b = (uint8_t *)p;
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
    b[2] = (uint8_t)(v >> 16);
    b[3] = (uint8_t)(v >> 24);
}

inline uint64_t ImgLoad64(const void *p) {
    // The low word comes first in memory, matching ImgStore64.
    return (uint64_t)ImgLoad32(p) | ((uint64_t)ImgLoad32((const uint8_t *)p + 4) << 32);
}

inline void ImgStore64(void *p, uint64_t v) {
    ImgStore32(p, (uint32_t)v);
    ImgStore32((uint8_t *)p + 4, (uint32_t)(v >> 32));
}

inline uint32_t ImgMin(uint32_t a, uint32_t b) { return a < b ? a : b; }
inline uint32_t ImgMax(uint32_t a, uint32_t b) { return a > b ? a : b; }
