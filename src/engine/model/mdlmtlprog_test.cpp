/*
 * Checks the program materials and their pass approximations by building each expected material
 * directly through the graphics core and comparing it with what the model code returns. The
 * fixture supplies textures, the built-in materials and a device whose capability bits a test can
 * change. Tests describe layers in short lists, set capabilities and variant, and pass results and
 * expectations through Keep, so that teardown can close them and compare the live material count.
 * Same decides whether two materials draw alike. Other tests make the device refuse materials, or
 * feed in layer values that must be turned down.
 */
#include "engine/gr/grddirec.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/testsupport/grtestdev.h"
#include "engine/model/mdlint.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

constexpr uint32_t PROGRAMS = 0x8000;
constexpr uint32_t OBJECTS = 0x200;
constexpr uint32_t PLUS = 0x80000;  // the stages of the later passes

// The defaults give a layer without flags that uses coordinate set 0 and transform 0, so a test
// spells out only what matters to it.
struct Layer {
    uint32_t texture;  // index into the fixture's textures
    uint32_t op;
    uint32_t flags = 0;
    int32_t coord = 0;
    int32_t transform = 0;
};

// One stage of an expected pass material, as the tables give it.
struct Stage {
    // layer indexes the layer list given to Passes, not the fixture's textures. flags is what the
    // stage should end up with, after bits were dropped or PLUS was added.
    uint32_t layer, colorOp, alphaOp, args, flags;
};

// Owns every texture and every kept material for one test. A result that should not be null has to
// go through Keep, or the live count in TearDown will not match.
class MdlMtlProgTest : public GrDeviceTest {
protected:
    void SetUp() override {
        GrDeviceTest::SetUp();
        // Has to be the same mode that Caps writes its metric for.
        GrDeviceSetMode(m_device, GR_MODE_WINDOWED);
        for (uint32_t i = 0; i < 6; ++i) {
            // Each texture gets its own colour: index 1 is 0xFF203040 and index 5 is 0xFFA0F140.
            const uint32_t argb = 0xFF000000 | (i * 0x203040);
            m_textures.push_back(GrTextureCreateSolid(&argb));
        }
        // The built-ins must exist before the live count is taken below, so that materials they
        // open belong to the baseline and are not reported as left open.
        if (!ModelMtlBuiltinsReady())
            ModelMtlInitBuiltins();
        ModelSetMaterialVariant(0);
        m_live = GrMaterialGetLiveCount();
    }
    void TearDown() override {
        // Kept results may be null, because tests also keep the answers of calls that could fail.
        for (HGrMaterial m : m_materials)
            if (m)
                GrMaterialClose(m);
        // Counted before the built-ins are closed, since the baseline in m_live was taken while
        // they were open.
        EXPECT_EQ(GrMaterialGetLiveCount(), m_live) << "materials left open";
        for (HGrTexture t : m_textures)
            GrTextureClose(t);
        // The variant is shared by the whole process and would otherwise outlast the test.
        ModelSetMaterialVariant(0);
        ModelMtlCloseBuiltins();
        GrDeviceTest::TearDown();
    }
    // Replaces the whole capability word, so bits set by an earlier call do not add up.
    void Caps(uint32_t bits) { GrDeviceSetModeMetric(m_device, GR_MODE_WINDOWED, GR_METRIC_CAPS, bits); }

