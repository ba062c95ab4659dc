#include "engine/map/terrain/testsupport/trnlodtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

// The split-node pool and the scratch lists are process-wide: every test
// leaves them as it found them.
class TrnChunkTriTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TrnSplitPoolLiveLists(), 0u);
        TerrainSetLodScale(nullptr, 1.0f);
    }
    void TearDown() override {
        for (TrnLodTestWorld &world : m_worlds)
            TrnLodTestWorldFree(&world);
        EXPECT_EQ(TrnSplitPoolLiveLists(), 0u);
        EXPECT_EQ(TrnSplitPoolBlockCount(), 0u);
    }

    TrnLodTestWorld *World(uint32_t chunksX, uint32_t chunksY, uint32_t quality, uint32_t seed) {
        CTerrain *terrain = TrnTestLodTerrain(chunksX, chunksY, [seed](uint32_t c, uint32_t r) {
            return TrnTestLodRoughHeight(c, r, seed);
        });
        EXPECT_NE(terrain, nullptr);
        TrnTexSetQuality(&terrain->tex, quality);
        m_worlds.emplace_back();
        TrnLodTestWorldInit(&m_worlds.back(), terrain);
        TrnTestLodBuildAll(&m_worlds.back());
        return &m_worlds.back();
    }

    std::deque<TrnLodTestWorld> m_worlds;  // stable addresses
};

// A camera flight over and around the terrain, low and high: every chunk
// meets many sizes of neighbour boxes.
std::vector<std::array<float, 3>> CameraPath(uint32_t chunks, uint32_t steps, uint32_t seed) {
    std::vector<std::array<float, 3>> path;
    const float span = float(chunks) * TRN_CHUNK_UNITS;
    for (uint32_t i = 0; i < steps; ++i) {
        const float a = float(i * 7 + seed) * 0.61f;
        const float x = span * (0.5f + 0.6f * std::sin(a));
        const float y = span * (0.5f + 0.6f * std::cos(1.3f * a));
        const float z = -300.0f - 9000.0f * float((i * 5 + seed) % 4) * float((i * 5 + seed) % 4);
        path.push_back({x, y, z});
    }
    return path;
}

TEST_F(TrnChunkTriTest, RoughTerrainsStayFreeOfCracksAlongACameraFlight) {
    struct Case {
        uint32_t quality;  // from 2 on, level-0 chunks draw their own near geometry
        uint32_t seed;
    };
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}, Case{4, 4}}) {
        SCOPED_TRACE("quality " + std::to_string(c.quality) + ", seed " + std::to_string(c.seed));
        TrnLodTestWorld *world = World(5, 4, c.quality, c.seed);
        uint32_t step = 0;
        for (const auto &camera : CameraPath(5, 24, c.seed)) {
            TrnTestLodSettle(world, camera.data());
            ASSERT_EQ(TrnTestLodCheckMeshes(*world), "") << "step " << step;
            ++step;
        }
    }
}

TEST_F(TrnChunkTriTest, UnsentForcedSplitsLeaveTJunctions) {
    // The check finds what the split exchange prevents.
    TrnLodTestWorld *world = World(4, 4, 0, 5);
    world->sendSplits = false;
    uint32_t faults = 0;
    for (const auto &camera : CameraPath(4, 12, 5)) {
        TrnTestLodSettle(world, camera.data());
        faults += !TrnTestLodCheckMeshes(*world).empty();
    }
    EXPECT_GT(faults, 0u);
}

}  // namespace
