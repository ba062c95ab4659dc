/*
 * Checks the per-frame environment update through its visible results: the applied settings, the
 * cloud and sky selections, and what reaches post-processing, the device, the models and the
 * water. Most tests build an environment whose global settings are Fill with k = 1, add circles
 * filled with a larger k, move the focus point and compare. Because the values scale with k, an
 * expected blend can be worked out by hand. To show that something was not sent again, a test
 * plants a marker value and checks that it survives the update. EnvRecordWeight is tested by
 * itself on records that belong to no environment.
 */
#include "engine/map/environment/env.h"

#include "engine/map/environment/envwater.h"
#include "engine/map/testsupport/envtest.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlapi.h"
#include "engine/services/postproc/postproc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace {

using Selection = std::vector<std::pair<int32_t, float>>;
// Turns a selection into pairs that compare with ==, so both the order of the entries and their
// exact weights count.
Selection List(const TArray<EnvSelection> &list) {
    Selection out;
    for (uint32_t i = 0; i < list.Count(); ++i)
        out.emplace_back(list[i].index, list[i].weight);
    return out;
}

// Every blended and dominant value of two settings, in one comparable row.
std::vector<double> Row(const EnvSettings &s) {
    std::vector<double> v = {s.postProc.bloom, s.postProc.tintFactor, s.postProc.tintAmount, s.fog.fogStart,
                             s.fog.fogEnd, s.fog.hazeStart, s.fog.hazeEnd, s.light.ambientIntensity,
                             s.light.sunIntensity, s.sky.skyValue0, s.sky.skyValue1, s.sky.skyValue2,
                             s.sky.cloudScrollU, s.sky.cloudScrollV, s.sky.skyValue3, double(s.water.waterType),
                             double(s.water.waterFlags), s.water.waterLevel, s.wind.azimuth, s.wind.elevation,
                             s.wind.gustiness, s.wind.strength, s.clouds.opacity, s.clouds.height};
    for (float x : s.water.scalars)
        v.push_back(x);
    for (const uint8_t *c : {s.postProc.tintColor, s.fog.fogColor, s.light.ambientColor, s.light.sunColor})
        for (int i = 0; i < 3; ++i)
            v.push_back(c[i]);
    for (int i = 0; i < 4; ++i) {
        v.push_back(s.water.waterColor0[i]);
        v.push_back(s.water.waterColor1[i]);
    }
    // Textures are compared by address, which is how the update itself hands them on.
    for (const void *p : {(const void *)s.clouds.texture, (const void *)s.sky.texture,
                          (const void *)s.water.textures[0], (const void *)s.water.textures[1]})
        v.push_back(double(reinterpret_cast<uintptr_t>(p)));
    return v;
}

// Settings that differ from the defaults and from each other in every group.
void Fill(EnvSettings *s, float k) {
    // The bytes limit k: 40 * k no longer fits at k = 7, where it would be 280. The tests use 1 to
    // 3.
    s->clouds.opacity = 0.1f * k;
    s->clouds.height = 1000 * k;
    s->postProc = {0.1f * k, 0.2f * k, 0.05f * k, {uint8_t(10 * k), uint8_t(20 * k), uint8_t(30 * k)}};
    s->fog = {{uint8_t(11 * k), uint8_t(21 * k), uint8_t(31 * k)}, 100 * k, 1000 * k, 10 * k, 50 * k};
    s->light = {{uint8_t(12 * k), 0, 0}, 0.1f * k, {0, uint8_t(13 * k), 0}, 0.2f * k};
    s->sky.skyValue0 = 0.01f * k;
    s->sky.skyValue3 = 0.02f * k;
    s->water.waterType = uint32_t(k);
    s->water.waterLevel = -10 * k;
    s->water.scalars[8] = 0.03f * k;
    s->water.waterColor0[3] = uint8_t(40 * k);
    // The wind stays still whatever k is, so only tests that set a wind of their own see it
    // change. Azimuth 0 still gives the direction (1, 0, 0).
    s->wind = {0, 0, 0, 0};
}

