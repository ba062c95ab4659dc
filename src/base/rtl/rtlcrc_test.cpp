#include "base/rtl/rtlcrc.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Crc, KnownValuesAndChaining) {
    EXPECT_EQ(CrcCompute(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CrcCompute(0, nullptr, 0), 0u);
    EXPECT_EQ(CrcCompute(CrcCompute(0, "1234", 4), "56789", 5), 0xCBF43926u);

    // Every split of a longer buffer (crossing the 8-byte rounds) chains to one pass.
    std::vector<uint8_t> data(77);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 + 11);
    uint32_t whole = CrcCompute(0, data.data(), data.size());
    for (size_t cut = 0; cut <= data.size(); ++cut)
        EXPECT_EQ(CrcCompute(CrcCompute(0, data.data(), cut), data.data() + cut, data.size() - cut), whole);
}

// The polynomial one bit at a time, as defined.
uint32_t BitwiseCrc(uint32_t previous, const uint8_t *p, size_t n) {
    uint32_t c = ~previous;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int b = 0; b < 8; ++b)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Lengths on both sides of where the folding path starts and of its 16- and
// 64-byte steps, at every alignment, with a previous value carried in.
TEST(Crc, LongBuffersMatchTheBitwiseDefinition) {
    std::vector<uint8_t> data(70000);
    uint32_t x = 7;
    for (auto &b : data) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t n : {size_t(255), size_t(256), size_t(257), size_t(271), size_t(272), size_t(319), size_t(320),
                         size_t(321), size_t(1000), size_t(4099), size_t(65536)}) {
            const uint32_t previous = uint32_t(n * 2654435761u + offset);
            ASSERT_EQ(CrcCompute(previous, data.data() + offset, n), BitwiseCrc(previous, data.data() + offset, n))
                << "offset " << offset << " length " << n;
        }
    }
    std::vector<uint8_t> zeros(4096, 0), ones(4096, 0xFF);
    EXPECT_EQ(CrcCompute(0, zeros.data(), zeros.size()), BitwiseCrc(0, zeros.data(), zeros.size()));
    EXPECT_EQ(CrcCompute(0xFFFFFFFFu, ones.data(), ones.size()), BitwiseCrc(0xFFFFFFFFu, ones.data(), ones.size()));
}
