// Layered model materials: a material of the geometry record becomes one
// graphics material per kind (plain or effect build, translucent build,
// impostor pass, mip-level view), with the built-in textures and materials
// every build can fall back on.
#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdlint.h"

#include <algorithm>

namespace {

constexpr uint32_t BUILTIN_TEXTURES = 8;
constexpr uint32_t BUILTIN_MATERIALS = 9;  // 'A'..'I'

// Entry 0 stays null, so a texture number is used directly as the index.
HGrTexture s_textures[BUILTIN_TEXTURES + 1];  // 1-based
HGrMaterial s_materials[BUILTIN_MATERIALS];
HGrMaterialProgram s_program;
// Set as the last step of initialisation and cleared on closing. ModelMtlCreateLayers reads it to
// know whether the white texture can stand in for a missing one.
bool s_texInitialized;

// Numbers into s_textures, one above the position in the colour table: 5 is the fifth colour,
// 0xFFFFFFFF.
constexpr uint32_t TEX_CLEAR = 1, TEX_MISSING = 2, TEX_WHITE = 5;

HGrMaterial Duplicate(HGrMaterial material) {
    // Gives the caller a handle of its own, as the building functions do, while the one in
    // s_materials stays for ModelMtlCloseBuiltins.
    return HandleFromRec<HGrMaterial>(HandleDuplicate(HandleToRec(material)));
}

// The base textures when every name has one; a record whose textures were
// never loaded answers null so that the first layer that needs one asserts.
const HGrTexture *BaseTexs(const CModelGeometry *geom) {
    return geom->m_baseTexs.size() >= geom->m_baseTexNames.count ? geom->m_baseTexs.data() : nullptr;
}

// Layer flags as the file gave them, less a texture-identity bit on a layer
// without an operation argument: the graphics core refuses that pair with an
// assertion, and file data must not reach one.
uint32_t LayerFlags(uint32_t fileFlags) {
    if ((fileFlags & GR_TEXFLAG_TEXTURE_IDENTITY) && !(fileFlags & GR_TEXFLAG_OP_ARG_MASK))
        return fileFlags & ~GR_TEXFLAG_TEXTURE_IDENTITY;
    return fileFlags;
}

// The material's own layers: texture by the slot rule, the rest as loaded.
void FillLayers(const CModelGeometry *geom, const MdlMaterial *mtl, uint32_t firstLayer,
                const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], ModelMtlLayers *l) {
    // The limit is strict so that one more layer still fits: the impostor pass appends its clear
    // layer behind these.
    ASSERTMSG(mtl->layerCount < MDLEXP_MAX_MTL_SHADERS, "mtlData->shaderCount < MDLEXP_MAX_MTL_SHADERS");
    const MdlLayeredMtls &lm = geom->m_layeredMtls;
    // The layer arrays are flat and shared by the geometry's materials, each of which owns a run
    // beginning at firstLayer. A run of 2 from 4 reads entries 4 and 5 and needs a size of at
    // least 6. The other arrays are taken to be as long as texSlot.
    ASSERTMSG(firstLayer + mtl->layerCount <= lm.texSlot.size(), "firstLayer + shaderCount <= layerCount");
    for (uint32_t i = 0; i < mtl->layerCount; ++i) {
        const uint32_t at = firstLayer + i;
        l->textures[i] =
            ModelMtlLayerTexture(lm.texSlot[at], lm.blitSlot[at], BaseTexs(geom), geom->m_baseTexNames.count, blitTexs);
        l->texOps[i] = lm.texOp[at];
        l->flags[i] = LayerFlags(lm.flags[at]);
        l->coordSources[i] = lm.coordSource[at];
        l->transforms[i] = int32_t(lm.texTransformIndex[at]);
    }
    l->count = mtl->layerCount;
}

// Program materials exist for pixel shader ids 1 and 2 only.
bool WantsProgram(const MdlMaterial *mtl) {
    switch (mtl->pixelShaderId) {
    case 0:
        return false;
    case 1:
    case 2:
        return true;
    default:
        ErrAssert("No valid case for switch variable 'mtlData->pixelShaderId'", __FILE__, __LINE__);
    }
}

HGrMaterial CreateFromLists(const ModelMtlLayers &l, uint32_t materialFlags, uint32_t sortOrder) {
    return ModelMtlCreateLayers(l.count, l.textures, l.texOps, l.flags, l.coordSources, l.transforms, materialFlags,
                                sortOrder);
}

}  // namespace

