#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdevint.h"
#include "engine/gr/grid.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envfireworks.h"
#include "engine/map/environment/envwater.h"
#include "engine/map/environment/testsupport/envwatertest.h"
#include "engine/map/mapint.h"
#include "engine/map/props/prapi.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/path/pathint.h"
#include "engine/map/testsupport/mappathtest.h"
#include "engine/map/write/mapoccwrite.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/shore/shrapi.h"
#include "engine/map/sound/soundapi.h"
#include "engine/map/terrain/trnint.h"
#include "engine/map/zones/znint.h"
#include "engine/map/testsupport/mapdefaulttest.h"
#include "engine/map/testsupport/mapenvtest.h"
#include "engine/map/write/mapshorewrite.h"

namespace {

constexpr float PI = 3.14159265358979f;
const MathVec3 EYE{0, -1000, -1500}, TARGET{10, 2000, 0}, UP{0, 0, -1};

// What the frame tests vary of the environment: the water's reflection
// flags and the alphas of its two colours. With both alphas strictly inside
// (0, 255) and technique 3 (s7 > 0) the water asks for a reflection.
struct FrameEnv {
    uint32_t waterFlags = 7;
    uint8_t alpha0 = 0xC0, alpha1 = 0x60;
};

// The global record: fog colour bytes blue 0x30, green 0x20, red 0x10 from
// 1000 to 20000, no haze, white sun (intensity 1, angle 0: along +x) over a
// grey ambient of 0.5, wind strength 200 (0.25 for the zones), and water at
// level 0 whose waves do not move it (s1 = 0).
void UseEnvironment(const FrameEnv &f) {
    MapTestUseEnvironment([f](CEnvironment *env) {
        EnvSettings &g = env->envGlobal;
        g.fog = {{0x30, 0x20, 0x10}, 1000, 20000, 0, 0};
        g.light = {{64, 64, 64}, 0.5f, {255, 255, 255}, 1.0f};
        g.sunAngle = 0;
        g.wind = {0, 0, 0, 200};
        g.water.waterLevel = 0;
        g.water.waterFlags = f.waterFlags;
        g.water.scalars[0] = 0;
        g.water.scalars[6] = 0.5f;
        g.water.scalars[7] = 0;
        g.water.waterColor0[3] = f.alpha0;
        g.water.waterColor1[3] = f.alpha1;
        return true;
    });
}

// The device's direct presents since the log was cleared.
uint32_t Presents() {
    uint32_t n = 0;
    for (const DdiRecRequest &r : DdiRecGetLog())
        n += r.type == DDI_CMD_RESET;
    return n;
}

uint32_t Requests(uint32_t type) {
    uint32_t n = 0;
    for (const DdiRecRequest &r : DdiRecGetLog())
        n += r.type == type;
    return n;
}

// The view a model was last bound to.
const GrMatrix *BoundView(HGrModel model) {
    const GrFrustum *frustum = IGrModelFromHandle(model)->m_frustum;
    return frustum ? GrFrustumGetView(frustum) : nullptr;
}

// The view matrix of a look-at, the view stack left as it was.
GrMatrix LookAtMatrix(const MathVec3 &eye, const MathVec3 &target, const MathVec3 &up) {
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const float e[3] = {eye.x, eye.y, eye.z}, t[3] = {target.x, target.y, target.z}, u[3] = {up.x, up.y, up.z};
    GrTransformLookAt(GR_TRANSFORM_VIEW, e, t, u);
    const GrMatrix m = *GrTransformGetCurrent(GR_TRANSFORM_VIEW);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    return m;
}

void ExpectSameView(const GrMatrix *got, const GrMatrix &want) {
    ASSERT_NE(got, nullptr);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got->m[r][c], want.m[r][c], 1e-3f) << r << "," << c;
}

bool SameView(const GrMatrix &a, const GrMatrix &b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-3f)
                return false;
    return true;
}

// The sky's view: from above the horizontal origin at the eye's height.
GrMatrix SkyView(const MathVec3 &eye, const MathVec3 &target, const MathVec3 &up) {
    return LookAtMatrix(MathVec3{0, 0, eye.z}, MathVec3{target.x - eye.x, target.y - eye.y, target.z}, up);
}

