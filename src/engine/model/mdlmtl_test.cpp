/*
 * Builds layered model materials from small hand-made inputs and compares them through Same with
 * materials Expected makes from literal textures, operations, layer flags, transform sources,
 * material flags and mode. The first tests call the texture lookup, the builtins and the layer
 * creation directly. Those on MdlMtlEffects go through a geometry filled by AddMaterial and a
 * table that holds effect 5. The builtins must be initialised before a lookup or build that can
 * fall back to them, and the material variant is global state that a test has to put back.
 */
#include "engine/gr/grmatint.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlmtltest.h"
#include "engine/model/testsupport/mdltestlog.h"

#include <gtest/gtest.h>

namespace {

using MdlMtlLayered = MdlMtlTest;

// Null in each slot, so a layer resolves to its base texture whatever blit slot it names.
constexpr HGrTexture NO_BLITS[MODEL_NUM_TEX_BLITIDS] = {};

TEST_F(MdlMtlLayered, LayerTextureBySlots) {
    ModelMtlInitBuiltins();
    SetBaseTextures(&m_geom, 2);
    const HGrTexture *base = m_geom.m_baseTexs.data();
    // Just entries 0 and 5 are filled: entry 2 has to stay null for the empty-slot case below.
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {Solid(0xFF0000A0), nullptr, nullptr, nullptr, nullptr, Solid(0xFF0000A5)};
    // The slot loses bit 0x80 before the range check, so 0x81 means base texture 1 and 0x80 means
    // 0, while 0x7F is 127 and past the two base textures. The blit index loses bit 0x20, so 0x20
    // picks blits[0].
    struct Case {
        uint32_t slot, blit;
        HGrTexture want;
    } cases[] = {
        {2, 0, ModelMtlBuiltinTexture(2)},     // out of range wins over a blit texture
        {0x7F, 6, ModelMtlBuiltinTexture(2)},  //
        {1, 6, base[1]},                       // no blit slot
        {1, 2, base[1]},                       // empty blit slot
        {1, 0x20, blits[0]},                   // second-texture bit ignored
        {0x81, 5, blits[5]},                   // cube bit ignored for the index
        {0x80, 6, base[0]},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ModelMtlLayerTexture(c.slot, c.blit, base, 2, blits), c.want) << c.slot << " " << c.blit;
}

TEST_F(MdlMtlLayered, BuiltinsAreSolidLayers) {
    ModelMtlInitBuiltins();
    EXPECT_TRUE(ModelMtlBuiltinsReady());
    // The death test runs its statement in a child process, so the builtins of this process stay
    // initialised for the checks that follow.
    EXPECT_DEATH(ModelMtlInitBuiltins(), "!s_texInitialized");
    EXPECT_NE(ModelMtlBuiltinProgram(), nullptr);
    auto white = ModelMtlBuiltinTexture(5);
    EXPECT_TRUE(Same(ModelMtlBuiltinMaterial('E'), Expected({white}, {0}, {0x400062}, {0}, 0x80, 0)));
    EXPECT_TRUE(Same(ModelMtlBuiltinMaterial('I'), Expected({white}, {7}, {0x1A}, {0}, 0, 0)));
    EXPECT_TRUE(Same(ModelMtlBuiltinMaterial('F'), Expected({ModelMtlBuiltinTexture(6)}, {7}, {0}, {0}, 0x80, 0)));
    ModelMtlCloseBuiltins();
    EXPECT_FALSE(ModelMtlBuiltinsReady());
}

TEST_F(MdlMtlLayered, VariantOneDoublesLitLayers) {
    auto a = Solid(0xFF112233), b = Solid(0xFF445566), c = Solid(0xFF778899);
    const HGrTexture tex[3] = {a, b, c};
    const uint32_t ops[3] = {0, 4, 4};
    const uint32_t flags[3] = {0x22, 0x42, 0x62};
    const int32_t zero[3] = {};
    // The variant is read when the layers are created, so it has to be set before the call.
    // Besides the layer flags it adds 0x2000 to the material flags: 0x80 becomes 0x2080.
    ModelSetMaterialVariant(1);
    HGrMaterial lit = ModelMtlCreateLayers(3, tex, ops, flags, zero, zero, 0x80, 0);
    m_materials.push_back(lit);
    // 0x22 -> 0x24, 0x42 has no diffuse colour argument and stays, 0x62 -> 0x64.
    EXPECT_TRUE(Same(lit, Expected({a, b, c}, {0, 4, 4}, {0x24, 0x42, 0x64}, {0, 0, 0}, 0x2080, 0)));
    // Back to variant 0 for the second build from the same inputs, which also leaves the global
    // state as other tests expect it.
    ModelSetMaterialVariant(0);
    HGrMaterial plain = ModelMtlCreateLayers(3, tex, ops, flags, zero, zero, 0x80, 0);
    m_materials.push_back(plain);
    EXPECT_TRUE(Same(plain, Expected({a, b, c}, {0, 4, 4}, {0x22, 0x42, 0x62}, {0, 0, 0}, 0x80, 0)));
    // Shows that Same can tell the two apart, without which the comparisons above would prove
    // little.
    EXPECT_FALSE(Same(plain, lit));
}

class MdlMtlEffects : public MdlMtlTest {
protected:
    // The effect's four layers use operation 4, colours 0, 1, 0, 1 and transform sources 0, 0, 1,
    // 1, and only the first carries flags 0x22. The tests below rely on these numbers in their
    // expected lists.
    void SetUp() override {
        MdlMtlTest::SetUp();
        ModelMtlInitBuiltins();
        SetBaseTextures(&m_geom, 2);
        // Effect 5: four colour layers, owns the colour.
        SetEffects(0, {{5, 1, {4, 4, 4, 4}, {0, 1, 0, 1}, {0x22, 0, 0, 0}, {0, 0, 1, 1}}},
                   {0xFF00FF00, 0xFFFF00FF});
    }
    // The layers of all materials lie in one array, so the first layer of a material is the sum of
    // the layer counts before it: after a one-layer material, the next starts at layer 1. Key 0
    // builds without an effect, and the constant 0x2 passed as build flags turns up in the
    // expected material flags.
    HGrMaterial Build(uint32_t index, uint32_t key, uint32_t *result) {
        uint32_t first = 0;
        for (uint32_t i = 0; i < index; ++i)
            first += m_geom.m_layeredMtls.mtls[i].layerCount;
        HGrMaterial m = ModelMtlBuildLayered(&m_geom, &m_geom.m_layeredMtls.mtls[index], first, key, NO_BLITS, 0, 0x2,
                                             result);
        m_materials.push_back(m);
        return m;
    }
};

TEST_F(MdlMtlEffects, EffectLayersFollowTheMaterialsOwn) {
    // A layer lists base slot, blit slot, flags, operation and transform source first; blit slot 6
    // means none. The material's own 0x80 and the build flag 0x2 give the 0x82 expected below.
    const uint32_t one = AddMaterial(&m_geom, {{1, 6, 0x22, 0, 0, 0}}, 0, 0, 0x80);
    uint32_t result = 0;
    HGrMaterial m = Build(one, 5, &result);
    const ModelEffectTable *t = ModelEffectTableGet(0);
    const HGrTexture g = t->colorTextures[0], p = t->colorTextures[1];
    EXPECT_TRUE(Same(m, Expected({m_geom.m_baseTexs[1], g, p, g, p}, {0, 4, 4, 4, 4}, {0x22, 0x22, 0, 0, 0},
                                 {0, 0, 0, 1, 1}, 0x82, 0)));
    EXPECT_EQ(result, MODEL_FLAG_EFFECT_COLOR);
}

TEST_F(MdlMtlEffects, SixteenLayersAtMost) {
    // Fourteen own layers plus the effect's four would make 18, two above the limit of 16.
    std::vector<MdlTestLayer> layers(14, MdlTestLayer{0, 6, 0, 4, 0, 0});
    layers[0].op = 0;
    const uint32_t big = AddMaterial(&m_geom, layers);
    uint32_t result = 0;
    HGrMaterial m = Build(big, 5, &result);
    const ModelEffectTable *t = ModelEffectTableGet(0);
    std::vector<HGrTexture> tex(14, m_geom.m_baseTexs[0]);
    std::vector<uint32_t> ops(14, 4), flags(14, 0);
    std::vector<int32_t> sources(14, 0);
    ops[0] = 0;
    // Only the effect's first two layers fit; its third and fourth are dropped and the material's
    // own layers stay whole.
    tex.insert(tex.end(), {t->colorTextures[0], t->colorTextures[1]});
    ops.insert(ops.end(), {4, 4});
    flags.insert(flags.end(), {0x22, 0});
    sources.insert(sources.end(), {0, 0});
    EXPECT_TRUE(Same(m, Expected(tex, ops, flags, sources, 0x2, 0)));
}

TEST_F(MdlMtlEffects, NoEffectLayersForModeElevenOrAddingFirstLayer) {
    const uint32_t mode11 = AddMaterial(&m_geom, {{0, 6, 0, 0, 0, 0}}, 11);
    const uint32_t add = AddMaterial(&m_geom, {{0, 6, 0, 3, 0, 0}, {1, 6, 0, 4, 0, 0}});
    uint32_t result = 0;
    // Key 5 exists in the table, so equality with the key 0 build shows that the effect was left
    // out, not that it was not found.
    EXPECT_TRUE(Same(Build(mode11, 5, &result), Build(mode11, 0, &result)));
    EXPECT_TRUE(Same(Build(add, 5, &result), Build(add, 0, &result)));
    EXPECT_EQ(result, 0u);
}

TEST_F(MdlMtlEffects, UnknownKeyFallsBackToTheBuiltin) {
    const uint32_t one = AddMaterial(&m_geom, {{0, 6, 0, 0, 0, 0}});
    uint32_t result = 0;
    // Drains what setup logged, so that the count of one below belongs to the build alone.
    MdlTestLogLines(m_log);
    EXPECT_TRUE(Same(Build(one, 0x0307, &result), ModelMtlBuiltinMaterial('E')));
    const std::vector<std::string> lines = MdlTestLogLines(m_log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no effect found for 0x307"), std::string::npos) << lines[0];
    EXPECT_EQ(result, 0u);
}

TEST_F(MdlMtlEffects, ImpostorPass) {
    // The first layer has operation 0 here and operation 7 in the second material, which is what
    // separates the two outcomes. The 0x80 given here does not reach the result.
    const uint32_t load = AddMaterial(&m_geom, {{1, 6, 0x22, 0, 1, 0}, {0, 6, 0, 4, 0, 0}}, 0, 0, 0x80);
    const uint32_t blend = AddMaterial(&m_geom, {{1, 6, 0, 7, 0, 0}, {0, 6, 0x22, 4, 0, 0}}, 2);
    HGrMaterial a = ModelMtlBuildImpostorPass(&m_geom, 0, NO_BLITS, &m_geom.m_layeredMtls.mtls[load], 0x2);
    HGrMaterial b = ModelMtlBuildImpostorPass(&m_geom, 2, NO_BLITS, &m_geom.m_layeredMtls.mtls[blend], 0x2);
    m_materials.insert(m_materials.end(), {a, b});
    // A first layer that loads its texture: one white layer; render flags unused.
    EXPECT_TRUE(Same(a, Expected({ModelMtlBuiltinTexture(5)}, {0}, {0x22}, {1}, 0x12, 0)));
    const HGrTexture *base = m_geom.m_baseTexs.data();
    // The blending material keeps its own layers and gains a last one on builtin texture 1 with
    // operation 1 and transform source -1. Its mode 2 becomes 0.
    EXPECT_TRUE(Same(b, Expected({base[1], base[0], ModelMtlBuiltinTexture(1)}, {7, 4, 1}, {0, 0x22, 0}, {0, 0, -1},
                                 0x12, 0)));
}

TEST_F(MdlMtlEffects, MipViewTexturesAndFlags) {
    // Blit slot 0 on the first layer has no effect on this view. Slot 9 lies past the two display
    // textures and gives builtin texture 2. Each layer gains flag 0x10000, so 0x22 becomes
    // 0x10022, and mode 2 is kept.
    const uint32_t mtl = AddMaterial(&m_geom, {{1, 0, 0x22, 0, 0, 0}, {9, 6, 0, 4, 0, 0}}, 2, 0, 0x80);
    m_geom.m_mipViewTexs = {Solid(0xFF0000C0), Solid(0xFF0000C1)};
    HGrMaterial m = ModelMtlBuildMipView(&m_geom, 0, &m_geom.m_layeredMtls.mtls[mtl]);
    m_materials.push_back(m);
    EXPECT_TRUE(Same(m, Expected({m_geom.m_mipViewTexs[1], ModelMtlBuiltinTexture(2)}, {0, 4}, {0x10022, 0x10000},
                                 {0, 0}, 0x80, 2)));
    m_geom.m_mipViewTexs.clear();  // the fixture closes its own
}

// File flags the graphics core would assert on: texture identity without an
// operation argument loses the identity bit.
TEST_F(MdlMtlEffects, IdentityLayerWithoutArgumentIsDrawnPlain) {
    // The first layer's 0x200000 stands alone and is cleared to 0; the second has 0x22 beside it
    // and keeps 0x200022.
    const uint32_t mtl = AddMaterial(&m_geom, {{0x7F, 6, 0x200000, 0, 0, 0}, {0, 6, 0x200022, 4, 0, 0}});
    uint32_t result = 0;
    EXPECT_TRUE(Same(Build(mtl, 0, &result), Expected({ModelMtlBuiltinTexture(2), m_geom.m_baseTexs[0]}, {0, 4},
                                                      {0, 0x200022}, {0, 0}, 0x2, 0)));
}

TEST_F(MdlMtlEffects, BrokenContractsAssert) {
    // The 3 is the pixel shader id, for which the build has no case.
    const uint32_t bad = AddMaterial(&m_geom, {{0, 6, 0, 0, 0, 0}}, 0, 3);
    uint32_t result = 0;
    EXPECT_DEATH(Build(bad, 0, &result), "No valid case for switch variable 'mtlData->pixelShaderId'");
    const HGrTexture kept = m_geom.m_baseTexs[0];
    // Slot 0 is in range but empty, which asserts, whereas a slot out of range gets a builtin
    // texture. The handle is put back below because the geometry still has to be torn down with
    // it.
    m_geom.m_baseTexs[0] = nullptr;
    EXPECT_DEATH(ModelMtlLayerTexture(0, 6, m_geom.m_baseTexs.data(), 2, NO_BLITS), "baseTexs\\[texPathIndex\\]");
    m_geom.m_baseTexs[0] = kept;
}

}  // namespace
