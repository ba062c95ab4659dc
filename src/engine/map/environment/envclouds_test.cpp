/*
 * Checks the cloud layers on a test device by reading back what they leave in models, textures and
 * the log. Most tests use a fixture with a bare environment: records are added by hand, Select
 * plays one frame's weights through the update, and Render returns the models handed out for
 * drawing. Select has to run before Render, and at teardown the count of live textures must be
 * back where it began, so a leaked handle fails the test that caused it. The last test takes the
 * same path through a loaded environment's own update and render.
 */
#include "base/rtl/rtllog.h"
#include "engine/gr/grddirec.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/map/environment/env.h"
#include "engine/map/environment/envwater.h"
#include "engine/map/mapapi.h"
#include "engine/map/testsupport/envbuild.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/testsupport/trnshapetest.h"
#include "engine/map/testsupport/envcloudtest.h"
#include "engine/map/testsupport/envtest.h"
#include "engine/map/testsupport/maplogtest.h"
#include "engine/map/testsupport/mapquerytest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Twice the 28072 radius that the dome test expects. It is written out and not taken from
// ENV_CLOUD_RADIUS, so changing the radius makes these tests fail.
constexpr float SPAN = 56144.0f;

// Refuses the material validations whose bit (in request order) is set.
uint32_t s_refuseMask;
// Counts the buffers with a validation since the last reset, and so picks the bit of s_refuseMask
// that applies next.
uint32_t s_validations;

// Walks the command buffer to see whether it asks for a material validation. Each command starts
// with its size and type, 4 bytes each.
uint32_t RefusingDriver(uint32_t device, size_t bytes, const void *buffer) {
    bool validates = false;
    const auto *p = static_cast<const uint8_t *>(buffer);
    for (size_t at = 0; at + 8 <= bytes;) {
        uint32_t size, type;
        std::memcpy(&size, p + at, 4);
        std::memcpy(&type, p + at + 4, 4);
        validates |= type == DDI_CMD_VALIDATE_MATERIAL;
        // A size below 8 could not cover the header, and 0 would keep the loop in place for good.
        // The walk also ends at a draw batch.
        if (size < 8 || type == DDI_CMD_DRAW_BATCH)
            break;
        at += size;
    }
    // The recording driver gets the buffer in any case; a refusal changes just the returned code.
    const uint32_t result = DdiRecProc(device, bytes, buffer);
    // The counter moves only for validating buffers, because && skips the right side otherwise.
    // Mask 1 refuses the first request and mask 3 the first two.
    if (validates && (s_refuseMask >> s_validations++ & 1))
        return DDI_ERR_NOT_SUPPORTED;
    return result;
}

CIGrModel *Model(HGrModel model) {
    return IGrModelFromHandle(model);
}

// Colours are ARGB, so the top byte is the opacity that EnvCloudsRender worked out.
uint32_t ModelAlpha(HGrModel model) {
    return Model(model)->m_submodel[0].color >> 24;
}

// Tells the two materials apart: the one with the terrain cut-out has two textures, the plain one
// has one.
uint32_t TextureLayers(HGrModel model) {
    uint32_t count = 0;
    const uint32_t *ids = nullptr;
    GrTextureSetGetLayers(Model(model)->m_submodel[0].textureSetId, &count, &ids);
    return count;
}

// Slot 0 places the cloud texture and slot 1 the cut-out. A failed count check is reported but
// does not stop the function.
const GrMatrix &TextureTransform(HGrModel model, uint32_t slot) {
    uint32_t count = 0;
    const GrMatrix *matrices = nullptr;
    IGrModelGetTextureTransforms(Model(model), &count, &matrices);
    EXPECT_GT(count, slot);
    return matrices[slot];
}

class EnvCloudsTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_log = LogQueueCreate(0);
        // Other tests may keep textures cached: count only ours.
        m_liveTextures = GrTextureGetLiveCount();
        // Has to exist before Group is called, since each group borrows the file's path.
        m_cloudFile = std::make_unique<CEnvCloudTestFile>(0xFFFFFFFF);
        ASSERT_TRUE(m_cloudFile->Written());
        EnvCloudsInit(&m_env.clouds);
        // Set after EnvCloudsInit, which would clear it again.
        m_env.clouds.environment = &m_env;
        m_env.envGlobal.flags = ENV_GROUP_ALL;
        m_env.envGlobal.clouds = Group(2000);
        // These are globals, so values from an earlier test would otherwise carry over.
        s_refuseMask = 0;
        s_validations = 0;
    }
    void TearDown() override {
        // The layers go before the texture count is compared, as they hold the cloud and alpha
        // textures. A test that has already freed them loses nothing by this second call.
        EnvCloudsFree(&m_env.clouds);
        if (m_terrain)
            TerrainDestroy(m_terrain);
        // Drops the array of plain pointers; the records themselves belong to m_records.
        m_env.envArray.Free();
        m_cloudFile.reset();
        GrTextureUpdateFrame();
        EXPECT_EQ(GrTextureGetLiveCount(), m_liveTextures);
        EXPECT_EQ(GrTextureGetPendingFileCount(), 0u);
        LogQueueDestroy(m_log);
        GrDeviceTest::TearDown();
    }
    // The values in order are opacity, alphaBand, height, a tiling of 2, a scroll speed of 0.5 and
    // the texture path.
    EnvCloudGroup Group(float height, float opacity = 0.8f, float alphaBand = 0.25f) {
        return EnvCloudGroup{opacity, alphaBand, height, 2.0f, 0.5f, m_cloudFile->Path()};
    }
    int32_t AddRecord(const EnvCloudGroup &group, uint32_t flags = ENV_GROUP_CLOUDS) {
        // Each record is allocated on its own, so the pointers in envArray stay good when the
        // vector grows.
        m_records.push_back(std::make_unique<EnvRecord>());
        EnvRecord *r = m_records.back().get();
        r->flags = flags;
        r->clouds = group;
        // Taken before the record is added, so it equals the record's position in envArray: 0 for
        // the first.
        r->index = int32_t(m_env.envArray.Count());
        m_env.envArray.Add(r);
        return r->index;
    }
    // One frame's selection as the environment update hands it over.
    void Select(std::initializer_list<EnvSelection> entries, float seconds = 0, MathVec3 wind = {1, 0, 0}) {
        // The update leaves its trimmed entries behind, and new weights would be merged into them.
        m_env.clouds.selection.Clear();
        for (const EnvSelection &e : entries)
            EnvCloudsAddWeight(&m_env.clouds, e.index, e.weight);
        EnvCloudsUpdate(&m_env.clouds, seconds, wind);
    }
    // Copies the handles out of the list. They still belong to the layers, so callers neither
    // close them nor use them after a rebuild.
    std::vector<HGrModel> Render(const MathVec3 &camera) {
        TArray<HGrModel> list;
        EnvCloudsRender(&m_env.clouds, camera, &list);
        return std::vector<HGrModel>(list.Ptr(), list.Term());
    }
    std::vector<EnvSelection> Selection() const {
        const TArray<EnvSelection> &s = m_env.clouds.selection;
        return std::vector<EnvSelection>(s.Ptr(), s.Ptr() + s.Count());
    }
    // A terrain over rect whose heights (world z) come from height (null:
    // the default's).
    void MakeTerrain(const MapRect &rect, const std::function<float(float, float)> &height) {
        m_terrain = TerrainCreateDefault(rect, 0);
        // A failed ASSERT leaves just this helper; the calling test carries on.
        ASSERT_NE(m_terrain, nullptr);
        if (height)
            TrnTestShapeHeights(m_terrain, height);
    }

    CEnvironment m_env;
    std::unique_ptr<CEnvCloudTestFile> m_cloudFile;
    HLogQueue m_log = nullptr;
    uint32_t m_liveTextures = 0;
    // Owns what envArray points to. As a later member than m_env it is destroyed first, by which
    // time TearDown has emptied the array.
    std::vector<std::unique_ptr<EnvRecord>> m_records;
    CTerrain *m_terrain = nullptr;
};

