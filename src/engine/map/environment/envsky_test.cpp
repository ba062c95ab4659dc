/*
 * Checks the sky's dome and sun geometry, weighted selections, materials, texture cache and vertex
 * and pixel programs against worked-out values. Most tests share a fixture that owns an
 * environment on a test device: they set the capability bits, choose weighted records, run an
 * update, then inspect the models or render. The update reads the previous frame's applied
 * settings for scrolling, and the fixture copies the new result over them afterwards, which is
 * what rendering reads. Device choices are varied by destroying the sky first, so that the next
 * update builds it again. The last test needs no device, since it parses the programs and runs
 * them on hand-filled registers.
 */
#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grdevint.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtextest.h"
#include "engine/map/environment/envskyint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Two bits, 0x800000 and 0x8000. The fallback test grants each one alone and expects m_useShaders
// to stay 0, so both are needed.
constexpr uint32_t SHADERS = 0x808000;
// Turns the embedded shader blocks into program materials, but only together with both SHADERS
// bits.
constexpr uint32_t OBJECTS = 0x200;

// Raw vertices are copied straight into this struct, so field order and the 24-byte size must
// match the geoset's vertex format.
struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// Lets a test demand an exact float, where a tolerance would also accept its neighbours. Copying
// the bytes avoids reading a float through an integer pointer.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Copies vertexCount * 24 bytes without looking at the vertex format, so it suits only geosets
// laid out like Vertex. The result is a copy and outlives the geoset.
std::vector<Vertex> Vertices(HGrGeoset geoset) {
    const GrGeosetData *d = IGrGeosetFromHandle(geoset)->m_data;
    std::vector<Vertex> out(d->vertexCount);
    std::memcpy(out.data(), d->vertices.Ptr(), out.size() * sizeof(Vertex));
    return out;
}

std::vector<uint16_t> Indices(HGrGeoset geoset) {
    const GrGeosetData *d = IGrGeosetFromHandle(geoset)->m_data;
    return std::vector<uint16_t>(d->indices.Ptr(), d->indices.Ptr() + d->indices.Count());
}

// None is a submodel without material, Data a shader that DdiShaderIsFile accepts, Program a pass
// with a program on at least one stage, and Layers plain texture layers with no program.
enum class Form { None, Data, Program, Layers };

// How submodel 0 of a model is drawn, and how many textures it has.
Form FormOf(HGrModel model, uint32_t *textures = nullptr) {
    // Without a material the function returns before touching *textures, so a caller's old count
    // stays in place.
    CIGrMaterial *material = IGrModelFromHandle(model)->m_submodel[0].material;
    if (!material)
        return Form::None;
    GrMaterialDrawInfo info{};
    GrMaterialGetDrawInfo(material, &info);
    if (textures) {
        const uint32_t *ids = nullptr;
        GrTextureSetGetLayers(info.textureSetId, textures, &ids);
    }
    // File shaders are settled here, so only the remaining ones have their stages searched for
    // programs.
    if (DdiShaderIsFile(info.shaderId))
        return Form::Data;
    uint32_t counts[8] = {16, 16, 16, 16, 16, 16, 16, 16}, flags = 0, last = 0;
    DdiStageDef stages[17] = {};
    GrShaderGetPass(info.shaderId, 0, counts, stages, &flags, &last);
    // -1 marks a stage without a program. The stages start zeroed, and 0 would count as a program,
    // so the loop relies on GrShaderGetPass having written the first counts[0] entries. The test
    // against 17 keeps the read inside the array.
    for (uint32_t i = 0; i < counts[0] && i < 17; ++i)
        if (stages[i].program != -1)
            return Form::Program;
    return Form::Layers;
}

// Takes the material of submodel 0 as given; FormOf is the one that handles a model without one.
uint32_t SortOf(HGrModel model) {
    GrMaterialDrawInfo info{};
    GrMaterialGetDrawInfo(IGrModelFromHandle(model)->m_submodel[0].material, &info);
    return info.sortOrder;
}

