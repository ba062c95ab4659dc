/*
 * Tests the digests and RC4 keys through their public functions, against known results and against
 * each other: split input must hash like whole input, and a second key must undo the first.
 * Results are compared mostly as hex text, with SHA-1 digests put back in standard order where the
 * usual published form is expected. The death tests check that a foreign handle or an unsuitable
 * algorithm stops the process.
 */
#include "base/crypt/cptapi.h"

#include <gtest/gtest.h>

#include <string>

#include "base/crypt/cptrc4.h"
#include "base/crypt/cptsha.h"
#include "base/rtl/rtlhandle.h"

namespace {

std::string Hex(const uint8_t *p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

// SHA-1 digests come with each 4-byte group reversed; turn them back.
std::string Sha1Standard(const std::string &text) {
    uint8_t d[20];
    CptHash(CPT_ALGORITHM_SHA1, d, text.size(), text.data());
    uint8_t s[20];
    // i & ~3 is the start of the group and 3 - (i & 3) mirrors the place within it: s[5] comes
    // from d[4 + 3 - 1], which is d[6].
    for (int i = 0; i < 20; ++i)
        s[i] = d[(i & ~3) + 3 - (i & 3)];
    return Hex(s, 20);
}

std::string Sha256(const std::string &text) {
    uint8_t d[32];
    CptHash(CPT_ALGORITHM_SHA256, d, text.size(), text.data());
    return Hex(d, 32);
}

// At 56 bytes the padding byte and the 8-byte length no longer fit in the first 64-byte block, so
// hashing needs a second one.
const std::string kTwoBlock = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

TEST(CptHash, Sha1DigestHoldsStateWordsLowByteFirst) {
    uint8_t d[20];
    CptHash(CPT_ALGORITHM_SHA1, d, 3, "abc");
    EXPECT_EQ(Hex(d, 20), "363e99a96a81064771253eba6cc250789dd8d09c");
}

TEST(CptHash, KnownVectors) {
    // A million is 15625 * 64, so the message ends on a block boundary and the padding fills a
    // block of its own.
    std::string million(1000000, 'a');
    EXPECT_EQ(Sha1Standard(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Standard(kTwoBlock), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Sha1Standard(million), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256(kTwoBlock), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Sha256(million), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(CptHash, BuffersEqualConcatenationAtEverySplit) {
    for (uint32_t alg : {CPT_ALGORITHM_SHA1, CPT_ALGORITHM_SHA256}) {
        uint8_t whole[32], parts[32];
        CptHash(alg, whole, kTwoBlock.size(), kTwoBlock.data());
        // The first and last cuts leave one of the two buffers empty, which must not change the
        // digest.
        for (size_t cut = 0; cut <= kTwoBlock.size(); ++cut) {
            size_t sizes[2] = {cut, kTwoBlock.size() - cut};
            const void *ptrs[2] = {kTwoBlock.data(), kTwoBlock.data() + cut};
            CptHashBuffers(alg, parts, 2, sizes, ptrs);
            // SHA-1 writes only 20 of the 32 bytes, so the rest must stay out of the comparison.
            ASSERT_EQ(0, memcmp(whole, parts, alg == CPT_ALGORITHM_SHA1 ? 20 : 32)) << cut;
        }
    }
    uint8_t a[20], b[20];
    size_t sizes[2] = {2, 1};
    const void *ptrs[2] = {"ab", "c"};
    CptHashBuffers(CPT_ALGORITHM_SHA1, a, 2, sizes, ptrs);
    CptHash(CPT_ALGORITHM_SHA1, b, 3, "abc");
    EXPECT_EQ(0, memcmp(a, b, 20));
}

TEST(CptKey, Rc4PublishedVectors) {
    struct Case {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const Case &c : cases) {
        HCryptKey key = CptKeyCreate(CPT_ALGORITHM_RC4, strlen(c.key), c.key);
        TArray<uint8_t> out;
        CptKeyTransform(key, &out, strlen(c.plain), c.plain);
        EXPECT_EQ(Hex(out.Ptr(), out.Count()), c.cipher) << c.key;
        CptKeyDestroy(key);
    }
}

// The 6 and 8 byte pieces must join into the ciphertext that one 14-byte call gives, which fails
// if the second call restarts the keystream. k2 has the same key and a fresh state, so its XOR
// cancels that of k1.
TEST(CptKey, StateCarriesAcrossCallsAndTwoKeysRestore) {
    const char text[] = "Attack at dawn";
    HCryptKey k1 = CptKeyCreate(CPT_ALGORITHM_RC4, 6, "Secret");
    HCryptKey k2 = CptKeyCreate(CPT_ALGORITHM_RC4, 6, "Secret");
    TArray<uint8_t> a, b, restored;
    CptKeyTransform(k1, &a, 6, text);
    CptKeyTransform(k1, &b, 8, text + 6);
    a.AddArray(b);
    EXPECT_EQ(Hex(a.Ptr(), a.Count()), "4543cb48deea40ac797757fb1333");
    CptKeyTransform(k2, &restored, a.Count(), a.Ptr());
    EXPECT_EQ(std::string(restored.Ptr(), restored.Term()), text);
    CptKeyDestroy(k1);
    CptKeyDestroy(k2);
}

TEST(CptKey, MakeKeyFoldsLongInputAndIsDeterministic) {
    TArray<uint8_t> a, b, c;
    CptMakeKey(CPT_ALGORITHM_RC4, &a, 3, "abc");
    CptMakeKey(CPT_ALGORITHM_RC4, &b, 3, "abc");
    // The first 20 bytes equal what "abc" expands to, so a difference can come only from folding
    // the last three, 'c', 'X' and 'Y', into the first three key bytes.
    CptMakeKey(CPT_ALGORITHM_RC4, &c, 23, "abcabcabcabcabcabcabcXY");
    ASSERT_EQ(a.Count(), 20u);
    EXPECT_EQ(0, memcmp(a.Ptr(), b.Ptr(), 20));
    EXPECT_NE(0, memcmp(a.Ptr(), c.Ptr(), 20));
}

class CNotAKey : public CHandleObject {};

TEST(CptKeyDeath, HandleOfAnotherKindIsRefused) {
    HandleRec *other = HandleCreate(new CNotAKey, "HOther", HandleKey("othr"), nullptr, nullptr);
    TArray<uint8_t> out;
    EXPECT_DEATH(CptKeyTransform(HandleFromRec<HCryptKey>(other), &out, 1, "x"), "");
    // The death test runs its statement in a child process, so the handle is still open here and
    // must be closed.
    HandleClose(other);
}

TEST(CptKeyDeath, WrongAlgorithmAsserts) {
    EXPECT_DEATH(CptKeyCreate(CPT_ALGORITHM_SHA1, 3, "abc"), "algorithm");
    uint8_t d[32];
    // The algorithm is checked before any data is touched, so 7 fails on its own account and not
    // because of the null pointer.
    EXPECT_DEATH(CptHash(7, d, 0, nullptr), "algorithm");
}

}  // namespace