TEST(EnvCloudsDome, DiscOfSevenRingsFadesToTheRim) {
    HGrGeoset dome = EnvCloudsBuildDome();
    ASSERT_NE(dome, nullptr);
    const GrGeosetData &data = *IGrGeosetFromHandle(dome)->m_data;
    // One centre vertex and seven rings of 24.
    ASSERT_EQ(data.vertexCount, 169u);
    // 24 triangles around the centre and 6 * 23 * 2 = 276 between the rings, three indices each.
    ASSERT_EQ(data.indices.Count(), 900u);
    EXPECT_EQ(data.vertexFvf, 0x109u);
    ASSERT_EQ(data.stride, 24u);
    // Mirrors CloudVertex, which is private to its own source file; the stride check above guards
    // the copy that follows.
    struct Vertex {
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    std::vector<Vertex> v(169);
    std::memcpy(v.data(), data.vertices.Ptr(), 169 * sizeof(Vertex));
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(v[0].u, 0.0f);
    // 255 * (1 - (r / 6)²), truncated: ring 1 gives 247.9 and so 247, ring 4 gives 141.7 and so
    // 141.
    const uint32_t alphas[7] = {255, 247, 226, 191, 141, 77, 0};
    for (uint32_t r = 0; r < 7; ++r) {
        for (uint32_t s = 0; s < 24; ++s) {
            const Vertex &p = v[1 + 24 * r + s];
            // Divided by 23 and not 24, so that step 23 completes the full turn and meets step 0.
            const double f = r / 6.0, a = 2 * std::numbers::pi * s / 23;
            SCOPED_TRACE(testing::Message() << "ring " << r << " step " << s);
            EXPECT_NEAR(p.x, 28072 * f * std::cos(a), 0.05);
            EXPECT_NEAR(p.y, 28072 * f * std::sin(a), 0.05);
            EXPECT_EQ(p.z, 0.0f);
            EXPECT_EQ(p.color, alphas[r] << 24 | 0xFFFFFFu);
            EXPECT_NEAR(p.u, 0.5 * f * std::cos(a), 1e-6);
            EXPECT_NEAR(p.v, 0.5 * f * std::sin(a), 1e-6);
        }
        // The seam vertex repeats the first of its ring.
        EXPECT_NEAR(v[24 + 24 * r].x, v[1 + 24 * r].x, 0.05);
        EXPECT_NEAR(v[24 + 24 * r].y, v[1 + 24 * r].y, 0.05);
    }
    // The index order is compared exactly, so reversing a triangle's winding fails the test as
    // well.
    std::vector<uint16_t> want;
    for (uint16_t i = 0; i < 23; ++i)
        want.insert(want.end(), {0, uint16_t(i + 1), uint16_t(i + 2)});
    want.insert(want.end(), {0, 24, 1});
    for (uint16_t k = 0; k < 6; ++k)
        for (uint16_t s = 0; s < 23; ++s) {
            // a and b lie on the inner ring, c and d straight outside them; both triangles share
            // the diagonal from a to d.
            const uint16_t a = 1 + 24 * k + s, b = a + 1, c = 1 + 24 * (k + 1) + s, d = c + 1;
            want.insert(want.end(), {a, d, b, a, c, d});
        }
    EXPECT_EQ(std::vector<uint16_t>(data.indices.Ptr(), data.indices.Term()), want);
    // EnvCloudsBuildDome hands over ownership, and here no layer takes the disc.
    HandleClose(HandleToRec(dome));
}

TEST_F(EnvCloudsTest, WeightsMergeByIndexAndScale) {
    // The two entries for index 3 add up to 1.25 in the place of the first. Scaling by 2 divides,
    // which leaves 0.625, and 0.125 for the global record.
    EnvCloudsAddWeight(&m_env.clouds, 3, 0.5f);
    EnvCloudsAddWeight(&m_env.clouds, -1, 0.25f);
    EnvCloudsAddWeight(&m_env.clouds, 3, 0.75f);
    EnvCloudsScaleWeights(&m_env.clouds, 2.0f);
    const std::vector<EnvSelection> s = Selection();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].index, 3);
    EXPECT_FLOAT_EQ(s[0].weight, 0.625f);
    EXPECT_EQ(s[1].index, -1);
    EXPECT_FLOAT_EQ(s[1].weight, 0.125f);
    EXPECT_EQ(m_env.clouds.selection.Chunk(), 32u);
}

TEST_F(EnvCloudsTest, GlobalAloneDrawsOneLayerAtFullWeight) {
    Select({{-1, 1.0f}});
    ASSERT_NE(m_env.clouds.layerModels[0], nullptr);
    EXPECT_EQ(m_env.clouds.layerModels[1], nullptr);
    // No alpha textures were built, so the plain material is used at once.
    EXPECT_EQ(m_env.clouds.layerUsesAlpha[0], 0u);
    EXPECT_NE(m_env.clouds.dome, nullptr);
    const HGrModel layer = m_env.clouds.layerModels[0];
    EXPECT_EQ(Model(layer)->m_category, 4u);
    EXPECT_EQ(TextureLayers(layer), 1u);
    // Far below the layer: full opacity times weight.
    const std::vector<HGrModel> drawn = Render({30000, -12000, 0});
    ASSERT_EQ(drawn, std::vector<HGrModel>{layer});
    // 2000 units from the layer is beyond the fade distance of 500, so the distance factor is held
    // at 1 and the alpha is 204.
    EXPECT_EQ(ModelAlpha(layer), uint32_t(0.8f * 255.0f));
    // Lifted to the layer's height; the texture tied to the world.
    EXPECT_FLOAT_EQ(IGrModelGetWorldTransform(Model(layer), 0)->m[2][3], -2000.0f);
    // Select ran with zero seconds, so the scroll is still 0 and the shift comes from the camera
    // alone. The tiling of 2 scales both parts: x gives 2 * 30000 / 56144, about 1.07.
    const GrMatrix &t = TextureTransform(layer, 0);
    EXPECT_FLOAT_EQ(t.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(t.m[1][1], 2.0f);
    EXPECT_FLOAT_EQ(t.m[2][2], 0.0f);
    EXPECT_FLOAT_EQ(t.m[0][3], 2.0f * (30000 / SPAN));
    EXPECT_FLOAT_EQ(t.m[1][3], 2.0f * (-12000 / SPAN));
}

TEST_F(EnvCloudsTest, TwoHeaviestOfThreeAreKeptAndRescaled) {
    const int32_t a = AddRecord(Group(1500)), b = AddRecord(Group(2500));
    // The global record is the lightest and drops out. The other two are divided by their sum of
    // 0.8, giving 0.625 and 0.375, heaviest first.
    Select({{a, 0.3f}, {-1, 0.2f}, {b, 0.5f}});
    const std::vector<EnvSelection> s = Selection();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].index, b);
    EXPECT_FLOAT_EQ(s[0].weight, 0.625f);
    EXPECT_EQ(s[1].index, a);
    EXPECT_FLOAT_EQ(s[1].weight, 0.375f);
    ASSERT_NE(m_env.clouds.layerModels[0], nullptr);
    ASSERT_NE(m_env.clouds.layerModels[1], nullptr);
    // A camera 5000 units below zero altitude is far from both layers, so no distance fade enters
    // the alphas: 127.5 and 76.5, cut to 127 and 76.
    const std::vector<HGrModel> drawn = Render({0, 0, 5000});
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(ModelAlpha(drawn[0]), uint32_t(0.8f * 0.625f * 255.0f));
    EXPECT_EQ(ModelAlpha(drawn[1]), uint32_t(0.8f * 0.375f * 255.0f));
    EXPECT_FLOAT_EQ(IGrModelGetWorldTransform(Model(drawn[0]), 0)->m[2][3], -2500.0f);
}

