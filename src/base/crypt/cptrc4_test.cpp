#include "base/crypt/cptrc4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The cipher one byte at a time, as written down, with byte-wide state.
std::vector<uint8_t> PlainKeystream(const std::vector<uint8_t> &key, size_t bytes) {
    uint8_t s[256];
    for (int n = 0; n < 256; ++n)
        s[n] = uint8_t(n);
    for (int n = 0, j = 0; n < 256; ++n) {
        j = (j + s[n] + key[size_t(n) % key.size()]) & 0xFF;
        std::swap(s[n], s[j]);
    }
    std::vector<uint8_t> out(bytes);
    for (size_t n = 0, i = 0, j = 0; n < bytes; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = s[(s[i] + s[j]) & 0xFF];
    }
    return out;
}

// Calls of every length from 0 to 70 (so blocks start at every i and the
// state wraps many times), in place and not, against the plain cipher. Keys
// that make j meet the indices of a block are common over 10,000 bytes.
TEST(CptRc4, ChunkedCallsMatchThePlainCipher) {
    const std::vector<std::vector<uint8_t>> keys = {{0x01}, {'K', 'e', 'y'}, std::vector<uint8_t>(20, 0xFF),
                                                    {0x00, 0x80, 0x7F, 0x33, 0xC4}};
    constexpr size_t kBytes = 10000;
    std::vector<uint8_t> text(kBytes);
    for (size_t n = 0; n < kBytes; ++n)
        text[n] = uint8_t(n * 131 + 7);
    for (const auto &key : keys) {
        const std::vector<uint8_t> stream = PlainKeystream(key, kBytes);
        for (bool inPlace : {false, true}) {
            CptRc4State state;
            CptRc4Init(&state, key.size(), key.data());
            std::vector<uint8_t> out(kBytes), buf = text;
            size_t at = 0;
            for (size_t len = 0; at < kBytes; len = (len + 1) % 71) {
                size_t n = std::min(len, kBytes - at);
                if (inPlace)
                    CptRc4Apply(&state, n, buf.data() + at, buf.data() + at);
                else
                    CptRc4Apply(&state, n, text.data() + at, out.data() + at);
                at += n;
            }
            const std::vector<uint8_t> &got = inPlace ? buf : out;
            for (size_t n = 0; n < kBytes; ++n)
                ASSERT_EQ(got[n], uint8_t(text[n] ^ stream[n])) << "byte " << n << " key size " << key.size();
        }
    }
}

}  // namespace
