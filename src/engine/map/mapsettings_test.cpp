/*
 * Exercises the map's preference store and its forwarding calls against a freshly loaded default
 * map with two added props. Each test calls the public map functions and then looks into the
 * terrain, props, path and cube map objects, or reads the log, to see what arrived. Preferences,
 * scales and model counts are process-wide, so the fixture and some tests put them back by hand.
 * Several tests unload the map midway to check what happens between maps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/cubemap/cubemaps.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envwater.h"
#include "engine/map/path/pathint.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/zones/znapi.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/map/write/mappropswrite.h"
#include "engine/model/mdlanim.h"

namespace {

// The terrain's process-wide preferences and scales back at their start.
void ResetTerrainPrefs() {
    TerrainPrefSet(TERRAIN_PREF_REFLECTIONS, 1);
    TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, 2);
    TerrainSetWindowScale(1);
    // The null terrain sets just the module's scale, which lets this run before a map is loaded
    // and after it is gone.
    TerrainSetLodScale(nullptr, 1.0f);
}

// Gives each test a device, a log queue and a default map whose props have the ids 40 and 41.
class MapSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        m_log = LogQueueCreate(0);
        // Comes before the load, so that the new terrain is built from known preferences and not
        // from what an earlier test left.
        ResetTerrainPrefs();
        MapTestLoadDefault();
        // Id 40 becomes index 0 and id 41 index 1; the tests by id and by index rely on this.
        MapwPropsInstall(MapGetCurrent(), 2, {{40, 0}, {41, 1}});
    }
    void TearDown() override {
        // High detail outlives the map, and a test may end with it on. Switching it off takes back
        // the model counts; if it is already off, nothing happens.
        MapPrefSet(MAP_PREF_HIGH_DETAIL, 0);
        // Some tests have unloaded the map themselves by now, so this has to work without one.
        MapTestUnload();
        ResetTerrainPrefs();
        LogQueueDestroy(m_log);
        GrFrustumRelease();
        GrDeviceDestroy(m_device);
        DdiRecReset();
    }
    // Empties the queue, so each call returns what was logged since the last one. Tests also call
    // it just to throw away earlier messages.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        int severity = 0;
        // Each 16-bit character is narrowed to a char, which is enough for the plain ASCII
        // messages compared here.
        while (const char16_t *l = LogQueueRead(m_log, &severity))
            out.push_back(std::string(l, l + std::char_traits<char16_t>::length(l)));
        return out;
    }
    // Makes a cube of one colour with a single level. The 16 texels a face are the 4 by 4 size, so
    // both must change together.
    static HGrTextureCube Cube(uint32_t argb) {
        ImgCubeBits bits = ImgMemAllocCube(GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1);
        for (uint32_t face = 0; face < 6; ++face)
            for (uint32_t i = 0; i < 16; ++i)
                static_cast<uint32_t *>(bits[face][0])[i] = argb;
        // The flag hands the pixel memory to the texture, which is why it is not freed here.
        return GrTextureCubeCreate(bits, GR_FORMAT_ARGB8888, Coord2u{4, 4}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    }

    HGrDevice m_device = nullptr;
    HLogQueue m_log = nullptr;
};

TEST_F(MapSettingsTest, PreferencesStartAndStoreAndReachTheTerrain) {
    EXPECT_EQ(MapPrefGet(MAP_PREF_DEBUG), 0u);
    EXPECT_EQ(MapPrefGet(MAP_PREF_REFLECTIONS), 2u);
    EXPECT_EQ(MapPrefGet(MAP_PREF_TEX_QUALITY), 2u);  // the terrain's
    MapPrefSet(MAP_PREF_DEBUG, 7);
    MapPrefSet(MAP_PREF_REFLECTIONS, 3);
    MapPrefSet(4, 1);  // past the preferences: nothing
    EXPECT_EQ(MapPrefGet(MAP_PREF_DEBUG), 7u);
    EXPECT_EQ(MapPrefGet(MAP_PREF_REFLECTIONS), 3u);
    EXPECT_EQ(TerrainPrefGet(TERRAIN_PREF_REFLECTIONS), 3);
    // The fixture does not restore these two in the map's store, so the test puts their start
    // values back for whichever test runs next.
    MapPrefSet(MAP_PREF_DEBUG, 0);
    MapPrefSet(MAP_PREF_REFLECTIONS, 2);

    // Texture quality reaches the terrain's store at once; the map's terrain
    // takes it when the map applies it.
    CTerrain *terrain = MapGetCurrent()->terrain;
    const uint32_t built = terrain->tex.quality;
    // The terrain must start from something other than 1, or the change to 1 below would prove
    // nothing.
    ASSERT_NE(built, 1u);
    MapPrefSet(MAP_PREF_TEX_QUALITY, 1);
    EXPECT_EQ(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY), 1);
    EXPECT_EQ(MapPrefGet(MAP_PREF_TEX_QUALITY), 1u);
    EXPECT_EQ(terrain->tex.quality, built);
    MapApplyTerrainPrefs();
    EXPECT_EQ(terrain->tex.quality, 1u);
    // Without a map there is nothing to apply it to.
    MapTestUnload();
    // The 3 stays in the map's own copy after the test. That does no harm to later ones, because
    // reads come from the terrain's value and the fixture resets that.
    MapPrefSet(MAP_PREF_TEX_QUALITY, 3);
    MapApplyTerrainPrefs();
    EXPECT_EQ(MapPrefGet(MAP_PREF_TEX_QUALITY), 3u);

    // Death tests run their statement in a child process, so the bad reflections value stored just
    // before the assertion does not reach this one.
    EXPECT_DEATH(MapPrefGet(4), "No valid case for switch variable 'pref'");
    EXPECT_DEATH(MapPrefSet(MAP_PREF_REFLECTIONS, 4), "s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM");
}

TEST_F(MapSettingsTest, HighDetailAppliesOnceAndUndoesItself) {
    // The counts are process-wide and may not start at zero, so the checks below are relative to
    // these values.
    const int32_t impostors = ModelGetImpostorDisableCount(), lod = ModelGetLodDisableCount();
    MapPrefSet(MAP_PREF_HIGH_DETAIL, 1);
    MapPrefSet(MAP_PREF_HIGH_DETAIL, 5);  // still on: nothing more
    EXPECT_EQ(ModelGetImpostorDisableCount(), impostors + 1);
    EXPECT_EQ(ModelGetLodDisableCount(), lod + 1);
    EXPECT_EQ(EnvGetFogScale(), 1.55f);
    EXPECT_EQ(ZonesGetDensity(), 2u);
    // Props objects made from now on see further (capped).
    CProps *props = PropsCreate(MapRect{0, 0, 3072, 3072});
    EXPECT_EQ(props->maxVisDistance, PROPS_VIS_DISTANCE_MAX);
    PropsDestroy(props);
    EXPECT_EQ(TrnUpdateGetWindowScale(), 2u);
    // The scale of 10 is kept as its reciprocal, 1 / 10 = 0.1, and the tolerance allows an error
    // of 0.01.
    EXPECT_NEAR(TrnLodGetScaleInv(), 0.1f, 1e-2f);  // a fast reciprocal
    EXPECT_EQ(MapGetCurrent()->terrain->update.flags & TRN_UPDATE_DIRTY, TRN_UPDATE_DIRTY);
    // High detail leaves the texture quality alone.
    EXPECT_EQ(MapPrefGet(MAP_PREF_TEX_QUALITY), 2u);

    MapPrefSet(MAP_PREF_HIGH_DETAIL, 0);
    EXPECT_EQ(ZonesGetDensity(), 1u);
    EXPECT_EQ(ModelGetImpostorDisableCount(), impostors);
    EXPECT_EQ(ModelGetLodDisableCount(), lod);
    EXPECT_EQ(EnvGetFogScale(), 1.0f);
    EXPECT_NEAR(TrnLodGetScaleInv(), 1.0f, 1e-2f);
    EXPECT_EQ(TrnUpdateGetWindowScale(), 1u);

    // Without a map everything is switched too: the scales are the terrain
    // module's.
    MapTestUnload();
    // Left on at the end; TearDown switches it off.
    MapPrefSet(MAP_PREF_HIGH_DETAIL, 1);
    EXPECT_EQ(ModelGetLodDisableCount(), lod + 1);
    EXPECT_NEAR(TrnLodGetScaleInv(), 0.1f, 1e-2f);  // a fast reciprocal
    EXPECT_EQ(TrnUpdateGetWindowScale(), 2u);
}

TEST_F(MapSettingsTest, TerrainBudgetAndFlag) {
    MapSetTerrainBudget(2);
    // Zero is the value that pauses, as the flag check below shows.
    MapSetTerrainFlag(0);
    const CTerrain *terrain = MapGetCurrent()->terrain;
    // Thousands of work units a pass.
    EXPECT_EQ(terrain->update.budget, 5000u);
    EXPECT_EQ(terrain->update.flags & TRN_UPDATE_PAUSED, TRN_UPDATE_PAUSED);
    MapSetTerrainFlag(1);
    EXPECT_EQ(terrain->update.flags & TRN_UPDATE_PAUSED, 0u);
    // Budget 2 passed above and 3 fails the comparison, so the valid choices are 0 to 2.
    EXPECT_DEATH(MapSetTerrainBudget(3), "budget < MAP_TERRAIN_BUDGETS");
}

TEST_F(MapSettingsTest, PropsByIdAndByIndex) {
    MapPropAnimate(41, 0x6EBF21C4, 7);
    const float adjust[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    MapPropSetColor(40, adjust);
    MapPropSetTexture(41, 2);
    // With a map present this is dropped without a log line: the search gives -1 and the functor
    // is not called.
    MapPropSetColor(99, adjust);  // no prop has the id
    CProps *props = MapGetCurrent()->props;
    // Prop 40 is index 0: its colour is an entry of the props' table, its
    // event hook one of the callbacks by key; key 0 clears the hook.
    const uint32_t colour = props->propArray[0]->colorAdjust;
    // Entry 0 means no adjustment. It is asserted first because the value is used as a table index
    // next.
    ASSERT_NE(colour, 0u);
    // The last of the five floats is checked, which shows that the array was passed on to its end.
    EXPECT_EQ(props->colorAdjust[colour].values[4], 0.5f);
    EXPECT_EQ(props->propArray[1]->colorAdjust, 0u);
    // A lambda without captures converts to a plain function pointer, so the stored callback can
    // be compared with it.
    const MapPropEventProc hook = [](HGrTexture, uint32_t, uint32_t) {};
    MapPropSetEventCallback(40, 5, hook);
    ASSERT_NE(props->propArray[0]->blitCallback, 0u);
    EXPECT_EQ(props->blitCallbacks[props->propArray[0]->blitCallback].callback, hook);
    EXPECT_EQ(props->blitCallbacks[props->propArray[0]->blitCallback].parameter, 5u);
    MapPropSetEventCallback(40, 0, nullptr);
    EXPECT_EQ(props->propArray[0]->blitCallback, 0u);
    MapPropResetColor(40, 1);
    EXPECT_EQ(props->propArray[0]->colorAdjust, 0u);
    EXPECT_EQ(props->propArray[1]->sequenceId, 0x6EBF21C4u);
    EXPECT_EQ(props->propArray[1]->sequenceParam, 7u);
    // A prop has a name once its model is made.
    EXPECT_EQ(MapGetPropName(0), nullptr);
    PropModelCreate(props, props->propArray[0]);
    EXPECT_EQ(std::u16string(MapGetPropName(0)), u"prop.mdl");
    EXPECT_EQ(MapGetPropName(1), nullptr);
    // Two props make 0 and 1 the valid indexes.
    EXPECT_DEATH(MapGetPropName(2), "propIndex < props->propArray.Count\\(\\)");

    MapPropsCycleVisMode();
    EXPECT_EQ(props->visMode, 0u);
    MapToggleTerrainDebug();
    // The path's debug model is built once and freed by the second switch.
    MapTogglePathDebug(0xFF00FF00);
    EXPECT_NE(MapGetCurrent()->path->debugModel, nullptr);
    MapTogglePathDebug(0xFF00FF00);
    EXPECT_EQ(MapGetCurrent()->path->debugModel, nullptr);
    // Discards what the steps above logged, so that the comparison sees the occluder message
    // alone.
    Lines();
    MapOccluderDebug();
    EXPECT_EQ(Lines(), std::vector<std::string>{"Occlusion plane rendering is only enabled for Dev. build versions."});
    EXPECT_EQ(MapGetCurrent()->terrain->debugView, 1u);
}

// What servers and scripts send between maps is logged and dropped.
TEST_F(MapSettingsTest, ServerRequestsWithoutAMapAreDropped) {
    MapTestUnload();
    // Drops anything logged by the load and unload before the requests are made.
    Lines();
    MapEnvFade(1, 2, 0.5f);
    MapPropAnimate(40, 1, 0);
    const float adjust[5] = {};
    MapPropSetColor(40, adjust);
    MapSetTerrainFlag(1);
    // One line for each request, in call order, with the name that each function passes to
    // s_CurrentFor.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"MapEnvFade: no current map", "MapPropAnimate: no current map",
                                                 "MapPropSetColor: no current map",
                                                 "MapSetTerrainFlag: no current map"}));
    // This one answers null and does not log.
    EXPECT_EQ(MapGetCubeMapTexture(MAP_CUBE_MAP_CHARACTER), nullptr);
}

TEST_F(MapSettingsTest, CubeMapsNearestBorrowedAndCharacterCubeByKind) {
    // No entries: one grey cube the cube map keeps.
    HGrTextureCube grey = MapGetNearestCubeMap(MathVec3{0, 0, 0});
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(MapGetNearestCubeMap(MathVec3{500, 0, 0}), grey);
    EXPECT_EQ(MapGetCubeMapTexture(MAP_CUBE_MAP_CHARACTER), nullptr);

    // The map's cube maps own their textures; the second is not for characters.
    TArray<CubeMapRecord> &records = MapGetCurrent()->cubeMap->records;
    records.Add(CubeMapRecord{0, 0, 0, Cube(0xFFFF0000), CUBE_MAPS_FLAG_CHARACTER});
    records.Add(CubeMapRecord{1000, 0, 0, Cube(0xFF00FF00), 0});
    // The records sit at x = 0 and x = 1000, so 900 is 100 away from the second and 900 from the
    // first.
    EXPECT_EQ(MapGetNearestCubeMap(MathVec3{900, 0, 0}), records[1].texture);
    EXPECT_EQ(MapGetNearestCubeMap(MathVec3{400, 0, 0}), records[0].texture);
    EXPECT_EQ(MapGetNearestCubeMap(MathVec3{500, 0, 0}), records[0].texture);  // a tie: the first
    EXPECT_EQ(MapGetCubeMapTexture(0), nullptr);  // only kind 1 gives one
    EXPECT_EQ(MapGetCubeMapTexture(2), nullptr);
    HGrTextureCube character = MapGetCubeMapTexture(MAP_CUBE_MAP_CHARACTER);
    ASSERT_NE(character, nullptr);
    EXPECT_NE(character, records[0].texture);  // a new handle
    // The caller owns this extra handle; the record keeps its own.
    HandleCloseSafe(HandleToRec(character));
    // Taking the flag away is enough to lose the character cube, although the record and its
    // texture are still there.
    records[0].flags = 0;
    EXPECT_EQ(MapGetCubeMapTexture(MAP_CUBE_MAP_CHARACTER), nullptr);
}

TEST_F(MapSettingsTest, LightColorKindsAndWaterForwards) {
    EnvLightColors current{}, global{};
    MapGetLightColors(MAP_LIGHT_COLORS_CURRENT, &current);
    MapGetLightColors(MAP_LIGHT_COLORS_GLOBAL, &global);
    // In the default map the current and the global colours agree; the sun angle is compared as a
    // sample.
    EXPECT_EQ(current.sunAngle, global.sunAngle);
    EXPECT_DEATH(MapGetLightColors(2, &current), "No valid case for switch variable 'type'");
    EXPECT_EQ(MapGetWaterLevel(), WaterGetHeight(MapGetCurrent()->water));
    EXPECT_EQ(MapGetWaterType(), EnvGetWaterType(MapGetCurrent()->environment));
}

}  // namespace