class MapFrameTest : public testing::Test {
protected:
    static void SetUpTestSuite() { MapVisInit(); }
    static void TearDownTestSuite() { MapVisShutdown(); }

    void SetUp() override {
        DdiRecReset();
        GrDeviceSetDriverProc(nullptr);
        GrTransformResetAll();
        m_device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
        ASSERT_NE(m_device, nullptr);
        // The map's frame runs in the interactive context that owns the map
        // (a fireworks show draws from its generator).
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
        // Multi-texture and shaders: the water can take technique 3.
        WaterTestSetScreen(1280, 1024, WATER_TEST_CAPS, 0x8000000);
        WaterResetClocks();
        EnvResetWindClock();
        MapTestLoadDefault();
        UseEnvironment(FrameEnv{});
        Look(EYE, TARGET);
        const uint32_t white = 0xFFFFFFFF;
        m_material = GrMaterialCreateSolidColor(&white);
        m_extra = Quad();
    }
    void TearDown() override {
        MapPrefSet(MAP_PREF_REFLECTIONS, 2);
        MapPrefSet(MAP_PREF_DEBUG, 0);
        MapTestUnload();
        WaterResetClocks();
        HandleCloseSafe(HandleToRec(m_extra));
        HandleCloseSafe(HandleToRec(m_material));
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        GrFrustumRelease();
        GrDeviceDestroy(m_device);
        DdiRecReset();
    }
    HGrModel Quad() const { return GrBuildQuadModel(0, 0, 1, 1, 0, 1, m_material); }
    static void Look(const MathVec3 &eye, const MathVec3 &target) {
        const float e[3] = {eye.x, eye.y, eye.z}, t[3] = {target.x, target.y, target.z}, up[3] = {0, 0, -1};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, PI / 2, 40000, 1, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, e, t, up);
    }
    static void ClearRecords() {
        DdiRecClearLog();
    }
    static CEnvironment *Env() { return MapGetCurrent()->environment; }
    // The zones' sway constant, cleared and then looked for after a pass.
    static void ClearAfs() {
        const float zero[4] = {};
        GrDeviceSetShaderConstant(nullptr, GrMatConstRegister("znAfs"), zero);
    }
    static bool AfsWasSet() {
        const std::vector<float> &c = IGrDeviceFromHandle(nullptr)->m_shaderConstants;
        const size_t reg = GrMatConstRegister("znAfs");
        return c.size() >= (reg + 1) * 4 && c[reg * 4] == 16.0f;
    }
    static CMapWater *Water() { return MapGetCurrent()->water; }

    PropContext *m_context = nullptr;
    HGrDevice m_device = nullptr;
    HGrMaterial m_material = nullptr;
    HGrModel m_extra = nullptr;
};

