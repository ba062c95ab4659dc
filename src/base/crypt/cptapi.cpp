#include "base/crypt/cptapi.h"

#include <cstring>

#include "base/crypt/cptrc4.h"
#include "base/crypt/cptsha.h"
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlhandle.h"

namespace {

constexpr uint32_t kKeyTag = HandleKey("cryp");

// The key object behind an HCryptKey; its virtual operations are destroy
// (the destructor) and transform.
class CCryptKey : public CHandleObject {
public:
    virtual void Transform(size_t bytes, const void *in, void *out) = 0;
};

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

void CptHashBuffers(uint32_t algorithm, void *digest, unsigned count, const size_t sizes[],
                    const void *const pointers[]) {
    ASSERTMSG(digest, "digest");
    switch (algorithm) {
    case CPT_ALGORITHM_SHA1: {
        CptSha1Context ctx;
        uint32_t state[5];
        CptSha1Init(&ctx, state);
        for (unsigned i = 0; i < count; ++i)
            CptSha1Update(&ctx, state, sizes[i], pointers[i]);
        CptSha1Final(&ctx, state);
        uint8_t *out = static_cast<uint8_t *>(digest);
        for (int i = 0; i < 5; ++i) {
            for (int b = 0; b < 4; ++b)
                out[4 * i + b] = uint8_t(state[i] >> (8 * b));
        }
        break;
    }
    case CPT_ALGORITHM_SHA256: {
        CptSha256Context ctx;
        CptSha256Init(&ctx);
        for (unsigned i = 0; i < count; ++i)
            CptSha256Update(&ctx, sizes[i], pointers[i]);
        CptSha256Final(&ctx, static_cast<uint8_t *>(digest));
        break;
    }
    default:
        BadAlgorithm();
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
    for (size_t k = 0; k < CPT_MAKEKEY_BYTES; ++k)
        key[k] = in[k % bytes];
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
