/*
 * Checks the Environment chunk reader by round trip: a test edits a MapwEnvData, MapwEnvChunk
 * turns it into bytes, and EnvLoad reads them into an environment whose fields are compared with
 * exact values. Keep stores one environment for TearDown to destroy, while a caller of Import
 * destroys the result itself. The tests go from default values through conversions, record sizes
 * and local environments to tags, outlines and damaged input. EnvFileTableCount serves as the leak
 * check, because the names an environment uses live in a shared table.
 */
#include "engine/map/environment/envdataimport.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>

#include "engine/map/testsupport/envtest.h"
#include "engine/map/write/mapenvwrite.h"

namespace {

// Records refer to these names by position, so clouds.tex is 0 and extra.dat is 4. The literal's
// own terminator, after the last written one, forms the empty name that ends the list.
const char16_t kDeps[] = u"clouds.tex\0ramp.tex\0sun.tex\0water.dds\0extra.dat\0";
// Given as bits so that products such as 192 * kStep can be compared with EXPECT_EQ and no
// tolerance.
const float kStep = std::bit_cast<float>(0x3CC90FDBu);  // 2π/256

class EnvImportTest : public EnvTest {
protected:
    // Runs even when an ASSERT ends a test early, so a kept environment is still destroyed.
    void TearDown() override {
        if (m_env)
            EnvDestroy(m_env);
        EnvTest::TearDown();
    }
    // The chunk bytes are gone when this returns, so whatever a test reads later must be held by
    // the environment itself. The result may be null.
    CEnvironment *Import(const MapwEnvData &d, const char16_t *deps = kDeps) {
        const MapwBytes b = MapwEnvChunk(d);
        return EnvLoad(ENV_TEST_RECT, uint32_t(b.size()), b.data(), deps, nullptr, nullptr);
    }
    // Imported and kept for the test (destroyed at the end).
    CEnvironment *Keep(const MapwEnvData &d) {
        // Call this once per test: a second call would overwrite the pointer and the first
        // environment would never be destroyed.
        m_env = Import(d);
        return m_env;
    }
    CEnvironment *m_env = nullptr;
};

// Gives a null name a printable form, so a missing name fails the comparison instead of crashing
// in the string constructor.
std::u16string Str(const char16_t *s) {
    return s ? std::u16string(s) : u"(null)";
}

// Looks a tag up by its id from the chunk, not by its position in the tag list.
EnvTag *Tag(CEnvironment *env, uint32_t id) {
    THashKeyVal key;
    key.m_value = id;
    return env->tags.Find(key);
}

// Entry 1 of every table differs from entry 0 in every field.
MapwEnvData TwoEntries() {
    MapwEnvData d = MapwEnvDefaultData();
    d.tables[0].push_back(MapwEnvClouds(128, 64, 3000, 255, 32, 0));
    d.tables[1].push_back(MapwEnvPostProc(1, 2, 3, {10, 20, 30}));
    d.tables[2].push_back(MapwEnvFog({1, 2, 3}, 100, 4000, -50, 700));
    d.tables[3].push_back(MapwEnvLight({4, 5, 6}, 128, {7, 8, 9}, 255));
    d.tables[4].push_back(MapwEnvExtra(4));
    // The four references 1, 0, none and 2 become ramp.tex, clouds.tex and null in the layers, and
    // sun.tex as the sky's own texture.
    d.tables[5].push_back(MapwEnvSky(64, {1, 0, ENV_DATA_NO_NAME, 2}, 128, 0, 65535, 192));
    // The flag byte 0xFF has more bits set than the reader keeps, and the bytes of each colour
    // word differ, so a wrong byte order shows up.
    d.tables[6].push_back(MapwEnvWater(3, 0xFF, {-50, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0x11223344u, 0x55667788u, 3, 0));
    // Codes 64 and 65 lie on either side of the point where the elevation starts to wrap.
    d.tables[7].push_back(MapwEnvWind(64, 65, 128, 255));
    return d;
}

}  // namespace

TEST_F(EnvImportTest, TheDefaultChunkGivesTheBuiltInLook) {
    CEnvironment *env = Keep(MapwEnvDefaultData());
    ASSERT_NE(env, nullptr);
    const EnvRecord &g = env->envGlobal;
    // The global record carries all groups even though its indices are 0; in a local record, index
    // 0 leaves the group's flag clear.
    EXPECT_EQ(g.flags, ENV_GROUP_ALL);
    EXPECT_EQ(g.fog.fogColor[0], EnvDefaultSettings.fog.fogColor[0]);
    EXPECT_EQ(g.water.waterType, EnvDefaultSettings.water.waterType);
    EXPECT_EQ(g.water.waterFlags, EnvDefaultSettings.water.waterFlags);
    EXPECT_EQ(memcmp(g.water.scalars, EnvDefaultSettings.water.scalars, sizeof g.water.scalars), 0);
    EXPECT_EQ(memcmp(g.water.waterColor0, EnvDefaultSettings.water.waterColor0, 4), 0);
    EXPECT_EQ(g.sky.cloudScrollU, 0.0f);
    // Tiling is code * 15 / 256 + 1, so code 0 means 1 and not 0.
    EXPECT_EQ(g.clouds.tiling, 1.0f);
    EXPECT_EQ(g.clouds.texture, nullptr);
    EXPECT_EQ(env->envArray.Count(), 0u);
}

TEST_F(EnvImportTest, EveryValueLandsConvertedInItsField) {
    MapwEnvData d = TwoEntries();
    d.global = {1, 1, 1, 1, 1, 1, 1, 1};
    d.skyAngle = 192;
    CEnvironment *env = Keep(d);
    ASSERT_NE(env, nullptr);
    const EnvRecord &g = env->envGlobal;
    EXPECT_EQ(g.flags, ENV_GROUP_ALL);
    EXPECT_EQ(g.sunAngle, 192 * kStep);
    EXPECT_EQ(g.clouds.opacity, 0.5f);
    EXPECT_EQ(g.clouds.alphaBand, 0.25f);
    EXPECT_EQ(g.clouds.height, 3000.0f);
    // Works out as 255 * 15 / 256 + 1 = 15.94140625, just short of 16.
    EXPECT_EQ(g.clouds.tiling, 255 * 15.0f / 256 + 1);
    EXPECT_EQ(g.clouds.scrollSpeed, 0.125f);
    EXPECT_EQ(Str(g.clouds.texture), u"clouds.tex");
    EXPECT_EQ(g.postProc.bloom, 1 / 256.0f);
    EXPECT_EQ(g.postProc.tintAmount, 3 / 256.0f);
    EXPECT_EQ(g.postProc.tintColor[2], 30);
    EXPECT_EQ(g.fog.fogColor[0], 1);
    EXPECT_EQ(g.fog.fogEnd, 4000.0f);
    EXPECT_EQ(g.fog.hazeStart, -50.0f);
    EXPECT_EQ(g.fog.hazeEnd, 700.0f);
    EXPECT_EQ(g.light.ambientColor[1], 5);
    EXPECT_EQ(g.light.ambientIntensity, 0.5f);
    EXPECT_EQ(g.light.sunColor[2], 9);
    EXPECT_EQ(g.light.sunIntensity, 255 / 256.0f);
    EXPECT_EQ(Str(g.extraFile), u"extra.dat");
    EXPECT_EQ(g.sky.skyValue0, 0.25f);
    EXPECT_EQ(g.sky.skyValue1, 0.0f);  // narrow records carry none
    EXPECT_EQ(g.sky.skyValue2, 0.5f);
    EXPECT_EQ(Str(g.sky.layerTextures[0]), u"ramp.tex");
    EXPECT_EQ(Str(g.sky.layerTextures[1]), u"clouds.tex");
    EXPECT_EQ(g.sky.layerTextures[2], nullptr);
    EXPECT_EQ(Str(g.sky.texture), u"sun.tex");
    // The scroll code is divided by 32768 and lowered by 1: code 0 gives -1, 32768 would give 0,
    // and 65535 gives just under 1.
    EXPECT_EQ(g.sky.cloudScrollU, -1.0f);
    EXPECT_EQ(g.sky.cloudScrollV, 65535 / 32768.0f - 1);
    EXPECT_EQ(g.sky.skyValue3, 0.75f);
    EXPECT_EQ(g.water.waterType, 3u);
    // Of the written 0xFF only the three low bits remain.
    EXPECT_EQ(g.water.waterFlags, 7u);
    EXPECT_EQ(g.water.waterLevel, -50.0f);
    EXPECT_EQ(g.water.scalars[8], 9.0f);
    // The low byte of 0x11223344 comes first, so element 0 is 0x44; likewise element 3 of the
    // second colour is its high byte, 0x55.
    EXPECT_EQ(g.water.waterColor0[0], 0x44);
    EXPECT_EQ(g.water.waterColor1[3], 0x55);
    EXPECT_EQ(Str(g.water.textures[0]), u"water.dds");
    EXPECT_EQ(Str(g.water.textures[1]), u"clouds.tex");
    // Table 7: b = 64 is π/2 exactly and kept; 65 comes back by 2π.
    EXPECT_EQ(g.wind.azimuth, 64 * kStep);
    // 65 steps are about 1.595, and less 2π that is about -4.688.
    EXPECT_EQ(g.wind.elevation, 65 * kStep - std::bit_cast<float>(0x40C90FDBu));
    EXPECT_EQ(g.wind.gustiness, 0.5f);
    EXPECT_EQ(g.wind.strength, 255 * 3.90625f);
    // The names are the shared ones, not the dependency list's.
    EXPECT_EQ(g.clouds.texture, g.sky.layerTextures[1]);
    // clouds.tex is the first name, so kDeps is its address in the list; a reader that kept
    // pointers into the list would make these two equal.
    EXPECT_NE(g.clouds.texture, kDeps);
    // The second entries hold seven name references, but clouds.tex is used three times, which
    // leaves five distinct names.
    EXPECT_EQ(EnvFileTableCount(), 5u);
}

TEST_F(EnvImportTest, ElevationCodeSixtyFourIsHalfPiExactly) {
    MapwEnvData d = MapwEnvDefaultData();
    // Replaces the whole table, so the global index 0 picks this entry.
    d.tables[7] = {MapwEnvWind(0, 64, 0, 0)};
    CEnvironment *env = Keep(d);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->envGlobal.wind.elevation, 1.5707964f);
}

