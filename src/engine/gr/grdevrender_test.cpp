#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestmat.h"
#include "engine/gr/testsupport/grgeobuild.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t LIT = 0x80000;
constexpr uint32_t HALF_COLOR = 0x2000;

struct Sub {
    uint32_t shader;
    uint32_t textureSet;
    uint32_t sortOrder;
    float depth;
    uint32_t shaderFlags = 0;
    bool normals = false;
    uint32_t visible = 1;
};

class GrRenderTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        GrLightSystemReset();
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.5f, 1024, 1, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        // Depth of a bound at z = 0 (the near plane lies in front of the eye).
        GrBound probe{{0, 0, 0}, 1, {0.5f, 0.5f, 0.5f}};
        float depth = 0;
        GrBoundCullFrustum(&probe, GrFrustumGetCurrent(), &depth);
        m_nearOffset = -depth;
    }
    void TearDown() override {
        for (HGrModel m : m_models)
            HandleClose(HandleToRec(m));
        for (HandleRec *h : m_lights)
            HandleClose(h);
        for (HandleRec *h : m_owned)
            HandleClose(h);
        GrDeviceTest::TearDown();
        GrLightSystemReset();
    }

    // A one-submodel model drawn with its own material at a given depth.
    HGrModel Model(const Sub &s, uint32_t materialFlags = 0, uint32_t color = 0xFFFFFFFF) {
        GrTestMesh mesh(GR_FVF_POSITION | (s.normals ? GR_FVF_NORMAL : 0));
        mesh.Triangle(mesh.AddPoint(0, 0, 0), mesh.AddPoint(1, 0, 0), mesh.AddPoint(0, 1, 0));
        HGrGeoset geoset = GrGeosetCreate(mesh.VertexCount(), mesh.fvf, mesh.vertices.data(), mesh.IndexCount(),
                                          mesh.indices.data(), 0);
        HGrMaterial material =
            GrTestMaterialCreate({s.shader, s.shaderFlags, s.textureSet, materialFlags, s.sortOrder}, 1, 1);
        m_owned.push_back(HandleToRec(geoset));
        m_owned.push_back(HandleToRec(material));
        HandleRec *geometry = HandleToRec(geoset);
        HGrModel model = GrModelCreate(1, &geometry, &material, &s.visible, &color);
        GrModelSetFrustum(model);
        // The view looks along +z: the queue measures the depth from the
        // frustum. A negative depth puts the model just nearer than the near
        // plane, where it still touches the frustum.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[2][3] = (s.depth >= 0 ? s.depth : -0.3f) + m_nearOffset;
        GrModelSetTransform(model, 0);
        // The pass reads the draw state the submodel copied from its
        // material; set it as each case needs.
        GrSubmodel &sub = IGrModelFromHandle(model)->m_submodel[0];
        sub.shaderId = s.shader;
        sub.shaderFlags = s.shaderFlags;
        sub.textureSetId = s.textureSet;
        sub.materialFlags = materialFlags;
        sub.sortOrder = s.sortOrder;
        m_models.push_back(model);
        return model;
    }

    void Render(const std::vector<Sub> &subs, uint32_t passFlags = 0) {
        std::vector<HGrModel> models;
        for (const Sub &s : subs)
            models.push_back(Model(s));
        DdiRecClearLog();
        GrDeviceRenderModels(nullptr, uint32_t(models.size()), models.data(), passFlags);
        GrDeviceFlush(nullptr);
    }

    // The drawing requests as text: "B" batch, "S<shader>", "T<texture set>",
    // "G<sequence>" geoset draw, "L<n>" n lights in a row.
    static std::string Summary() {
        std::string out;
        uint32_t lights = 0;
        for (const DdiRecRequest &req : DdiRecGetLog()) {
            if (req.type == DDI_CMD_SET_LIGHT) {
                ++lights;
                continue;
            }
            if (lights)
                out += " L" + std::to_string(lights);
            lights = 0;
            switch (req.type) {
            case DDI_CMD_DRAW_BATCH:
                out += " B";
                break;
            case DDI_CMD_SET_SHADER:
                out += " S" + std::to_string(req.Word(8));
                break;
            case DDI_CMD_SET_TEXTURE_SET:
                out += " T" + std::to_string(req.Word(8));
                break;
            case DDI_CMD_DRAW_GEOSET:
                out += " G" + std::to_string(req.Word(32));
                break;
            default:
                break;
            }
        }
        return out.empty() ? out : out.substr(1);
    }

    static std::vector<const DdiRecRequest *> Requests(uint32_t type) {
        std::vector<const DdiRecRequest *> out;
        for (const DdiRecRequest &req : DdiRecGetLog())
            if (req.type == type)
                out.push_back(&req);
        return out;
    }

    std::vector<HGrModel> m_models;
    std::vector<HandleRec *> m_owned;
    std::vector<HandleRec *> m_lights;
    float m_nearOffset = 0;
};

