/*
 * Computes SHA-1 and SHA-256 piece by piece, and mixes a five-word key with steps in the style of
 * SHA-1. Init comes first, then Update as often as needed, then Final; Update keeps a partial
 * 64-byte block in the context and passes full blocks to the transform. For SHA-1 the caller owns
 * the state array, must pass the same one throughout and finds the digest in it as words. SHA-256
 * keeps its state in the context and writes the digest out as bytes.
 */
#include "base/crypt/cptsha.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"

namespace {

uint32_t LoadBe32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void StoreBe32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

constexpr uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

void Sha256Transform(uint32_t state[8], const uint8_t block[64]) {
    uint32_t w[64];
    for (int t = 0; t < 16; ++t)
        w[t] = LoadBe32(block + 4 * t);
    for (int t = 16; t < 64; ++t) {
        // CptRotl turns left, so the right rotations by 7 and 18 in the SHA-256 definition appear
        // as 32 - 7 = 25 and 32 - 18 = 14. The other rotations in this function are converted the
        // same way.
        uint32_t s0 = CptRotl(w[t - 15], 25) ^ CptRotl(w[t - 15], 14) ^ (w[t - 15] >> 3);
        uint32_t s1 = CptRotl(w[t - 2], 15) ^ CptRotl(w[t - 2], 13) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
        uint32_t S1 = CptRotl(e, 26) ^ CptRotl(e, 21) ^ CptRotl(e, 7);
        uint32_t ch = (e & f) ^ (~e & g);
        uint32_t t1 = h + S1 + ch + kSha256K[t] + w[t];
        uint32_t S0 = CptRotl(a, 30) ^ CptRotl(a, 19) ^ CptRotl(a, 10);
        uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        uint32_t t2 = S0 + maj;
        // The shift runs from h to a so that each variable takes its neighbour's old value; e and
        // a come out of t1 and t2, computed beforehand.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

}  // namespace

void CptSha1Transform(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t)
        w[t] = LoadBe32(block + 4 * t);
    for (int t = 16; t < 80; ++t)
        w[t] = CptRotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = CPT_SHA1_K1;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = CPT_SHA1_K2;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        // Needs the old a and e, so it is computed before the variables shift along.
        uint32_t tmp = CptRotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = CptRotl(b, 30);
        b = a;
        a = tmp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void CptSha1Init(CptSha1Context *ctx, uint32_t state[5]) {
    ASSERTMSG(ctx, "shsInfo");
    ASSERTMSG(state, "digest");
    ctx->bitsLow = ctx->bitsHigh = 0;
    for (int i = 0; i < 5; ++i)
        state[i] = CPT_SHA1_H[i];
}

void CptSha1Update(CptSha1Context *ctx, uint32_t state[5], size_t bytes, const void *data) {
    ASSERTMSG(ctx, "shsInfo");
    ASSERTMSG(state, "digest");
    ASSERTMSG(data || !bytes, "buffer || !bytes");
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // Pending bytes come from the bit count and must be read before it moves on: after 70 bytes
    // bitsLow is 560, and 70 & 63 leaves 6 in the block.
    uint32_t used = (ctx->bitsLow >> 3) & 63;
    // Adding in 64 bits carries into the high word: bitsLow 0xFFFFFFF8 plus one byte gives 0 and
    // raises bitsHigh by 1.
    uint64_t bits = (uint64_t(ctx->bitsHigh) << 32 | ctx->bitsLow) + uint64_t(bytes) * 8;
    ctx->bitsLow = uint32_t(bits);
    ctx->bitsHigh = uint32_t(bits >> 32);
    if (used) {
        size_t take = 64 - used;
        if (take > bytes)
            take = bytes;
        memcpy(ctx->block + used, p, take);
        p += take;
        bytes -= take;
        // Still short of a full block: 6 pending bytes and 10 new ones stop here at 16. With 60
        // pending, 4 of the 10 complete the block and the other 6 go to its start below.
        if (used + take < 64)
            return;
        CptSha1Transform(state, ctx->block);
    }
    // Full blocks are hashed straight from the caller's data without a copy.
    while (bytes >= 64) {
        CptSha1Transform(state, p);
        p += 64;
        bytes -= 64;
    }
    if (bytes)
        memcpy(ctx->block, p, bytes);
}

void CptSha1Final(CptSha1Context *ctx, uint32_t state[5]) {
    uint32_t used = (ctx->bitsLow >> 3) & 63;
    uint8_t pad[72] = {0x80};
    // Pads to 56 bytes modulo 64, leaving room for the length: 3 used bytes take 53, while 60 used
    // take 60 and end a second block at 128. The longest padding is 64 bytes, for 56 used, which
    // fits in pad.
    uint32_t padBytes = used < 56 ? 56 - used : 120 - used;
    uint8_t length[8];
    // The length is stored before padding because Update counts the padding too.
    StoreBe32(length, ctx->bitsHigh);
    StoreBe32(length + 4, ctx->bitsLow);
    uint32_t low = ctx->bitsLow, high = ctx->bitsHigh;
    CptSha1Update(ctx, state, padBytes, pad);
    CptSha1Update(ctx, state, 8, length);
    // Puts the count back to the length of the message alone.
    ctx->bitsLow = low;
    ctx->bitsHigh = high;
}

void CptSha256Init(CptSha256Context *ctx) {
    static constexpr uint32_t kInit[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    ctx->bits = 0;
    ctx->blockBytes = 0;
    memcpy(ctx->state, kInit, sizeof(kInit));
}

void CptSha256Update(CptSha256Context *ctx, size_t bytes, const void *data) {
    ASSERTMSG(data || !bytes, "buffer || !bytes");
    const uint8_t *p = static_cast<const uint8_t *>(data);
    ctx->bits += uint64_t(bytes) * 8;
    if (ctx->blockBytes) {
        size_t take = 64 - ctx->blockBytes;
        if (take > bytes)
            take = bytes;
        memcpy(ctx->block + ctx->blockBytes, p, take);
        ctx->blockBytes += uint32_t(take);
        p += take;
        bytes -= take;
        if (ctx->blockBytes < 64)
            return;
        Sha256Transform(ctx->state, ctx->block);
        ctx->blockBytes = 0;
    }
    while (bytes >= 64) {
        Sha256Transform(ctx->state, p);
        p += 64;
        bytes -= 64;
    }
    // Fewer than 64 bytes remain, possibly none, and blockBytes records how many the next call
    // finds.
    memcpy(ctx->block, p, bytes);
    ctx->blockBytes = uint32_t(bytes);
}

void CptSha256Final(CptSha256Context *ctx, uint8_t digest[32]) {
    // Taken before the padding updates, which add to ctx->bits. That count is not put back, so the
    // context needs Init before another message.
    uint64_t bits = ctx->bits;
    uint8_t pad[72] = {0x80};
    uint32_t used = ctx->blockBytes;
    uint32_t padBytes = used < 56 ? 56 - used : 120 - used;
    uint8_t length[8];
    StoreBe32(length, uint32_t(bits >> 32));
    StoreBe32(length + 4, uint32_t(bits));
    CptSha256Update(ctx, padBytes, pad);
    CptSha256Update(ctx, 8, length);
    for (int i = 0; i < 8; ++i)
        StoreBe32(digest + 4 * i, ctx->state[i]);
}

// Steps t0 to t2 equal the first three rounds of CptSha1Transform from the initial state, with w
// as the message. Steps t3 and t4 already use parity and CPT_SHA1_K2 and combine their inputs in
// another way, so a call to the transform cannot replace this function. Any change here changes
// the keys that CptMakeKey derives.
void CptSha1MixKey(uint32_t w[5]) {
    const uint32_t a = CPT_SHA1_H[0], b = CPT_SHA1_H[1], c = CPT_SHA1_H[2], d = CPT_SHA1_H[3],
                   e = CPT_SHA1_H[4];
    auto ch = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
    auto par = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
    uint32_t t0 = CptRotl(a, 5) + ch(b, c, d) + e + CPT_SHA1_K1 + w[0];
    uint32_t t1 = CptRotl(t0, 5) + ch(a, CptRotl(b, 30), c) + d + CPT_SHA1_K1 + w[1];
    uint32_t t2 = CptRotl(t1, 5) + ch(t0, CptRotl(a, 30), CptRotl(b, 30)) + c + CPT_SHA1_K1 + w[2];
    uint32_t t3 = CptRotl(CptRotl(a, 30), 5) + par(t1, t2, CptRotl(b, 30)) + CptRotl(t0, 30) +
                  CPT_SHA1_K2 + w[3];
    uint32_t t4 = CptRotl(t3, 5) + par(t2, CptRotl(a, 30), CptRotl(b, 28)) + t1 + CPT_SHA1_K2 + w[4];
    // The sums wrap modulo 2^32 and start only once t0 to t4 are done, since those steps read the
    // original words. The last two are crossed: w[3] takes t4 and w[4] takes t3.
    w[0] += CptRotl(a, 28);
    w[1] += CptRotl(b, 28);
    w[2] += t2;
    w[3] += t4;
    w[4] += t3;
}
