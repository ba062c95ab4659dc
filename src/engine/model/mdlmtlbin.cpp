// Binary model materials: a material file in the graphics core's AMAT
// format with the model's textures and transform slots, or the replacement
// an effect table names for that file.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/ospath.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/model/mdlamet.h"
#include "engine/model/mdlint.h"

#include <string>
#include <vector>

namespace {

// Added to the flags of a material created while the variant is 0, and not added for other
// variants.
constexpr uint32_t AMAT_FLAG_VARIANT_0 = 0x4000;
// Index of the builtin texture drawn for a layer that has no usable texture of its own.
constexpr uint32_t MISSING_TEXTURE = 2;

// Returns a duplicate, so the caller owns a handle it can close like any other material without
// closing the builtin itself.
HGrMaterial NewFallback() {
    return HandleFromRec<HGrMaterial>(HandleDuplicate(HandleToRec(ModelMtlBuiltinMaterial('E'))));
}

// The layer number counts through the geometry's single array for all binary materials, so callers
// add the material's first layer to a relative index.
HGrTexture LayerTexture(const CModelGeometry *g, uint32_t layer, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS]) {
    // An effect entry's index may point past the model's layers.
    if (layer >= g->m_binaryMtls.layers.size())
        return ModelMtlBuiltinTexture(MISSING_TEXTURE);
    const MdlBinaryLayer &l = g->m_binaryMtls.layers[layer];
    // The range check uses the number of texture names, so m_baseTexs must already hold that many
    // handles when a material is built.
    return ModelMtlLayerTexture(l.texSlot, l.blitSlot, g->m_baseTexs.data(), g->m_baseTexNames.count, blitTexs);
}

// Collects the slots in the order of the material's references, starting at its first one in the
// array shared by all materials. A material without references gives an empty list.
std::vector<int32_t> TransformSlots(const CModelGeometry *g, const MdlBinaryMtl *mtl, uint32_t first) {
    std::vector<int32_t> slots(mtl->transformRefCount);
    for (uint32_t i = 0; i < mtl->transformRefCount; ++i)
        slots[i] = int32_t(g->m_binaryMtls.transformRefs[first + i].texTransformSlot);
    return slots;
}

// The effect key of a path-named AMAT file: its full path relative to the
// art root, lower-cased; false when it cannot be made.
bool NameKey(const CModelGeometry *g, const char16_t *amatPath, std::u16string *key) {
    const char16_t *model = g->m_fileName.c_str();
    // A model named by archive id has no folder to resolve against, so no key can be made.
    if (ExtractArchiveFileId(model, nullptr))
        return false;
    std::u16string joined;
    ModelResolvePath(model, amatPath, &joined);
    // A model named without a folder is found from the current folder.
    char16_t full[MAX_PATH], relative[MAX_PATH];
    if (!PathFromString(full, joined.c_str(), MAX_PATH))
        return false;
    // The result starts with a dot and a separator, which the caller skips for the lookup but
    // keeps in its log line.
    if (!PathMakeRelative(relative, 0x2, ModelEffectArtRoot(), 0, full, MAX_PATH))
        return false;
    // Keys are stored with the separator the art tools write.
    *key = relative;
    // Stored keys are compared in one form, so Models/Mats/Glow.amat has to become
    // models\mats\glow.amat here.
    for (char16_t &c : *key)
        c = c == u'/' ? u'\\' : CharToLower(c);
    // At least one character must remain after the two-character prefix, since the caller looks
    // the name up from offset 2.
    return key->size() > 2;
}

}  // namespace

// Keeps two names apart: the path the file is opened by and the key under which materials are
// shared. For a model read from a folder, the path is joined to that folder as spelled and
// ModelResolvePath returns the key. With no base path, or an archive model, both are the AMAT name
// unchanged.
HGrMaterial ModelMtlCreateFromAmat(const char16_t *basePath, const char16_t *amatPath, uint32_t textureCount,
                                   const HGrTexture *textures, uint32_t transformCount, const int32_t *transforms,
                                   uint32_t materialFlags) {
    ASSERTMSG(amatPath, "amatPath");
    std::u16string path = amatPath, key = amatPath;
    if (basePath && !ExtractArchiveFileId(basePath, nullptr))
        key = ModelResolvePath(basePath, amatPath, &path);
    if (ModelGetMaterialVariant() == 0)
        materialFlags |= AMAT_FLAG_VARIANT_0;
    return GrMaterialCreateFromFileEx(path.c_str(), key.c_str(), textureCount, textures, transformCount, transforms,
                                      materialFlags);
}

