// Encrypts account name and password for the account portal: RSAES-OAEP with
// SHA-1 and MGF1-SHA-1, an empty label, under the portal's 2048-bit key.
#pragma once
#include <cstdint>

inline constexpr uint32_t QRL_ENCRYPT_BYTES = 256;

// Writes "<account>:<password>" in UTF-8, encrypted, as 256 bytes most
// significant first; returns the bytes written.
uint32_t QrlEncryptCredentials(uint32_t destBytes, uint8_t *dest, const char16_t *account,
                               const char16_t *password);
// The same with a given 20-byte seed in place of one from the random pool.
uint32_t QrlEncryptCredentialsWithSeed(uint32_t destBytes, uint8_t *dest, const char16_t *account,
                                       const char16_t *password, const uint8_t seed[20]);

// The portal's public modulus, QRL_ENCRYPT_BYTES bytes, least significant first.
const uint8_t *QrlEncryptGetModulus();
// target ^= MGF1-SHA-1(x, length): the mask of both encoding and decoding.
void QrlEncryptMaskXor(const uint8_t *x, uint32_t xBytes, uint8_t *target, uint32_t length);
// SHA-1 of the empty label, which a decoder checks.
const uint8_t *QrlEncryptGetLabelHash();