    // Fills the arrays in list order, so position 0 is the layer that the multi-pass form leaves
    // out.
    ModelMtlLayers Layers(std::initializer_list<Layer> list) {
        ModelMtlLayers l;
        for (const Layer &x : list) {
            l.textures[l.count] = m_textures[x.texture];
            l.texOps[l.count] = x.op;
            l.flags[l.count] = x.flags;
            l.coordSources[l.count] = x.coord;
            l.transforms[l.count] = x.transform;
            l.count += 1;
        }
        return l;
    }
    // Returns its argument, null included, so a creation call can be wrapped in place inside a
    // comparison.
    HGrMaterial Keep(HGrMaterial m) {
        m_materials.push_back(m);
        return m;
    }
    // The pass material the tables describe, made directly; stage layers
    // name the given layers (coordinates and transforms come with them).
    HGrMaterial Passes(const ModelMtlLayers &l, std::vector<uint32_t> bufferOps, std::vector<uint32_t> counts,
                       const std::vector<Stage> &stages, uint32_t flags, uint32_t sortOrder) {
        // Spreads the stages into the parallel arrays the core expects. counts holds the stages of
        // each pass and must add up to stages.size(): {1, 2} goes with three stages.
        std::vector<uint32_t> args, colour, alpha, layerFlags;
        std::vector<HGrTexture> textures;
        std::vector<int32_t> coords, transforms;
        for (const Stage &s : stages) {
            args.push_back(s.args);
            colour.push_back(s.colorOp);
            alpha.push_back(s.alphaOp);
            layerFlags.push_back(s.flags);
            textures.push_back(l.textures[s.layer]);
            coords.push_back(l.coordSources[s.layer]);
            transforms.push_back(l.transforms[s.layer]);
        }
        return Keep(GrMaterialCreatePasses(uint32_t(bufferOps.size()), bufferOps.data(), counts.data(),
                                           uint32_t(stages.size()), args.data(), textures.data(), colour.data(),
                                           alpha.data(), layerFlags.data(), coords.data(), transforms.data(), flags,
                                           sortOrder));
    }
    // The flags go to the core unmasked, so callers pass what should remain after the model code
    // has dropped the bits a data material may not carry.
    HGrMaterial Block(ModelMtlBlock block, const ModelMtlLayers &l, uint32_t flags) {
        const std::vector<uint8_t> &data = ModelMtlBlockData(block);
        const uint32_t count = block == MODEL_MTL_BLOCK_THREE_LAYER ? 3 : 2;
        return Keep(GrMaterialCreateFromData(uint32_t(data.size()), data.data(), count, l.textures, 0, nullptr, flags));
    }
    // Adds the same 0x1800000 that the model code adds; callers give the plain material flags.
    HGrMaterial Program(const ModelMtlLayers &l, uint32_t frameBlend, uint32_t flags, uint32_t sortOrder) {
        const HGrMaterialProgram program = ModelMtlBuiltinProgram();
        const uint32_t count = 2;
        return Keep(GrMaterialCreateFromPrograms(1, &program, nullptr, &count, l.textures, l.flags, l.coordSources,
                                                 l.transforms, &frameBlend, flags | 0x1800000, sortOrder));
    }

    std::vector<HGrTexture> m_textures;
    std::vector<HGrMaterial> m_materials;
    uint32_t m_live = 0;
};

// The same drawing: one interned record, or for data materials the same
// shared block on the same textures with the same flags.
::testing::AssertionResult Same(HGrMaterial got, HGrMaterial want) {
    // Two nulls count as equal; one null is a failure that says which side was missing.
    if (!got || !want)
        return got == want ? ::testing::AssertionSuccess()
                           : ::testing::AssertionFailure() << (got ? "a material" : "null") << " where "
                                                           << (want ? "a material" : "null") << " belongs";
    GrMaterialDrawInfo a, b;
    GrMaterialGetDrawInfo(IGrMaterialFromHandle(got), &a);
    GrMaterialGetDrawInfo(IGrMaterialFromHandle(want), &b);
    // Data and array materials need different comparisons, so a mismatch in kind fails before
    // either is tried.
    const bool fileA = DdiShaderIsFile(a.shaderId), fileB = DdiShaderIsFile(b.shaderId);
    if (fileA != fileB)
        return ::testing::AssertionFailure() << (fileA ? "data material" : "array material") << " where "
                                             << (fileB ? "a data material" : "an array material") << " belongs";
    if (fileA) {
        uint32_t flags, count;
        const int32_t *transforms;
        // The block's address is compared, not its bytes. The flags, count and transforms filled
        // in here are not looked at; the material's own flags and sort order come from the draw
        // info.
        const void *blockA = DdiShaderGetFileChunk(a.shaderId, GR_MATFILE_CHUNK_DX9S, &flags, &count, &transforms);
        const void *blockB = DdiShaderGetFileChunk(b.shaderId, GR_MATFILE_CHUNK_DX9S, &flags, &count, &transforms);
        if (blockA == blockB && a.textureSetId == b.textureSetId && a.materialFlags == b.materialFlags &&
            a.sortOrder == b.sortOrder)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "another block, texture set, flags or sort order";
    }
    // Equal array materials share one record even through different handles, so comparing the
    // records is enough. The numbers in the message below only help to find the difference.
    if (IGrMaterialFromHandle(got) == IGrMaterialFromHandle(want))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "another material: shader " << a.shaderId << " vs " << b.shaderId
                                         << ", flags 0x" << std::hex << a.materialFlags << " vs 0x" << b.materialFlags
                                         << std::dec << ", sort " << a.sortOrder << " vs " << b.sortOrder;
}