// Picks the AMAT file first, then the textures that go with it, and creates the material from
// both. The caller gets a handle to close even when the effect is missing, because the fallback is
// a duplicate. *effectEntry is non-null only when a replacement was used; it points into the
// effect table, which must outlive it.
HGrMaterial ModelMtlBuildBinary(CModelGeometry *geom, const MdlBinaryMtl *mtl, uint32_t firstBinaryLayer,
                                const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t firstTransformRef,
                                uint32_t buildFlags, uint32_t key, const AmetHeader *effectTable,
                                const HGrTexture *effectTextures, const uint8_t **effectEntry) {
    ASSERTMSG(effectEntry, "effect");
    ASSERTMSG(geom && mtl, "mtl");
    *effectEntry = nullptr;
    const char16_t *basePath = geom->m_fileName.c_str();
    const char16_t *amatPath = geom->m_amatNames.names[mtl->amatIndex];
    // Lives at function scope because amatPath points into its buffer until the material is
    // created.
    std::u16string replacement;
    const uint8_t *entry = nullptr;
    AmetBinaryEntry decoded;

    // Key 0 or a null table means the model's own file and layers.
    if (key && effectTable) {
        const int32_t effect = AmetFindEffect(effectTable, key);
        if (effect < 0) {
            LogMsgA(2, "no effect found for 0x%x", key);
            return NewFallback();
        }
        if (AmetFlags(effectTable) & AMET_FLAG_FILE_IDS) {
            const uint32_t fileId = ExtractArchiveFileId(amatPath, nullptr);
            const int32_t k = AmetFindMaterialId(effectTable, fileId);
            if (k >= 0) {
                entry = AmetBinaryEntryAt(effectTable, uint32_t(effect), uint32_t(k));
                decoded = AmetDecodeBinaryEntry(effectTable, entry);
            }
            // No key for the file and a key whose entry has file id 0 both mean no replacement.
            // The entry is tested first because decoded is filled only when one was found.
            if (!entry || !decoded.fileId) {
                LogMsgA(1, "binary material 0x%x lacks effect entry for for 0x%x", fileId, key);
                return NewFallback();
            }
            char16_t idPath[3];
            BuildArchiveFilePath(decoded.fileId, idPath);
            // A file-id path is exactly two characters, so the length is given explicitly.
            replacement.assign(idPath, 2);
            // Without a base path the id path is used as it stands, even when the model itself
            // came from a folder.
            basePath = nullptr;
        } else {
            std::u16string name;
            if (!NameKey(geom, amatPath, &name)) {
                LogMsgA(1, "unable to create effect key for model %S", MdlPrintableName(geom->m_fileName.c_str()).c_str());
                return NewFallback();
            }
            // Skips the leading dot and separator: .\models\mats\glow.amat is looked up as
            // models\mats\glow.amat.
            const int32_t k = AmetFindMaterialName(effectTable, name.c_str() + 2);
            if (k >= 0) {
                entry = AmetBinaryEntryAt(effectTable, uint32_t(effect), uint32_t(k));
                decoded = AmetDecodeBinaryEntry(effectTable, entry);
            }
            if (!entry || !decoded.path || !decoded.path[0]) {
                LogMsgA(1, "binary material '%S' lacks effect entry for 0x%x", name.c_str(), key);
                return NewFallback();
            }
            replacement = decoded.path;
            // Replacement paths are relative to the art root, not to the model's folder.
            basePath = ModelEffectArtRoot();
        }
        amatPath = replacement.c_str();
        *effectEntry = entry;
    }

    std::vector<HGrTexture> textures;
    if (entry) {
        // The replacement file sets the texture count, which may differ from the model material's
        // layer count.
        textures.resize(decoded.texCount);
        for (uint32_t i = 0; i < decoded.texCount; ++i) {
            // Types table, layer, table with indexes 1, 1, 0 give effect texture 1, the layer
            // after the material's first, and effect texture 0. effectTextures must cover the
            // table indexes the entry uses.
            switch (decoded.texTypes[i]) {
            case AMET_TEX_TABLE:
                textures[i] = effectTextures[decoded.texIndexes[i]];
                break;
            case AMET_TEX_MODEL_LAYER:
                textures[i] = LayerTexture(geom, firstBinaryLayer + decoded.texIndexes[i], blitTexs);
                break;
            default:
                ASSERTMSG(false, "No valid case for switch variable '(*effect)->texType[i]'");
            }
        }
    } else {
        textures.resize(mtl->layerCount);
        for (uint32_t i = 0; i < mtl->layerCount; ++i)
            textures[i] = LayerTexture(geom, firstBinaryLayer + i, blitTexs);
    }
    // Transform slots come from the model's material even when an effect replaced the file.
    const std::vector<int32_t> transforms = TransformSlots(geom, mtl, firstTransformRef);
    HGrMaterial material =
        ModelMtlCreateFromAmat(basePath, amatPath, uint32_t(textures.size()), textures.data(),
                               uint32_t(transforms.size()), transforms.data(), mtl->renderFlags | buildFlags);
    ASSERTMSG(material, "material");
    return material;
}

// Takes no blit textures, effect or build flags: the file and render flags are the model's own and
// only the textures are swapped for the display ones.
HGrMaterial ModelMtlBuildBinaryMipView(CModelGeometry *geom, const MdlBinaryMtl *mtl, uint32_t firstBinaryLayer,
                                       uint32_t firstTransformRef) {
    ASSERTMSG(geom && mtl, "mtl");
    std::vector<HGrTexture> textures(mtl->layerCount);
    for (uint32_t i = 0; i < mtl->layerCount; ++i) {
        // Bit 0x80 is not part of the index: 0x83 is slot 3, which is missing when there are two
        // display textures.
        const uint32_t slot = geom->m_binaryMtls.layers[firstBinaryLayer + i].texSlot & 0x7F;
        textures[i] = slot < geom->m_mipViewTexs.size() ? geom->m_mipViewTexs[slot]
                                                         : ModelMtlBuiltinTexture(MISSING_TEXTURE);
    }
    const std::vector<int32_t> transforms = TransformSlots(geom, mtl, firstTransformRef);
    HGrMaterial material = ModelMtlCreateFromAmat(geom->m_fileName.c_str(), geom->m_amatNames.names[mtl->amatIndex],
                                                  mtl->layerCount, textures.data(), uint32_t(transforms.size()),
                                                  transforms.data(), mtl->renderFlags);
    ASSERTMSG(material, "material");
    return material;
}
