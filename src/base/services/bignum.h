// Unsigned multi-word integers for the public-key arithmetic of the key
// exchange and the credential encryption. Words are little-endian u32; every
// operation leaves the number trimmed (top word non-zero, zero has no words).
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t BIGNUM_GROWTH_WORDS = 64;

struct CBigNum {
    uint32_t *words;
    uint32_t alloc;
    uint32_t count;
    uint32_t growth;
    bool external;  // words belong to a caller's buffer: never freed or grown
};

void BigNumInit(CBigNum *num);
void BigNumInitValue(CBigNum *num, uint32_t value);
void BigNumInitBytes(CBigNum *num, size_t bytes, const void *data);
// Wraps a caller's buffer of `capacity` words holding `count` words.
void BigNumInitExternal(CBigNum *num, uint32_t *words, uint32_t capacity, uint32_t count);
void BigNumDestroy(CBigNum *num);

void BigNumSetBytes(CBigNum *num, size_t bytes, const void *data);
const void *BigNumGetBytes(const CBigNum *num, size_t *bytes);
void BigNumSetValue(CBigNum *num, uint32_t value);
void BigNumCopy(CBigNum *num, const CBigNum &a);

int BigNumCompare(const CBigNum &num, const CBigNum &a);
void BigNumMul(CBigNum *num, const CBigNum &a, const CBigNum &b);
void BigNumSquare(CBigNum *num, const CBigNum &a);
void BigNumShiftLeft(CBigNum *num, const CBigNum &a, unsigned bits);
void BigNumShiftRight(CBigNum *num, const CBigNum &a, unsigned bits);
void BigNumSetBitRange(CBigNum *num, unsigned first, unsigned count);
// remainder = a mod b; quotient (optional) = a / b.
void BigNumDivMod(const CBigNum &a, const CBigNum &b, CBigNum *remainder, CBigNum *quotient);
// num = a mod b for a normalised divisor (top bit of its top word set).
void BigNumMod(CBigNum *num, const CBigNum &a, const CBigNum &b);
void BigNumPowMod(CBigNum *num, const CBigNum &base, const CBigNum &exponent, const CBigNum &modulus);
// `bits` pseudo-random bits drawn from `seed`, which advances.
void BigNumRandom(CBigNum *num, unsigned bits, CBigNum *seed);

void MemCopyWords(uint32_t *dest, const uint32_t *src, size_t count);