// Returns the shared handle without duplicating it, so the caller must not close it. It is null
// before initialisation and after closing.
HGrTexture ModelMtlBuiltinTexture(uint32_t number) {
    ASSERTMSG(number >= 1 && number <= BUILTIN_TEXTURES, "number in 1..8");
    return s_textures[number];
}

HGrMaterial ModelMtlBuiltinMaterial(char letter) {
    ASSERTMSG(letter >= 'A' && letter <= 'I', "letter in 'A'..'I'");
    return s_materials[letter - 'A'];
}

HGrMaterialProgram ModelMtlBuiltinProgram() {
    return s_program;
}

bool ModelMtlBuiltinsReady() {
    return s_texInitialized;
}

void ModelMtlInitBuiltins() {
    ASSERTMSG(!s_texInitialized, "!s_texInitialized");
    static constexpr uint32_t s_colours[BUILTIN_TEXTURES] = {0x00000000, 0xFF300000, 0xFFFF0000, 0xFF00FF00,
                                                             0xFFFFFFFF, 0x60FF0000, 0x6000FF00, 0x600000FF};
    // Textures come first because the materials below are created from their handles.
    for (uint32_t i = 0; i < BUILTIN_TEXTURES; ++i)
        s_textures[i + 1] = GrTextureCreateSolid(&s_colours[i]);
    struct Builtin {
        uint32_t texture, texOp, layerFlags, materialFlags;
    };
    static constexpr Builtin s_builtins[BUILTIN_MATERIALS] = {
        {3, 0, 0, 0x80},        {4, 0, 0, 0x80},        {5, 0, 0, 0x80}, {5, 0, 0x400000, 0x80},
        {5, 0, 0x400062, 0x80}, {6, 7, 0, 0x80},        {7, 7, 0, 0x80}, {8, 7, 0, 0x80},
        {5, 7, 0x1A, 0},
    };
    for (uint32_t i = 0; i < BUILTIN_MATERIALS; ++i) {
        const Builtin &b = s_builtins[i];
        const int32_t zero = 0;
        // Goes through the same function as file materials, so the lighting model in force at this
        // moment is built into the built-ins. Under variant 1, flags 0x400062 contain 0x22 and are
        // rewritten, whereas 0x1A has 0x2 without 0x20 and stays.
        s_materials[i] = ModelMtlCreateLayers(1, &s_textures[b.texture], &b.texOp, &b.layerFlags, &zero, &zero,
                                              b.materialFlags, GR_SORT_DEFAULT);
        ASSERTMSG(s_materials[i], "builtin material");
    }
    const std::vector<uint8_t> &program = ModelMtlProgramData();
    s_program = GrMaterialProgramCreate(0, uint32_t(program.size()), program.data(), 12, MODEL_MTL_PROGRAM_CONSTANTS);
    s_texInitialized = true;
}

void ModelMtlCloseBuiltins() {
    // Closes in the reverse order of use, materials before the textures they were made from.
    // Handles are set to null, so a second call does nothing and initialisation may run again.
    for (HGrMaterial &m : s_materials) {
        if (m)
            GrMaterialClose(m);
        m = nullptr;
    }
    for (HGrTexture &t : s_textures) {
        if (t)
            GrTextureClose(t);
        t = nullptr;
    }
    if (s_program)
        GrMaterialProgramClose(s_program);
    s_program = nullptr;
    s_texInitialized = false;
}

HGrTexture ModelMtlLayerTexture(uint32_t texSlot, uint32_t blitSlot, const HGrTexture *baseTexs, uint32_t baseTexCount,
                                const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS]) {
    // The low seven bits choose the base texture: 0x83 gives 3, which with three names is out of
    // range and yields the missing texture. This test comes first, so a blit texture cannot rescue
    // a bad index.
    const uint32_t texPathIndex = texSlot & 0x7F;
    if (texPathIndex >= baseTexCount)
        return s_textures[TEX_MISSING];
    const uint32_t slot = blitSlot & 0x1F;
    // A replacement texture wins over the base texture and also spares the need for one, so a
    // geometry without loaded textures asserts only if it gets this far without a replacement.
    if (slot < MODEL_NUM_TEX_BLITIDS && blitTexs[slot])
        return blitTexs[slot];
    ASSERTMSG(baseTexs && baseTexs[texPathIndex], "baseTexs[texPathIndex]");
    return baseTexs[texPathIndex];
}