class EnvSkyTest : public GrTexTest {
protected:
    void SetUp() override {
        GrTexTest::SetUp();
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        // Taken before the environment exists, so TearDown can demand the same number once the sky
        // is destroyed.
        m_liveMaterials = GrMaterialGetLiveCount();
        m_env = new CEnvironment;
        m_env->sky.m_farDist = ENV_FAR_DISTANCE;
        // A unit vector (0.36 + 0.64 = 1), so the sun's centre lies at exactly the far distance
        // and its coordinates can be checked as 0.6 and 0.8 of it.
        m_env->light.sunDirection = {0, 0.6f, 0.8f};
        m_ramp = WriteFile("ramp.tga", GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, 0xFF204060);
        m_cloud = WriteFile("cloud.tga", GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, 0x80FFFFFF);
        m_upper = WriteFile("upper.tga", GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, 0x80C0C0C0);
        m_sun = WriteFile("sun.tga", GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, 0xFFFFFF00);
    }
    void TearDown() override {
        // The sky must go first: the material count and the two reset values checked below are the
        // result of this call, and they are read from m_env before it is deleted. The records made
        // by Add belong to the fixture and are freed here too.
        EnvSkyDestroy(&m_env->sky);
        EXPECT_EQ(GrMaterialGetLiveCount(), m_liveMaterials) << "materials left open";
        EXPECT_EQ(m_env->sky.domeModels[0], nullptr);
        EXPECT_EQ(m_env->sky.selectionKey, -2);
        for (uint32_t i = 0; i < m_env->envArray.Count(); ++i)
            delete m_env->envArray[i];
        delete m_env;
        GrTexTest::TearDown();
    }
    // Changes the windowed mode that SetUp selected. Tests that switch bits midway call
    // EnvSkyDestroy first, so that the next Update builds the sky under the new ones.
    void Caps(uint32_t bits) { GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, bits); }
    // A positioned record overriding the sky with the given layer textures.
    EnvRecord *Add(const char16_t *ramp, const char16_t *cloud, const char16_t *upper) {
        auto *r = new EnvRecord();
        r->flags = ENV_GROUP_SKY;
        r->sky.layerTextures[0] = ramp;
        r->sky.layerTextures[1] = cloud;
        r->sky.layerTextures[2] = upper;
        // Read before the record is added, so index equals its position: the first record gets 0.
        // Selections name records by this number, while -1 lies outside the array.
        r->index = int32_t(m_env->envArray.Count());
        m_env->envArray.Add(r);
        return r;
    }
    // Replaces the selection. Entries go in one by one, so a repeated index has its weights
    // summed, and the order given here need not be by weight because Update sorts them.
    void Select(std::initializer_list<EnvSelection> entries) {
        m_env->sky.m_selectArray.Clear();
        for (const EnvSelection &e : entries)
            EnvSkyAddWeight(&m_env->sky, e.index, e.weight);
    }
    // The copy comes after the call, so EnvSkyUpdate still sees the previous frame in applied
    // while Render sees the new one. A test that edits applied by hand must do so after Update, or
    // the edit is overwritten.
    void Update(float seconds = 0) {
        EnvSkyUpdate(&m_env->sky, seconds, m_env, m_result);
        m_env->applied = m_result;
    }
    // A register holds four floats, so register 2 needs at least 12 in the vector; a shorter
    // vector gives null. The pointer leads into the device's own storage and goes stale when that
    // is cleared or grows, so fetch it again after each step.
    const float *Constant(const char *name) {
        const std::vector<float> &c = IGrDeviceFromHandle(m_device)->m_shaderConstants;
        const uint32_t reg = GrMatConstRegister(name);
        return c.size() >= (reg + 1) * 4 ? &c[reg * 4] : nullptr;
    }
    // Renders from the applied settings and keeps the draw order: lower dome, upper dome if used,
    // then the sun.
    std::vector<HGrModel> Render() {
        TArray<HGrModel> list;
        EnvSkyRender(&m_env->sky, m_env->applied.sky, &list);
        return std::vector<HGrModel>(list.Ptr(), list.Ptr() + list.Count());
    }

    CEnvironment *m_env = nullptr;
    uint32_t m_liveMaterials = 0;
    // Input for the next Update. It keeps its values between calls, so a test can change one field
    // and see what that alone does. Zeroed at first, which means no sun.
    EnvSettings m_result{};
    std::u16string m_ramp, m_cloud, m_upper, m_sun;
};

TEST_F(EnvSkyTest, ConstructionLeavesAnInvalidSelectionAndTheUpperPhaseAQuarterAhead) {
    const CEnvSky &sky = m_env->sky;
    // -2 is the key of no selection, so the first update finds a difference and builds the
    // materials.
    EXPECT_EQ(sky.selectionKey, -2);
    EXPECT_EQ(sky.hasUpperLayer, 1u);
    EXPECT_EQ(sky.initialised, 0u);
    EXPECT_EQ(sky.m_env, m_env);
    EXPECT_EQ(sky.m_selectArray.Chunk(), 32u);
    EXPECT_EQ(sky.cloudScroll[0], 0.0f);
    // These are the bits of pi / 2 as a float. Divided by 2 pi that is a quarter turn, the 0.25
    // that the render test later finds in "skyCloudScroll2".
    EXPECT_EQ(Bits(sky.cloudScroll[1]), 0x3FC90FDBu);
    EXPECT_FLOAT_EQ(sky.cloudScroll[1] / (2 * std::numbers::pi_v<float>), 0.25f);
}

