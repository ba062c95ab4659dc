// Program materials and their fixed-function stand-ins. A layered material
// meant for a pixel program becomes the built-in program or a built-in
// material block when the device draws programs, else a multi-pass
// approximation over layers 1 to 3 (layer 1 the lit base; layer 0, the glow,
// is left out). The translucent forms here are tried by the translucent
// build before it falls back to the opaque material. A form the device
// refuses is closed and answered as null: the caller tries the next one.
#include "engine/gr/grdev.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grstage.h"
#include "engine/model/mdlamet.h"
#include "engine/model/mdlint.h"

#include <algorithm>
#include <vector>

namespace {

// Read from GR_METRIC_CAPS. CAPS_PROGRAM_OBJECTS counts only once CAPS_PIXEL_PROGRAMS is set: a
// metric of 0x200 alone still means fixed function.
constexpr uint32_t CAPS_PIXEL_PROGRAMS = 0x8000;
constexpr uint32_t CAPS_PROGRAM_OBJECTS = 0x200;
constexpr uint32_t PROGRAM_MATERIAL_FLAGS = 0x1800000;
constexpr uint32_t STAGE_CARRY = GR_TEXFLAG_CARRY_PASS;  // the "+" stages: 0x80000
constexpr uint32_t LIT_LAYER = 0x22;                      // modulate by the diffuse colour
// TRANSLUCENT_DROP is PAIR_DROP plus 0x40000. Both contain the two LIT_LAYER bits, so whether a
// layer is lit has to be read from its raw flags before masking; the light then travels in the
// stage's colour operation and argument word.
constexpr uint32_t TRANSLUCENT_DROP = 0x4007B;
constexpr uint32_t PAIR_DROP = 0x7B;

// The effect record's flag word: bit 0, the effect owns the colour, makes
// the base lit.
bool EffectLit(const uint8_t *effectEntry) {
    return effectEntry && (effectEntry[0] & AMET_EFFECT_OWNS_COLOR);
}

// Both bits must sit in the same layer: 0x20 or 0x2 alone is not lit.
bool LayerLit(uint32_t flags) {
    return (flags & LIT_LAYER) == LIT_LAYER;
}

// Sort order 2 replaces the frame (0) unless the caller wants a translucent form; other sort
// orders blend with operation 7.
uint32_t FrameBlend(uint32_t sortOrder, bool translucent) {
    return sortOrder == 2 && !translucent ? 0 : 7;
}

// Closes a material the default device cannot draw.
HGrMaterial Validated(HGrMaterial material) {
    // A null material passes straight through, so creation calls can be wrapped without a check of
    // their own.
    if (material && !GrDeviceValidateMaterial(nullptr, material)) {
        GrMaterialClose(material);
        return nullptr;
    }
    return material;
}

// Stage lists of a pass material, built pass by pass.
struct Passes {
    // bufferOps and stageCounts hold one entry per pass. The other vectors run in parallel with
    // one entry per stage, in drawing order, so the stage counts must add up to textures.size().
    std::vector<uint32_t> bufferOps, stageCounts, args, colorOps, alphaOps, flags;
    std::vector<HGrTexture> textures;
    std::vector<int32_t> coords, transforms;

    // Has to come before the pass's first Stage, which counts itself onto the last entry of
    // stageCounts.
    void Pass(uint32_t bufferOp) {
        bufferOps.push_back(bufferOp);
        stageCounts.push_back(0);
    }
    // Texture, coordinate source and transform come from the layer. The flags are a separate
    // argument because callers mask them or add STAGE_CARRY.
    void Stage(const ModelMtlLayers &l, uint32_t layer, uint32_t colorOp, uint32_t alphaOp, uint32_t argWord,
               uint32_t layerFlags) {
        stageCounts.back() += 1;
        textures.push_back(l.textures[layer]);
        colorOps.push_back(colorOp);
        alphaOps.push_back(alphaOp);
        args.push_back(argWord);
        flags.push_back(layerFlags);
        coords.push_back(l.coordSources[layer]);
        transforms.push_back(l.transforms[layer]);
    }
    // The core takes only operations it knows and coordinate sets used from
    // 0 up without a gap; the layers come from a model file, so anything
    // else is refused here rather than asserted there.
    bool Acceptable() const {
        for (uint32_t op : bufferOps)
            if (op >= GR_TEXOPS)
                return false;
        for (size_t i = 0; i < colorOps.size(); ++i)
            if (colorOps[i] >= GR_TEXOPS || alphaOps[i] >= GR_TEXOPS)
                return false;
        // Builds a mask of the sets in use and compares it with a full mask up to the highest one.
        // Sets 0 and 2 give used 5 against 7 and are refused; 0 and 1 give 3 against 3. Values
        // outside 0 to 31 are not counted. The shift is done in 64 bits because a range of 32
        // would overflow a 32-bit one.
        uint32_t used = 0, range = 0;
        for (int32_t c : coords) {
            if (c >= 0 && c < 32) {
                used |= 1u << c;
                range = std::max(range, uint32_t(c) + 1);
            }
        }
        return used == (range ? uint32_t((uint64_t(1) << range) - 1) : 0u);
    }
    // Null means either that the lists were not acceptable, in which case no material was made, or
    // that the device refused the result.
    HGrMaterial Create(uint32_t materialFlags, uint32_t sortOrder) const {
        if (!Acceptable())
            return nullptr;
        return Validated(GrMaterialCreatePasses(
            uint32_t(bufferOps.size()), bufferOps.data(), stageCounts.data(), uint32_t(textures.size()),
            args.data(), textures.data(), colorOps.data(), alphaOps.data(), flags.data(), coords.data(),
            transforms.data(), materialFlags, sortOrder));
    }
};

// Operations 3 of layers 2 and 3 are drawn as 4 by the passes.
uint32_t PassOp(uint32_t texOp) {
    return texOp == 3 ? 4 : texOp;
}

// Takes only the textures from the layers; their flags, coordinate sources and transforms are not
// passed on. Material flags of 0x90 reach the block as 0x80, since 0x10 is among the bits masked
// off.
HGrMaterial CreateBlock(ModelMtlBlock block, uint32_t textureCount, const HGrTexture *textures,
                        uint32_t materialFlags) {
    const std::vector<uint8_t> &data = ModelMtlBlockData(block);
    // Data materials choose their own sort and culling flags.
    return Validated(GrMaterialCreateFromData(uint32_t(data.size()), data.data(), textureCount, textures, 0, nullptr,
                                              materialFlags & ~GR_MATERIAL_FILE_INVALID_FLAGS));
}

}  // namespace

