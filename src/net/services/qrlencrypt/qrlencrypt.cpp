/*
 * Joins the two credentials into one text, pads and masks it into a block the size of the key, and
 * raises that block to the public exponent modulo the key. The bignum routines take bytes least
 * significant first while the padded block and the result are most significant first, so the bytes
 * are reversed on the way in and again on the way out. QrlEncryptCredentials only draws a seed;
 * QrlEncryptCredentialsWithSeed does the rest, and the same seed and texts give the same block.
 * The other functions hand a decoder the constants and the mask it needs. The file's own data is
 * constant, so calls need no order.
 */
#include "net/services/qrlencrypt/qrlencrypt.h"

#include <cstring>

#include "base/crypt/cptapi.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlstr.h"
#include "base/services/bignum.h"
#include "net/gamelib/gmrandom.h"

namespace {

// Size of a SHA-1 digest, and so also of the seed and the label hash. Two of these plus two fixed
// bytes are the padding overhead: 256 - 40 - 2 leaves 214 bytes of text.
constexpr uint32_t HASH_LEN = 20;

// The portal's public modulus, least significant byte first.
const uint8_t s_modulus[256] = {
    0x93, 0xfc, 0xca, 0x50, 0x41, 0xf1, 0x9a, 0xc8, 0xa9, 0x9b, 0xb3, 0x4f, 0x2b, 0x6e, 0x7b, 0x50,
    0xb8, 0xa0, 0xe8, 0xbf, 0x03, 0x52, 0x13, 0x25, 0x0e, 0x87, 0x65, 0xa3, 0xc0, 0x33, 0x39, 0xee,
    0x3b, 0x86, 0x7b, 0xc9, 0x8a, 0x7d, 0xb7, 0x90, 0x22, 0x82, 0xa6, 0xb2, 0x01, 0x23, 0x2a, 0xe1,
    0x84, 0x35, 0x94, 0x5e, 0xaa, 0x8c, 0x05, 0x79, 0x2f, 0x84, 0x0c, 0xf9, 0x50, 0xbe, 0x1f, 0x98,
    0xae, 0x6a, 0xd8, 0x7e, 0x02, 0x2a, 0x55, 0x3c, 0xbc, 0x41, 0xbb, 0x50, 0xdf, 0xab, 0x02, 0x5f,
    0x87, 0x6c, 0x7a, 0x23, 0x95, 0x05, 0x42, 0x32, 0x19, 0x81, 0xa2, 0x25, 0x73, 0x5a, 0x1c, 0x04,
    0x21, 0x56, 0xc8, 0x33, 0xa5, 0xc4, 0x09, 0x0b, 0xee, 0x7d, 0x97, 0x3b, 0x62, 0x5b, 0x6f, 0x5b,
    0x59, 0xff, 0x7b, 0xe0, 0x2f, 0x1c, 0xe5, 0x34, 0x09, 0x35, 0x23, 0x48, 0xad, 0x0a, 0xba, 0xc0,
    0x77, 0x89, 0xac, 0x9d, 0x20, 0xf8, 0x6a, 0x00, 0x44, 0x07, 0xb2, 0xdf, 0xb3, 0xd6, 0x62, 0x21,
    0x4a, 0xf7, 0xcb, 0x9e, 0x82, 0x32, 0xea, 0xc9, 0x71, 0xbc, 0x6b, 0x00, 0x90, 0x3d, 0x25, 0x83,
    0x47, 0x39, 0x67, 0x99, 0x78, 0xfa, 0x6c, 0xfb, 0xfb, 0xb6, 0x7e, 0x45, 0x8e, 0x6b, 0xa4, 0x53,
    0x49, 0x33, 0xa0, 0x51, 0x87, 0x50, 0xb7, 0xe3, 0xbc, 0x77, 0x2b, 0xb9, 0xee, 0xb5, 0x58, 0x97,
    0x45, 0x99, 0x32, 0x4b, 0xa4, 0xb3, 0x94, 0xab, 0xd9, 0x11, 0xa3, 0x21, 0x86, 0x9e, 0x4b, 0x34,
    0xb5, 0x4c, 0x4d, 0xec, 0x25, 0x90, 0x34, 0x28, 0x59, 0xf0, 0xdc, 0xa5, 0x6b, 0x28, 0x10, 0x99,
    0x3e, 0xb3, 0x68, 0xf2, 0xc8, 0xc1, 0x7f, 0x97, 0x8e, 0x92, 0x75, 0xfd, 0x76, 0xc9, 0xf8, 0xe8,
    0x6c, 0xc0, 0x00, 0x27, 0x44, 0x46, 0xfb, 0xc7, 0x5c, 0x83, 0x8b, 0xe9, 0xec, 0x7b, 0x1c, 0xc6
};
// 65537. The bytes read the same from either end, so byte order does not matter here.
const uint8_t s_exponent[3] = {0x01, 0x00, 0x01};
// SHA-1 of the empty label, standard byte order.
const uint8_t s_labelHash[HASH_LEN] = {0xda, 0x39, 0xa3, 0xee, 0x5e, 0x6b, 0x4b, 0x0d, 0x32, 0x55,
                                       0xbf, 0xef, 0x95, 0x60, 0x18, 0x90, 0xaf, 0xd8, 0x07, 0x09};

// SHA-1 in the standard byte order (the digest routine stores each word low byte first).
void Sha1Standard(uint32_t bytes1, const void *data1, uint32_t bytes2, const void *data2, uint8_t out[20]) {
    size_t sizes[2] = {bytes1, bytes2};
    const void *ptrs[2] = {data1, data2};
    uint8_t d[20];
    CptHashBuffers(CPT_ALGORITHM_SHA1, d, 2, sizes, ptrs);
    // Reverses the bytes inside each 4-byte word and keeps the words in place: out[0] comes from
    // d[3], out[1] from d[2], out[4] from d[7].
    for (int i = 0; i < 20; ++i)
        out[i] = d[(i & ~3) + 3 - (i & 3)];
}

// Hashes x followed by a 4-byte big-endian counter, once for each 20 bytes of target, and xors the
// digests in. As xor undoes itself, a second call with the same x removes the mask. x is hashed
// again in each round, so it must not overlap target.
void MaskXor(const uint8_t *x, uint32_t xBytes, uint8_t *target, uint32_t length) {
    uint32_t done = 0;
    for (uint32_t counter = 0; done < length; ++counter) {
        uint8_t c[4] = {uint8_t(counter >> 24), uint8_t(counter >> 16), uint8_t(counter >> 8), uint8_t(counter)};
        uint8_t t[20];
        Sha1Standard(xBytes, x, 4, c, t);
        // The last digest may be used in part: for 235 bytes, eleven rounds cover 220 and the
        // twelfth takes 15.
        uint32_t take = length - done < 20 ? length - done : 20;
        for (uint32_t i = 0; i < take; ++i)
            target[done + i] ^= t[i];
        done += take;
    }
}

}  // namespace

