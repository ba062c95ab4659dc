#include "engine/map/terrain/trnint.h"

#include "engine/gr/grddirec.h"
#include "engine/gr/grdevint.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/testsupport/grtestdev.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t CAPS_PROGRAMS = 0x8000 | 0x400000 | 0x800000;
constexpr uint32_t CAPS_HAND = CAPS_PROGRAMS | 0x200;
constexpr uint32_t SHADER_PROGRAMS = 0x10000000;

enum Kind { NONE, BLOCK, ONE_PROGRAM, TWO_PROGRAMS, LAYERS };

Kind KindOf(HGrMaterial m) {
    if (!m)
        return NONE;
    GrMaterialDrawInfo info{};
    GrMaterialGetDrawInfo(IGrMaterialFromHandle(m), &info);
    if (DdiShaderIsFile(info.shaderId))
        return BLOCK;
    if (!(info.shaderFlags & SHADER_PROGRAMS))
        return LAYERS;
    // The shine adds a pass of its own textures: 4 or 2 are the one pass
    // of a full or low-detail chunk.
    uint32_t count = 0;
    const uint32_t *ids = nullptr;
    GrTextureSetGetLayers(info.textureSetId, &count, &ids);
    return count == 4 || count == 2 ? ONE_PROGRAM : TWO_PROGRAMS;
}

class TrnTexMatTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        m_terrain = TerrainCreateDefault({0, 0, 3 * TRN_CHUNK_UNITS, 3 * TRN_CHUNK_UNITS}, 0);
        ASSERT_NE(m_terrain, nullptr);
        m_terrain->update.radius = 1;
        TerrainUpdate(m_terrain, {1.5f * TRN_CHUNK_UNITS, 1.5f * TRN_CHUNK_UNITS, -2000}, {0, 1, 0}, 1);
        for (int i = 0; i < 10000 && (m_terrain->tasks.total || m_terrain->update.installList.Count()); ++i)
            TrnUpdatePass(m_terrain, 0);
        m_chunk = TrnChunkMgrGet(&m_terrain->chunks, 1, 1);
        ASSERT_NE(m_chunk, nullptr);
        m_task.coord[0] = 1;
        m_task.coord[1] = 1;
    }
    void TearDown() override {
        TerrainDestroy(m_terrain);
        GrDeviceTest::TearDown();
    }
    void SetCaps(uint32_t caps) {
        for (uint32_t mode = 0; mode < GR_MODES; ++mode)
            GrDeviceSetModeMetric(m_device, mode, GR_METRIC_CAPS, caps);
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS), caps);
    }
    // The chunk's new material after a full (near) or low material phase.
    Kind Build(bool full) {
        int32_t budget = 5000;
        m_chunk->textureLevel = 0;
        const uint32_t built = full ? TrnTexBuildFullMaterial(m_terrain, &m_task, &budget)
                                    : TrnTexBuildLowMaterial(m_terrain, &m_task, &budget);
        EXPECT_EQ(built, 1u);
        return KindOf(m_chunk->pendingMaterial);
    }
    uint32_t Textures() const {
        GrMaterialDrawInfo info{};
        GrMaterialGetDrawInfo(IGrMaterialFromHandle(m_chunk->pendingMaterial), &info);
        uint32_t count = 0;
        const uint32_t *ids = nullptr;
        GrTextureSetGetLayers(info.textureSetId, &count, &ids);
        return count;
    }
    uint32_t Validations() const {
        uint32_t n = 0;
        for (const DdiRecRequest &r : DdiRecGetLog())
            n += r.type == DDI_CMD_VALIDATE_MATERIAL;
        return n;
    }
    void Shiny(float strength, float height) {
        TrnTexSetShininess(m_terrain, nullptr, strength, 100, 1, height);
    }

    CTerrain *m_terrain = nullptr;
    TrnChunk *m_chunk = nullptr;
    TrnTextureTask m_task{};
};

// Without bit 0x200 every plain and shiny material is an embedded block;
// modes 1 and 3 are layer materials of the terrain's own.
TEST_F(TrnTexMatTest, DisplayModesChooseBlocksOrLayers) {
    SetCaps(CAPS_PROGRAMS);
    const uint32_t green = 0xFF00FF00;
    HGrTexture overlay = GrTextureCreateSolid(&green);
    TrnTexSetOverlay(m_terrain, overlay);
    GrTextureClose(overlay);
    const struct {
        uint32_t mode;
        Kind kind;
    } cases[] = {{0, BLOCK}, {1, LAYERS}, {2, BLOCK}, {3, LAYERS}, {4, BLOCK}};
    for (const auto &c : cases) {
        m_terrain->tex.m_displayMode = c.mode;
        EXPECT_EQ(Build(true), c.kind) << c.mode;
        EXPECT_EQ(Build(false), c.kind) << c.mode;
    }
    // Mode 2 shows the highlight where the ground shines.
    Shiny(1, 1000);
    m_terrain->tex.m_displayMode = 2;
    EXPECT_EQ(Build(true), LAYERS);
    EXPECT_EQ(Build(false), LAYERS);
    EXPECT_EQ(Validations(), 0u);
}