TEST_F(EnvCloudsTest, MaterialsAreRebuiltOnlyWhenTheOrderedSelectionChanges) {
    const int32_t a = AddRecord(Group(1500));
    Select({{-1, 1.0f}});
    // A different handle is proof of a rebuild, because the old model is closed only after the new
    // one exists and its memory cannot have been reused.
    const HGrModel global = m_env.clouds.layerModels[0];
    Select({{-1, 1.0f}});
    EXPECT_EQ(m_env.clouds.layerModels[0], global);
    // Entering a positioned environment: (index, -1), then (-1, index).
    Select({{a, 0.7f}, {-1, 0.3f}});
    const HGrModel entered[2] = {m_env.clouds.layerModels[0], m_env.clouds.layerModels[1]};
    EXPECT_NE(entered[0], global);
    ASSERT_NE(entered[1], nullptr);
    // New weights in the same order, so both models must survive.
    Select({{a, 0.6f}, {-1, 0.4f}});
    EXPECT_EQ(m_env.clouds.layerModels[0], entered[0]);
    EXPECT_EQ(m_env.clouds.layerModels[1], entered[1]);
    // The same two records, but the global one is now heavier. Layers are stored by rank, so the
    // swap has to rebuild them.
    Select({{a, 0.4f}, {-1, 0.6f}});
    EXPECT_NE(m_env.clouds.layerModels[0], entered[0]);
    EXPECT_EQ(Selection()[0].index, -1);
    // Invalidation forces a rebuild of the same selection.
    const HGrModel before = m_env.clouds.layerModels[0];
    EnvCloudsInvalidate(&m_env.clouds);
    // -2 is KEY_INVALID, written as a number because the constant is private to the clouds' source
    // file.
    EXPECT_EQ(m_env.clouds.selectionKey, -2);
    Select({{a, 0.4f}, {-1, 0.6f}});
    EXPECT_NE(m_env.clouds.layerModels[0], before);
    EXPECT_NE(m_env.clouds.selectionKey, -2);
}

TEST_F(EnvCloudsTest, KeysTellEveryOrderedPairApart) {
    // Forty records, so that the ids below can take both ends of the range as well as neighbours.
    for (int i = 0; i < 40; ++i)
        AddRecord(Group(1000 + float(i)));
    std::vector<int32_t> keys;
    // Six single selections and thirty ordered pairs give 36 keys. For instance 0 alone gives 1,
    // (0, -1) gives 1 | 1 << 15 = 32769 and (-1, 0) gives 2 << 15 = 65536.
    const int32_t ids[] = {-1, 0, 1, 2, 38, 39};
    for (int32_t x : ids) {
        Select({{x, 1.0f}});
        keys.push_back(m_env.clouds.selectionKey);
        for (int32_t y : ids) {
            if (y == x)
                continue;
            Select({{x, 0.6f}, {y, 0.4f}});
            keys.push_back(m_env.clouds.selectionKey);
        }
    }
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_NE(keys[i], keys[j]) << i << " " << j;
}