// With mode 4, operation 0 sorts at 11 and operation 7 at 15; with mode 11 every operation sorts
// at 15.
uint32_t ModelMtlSortForMode(uint32_t modeCode, uint32_t texOp) {
    if (modeCode == 11 || texOp == 1 || texOp == 2 || texOp == 7 || texOp == 8)
        return 15;
    return 11;
}

// Picks one program form by capability, variant and layer count. When none fits, or the device
// refuses the one chosen, the multi-pass form is tried last, so null means that failed too.
HGrMaterial ModelMtlCreateProgram(const ModelMtlLayers &layers, uint32_t materialFlags, uint32_t sortOrder,
                                  const uint8_t *effectEntry, bool translucent) {
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    HGrMaterial material = nullptr;
    if (!(caps & CAPS_PIXEL_PROGRAMS)) {
        // Fixed function only.
    } else if (caps & CAPS_PROGRAM_OBJECTS) {
        const HGrMaterialProgram program = ModelMtlBuiltinProgram();
        // The built-in program is used for two layers only. Three or more go on to the passes even
        // on a device with program objects.
        if (layers.count == 2 && program) {
            const uint32_t textureCount = 2;
            const uint32_t frameBlend = FrameBlend(sortOrder, translucent);
            material = Validated(GrMaterialCreateFromPrograms(
                1, &program, nullptr, &textureCount, layers.textures, layers.flags, layers.coordSources,
                layers.transforms, &frameBlend, materialFlags | PROGRAM_MATERIAL_FLAGS, sortOrder));
        }
    } else {
        const uint32_t variant = ModelGetMaterialVariant();
        if (layers.count == 2) {
            const bool opaque = sortOrder == 2 && !translucent;
            const ModelMtlBlock block = opaque ? (variant == 1 ? MODEL_MTL_BLOCK_OPAQUE_PAIR_1
                                                               : MODEL_MTL_BLOCK_OPAQUE_PAIR_0)
                                               : (variant == 1 ? MODEL_MTL_BLOCK_BLENDED_PAIR_1
                                                               : MODEL_MTL_BLOCK_BLENDED_PAIR_0);
            // sortOrder has done its work in choosing the opaque or the blended block; it is not
            // handed to the block itself.
            material = CreateBlock(block, 2, layers.textures, materialFlags);
        } else if (layers.count == 3 && layers.texOps[2] == 14 && variant == 1) {
            material = CreateBlock(MODEL_MTL_BLOCK_THREE_LAYER, 3, layers.textures, materialFlags);
        }
    }
    if (material)
        return material;
    return ModelMtlCreateMultiPass(layers, materialFlags, sortOrder, effectEntry, translucent);
}