TEST_F(EnvSkyTest, DomeHasElevenRingsWithTheirGreyLevels) {
    const float radius = 1000;
    HGrGeoset dome = EnvSkyBuildDome(radius);
    ASSERT_NE(dome, nullptr);
    const std::vector<Vertex> v = Vertices(dome);
    const std::vector<uint16_t> idx = Indices(dome);
    // 11 rings of 24 vertices make 264. Between rings lie 10 bands of 23 quads with 6 indices
    // each, which makes 1380.
    ASSERT_EQ(v.size(), 264u);
    ASSERT_EQ(idx.size(), 1380u);
    EXPECT_EQ(IGrGeosetFromHandle(dome)->m_data->vertexFvf, 0x109u);
    // a is the depth along -z, b the horizontal radius and c the texture v. Ring 0 is the full
    // circle at z = 0, and ring 10 shrinks to the point (0, 0, -1000). The greys fit floor(255 (1
    // - v)^2) with a minimum of 1: v = 0.25 gives 143.4, so 143, while v = 0.9375 gives 0.996 and
    // is raised to 1.
    const struct {
        float a, b, c;
        uint32_t grey;
    } rings[11] = {{0, 1, 1, 1},          {0.03125f, 1, 0.96875f, 1}, {0.0625f, 1, 0.9375f, 1},
                   {0.125f, 1, 0.875f, 3}, {0.25f, 1, 0.75f, 15},      {1, 1, 0.25f, 143},
                   {1, 0.5f, 0.125f, 195}, {1, 0.25f, 0.0625f, 224},   {1, 0.125f, 0.03125f, 239},
                   {1, 0.0625f, 0.015625f, 247}, {1, 0, 0.001953f, 254}};
    // Pins the last v to the decimal 0.001953, which lies just below 1/512 (bits 0x3B000000); v is
    // compared exactly further down.
    EXPECT_EQ(Bits(rings[10].c), 0x3AFFFBCEu);
    for (uint32_t k = 0; k < 11; ++k) {
        for (uint32_t s = 0; s < 24; ++s) {
            const Vertex &x = v[24 * k + s];
            // Dividing by 23 rather than 24 puts vertex 23 back on vertex 0. The two share a
            // position but have u = 0 and u = 1, so the texture closes at the seam without running
            // backwards across a quad.
            const float angle = 2 * std::numbers::pi_v<float> * float(s) / 23;
            SCOPED_TRACE(testing::Message() << "ring " << k << " vertex " << s);
            EXPECT_NEAR(x.x, rings[k].b * radius * std::cos(angle), 1e-3);
            EXPECT_NEAR(x.y, rings[k].b * radius * std::sin(angle), 1e-3);
            EXPECT_FLOAT_EQ(x.z, -rings[k].a * radius);
            // The multiplication copies the grey into all three colour channels: 143 is 0x8F and
            // gives 0xFF8F8F8F.
            EXPECT_EQ(x.color, 0xFF000000u | rings[k].grey * 0x010101u);
            EXPECT_FLOAT_EQ(x.u, 1 - float(s) / 23);
            EXPECT_EQ(x.v, rings[k].c);
        }
    }
    // The first quad of each ring pair: (a, d, b) and (a, c, d).
    const std::vector<uint16_t> first(idx.begin(), idx.begin() + 6);
    EXPECT_EQ(first, (std::vector<uint16_t>{0, 25, 1, 0, 24, 25}));
    // The last quad starts at ring 9, vertex 22: 24 * 9 + 22 = 238. Its partners on ring 10 are 24
    // higher, 262 and 263.
    const std::vector<uint16_t> last(idx.end() - 6, idx.end());
    EXPECT_EQ(last, (std::vector<uint16_t>{238, 263, 239, 238, 262, 263}));
    HandleClose(HandleToRec(dome));
}

