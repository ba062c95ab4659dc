/*
 * Checks the environment through its public calls: built-in defaults, loading, far distance,
 * shared file names, tagged fades, the fireworks look and colour rounding. Most tests build an
 * environment with Load, whose callback fills in the records, then compare record fields, the fog
 * and haze held by the device, log lines and the size of the name table. The name table and the
 * fog scale are shared by the whole process, so each environment is destroyed at the end of its
 * test to give its names back.
 */
#include "engine/map/environment/env.h"

#include "engine/map/environment/envwater.h"
#include "engine/map/testsupport/envtest.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

using Bytes3 = std::vector<uint8_t>;
// A vector compares by content, where the bare array would compare as a pointer.
Bytes3 B3(const uint8_t *b) {
    return Bytes3(b, b + 3);
}

// Adds nothing to EnvTest; it names the suite and serves as the base of EnvFadeTest.
class EnvApiTest : public EnvTest {};

// A positioned record with its own fog, cloud texture and sun angle.
EnvRecord *AddFogRecord(CEnvironment *env, float x, float fogEnd, const char16_t *cloudTexture) {
    // The inner radius is 100 and the outer 200; the record stores both squared, which the fade
    // tests check.
    EnvRecord *r = EnvTestAddCircle(env, {x, 1000}, 100, 200, ENV_GROUP_FOG | ENV_GROUP_CLOUDS);
    r->fog.fogEnd = fogEnd;
    r->clouds.texture = cloudTexture;
    // Tied to the fog end so that a copied angle shows its source: a fog end of 900 gives 0.9.
    r->sunAngle = fogEnd / 1000;
    return r;
}

}  // namespace

TEST_F(EnvApiTest, AMapWithoutAnEnvironmentChunkHasTheDefaults) {
    CEnvironment *env = EnvCreateDefault(ENV_TEST_RECT);
    EXPECT_EQ(EnvGetWaterType(env), 1u);
    EXPECT_EQ(EnvGetWaterFlags(env), 7u);
    EXPECT_EQ(EnvGetWaterLevel(env), 0.0f);
    const float scalars[9] = {1, 1, 1, 1, 1, 1, 0.5f, 0, 0.5f};
    // Compares all nine scalars bit by bit, which works because each value is exact in a float.
    EXPECT_EQ(memcmp(env->applied.water.scalars, scalars, sizeof scalars), 0);
    EXPECT_EQ(B3(env->applied.water.waterColor0), (Bytes3{0xd0, 0xb0, 0x80}));
    EXPECT_EQ(env->applied.water.waterColor0[3], 0xc0);
    EXPECT_EQ(B3(env->applied.water.waterColor1), (Bytes3{0x80, 0x80, 0x80}));
    EXPECT_EQ(env->applied.water.waterColor1[3], 0x60);
    uint8_t fog[3];
    EnvGetFogColor(env, fog);
    EXPECT_EQ(B3(fog), (Bytes3{128, 128, 96}));
    EXPECT_EQ(B3(env->applied.postProc.tintColor), (Bytes3{255, 255, 255}));
    EnvLightColors light;
    EnvGetLightColors(env, &light);
    EXPECT_EQ(std::vector<uint8_t>(light.ambientColor, light.ambientColor + 4), (std::vector<uint8_t>{255, 200, 200, 0}));
    EXPECT_EQ(std::vector<uint8_t>(light.sunColor, light.sunColor + 4), (std::vector<uint8_t>{128, 255, 255, 0}));
    EXPECT_EQ(light.ambientIntensity, 0.0f);
    EXPECT_EQ(light.sunIntensity, 0.0f);
    // No fog, no clouds, no sky layers, no wind.
    EXPECT_EQ(EnvGetFarDistance(env), 0.0f);
    EXPECT_EQ(env->applied.clouds.texture, nullptr);
    for (const char16_t *layer : env->applied.sky.layerTextures)
        EXPECT_EQ(layer, nullptr);
    EXPECT_EQ(EnvGetWindStrength(env), 0.0f);
    EXPECT_EQ(EnvGetWaterReflects(env), 0u);
    EXPECT_EQ(env->windDirection.x, 1.0f);
    EXPECT_EQ(env->sky.m_farDist, 33941.0f);
    // The fog went to the device: colour b, g, r with alpha 255, end 0 (off).
    Fog f = DeviceFog();
    EXPECT_EQ(f.color, 0xFF608080u);
    EXPECT_EQ(f.fog[1], 0.0f);

    // Non-zero marker values go in first, so the zeros read after EnvDestroy prove that it reset
    // the device and did not merely find it clear.
    const uint32_t marker = 0x12345678;
    GrDeviceSetFog(m_device, &marker, 5, 6);
    GrDeviceSetHaze(m_device, 7, 8);
    EnvDestroy(env);
    f = DeviceFog();
    EXPECT_EQ(f.color, 0u);
    EXPECT_EQ(f.fog[0], 0.0f);
    EXPECT_EQ(f.fog[1], 0.0f);
    EXPECT_EQ(f.haze[0], 0.0f);
    EXPECT_EQ(f.haze[1], 0.0f);
}

