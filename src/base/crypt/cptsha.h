// SHA-1 and SHA-256 contexts (FIPS 180-4).
#pragma once
#include <cstddef>
#include <cstdint>

struct CptSha1Context {
    uint32_t bitsLow;
    uint32_t bitsHigh;
    uint8_t block[64];
};

struct CptSha256Context {
    uint64_t bits;
    uint32_t blockBytes;
    uint32_t state[8];
    uint8_t block[64];
};

// The SHA-1 state words live in the caller's digest (five u32).
void CptSha1Init(CptSha1Context *ctx, uint32_t state[5]);
void CptSha1Update(CptSha1Context *ctx, uint32_t state[5], size_t bytes, const void *data);
void CptSha1Final(CptSha1Context *ctx, uint32_t state[5]);
// One SHA-1 compression over a 64-byte block read as big-endian words.
void CptSha1Transform(uint32_t state[5], const uint8_t block[64]);

void CptSha256Init(CptSha256Context *ctx);
void CptSha256Update(CptSha256Context *ctx, size_t bytes, const void *data);
void CptSha256Final(CptSha256Context *ctx, uint8_t digest[32]);

inline uint32_t CptRotl(uint32_t v, unsigned n) {
    return (v << n) | (v >> ((32 - n) & 31));
}

inline constexpr uint32_t CPT_SHA1_H[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                           0xC3D2E1F0u};
inline constexpr uint32_t CPT_SHA1_K1 = 0x5A827999u;
inline constexpr uint32_t CPT_SHA1_K2 = 0x6ED9EBA1u;

// The five-word key mixing built from the first SHA-1 steps; it spreads a
// 20-byte key before it keys the stream cipher.
void CptSha1MixKey(uint32_t w[5]);