TEST_F(EnvSkyTest, SunQuadStandsAcrossItsDirectionAtTheRadius) {
    // All unit vectors, so the centre is expected at 100 times the direction. The last one is
    // vertical, where every horizontal axis is equally square to it and the builder still has to
    // pick one.
    const struct {
        MathVec3 d;
    } cases[] = {{{0, 0.6f, 0.8f}}, {{0.48f, -0.36f, -0.8f}}, {{1, 0, 0}}, {{0, 0, -1}}};
    for (const auto &c : cases) {
        HGrGeoset quad = EnvSkyBuildSunQuad(30, 20, c.d, 100);
        ASSERT_NE(quad, nullptr);
        const std::vector<Vertex> v = Vertices(quad);
        ASSERT_EQ(v.size(), 4u);
        // The triangles share the edge from corner 1 to corner 2, so corners 0 and 3 lie opposite
        // each other.
        EXPECT_EQ(Indices(quad), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        float centre[3] = {};
        for (const Vertex &x : v) {
            centre[0] += x.x / 4, centre[1] += x.y / 4, centre[2] += x.z / 4;
            EXPECT_EQ(x.color, 0xFFFFFFFFu);
            // Every corner lies in the plane across the direction.
            EXPECT_NEAR((x.x - 100 * c.d.x) * c.d.x + (x.y - 100 * c.d.y) * c.d.y + (x.z - 100 * c.d.z) * c.d.z,
                        0, 1e-3);
        }
        EXPECT_NEAR(centre[0], 100 * c.d.x, 1e-3);
        EXPECT_NEAR(centre[1], 100 * c.d.y, 1e-3);
        EXPECT_NEAR(centre[2], 100 * c.d.z, 1e-3);
        // Corner 1 - corner 0 = 2 h1 U (horizontal); corner 0 - corner 2 = 2 h2 V.
        const float ux = v[1].x - v[0].x, uy = v[1].y - v[0].y, uz = v[1].z - v[0].z;
        // The sizes passed in are half extents: 30 and 20 give edges of 60 and 40.
        EXPECT_NEAR(std::sqrt(ux * ux + uy * uy + uz * uz), 60, 1e-3);
        EXPECT_NEAR(uz, 0, 1e-4);
        const float vx = v[0].x - v[2].x, vy = v[0].y - v[2].y, vz = v[0].z - v[2].z;
        EXPECT_NEAR(std::sqrt(vx * vx + vy * vy + vz * vz), 40, 1e-3);
        EXPECT_EQ(v[0].u, 0.0f);
        EXPECT_EQ(v[3].u, 1.0f);
        EXPECT_EQ(v[3].v, 1.0f);
        HandleClose(HandleToRec(quad));
    }
}

TEST_F(EnvSkyTest, WeightsAddUpScaleAndKeepTheTwoHeaviest) {
    CEnvSky &sky = m_env->sky;
    // Index -1 is added twice and becomes one entry of 0.5, so four calls leave three entries in
    // the order of first appearance.
    EnvSkyAddWeight(&sky, -1, 0.25f);
    EnvSkyAddWeight(&sky, 3, 0.75f);
    EnvSkyAddWeight(&sky, -1, 0.25f);
    EnvSkyAddWeight(&sky, 5, 1.0f);
    ASSERT_EQ(sky.m_selectArray.Count(), 3u);
    EXPECT_EQ(sky.m_selectArray[0].weight, 0.5f);
    // The scale is a divisor: 0.5, 0.75 and 1 become 0.25, 0.375 and 0.5.
    EnvSkyScaleWeights(&sky, 2);
    EXPECT_EQ(sky.m_selectArray[0].weight, 0.25f);
    EXPECT_EQ(sky.m_selectArray[1].weight, 0.375f);
    EXPECT_EQ(sky.m_selectArray[2].weight, 0.5f);
    // Six records, so that the indices 3 and 5 used above exist when the update looks at them.
    for (int i = 0; i < 6; ++i)
        Add(nullptr, nullptr, nullptr);
    // The update drops the lightest entry (0.25 for index -1), puts the heavier of the rest first
    // and divides by their sum of 0.875, giving about 0.571 and 0.429.
    Update();
    ASSERT_EQ(sky.m_selectArray.Count(), 2u);
    EXPECT_EQ(sky.m_selectArray[0].index, 5);
    EXPECT_FLOAT_EQ(sky.m_selectArray[0].weight, 0.5f / 0.875f);
    EXPECT_EQ(sky.m_selectArray[1].index, 3);
    EXPECT_FLOAT_EQ(sky.m_selectArray[1].weight, 0.375f / 0.875f);
}

TEST_F(EnvSkyTest, SelectionKeysTellEveryOrderedSelectionApart) {
    // Pairs appear in both orders, since the first layer is the heavier one and a swap needs other
    // materials. 0x7FFFFFFE, one below the largest 32-bit index, shows that extreme values do not
    // run into the keys of small ones.
    const std::vector<std::vector<EnvSelection>> selections = {
        {{-1, 1}}, {{0, 1}}, {{1, 1}}, {{-1, 1}, {0, 1}}, {{0, 1}, {-1, 1}}, {{1, 1}, {0, 1}}, {{0, 1}, {1, 1}},
        {{0x7FFFFFFE, 1}}, {{0x7FFFFFFE, 1}, {-1, 1}}, {{-1, 1}, {0x7FFFFFFE, 1}}};
    std::vector<int64_t> keys;
    for (const auto &s : selections) {
        const int64_t key = EnvSkySelectionKey(s.data(), uint32_t(s.size()));
        // A real selection with the key -2 would look like the invalid state and be rebuilt on
        // each update.
        EXPECT_NE(key, -2);
        for (int64_t other : keys)
            EXPECT_NE(key, other);
        keys.push_back(key);
    }
}

// Materials are rebuilt when the selection changes or someone invalidates
// it, and not otherwise.
TEST_F(EnvSkyTest, MaterialsFollowTheSelectionKey) {
    Caps(0);
    Add(m_ramp.c_str(), nullptr, nullptr);
    Select({{-1, 1}});
    Update();
    CIGrMaterial *first = IGrModelFromHandle(m_env->sky.domeModels[0])->m_submodel[0].material;
    Update();
    EXPECT_EQ(IGrModelFromHandle(m_env->sky.domeModels[0])->m_submodel[0].material, first);
    Select({{0, 1}});
    Update();
    uint32_t textures = 0;
    EXPECT_EQ(FormOf(m_env->sky.domeModels[0], &textures), Form::Layers);
    EXPECT_EQ(textures, 1u);
    const int32_t key = m_env->sky.selectionKey;
    EXPECT_NE(key, -2);
    m_env->sky.selectionKey = -2;  // as the environment invalidates it
    // Editing a record does not alter the selection's key. Without the -2 above, the update would
    // keep the material with one texture; with it the key returns to its old value and the count
    // goes from 1 to 2.
    m_env->envArray[0]->sky.layerTextures[1] = m_cloud.c_str();
    Update();
    EXPECT_EQ(m_env->sky.selectionKey, key);
    EXPECT_EQ(FormOf(m_env->sky.domeModels[0], &textures), Form::Layers);
    EXPECT_EQ(textures, 2u);
}

// Without shaders: one dome, layered materials of 1, 2, 2 and 4 textures
// at sort order 3; two layers colour the dome 255 - floor(255 w0).
TEST_F(EnvSkyTest, FixedFunctionLayersAndTheDomeColour) {
    // This is neither of the two bits in SHADERS, so the sky stays on the fixed-function path.
    Caps(0x80000);
    Add(m_ramp.c_str(), nullptr, m_upper.c_str());
    Add(m_ramp.c_str(), m_cloud.c_str(), nullptr);
    // Record 0 has no cloud and record 1 has one. A single layer takes a ramp plus its cloud if it
    // has one, and the upper texture is not counted. A pair takes 2 textures, or 4 as soon as
    // either layer has a cloud. The colour repeats one byte in all four channels: 0.7 gives 255 -
    // 178 = 77 = 0x4D, and 0.6 gives 255 - 153 = 102 = 0x66.
    const struct {
        std::vector<EnvSelection> selection;
        uint32_t textures;
        uint32_t colour;
    } cases[] = {
        {{{0, 1}}, 1, 0xFFFFFFFF},
        {{{1, 1}}, 2, 0xFFFFFFFF},
        {{{0, 0.7f}, {-1, 0.3f}}, 2, 0x4D4D4D4D},
        {{{1, 0.3f}, {0, 0.7f}}, 4, 0x4D4D4D4D},
        {{{-1, 0.6f}, {1, 0.4f}}, 4, 0x66666666},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.textures);
        m_env->sky.m_selectArray.Clear();
        // The fourth case lists the lighter layer first and still expects 0x4D, because w0 is the
        // heaviest weight after sorting.
        for (const EnvSelection &e : c.selection)
            EnvSkyAddWeight(&m_env->sky, e.index, e.weight);
        Update();
        const CEnvSky &sky = m_env->sky;
        EXPECT_EQ(sky.m_useShaders, 0u);
        EXPECT_EQ(sky.domeModels[1], nullptr);
        uint32_t textures = 0;
        EXPECT_EQ(FormOf(sky.domeModels[0], &textures), Form::Layers);
        EXPECT_EQ(textures, c.textures);
        EXPECT_EQ(SortOf(sky.domeModels[0]), 3u);
        EXPECT_EQ(IGrModelFromHandle(sky.domeModels[0])->m_submodel[0].color, c.colour);
    }
    EXPECT_EQ(255 - uint32_t(std::floor(255 * 0.7f)), 77u);
    // The upper dome is never drawn without shaders, even with an upper texture.
    EXPECT_EQ(Render().size(), 1u);
    EXPECT_EQ(Constant("skyBlendWeights0"), nullptr);
}