TEST_F(GrRenderTest, WholeFrameCarriesTheDrawRecordsOfItsModels) {
    HGrModel a = Model({5, 2, 12, 3.0f}, HALF_COLOR, 0xFF8040C1);
    HGrModel b = Model({5, 2, 12, 3.0f});
    const float constant[4] = {1, 2, 3, 4};
    GrModelSetSubmodelConstant(a, 0, 7, constant);
    const uint32_t black = 0xFF000000;
    HGrModel models[2] = {a, b};
    GrDeviceClear(nullptr, DDI_CLEAR_COLOR, &black);
    GrDeviceRenderModels(nullptr, 2, models, 0);
    EXPECT_EQ(IGrModelFromHandle(a)->m_renderRefCount, 1u);  // pinned until the driver has the frame
    GrDeviceEndFrame(nullptr);

    EXPECT_EQ(LoggedTypes(), (std::vector<uint32_t>{DDI_CMD_UPDATE_STATE, DDI_CMD_CLEAR, DDI_CMD_DRAW_BATCH,
                                                    DDI_CMD_SET_SHADER, DDI_CMD_SET_TEXTURE_SET, DDI_CMD_DRAW_GEOSET,
                                                    DDI_CMD_DRAW_GEOSET, DDI_CMD_PERF_GRAPH, DDI_CMD_END_FRAME}));
    EXPECT_EQ(DdiRecGetMalformedCount(), 0u);
    const DdiRecRequest &header = *Requests(DDI_CMD_DRAW_BATCH)[0];
    EXPECT_EQ(header.Word(8), GrLightGetAmbient());
    // The byte count covers the header and every sub-request.
    EXPECT_EQ(header.Word(12), sizeof(DdiCmdDrawBatch) + sizeof(DdiCmdSetShader) + sizeof(DdiCmdSetTextureSet) +
                                   2 * DdiAlign(sizeof(DdiCmdDraw)));

    const CIGrModel *ma = IGrModelFromHandle(a);
    const DdiRecRequest *draw = nullptr;
    for (const DdiRecRequest *req : Requests(DDI_CMD_DRAW_GEOSET))
        if (req->Word(8) == ma->m_id)
            draw = req;
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->Word(12), 0u);
    EXPECT_EQ(draw->Word(16), uint32_t(ma->m_submodel[0].geosetId));
    EXPECT_EQ(draw->Word(20), GrFrustumGetId(ma->m_frustum));
    EXPECT_EQ(draw->Word(24), HALF_COLOR);
    EXPECT_EQ(draw->Word(28), 0x7F402060u);  // halved per channel, no carry between channels
    EXPECT_EQ(draw->Word(32), 1u);
    EXPECT_EQ(draw->Word(36), 0u);  // not lit
    const void *constants;
    std::memcpy(&constants, draw->bytes.data() + offsetof(DdiCmdDraw, constants), sizeof(constants));
    EXPECT_EQ(constants, ma->m_submodel[0].constants.data());
    EXPECT_EQ(draw->Word(offsetof(DdiCmdDraw, constantCount)), 1u);

    EXPECT_EQ(ma->m_renderRefCount, 0u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_RENDER_PASSES, 4), 1u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_MODELS, 4), 2u);
}

struct SortCase {
    const char *name;
    std::vector<Sub> subs;
    const char *want;
};

TEST_F(GrRenderTest, SortGroupsOrderDrawsAndNumberTheirSequences) {
    const SortCase cases[] = {
        {"by state: one shader request per run", {{5, 4, 12, 9}, {5, 2, 12, 1}, {3, 7, 12, 5}}, "B S3 T7 G1 S5 T2 G1 T4 G1"},
        {"same state twice", {{5, 2, 13, 1}, {5, 2, 13, 8}}, "B S5 T2 G1 G1"},
        {"back to front: a sequence per draw", {{1, 1, 4, 1}, {2, 1, 4, 9}, {3, 1, 4, 5}}, "B S2 T1 G1 S3 G2 S1 G3"},
        // Shader 1's nearest depth (2) beats shader 2's (3), though the
        // first model (depth 4) is further than the second (depth 3).
        {"front to back by state", {{1, 1, 1, 4}, {2, 2, 1, 3}, {1, 3, 1, 2}}, "B S1 T3 G1 T1 G1 S2 T2 G1"},
        {"groups ascending", {{1, 1, 12, 0}, {2, 1, 1, 0}, {3, 1, 4, 1}, {3, 1, 4, 2}}, "B S2 T1 G1 S3 G2 G3 S1 G4"},
        {"nothing visible writes no batch", {{1, 1, 12, 0, 0, false, 0}}, ""},
    };
    for (const SortCase &c : cases) {
        Render(c.subs);
        EXPECT_EQ(Summary(), c.want) << c.name;
    }
}