// ---- the program forms, tried in order by capability and variant

TEST_F(MdlMtlProgTest, TwoLayersFollowTheCapabilitiesAndTheVariant) {
    // The two layers have different transforms and flags, so a form that took the wrong layer
    // would not match. Layer 0 is lit here, which makes no difference to the pass form.
    const ModelMtlLayers l = Layers({{0, 0, 0x22, 0, 1}, {1, 13, 0x20, 0, 2}});
    const uint32_t flags = 0x80;
    // Without pixel programs: the second layer alone, colour and alpha 14.
    const HGrMaterial secondOnly = Passes(l, {0}, {1}, {{1, 14, 14, 0x603, 0x20}}, flags, 2);
    // The same single stage, with buffer operation 7 in place of 0 because the sort order is not
    // 2.
    const HGrMaterial secondOnlyBlended = Passes(l, {7}, {1}, {{1, 14, 14, 0x603, 0x20}}, flags, 2);
    struct Case {
        uint32_t caps, variant, sortOrder;
        bool translucent;
        HGrMaterial want;
    } cases[] = {
        {0, 0, 2, false, secondOnly},
        {0, 1, 2, false, secondOnly},
        {0, 0, 3, false, secondOnlyBlended},
        {OBJECTS, 0, 2, false, secondOnly},  // program objects mean nothing without programs
        {PROGRAMS | OBJECTS, 0, 2, false, Program(l, 0, flags, 2)},
        {PROGRAMS | OBJECTS, 1, 2, false, Program(l, 0, flags, 2)},
        {PROGRAMS | OBJECTS, 0, 5, false, Program(l, 7, flags, 5)},
        {PROGRAMS | OBJECTS, 0, 2, true, Program(l, 7, flags, 2)},
        {PROGRAMS, 0, 2, false, Block(MODEL_MTL_BLOCK_OPAQUE_PAIR_0, l, flags)},
        {PROGRAMS, 1, 2, false, Block(MODEL_MTL_BLOCK_OPAQUE_PAIR_1, l, flags)},
        {PROGRAMS, 0, 3, false, Block(MODEL_MTL_BLOCK_BLENDED_PAIR_0, l, flags)},
        {PROGRAMS, 1, 3, false, Block(MODEL_MTL_BLOCK_BLENDED_PAIR_1, l, flags)},
        {PROGRAMS, 0, 2, true, Block(MODEL_MTL_BLOCK_BLENDED_PAIR_0, l, flags)},
        {PROGRAMS, 1, 15, true, Block(MODEL_MTL_BLOCK_BLENDED_PAIR_1, l, flags)},
    };
    // The expected materials were all made before the first Caps call. The blocks are asked for at
    // sort orders 2, 3 and 15, which decide between opaque and blended but are not part of the
    // expected block.
    for (const Case &c : cases) {
        Caps(c.caps);
        ModelSetMaterialVariant(c.variant);
        HGrMaterial got = Keep(ModelMtlCreateProgram(l, flags, c.sortOrder, nullptr, c.translucent));
        EXPECT_TRUE(Same(got, c.want)) << "caps 0x" << std::hex << c.caps << std::dec << " variant " << c.variant
                                       << " sort " << c.sortOrder << (c.translucent ? " translucent" : "");
    }
}