// With shaders: the embedded blocks, or program materials on devices that
// take program objects; two layers at 0.7 and 0.3 set the weight constants,
// one layer sets none.
TEST_F(EnvSkyTest, ShaderPathFormsAndBlendWeights) {
    Add(m_ramp.c_str(), m_cloud.c_str(), m_upper.c_str());
    for (const uint32_t caps : {SHADERS, SHADERS | OBJECTS}) {
        SCOPED_TRACE(caps);
        // Both resets matter on the second pass: the sky must be rebuilt under the new bits, and
        // the weights left by the first pass would defeat the check that one layer sets none.
        EnvSkyDestroy(&m_env->sky);
        IGrDeviceFromHandle(m_device)->m_shaderConstants.clear();
        Caps(caps);
        Select({{0, 1}});
        Update();
        const CEnvSky &sky = m_env->sky;
        ASSERT_EQ(sky.m_useShaders, 1u);
        ASSERT_NE(sky.domeModels[1], nullptr);
        const Form form = caps & OBJECTS ? Form::Program : Form::Data;
        uint32_t textures = 0;
        EXPECT_EQ(FormOf(sky.domeModels[0], &textures), form);
        EXPECT_EQ(textures, 2u);
        EXPECT_EQ(FormOf(sky.domeModels[1], &textures), form);
        EXPECT_EQ(textures, 1u);
        EXPECT_EQ(SortOf(sky.domeModels[0]), 3u);
        EXPECT_EQ(SortOf(sky.domeModels[1]), 7u);
        EXPECT_EQ(Constant("skyBlendWeights0"), nullptr);

        // The lighter layer is given first, yet 0.7 must end up in "skyBlendWeights0". As floats
        // 0.3 and 0.7 add up to exactly 1, so normalising leaves them unchanged and the exact
        // comparison holds.
        Select({{-1, 0.3f}, {0, 0.7f}});
        Update();
        EXPECT_EQ(FormOf(sky.domeModels[0], &textures), form);
        EXPECT_EQ(textures, 4u);
        EXPECT_EQ(FormOf(sky.domeModels[1], &textures), form);
        EXPECT_EQ(textures, 2u);
        const float *w0 = Constant("skyBlendWeights0"), *w1 = Constant("skyBlendWeights1");
        ASSERT_NE(w0, nullptr);
        ASSERT_NE(w1, nullptr);
        EXPECT_EQ(std::vector<float>(w0, w0 + 4), (std::vector<float>{0, 0, 0, 0.7f}));
        EXPECT_EQ(std::vector<float>(w1, w1 + 4), (std::vector<float>{0, 0, 0, 0.3f}));
        // The blend goes through the constants here, so the dome keeps full white instead of the
        // weight colour used without shaders.
        EXPECT_EQ(IGrModelFromHandle(sky.domeModels[0])->m_submodel[0].color, 0xFFFFFFFFu);
    }
}

// A device that refuses the program material gets the fixed-function one;
// one that lacks the shader bits gets no upper dome and no programs.
TEST_F(EnvSkyTest, RefusedProgramsFallBackToLayers) {
    Add(m_ramp.c_str(), m_cloud.c_str(), m_upper.c_str());
    Caps(SHADERS | OBJECTS);
    DdiRecSetFaults(DDI_REC_FAULT_REFUSE_FORMAT);
    Select({{0, 1}});
    Update();
    uint32_t textures = 0;
    EXPECT_EQ(FormOf(m_env->sky.domeModels[0], &textures), Form::Layers);
    EXPECT_EQ(textures, 2u);
    EXPECT_EQ(SortOf(m_env->sky.domeModels[0]), 3u);
    // Cleared before the loop, so that the layers found there come from the missing shader bits
    // and not from a refusal.
    DdiRecSetFaults(0);

    // Each value has one of the two SHADERS bits. OBJECTS is present as well, to show that it does
    // not bring programs on its own.
    for (const uint32_t caps : {0x800000u | OBJECTS, 0x8000u | OBJECTS}) {
        EnvSkyDestroy(&m_env->sky);
        Caps(caps);
        Select({{0, 1}});
        Update();
        EXPECT_EQ(m_env->sky.m_useShaders, 0u);
        EXPECT_EQ(m_env->sky.domeModels[1], nullptr);
        for (HGrMaterialProgram p : m_env->sky.layerPrograms)
            EXPECT_EQ(p, nullptr);
        EXPECT_EQ(FormOf(m_env->sky.domeModels[0]), Form::Layers);
    }
}

