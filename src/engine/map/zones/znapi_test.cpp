#include "engine/map/zones/znapi.h"
#include "engine/map/zones/znint.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const MapRect kRect{-3072, -3072, 3072, 3072};

TEST(ZonesApi, ObjectsTakeTheDensityOfTheirCreationAndTheMapsFlags) {
    ZonesSetDensity(0);  // taken as 1
    EXPECT_EQ(ZonesGetDensity(), 1u);
    CZones *normal = ZonesCreate(kRect, 0x20);
    ZonesSetDensity(2);
    CZones *dense = ZonesCreate(kRect, 0);
    ZonesSetDensity(1);
    EXPECT_EQ(ZonesLiveCount(), 2u);
    EXPECT_EQ(normal->map.density, 1u);
    EXPECT_EQ(normal->map.levels[0].width, 48u);  // unchanged by the later setting
    EXPECT_EQ(dense->map.density, 2u);
    EXPECT_EQ(dense->defs.m_density, 2u);
    EXPECT_EQ(normal->map.mapFlags, 0x20u);
    // Level 0 has a cluster record per 4 × 4 block; the camera starts off
    // the map so that the first view moves it.
    EXPECT_EQ(normal->map.clusters.Count(), 12u * 12u);
    EXPECT_EQ(normal->map.camera.x, -9216.0f);
    EXPECT_EQ(normal->map.camera.y, 9216.0f);
    EXPECT_EQ(normal->map.m_propsInvalid, 1u);
    EXPECT_EQ(normal->map.levels[2].bounds.x0, -8);
    EXPECT_EQ(normal->map.levels[2].bounds.y1, 8);
    ZonesDestroy(normal);
    ZonesDestroy(dense);
    EXPECT_EQ(ZonesLiveCount(), 0u);
}

TEST(ZonesApi, LinksAndSwitchesAreKept) {
    CZones *zones = ZonesCreate(kRect, 0);
    auto *terrain = reinterpret_cast<CTerrain *>(0x10);
    auto *environment = reinterpret_cast<CEnvironment *>(0x20);
    ZonesSetTerrain(zones, terrain);
    ZonesSetEnvironment(zones, environment);
    EXPECT_EQ(zones->list.m_terrain, terrain);
    EXPECT_EQ(zones->list.m_environment, environment);
    ZonesSetTerrain(zones, nullptr);
    EXPECT_EQ(zones->map.occlusionSuspended, 0u);
    ZonesEnableOcclusionFade(zones, 0);
    EXPECT_EQ(zones->map.occlusionSuspended, 1u);
    ZonesEnableOcclusionFade(zones, 1);
    EXPECT_EQ(zones->map.occlusionSuspended, 0u);
    // Without a terrain a view fills nothing, and a finished load only asks
    // for a new gathering.
    ZonesUpdateView(zones, MathVec3{0, 0, 0}, MathVec3{0, 100, 0});
    EXPECT_EQ(zones->map.m_propsInvalid, 0u);
    ZonesFinishLoad(zones);
    EXPECT_EQ(zones->map.m_propsInvalid, 1u);
    ZonesDestroy(zones);
}

// A map rectangle the element cannot hold (from a damaged file) gives an
// empty element with a log line instead of ending the program.
TEST(ZonesApi, AnUnusableMapRectangleGivesAnEmptyElement) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const MapRect &r : {MapRect{0, 0, 400000, 3072}, MapRect{3072, 0, 0, 3072}, MapRect{nan, 0, 3072, 3072},
                             MapRect{1e12f, 0, 1e12f + 3072, 3072}}) {
        CZones *zones = ZonesCreate(r, 0);
        ASSERT_NE(zones, nullptr);
        EXPECT_EQ(zones->map.world.x1, 0.0f);
        ZonesUpdateView(zones, MathVec3{10, 10, 0}, MathVec3{0, 0, 0});
        TArray<ZonePlacement> placements;
        ZonesCollectPlacements(zones, 1, true, &placements);
        EXPECT_EQ(placements.Count(), 0u);
        ZonesDestroy(zones);
    }
}

TEST(ZonesApiDeathTest, RefusesMissingArguments) {
    CZones *zones = ZonesCreate(kRect, 0);
    TArray<ZonePlacement> placements;
    EXPECT_DEATH(ZonesUpdateView(nullptr, MathVec3{}, MathVec3{}), "zones");
    EXPECT_DEATH(ZonesCollectPlacements(zones, 5, true, &placements), "minMipLevel < ZONE_LEVEL_COUNT");
    EXPECT_DEATH(ZonesCollectPlacements(zones, 1, true, nullptr), "placementArray");
    ZonesUpdateView(zones, MathVec3{0, 0, 0}, MathVec3{0, 100, 0});
    EXPECT_DEATH(ZonesDraw(zones, 0, 0, 1, 1, nullptr), "models");
    ZonesFinishLoad(zones);
    TArray<HGrModel> models;
    EXPECT_DEATH(ZonesDraw(zones, 0, 0, 1, 1, &models), "!m_propsInvalid");
    ZonesDestroy(zones);
}

}  // namespace
