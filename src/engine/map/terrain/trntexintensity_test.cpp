#include "base/rtl/rtlmath.h"
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr float SUN_40[3] = {0.7660444f, 0.0f, 0.6427876f};

uint8_t LightOf(float d) {
    const float q = 1.0f - d;
    return uint8_t(255.0f * (1.0f - q * q * q * q) + 0.5f);
}

TEST(TrnIntensity, SlopesAgainstTheSun) {
    // Flat ground: the four unit normals sum to (0, 0, 4), normalised with
    // the table approximation.
    float inv = 16.0f;
    MathFastInvSqrt(&inv);
    const uint8_t flat = LightOf(4.0f * inv * SUN_40[2]);
    EXPECT_EQ(TrnIntensityOf(-100, -100, -100, -100, -100, SUN_40), flat);
    EXPECT_EQ(flat, 251);

    // A plane h = k · x has the normal (−k, 0, 1) / √(1 + k²).
    const float toSun = -SUN_40[0] / SUN_40[2];  // normal along the light
    EXPECT_EQ(TrnIntensityOf(0, -96 * toSun, 96 * toSun, 0, 0, SUN_40), 255);
    EXPECT_EQ(TrnIntensityOf(0, -192, 192, 0, 0, SUN_40), 0);  // turned away: clamped
    // Steeper towards the sun lights more, whichever side is raised.
    EXPECT_GT(TrnIntensityOf(0, 20, -20, 0, 0, SUN_40), flat);
    EXPECT_LT(TrnIntensityOf(0, -20, 20, 0, 0, SUN_40), flat);

    // Slopes across the light only tilt the normal out of its plane: the
    // same light for either sign, and the same from up/down as from a
    // one-sided ridge of the same height.
    const uint8_t across = TrnIntensityOf(0, 0, 0, -96, 96, SUN_40);
    EXPECT_EQ(across, TrnIntensityOf(0, 0, 0, 96, -96, SUN_40));
    EXPECT_NEAR(across, 232, 1);  // sin 40° / √2
    // Each neighbour counts: a raised neighbour changes the light.
    EXPECT_NE(TrnIntensityOf(0, 0, 0, 200, 0, SUN_40), flat);
    EXPECT_NE(TrnIntensityOf(0, 0, 0, 0, 200, SUN_40), flat);
    const float sunDown[3] = {0, 0, 1};
    EXPECT_EQ(TrnIntensityOf(0, 0, 0, 200, 0, sunDown), TrnIntensityOf(0, 0, 0, 0, 200, sunDown));
}

TEST(TrnIntensity, BuildRepeatsEdgesAndWritesChunkBlocks) {
    const uint32_t dims[2] = {64, 96};
    const uint32_t w = dims[0], h = dims[1];
    std::mt19937 random(7);
    std::uniform_int_distribution<int> step(-40, 40);
    std::vector<float> rows(w * h);
    for (float &v : rows)
        v = float(16 * step(random));
    // The bloated heights come chunk by chunk.
    std::vector<float> chunkOrder(w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            chunkOrder[((y / 32) * (w / 32) + x / 32) * 1024 + (y % 32) * 32 + x % 32] = rows[y * w + x];

    TArray<uint8_t> out;
    out.Add(0xAB);  // appended after what is there
    TrnIntensityBuild(dims, SUN_40, chunkOrder.data(), &out);
    ASSERT_EQ(out.Count(), 1 + w * h);
    EXPECT_EQ(out[0], 0xAB);
    auto at = [&](int x, int y) {
        x = std::clamp(x, 0, int(w) - 1);
        y = std::clamp(y, 0, int(h) - 1);
        return rows[uint32_t(y) * w + uint32_t(x)];
    };
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const int xi = int(x), yi = int(y);
            const uint8_t expected =
                TrnIntensityOf(at(xi, yi), at(xi - 1, yi), at(xi + 1, yi), at(xi, yi - 1), at(xi, yi + 1), SUN_40);
            const uint32_t stored = 1 + ((y / 32) * (w / 32) + x / 32) * 1024 + (y % 32) * 32 + x % 32;
            ASSERT_EQ(out[stored], expected) << x << ',' << y;
        }
    }
}

}  // namespace