const uint8_t *QrlEncryptGetModulus() {
    return s_modulus;
}

void QrlEncryptMaskXor(const uint8_t *x, uint32_t xBytes, uint8_t *target, uint32_t length) {
    MaskXor(x, xBytes, target, length);
}

const uint8_t *QrlEncryptGetLabelHash() {
    return s_labelHash;
}

// dest needs room for the whole block, 256 bytes with this key, however short the text is. None of
// the pointers may be null, but either text may be empty.
uint32_t QrlEncryptCredentialsWithSeed(uint32_t destBytes, uint8_t *dest, const char16_t *account,
                                       const char16_t *password, const uint8_t seed[20]) {
    ASSERT(dest && account && password && seed);
    CBigNum n, e;
    BigNumInitBytes(&n, sizeof(s_modulus), s_modulus);
    BigNumInitBytes(&e, sizeof(s_exponent), s_exponent);
    size_t kBytes = 0;
    BigNumGetBytes(&n, &kBytes);
    const uint32_t k = uint32_t(kBytes);

    // "%s:%s" in UTF-8.
    uint32_t accountChars = StrLen(account), passwordChars = StrLen(password);
    // The 2 covers the colon and the closing zero: lengths 2 and 3 need 7 characters.
    uint32_t textChars = accountChars + passwordChars + 2;
    char16_t *text = static_cast<char16_t *>(MEMALLOC(textChars * sizeof(char16_t)));
    memcpy(text, account, accountChars * sizeof(char16_t));
    text[accountChars] = ':';
    memcpy(text + accountChars + 1, password, passwordChars * sizeof(char16_t));
    text[textChars - 1] = 0;
    uint32_t utf8Size = StrUtf8Size(text, textChars);
    char *message = static_cast<char *>(MEMALLOC(utf8Size));
    uint32_t srcBytes = StrUnicodeToUtf8(message, text, utf8Size);
    MemFree(text);
    // At the limit of 214 bytes no zero padding is left between the label hash and the 01 mark.
    // One byte more would put the mark on the last byte of the hash.
    ASSERTMSG(srcBytes <= k - 2 * HASH_LEN - 2, "srcBytes <= destBytes - 2 * HASH_LEN - 2");

    // EM = 0 || maskedSeed || maskedDB, DB = lHash || zeros || 01 || M.
    uint8_t em[QRL_ENCRYPT_BYTES * 2] = {};
    ASSERT(k <= sizeof(em));
    // With k = 256 the seed fills em[1..20] and db em[21..255], 235 bytes. em[0] stays 0, which
    // keeps the number below the modulus, whose top byte is 0xc6.
    uint8_t *emSeed = em + 1;
    uint8_t *db = em + 1 + HASH_LEN;
    const uint32_t dbBytes = k - HASH_LEN - 1;
    memcpy(emSeed, seed, HASH_LEN);
    memcpy(db, s_labelHash, HASH_LEN);
    // The text sits at the very end of db, and the mark tells a decoder where the zeros stop. For
    // 10 bytes of text the mark is at db[224] and the text at db[225..234].
    db[dbBytes - srcBytes - 1] = 0x01;
    memcpy(db + dbBytes - srcBytes, message, srcBytes);
    memset(message, 0, utf8Size);
    MemFree(message);
    // The order matters: db is masked from the plain seed, then the seed from the masked db. A
    // decoder goes backwards, recovering the seed from the masked db first.
    MaskXor(emSeed, HASH_LEN, db, dbBytes);
    MaskXor(db, dbBytes, emSeed, HASH_LEN);

    // m = EM read big-endian; c = m^e mod N.
    uint8_t le[QRL_ENCRYPT_BYTES * 2];
    // em[255] becomes le[0], and the leading zero of em ends up as the most significant byte.
    for (uint32_t i = 0; i < k; ++i)
        le[i] = em[k - 1 - i];
    CBigNum m, c;
    BigNumInitBytes(&m, k, le);
    BigNumInit(&c);
    BigNumPowMod(&c, m, e, n);
    memset(em, 0, sizeof(em));
    memset(le, 0, sizeof(le));

    // Checked before the first write to dest.
    ASSERTMSG(destBytes >= k, "dstBytes >= outBytes");
    size_t cBytes = 0;
    const uint8_t *cData = static_cast<const uint8_t *>(BigNumGetBytes(&c, &cBytes));
    // The result can have fewer than k bytes when its top bytes are zero. Those places are filled
    // with zeros, so the block keeps its full length: with 255 bytes, dest[0] is 0.
    for (uint32_t i = 0; i < k; ++i)
        dest[k - 1 - i] = i < cBytes ? cData[i] : 0;
    BigNumDestroy(&n);
    BigNumDestroy(&e);
    BigNumDestroy(&m);
    BigNumDestroy(&c);
    return k;
}

// A new seed for each call makes the same credentials encrypt to different blocks.
uint32_t QrlEncryptCredentials(uint32_t destBytes, uint8_t *dest, const char16_t *account,
                               const char16_t *password) {
    uint8_t seed[HASH_LEN] = {};
    GmRandomGet(HASH_LEN, seed);
    return QrlEncryptCredentialsWithSeed(destBytes, dest, account, password, seed);
}