HGrMaterial ModelMtlCreateLayers(uint32_t layerCount, const HGrTexture *textures, const uint32_t *texOps,
                                 const uint32_t *layerFlags, const int32_t *coordSources, const int32_t *transforms,
                                 uint32_t materialFlags, uint32_t sortOrder) {
    uint32_t lit[MDLEXP_MAX_MTL_SHADERS + 1];
    if (layerFlags && ModelGetMaterialVariant() == 1) {
        ASSERTMSG(layerCount <= MDLEXP_MAX_MTL_SHADERS + 1, "layerCount");
        // Under the second lighting model the diffuse colour is half as
        // bright: a layer modulated by it doubles the product.
        for (uint32_t i = 0; i < layerCount; ++i) {
            lit[i] = layerFlags[i];
            // Both bits must be set. 0x62 loses 0x2, keeps 0x60 and gains the doubling flag. The
            // change is made in a copy, because callers may try several builders with the same
            // layer lists.
            if ((lit[i] & 0x22) == 0x22)
                lit[i] = (lit[i] & ~0x2u) | GR_TEXFLAG_MODULATE_2X_ARG;
        }
        layerFlags = lit;
        materialFlags |= 0x2000;
    }
    // An effect layer without a texture samples none; the core wants one
    // on every layer, so it gets the white built-in.
    HGrTexture filled[MDLEXP_MAX_MTL_SHADERS + 1];
    if (s_texInitialized && layerCount <= MDLEXP_MAX_MTL_SHADERS + 1 &&
        std::find(textures, textures + layerCount, nullptr) != textures + layerCount) {
        for (uint32_t i = 0; i < layerCount; ++i)
            filled[i] = textures[i] ? textures[i] : ModelMtlBuiltinTexture(5);
        textures = filled;
    }
    return GrMaterialCreate(layerCount, textures, texOps, layerFlags, coordSources, transforms, materialFlags,
                            sortOrder);
}

HGrMaterial ModelMtlBuildLayered(CModelGeometry *geom, const MdlMaterial *mtl, uint32_t firstLayer, uint32_t key,
                                 const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t envSlot,
                                 uint32_t buildFlags, uint32_t *resultFlags) {
    // A key of 0 means no effect. Otherwise the effect table is chosen by where the model came
    // from, 1 for a file system path and 0 for the archive, and the effect works on the layer
    // lists in place. An unknown key gives a copy of built-in 'E' instead of a failure.
    ModelMtlLayers l;
    FillLayers(geom, mtl, firstLayer, blitTexs, &l);
    const uint8_t *effectEntry = nullptr;
    // Mode 11 and materials that start by adding light take no effect layers.
    if (key && mtl->modeCode != 11 && l.texOps[0] != 3) {
        const uint32_t which = (geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_OS_PATH) ? 1 : 0;
        if (!ModelEffectGetLayers(ModelEffectTableGet(which), key, &l, envSlot, resultFlags, &effectEntry)) {
            LogMsgA(1, "no effect found for 0x%x", key);
            return Duplicate(s_materials['E' - 'A']);
        }
    }
    const uint32_t materialFlags = mtl->renderFlags | buildFlags;
    if (WantsProgram(mtl)) {
        // A null program material is not an error: the same layers are then built without a
        // program.
        if (HGrMaterial m = ModelMtlCreateProgram(l, materialFlags, mtl->modeCode, effectEntry, false))
            return m;
    }
    HGrMaterial m = CreateFromLists(l, materialFlags, mtl->modeCode);
    ASSERTMSG(m, "material");
    return m;
}