TEST_F(EnvCloudsTest, ScrollFollowsTheWindAtTheWeightedSpeed) {
    EnvCloudGroup slow = Group(1500);
    slow.scrollSpeed = 0.2f;
    const int32_t a = AddRecord(slow);
    m_env.envGlobal.clouds.scrollSpeed = 0.6f;
    // Weighted speed is 0.25 * 0.2 + 0.75 * 0.6 = 0.5, so two seconds move the scroll by 0.006 in
    // x and -0.008 in y. The heavier global record becomes the first layer.
    Select({{a, 0.25f}, {-1, 0.75f}}, 2.0f, {0.6f, -0.8f, 0});
    const float speed = 0.25f * 0.2f + 0.75f * 0.6f;
    EXPECT_FLOAT_EQ(m_env.clouds.scroll[0], speed * 2.0f * 0.6f * 0.01f);
    EXPECT_FLOAT_EQ(m_env.clouds.scroll[1], speed * 2.0f * -0.8f * 0.01f);
    const std::vector<HGrModel> drawn = Render({100, 200, 0});
    ASSERT_EQ(drawn.size(), 2u);
    const GrMatrix &t = TextureTransform(drawn[0], 0);
    // The scroll is added to the camera's share before tiling: 2 * (100 / 56144 + 0.006), about
    // 0.0156.
    EXPECT_FLOAT_EQ(t.m[0][3], 2.0f * (100 / SPAN + m_env.clouds.scroll[0]));
    EXPECT_FLOAT_EQ(t.m[1][3], 2.0f * (200 / SPAN + m_env.clouds.scroll[1]));
}

TEST_F(EnvCloudsTest, AlphaFadesNearTheLayerAndAFadedLayerHidesTheRest) {
    const int32_t a = AddRecord(Group(1000, 0.9f));
    // The record at 1000 is heavier and so comes first, which lets its fade decide whether the
    // global layer at 2000 is reached.
    Select({{a, 0.75f}, {-1, 0.25f}});
    struct Case {
        float cameraZ;
        uint32_t first;   // alpha of the record's layer; 0: nothing drawn
        size_t drawn;
    };
    // The layers are at -1000 and -2000 (z grows downwards).
    const Case cases[] = {
        {-1000, 0, 0},                                               // at the first layer's height
        {-750, uint32_t(0.25f * 0.9f * 0.75f * 255.0f), 2},          // 250 away: d = 0.5
        {-600, uint32_t(0.8f * 0.8f * 0.9f * 0.75f * 255.0f), 2},    // d = 0.8
        {-500, uint32_t(0.9f * 0.75f * 255.0f), 2},                   // 500 away: full
        {3000, uint32_t(0.9f * 0.75f * 255.0f), 2},
        {-999.9f, 0, 0},                                             // alpha byte 0
    };
    // Where two layers are expected, the one at 2000 is at least 1250 units away and does not
    // fade. At -600 the first gives 0.64 * 0.675 * 255 = 110. At -999.9 the squared distance
    // factor is about 4e-8, too little for a byte of 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cameraZ);
        const std::vector<HGrModel> drawn = Render({0, 0, c.cameraZ});
        ASSERT_EQ(drawn.size(), c.drawn);
        if (c.drawn) {
            EXPECT_EQ(ModelAlpha(drawn[0]), c.first);
        }
    }
    // The second layer at the camera's height stops only itself.
    const std::vector<HGrModel> drawn = Render({0, 0, -2000});
    // The first layer is 1000 units away and was already in the list when the second ended the
    // loop.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], m_env.clouds.layerModels[0]);
}

TEST_F(EnvCloudsTest, LayersWithoutTextureOrMaterialAreLeftOut) {
    EnvCloudGroup bare = Group(1500);
    // With no texture path the first layer gets no model, though it is the heavier one.
    bare.texture = nullptr;
    const int32_t a = AddRecord(bare);
    Select({{a, 0.6f}, {-1, 0.4f}});
    // The missing layer keeps its slot, so the global record still has index 1 in both the
    // selection and the models. Unlike a faded layer, it does not end the drawing.
    EXPECT_EQ(m_env.clouds.layerModels[0], nullptr);
    ASSERT_NE(m_env.clouds.layerModels[1], nullptr);
    const std::vector<HGrModel> drawn = Render({0, 0, 0});
    EXPECT_EQ(drawn, std::vector<HGrModel>{m_env.clouds.layerModels[1]});
}

