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