TEST_F(EnvImportTest, VersionSelectsTheSkyRecordSize) {
    MapwEnvData d = TwoEntries();
    d.global[5] = 1;
    // Version 16: 15-byte records, skyValue1 0.
    CEnvironment *narrow = Import(d);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->envGlobal.sky.skyValue1, 0.0f);
    EnvDestroy(narrow);
    // 0x10010: 16-byte records with f.
    d.version = 0x10010;
    // The extra byte 64 should come out as 64 / 256 = 0.25 in skyValue1. That skyValue3 still
    // reads 0.75 shows that the other fields were not shifted by it.
    for (MapwBytes &r : d.tables[5])
        r.push_back(64);
    CEnvironment *wide = Import(d);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->envGlobal.sky.skyValue1, 0.25f);
    EXPECT_EQ(wide->envGlobal.sky.skyValue3, 0.75f);
    EnvDestroy(wide);
    // The low half of the version word must be 16: 0x10010 has that, 17 does not.
    d.version = 17;
    EXPECT_EQ(Import(d), nullptr);
}

TEST_F(EnvImportTest, LocalEnvironmentsTakeTheirPlaceMaskAndTheGlobalSunAngle) {
    MapwEnvData d = TwoEntries();
    d.skyAngle = 10;
    // The first record uses entry 0 throughout and the second mixes entries 0 and 1, so its flags
    // show which indices were not 0.
    d.locals = {{{0, 0, 0, 0, 0, 0, 0, 0}, -300, 400, 100, 250}, {{1, 0, 1, 0, 1, 0, 1, 1}, 5, 6, 7, 8}};
    CEnvironment *env = Keep(d);
    ASSERT_NE(env, nullptr);
    ASSERT_EQ(env->envArray.Count(), 2u);
    const EnvRecord &zero = *env->envArray[0];
    EXPECT_EQ(zero.flags, 0u);  // every value from entry 0
    EXPECT_EQ(zero.centre.x, -300.0f);
    EXPECT_EQ(zero.centre.y, 400.0f);
    // Radii are stored squared: 100 becomes 10000 and 250 becomes 62500.
    EXPECT_EQ(zero.innerRadiusSq, 10000.0f);
    EXPECT_EQ(zero.outerRadiusSq, 62500.0f);
    // A clear flag does not leave the group empty: the colour from table entry 0 is filled in all
    // the same.
    EXPECT_EQ(zero.fog.fogColor[2], 96);
    EXPECT_EQ(zero.sunAngle, 10 * kStep);
    EXPECT_EQ(zero.tag, nullptr);
    EXPECT_EQ(zero.index, 0);
    const EnvRecord &some = *env->envArray[1];
    EXPECT_EQ(some.flags, ENV_GROUP_CLOUDS | ENV_GROUP_FOG | ENV_GROUP_EXTRA | ENV_GROUP_WATER | ENV_GROUP_WIND);
    EXPECT_EQ(some.clouds.height, 3000.0f);
    EXPECT_EQ(some.postProc.bloom, 0.0f);
    EXPECT_EQ(some.water.waterType, 3u);
    EXPECT_EQ(some.index, 1);
}