// 0x8000 without 0x200: a third layer of operation 14 takes the three-layer
// block only with variant 1; otherwise, and always with both bits, the
// two-pass form (lit by the effect entry, m by the variant).
TEST_F(MdlMtlProgTest, ThreeLayersUseTheBlockOnlyWithVariantOne) {
    // Layer 2 uses coordinate set 1 and layer 1 set 0, so the sets in use have no gap and the pass
    // form accepts them.
    const ModelMtlLayers l = Layers({{0, 0, 0x2, 0, 0}, {1, 13, 0x20, 0, 1}, {2, 14, 0x8, 1, 2}});
    // The dark entry sets bit 1 but not bit 0, which shows that other bits of the flag word do not
    // light the base.
    const uint8_t litEntry[4] = {1, 0, 0, 0}, darkEntry[4] = {2, 0, 0, 0};
    // The second pass has buffer operation 14 because that is layer 2's own operation. m is the
    // first pass's colour operation: 13 with variant 0 and 14 with variant 1.
    auto twoPass = [&](uint32_t m, bool lit) {
        return Passes(l, {0, 14}, {1, 2},
                      {{1, m, 14, 0xC03, 0x20},
                       {2, lit ? 13u : 0u, 16, lit ? 0x303u : 3u, 0x8 | PLUS},
                       {1, 16, 14, 2, 0x20 | PLUS}},
                      0, 2);
    };
    struct Case {
        uint32_t caps, variant;
        const uint8_t *entry;
        HGrMaterial want;
    } cases[] = {
        {PROGRAMS, 1, nullptr, Block(MODEL_MTL_BLOCK_THREE_LAYER, l, 0)},
        {PROGRAMS, 1, litEntry, Block(MODEL_MTL_BLOCK_THREE_LAYER, l, 0)},
        {PROGRAMS, 0, nullptr, twoPass(13, false)},
        {PROGRAMS, 0, litEntry, twoPass(13, true)},
        {PROGRAMS, 0, darkEntry, twoPass(13, false)},
        {PROGRAMS | OBJECTS, 1, nullptr, twoPass(14, false)},
        {PROGRAMS | OBJECTS, 0, litEntry, twoPass(13, true)},
        {0, 1, litEntry, twoPass(14, true)},
    };
    for (const Case &c : cases) {
        Caps(c.caps);
        ModelSetMaterialVariant(c.variant);
        // The block cases expect the same result with and without a lit entry, because the entry
        // is used only by the pass form.
        HGrMaterial got = Keep(ModelMtlCreateProgram(l, 0, 2, c.entry, false));
        EXPECT_TRUE(Same(got, c.want)) << "caps 0x" << std::hex << c.caps << std::dec << " variant " << c.variant
                                       << (c.entry == litEntry ? " lit" : "");
    }
    // A third operation other than 14 never takes the block.
    Caps(PROGRAMS);
    ModelSetMaterialVariant(1);
    ModelMtlLayers other = l;
    other.texOps[2] = 13;
    // Layer 2's operation 13 becomes the second pass's buffer operation, while the first pass
    // keeps colour operation 14 from variant 1.
    const HGrMaterial want =
        Passes(other, {0, 13}, {1, 2}, {{1, 14, 14, 0xC03, 0x20}, {2, 0, 16, 3, 0x8 | PLUS}, {1, 16, 14, 2, 0x20 | PLUS}},
               0, 2);
    EXPECT_TRUE(Same(Keep(ModelMtlCreateProgram(other, 0, 2, nullptr, false)), want));
}

// Four or more layers: three passes over layers 1 to 3; the passes' buffer
// operations are layers 2 and 3's (3 drawn as 4), alpha 21 for operation 7.
TEST_F(MdlMtlProgTest, FiveLayersUseLayersOneToThree) {
    Caps(0);
    const uint8_t litEntry[4] = {1, 0, 0, 0};
    ModelMtlLayers l = Layers({{0, 0, 0x2}, {1, 13, 0x20, 0, 1}, {2, 3, 0x8, 1, 2}, {3, 7, 0x4, 0, 3}, {4, 14, 0x1}});
    // Buffer operations 7, 4 and 7 come from sort order 11, from layer 2's operation 3 drawn as 4,
    // and from layer 3's operation 7. The entry is lit, yet layer 2 keeps colour 0 and argument 3;
    // layer 3 takes the light with 13 and 0x303.
    const HGrMaterial want = Passes(l, {7, 4, 7}, {1, 2, 2},
                                    {{1, 13, 14, 0xC03, 0x20},
                                     {2, 0, 16, 3, 0x8 | PLUS},
                                     {1, 16, 14, 2, 0x20 | PLUS},
                                     {3, 13, 21, 0x303, 0x4 | PLUS},
                                     {1, 16, 14, 2, 0x20 | PLUS}},
                                    0x80, 11);
    EXPECT_TRUE(Same(Keep(ModelMtlCreateProgram(l, 0x80, 11, litEntry, false)), want));
    // Layers 0 and 4 play no part.
    l.textures[0] = l.textures[4] = m_textures[5];
    // Changing the texture and operation of unused layers must still lead to the same shared
    // record. The multi-pass function is called directly here; with no capabilities it is also
    // what the program function ends in.
    l.texOps[4] = 2;
    EXPECT_TRUE(Same(Keep(ModelMtlCreateMultiPass(l, 0x80, 11, litEntry, false)), want));
}