TEST_F(EnvCloudsTest, RefusedMaterialsFallBackToTheSimplerOneOrToNone) {
    const uint32_t white = 0xFFFFFFFF;
    struct Case {
        const char *what;
        bool alphaTexture;
        // Bit 0 refuses the first validation of the case, bit 1 the second.
        uint32_t refuse;
        // One attempt if the first material is accepted; a refused alpha material leads to a
        // second attempt with the plain one.
        uint32_t validations;
        bool model;
        uint32_t usesAlpha;
        uint32_t layers;
    };
    const Case cases[] = {
        {"alpha accepted", true, 0, 1, true, 1, 2},
        {"alpha refused", true, 1, 2, true, 0, 1},
        {"both refused", true, 3, 2, false, 0, 0},
        {"no alpha texture", false, 0, 1, true, 0, 1},
        {"plain refused", false, 1, 1, false, 0, 0},
    };
    CMapTestCurrent current;  // the alpha texture's placement reads the map rectangle
    current.Install(MapRect{0, 0, 3072, 3072});
    GrDeviceSetDriverProc(RefusingDriver);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Put into its slot by hand, which needs no terrain. Its height must equal the global
        // record's 2000 exactly for the layer to find it.
        m_env.clouds.alphaTextures[0] = c.alphaTexture ? GrTextureCreateSolid(&white) : nullptr;
        m_env.clouds.alphaHeights[0] = 2000;
        s_refuseMask = c.refuse;
        // Counting starts again for each case, so that bit 0 of the mask means its first material.
        s_validations = 0;
        // The selection is the same in all cases, so without this the key would match and nothing
        // would be built.
        EnvCloudsInvalidate(&m_env.clouds);
        Select({{-1, 1.0f}});
        EXPECT_EQ(s_validations, c.validations);
        EXPECT_EQ(m_env.clouds.layerModels[0] != nullptr, c.model);
        EXPECT_EQ(m_env.clouds.layerUsesAlpha[0], c.usesAlpha);
        if (c.model) {
            EXPECT_EQ(TextureLayers(m_env.clouds.layerModels[0]), c.layers);
        }
        EXPECT_EQ(Render({0, 0, 0}).size(), c.model ? 1u : 0u);
        // Gives up the test's own reference. The next case stores a new handle in the slot without
        // closing what is there.
        HandleCloseSafe(HandleToRec(m_env.clouds.alphaTextures[0]));
        m_env.clouds.alphaTextures[0] = nullptr;
    }
    // The driver stays installed until replaced, so later tests would be refused materials too.
    GrDeviceSetDriverProc(nullptr);
}

TEST_F(EnvCloudsTest, AlphaTextureStaysFixedOnTheMap) {
    const MapRect rect{-3072, 1536, 6144, 7680};
    CMapTestCurrent current;
    current.Install(rect);
    const uint32_t white = 0xFFFFFFFF;
    // Slot 2 with the first two empty: the lookup by height must pass over empty slots and not
    // stop at them.
    m_env.clouds.alphaTextures[2] = GrTextureCreateSolid(&white);
    m_env.clouds.alphaHeights[2] = 2000;
    Select({{-1, 1.0f}});
    ASSERT_EQ(m_env.clouds.layerUsesAlpha[0], 1u);
    // 300 units in from x0 and 700 from y0, on a map of 9216 by 6144. The shift is then 300 /
    // 9216, about 0.033, and 1 - 700 / 6144, about 0.886.
    const MathVec3 camera{rect.x0 + 300, rect.y0 + 700, 0};
    ASSERT_EQ(Render(camera).size(), 1u);
    const GrMatrix &t = TextureTransform(m_env.clouds.layerModels[0], 1);
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    EXPECT_FLOAT_EQ(t.m[0][0], SPAN / w);
    EXPECT_FLOAT_EQ(t.m[1][1], -SPAN / h);
    EXPECT_FLOAT_EQ(t.m[0][3], 300 / w);
    EXPECT_FLOAT_EQ(t.m[1][3], 1 - 700 / h);
    // TearDown will free the layers once more, which the cleared handles allow.
    EnvCloudsFree(&m_env.clouds);
}

TEST_F(EnvCloudsTest, SixthCloudHeightIsLoggedOnceAndGetsNoTexture) {
    MakeTerrain(MapRect{0, 0, 960, 960}, nullptr);
    const uint32_t withTerrain = GrTextureGetLiveCount();  // the terrain keeps textures of its own
    m_env.envGlobal.clouds = Group(500);
    EnvCloudGroup noBand = Group(600, 0.8f, 0);
    EnvCloudGroup noTexture = Group(700);
    noTexture.texture = nullptr;
    AddRecord(Group(800), ENV_GROUP_FOG);  // does not override the clouds
    AddRecord(noBand);
    AddRecord(noTexture);
    // The global 500 holds slot 0, and 1000, 1100, 1200 and 1300 fill the rest while the second
    // 500 is matched. 1400 finds no slot and is logged; the last 1000 is still matched although
    // all slots are taken.
    for (float height : {1000.0f, 1100.0f, 500.0f, 1200.0f, 1300.0f, 1400.0f, 1000.0f})
        AddRecord(Group(height));
    // The result is dropped: lines logged while the terrain was made should not appear in the
    // comparison below.
    MapLogTestLines(m_log);
    // Any value other than -2 would do; it shows that building the textures resets the key.
    m_env.clouds.selectionKey = 7;
    EnvCloudsBuildAlphaTextures(&m_env.clouds, m_terrain);
    const float want[5] = {500, 1000, 1100, 1200, 1300};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_NE(m_env.clouds.alphaTextures[i], nullptr);
        EXPECT_EQ(m_env.clouds.alphaHeights[i], want[i]);
    }
    EXPECT_EQ(m_env.clouds.selectionKey, -2);
    // The leading 1 is the level given to LogMsgA.
    EXPECT_EQ(MapLogTestLines(m_log), std::vector<std::string>{"1 Maps can have a maximum of 5 cloud alpha textures."});
    // Made again from scratch, with the same result.
    EnvCloudsBuildAlphaTextures(&m_env.clouds, m_terrain);
    EXPECT_EQ(m_env.clouds.alphaHeights[4], 1300.0f);
    // Five more than before and not ten, so the second build closed the first build's textures.
    EXPECT_EQ(GrTextureGetLiveCount(), withTerrain + 5);
}