TEST_F(GrRenderTest, LightSlotsRunningOutCutTheBatch) {
    // Two exclusive zones of 20 directional lights and one of 40.
    const uint32_t white = 0xFFFFFFFF;
    HGrLightZone zones[3];
    const int counts[3] = {20, 20, 40};
    for (int z = 0; z < 3; ++z) {
        zones[z] = GrLightZoneCreate(GR_LIGHTZONE_EXCLUSIVE);
        m_owned.push_back(HandleToRec(zones[z]));
        for (int i = 0; i < counts[z]; ++i)
            m_lights.push_back(HandleToRec(GrLightCreateInZone(zones[z], GR_LIGHT_DIRECTIONAL, &white, 1.0f)));
    }
    auto draw = [&](std::vector<std::pair<Sub, int>> list) {
        std::vector<HGrModel> models;
        for (auto &[sub, zone] : list) {
            models.push_back(Model(sub));
            GrModelArraySetLightZone(1, &models.back(), zones[zone]);
        }
        DdiRecClearLog();
        GrDeviceRenderModels(nullptr, uint32_t(models.size()), models.data(), 0);
        GrDeviceFlush(nullptr);
    };
    // Texture sets fix the order: A (zone 0), C (zone 0), N, then B (zone 1).
    const Sub a{1, 1, 12, 0, LIT, true}, c{1, 2, 12, 0, LIT, true}, b{1, 3, 12, 0, LIT, true};
    const Sub noNormals{1, 2, 12, 0, LIT, false};
    draw({{a, 0}, {b, 1}, {c, 0}, {noNormals, 0}});
    // A and C share their 20 slots; B's 20 more do not fit, so B opens a
    // batch, which sends its own shader and texture set. The 12 of B's lights
    // that found a slot before the cut keep it: only 8 are sent again.
    EXPECT_EQ(Summary(), "L32 B S1 T1 G1 T2 G1 G1 L8 B S1 T3 G1");
    std::vector<int> bits;
    for (const DdiRecRequest *req : Requests(DDI_CMD_DRAW_GEOSET))
        bits.push_back(std::popcount(req->Word(36)));
    std::sort(bits.begin(), bits.end());
    EXPECT_EQ(bits, (std::vector<int>{0, 20, 20, 20}));

    // A first submodel wanting more than there is keeps its batch with 32.
    draw({{a, 2}});
    EXPECT_EQ(Summary(), "L32 B S1 T1 G1");
}

TEST_F(GrRenderTest, NearestDepthsAndPassSplit) {
    auto textureSetDepths = [] {
        std::vector<std::pair<uint32_t, float>> out;
        for (const DdiRecRequest *req : Requests(DDI_CMD_SET_TEXTURE_SET))
            out.emplace_back(req->Word(8), req->Float(12));
        return out;
    };
    using Depths = std::vector<std::pair<uint32_t, float>>;
    Render({{1, 1, 12, 5}, {1, 1, 12, 3}, {1, 2, 12, -4}});
    // A negative depth counts as 0.
    EXPECT_EQ(textureSetDepths(), (Depths{{1, 3.0f}, {2, 0.0f}}));
    // Kept depths: texture set 1 keeps 3 though it is now at 7; a texture set
    // never seen gets 0.
    Render({{1, 1, 12, 7}, {1, 9, 12, 6}}, GR_PASS_KEEP_DEPTHS);
    EXPECT_EQ(textureSetDepths(), (Depths{{1, 3.0f}, {9, 0.0f}}));

    const std::vector<Sub> both = {{1, 1, 16, 1}, {2, 1, 12, 1}};
    Render(both);
    EXPECT_EQ(Summary(), "B S2 T1 G1");
    Render(both, GR_PASS_LAST_GROUP);
    EXPECT_EQ(Summary(), "B S1 T1 G1");
}

TEST_F(GrRenderTest, ModelsOutsideTheFrustumAreNotDrawnModelsOnItsEdgeAre) {
    const float z = 100 + m_nearOffset;
    const float edge = z * std::tan(0.75f) - 0.5f;  // bound centre (0.5, 0.5) on the right side plane
    struct Case {
        float x, z;
        size_t draws;
    } cases[] = {{0, z, 1}, {edge, z, 1}, {-edge - 1, z, 1}, {edge + 5, z, 0}, {0, -50, 0}, {0, 2000, 0}};
    for (const Case &c : cases) {
        HGrModel model = Model({1, 1, 12, 0});
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[0][3] = c.x;
        GrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[2][3] = c.z;
        GrModelSetTransform(model, 0);
        DdiRecClearLog();
        GrDeviceRenderModels(nullptr, 1, &model, 0);
        // Culled or not, the model stays pinned until the flush.
        EXPECT_EQ(IGrModelFromHandle(model)->m_renderRefCount, 1u);
        GrDeviceFlush(nullptr);
        EXPECT_EQ(IGrModelFromHandle(model)->m_renderRefCount, 0u);
        EXPECT_EQ(Requests(DDI_CMD_DRAW_GEOSET).size(), c.draws) << c.x << "," << c.z;
    }
}

}  // namespace