TEST_F(MapFrameTest, UpdateDrivesTheElementsAndPresentsOnlyTheFirstFrame) {
    CMapData *map = MapGetCurrent();
    DdiRecClearLog();
    MathVec3 direction{};
    MapUpdate(0.25f, EYE, TARGET, UP, &direction);
    EXPECT_EQ(Presents(), 1u);
    const float length = std::sqrt(10.0f * 10 + 3000.0f * 3000 + 1500.0f * 1500);
    EXPECT_FLOAT_EQ(direction.x, 10 / length);
    EXPECT_FLOAT_EQ(direction.y, 3000 / length);
    EXPECT_FLOAT_EQ(direction.z, 1500 / length);
    EXPECT_EQ(map->updateCount, 1u);
    EXPECT_TRUE(map->renderFlags & MAP_RENDER_WATER_VISIBLE);  // flat ground at the water plane
    EXPECT_EQ(map->frameFlags, MAP_FRAME_UPDATED | MAP_FRAME_PRESENTED);
    // The environment ran: the water took the technique it asks for.
    EXPECT_EQ(Water()->m_technique, 3u);
    EXPECT_EQ(EnvGetWaterReflects(Env()), 1u);

    // The map sound counted one update on both channels.
    EXPECT_EQ(map->sound->channelA.stamp, 1u);
    EXPECT_EQ(map->sound->channelB.stamp, 1u);
    // The shore took the frame time and the eye (inside the map).
    const ShoreMap &shore = map->shore->map;
    EXPECT_EQ(shore.time, 0.25);
    EXPECT_EQ(shore.camera.x, EYE.x);
    EXPECT_EQ(shore.camera.y, EYE.y);
    EXPECT_EQ(shore.camera.z, EYE.z);
    // The far distance is the fog's end at fog scale 1.
    const CProps *props = map->props;
    EXPECT_EQ(props->viewPosition[1], -1000.0f);
    EXPECT_EQ(props->viewDelta[0], 10.0f);
    EXPECT_EQ(props->viewDelta[1], 3000.0f);
    EXPECT_EQ(props->viewDelta[2], 1500.0f);
    EXPECT_EQ(props->queryRange, 14u);  // ceil(20000 / 1536) cells
    const CZoneMap &zones = map->zones->map;
    EXPECT_EQ(std::vector<float>({zones.camera.x, zones.camera.y, zones.camera.z, zones.target.x, zones.target.y,
                                  zones.target.z}),
              std::vector<float>({0, -1000, -1500, 10, 2000, 0}));
    // The sun colour first, then the ambient one, to the terrain and the
    // shore; the sun at angle 0 lies along +x, level: the shore shows the
    // ambient light alone.
    EXPECT_EQ(shore.lightDir.x, 1.0f);
    EXPECT_EQ(shore.lightDir.z, 0.0f);
    const uint8_t ambient = uint8_t(std::floor(64 * 0.5f / 255 * 255));
    EXPECT_EQ(std::vector<uint8_t>(shore.lightColor, shore.lightColor + 3),
              (std::vector<uint8_t>{ambient, ambient, ambient}));
    // The terrain's light constants: the sun along +x adds nothing to the
    // ambient 64 · 0.5 / 255.
    const std::vector<float> &constants = IGrDeviceFromHandle(m_device)->m_shaderConstants;
    for (const char *name : {"lightAmbient", "lightDiffusePlusAmbient"}) {
        const size_t reg = GrMatConstRegister(name);
        ASSERT_GE(constants.size(), (reg + 1) * 4) << name;
        for (size_t k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(constants[reg * 4 + k], 0.5f * 64 / 255) << name << k;
        EXPECT_EQ(constants[reg * 4 + 3], 1.0f) << name;
    }
    // The terrain's window follows the eye; the first update after a render
    // has nothing to rebuild against, so the terrain runs its pass.
    const TrnUpdate &update = map->terrain->update;
    EXPECT_EQ(update.camera[0], EYE.x);
    EXPECT_EQ(update.camera[1], EYE.y);
    EXPECT_EQ(update.camera[2], EYE.z);
    EXPECT_EQ(update.flags & TRN_UPDATE_NO_PASS, 0u);

    const MathVec3 moved{3000, -1000, -1500};
    Look(moved, TARGET);
    MapUpdate(0.25f, moved, TARGET, UP, nullptr);
    EXPECT_EQ(Presents(), 1u);
    EXPECT_EQ(map->updateCount, 2u);
    // A changed visible set after an update moves the window without a pass.
    EXPECT_EQ(update.camera[0], 3000.0f);
    EXPECT_EQ(update.flags & TRN_UPDATE_NO_PASS, TRN_UPDATE_NO_PASS);
}

TEST_F(MapFrameTest, OnlyAChangedCameraMarksTheOverlays) {
    CMapData *map = MapGetCurrent();
    MapUpdate(0, EYE, TARGET, UP, nullptr);
    EXPECT_TRUE(map->overlays.rebuildAll);
    EXPECT_EQ(map->lastEye.y, EYE.y);
    map->overlays.rebuildAll = false;
    MapUpdate(0, EYE, TARGET, UP, nullptr);
    EXPECT_FALSE(map->overlays.rebuildAll);
    const MathVec3 tilted{0.5f, 0, -1};
    MapUpdate(0, EYE, TARGET, tilted, nullptr);  // the up vector alone
    EXPECT_TRUE(map->overlays.rebuildAll);
    EXPECT_EQ(map->lastView.x, 0.5f);
}

// The occluders within reach of the stored eye with four corners or more
// become five culling planes each on the frustum the scene is bound to.
TEST_F(MapFrameTest, OccludersNearTheEyeReachTheSceneFrustum) {
    CMapData *map = MapGetCurrent();
    OccludersDestroy(map->occluders);
    const MapwBytes chunk = MapwOccludersChunk({
        {1, {{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100}}},          // near
        {2, {{-100, 30000, 0}, {100, 30000, 0}, {100, 30000, 200}, {-100, 30000, 200}}},  // too far
        {3, {{0, 500, 0}, {50, 500, 0}, {0, 500, 50}}},                                     // a triangle
    });
    map->occluders = OccludersImport(uint32_t(chunk.size()), chunk.data(), nullptr);
    ASSERT_NE(map->occluders, nullptr);
    MapUpdate(0, EYE, TARGET, UP, nullptr);
    TArray<HGrModel> models;
    MapRenderScene(0.5f, &models, nullptr, nullptr, nullptr);
    ASSERT_GT(models.Count(), 0u);
    const GrFrustum *frustum = IGrModelFromHandle(models[0])->m_frustum;  // a terrain chunk
    ASSERT_NE(frustum, nullptr);
    uint32_t id = 0, planeCount = 0;
    const float(*planes)[4] = nullptr;
    const float(*occluders)[4] = nullptr;
    float reach = 0;
    GrFrustumGetCullData(frustum, &id, &planes, &reach, &planeCount, &occluders);
    EXPECT_EQ(planeCount, 5u);
}

TEST_F(MapFrameTest, SceneGathersInOrderAndBindsTheSkyToItsLightZone) {
    MapUpdate(0, EYE, TARGET, UP, nullptr);
    MapTogglePathDebug(0xFFFFFFFF);
    MapFireworksStart(u"fwflash.tga", u"fwspark.tga", u"fwtrail.tga", u"fwspark.tga", nullptr, nullptr, 0);
    ASSERT_NE(Env()->fireworks, nullptr);
    ClearRecords();
    const GrMatrix camera = *GrTransformGetCurrent(GR_TRANSFORM_VIEW);
    TArray<HGrModel> models, extra;
    extra.Add(m_extra);
    uint32_t clear = 7, colour = 0;
    EXPECT_EQ(MapRenderScene(0.5f, &models, &extra, &clear, &colour), 1u);
    EXPECT_EQ(clear, 1u);
    EXPECT_EQ(colour, 0xFF102030u);  // the fog colour's bytes are blue, green, red
    EXPECT_EQ(GrTransformGetPushLevel(GR_TRANSFORM_VIEW), 0u);

    // The stand-ins gather no models: the terrain's chunks come first, then
    // the path's debug model, then the environment's (the sky dome, then the
    // show) and the water surface.
    TArray<HGrModel> ground;
    TerrainGetModels(MapGetCurrent()->terrain, 0, &ground);
    ASSERT_GT(ground.Count(), 0u);
    ASSERT_NE(MapGetCurrent()->path->debugModel, nullptr);
    const std::vector<HGrModel> sky{Env()->sky.domeModels[0], Env()->fireworks->model, Water()->m_model};
    std::vector<HGrModel> want(ground.Ptr(), ground.Term());
    want.push_back(MapGetCurrent()->path->debugModel);
    want.insert(want.end(), sky.begin(), sky.end());
    EXPECT_EQ(std::vector<HGrModel>(models.Ptr(), models.Term()), want);
    // The zones' sway advances by the elapsed time at the wind's rate.
    EXPECT_EQ(MapGetCurrent()->zones->map.phase, 0.5f * 0.25f);

    // The sky's models see the horizontal-origin view and the environment's
    // second light zone; the extra list sees the camera's view.
    const CGrLightZone *second = HandleGetObjectT<CGrLightZone>(Env()->light.secondZone, HANDLE_KEY_GRLIGHTZONE);
    for (HGrModel m : sky) {
        ExpectSameView(BoundView(m), SkyView(EYE, TARGET, UP));
        EXPECT_EQ(IGrModelFromHandle(m)->m_lightZone, second);
    }
    ExpectSameView(BoundView(m_extra), camera);
    EXPECT_EQ(GrLightZoneGetCurrent(), GrLightZoneGetDefault());  // zone 0 again

    // At debug level 1 the visibility boxes go before the sky and its
    // screen quad after it.
    MapPrefSet(MAP_PREF_DEBUG, 1);
    MapUpdate(0, EYE, TARGET, UP, nullptr);
    ClearRecords();
    TArray<HGrModel> debug;
    MapRenderScene(0.5f, &debug, nullptr, nullptr, nullptr);
    ASSERT_GE(debug.Count(), sky.size() + 2);
    const uint32_t first = debug.Count() - uint32_t(sky.size()) - 1;
    EXPECT_EQ(std::vector<HGrModel>(debug.Ptr() + first, debug.Term() - 1), sky);
    for (HGrModel m : sky)
        EXPECT_NE(debug[debug.Count() - 1], m);
    MapPrefSet(MAP_PREF_DEBUG, 0);
    MapVisDebugFree();

    // Without water: no water surface, no clear.
    MapGetCurrent()->renderFlags &= ~MAP_RENDER_WATER_VISIBLE;
    ClearRecords();
    TArray<HGrModel> dry;
    EXPECT_EQ(MapRenderScene(0.5f, &dry, nullptr, &clear, &colour), 0u);
    EXPECT_EQ(clear, 0u);
    want.resize(ground.Count() + 1);
    want.insert(want.end(), {sky[0], sky[1]});
    EXPECT_EQ(std::vector<HGrModel>(dry.Ptr(), dry.Term()), want);
    EXPECT_DEATH(MapRenderScene(0, nullptr, nullptr, nullptr, nullptr), "models");
    EXPECT_DEATH(MapRenderScene(0, &dry, nullptr, &clear, nullptr), "!clear \\|\\| clearColor");
}

// A shore strip near the eye: its cell's two models join the scene after
// the terrain while the water shows, and stay out of it otherwise.
TEST_F(MapFrameTest, ShoreStripsJoinTheSceneOnlyWhileWaterShows) {
    CMapData *map = MapGetCurrent();
    const MapwBytes chunk = MapwShoreChunk({{0, 0, 1, 0, {{-500, -1200}, {500, -1200}, {900, -800}}, 0}});
    const char16_t deps[] = u"foam.tga\0";
    ShoreDestroy(map->shore);
    map->shore = ShoreCreate(MapRect{map->params.x0, map->params.y0, map->params.x1, map->params.y1},
                             uint32_t(chunk.size()), chunk.data(), deps);
    ASSERT_NE(map->shore, nullptr);
    MapUpdate(0, EYE, TARGET, UP, nullptr);
    const ShoreCell *cell = ShoreMapGetCell(&map->shore->map, 0, 0);
    ASSERT_NE(cell->models[0], nullptr);
    ASSERT_TRUE(map->renderFlags & MAP_RENDER_WATER_VISIBLE);

    TArray<HGrModel> ground;
    TerrainGetModels(map->terrain, 0, &ground);
    TArray<HGrModel> wet;
    MapRenderScene(0, &wet, nullptr, nullptr, nullptr);
    ASSERT_GE(wet.Count(), ground.Count() + 2);
    EXPECT_EQ(wet[ground.Count()], cell->models[0]);
    EXPECT_EQ(wet[ground.Count() + 1], cell->models[1]);

    map->renderFlags &= ~MAP_RENDER_WATER_VISIBLE;
    TArray<HGrModel> dry;
    MapRenderScene(0, &dry, nullptr, nullptr, nullptr);
    for (uint32_t i = 0; i < dry.Count(); ++i)
        EXPECT_TRUE(dry[i] != cell->models[0] && dry[i] != cell->models[1]);
}

TEST_F(MapFrameTest, ReflectionLevelsChooseWhatTheWaterMirrors) {
    struct Case {
        uint32_t level, waterFlags;
        bool extra, objects, terrain;
    } cases[] = {
        {3, 0, true, true, true},     // every group whatever the water says
        {0, 7, false, false, false},  // only the sky
        {2, 0x1, true, false, false},
        {2, 0x2, false, true, false},
        {1, 0x7, false, false, true},
    };
    // The reflected models see the camera mirrored in the water plane z = 0.
    const GrMatrix mirrored = LookAtMatrix(MathVec3{EYE.x, EYE.y, -EYE.z}, MathVec3{TARGET.x, TARGET.y, -TARGET.z}, UP);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level * 10 + c.waterFlags);
        MapPrefSet(MAP_PREF_REFLECTIONS, c.level);
        UseEnvironment(FrameEnv{c.waterFlags});
        MapUpdate(0, EYE, TARGET, UP, nullptr);
        ASSERT_EQ(EnvGetWaterReflects(Env()), 1u);
        ASSERT_EQ(EnvGetWaterFlags(Env()), c.waterFlags);
        HGrModel extra = Quad();  // bound to no view yet
        // The terrain's chunks bound to the camera's view: a reflection that
        // mirrors them binds them to the mirrored one.
        TArray<HGrModel> ground;
        TerrainGetModels(MapGetCurrent()->terrain, 0, &ground);
        ASSERT_GT(ground.Count(), 0u);
        GrModelArraySetFrustum(ground.Count(), ground.Ptr());
        ClearRecords();
        ClearAfs();
        MapRenderReflection(0, 1, &extra);
        // The water drew its pass into its target and went back.
        EXPECT_EQ(Requests(DDI_CMD_SET_RENDER_TARGET), 2u);
        EXPECT_EQ(BoundView(extra) != nullptr, c.extra);
        if (c.extra)
            ExpectSameView(BoundView(extra), mirrored);
        // The zones draw their reflection pass (which sets their sway
        // constant) only when objects are mirrored.
        EXPECT_EQ(AfsWasSet(), c.objects);
        // Mirrored: the chunks the reflection's visibility shows, and only
        // when the terrain is reflected.
        TArray<HGrModel> reflected;
        TerrainGetModels(MapGetCurrent()->terrain, 1, &reflected);
        for (const HGrModel *m = ground.Ptr(); m != ground.Term(); ++m)
            EXPECT_EQ(SameView(*BoundView(*m), mirrored),
                      c.terrain && std::find(reflected.Ptr(), reflected.Term(), *m) != reflected.Term());
        // The sky goes into every reflection, under the horizontal-origin
        // view of the mirrored camera: the sky above it.
        ExpectSameView(BoundView(Env()->sky.domeModels[0]),
                       SkyView(MathVec3{EYE.x, EYE.y, -EYE.z}, MathVec3{TARGET.x, TARGET.y, -TARGET.z}, UP));
        EXPECT_EQ(MapGetCurrent()->renderModels.Count(), 0u);
        EXPECT_EQ(GrTransformGetPushLevel(GR_TRANSFORM_VIEW), 0u);
        HandleCloseSafe(HandleToRec(extra));
    }
    // Nothing when the water wants no reflection: an opaque surface colour.
    MapPrefSet(MAP_PREF_REFLECTIONS, 3);
    UseEnvironment(FrameEnv{7, 0xC0, 0xFF});
    MapUpdate(0, EYE, TARGET, UP, nullptr);
    EXPECT_EQ(EnvGetWaterReflects(Env()), 0u);
    HGrModel extra = Quad();
    ClearRecords();
    MapRenderReflection(0, 1, &extra);
    EXPECT_EQ(Requests(DDI_CMD_SET_RENDER_TARGET), 0u);
    EXPECT_EQ(BoundView(extra), nullptr);
    HandleCloseSafe(HandleToRec(extra));
}