HGrMaterial ModelMtlBuildTranslucent(CModelGeometry *geom, uint32_t firstLayer, const MdlMaterial *mtl,
                                     const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t envSlot,
                                     uint32_t buildFlags, uint32_t *resultFlags) {
    ModelMtlLayers l;
    FillLayers(geom, mtl, firstLayer, blitTexs, &l);
    const uint32_t materialFlags = mtl->renderFlags | buildFlags;
    // Tests the ids directly instead of using WantsProgram, so another id does not assert here,
    // but does so if the last fallback is reached.
    if (mtl->pixelShaderId == 1 || mtl->pixelShaderId == 2) {
        if (HGrMaterial m = ModelMtlCreateProgram(l, materialFlags, 15, nullptr, true))
            return m;
    }
    // The builders are tried in a fixed order, and the first that returns a material wins. A null
    // result just passes the work on.
    if (HGrMaterial m = ModelMtlCreateTranslucentPass(l, materialFlags, mtl->modeCode))
        return m;
    if (HGrMaterial m = ModelMtlCreateTranslucentPair(l, materialFlags, mtl->modeCode))
        return m;
    if (HGrMaterial m = ModelMtlCreateAlphaLayers(l, materialFlags, mtl->modeCode))
        return m;
    // The last resort is the ordinary build with key 0, so no effect is looked up and neither
    // envSlot nor resultFlags is used.
    return ModelMtlBuildLayered(geom, mtl, firstLayer, 0, blitTexs, envSlot, buildFlags, resultFlags);
}

HGrMaterial ModelMtlBuildImpostorPass(CModelGeometry *geom, uint32_t firstLayer,
                                      const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], const MdlMaterial *mtl,
                                      uint32_t buildFlags) {
    ModelMtlLayers l;
    FillLayers(geom, mtl, firstLayer, blitTexs, &l);
    // The pass ends on a clear layer so that the sheet keeps only coverage.
    const uint32_t n = l.count;
    l.textures[n] = s_textures[TEX_CLEAR];
    l.texOps[n] = 1;
    l.flags[n] = 0;
    l.coordSources[n] = -1;
    l.transforms[n] = 0;
    l.count = n + 1;
    // The material's own renderFlags are left out here, unlike in the other builds.
    const uint32_t materialFlags = buildFlags | 0x10;
    if (WantsProgram(mtl)) {
        if (HGrMaterial m = ModelMtlCreateProgram(l, materialFlags, mtl->modeCode, nullptr, false))
            return m;
    }
    // Checking n makes sure that texOps[0] belongs to the material and not to the appended layer.
    // In this case one white layer with the first layer's settings replaces the whole list, the
    // clear layer included.
    if (n && l.texOps[0] == GR_TEXOP_LOAD) {
        return ModelMtlCreateLayers(1, &s_textures[TEX_WHITE], &l.texOps[0], &l.flags[0], &l.coordSources[0],
                                    &l.transforms[0], materialFlags, GR_SORT_DEFAULT);
    }
    return CreateFromLists(l, materialFlags, GR_SORT_DEFAULT);
}

HGrMaterial ModelMtlBuildMipView(CModelGeometry *geom, uint32_t firstLayer, const MdlMaterial *mtl) {
    ASSERTMSG(mtl->layerCount < MDLEXP_MAX_MTL_SHADERS, "mtlData->shaderCount < MDLEXP_MAX_MTL_SHADERS");
    const MdlLayeredMtls &lm = geom->m_layeredMtls;
    ASSERTMSG(firstLayer + mtl->layerCount <= lm.texSlot.size(), "firstLayer + shaderCount <= layerCount");
    ModelMtlLayers l;
    for (uint32_t i = 0; i < mtl->layerCount; ++i) {
        const uint32_t at = firstLayer + i;
        const uint32_t texPathIndex = lm.texSlot[at] & 0x7F;
        if (texPathIndex < geom->m_baseTexNames.count) {
            // The mip-level textures share their index with the base texture names and must have
            // been created before this call.
            ASSERTMSG(texPathIndex < geom->m_mipViewTexs.size(), "mipViewTexs[texPathIndex]");
            l.textures[i] = geom->m_mipViewTexs[texPathIndex];
        } else {
            l.textures[i] = s_textures[TEX_MISSING];
        }
        l.texOps[i] = lm.texOp[at];
        l.flags[i] = LayerFlags(lm.flags[at]) | GR_TEXFLAG_MIP_POINT;
        l.coordSources[i] = lm.coordSource[at];
        l.transforms[i] = int32_t(lm.texTransformIndex[at]);
    }
    l.count = mtl->layerCount;
    // Built from the plain layer lists whatever the pixelShaderId is; effects and replacement
    // textures play no part in this view either.
    HGrMaterial m = CreateFromLists(l, mtl->renderFlags, mtl->modeCode);
    ASSERTMSG(m, "mtl");
    return m;
}