TEST_F(EnvCloudsTest, AlphaImageFollowsTheTerrainHeights) {
    // Altitude climbs eastwards by 12 per vertex and northwards by 3.
    const MapRect rect{-960, 480, 5184, 3552};  // 64 x 32 cells
    // Negated because z grows downwards. Rows are counted from the y1 edge, as in the image, and
    // the heights at the vertices are whole numbers, so the exact comparison of pixels below is
    // fair.
    MakeTerrain(rect, [&](float x, float y) { return -((x - rect.x0) / 96 * 12 + (rect.y1 - y) / 96 * -3 + 60); });
    uint32_t dims[2];
    ASSERT_TRUE(EnvCloudsGetAlphaImageDims(m_terrain, dims));
    EXPECT_EQ(dims[0], 64u);  // 65 samples -> 128 / 2
    EXPECT_EQ(dims[1], 32u);  // 33 -> 64 / 2
    // Gives a band of 320 that starts at 80. Sampled altitudes run from 60 - 31 * 3 = -33 to 60 +
    // 63 * 12 = 816, past both ends of it.
    const float height = 400, alphaBand = 0.4f;
    std::vector<uint32_t> pixels(dims[0] * dims[1]);
    EnvCloudsFillAlphaImage(height, alphaBand, m_terrain, dims, pixels.data());
    const float band = 2 * height * alphaBand, low = height - band;
    uint32_t full = 0, none = 0;
    for (uint32_t j = 0; j < dims[1]; ++j)
        for (uint32_t i = 0; i < dims[0]; ++i) {
            // Repeats the sampling rule of EnvCloudsFillAlphaImage with 65 by 33 vertices: pixel
            // 63 reads column 63 * 65 / 64 = 63, so the last vertex column is not used.
            const uint32_t cx = i * 65 / dims[0], cy = j * 33 / dims[1];
            const float altitude = float(cx) * 12 - float(cy) * 3 + 60;
            float alpha = 1;
            if (altitude > low) {
                const float t = (altitude - low) / band;
                alpha = t > 1 ? 0 : 1 - t;
            }
            const uint32_t want = uint32_t(alpha * 255) << 24 | 0xFFFFFFu;
            // Counted so that the comparison cannot pass on an image that is all cloud or all gap.
            full += want >> 24 == 255;
            none += want >> 24 == 0;
            ASSERT_EQ(pixels[j * dims[0] + i], want) << i << "," << j << " altitude " << altitude;
        }
    // Both ends of the fade occur: cloud kept over the low ground, cut where it rises to the layer.
    EXPECT_GT(full, 0u);
    EXPECT_GT(none, 0u);
}

