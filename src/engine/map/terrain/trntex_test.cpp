/*
 * Checks the terrain's texturing setters in three settings. A bare terrain record shows what each
 * setter stores and how values are derived, from the shadow colour to the shader layer argument. A
 * terrain with hand-made chunks shows which light and texture tasks a setter queues. A graphics
 * device shows which shader constants the shininess call writes. The layer argument is one value
 * shared by every terrain, so tests that change the quality put the preference's value back at the
 * end.
 */
#include "engine/gr/grdevint.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtex.h"
#include "engine/gr/testsupport/grtextest.h"
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

// Holds a terrain that is only constructed, with no chunks made, so the setters' refreshes find
// nothing to rebuild and just the stored values are seen. The reference is declared after the
// pointer because members are initialised in order and it binds into the terrain.
struct TexFixture : ::testing::Test {
    std::unique_ptr<CTerrain> terrain = std::make_unique<CTerrain>();
    TrnTex &tex = terrain->tex;
    void SetUp() override { TrnTexInit(&tex); }
    void TearDown() override { TrnTexDestroy(&tex); }
};

TEST_F(TexFixture, InitGivesTheDefaults) {
    // TrnTexInit doesn't write the display mode, variant, overlay, shadow colour, program state or
    // the shininess values; these come from the construction of the terrain itself.
    EXPECT_EQ(tex.m_displayMode, 0u);
    EXPECT_EQ(tex.materialVariant, 0u);
    EXPECT_EQ(tex.m_overlayTexture, nullptr);
    EXPECT_NE(tex.highlightTexture, nullptr);
    EXPECT_EQ(tex.quality, uint32_t(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY)));
    // These two and the third direction component make the default light: 0.55 + 0.7 · 0.6427876 =
    // 0.99995, which gives the full 255 tested at the end.
    EXPECT_FLOAT_EQ(tex.ambient, 0.55f);
    EXPECT_FLOAT_EQ(tex.diffuse, 0.7f);
    // 40 degrees in radians. The direction is a separate constant in TrnTexInit, so the lines
    // below also hold it to the cosine and sine of this angle.
    EXPECT_FLOAT_EQ(tex.sunAngle, 0.6981317f);
    EXPECT_FLOAT_EQ(tex.lightDir[0], 0.7660444f);
    EXPECT_EQ(tex.lightDir[1], 0.0f);
    EXPECT_FLOAT_EQ(tex.lightDir[2], 0.6427876f);
    EXPECT_EQ(tex.shadowColor, 0u);
    EXPECT_NE(tex.lightBuffer, nullptr);
    EXPECT_EQ(tex.m_lightMap, nullptr);
    EXPECT_EQ(tex.programState[0], 1u);
    EXPECT_EQ(tex.programState[2], 1u);
    EXPECT_FLOAT_EQ(tex.normalScale, 1.0f);
    EXPECT_EQ(tex.shinyStrength, 0.0f);
    // With the defaults the flat default terrain is fully lit.
    EXPECT_EQ(TrnIntensityDefault(&tex), 255);
}

TEST_F(TexFixture, LightingSettersStoreTheirValues) {
    TrnTexSetAmbient(terrain.get(), 0.3f);
    TrnTexSetDiffuse(terrain.get(), 0.5f);
    TrnTexSetSunAngle(terrain.get(), 0.5235988f);  // 30 degrees
    EXPECT_EQ(tex.ambient, 0.3f);
    EXPECT_EQ(tex.diffuse, 0.5f);
    EXPECT_EQ(tex.sunAngle, 0.5235988f);
    // The setter derives the direction with cos and sin, hence a tolerance here and exact
    // comparison for the values it merely stores.
    EXPECT_NEAR(tex.lightDir[0], 0.8660254f, 1e-6f);
    EXPECT_EQ(tex.lightDir[1], 0.0f);
    EXPECT_NEAR(tex.lightDir[2], 0.5f, 1e-6f);
    // 0.3 + 0.5 · 0.5 = 0.55 of full light.
    EXPECT_EQ(TrnIntensityDefault(&tex), 140);
    // A ready 565 colour isn't darkened as TrnTexSetShadowColor does; it is only repeated in both
    // halves of the word.
    TrnTexSetShadowColor565(terrain.get(), 0x1234);
    EXPECT_EQ(tex.shadowColor, 0x12341234u);
}

