/*
 * Checks the table cosine against std::cos, then runs SpectrumAnalyse over a two-channel ring with
 * a sine in channel 0 and silence in channel 1.
 */
#include "Sono/src/sono_spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

TEST(Spectrum, CosineLookupFollowsTheCircle) {
    // The points reach all four quarters of the table lookup, a negative angle and one beyond a
    // full turn.
    for (float x : {0.0f, 0.1f, 0.25f, 0.3f, 0.5f, 0.7f, 0.75f, 0.9f, -0.2f, 1.3f})
        EXPECT_NEAR(SpectrumCos(x), std::cos(2.0 * M_PI * x), 1e-3) << x;
}

// A full-scale sine at bin k: every window puts its peak at k, the
// rectangle reaches 1 (1.25 before clamping); silence stays near 0.
TEST(Spectrum, SineAtABinPeaksThereAndSilenceStaysLow) {
    // 37 whole cycles fit the block, so the rectangular window leaks nearly nothing into bin 42.
    const uint32_t n = 1024, k = 37;
    std::vector<float> ring(2 * n);
    for (uint32_t i = 0; i < n; ++i) {
        ring[2 * i] = float(std::sin(2.0 * M_PI * double(k) * double(i) / double(n)));
        ring[2 * i + 1] = 0.0f;
    }
    std::vector<float> out(n / 2, -1.0f);
    for (int32_t w = SONO_WINDOW_RECT; w <= SONO_WINDOW_BLACKMAN_HARRIS; ++w) {
        ASSERT_EQ(SpectrumAnalyse(ring.data(), 0, n, out.data(), n, 0, 2, w), SONO_RESULT_OK);
        uint32_t peak = 0;
        for (uint32_t i = 1; i < n / 2; ++i)
            if (out[i] > out[peak])
                peak = i;
        EXPECT_EQ(peak, k) << "window " << w;
        if (w == SONO_WINDOW_RECT) {
            EXPECT_FLOAT_EQ(out[k], 1.0f);
            EXPECT_LT(out[k + 5], 1e-3f);
        }
    }
    std::fill(out.begin(), out.end(), -1.0f);
    ASSERT_EQ(SpectrumAnalyse(ring.data(), 0, n, out.data(), 128, 1, 2, 0), SONO_RESULT_OK);
    // The 1e-8 imaginary seed sums to 1.28e-6 in bin 0, or 3.2e-6 after the 2.5 scale, still under
    // the limit.
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_LT(out[i], 1e-5f) << i;
    EXPECT_EQ(out[64], -1.0f);  // 128 points write 64 values
    EXPECT_EQ(SpectrumAnalyse(ring.data(), 0, n, out.data(), 64, 0, 2, 0), SONO_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(SpectrumAnalyse(ring.data(), 0, n, out.data(), 1000, 0, 2, 0), SONO_RESULT_BAD_ARGUMENT);
}

}  // namespace