TEST_F(MapFrameTest, RenderViewKeepsTheMapsCameraAndRenderList) {
    CMapData *map = MapGetCurrent();
    MapUpdate(0, EYE, TARGET, UP, nullptr);
    const uint32_t flags = map->renderFlags;
    HGrTexture target = GrTextureCreateRenderTarget(Coord2u{64, 64}, false);
    ASSERT_NE(target, nullptr);
    DdiRecClearLog();
    MapRenderView(MathVec3{500, 500, -300}, MathVec3{0, 0, 0}, MathVec3{0, 0, -1}, target);
    EXPECT_EQ(map->lastEye.y, EYE.y);
    EXPECT_EQ(map->lastTarget.y, TARGET.y);
    EXPECT_EQ(map->lastView.z, UP.z);
    EXPECT_EQ(map->renderModels.Count(), 0u);
    EXPECT_EQ(map->renderFlags & MAP_RENDER_OVERLAYS, flags & MAP_RENDER_OVERLAYS);
    // The water's reflection target and back, then the texture and back.
    EXPECT_EQ(Requests(DDI_CMD_SET_RENDER_TARGET), 4u);
    // Without a texture it goes through post-processing.
    MapRenderView(MathVec3{500, 500, -300}, MathVec3{0, 0, 0}, MathVec3{0, 0, -1}, nullptr);
    EXPECT_EQ(map->lastEye.x, EYE.x);
    EXPECT_EQ(map->renderModels.Count(), 0u);
    HandleCloseSafe(HandleToRec(target));
}

