#include "engine/map/terrain/testsupport/trnlodtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <set>
#include <vector>

namespace {

class TrnChunkTriTest : public TrnLodTestFixture {
protected:
    TrnLodTestWorld *World(uint32_t chunksX, uint32_t chunksY, uint32_t quality, uint32_t seed) {
        return BuiltWorld(chunksX, chunksY, quality,
                          [seed](uint32_t c, uint32_t r) { return TrnTestLodRoughHeight(c, r, seed); });
    }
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

TEST_F(TrnChunkTriTest, TheSameCamerasGiveTheSameIndexBuffers) {
    const auto path = CameraPath(4, 16, 7);
    TrnLodTestWorld *first = World(4, 4, 0, 7);
    TrnLodTestWorld *second = World(4, 4, 0, 7);
    for (const auto &camera : path)
        TrnTestLodSettle(first, camera.data());
    for (const auto &camera : path)
        TrnTestLodSettle(second, camera.data());
    EXPECT_EQ(first->indices, second->indices);

    // Nothing of the flight lingers: a terrain that only saw the last camera
    // draws the same.
    TrnLodTestWorld *direct = World(4, 4, 0, 7);
    TrnTestLodSettle(direct, path.back().data());
    EXPECT_EQ(first->indices, direct->indices);
}

// The vertices of a chunk's mesh on sample column `column`.
std::set<int32_t> RowsOnColumn(const std::vector<TrnLodTestTriangle> &mesh, int32_t column) {
    std::set<int32_t> rows;
    for (const TrnLodTestTriangle &t : mesh)
        for (const TrnLodTestPoint &p : t)
            if (p.x == column)
                rows.insert(p.y);
    return rows;
}

TEST_F(TrnChunkTriTest, ACoarseChunkSplitsItsEdgeDownToItsFinerNeighbour) {
    CTerrain *terrain = TrnTestLodTerrain(2, 1, [](uint32_t, uint32_t) { return -100.0f; });
    ASSERT_NE(terrain, nullptr);
    m_worlds.emplace_back();
    TrnLodTestWorld *world = &m_worlds.back();
    TrnLodTestWorldInit(world, terrain);
    TrnTestLodBuildAll(world);
    TrnChunk *fine = TrnChunkMgrGet(&terrain->chunks, 0, 0);
    TrnChunk *coarse = TrnChunkMgrGet(&terrain->chunks, 1, 0);
    // Every box of 4 cells and up is rough; boxes of 2 cells are flat.
    for (uint32_t b = 0; b < TRN_SPLITTABLE_BOXES; ++b)
        coarse->m_errorField[b] = s_boxSize[b] >= 4 ? 100 : 0;
    fine->FlagSet(CHUNK_FLAG_FULL_DETAIL);
    const float camera[3] = {3072, 1536, -300000};
    TrnChunkUpdateLod(fine, camera, &world->triangulation);
    TrnChunkUpdateLod(coarse, camera, &world->triangulation);
    TrnTestLodDrain(world);
    ASSERT_EQ(TrnTestLodCheckMeshes(*world), "");

    EXPECT_EQ(coarse->newBoxes.leafCount, 256u);
    std::set<int32_t> all;
    for (int32_t row = 0; row <= 32; ++row)
        all.insert(row);
    EXPECT_EQ(RowsOnColumn(world->meshes[0], 32), all);
    EXPECT_EQ(RowsOnColumn(world->meshes[1], 32), all);
    // 240 inner boxes of 2 cells as two triangles; the 16 along the shared
    // edge split at their edge's midpoint: five each.
    EXPECT_EQ(world->meshes[1].size(), 240u * 2 + 16u * 5);
    EXPECT_EQ(world->meshes[0].size(), 2048u);

    // A leaf of one cell is always two triangles, whatever its neighbours.
    coarse->FlagSet(CHUNK_FLAG_FULL_DETAIL);
    TrnChunkUpdateLod(coarse, camera, &world->triangulation);
    TrnTestLodDrain(world);
    EXPECT_EQ(world->meshes[1].size(), 2048u);
    ASSERT_EQ(TrnTestLodCheckMeshes(*world), "");
}

TEST_F(TrnChunkTriTest, ChunksThatComeAndGoJoinTheirNeighboursWithoutCracks) {
    TrnLodTestWorld *world = World(5, 4, 0, 9);
    const auto path = CameraPath(5, 6, 9);
    auto settle = [&](const char *what) {
        for (const auto &camera : path) {
            TrnTestLodSettle(world, camera.data());
            ASSERT_EQ(TrnTestLodCheckMeshes(*world), "") << what;
        }
    };
    settle("all built");
    // The window moves: a column and a row go; forced splits meant for them
    // stay with their neighbours.
    for (uint32_t y = 0; y < 4; ++y)
        TrnTestLodReleaseChunk(world, 2, y);
    for (uint32_t x = 0; x < 5; ++x)
        if (x != 2)
            TrnTestLodReleaseChunk(world, x, 1);
    settle("a column and a row released");
    // They come back in a chequered order.
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 5; ++x)
                if ((x == 2 || y == 1) && (x + y) % 2 == pass)
                    TrnTestLodBuildChunk(world, x, y);
        settle(pass ? "all back" : "half back");
    }
}

}  // namespace