class EnvUpdateTest : public EnvTest {
protected:
    void SetUp() override {
        EnvTest::SetUp();
        // The water has to exist before Make, which passes it to Load.
        m_water = WaterCreateDefault();
    }
    void TearDown() override {
        // Null when a test fails before its environment was loaded.
        if (m_env)
            EnvDestroy(m_env);
        WaterDestroy(m_water);
        EnvTest::TearDown();
    }
    void Make(EnvTestBuilder build) {
        m_env = Load(
            [&](CEnvironment *e) {
                // Filled before the builder runs, so a builder can read the global values or
                // replace some of them.
                Fill(&e->envGlobal, 1);
                return build(e);
            },
            m_water);
        ASSERT_NE(m_env, nullptr);
    }
    // Only x and y matter for the weights, which are computed in the plane.
    void Update(float x, float y, float seconds = 1.0f / 60) {
        EnvUpdate(m_env, m_water, seconds, {x, y, -50}, {0, 1, 0});
    }
    CEnvironment *m_env = nullptr;
    CMapWater *m_water = nullptr;
};

// The weight is full up to 300 from the centre and reaches 0 at 600. Records are numbered in the
// order they are added, so the first one is envArray[0].
EnvRecord *Circle(CEnvironment *e, float x, float y, float k, uint32_t flags) {
    EnvRecord *r = EnvTestAddCircle(e, {x, y}, 300, 600, flags);
    Fill(r, k);
    return r;
}

}  // namespace