// The chunk's largest z is 0 on flat ground: altitude 0.
TEST_F(TrnTexMatTest, ShininessAppliesAtOrBelowTheShinyHeight) {
    SetCaps(CAPS_HAND);
    m_terrain->tex.quality = 2;
    struct Case {
        float strength, height, largestZ;
        Kind kind;
    } const cases[] = {
        {0, 1000, 0, ONE_PROGRAM},       // strength 0 turns it off
        {1, 99, -100, ONE_PROGRAM},      // lowest point at altitude 100
        {1, 100, -100, TWO_PROGRAMS},    // ... no higher than the height
        {0.5f, 0, 0, TWO_PROGRAMS},
    };
    for (const Case &c : cases) {
        Shiny(c.strength, c.height);
        m_chunk->zRange[0] = c.largestZ;
        EXPECT_EQ(Build(true), c.kind) << c.strength << " " << c.height;
    }
    // Without vertex programs the shine falls back to the plain look.
    SetCaps(CAPS_HAND & ~0x800000u);
    EXPECT_EQ(Build(true), ONE_PROGRAM);
}

// Bit 0x200: the hand-built programs, each program state validated once; a
// rejected state falls through to the next look for good.
TEST_F(TrnTexMatTest, HandBuiltPathValidatesEachProgramStateOnce) {
    SetCaps(CAPS_HAND);
    TrnTex &tex = m_terrain->tex;
    EXPECT_EQ(Build(true), ONE_PROGRAM);
    EXPECT_EQ(tex.programState[0], 2u);
    EXPECT_EQ(Validations(), 1u);
    EXPECT_EQ(Build(true), ONE_PROGRAM);
    EXPECT_EQ(Build(false), ONE_PROGRAM);
    EXPECT_EQ(tex.programState[2], 2u);
    EXPECT_EQ(Validations(), 2u);

    // A device that turns materials down: the four fixed stages are tried
    // once too, then the three layers are what is left.
    tex.programState[0] = tex.programState[2] = 1;
    DdiRecClearLog();
    DdiRecSetFaults(DDI_REC_FAULT_REFUSE_FORMAT);
    EXPECT_EQ(Build(true), LAYERS);
    EXPECT_EQ(Build(false), LAYERS);
    DdiRecSetFaults(0);
    EXPECT_EQ(tex.programState[0], 0u);
    EXPECT_EQ(tex.programState[1], 0u);
    EXPECT_EQ(tex.programState[2], 0u);
    EXPECT_EQ(Validations(), 3u);
    DdiRecClearLog();
    EXPECT_EQ(Build(true), LAYERS);
    EXPECT_EQ(Build(false), LAYERS);
    EXPECT_EQ(Validations(), 0u);
    // Without pixel programs only the fixed paths are left.
    tex.programState[1] = 1;
    SetCaps(0x200);
    EXPECT_EQ(Build(false), LAYERS);
}

// From quality 3 the bumped shine comes first and makes the solid shiny
// texture when no file gave one.
TEST_F(TrnTexMatTest, BumpedShineMakesTheShinyTextureOnFirstNeed) {
    SetCaps(CAPS_HAND);
    TrnTex &tex = m_terrain->tex;
    Shiny(1, 100);
    tex.quality = 2;
    EXPECT_EQ(Build(true), TWO_PROGRAMS);
    EXPECT_EQ(tex.shinyTexture, nullptr);
    tex.quality = 3;
    EXPECT_EQ(Build(true), TWO_PROGRAMS);
    ASSERT_NE(tex.shinyTexture, nullptr);
    const HGrTexture made = tex.shinyTexture;
    EXPECT_EQ(Build(false), TWO_PROGRAMS);
    EXPECT_EQ(tex.shinyTexture, made);  // one field for both kinds

    // The blocks: the bumped one from quality 3 (six textures), else the
    // shine block (five).
    SetCaps(CAPS_PROGRAMS);
    EXPECT_EQ(Build(true), BLOCK);
    EXPECT_EQ(Textures(), 6u);
    EXPECT_EQ(Build(false), BLOCK);
    EXPECT_EQ(Textures(), 4u);
    tex.quality = 2;
    EXPECT_EQ(Build(true), BLOCK);
    EXPECT_EQ(Textures(), 5u);
    EXPECT_EQ(Build(false), BLOCK);
    EXPECT_EQ(Textures(), 3u);
}

TEST_F(TrnTexMatTest, LightConstantsFollowTheMapsLight) {
    const uint8_t sun[3] = {0, 128, 255};  // B, G, R
    const uint8_t ambient[3] = {51, 102, 204};
    TrnTexSetLightConstants(m_terrain, sun, 1.0f, ambient, 0.5f, MathVec3{0, 0.6f, 0.8f});
    const std::vector<float> &c = IGrDeviceFromHandle(m_device)->m_shaderConstants;
    const size_t a = GrMatConstRegister("lightAmbient"), l = GrMatConstRegister("lightDiffusePlusAmbient");
    ASSERT_GE(c.size(), (std::max(a, l) + 1) * 4);
    // Lit: ambient + 0.8 · sun, at most 1.
    const float want[2][4] = {{0.4f, 0.2f, 0.1f, 1}, {1, 0.2f + 0.8f * 128 / 255, 0.1f, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(c[a * 4 + size_t(k)], want[0][k], 1e-6) << k;
        EXPECT_NEAR(c[l * 4 + size_t(k)], want[1][k], 1e-6) << k;
    }
}

}  // namespace