// With 255 as the brightest component the scale is 0.15, and 255 · 0.15 = 38.25 rounds to 38. That
// gives (38 · 31 + 128) / 255 = 5 in five bits and (38 · 63 + 128) / 255 = 9 in six. The other
// components shrink by the same factor, so the hue roughly stays.
TEST_F(TexFixture, ShadowColorIsHeldDarkAndPacked) {
    struct Case {
        uint8_t bgr[3];
        uint16_t expected;
    };
    // R5 = (R · 31 + 128) / 255, G6 = (G · 63 + 128) / 255, B5 likewise.
    const Case cases[] = {
        {{0, 0, 0}, 0},
        {{38, 38, 38}, uint16_t(5 << 11 | 9 << 5 | 5)},  // 38 / 255 under 15 %: kept
        {{255, 0, 0}, 5},                                // blue 255 → 38
        {{0, 0, 255}, uint16_t(5 << 11)},                // red 255 → 38
        {{0, 255, 0}, uint16_t(9 << 5)},
        {{255, 255, 255}, uint16_t(5 << 11 | 9 << 5 | 5)},
        {{40, 100, 200}, uint16_t(5 << 11 | 5 << 5 | 1)},  // 200 → 38, 100 → 19, 40 → 8
    };
    for (const Case &c : cases) {
        TrnTexSetShadowColor(terrain.get(), c.bgr);
        // Multiplying by 0x10001 copies the 16 bits into both halves: 5 becomes 0x00050005.
        EXPECT_EQ(tex.shadowColor, uint32_t(c.expected) * 0x10001u)
            << int(c.bgr[0]) << ' ' << int(c.bgr[1]) << ' ' << int(c.bgr[2]);
    }
}

TEST_F(TexFixture, QualityChoosesTheLayerArgument) {
    // The argument steps up at quality 3; 0 to 2 share the low one.
    const uint32_t expected[5] = {0x180, 0x180, 0x180, 0x2180, 0x2180};
    for (uint32_t q = 0; q < 5; ++q) {
        TrnTexSetQuality(&tex, q);
        EXPECT_EQ(tex.quality, q);
        EXPECT_EQ(TrnTexGetLayerArg(), expected[q]) << q;
    }
    // The argument outlives this fixture's terrain, so the preferred quality is restored.
    TrnTexSetQuality(&tex, uint32_t(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY)));
}

TEST_F(TexFixture, ModeVariantAndOverlayAreKept) {
    TrnTexSetDisplayMode(terrain.get(), 4);
    // An unchanged mode returns early and rebuilds nothing.
    TrnTexSetDisplayMode(terrain.get(), 4);
    EXPECT_EQ(tex.m_displayMode, 4u);
    // Checked only when a material is built.
    TrnTexSetDisplayMode(terrain.get(), 7);
    EXPECT_EQ(tex.m_displayMode, 7u);
    TrnTexSetMaterialVariant(terrain.get(), 1);
    EXPECT_EQ(tex.materialVariant, 1u);

    const uint32_t argb = 0xFF00FF00;
    HGrTexture first = GrTextureCreateSolid(&argb);
    HGrTexture second = GrTextureCreateSolid(&argb);
    TrnTexSetOverlay(terrain.get(), first);
    ASSERT_NE(tex.m_overlayTexture, nullptr);
    // The textures behind the handles are compared, as the terrain holds a duplicate of the
    // caller's handle.
    EXPECT_EQ(GrTextureDataFromHandle(tex.m_overlayTexture), GrTextureDataFromHandle(first));
    // The caller's handle stays the caller's; the terrain keeps its own.
    GrTextureClose(first);
    EXPECT_NE(GrTextureDataFromHandle(tex.m_overlayTexture), nullptr);
    // The setter duplicates the new overlay before closing the old one, so even the terrain's own
    // handle could be passed in.
    TrnTexSetOverlay(terrain.get(), second);
    EXPECT_EQ(GrTextureDataFromHandle(tex.m_overlayTexture), GrTextureDataFromHandle(second));
    GrTextureClose(second);
    TrnTexSetOverlay(terrain.get(), nullptr);
    EXPECT_EQ(tex.m_overlayTexture, nullptr);
}