TEST(EnvRecordWeightTest, CirclesFallLinearlyInTheSquaredDistanceAndPolygonsFadeFromTheirEdges) {
    EnvRecord *circle = EnvRecordNew();
    circle->innerRadiusSq = 100 * 100;
    circle->outerRadiusSq = 200 * 200;
    EnvRecord *hard = EnvRecordNew();
    hard->innerRadiusSq = hard->outerRadiusSq = 100 * 100;
    EnvRecord *square = EnvRecordNew();
    const MathVec2 corners[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    square->polygon.AddRange(corners, 4);
    EnvRecord *faded = EnvRecordNew();
    faded->polygon.AddRange(corners, 4);
    // On a polygon this is the squared fade width: full weight begins 100 inside the edges.
    faded->innerRadiusSq = 100 * 100;

    // The weight column counts only for points inside. The last faded case lies 20 from the top
    // edge: 400 / 10000 = 0.04.
    const struct {
        const char *what;
        const EnvRecord *record;
        MathVec2 p;
        bool inside;
        float weight;
    } cases[] = {
        {"inside the inner circle", circle, {50, 0}, true, 1},
        {"at the inner radius", circle, {0, 100}, true, 1},
        {"between the radii", circle, {150, 0}, true, (40000.0f - 22500) / 30000},
        {"at the outer radius", circle, {-200, 0}, true, 0},
        {"past the outer radius", circle, {201, 0}, false, 0},
        {"at a hard edge", hard, {100, 0}, true, 1},
        {"polygon without fade, near an edge", square, {1, 1}, true, 1},
        {"polygon without fade, centre", square, {500, 500}, true, 1},
        {"outside the polygon", square, {1001, 500}, false, 0},
        {"faded polygon, deep inside", faded, {500, 500}, true, 1},
        {"faded polygon, 50 from an edge", faded, {50, 500}, true, 0.25f},
        {"faded polygon, 20 from an edge", faded, {500, 980}, true, 0.04f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value that is no valid weight, so a missing write would show.
        float w = -1;
        ASSERT_EQ(EnvRecordWeight(c.record, c.p, &w), c.inside);
        if (c.inside) {
            EXPECT_FLOAT_EQ(w, c.weight);
        }
    }
    // No environment owns these records, so the test has to free them itself.
    for (EnvRecord *r : {circle, hard, square, faded}) {
        EnvRecordFree(r);
        delete r;
    }
}

TEST_F(EnvUpdateTest, OutsideEveryRecordTheGlobalSettingsApplyExactly) {
    Make([](CEnvironment *e) {
        Circle(e, 1000, 1000, 2, ENV_GROUP_ALL);
        return true;
    });
    // The point is far beyond the circle's outer radius of 600, so no record adds any weight.
    Update(4000, 4000);
    // Exact equality is fair here: the sums start at 0, gain the global values times 1 and are
    // divided by 1.
    EXPECT_EQ(Row(m_env->applied), Row(m_env->envGlobal));
    EXPECT_EQ(List(m_env->clouds.selection), (Selection{{-1, 1.0f}}));
    EXPECT_EQ(List(m_env->sky.m_selectArray), (Selection{{-1, 1.0f}}));
    // The tint is set at once: amount, factor and the colour as r, g, b.
    PostProcValues v;
    PostProcGetValues(&v);
    EXPECT_FLOAT_EQ(v.tint[0], 0.05f);
    EXPECT_FLOAT_EQ(v.tint[1], 0.2f);
    // Fill stores the tint as 10, 20, 30, and the last byte comes out first.
    EXPECT_FLOAT_EQ(v.tintColor[0], 30 / 255.0f);
    EXPECT_FLOAT_EQ(v.tintColor[2], 10 / 255.0f);
}

TEST_F(EnvUpdateTest, AFullWeightRecordReplacesOnlyTheGroupsItOverrides) {
    Make([](CEnvironment *e) {
        Circle(e, 1000, 1000, 2, ENV_GROUP_FOG | ENV_GROUP_LIGHT);
        return true;
    });
    Update(1300, 1000);  // at the inner radius: weight 1
    const EnvSettings &a = m_env->applied, &r = *m_env->envArray[0], &g = m_env->envGlobal;
    // At the inner radius the weight is (360000 - 90000) / 270000, exactly 1, so no global share
    // mixes in and the values can be compared without a tolerance.
    EXPECT_EQ(a.fog.fogEnd, r.fog.fogEnd);
    EXPECT_EQ(std::vector<uint8_t>(a.fog.fogColor, a.fog.fogColor + 3),
              std::vector<uint8_t>(r.fog.fogColor, r.fog.fogColor + 3));
    EXPECT_EQ(a.light.sunIntensity, r.light.sunIntensity);
    EXPECT_EQ(a.light.sunColor[1], r.light.sunColor[1]);
    // The record does not override these groups, so it contributed the global values at its own
    // weight.
    EXPECT_EQ(a.postProc.bloom, g.postProc.bloom);
    EXPECT_EQ(a.water.waterLevel, g.water.waterLevel);
    EXPECT_EQ(a.clouds.height, g.clouds.height);
    // The record's whole weight went to index -1, and with a total of 1 no second global entry is
    // added.
    EXPECT_EQ(List(m_env->clouds.selection), (Selection{{-1, 1.0f}}));
    EXPECT_EQ(List(m_env->sky.m_selectArray), (Selection{{-1, 1.0f}}));
    // Halfway between the radii in squared distance: weight 1/2 of each.
    Update(1000 + std::sqrt(0.5f * (90000 + 360000)), 1000);
    // The squared distance is 225000, so the weight is 135000 / 270000 = 0.5 and the end of the
    // fog is (2000 + 1000) / 2 = 1500. The tolerance covers the square root taken above.
    EXPECT_NEAR(m_env->applied.fog.fogEnd, 0.5f * (r.fog.fogEnd + g.fog.fogEnd), 0.01f);
}

TEST_F(EnvUpdateTest, TwoOverlappingRecordsAreAveragedAndTheFirstDominates) {
    // Static, so that the pointers kept in the records stay valid and the lambda can use the array
    // without a capture.
    static const char16_t *const kTextures[] = {u"clouds\\one.tex", u"clouds\\two.tex", u"sun\\one.tex",
                                                u"sun\\two.tex"};
    Make([](CEnvironment *e) {
        for (int i = 0; i < 2; ++i) {
            EnvRecord *r = Circle(e, 1000, 1000, float(2 + i), ENV_GROUP_ALL);
            r->clouds.texture = kTextures[i];
            r->sky.texture = kTextures[2 + i];
        }
        return true;
    });
    Update(1000, 1000);
    const EnvSettings &a = m_env->applied, &r0 = *m_env->envArray[0], &r1 = *m_env->envArray[1];
    // Both circles have weight 1 at their centre. The total of 2 turns the sum into a plain
    // average: (2000 + 3000) / 2.
    EXPECT_FLOAT_EQ(a.fog.fogEnd, 2500);
    EXPECT_FLOAT_EQ(a.postProc.bloom, 0.25f);
    EXPECT_EQ(a.fog.fogColor[0], uint8_t(MathRoundUnsigned(0.5f * (22 + 33))));  // 27.5 to the nearest byte
    EXPECT_FLOAT_EQ(a.light.sunIntensity, 0.5f);
    EXPECT_FLOAT_EQ(a.water.scalars[8], 0.075f);
    // Not blended: clouds, sky texture and water type come from the first.
    EXPECT_EQ(a.clouds.texture, r0.clouds.texture);
    EXPECT_EQ(a.clouds.height, r0.clouds.height);
    EXPECT_EQ(a.sky.texture, r0.sky.texture);
    EXPECT_EQ(a.water.waterType, r0.water.waterType);
    EXPECT_EQ(a.water.waterLevel, r0.water.waterLevel);
    // Makes sure that the two records really differ, otherwise the checks above would prove
    // nothing.
    EXPECT_NE(a.water.waterType, r1.water.waterType);
    // Each entry went in with weight 1 and was scaled down by the total of 2.
    EXPECT_EQ(List(m_env->clouds.selection), (Selection{{0, 0.5f}, {1, 0.5f}}));
    EXPECT_EQ(List(m_env->sky.m_selectArray), (Selection{{0, 0.5f}, {1, 0.5f}}));
}

TEST_F(EnvUpdateTest, ARecordTaggedToStayOutNeverContributes) {
    Make([](CEnvironment *e) {
        Circle(e, 1000, 1000, 2, ENV_GROUP_ALL);
        Circle(e, 3000, 3000, 3, ENV_GROUP_ALL);
        // Record 0 gets the flag that keeps it out, record 1 a different one that must have no
        // effect.
        EnvAddTag(e, 5, 0, ENV_TAG_FLAG_NO_BLEND);
        EnvAddTag(e, 6, 1, 0x2);
        return true;
    });
    // The first two points would have full weight and the third about 0.74, so both the core and
    // the fading rim are covered.
    for (float d : {0.0f, 200.0f, 400.0f}) {
        Update(1000 + d, 1000);
        EXPECT_EQ(Row(m_env->applied), Row(m_env->envGlobal)) << d;
        EXPECT_EQ(List(m_env->clouds.selection), (Selection{{-1, 1.0f}}));
    }
    Update(3000, 3000);  // other tag flags do not matter
    EXPECT_EQ(m_env->applied.fog.fogEnd, 3000.0f);
}

TEST_F(EnvUpdateTest, ARecordOverSeveralCellsIsCollectedOnce) {
    Make([](CEnvironment *e) {
        Circle(e, 1536, 1536, 2, ENV_GROUP_ALL);
        return true;
    });
    uint32_t range[4];
    // The rectangle crosses 1536 on both axes and so touches four cells, all of them covered by
    // the circle centred there.
    PartitionGetCellRange(&m_env->partition, range, {1530, 1530, 1546, 1546});
    PartitionQueryCells(&m_env->partition, range);
    EXPECT_EQ(m_env->partition.m_results.size(), 4u);
    // The second pass repeats the collection without a new query. It finds the record again only
    // because each call takes a new stamp.
    for (int pass = 0; pass < 2; ++pass) {
        TArray<EnvRecord *> list;
        PartitionCollectObjects(&m_env->partition, &list);
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(list[0], m_env->envArray[0]);
    }
    // The query rectangle starts at the focus point.
    Update(1530, 1530);
    EXPECT_EQ(m_env->applied.fog.fogEnd, 2000.0f);
}

TEST_F(EnvUpdateTest, FogAndHazeAreSentOnlyWhenTheyOrTheFogScaleChange) {
    Make([](CEnvironment *e) {
        EnvRecord *r = Circle(e, 1000, 1000, 2, ENV_GROUP_FOG);
        // Both haze values become the global end of 50. Entering the record then changes only the
        // start, from 10 to 50, which must be enough to resend the haze.
        r->fog.hazeStart = r->fog.hazeEnd = e->envGlobal.fog.hazeEnd;
        return true;
    });
    // The environment would not send these values itself, so finding them later proves that
    // nothing was sent.
    const uint32_t marker = 0x01020304;
    GrDeviceSetFog(m_device, &marker, 1, 2);
    GrDeviceSetHaze(m_device, 3, 4);
    Update(4000, 4000);
    Update(4000, 4000);
    EXPECT_EQ(DeviceFog().color, marker);
    EXPECT_EQ(DeviceFog().haze[0], 3.0f);

    // The scale alone must trigger a fog update although the fog values are the same as before.
    EnvSetFogScale(1.55f);
    Update(4000, 4000);
    Fog f = DeviceFog();
    // The global colour {11, 21, 31} in hexadecimal is 0B, 15, 1F, packed from the lowest byte up.
    EXPECT_EQ(f.color, 0xFF1F150Bu);
    EXPECT_EQ(f.fog[0], 100.0f);
    EXPECT_FLOAT_EQ(f.fog[1], 1000 * 1.55f);
    EXPECT_EQ(f.haze[0], 3.0f);  // haze unchanged: not resent
    EXPECT_FLOAT_EQ(EnvGetFarDistance(m_env), 1000 * 2.05f);

    // Into the record: its fog and its haze start.
    Update(1000, 1000);
    f = DeviceFog();
    EXPECT_FLOAT_EQ(f.fog[1], 2000 * 1.55f);
    // Haze distances reach the device with their sign turned.
    EXPECT_EQ(f.haze[0], -50.0f);
    EXPECT_EQ(f.haze[1], -50.0f);
}

TEST_F(EnvUpdateTest, TheWindIsSetOnlyWhenItChangesOrGusts) {
    Make([](CEnvironment *e) {
        EnvRecord *r = Circle(e, 1000, 1000, 2, ENV_GROUP_WIND);
        // An azimuth of a quarter turn points along +y.
        r->wind = {float(M_PI / 2), 0, 0, 400};
        EnvRecord *gusty = Circle(e, 3000, 3000, 2, ENV_GROUP_WIND);
        // A gustiness above 0 is what makes the update send the wind each frame.
        gusty->wind = {0, 0, 0.5f, 400};
        return true;
    });
    const float marker[3] = {7, 8, 9};
    auto expectMarker = [&](const char *what) {
        EXPECT_EQ(std::vector<float>(ModelGetWind(), ModelGetWind() + 3), std::vector<float>(marker, marker + 3))
            << what;
    };
    ModelSetWind(marker);
    for (int i = 0; i < 3; ++i)
        Update(4000, 4000);
    expectMarker("the global wind never changes");
    EXPECT_EQ(m_env->windDirection.x, 1.0f);
    EXPECT_EQ(m_env->windDirection.y, 0.0f);

    Update(1000, 1000);
    const float *w = ModelGetWind();
    EXPECT_NEAR(w[0], 0, 1);
    // The 1 % leaves room for an approximate inverse square root; windDirection below does not
    // pass through it and is held to a tighter bound.
    EXPECT_NEAR(w[1], 400, 400 * 0.01f);
    EXPECT_NEAR(w[2], 0, 1e-3f);
    EXPECT_NEAR(m_env->windDirection.y, 1, 1e-6f);
    EXPECT_EQ(EnvGetWindStrength(m_env), 0.5f);
    // The blend gives the same wind as in the last frame and there are no gusts, so the marker
    // must survive.
    ModelSetWind(marker);
    Update(1000, 1000);
    expectMarker("the same blended wind");
    // Leaving the record changes the wind group, so the global wind of strength 0 is sent once, as
    // a zero vector.
    Update(4000, 4000);
    EXPECT_NEAR(ModelGetWind()[0], 0, 1e-3f);  // back to the still global wind
    EXPECT_EQ(ModelGetWind()[1], 0.0f);

    for (int i = 0; i < 2; ++i) {
        ModelSetWind(marker);
        Update(3000, 3000);
        EXPECT_NE(ModelGetWind()[0], marker[0]) << "gusts set it every frame";
    }
}

TEST_F(EnvUpdateTest, WaterTexturesAreHandedOnWhenTheAppliedOnesChange) {
    Make([](CEnvironment *e) {
        // Set while the environment is being built, so the water already has the name before the
        // first explicit update.
        e->envGlobal.water.textures[0] = u"water\\calm.dds";
        EnvRecord *r = Circle(e, 1000, 1000, 2, ENV_GROUP_WATER);
        r->water.textures[0] = nullptr;
        r->water.textures[1] = u"water\\bump.dds";
        return true;
    });
    // Tells a cleared array from a name that was handed on, which holds at least its terminator.
    auto name = [](const TArray<char16_t> &n) { return n.Count() ? std::u16string(n.Ptr()) : u"(none)"; };
    EXPECT_EQ(name(m_water->patternName), u"water\\calm.dds");
    Update(1000, 1000);
    EXPECT_EQ(m_env->applied.water.textures[0], m_env->envGlobal.water.textures[0]);  // a missing one: the global's
    EXPECT_EQ(name(m_water->perturbationName), u"water\\bump.dds");
    // The cleared name serves as the marker: another hand-over would fill it again.
    m_water->perturbationName.Clear();
    Update(1000, 1000);
    EXPECT_EQ(name(m_water->perturbationName), u"(none)");  // unchanged: not handed on again
    Update(4000, 4000);
    EXPECT_EQ(name(m_water->perturbationName), u"");
}