// The first pass draws layer 1. Each later pass draws the next layer and then layer 1 again, both
// with STAGE_CARRY. Layers from 4 up are ignored, and fewer than two layers give null.
HGrMaterial ModelMtlCreateMultiPass(const ModelMtlLayers &layers, uint32_t materialFlags, uint32_t sortOrder,
                                    const uint8_t *effectEntry, bool translucent) {
    if (layers.count < 2)
        return nullptr;
    const bool lit = EffectLit(effectEntry);
    const uint32_t m = ModelGetMaterialVariant() == 1 ? 14 : 13;
    const uint32_t *f = layers.flags;
    Passes p;
    p.Pass(FrameBlend(sortOrder, translucent));
    if (layers.count == 2) {
        p.Stage(layers, 1, 14, 14, 0x603, f[1]);
        return p.Create(materialFlags, sortOrder);
    }
    p.Stage(layers, 1, m, 14, 0xC03, f[1]);
    const uint32_t op2 = PassOp(layers.texOps[2]);
    // The layer's own operation becomes the buffer operation of its pass, not a stage operation.
    p.Pass(op2);
    if (layers.count == 3) {
        // Operation 7 takes alpha operation 21 and the others 16: a texOp of 3 becomes 4 and gets
        // 16. The effect's light changes the colour operation from 0 to 13 and the argument word
        // from 3 to 0x303.
        p.Stage(layers, 2, lit ? 13 : 0, op2 != 7 ? 16 : 21, lit ? 0x303 : 3, f[2] | STAGE_CARRY);
        p.Stage(layers, 1, 16, 14, 2, f[1] | STAGE_CARRY);
        return p.Create(materialFlags, sortOrder);
    }
    const uint32_t op3 = PassOp(layers.texOps[3]);
    // With three passes layer 2 stays unlit whatever the effect says; the light goes to layer 3 in
    // the last pass.
    p.Stage(layers, 2, 0, op2 != 7 ? 16 : 21, 3, f[2] | STAGE_CARRY);
    p.Stage(layers, 1, 16, 14, 2, f[1] | STAGE_CARRY);
    p.Pass(op3);
    p.Stage(layers, 3, lit ? 13 : 0, op3 != 7 ? 16 : 21, lit ? 0x303 : 3, f[3] | STAGE_CARRY);
    p.Stage(layers, 1, 16, 14, 2, f[1] | STAGE_CARRY);
    return p.Create(materialFlags, sortOrder);
}

// One blended pass: the first layer, then those after it as modulators. Takes one to four layers,
// and the later ones must have operation 13 or 14.
HGrMaterial ModelMtlCreateTranslucentPass(const ModelMtlLayers &layers, uint32_t materialFlags, uint32_t modeCode) {
    if (layers.count == 0 || layers.count > 4)
        return nullptr;
    const uint32_t first = layers.texOps[0];
    if (!(first == 0 || first == 1 || first == 2 || first == 7 || first == 8))
        return nullptr;
    bool lit = LayerLit(layers.flags[0]);
    for (uint32_t i = 1; i < layers.count; ++i) {
        if (layers.texOps[i] != 13 && layers.texOps[i] != 14)
            return nullptr;
        lit |= LayerLit(layers.flags[i]);
    }
    const uint32_t variant = ModelGetMaterialVariant();
    Passes p;
    p.Pass(7);
    const uint32_t colorOp = lit ? (variant == 1 ? 14 : 13) : 0;
    // The argument word is built from two choices: lit with a first operation of 7 gives 0x603,
    // unlit with a first operation of 0 gives 0x221.
    const uint32_t args = (lit ? 0x601 : 0x201) | (first == 0 ? 0x20 : 0x2);
    p.Stage(layers, 0, colorOp, 13, args, layers.flags[0] & ~TRANSLUCENT_DROP);
    for (uint32_t i = 1; i < layers.count; ++i) {
        // A layer holding all of 0x200022 gets no stage, though the loop above has already let it
        // light the material.
        if ((layers.flags[i] & 0x200022) == 0x200022)
            continue;
        p.Stage(layers, i, layers.texOps[i], 16, 1, layers.flags[i] & ~TRANSLUCENT_DROP);
    }
    return p.Create(materialFlags, ModelMtlSortForMode(modeCode, first));
}

// Accepts exactly operations 0 and 5 with a lit second layer. That layer is drawn first and the
// first layer after it, and the sort order is 11 except in mode 11.
HGrMaterial ModelMtlCreateTranslucentPair(const ModelMtlLayers &layers, uint32_t materialFlags, uint32_t modeCode) {
    if (layers.count != 2 || layers.texOps[0] != 0 || layers.texOps[1] != 5 || !LayerLit(layers.flags[1]))
        return nullptr;
    const uint32_t m = ModelGetMaterialVariant() == 1 ? 14 : 13;
    Passes p;
    p.Pass(7);
    p.Stage(layers, 1, m, 0, 0xC03, layers.flags[1] & ~PAIR_DROP);
    p.Stage(layers, 0, 19, 0, 9, layers.flags[0] & ~PAIR_DROP);
    return p.Create(materialFlags, ModelMtlSortForMode(modeCode, 0));
}

HGrMaterial ModelMtlCreateAlphaLayers(const ModelMtlLayers &layers, uint32_t materialFlags, uint32_t modeCode) {
    if (layers.count == 0)
        return nullptr;
    uint32_t ops[MDLEXP_MAX_MTL_SHADERS + 1];
    uint32_t flags[MDLEXP_MAX_MTL_SHADERS + 1];
    for (uint32_t i = 0; i < layers.count; ++i) {
        // One layer that does not fit refuses the whole material, before anything has been
        // created.
        if (layers.texOps[i] != 3 || (layers.flags[i] & 0x7))
            return nullptr;
        ops[i] = 4;
        flags[i] = layers.flags[i] | 0x12;
    }
    return GrMaterialCreate(layers.count, layers.textures, ops, flags, layers.coordSources, layers.transforms,
                            materialFlags, ModelMtlSortForMode(modeCode, 3));
}