TEST_F(MapFrameTest, OverviewShowsThePathCoverageOnTheTerrain) {
    // The ground plane leaves out the map's west half: 64 × 64 tiles, red
    // where no trapezoid covers a tile.
    MapRect rect;
    MapGetRect(&rect);
    const float middle = (rect.x0 + rect.x1) * 0.5f;
    MapTestPath path;
    path.holes = {MapRect{rect.x0, rect.y0, middle, rect.y1}};
    ASSERT_TRUE(MapTestSetPath(path));
    MapToggleOverview();
    CMapData *map = MapGetCurrent();
    EXPECT_EQ(map->overviewShown, 1u);
    HGrTexture overview = map->terrain->tex.m_overlayTexture;
    ASSERT_NE(overview, nullptr);
    void *bits = nullptr;
    GrFormat format{};
    Coord2u dims{};
    GrTextureGetLevel(overview, 0, &bits, &format, &dims);
    EXPECT_EQ(format, GR_FORMAT_RGB565);
    ASSERT_EQ(dims.x, 64u);
    ASSERT_EQ(dims.y, 64u);
    const auto *texels = static_cast<const uint16_t *>(bits);
    for (uint32_t y : {0u, 63u}) {
        EXPECT_NE(texels[y * 64 + 0], 0u) << y;
        EXPECT_NE(texels[y * 64 + 31], 0u) << y;
        EXPECT_EQ(texels[y * 64 + 32], 0u) << y;
        EXPECT_EQ(texels[y * 64 + 63], 0u) << y;
    }
    EXPECT_EQ(map->terrain->tex.m_displayMode, 1u);
    MapToggleOverview();
    EXPECT_EQ(map->overviewShown, 0u);
    EXPECT_EQ(map->terrain->tex.m_displayMode, 0u);
}