TEST_F(TexFixture, ShininessIsStored) {
    // The fields are stored before the setter looks for a device, so this holds with or without
    // one. A scale of 0 is kept as it is; only the shader constant treats it specially.
    TrnTexSetShininess(terrain.get(), nullptr, 0.5f, 0.0f, 2.0f, 100.0f);
    EXPECT_EQ(tex.shinyStrength, 0.5f);
    EXPECT_EQ(tex.shinyScale, 0.0f);
    EXPECT_EQ(tex.normalScale, 2.0f);
    EXPECT_EQ(tex.shinyHeight, 100.0f);
    EXPECT_EQ(tex.shinyTexture, nullptr);
}

// Lighting changes re-light the built chunks of the window; the overlay only
// re-textures them.
TEST(TrnTexRefresh, SettersQueueWorkForTheBuiltChunksOfTheWindow) {
    CTerrain *terrain = TerrainCreateDefault(MapRect{0, 0, 96 * 96, 96 * 96}, 0);
    ASSERT_NE(terrain, nullptr);
    // The window is set by hand so that of the three chunks made below just (2, 1) is both inside
    // it and built.
    terrain->update.window = MapTileRect{1, 1, 3, 3};
    TrnChunk *built = TrnChunkMgrGetOrCreate(&terrain->chunks, 2, 1);
    built->FlagSet(CHUNK_FLAG_BUILT);
    TrnChunkMgrGetOrCreate(&terrain->chunks, 1, 1);                        // not built
    TrnChunkMgrGetOrCreate(&terrain->chunks, 0, 0)->FlagSet(CHUNK_FLAG_BUILT);  // outside
    auto count = [&](uint32_t kind) { return terrain->tasks.m_queue[kind].count; };
    // Brings the queues back to empty between setters, including the chunk's own mark that a
    // texture task is queued. The total of 0 also proves that no task of another kind or for
    // another chunk was left behind.
    auto clear = [&] {
        for (uint32_t kind : {TASK_LIGHT, TASK_TEXTURE})
            TrnTaskRemoveChunkTasks(&terrain->tasks, kind, 2, 1);
        built->FlagClear(CHUNK_FLAG_TEXTURE_QUEUED);
        ASSERT_EQ(terrain->tasks.total, 0u);
    };
    const std::function<void()> relights[] = {
        [&] { TrnTexSetAmbient(terrain, 0.3f); },
        [&] { TrnTexSetDiffuse(terrain, 0.3f); },
        [&] { TrnTexSetSunAngle(terrain, 0.3f); },
        [&] { TrnTexSetShadowColor565(terrain, 7); },
        [&] {
            const uint8_t bgr[3] = {1, 2, 3};
            TrnTexSetShadowColor(terrain, bgr);
        },
    };
    for (const auto &relight : relights) {
        relight();
        // A count of one means that neither the unbuilt chunk nor the one outside the window was
        // queued.
        EXPECT_EQ(count(TASK_LIGHT), 1u);
        EXPECT_EQ(count(TASK_TEXTURE), 1u);
        const TrnLightTask *task = static_cast<const TrnLightTask *>(TrnTaskHead(&terrain->tasks, TASK_LIGHT));
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->coord[0], 2u);
        EXPECT_EQ(task->coord[1], 1u);
        clear();
    }
    // The overlay setter has no early return for an unchanged value, so even a null overlay queues
    // the texture task.
    TrnTexSetOverlay(terrain, nullptr);
    EXPECT_EQ(count(TASK_LIGHT), 0u);
    EXPECT_EQ(count(TASK_TEXTURE), 1u);
    clear();
    // Quality and shininess leave the chunks to their callers.
    TrnTexSetQuality(&terrain->tex, 1);
    TrnTexSetShininess(terrain, nullptr, 1, 1, 1, 1);
    EXPECT_EQ(terrain->tasks.total, 0u);
    TrnTexSetQuality(&terrain->tex, uint32_t(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY)));
    TerrainDestroy(terrain);
}

