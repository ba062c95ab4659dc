// Chunks of a test terrain driven through their level of detail the way the
// update manager drives them (built, evaluated for a camera, triangulated,
// forced splits sent, index buffers built) and the drawn meshes checked for
// cracks and T-junctions.
#pragma once

#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct TrnLodTestPoint {
    int32_t x, y;  // terrain sample column and row
    bool operator==(const TrnLodTestPoint &) const = default;
};
using TrnLodTestTriangle = std::array<TrnLodTestPoint, 3>;

struct TrnLodTestWorld {
    CTerrain *terrain = nullptr;
    TArray<TrnCoord> triangulation;
    TArray<TrnSendEntry> sendLog;
    TArray<TrnCoord> modeling;
    // False leaves the forced splits for neighbours unsent.
    bool sendSplits = true;
    // True installs each buffer into the chunk's model (a geoset and a
    // material must be pending or installed) and reads it back from the
    // geoset.
    bool install = false;
    // Per chunk (row-major): the index buffer last built, and the mesh it
    // draws (a near chunk draws every cell as two triangles).
    std::vector<std::vector<uint16_t>> indices;
    std::vector<std::vector<TrnLodTestTriangle>> meshes;
};

// A terrain of chunksX × chunksY chunks made by the stripped-terrain writer,
// bloated and imported; height(column, row) gives each sample's z.
CTerrain *TrnTestLodTerrain(uint32_t chunksX, uint32_t chunksY,
                            const std::function<float(uint32_t column, uint32_t row)> &height);
// Rough ground: bumps of several sizes with smooth and flat patches.
float TrnTestLodRoughHeight(uint32_t column, uint32_t row, uint32_t seed);

void TrnLodTestWorldInit(TrnLodTestWorld *world, CTerrain *terrain);
// Destroys the terrain and gives the level of detail's scratch back.
void TrnLodTestWorldFree(TrnLodTestWorld *world);

// Creates, positions and links the chunk, with its corner heights and
// roughness, as the build task does.
TrnChunk *TrnTestLodBuildChunk(TrnLodTestWorld *world, uint32_t x, uint32_t y);
void TrnTestLodBuildAll(TrnLodTestWorld *world);
// Detaches the chunk from its neighbours and releases it, as the window
// does when it moves away.
void TrnTestLodReleaseChunk(TrnLodTestWorld *world, uint32_t x, uint32_t y);
// Every built chunk: distance level and evaluation for the camera; then
// the lists are drained.
void TrnTestLodSettle(TrnLodTestWorld *world, const float camera[3]);
// Triangulation, forced splits and index building until no work is left.
void TrnTestLodDrain(TrnLodTestWorld *world);

// The triangles of a level-of-detail index buffer (vertices of the chunk's
// vertex table) as samples of the chunk whose top-left sample is (ox, oy).
void TrnTestLodAppendMesh(const std::vector<uint16_t> &indices, int32_t ox, int32_t oy,
                          std::vector<TrnLodTestTriangle> *mesh);

// Empty when the drawn meshes tile every built chunk exactly, keep one
// winding and leave no vertex inside another triangle's edge; otherwise the
// first fault found.
std::string TrnTestLodCheckMeshes(const TrnLodTestWorld &world);

// Worlds of built chunks for level-of-detail tests. The split-node pool and
// the scratch lists are process-wide: every test leaves them as it found
// them.
class TrnLodTestFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TrnSplitPoolLiveLists(), 0u);
        TerrainSetLodScale(nullptr, 1.0f);
    }
    void TearDown() override {
        for (TrnLodTestWorld &world : m_worlds)
            TrnLodTestWorldFree(&world);
        TerrainSetLodScale(nullptr, 1.0f);
        EXPECT_EQ(TrnSplitPoolLiveLists(), 0u);
        EXPECT_EQ(TrnSplitPoolBlockCount(), 0u);
    }

    // A terrain shaped by height at the texture quality, every chunk built.
    TrnLodTestWorld *BuiltWorld(uint32_t chunksX, uint32_t chunksY, uint32_t quality,
                                const std::function<float(uint32_t column, uint32_t row)> &height) {
        CTerrain *terrain = TrnTestLodTerrain(chunksX, chunksY, height);
        EXPECT_NE(terrain, nullptr);
        TrnTexSetQuality(&terrain->tex, quality);
        m_worlds.emplace_back();
        TrnLodTestWorldInit(&m_worlds.back(), terrain);
        TrnTestLodBuildAll(&m_worlds.back());
        return &m_worlds.back();
    }

    std::deque<TrnLodTestWorld> m_worlds;  // stable addresses
};