TEST_F(MdlMtlProgTest, OneLayerGetsNoProgramAndNoPasses) {
    const ModelMtlLayers l = Layers({{0, 0, 0x22}});
    // The capabilities and variants between them reach each branch of the program function, so a
    // single layer is shown to fit none of them.
    for (uint32_t caps : {0u, PROGRAMS, PROGRAMS | OBJECTS}) {
        Caps(caps);
        for (uint32_t variant : {0u, 1u}) {
            ModelSetMaterialVariant(variant);
            EXPECT_EQ(ModelMtlCreateProgram(l, 0, 2, nullptr, false), nullptr) << caps << " " << variant;
            EXPECT_EQ(ModelMtlCreateMultiPass(l, 0, 2, nullptr, false), nullptr);
        }
    }
}

// A device that refuses every material leaves no form standing and no
// material open; the forms it takes are kept.
TEST_F(MdlMtlProgTest, RefusedFormsAreClosedAndAnsweredAsNull) {
    // Each list fits the form it is named for, so a null in the loop below comes from the device's
    // refusal and not from the shape of the layers.
    const ModelMtlLayers two = Layers({{0, 0, 0x22}, {1, 13, 0x20}});
    const ModelMtlLayers three = Layers({{0, 0, 0x22}, {1, 13, 0x20}, {2, 14}});
    const ModelMtlLayers translucent = Layers({{0, 7, 0x22}, {1, 13}});
    const ModelMtlLayers pair = Layers({{0, 0}, {1, 5, 0x22}});
    // Set before any material is created. With it on, the program function goes through its chosen
    // form and then the passes, and both must fail.
    DdiRecSetFaults(DDI_REC_FAULT_REFUSE_FORMAT);
    for (uint32_t caps : {0u, PROGRAMS, PROGRAMS | OBJECTS}) {
        Caps(caps);
        for (uint32_t variant : {0u, 1u}) {
            ModelSetMaterialVariant(variant);
            EXPECT_EQ(ModelMtlCreateProgram(two, 0, 2, nullptr, false), nullptr) << caps;
            EXPECT_EQ(ModelMtlCreateProgram(three, 0, 3, nullptr, true), nullptr) << caps;
            EXPECT_EQ(ModelMtlCreateMultiPass(three, 0, 2, nullptr, false), nullptr);
            EXPECT_EQ(ModelMtlCreateTranslucentPass(translucent, 0, 0), nullptr);
            EXPECT_EQ(ModelMtlCreateTranslucentPair(pair, 0, 0), nullptr);
        }
    }
    // The results above were not kept, so a refused material that had not been closed would show
    // up here.
    EXPECT_EQ(GrMaterialGetLiveCount(), m_live);
    // With the refusal lifted the same lists must succeed, which confirms that they were valid
    // shapes.
    DdiRecSetFaults(0);
    Caps(PROGRAMS);
    EXPECT_NE(Keep(ModelMtlCreateProgram(two, 0, 2, nullptr, false)), nullptr);
    EXPECT_NE(Keep(ModelMtlCreateTranslucentPass(translucent, 0, 0)), nullptr);
    EXPECT_NE(Keep(ModelMtlCreateTranslucentPair(pair, 0, 0)), nullptr);
}