// The upper dome: only with an upper texture in the selection, scaled by
// 0.5 + 0.5 min(skyValue0, 0.95); the constants of the frame's sky group.
TEST_F(EnvSkyTest, RenderSetsTheConstantsAndScalesTheUpperDome) {
    Caps(SHADERS);
    EnvRecord *plain = Add(m_ramp.c_str(), nullptr, nullptr);
    Add(m_ramp.c_str(), nullptr, m_upper.c_str());
    (void)plain;
    Select({{0, 1}});
    Update();
    EXPECT_EQ(m_env->sky.hasUpperLayer, 0u);
    EXPECT_EQ(Render(), (std::vector<HGrModel>{m_env->sky.domeModels[0]}));

    Select({{1, 1}});
    Update();
    // The haze scale fits 1 / value2^2: 0.5 gives 4, 0.25 gives 16 and 2 gives 0.25, with 1e8
    // expected for 0. The 1 in the third row is held at 0.95, so its dome scale is 0.5 + 0.475 =
    // 0.975, the same as the row before.
    const struct {
        float value0, value1, value2;
        float scale, hazeScale;
    } cases[] = {{0.5f, 0.1f, 0, 0.75f, 1e8f}, {0.95f, 0, 0.5f, 0.975f, 4}, {1, -0.2f, 0.25f, 0.975f, 16},
                 {0, 0, 2, 0.5f, 0.25f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value0);
        // Written straight into applied, which Render reads; another Update would replace it with
        // m_result.
        m_env->applied.sky.skyValue0 = c.value0;
        m_env->applied.sky.skyValue1 = c.value1;
        m_env->applied.sky.skyValue2 = c.value2;
        const std::vector<HGrModel> models = Render();
        ASSERT_EQ(models.size(), 2u);
        EXPECT_EQ(models[1], m_env->sky.domeModels[1]);
        // Sending the point (1, 0, 0) through the model's matrix gives the scale as its x,
        // whatever way the matrix is stored.
        const GrMatrix *m = IGrModelGetWorldTransform(IGrModelFromHandle(models[1]), 0);
        float p[1][3] = {{1, 0, 0}};
        GrTransformLoad(GR_TRANSFORM_WORLD, m);
        GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, p);
        EXPECT_FLOAT_EQ(p[0][0], c.scale);
        const float *haze = Constant("skyHazeScale");
        ASSERT_NE(haze, nullptr);
        EXPECT_FLOAT_EQ(haze[0], c.hazeScale);
        EXPECT_FLOAT_EQ(haze[1], -c.value1);
        EXPECT_EQ(haze[2], 0.0f);
        EXPECT_FLOAT_EQ(Constant("skyCloudScroll2")[0], 0.25f);
        EXPECT_EQ(Constant("skyCloudScroll1")[0], 0.0f);
    }
}

// Scrolling uses the previous frame's speeds: phase / 2 pi, wrapped.
TEST_F(EnvSkyTest, ScrollPhasesAdvanceWithTheAppliedSpeeds) {
    Caps(SHADERS);
    Select({{-1, 1}});
    // The expected steps fit speed * seconds / 32: 4 pi over 4 seconds moves the first phase by pi
    // / 2, and 2 pi moves the second by pi / 4.
    m_env->applied.sky.cloudScrollU = 4 * std::numbers::pi_v<float>;
    m_env->applied.sky.cloudScrollV = 2 * std::numbers::pi_v<float>;
    // Called directly, because the Update helper would then copy m_result, whose speeds are zero,
    // over the ones set above.
    EnvSkyUpdate(&m_env->sky, 4, m_env, m_result);  // +pi/2 and +pi/4
    Render();
    EXPECT_NEAR(Constant("skyCloudScroll1")[0], 0.25f, 1e-6);
    // The second phase starts at pi / 2, so after the step it is 3 pi / 4, which is 0.375 of a
    // turn. The longer step below adds pi and gives 0.875, while the first phase makes a full turn
    // and wraps back to 0.25.
    EXPECT_NEAR(Constant("skyCloudScroll2")[0], 0.375f, 1e-6);
    EnvSkyUpdate(&m_env->sky, 16, m_env, m_result);  // +2 pi and +pi
    Render();
    EXPECT_NEAR(Constant("skyCloudScroll1")[0], 0.25f, 1e-5);
    EXPECT_NEAR(Constant("skyCloudScroll2")[0], 0.875f, 1e-5);

    // Without shaders, the phase moves texture transform 0 of the dome.
    EnvSkyDestroy(&m_env->sky);
    Caps(0);
    Select({{-1, 1}});
    // The expected 0.25 is a single step from zero: the phase of pi / 2 reached above must not
    // survive the destroyed sky, or the result would be 0.5.
    EnvSkyUpdate(&m_env->sky, 4, m_env, m_result);
    Render();
    uint32_t count = 0;
    const GrMatrix *matrices = nullptr;
    IGrModelGetTextureTransforms(IGrModelFromHandle(m_env->sky.domeModels[0]), &count, &matrices);
    ASSERT_GE(count, 1u);
    // The origin is moved only by a matrix's translation, so its x is the scroll offset itself.
    float p[1][3] = {{0, 0, 0}};
    GrTransformLoad(GR_TRANSFORM_WORLD, &matrices[0]);
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, p);
    EXPECT_NEAR(p[0][0], 0.25f, 1e-6);
}