TEST_F(EnvApiTest, LoadingPlacesTheRecordsSendsTheGlobalFogAndHazeAndHandsOnTheWaterTextures) {
    CMapWater *water = WaterCreateDefault();
    CEnvironment *env = Load(
        [](CEnvironment *e) {
            // The order is colour, fog start and end, then haze start and end. Five different
            // numbers reveal any two that get swapped.
            e->envGlobal.fog = {{10, 20, 30}, 100, 900, 50, 400};
            e->envGlobal.water.textures[0] = u"water\\pattern.dds";
            AddFogRecord(e, 1000, 500, nullptr);
            AddFogRecord(e, 3000, 600, nullptr);
            return true;
        },
        water);
    ASSERT_NE(env, nullptr);
    ASSERT_EQ(env->envArray.Count(), 2u);
    EXPECT_EQ(env->envArray[1]->index, 1);
    // A non-null head shows that EnvInit linked the record into the grid.
    EXPECT_NE(env->envArray[1]->partition.head, nullptr);
    const Fog f = DeviceFog();
    // The bytes 10, 20, 30 are 0x0A, 0x14, 0x1E, with blue lowest and alpha 255 on top.
    EXPECT_EQ(f.color, 0xFF1E140Au);
    EXPECT_EQ(f.fog[0], 100.0f);
    EXPECT_EQ(f.fog[1], 900.0f);
    // Haze reaches the device negated, unlike fog.
    EXPECT_EQ(f.haze[0], -50.0f);
    EXPECT_EQ(f.haze[1], -400.0f);
    EXPECT_EQ(std::u16string(water->patternName.Ptr()), u"water\\pattern.dds");
    // The second texture was left null, so EnvInit must not have called the water's setter for it.
    EXPECT_EQ(water->perturbationName.Count(), 0u);
    EnvDestroy(env);
    WaterDestroy(water);
}

