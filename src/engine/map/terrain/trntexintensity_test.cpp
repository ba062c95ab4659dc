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

TEST(TrnIntensity, RectUpdateReadsNeighboursAcrossBlocks) {
    CTerrain *terrain = TerrainCreateDefault(MapRect{0, 0, 64 * 96, 96 * 96}, 0);
    ASSERT_NE(terrain, nullptr);
    const uint32_t w = terrain->dims[0], h = terrain->dims[1];
    std::mt19937 random(3);
    std::vector<float> rows(w * h);
    for (float &v : rows)
        v = float(int(random() % 2000) - 1000);
    MapTiledGrid &heights = terrain->mapMgr.heights;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            *static_cast<float *>(MapTiledGridAt(heights, x, y)) = rows[y * w + x];
    MapTiledGridFillBorders(&heights, w, h);
    TrnTexSetSunAngle(terrain, 0.9f);
    auto intensity = [&](uint32_t x, uint32_t y) {
        return *static_cast<uint8_t *>(MapTiledGridAt(terrain->mapMgr.intensity, x, y));
    };
    const uint8_t before = intensity(0, 0);

    // A rect reaching past the grid is cut to its dims + 1 samples.
    TrnIntensityUpdateRect(terrain, MapTileRect{40, 70, 200, 200});
    EXPECT_EQ(intensity(0, 0), before);
    EXPECT_EQ(intensity(39, 80), before);
    EXPECT_EQ(intensity(50, 69), before);

    TrnIntensityUpdateRect(terrain, MapTileRect{0, 0, w + 1, h + 1});
    // The same as the bulk build of the stored samples, whose edges repeat
    // as the border samples do.
    std::vector<float> chunkOrder(w * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            chunkOrder[((y / 32) * (w / 32) + x / 32) * 1024 + (y % 32) * 32 + x % 32] = rows[y * w + x];
    TArray<uint8_t> built;
    TrnIntensityBuild(terrain->dims, terrain->tex.lightDir, chunkOrder.data(), &built);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(intensity(x, y), built[((y / 32) * (w / 32) + x / 32) * 1024 + (y % 32) * 32 + x % 32])
                << x << ',' << y;
    // The border samples have their inner neighbour on one side only.
    auto at = [&](uint32_t x, uint32_t y) { return rows[std::min(y, h - 1) * w + std::min(x, w - 1)]; };
    for (uint32_t y = 0; y <= h; ++y) {
        const float c = at(w, y);
        const float up = y ? at(w, y - 1) : c, down = y < h ? at(w, y + 1) : c;
        ASSERT_EQ(intensity(w, y), TrnIntensityOf(c, at(w - 1, y), c, up, down, terrain->tex.lightDir)) << y;
    }
    for (uint32_t x = 0; x < w; ++x) {
        const float c = at(x, h);
        const float left = x ? at(x - 1, h) : c;
        ASSERT_EQ(intensity(x, h), TrnIntensityOf(c, left, at(x + 1, h), at(x, h - 1), c, terrain->tex.lightDir))
            << x;
    }
    TerrainDestroy(terrain);
}

}  // namespace