// No sun without a texture or a size; a new sunAngle rebuilds it along the
// light's new direction.
TEST_F(EnvSkyTest, SunFollowsItsInputs) {
    Caps(0);
    Select({{-1, 1}});
    m_result.sky.texture = m_sun.c_str();
    m_result.sky.skyValue3 = 0;
    Update();
    EXPECT_EQ(m_env->sky.sunModel, nullptr);
    m_result.sky.skyValue3 = 0.1f;
    m_result.sky.texture = nullptr;
    Update();
    EXPECT_EQ(m_env->sky.sunModel, nullptr);

    // Corners 0 and 3 are opposite, so their midpoint is the centre of the quad. The model is
    // looked up on each call because a rebuild may replace it.
    auto centre = [&] {
        const GrGeosetData *d = IGrModelFromHandle(m_env->sky.sunModel)->m_submodel[0].geoset->m_data;
        std::vector<Vertex> v(4);
        std::memcpy(v.data(), d->vertices.Ptr(), sizeof(Vertex) * 4);
        return MathVec3{(v[0].x + v[3].x) / 2, (v[0].y + v[3].y) / 2, (v[0].z + v[3].z) / 2};
    };
    m_result.sky.texture = m_sun.c_str();
    Update();
    ASSERT_NE(m_env->sky.sunModel, nullptr);
    MathVec3 c = centre();
    // The sun stands against the light's direction, at minus 0.6 and minus 0.8 of the far
    // distance.
    EXPECT_NEAR(c.y, -0.6f * ENV_FAR_DISTANCE, 1);
    EXPECT_NEAR(c.z, -0.8f * ENV_FAR_DISTANCE, 1);
    const std::vector<HGrModel> models = Render();
    EXPECT_EQ(models.back(), m_env->sky.sunModel);

    // A new direction alone does not rebuild the quad, so the old centre is expected until
    // sunAngle changes below; that rebuild then picks up the direction set here.
    m_env->light.sunDirection = {0.6f, 0, 0.8f};
    Update();  // nothing of the sun changed
    EXPECT_NEAR(centre().y, -0.6f * ENV_FAR_DISTANCE, 1);
    m_result.sunAngle = 1;
    Update();
    c = centre();
    EXPECT_NEAR(c.x, -0.6f * ENV_FAR_DISTANCE, 1);
    EXPECT_NEAR(c.y, 0, 1);
}

// Ramp textures are cached once per name: with shaders from the file, else
// loaded at once as RGB565; a missing or unusable file stands in as the
// placeholder. The preload takes envGlobal's and the sky overrides' ramps.
TEST_F(EnvSkyTest, RampTexturesAreCachedOncePerName) {
    // 6 is not a power of two; the file loads but is expected to be logged as having unusable
    // dimensions.
    const std::u16string odd = WriteFile("odd.tga", GR_FORMAT_ARGB8888, Coord2u{6, 6}, 1, 0xFF000000);
    const std::u16string missing = Path("missing.tga");
    EnvSkyCacheTexture(&m_env->sky, m_ramp.c_str());  // before the first update: nothing cached
    EXPECT_EQ(m_env->sky.textureCache.Head(), nullptr);
    m_env->envGlobal.sky.layerTextures[0] = m_ramp.c_str();
    Add(odd.c_str(), nullptr, nullptr);
    EnvRecord *other = Add(missing.c_str(), nullptr, nullptr);
    other->flags = 0;  // does not override the sky: not preloaded
    Caps(0);
    Select({{-1, 1}});
    Update();
    CEnvSky &sky = m_env->sky;
    uint32_t entries = 0;
    for (EnvSkyTextureEntry *e = sky.textureCache.Head(); e; e = sky.textureCache.Next(e))
        ++entries;
    // The two are envGlobal's ramp and the odd one. The missing file is absent because its record
    // no longer has the sky flag.
    EXPECT_EQ(entries, 2u);
    THashKeyStr key;
    key.m_str = m_ramp.c_str();
    const EnvSkyTextureEntry *ramp = sky.textureCache.Find(key);
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->m_str, m_ramp.c_str());
    Coord2u dims{};
    DriverRead(GrTextureGetId(ramp->texture), 0, &dims);
    EXPECT_EQ(dims.x, 8u);
    // The file holds ARGB8888, so this format shows that the texture was converted while loading,
    // as the path without shaders requires.
    EXPECT_EQ(GrTextureDataFromHandle(ramp->texture)->GetFormat(), GR_FORMAT_RGB565);
    key.m_str = odd.c_str();
    // Compares the texture data behind the handles, so an entry may hold a handle of its own to
    // the placeholder.
    EXPECT_EQ(GrTextureDataFromHandle(sky.textureCache.Find(key)->texture),
              GrTextureDataFromHandle(sky.m_placeHolderTexture));
    EXPECT_GE(LogCount(u"unusable dimensions"), 1u);
    EnvSkyCacheTexture(&sky, missing.c_str());
    key.m_str = missing.c_str();
    EXPECT_EQ(GrTextureDataFromHandle(sky.textureCache.Find(key)->texture),
              GrTextureDataFromHandle(sky.m_placeHolderTexture));
    // The key still names the missing file. Caching that name again, or a null one, must leave
    // this very entry in place, which shows that a failed load is remembered and not repeated as a
    // new entry.
    const EnvSkyTextureEntry *again = sky.textureCache.Find(key);
    EnvSkyCacheTexture(&sky, missing.c_str());
    EnvSkyCacheTexture(&sky, nullptr);
    EXPECT_EQ(sky.textureCache.Find(key), again);
}

