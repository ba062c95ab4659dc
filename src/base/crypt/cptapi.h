// Digests by algorithm number and the handle-based RC4 key object.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/rtl/rtlarray.h"

enum : uint32_t {
    CPT_ALGORITHM_SHA1 = 0,
    CPT_ALGORITHM_SHA256 = 1,
    CPT_ALGORITHM_RC4 = 2,
};

inline constexpr size_t CPT_SHA1_DIGEST_BYTES = 20;
inline constexpr size_t CPT_SHA256_DIGEST_BYTES = 32;
inline constexpr size_t CPT_MAKEKEY_BYTES = 20;

struct HCryptKey__;
using HCryptKey = HCryptKey__ *;

// SHA-1 digests hold the five state words least significant byte first;
// SHA-256 digests are in the standard byte order.
void CptHash(uint32_t algorithm, void *digest, size_t bytes, const void *data);
void CptHashBuffers(uint32_t algorithm, void *digest, unsigned count, const size_t sizes[],
                    const void *const pointers[]);

HCryptKey CptKeyCreate(uint32_t algorithm, size_t bytes, const void *data);
void CptKeyDestroy(HCryptKey key);
// out := data XOR the key's next keystream bytes; the key's state advances.
void CptKeyTransform(HCryptKey key, TArray<uint8_t> *out, size_t bytes, const void *data);
// Derives a 20-byte cipher key from input bytes of any length.
void CptMakeKey(uint32_t algorithm, TArray<uint8_t> *out, size_t bytes, const void *data);