TEST_F(EnvImportTest, OutlinesPlaceTheirRecordAndTagsPointBothWays) {
    MapwEnvData d = MapwEnvDefaultData();
    d.locals = {{}, {}};
    // Each tag is its id, the environment it belongs to and its flags. Tags 7 and 8 share record
    // 1, and the flags value 3 checks that the higher bit is dropped.
    d.tags = {{7, 1, 1}, {8, 1, 0}, {9, ENV_DATA_GLOBAL, 3}};
    d.outlines = true;
    d.outlineList = {{0, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}}};
    CEnvironment *env = Keep(d);
    ASSERT_NE(env, nullptr);
    const EnvRecord &square = *env->envArray[0];
    EXPECT_EQ(square.polygon.Count(), 4u);
    EXPECT_EQ(square.centre.x, 5.0f);
    EXPECT_EQ(square.centre.y, 5.0f);
    // The squared distance from the centre (5, 5) to a corner is 25 + 25 = 50.
    EXPECT_EQ(square.outerRadiusSq, 50.0f);
    // Two tags on one record: it points at the later; both are found.
    ASSERT_NE(Tag(env, 7), nullptr);
    ASSERT_NE(Tag(env, 8), nullptr);
    EXPECT_EQ(env->envArray[1]->tag, Tag(env, 8));
    EXPECT_EQ(Tag(env, 7)->index, 1);
    EXPECT_EQ(Tag(env, 7)->flags, 1u);
    // The chunk's 0xFFFF for the global environment turns into index -1 in the tag.
    EXPECT_EQ(Tag(env, 9)->index, -1);
    EXPECT_EQ(Tag(env, 9)->flags, 1u);  // bit 0 kept
    EXPECT_EQ(env->envGlobal.tag, Tag(env, 9));
}