TEST_F(EnvCloudsTest, AlphaTextureIsCompressedWithFullChain) {
    // West half far below the layer, east half at its height: full cloud and none.
    const MapRect rect{0, 0, 3072, 3072};
    MakeTerrain(rect, [](float x, float) { return x < 1536 ? 0.0f : -900.0f; });
    // The band is 2 * 900 * 0.1 = 180 and starts at 720: ground at 0 keeps the whole cloud, and
    // ground at 900 has t = 1 and loses it.
    const EnvCloudGroup group = Group(900, 0.8f, 0.1f);
    const HGrTexture texture = EnvCloudsBuildAlphaTexture(900, group, m_terrain);
    ASSERT_NE(texture, nullptr);
    void *bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{};
    GrTextureGetLevel(texture, 0, &bits, &format, &dims);
    EXPECT_EQ(format, GR_FORMAT_DXT5);
    // 3072 units are 32 cells with 33 vertices, rounded up to 64 and halved.
    EXPECT_EQ(dims.x, 32u);
    EXPECT_EQ(dims.y, 32u);
    uint32_t d[2], levels, flags;
    DdiTextureGetInfo(GrTextureGetId(texture), d, &levels, &flags);
    EXPECT_EQ(levels, GrImageCalcLevelCount(Coord2u{32, 32}));
    std::vector<uint32_t> px(32 * 32);
    // Reads level 0 back as plain ARGB, so the check covers the compression as well.
    DdiTextureBlt(GrTextureGetId(texture), px.data(), GR_FORMAT_ARGB8888, 32 * 4, 0);
    ASSERT_EQ(px.size(), 32u * 32u);
    // Columns 4 and 28 lie well inside their halves. The 4 x 4 blocks around them hold a single
    // alpha value, so the compression can return exactly 255 and 0.
    for (uint32_t j = 0; j < 32; ++j) {
        // Vertex column i * 33 / 32: west of column 16 (x 1536) is low ground.
        EXPECT_EQ(px[j * 32 + 4] >> 24, 255u) << j;
        EXPECT_EQ(px[j * 32 + 28] >> 24, 0u) << j;
    }
    // The test owns this texture; left open, it would fail the count in TearDown.
    GrTextureClose(texture);
    // No texture without a cloud texture; the smallest terrain (a map of one
    // cell gets 32) gives 32 x 32.
    EnvCloudGroup bare = group;
    bare.texture = nullptr;
    EXPECT_EQ(EnvCloudsBuildAlphaTexture(900, bare, m_terrain), nullptr);
    // MakeTerrain overwrites the pointer without destroying the terrain it holds.
    TerrainDestroy(m_terrain);
    MakeTerrain(MapRect{0, 0, 96, 96}, nullptr);
    uint32_t small[2];
    ASSERT_TRUE(EnvCloudsGetAlphaImageDims(m_terrain, small));
    EXPECT_EQ(small[0], 32u);
    EXPECT_EQ(small[1], 32u);
    const HGrTexture tiny = EnvCloudsBuildAlphaTexture(900, group, m_terrain);
    EXPECT_NE(tiny, nullptr);
    GrTextureClose(tiny);
}

// The layers through the environment's frame: a circle record overriding the
// clouds inside 1000 units of (3000, 3000), full weight inside 500.
using EnvCloudsFrameTest = EnvTest;

TEST_F(EnvCloudsFrameTest, EnteringACloudEnvironmentRebuildsTheLayers) {
    const CEnvCloudTestFile file(0xFFFFFFFF);
    ASSERT_TRUE(file.Written());
    CEnvironment *env = Load([&](CEnvironment *e) {
        e->envGlobal.clouds = EnvCloudGroup{0.8f, 0, 2000, 1, 0.5f, file.Path()};
        // Only the height is set apart from the global clouds, so the two layers can be told apart
        // by record.
        EnvTestAddCircle(e, {3000, 3000}, 500, 1000, ENV_GROUP_CLOUDS)->clouds.height = 3000;
        return true;
    });
    ASSERT_NE(env, nullptr);
    CMapWater *water = WaterCreateDefault();
    struct Step {
        float x;
        std::vector<int32_t> indices;
        // Whether the models must differ from those of the step before.
        bool rebuilt;
    };
    // Weights (1000² - d²) / (1000² - 500²): 0.85 at 600 units, 0.48 at 800.
    const Step steps[] = {
        {100, {-1}, true}, {200, {-1}, false}, {3600, {0, -1}, true}, {3800, {-1, 0}, true},
        {3810, {-1, 0}, false}, {3000, {0}, true}, {100, {-1}, true},
    };
    // Null at first, so the very first step counts as a rebuild.
    HGrModel before[2] = {};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.x);
        // At x = 3600 the circle weighs 0.85 and leads. At 3800 it has 0.48 against 0.52, so the
        // order flips, and at 3810 with 0.46 it stays flipped and nothing is rebuilt. At 3000 it
        // has full weight and stands alone.
        EnvUpdate(env, water, 0.1f, {step.x, 3000, -50}, {0, 1, 0});
        std::vector<int32_t> indices;
        for (uint32_t i = 0; i < env->clouds.selection.Count(); ++i)
            indices.push_back(env->clouds.selection[i].index);
        EXPECT_EQ(indices, step.indices);
        const HGrModel *now = env->clouds.layerModels;
        // Comparing handles is enough, since old models outlive the making of the new ones. Either
        // slot may change, and the second becomes null when one record is left.
        EXPECT_EQ(now[0] != before[0] || now[1] != before[1], step.rebuilt);
        before[0] = now[0];
        before[1] = now[1];
        TArray<HGrModel> list;
        // The camera is at altitude 0, far below both heights, so no layer fades out. Even the
        // lightest, with weight 0.15 at x = 3600, keeps an alpha above 0.
        EnvRender(env, {step.x, 3000, 0}, &list);
        // Searches for each model and does not compare whole lists, as the environment may add
        // models of its own.
        for (uint32_t i = 0; i < indices.size(); ++i)
            EXPECT_NE(std::find(list.Ptr(), list.Term(), now[i]), list.Term()) << i;
    }
    EnvDestroy(env);
    WaterDestroy(water);
}

}  // namespace