class TexDeviceTest : public GrTexTest {
protected:
    const float *Constant(const char *name) {
        // A register is four consecutive floats: register 2 is floats 8 to 11 and needs a vector
        // of at least 12. A shorter vector means the constant was not set, and the result is null.
        const std::vector<float> &c = IGrDeviceFromHandle(m_device)->m_shaderConstants;
        const uint32_t reg = GrMatConstRegister(name);
        return c.size() >= (reg + 1) * 4 ? &c[reg * 4] : nullptr;
    }
    void Expect(const char *name, float x, float y, float z, float w) {
        const float *v = Constant(name);
        // A fatal assertion leaves only this helper; it keeps the null pointer from being read,
        // while the calling test goes on.
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(v[0], x) << name;
        EXPECT_EQ(v[1], y) << name;
        EXPECT_EQ(v[2], z) << name;
        EXPECT_EQ(v[3], w) << name;
    }
};

TEST_F(TexDeviceTest, ShininessSetsTheShaderConstants) {
    auto terrain = std::make_unique<CTerrain>();
    TrnTexInit(&terrain->tex);
    TrnTexSetShininess(terrain.get(), nullptr, 0.75f, 4.0f, 1.5f, 50.0f);
    Expect("trnShinyScale", 0.25f, 0.25f, 0.25f, 0.25f);
    Expect("trnShinyStrength", 0.75f, 0.75f, 0.75f, 0.75f);
    // -1 / (2 · 50) = -0.01. The comparison can be exact because a single float division rounds to
    // the same value as the literal.
    Expect("trnShinyHeight", -0.01f, 0, 0, 0);
    Expect("trnNScale", 1.5f, 0, 0, 0);
    Expect("trnConst0", 1, 0, 0, 0);
    Expect("trnShinyStep", -0.472f, 17.857141f, -2, 3);
    // No repeat of the normal map: no division by its size.
    TrnTexSetShininess(terrain.get(), nullptr, 0.75f, 0.0f, 1.5f, 50.0f);
    // Without the setter's test for 0 the division would give infinity, which SetConstant would
    // turn into FLT_MAX.
    Expect("trnShinyScale", 0, 0, 0, 0);

    const std::u16string file = WriteFile("shiny.tga", GR_FORMAT_ARGB8888, Coord2u{8, 8}, 1, 0xFF8080FF);
    TrnTexSetShininess(terrain.get(), file.c_str(), 0.5f, 2.0f, 1.0f, 10.0f);
    EXPECT_NE(terrain->tex.shinyTexture, nullptr);
    // Each call closes the previous texture first, so a null name leaves none. The call after it
    // loads the file again to give TrnTexDestroy a texture to close.
    TrnTexSetShininess(terrain.get(), nullptr, 0.5f, 2.0f, 1.0f, 10.0f);
    EXPECT_EQ(terrain->tex.shinyTexture, nullptr);
    TrnTexSetShininess(terrain.get(), file.c_str(), 0.5f, 2.0f, 1.0f, 10.0f);
    TrnTexDestroy(&terrain->tex);
    EXPECT_EQ(terrain->tex.shinyTexture, nullptr);
    EXPECT_EQ(terrain->tex.highlightTexture, nullptr);
}

}  // namespace