TEST_F(EnvApiTest, FarDistanceFollowsTheFogScaleInForce) {
    const struct {
        float scale, fogEnd, want;
    } cases[] = {
        {1.55f, 1000, 2050},  // the high-detail preference
        {0.1f, 1000, 100},
        {0.01f, 1000, 100},  // scales below 0.1 are raised to it
        {1.0f, 1000, 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        // Must come before Load, because EnvInit copies the scale once into the environment.
        EnvSetFogScale(c.scale);
        CEnvironment *env = Load([&](CEnvironment *e) {
            e->envGlobal.fog.fogEnd = c.fogEnd;
            return true;
        });
        EXPECT_FLOAT_EQ(EnvGetFarDistance(env), c.want);
        // The device gets the plain product while the far distance adds half the fog end above a
        // scale of 1: for 1.55 that is 1550 against 2050.
        EXPECT_FLOAT_EQ(DeviceFog().fog[1], c.fogEnd * std::max(c.scale, 0.1f));
        EnvDestroy(env);
    }
}

TEST_F(EnvApiTest, EqualNamesInAnyCaseShareOneEntryUntilTheLastRelease) {
    const char16_t *a = EnvFileAcquire(u"Art\\Sky\\Dome.TEX");
    const char16_t *b = EnvFileAcquire(u"art\\sky\\dome.tex");
    // Compares pointers, not text: both calls must return the one stored string.
    EXPECT_EQ(a, b);
    // The first caller's spelling is kept.
    EXPECT_EQ(std::u16string(a), u"Art\\Sky\\Dome.TEX");
    EXPECT_EQ(EnvFileAcquire(nullptr), nullptr);
    EXPECT_EQ(EnvFileTableCount(), 1u);
    EnvFileRelease(b);
    // One of two references is gone, so the entry has to survive; the release of a after it
    // removes the entry.
    EXPECT_EQ(EnvFileTableCount(), 1u);
    EnvFileRelease(nullptr);
    EnvFileRelease(a);
    EXPECT_EQ(EnvFileTableCount(), 0u);

    // Two records of one map naming a texture in different case.
    CEnvironment *env = Load([](CEnvironment *e) {
        AddFogRecord(e, 1000, 500, u"clouds\\Storm.tex");
        AddFogRecord(e, 3000, 500, u"CLOUDS\\storm.TEX");
        return true;
    });
    // The callback stored two different literals; after loading, both fields point at the shared
    // name.
    EXPECT_EQ(env->envArray[0]->clouds.texture, env->envArray[1]->clouds.texture);
    EXPECT_EQ(EnvFileTableCount(), 1u);
    EnvDestroy(env);
}

// Tags: 10 on record 0, 20 on record 1, 30 on the global record.
class EnvFadeTest : public EnvApiTest {
protected:
    // Three records with three different textures give a name table of 3, the starting point for
    // the counts in the fade tests.
    void SetUp() override {
        EnvApiTest::SetUp();
        m_env = Load([](CEnvironment *e) {
            e->envGlobal.clouds.texture = u"clouds\\global.tex";
            e->envGlobal.fog.fogEnd = 300;
            AddFogRecord(e, 1000, 500, u"clouds\\a.tex");
            EnvRecord *r = AddFogRecord(e, 3000, 900, u"clouds\\b.tex");
            // Differs from the flags of record 0, so a fade that copied flags by mistake would
            // show up.
            r->flags = ENV_GROUP_SKY;
            r->wind.strength = 400;
            EnvAddTag(e, 10, 0, 0);
            EnvAddTag(e, 20, 1, 0);
            EnvAddTag(e, 30, -1, 0);
            return true;
        });
        ASSERT_NE(m_env, nullptr);
        // Any key other than the -2 that invalidation leaves would do; a 7 still there afterwards
        // means the selection was not touched.
        m_env->clouds.selectionKey = 7;
        m_env->sky.selectionKey = 7;
        // Drops the lines logged during loading, so each test sees only its own.
        LogLines();
    }
    void TearDown() override {
        // Runs before the base teardown, because EnvDestroy still talks to the device the fixture
        // set up.
        EnvDestroy(m_env);
        EnvApiTest::TearDown();
    }
    // The groups a fade may move, from fog end and cloud texture.
    static std::pair<float, std::u16string> Look(const EnvRecord &r) {
        // A null texture is turned into an empty string, since a string cannot be built from null.
        return {r.fog.fogEnd, r.clouds.texture ? r.clouds.texture : u""};
    }
    CEnvironment *m_env = nullptr;
};

TEST_F(EnvFadeTest, AMissingTargetTagOrOneNamingTheGlobalRecordChangesNothing) {
    const struct {
        uint32_t from, to;
        const char *line;
    } cases[] = {
        {10, 99, "2 EnvFade() could not find tagged environment 99"},
        {10, 30, "2 EnvFade() tagged environment 30 is not a positioned environment"},
        {99, 30, "2 EnvFade() tagged environment 30 is not a positioned environment"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EnvFade(m_env, c.from, c.to, 2.5f);
        EXPECT_EQ(LogLines(), std::vector<std::string>{c.line});
        EXPECT_EQ(Look(m_env->envGlobal), (std::pair<float, std::u16string>{300, u"clouds\\global.tex"}));
        EXPECT_EQ(Look(*m_env->envArray[0]), (std::pair<float, std::u16string>{500, u"clouds\\a.tex"}));
        // The early returns come before the invalidation, so the key stays.
        EXPECT_EQ(m_env->clouds.selectionKey, 7);
        EXPECT_EQ(EnvFileTableCount(), 3u);
    }
}

TEST_F(EnvFadeTest, AMissingSourceTagOverwritesTheGlobalSettingsButNotItsShape) {
    // Read before the fade, to show below that the flags are not among the copied groups.
    const uint32_t globalFlags = m_env->envGlobal.flags;
    EnvFade(m_env, 99, 20, 0);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(Look(m_env->envGlobal), (std::pair<float, std::u16string>{900, u"clouds\\b.tex"}));
    // Record 1 has a fog end of 900, hence this angle.
    EXPECT_EQ(m_env->envGlobal.sunAngle, 0.9f);
    EXPECT_EQ(m_env->envGlobal.wind.strength, 400.0f);
    EXPECT_EQ(m_env->envGlobal.flags, globalFlags);
    EXPECT_EQ(m_env->envGlobal.index, -1);
    EXPECT_EQ(m_env->envGlobal.clouds.texture, m_env->envArray[1]->clouds.texture);  // shared
    // The global texture was released; the two others stay.
    EXPECT_EQ(EnvFileTableCount(), 2u);
    // Both caches are invalidated, so the new settings get picked up.
    EXPECT_EQ(m_env->clouds.selectionKey, -2);
    EXPECT_EQ(m_env->sky.selectionKey, -2);
}

TEST_F(EnvFadeTest, APositionedTargetKeepsItsShapeFlagsIndexAndTag) {
    // A reference, not a copy, so the checks below read the record after the fade.
    const EnvRecord &target = *m_env->envArray[0];
    const EnvTag *tag = target.tag;
    EnvFade(m_env, 10, 20, 1);
    EXPECT_EQ(Look(target), (std::pair<float, std::u16string>{900, u"clouds\\b.tex"}));
    EXPECT_EQ(target.centre.x, 1000.0f);
    EXPECT_EQ(target.innerRadiusSq, 100.0f * 100);
    EXPECT_EQ(target.outerRadiusSq, 200.0f * 200);
    EXPECT_EQ(target.flags, ENV_GROUP_FOG | ENV_GROUP_CLOUDS);  // still overrides only its own groups
    EXPECT_EQ(target.index, 0);
    EXPECT_EQ(target.tag, tag);
    EXPECT_EQ(Look(m_env->envGlobal), (std::pair<float, std::u16string>{300, u"clouds\\global.tex"}));
    // Record 0 was the only holder of a.tex. With it gone, the global texture and b.tex remain,
    // the latter now held twice.
    EXPECT_EQ(EnvFileTableCount(), 2u);

    // A tag faded to its own record only invalidates the selections.
    m_env->clouds.selectionKey = 7;
    EnvFade(m_env, 20, 20, 1);
    EXPECT_EQ(m_env->clouds.selectionKey, -2);
    EXPECT_EQ(Look(*m_env->envArray[1]), (std::pair<float, std::u16string>{900, u"clouds\\b.tex"}));
}

TEST_F(EnvApiTest, AShowDarkensTheGlobalSettingsAndStoppingRestoresTheFirstSavedOnes) {
    CEnvironment *env = Load([](CEnvironment *e) {
        EnvSettings &g = e->envGlobal;
        // Each value differs from those the show sets, so both the change and the way back are
        // visible.
        g.light = {{1, 2, 3}, 0.5f, {4, 5, 6}, 0.75f};
        g.sky.layerTextures[0] = u"sky\\ramp.tex";
        g.sky.layerTextures[1] = u"sky\\cloud.tex";
        g.sky.layerTextures[2] = u"sky\\upper.tex";
        g.sky.skyValue2 = 0.25f;
        g.sky.skyValue3 = 0.5f;
        g.postProc.bloom = 0.1f;
        g.fog.fogColor[0] = 99;
        return true;
    });
    // A plain copy without references. Its layer pointers stay valid during the show because
    // savedGlobal holds the names, which lets the end of the test compare pointers.
    const EnvSettings before = env->envGlobal;
    env->sky.selectionKey = 3;

    EnvFireworksStart(env, u"f1", u"f2", u"f3", u"f4", u"sky", u"f6", 1);
    CEnvFireworks *show = env->fireworks;
    ASSERT_NE(show, nullptr);
    const EnvSettings &g = env->envGlobal;
    EXPECT_EQ(g.light.ambientIntensity, 0.2f);
    // Compared as bits, since the value is defined by its bit pattern.
    EXPECT_EQ(std::bit_cast<uint32_t>(g.light.sunIntensity), 0x3F65666Bu);
    EXPECT_EQ(B3(g.light.ambientColor), (Bytes3{118, 116, 105}));
    EXPECT_EQ(B3(g.light.sunColor), (Bytes3{255, 127, 118}));
    EXPECT_EQ(B3(g.fog.fogColor), (Bytes3{0, 0, 0}));
    EXPECT_EQ(g.sky.skyValue2, 1.0f);
    EXPECT_EQ(g.sky.skyValue3, 0.0f);
    EXPECT_EQ(g.postProc.bloom, 0.6f);
    // Only layers 1 and 2 are dropped; layer 0 stays the same shared string.
    EXPECT_EQ(g.sky.layerTextures[0], before.sky.layerTextures[0]);
    EXPECT_EQ(g.sky.layerTextures[1], nullptr);
    EXPECT_EQ(g.sky.layerTextures[2], nullptr);
    EXPECT_EQ(env->sky.selectionKey, -2);
    EXPECT_EQ(EnvFileTableCount(), 3u);  // the saved copy holds the dropped layers

    // A second start keeps the first show and the first saved settings.
    EnvFireworksStart(env, u"g1", u"g2", u"g3", u"g4", u"sky2", u"g6", 0);
    // The same pointer shows that no second show was created. The saved intensity of 0.5 rather
    // than 0.2 shows that the night look was not saved over the real settings.
    EXPECT_EQ(env->fireworks, show);
    EXPECT_EQ(env->savedGlobal.light.ambientIntensity, 0.5f);

    // Start left -2 here, so a fresh marker is needed to see that Stop invalidates the sky too.
    env->sky.selectionKey = 3;
    EnvFireworksStop(env);
    EXPECT_EQ(env->fireworks, nullptr);
    EXPECT_EQ(env->sky.selectionKey, -2);
    const EnvSettings &after = env->envGlobal;
    EXPECT_EQ(after.light.ambientIntensity, 0.5f);
    EXPECT_EQ(after.light.sunIntensity, 0.75f);
    EXPECT_EQ(B3(after.light.ambientColor), (Bytes3{1, 2, 3}));
    EXPECT_EQ(B3(after.light.sunColor), (Bytes3{4, 5, 6}));
    EXPECT_EQ(after.fog.fogColor[0], 99);
    EXPECT_EQ(after.postProc.bloom, 0.1f);
    EXPECT_EQ(after.sky.skyValue2, 0.25f);
    EXPECT_EQ(after.sky.skyValue3, 0.5f);
    // Equal pointers mean that the names survived the show without being freed and stored anew.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(after.sky.layerTextures[i], before.sky.layerTextures[i]);
    // The saved copy is empty again. Together with the count of 3 below, this shows that its
    // references moved to the global record and were neither lost nor doubled.
    EXPECT_EQ(env->savedGlobal.light.ambientIntensity, 0.0f);
    EXPECT_EQ(EnvFileTableCount(), 3u);

    // Stopping without a show only invalidates the sky; destroying during a
    // show ends it and releases both copies.
    EnvFireworksStop(env);
    EnvFireworksStart(env, u"f1", u"f2", u"f3", u"f4", u"sky", u"f6", 1);
    EnvDestroy(env);
}

TEST_F(EnvApiTest, ColoursRoundToTheNearestByte) {
    uint8_t out[4];
    // 0.49 goes down to 0 and 254.6 up to 255; 255.49 lies just under the asserted limit of 255.5
    // and still gives 255, and 127.4 gives 127.
    EnvColorToBytes4(0.49f, 254.6f, 255.49f, 127.4f, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 255, 255, 127}));
}