// Layers come from a model file: coordinate sets with a gap and operations
// the core does not know are refused rather than asserted; flags a data
// material may not carry (the impostor pass's 0x10) are left off it.
TEST_F(MdlMtlProgTest, FileValuesTheCoreWouldAssertOnAreRefused) {
    Caps(0);
    // Only layer 1 is drawn, so its set 1 is the only one in use: the mask is 2 where a range of
    // two needs 3. Layer 0's set 0 does not fill the gap.
    const ModelMtlLayers gap = Layers({{0, 0}, {1, 13, 0x20, 1, 0}});
    EXPECT_EQ(ModelMtlCreateMultiPass(gap, 0, 2, nullptr, false), nullptr);
    // The third layer's operation 30 would become the second pass's buffer operation, which is
    // checked as well as the stage operations.
    const ModelMtlLayers unknownOp = Layers({{0, 0}, {1, 13, 0x20}, {2, 30}});
    EXPECT_EQ(ModelMtlCreateMultiPass(unknownOp, 0, 2, nullptr, false), nullptr);
    Caps(PROGRAMS);
    const ModelMtlLayers l = Layers({{0, 0, 0x22}, {1, 13, 0x20}});
    // The material flags 0x90 lose 0x10 on their way into the block, so the expected block is made
    // with 0x80.
    EXPECT_TRUE(Same(Keep(ModelMtlCreateProgram(l, 0x90, 2, nullptr, false)),
                     Block(MODEL_MTL_BLOCK_OPAQUE_PAIR_0, l, 0x80)));
}

// ---- the translucent forms

TEST_F(MdlMtlProgTest, TranslucentPassDrawsTheFirstLayerAndItsModulators) {
    Caps(0);
    // Lit by a layer with 0x22 even when that layer (holding all of
    // 0x200022) is left out: colour 13 (variant 0), argument word 0x601 |
    // 0x20 for a first operation 0, flags without 0x4007B; sort 11.
    ModelMtlLayers l = Layers({{0, 0, 0x40059 | 0x100, 0, 1}, {1, 13, 0x180, 0, 2}, {2, 14, 0x200022 | 0x4}});
    // Neither bit of 0x22 is in layer 0's flags, so the light comes from the third layer alone.
    // That layer has no stage, which leaves two, and layer 0 keeps only 0x100.
    HGrMaterial want = Passes(l, {7}, {2}, {{0, 13, 13, 0x621, 0x100}, {1, 13, 16, 1, 0x180}}, 0, 11);
    EXPECT_TRUE(Same(Keep(ModelMtlCreateTranslucentPass(l, 0, 0)), want));
    // Not lit: colour 0, 0x201 | 0x2 for another first operation; sort 15
    // for operations 1, 2, 7 and 8.
    l = Layers({{0, 1, 0x2}, {1, 13, 0x20}});
    // Layer 0 has 0x2 and layer 1 has 0x20, but no single layer has both, so the pass stays unlit.
    // Both bits are then dropped from the stage flags.
    want = Passes(l, {7}, {2}, {{0, 0, 13, 0x203, 0}, {1, 13, 16, 1, 0}}, 0x80, 15);
    EXPECT_TRUE(Same(Keep(ModelMtlCreateTranslucentPass(l, 0x80, 3)), want));
    // Lit by the second layer: colour 13 or 14 by the variant.
    l = Layers({{0, 7, 0x2}, {1, 14, 0x22}});
    for (uint32_t variant : {0u, 1u}) {
        ModelSetMaterialVariant(variant);
        // Only the first stage's colour operation follows the variant; the second layer keeps its
        // own operation 14. The argument word is 0x601 | 0x2, and the first operation 7 gives sort
        // 15.
        want = Passes(l, {7}, {2}, {{0, variant ? 14u : 13u, 13, 0x603, 0}, {1, 14, 16, 1, 0}}, 0x80, 15);
        EXPECT_TRUE(Same(Keep(ModelMtlCreateTranslucentPass(l, 0x80, 3)), want)) << variant;
    }
    // Refused shapes.
    EXPECT_EQ(ModelMtlCreateTranslucentPass(Layers({{0, 3}, {1, 13}}), 0, 0), nullptr);
    // Operation 5 belongs to the pair form and is not a modulator here.
    EXPECT_EQ(ModelMtlCreateTranslucentPass(Layers({{0, 0}, {1, 5}}), 0, 0), nullptr);
    // Five layers are one too many; the next line shows that four are accepted, with 8 as the
    // first operation.
    EXPECT_EQ(ModelMtlCreateTranslucentPass(Layers({{0, 0}, {1, 13}, {2, 13}, {3, 13}, {4, 13}}), 0, 0), nullptr);
    EXPECT_NE(Keep(ModelMtlCreateTranslucentPass(Layers({{0, 8}, {1, 13}, {2, 13}, {3, 14}}), 0, 0)), nullptr);
}

