/*
 * Checks MapGetTerrainLightTexture on a test graphics device: before any map is current, for cells
 * one past the terrain's east and south ends, and for its last cell. The fixture owns the map,
 * which the test installs only after the first call.
 */
#include "engine/map/mapapi.h"

#include "engine/gr/grtex.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/testsupport/mapquerytest.h"

#include <gtest/gtest.h>

namespace {

class MapTerrainLightTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
    }
    // The map is removed while the device that the base class set up still exists.
    void TearDown() override {
        current.Remove();
        GrDeviceTest::TearDown();
    }
    CMapTestCurrent current;
};

TEST_F(MapTerrainLightTest, TheTilesLightMapOrNothing) {
    const uint32_t origin[2] = {0, 0};
    EXPECT_EQ(MapGetTerrainLightTexture(origin), nullptr);  // no map

    CMapData *map = current.Install(MapRect{-3072, -3072, 3072, 3072});
    ASSERT_NE(map, nullptr);
    ASSERT_NE(map->terrain, nullptr);
    uint32_t dims[2];
    TerrainGetDims(map->terrain, dims);
    // Cells the terrain does not have give nothing (no assertion).
    const uint32_t east[2] = {dims[0], 0}, south[2] = {0, dims[1]};
    EXPECT_EQ(MapGetTerrainLightTexture(east), nullptr);
    EXPECT_EQ(MapGetTerrainLightTexture(south), nullptr);
    // Inside: the terrain's own answer for the tile, a handle of its own.
    const uint32_t last[2] = {dims[0] - 1, dims[1] - 1};
    HGrTexture mine = MapGetTerrainLightTexture(last);
    HGrTexture theirs = TrnTexGetLightMap(map->terrain, last[0], last[1], nullptr);
    // Each call gives its own handle, so only null or not null is compared; both being null passes
    // too.
    EXPECT_EQ(mine != nullptr, theirs != nullptr);
    if (mine)
        GrTextureClose(mine);
    if (theirs)
        GrTextureClose(theirs);
}

}  // namespace