TEST_F(EnvImportTest, DamagedChunksFailAndLeaveNothing) {
    struct Case {
        const char *what;
        std::function<void(MapwEnvData *)> damage;
        // A case may replace the list; null stands for a chunk that comes without dependency
        // names.
        const char16_t *deps = kDeps;
    };
    const Case cases[] = {
        {"wrong magic", [](MapwEnvData *d) { d->magic ^= 1; }},
        {"version 17", [](MapwEnvData *d) { d->version = 17; }},
        {"no end tag", [](MapwEnvData *d) { d->end = false; }},
        {"global index past its table", [](MapwEnvData *d) { d->global[3] = 1; }},
        {"local index past its table", [](MapwEnvData *d) { d->locals = {{{0, 0, 0, 0, 0, 0, 0, 1}}}; }},
        {"water kind 4", [](MapwEnvData *d) { d->tables[6][0][0] = 4; }},
        {"name past the list", [](MapwEnvData *d) { d->tables[0][0] = MapwEnvClouds(0, 0, 0, 0, 0, 5); }},
        {"name without a list", [](MapwEnvData *d) { d->tables[4][0] = MapwEnvExtra(0); }, nullptr},
        {"tag on a missing record", [](MapwEnvData *d) { d->tags = {{1, 0, 0}}; }},
        {"tag id given twice", [](MapwEnvData *d) { d->tags = {{1, ENV_DATA_GLOBAL, 0}, {1, ENV_DATA_GLOBAL, 0}}; }},
        {"outline of a missing record",
         [](MapwEnvData *d) {
             d->locals = {{}};
             d->outlines = true;
             d->outlineList = {{1, {{0, 0}}}};
         }},
        {"empty table", [](MapwEnvData *d) { d->tables[2].clear(); }},
        {"table record cut", [](MapwEnvData *d) { d->tables[7][0].pop_back(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MapwEnvData d = MapwEnvDefaultData();
        d.tables[0][0] = MapwEnvClouds(0, 0, 0, 0, 0, 2);  // a name to release
        // Damage is applied after the valid name is in place, so a case may overwrite that very
        // record, as the one with name 5 does: the list ends at 4.
        c.damage(&d);
        EXPECT_EQ(Import(d, c.deps), nullptr);
        EXPECT_EQ(EnvFileTableCount(), 0u);
    }
    // Cut anywhere: refused.
    const MapwBytes whole = MapwEnvChunk(MapwEnvDefaultData());
    // Starts at length 0 and goes up in steps of 7; the buffer stays whole and only the stated
    // size shrinks.
    for (size_t n = 0; n < whole.size(); n += 7)
        EXPECT_EQ(EnvLoad(ENV_TEST_RECT, uint32_t(n), whole.data(), kDeps, nullptr, nullptr), nullptr) << n;
    // Without tag 12 all is well.
    CEnvironment *env = Import(MapwEnvDefaultData());
    // The undamaged default chunk must load, or the refusals above would prove nothing.
    ASSERT_NE(env, nullptr);
    EnvDestroy(env);
}