TEST(MapScaleCoverageTest, SameSizeMarksAndLargerAverages) {
    const uint8_t same[4] = {0, 3, 255, 0};
    uint16_t out[4];
    MapScaleCoverage(out, 2, 2, same, 2, 2);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 4), (std::vector<uint16_t>{0, 15 << 11, 15 << 11, 0}));

    // Three cells over four texels: the middle texels see a third of a
    // covered cell: (85·15 + 128) >> 8 = 5.
    const uint8_t row[3] = {1, 0, 9};
    uint16_t wide[4];
    MapScaleCoverage(wide, 4, 1, row, 3, 1);
    EXPECT_EQ(std::vector<uint16_t>(wide, wide + 4), (std::vector<uint16_t>{15 << 11, 5 << 11, 5 << 11, 15 << 11}));

    // Doubled both ways: each cell becomes four equal texels.
    const uint8_t cell[2] = {0, 1};
    uint16_t grown[8];
    MapScaleCoverage(grown, 4, 2, cell, 2, 1);
    EXPECT_EQ(std::vector<uint16_t>(grown, grown + 8),
              (std::vector<uint16_t>{0, 0, 15 << 11, 15 << 11, 0, 0, 15 << 11, 15 << 11}));

    uint16_t small[4];
    EXPECT_DEATH(MapScaleCoverage(small, 2, 2, row, 3, 1), "destDims >= srcDims");
    uint16_t odd[6];
    EXPECT_DEATH(MapScaleCoverage(odd, 6, 1, row, 3, 1), "powers of two");
}

}  // namespace