// The programs pass the device layer's checks and compute what the sky
// promises: the haze from the vertex's v, the scrolled cloud coordinates,
// and two layers mixed by w of "skyBlendWeights0".
TEST(EnvSkyPrograms, ParseAndComputeTheirConstants) {
    for (uint32_t p = 0; p < ENV_SKY_PIXEL_PROGRAMS; ++p) {
        const EnvSkyProgramInfo &info = EnvSkyPixelProgramInfo(p);
        DxBcProgram program;
        std::string error;
        EXPECT_TRUE(DxBcParse(info.tokens.data(), info.tokens.size(), &program, &error)) << p << ": " << error;
        // Tokens are 32-bit words, so the byte view must be four times as long as the token count.
        EXPECT_EQ(EnvSkyPixelProgramData(p).size(), info.tokens.size() * 4);
    }
    for (uint32_t p = 0; p < ENV_SKY_VERTEX_PROGRAMS; ++p) {
        const EnvSkyProgramInfo &info = EnvSkyVertexProgramInfo(p);
        DxBcProgram program;
        std::string error;
        // Stops the test on failure, since the program is run below; the pixel loop only parses
        // and can go on.
        ASSERT_TRUE(DxBcParse(info.tokens.data(), info.tokens.size(), &program, &error)) << p << ": " << error;
        EXPECT_STREQ(info.constants[ENV_SKY_VS_SCROLL], p == ENV_SKY_VS_UPPER ? "skyCloudScroll2" : "skyCloudScroll1");
        // haze = 1 - min(scale max(1 - v - offset, 0)^2, 1).
        const struct {
            float v, scale, offset, haze;
        } cases[] = {{1, 4, 0, 1}, {0.75f, 4, 0, 0.75f}, {0.5f, 4, 0, 0}, {0.75f, 1e8f, 0, 0}, {0.75f, 4, 0.25f, 1},
                     {0.5f, 16, 0.25f, 0}};
        for (const auto &c : cases) {
            DxBcVec k[7] = {};
            // The offset goes in negated, with the same sign Render uses for skyValue1. With v =
            // 0.75, scale 4 and offset 0 the haze is 1 - 4 * 0.25^2 = 0.75; an offset of 0.25
            // brings the difference to 0 and the haze to 1.
            k[ENV_SKY_VS_HAZE] = {{c.scale, -c.offset, 0, 0}};
            k[ENV_SKY_VS_SCROLL] = {{0.125f, 0, 0, 0}};
            // Builds an identity matrix over four registers, so the position must come out as it
            // went in.
            for (uint32_t r = 0; r < 4; ++r)
                k[ENV_SKY_VS_WVP + r].v[r] = 1;
            DxBcConstants constants = {k, 7, nullptr, 0, nullptr, 0};
            DxBcVertexIo io = {};
            io.input[0] = {{10, 20, 30, 1}};
            io.input[1] = {{0.5f, 0.5f, 0.5f, 1}};
            io.input[2] = {{0.25f, c.v, 0, 1}};
            DxBcRunVertex(program, constants, &io);
            EXPECT_FLOAT_EQ(io.position.v[0], 10);
            EXPECT_FLOAT_EQ(io.position.v[2], 30);
            EXPECT_FLOAT_EQ(io.color[0].v[0], 0.5f);
            EXPECT_NEAR(io.color[1].v[0], c.haze, 1e-6) << c.v << " " << c.scale << " " << c.offset;
            EXPECT_FLOAT_EQ(io.texCoord[0].v[0], 0.25f);
            // The scroll of 0.125 is added to u = 0.25 for the cloud coordinates only; the ramp's
            // set 0 keeps 0.25, and v passes through unchanged.
            EXPECT_FLOAT_EQ(io.texCoord[1].v[0], 0.375f);
            EXPECT_FLOAT_EQ(io.texCoord[1].v[1], c.v);
        }
    }
    // Two layers of plain ramps (clouds of alpha 0) mix by w0.
    const EnvSkyProgramInfo &two = EnvSkyPixelProgramInfo(ENV_SKY_PS_LAYER2);
    // Only the first weight is a constant of this program, so the second layer's share has to come
    // out as 1 - 0.7 = 0.3.
    ASSERT_EQ(two.constants.size(), 1u);
    EXPECT_STREQ(two.constants[0], "skyBlendWeights0");
    DxBcProgram program;
    ASSERT_TRUE(DxBcParse(two.tokens.data(), two.tokens.size(), &program, nullptr));
    const DxBcVec k[1] = {{{0, 0, 0, 0.7f}}};
    DxBcConstants constants = {k, 1, nullptr, 0, nullptr, 0};
    DxBcPixelIo io = {};
    io.color[0] = {{1, 1, 1, 1}};
    // Sampler 0 is a red ramp and sampler 2 a blue one; the others return white with alpha 0, so
    // the clouds add nothing. The mix is then 0.7 red and 0.3 blue.
    auto sample = [](void *, uint32_t sampler, const DxBcVec &) {
        return sampler == 0 ? DxBcVec{{1, 0, 0, 1}} : sampler == 2 ? DxBcVec{{0, 0, 1, 1}} : DxBcVec{{1, 1, 1, 0}};
    };
    DxBcRunPixel(program, constants, sample, nullptr, &io);
    EXPECT_FLOAT_EQ(io.output.v[0], 0.7f);
    EXPECT_FLOAT_EQ(io.output.v[2], 0.3f);
    EXPECT_FLOAT_EQ(io.output.v[3], 1);
}

}  // namespace