// Operations 0 and 5 with a lit second layer: one pass, the layers swapped.
TEST_F(MdlMtlProgTest, TranslucentPairSwapsItsLayers) {
    Caps(PROGRAMS | OBJECTS);
    // The flags carry everything the pair drops plus bits it must keep: 0x180 | 0x7B comes out as
    // 0x180, and 0x22 | 0x100 as 0x100. Coordinate sources and transforms differ, so they must
    // move along with the swapped layers.
    const ModelMtlLayers l = Layers({{0, 0, 0x180 | 0x7B, 0, 1}, {1, 5, 0x22 | 0x100, 1, 2}});
    for (uint32_t variant : {0u, 1u}) {
        ModelSetMaterialVariant(variant);
        const HGrMaterial want =
            Passes(l, {7}, {2}, {{1, variant ? 14u : 13u, 0, 0xC03, 0x100}, {0, 19, 0, 9, 0x180}}, 0x80, 11);
        EXPECT_TRUE(Same(Keep(ModelMtlCreateTranslucentPair(l, 0x80, 4)), want)) << variant;
    }
    // The same two stages as variant 0 above; mode 11 raises the sort order from 11 to 15.
    const HGrMaterial modeEleven = Passes(l, {7}, {2}, {{1, 13, 0, 0xC03, 0x100}, {0, 19, 0, 9, 0x180}}, 0, 15);
    ModelSetMaterialVariant(0);
    EXPECT_TRUE(Same(Keep(ModelMtlCreateTranslucentPair(l, 0, 11)), modeEleven));
    // 0x20 without 0x2 is not lit, so the pair is refused. The next two lines vary the second
    // operation and the layer count.
    EXPECT_EQ(ModelMtlCreateTranslucentPair(Layers({{0, 0}, {1, 5, 0x20}}), 0, 0), nullptr);
    EXPECT_EQ(ModelMtlCreateTranslucentPair(Layers({{0, 0}, {1, 4, 0x22}}), 0, 0), nullptr);
    EXPECT_EQ(ModelMtlCreateTranslucentPair(Layers({{0, 0}, {1, 5, 0x22}, {2, 13}}), 0, 0), nullptr);
}

// Every layer of operation 3 without flag bits 0x7: operation 4, flags |
// 0x12, made directly (no variant rule).
TEST_F(MdlMtlProgTest, AlphaLayersBecomeOperationFour) {
    // With variant 1 other forms would use 14; here the operation must still be 4.
    ModelSetMaterialVariant(1);
    const ModelMtlLayers l = Layers({{0, 3, 0x20, 0, 1}, {1, 3, 0x100, 1, 2}});
    // 0x20 | 0x12 is 0x32 and 0x100 | 0x12 is 0x112.
    const uint32_t ops[2] = {4, 4}, flags[2] = {0x32, 0x112};
    const HGrMaterial want = Keep(GrMaterialCreate(2, l.textures, ops, flags, l.coordSources, l.transforms, 0x80, 11));
    EXPECT_TRUE(Same(Keep(ModelMtlCreateAlphaLayers(l, 0x80, 4)), want));
    // One layer with a bit of 0x7 refuses the whole list, as does one with another operation on
    // the line below.
    EXPECT_EQ(ModelMtlCreateAlphaLayers(Layers({{0, 3}, {1, 3, 0x2}}), 0, 0), nullptr);
    EXPECT_EQ(ModelMtlCreateAlphaLayers(Layers({{0, 3}, {1, 4}}), 0, 0), nullptr);
}

TEST(MdlMtlProg, SortForMode) {
    // Runs past the operations that raise the sort order, so the 11 of the others is checked too;
    // mode 11 must give 15 for them all.
    for (uint32_t op = 0; op < 16; ++op) {
        const bool translucentOp = op == 1 || op == 2 || op == 7 || op == 8;
        EXPECT_EQ(ModelMtlSortForMode(0, op), translucentOp ? 15u : 11u) << op;
        EXPECT_EQ(ModelMtlSortForMode(11, op), 15u) << op;
    }
}

}  // namespace
