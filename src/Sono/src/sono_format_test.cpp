/*
 * Checks the size arithmetic on a table covering formats 0 to 10, then some conversions back to
 * samples, and finally the arguments that must be refused.
 */
#include "Sono/src/sono_format.h"

#include <gtest/gtest.h>

namespace {

TEST(SonoFormat, SizesOfEveryFormat) {
    struct Case {
        int32_t format;
        uint32_t samples;
        int32_t channels;
        uint32_t bytes;
    } cases[] = {
        {1, 100, 2, 200}, {2, 100, 2, 400}, {3, 10, 1, 30},  {4, 10, 2, 80}, {5, 10, 6, 240},
        {6, 15, 1, 16},   {6, 14, 1, 8},    {7, 64, 2, 72},  {8, 29, 1, 32}, {9, 500, 2, 500},
        {10, 7, 6, 7},    {0, 100, 2, 0},
    };
    // The rows with 15 and 29 samples go one past a block and must pay for a second one; in
    // formats 9 and 10 the channel count must not matter.
    for (const Case &c : cases) {
        uint32_t bytes = 0;
        EXPECT_EQ(SonoBytesFromSamples(c.samples, &bytes, c.channels, c.format), SONO_RESULT_OK);
        EXPECT_EQ(bytes, c.bytes) << c.format << " " << c.samples;
    }
    uint32_t samples = 0;
    EXPECT_EQ(SonoSamplesFromBytes(36, &samples, 1, 7), SONO_RESULT_OK);
    EXPECT_EQ(samples, 64u);
    EXPECT_EQ(SonoSamplesFromBytes(400, &samples, 2, 2), SONO_RESULT_OK);
    EXPECT_EQ(samples, 100u);
    EXPECT_EQ(SonoSamplesFromBytes(16, &samples, 1, 8), SONO_RESULT_OK);
    EXPECT_EQ(samples, 28u);
    EXPECT_EQ(SonoSamplesFromBytes(9, &samples, 2, 10), SONO_RESULT_OK);
    EXPECT_EQ(samples, 9u);
    // Large counts are computed in 64 bits.
    EXPECT_EQ(SonoSamplesFromBytes(0xFFFFFFF0u, &samples, 1, 1), SONO_RESULT_OK);
    // In 32 bits, the multiplication by 8 would wrap and give 0x1FFFFFF0.
    EXPECT_EQ(samples, 0xFFFFFFF0u);
}

TEST(SonoFormat, RefusedArguments) {
    uint32_t out = 0;
    int32_t bits = 0;
    EXPECT_EQ(SonoSamplesFromBytes(10, &out, 0, 2), SONO_RESULT_BAD_ARGUMENT);
    // 11 is the first number past the table.
    EXPECT_EQ(SonoSamplesFromBytes(10, &out, 2, 11), SONO_RESULT_UNSUPPORTED_FORMAT);
    EXPECT_EQ(SonoBytesFromSamples(10, &out, 2, 11), SONO_RESULT_UNSUPPORTED_FORMAT);
    EXPECT_EQ(SonoBytesFromSamples(10, nullptr, 2, 2), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SonoFormatBits(11, &bits), SONO_RESULT_UNSUPPORTED_FORMAT);
    EXPECT_EQ(SonoFormatBits(3, &bits), SONO_RESULT_OK);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(SonoFormatBits(7, &bits), SONO_RESULT_OK);
    // A block format succeeds with 0 bits, so 0 alone does not mean failure.
    EXPECT_EQ(bits, 0);
}

}  // namespace
