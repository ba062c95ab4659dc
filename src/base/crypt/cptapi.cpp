/*
 * Hashes buffers through libcrypto and puts an RC4 state behind a typed handle. Both digest entry
 * points end in DigestBuffers, after which a SHA-1 result is reversed word by word in place. A key
 * handle carries its cipher state from one transform to the next, so calls on one key must follow
 * the order of the data. CptMakeKey needs no handle: it folds its input into 20 bytes, mixes them
 * as five words and returns bytes that can serve as an RC4 key.
 */
#include "base/crypt/cptapi.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>

#include "base/crypt/cptlib.h"
#include "base/crypt/cptrc4.h"
#include "base/crypt/cptsha.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"

namespace {

// Given at creation and again at lookup, so a handle made with another tag is refused before its
// object is used as a CCryptKey.
constexpr uint32_t kKeyTag = HandleKey("cryp");

// The key object behind an HCryptKey; its virtual operations are destroy
// (the destructor) and transform.
class CCryptKey : public CHandleObject {
public:
    virtual void Transform(size_t bytes, const void *in, void *out) = 0;
};

// The key schedule runs in the constructor and needs at least one key byte; from then on only
// Transform moves the state.
class CRc4Key final : public CCryptKey {
public:
    CRc4Key(size_t bytes, const void *data) { CptRc4Init(&m_state, bytes, data); }
    void Transform(size_t bytes, const void *in, void *out) override {
        CptRc4Apply(&m_state, bytes, in, out);
    }

private:
    CptRc4State m_state;
};

[[noreturn]] void BadAlgorithm() {
    ErrAssert("No valid case for switch variable 'algorithm'", __FILE__, __LINE__);
}

}  // namespace

namespace {

// Digests of one or more buffers through libcrypto; a single buffer takes
// the one-shot call, which skips the context set-up.
void DigestBuffers(uint32_t algorithm, uint8_t *out, unsigned count, const size_t sizes[],
                   const void *const pointers[]) {
    CptLibInit();
    const bool sha1 = algorithm == CPT_ALGORITHM_SHA1;
    if (count == 1) {
        const auto *data = static_cast<const unsigned char *>(pointers[0]);
        static const unsigned char s_empty = 0;
        if (!data)
            data = &s_empty;
        if (sha1)
            SHA1(data, sizes[0], out);
        else
            SHA256(data, sizes[0], out);
        return;
    }
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ASSERT(ctx);
    int ok = EVP_DigestInit_ex(ctx, sha1 ? EVP_sha1() : EVP_sha256(), nullptr);
    // With count 0 the loop is skipped and the result is the digest of the empty message. After a
    // failed update the remaining steps are skipped and the assert below reports it.
    for (unsigned i = 0; ok && i < count; ++i) {
        ASSERTMSG(pointers[i] || !sizes[i], "data || !bytes");
        if (sizes[i])
            ok = EVP_DigestUpdate(ctx, pointers[i], sizes[i]);
    }
    ok = ok && EVP_DigestFinal_ex(ctx, out, nullptr);
    ASSERT(ok);
    EVP_MD_CTX_free(ctx);
}

}  // namespace

void CptHashBuffers(uint32_t algorithm, void *digest, unsigned count, const size_t sizes[],
                    const void *const pointers[]) {
    ASSERTMSG(digest, "digest");
    if (algorithm != CPT_ALGORITHM_SHA1 && algorithm != CPT_ALGORITHM_SHA256)
        BadAlgorithm();
    ASSERT(count == 0 || (sizes && pointers));
    uint8_t *out = static_cast<uint8_t *>(digest);
    // Tested before the one-shot path swaps null for a one-byte buffer, since a non-zero size
    // would then read past that byte.
    if (count == 1 && !pointers[0])
        ASSERTMSG(!sizes[0], "data || !bytes");
    DigestBuffers(algorithm, out, count, sizes, pointers);
    if (algorithm == CPT_ALGORITHM_SHA1) {
        // The SHA-1 digest is kept as its five state words, each least
        // significant byte first.
        for (int i = 0; i < 5; ++i) {
            // For "abc" the library's first word a9 99 3e 36 becomes 36 3e 99 a9.
            uint8_t *w = out + 4 * i;
            uint8_t t0 = w[0], t1 = w[1];
            w[0] = w[3];
            w[1] = w[2];
            w[2] = t1;
            w[3] = t0;
        }
    }
}

void CptHash(uint32_t algorithm, void *digest, size_t bytes, const void *data) {
    CptHashBuffers(algorithm, digest, 1, &bytes, &data);
}

HCryptKey CptKeyCreate(uint32_t algorithm, size_t bytes, const void *data) {
    if (algorithm != CPT_ALGORITHM_RC4)
        BadAlgorithm();
    return HandleFromRec<HCryptKey>(
        HandleCreate(new CRc4Key(bytes, data), "HCryptKey", kKeyTag, nullptr, nullptr));
}

void CptKeyDestroy(HCryptKey key) {
    HandleCloseSafe(HandleToRec(key));
}

void CptKeyTransform(HCryptKey key, TArray<uint8_t> *out, size_t bytes, const void *data) {
    CCryptKey *object = HandleGetObjectT<CCryptKey>(key, kKeyTag);
    ASSERTMSG(object, "key");
    ASSERTMSG(data || !bytes, "data || !bytes");
    out->SetCount(uint32_t(bytes));
    if (bytes)
        object->Transform(bytes, data, out->Ptr());
}

void CptMakeKey(uint32_t algorithm, TArray<uint8_t> *out, size_t bytes, const void *data) {
    if (algorithm != CPT_ALGORITHM_RC4)
        BadAlgorithm();
    ASSERTMSG(bytes && data, "bytes && data");
    const uint8_t *in = static_cast<const uint8_t *>(data);
    uint8_t key[CPT_MAKEKEY_BYTES];
    // Short input repeats until the key is full: "abc" ends as its seventh copy cut to "ab".
    for (size_t k = 0; k < CPT_MAKEKEY_BYTES; ++k)
        key[k] = in[k % bytes];
    // Bytes past the twentieth are XORed in from the start again, so in[20] changes key[0] and
    // in[41] changes key[1].
    for (size_t k = CPT_MAKEKEY_BYTES; k < bytes; ++k)
        key[k % CPT_MAKEKEY_BYTES] ^= in[k];
    uint32_t w[5];
    for (int i = 0; i < 5; ++i)
        w[i] = uint32_t(key[4 * i]) | uint32_t(key[4 * i + 1]) << 8 | uint32_t(key[4 * i + 2]) << 16 |
               uint32_t(key[4 * i + 3]) << 24;
    CptSha1MixKey(w);
    out->SetCount(CPT_MAKEKEY_BYTES);
    for (int i = 0; i < 5; ++i) {
        for (int b = 0; b < 4; ++b)
            (*out)[4 * i + b] = uint8_t(w[i] >> (8 * b));
    }
}
