// Model textures: the base, blit-slot and second textures a geometry's
// materials draw with, the mip-level display textures and the blank icon
// texture.
#include "base/os/exe/errdump/ederror.h"
#include "base/os/ospath.h"
#include "base/rtl/rtlfile.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlpath.h"
#include "base/rtl/rtlstr.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/grtexfile.h"
#include "engine/model/mdlint.h"

#include <cstring>

namespace {

constexpr uint32_t TEX_SLOT_INDEX_MASK = 0x7F;
constexpr uint32_t TEX_SLOT_CUBE = 0x80;
constexpr uint32_t BLIT_SLOT_MASK = 0x1F;
constexpr uint32_t BLIT_SLOT_HAS_SECOND = 0x20;
constexpr uint32_t TEX_FLAG_CLOUD = 0x20;     // layered materials whose state bits have 0x8
constexpr uint32_t TEX_FLAG_INSTANCE = 0x80;  // MODEL_CREATE_TEXTURE_FLAG passed on
constexpr uint32_t WHITE_TEXTURE = 5;

// Hands out a duplicate, so the caller can close it without taking the builtin texture away from
// others.
HGrTexture NewWhite() {
    return GrTextureDuplicate(ModelMtlBuiltinTexture(WHITE_TEXTURE));
}

// Opens what one layer needs. A slot number below MODEL_NUM_TEX_BLITIDS leads to a slot texture,
// opened once for the geometry and duplicated for the instance; a higher number leads to a base
// texture that instances share through the geometry.
void LoadLayer(CModelGeometry *g, uint32_t texSlot, uint32_t blitSlot, uint32_t baseFlags, uint32_t textureFlag,
               HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS], uint32_t instanceFlags) {
    const MdlNameList &names = g->m_baseTexNames;
    const uint32_t index = texSlot & TEX_SLOT_INDEX_MASK;
    const bool cube = (texSlot & TEX_SLOT_CUBE) != 0;
    // Checked before m_baseTexs is indexed, so a layer that points past the names is skipped.
    if (index >= names.count)
        return;
    const uint32_t k = blitSlot & BLIT_SLOT_MASK;
    const char16_t *file = g->m_fileName.c_str();
    if (k < MODEL_NUM_TEX_BLITIDS) {
        // The creator or an earlier layer has already filled this slot. That texture wins, and
        // neither the slot texture nor its second one is opened for this layer.
        if (blitTexs[k])
            return;
        // Without blit sources the creator (or an earlier instance) provides the slot.
        if (!(instanceFlags & MODEL_FLAG_NO_BLIT_SOURCES)) {
            if (!g->m_slotTexs[k]) {
                uint32_t flags = baseFlags;
                // Slot textures are opened modifiable so that an instance can recolour its view;
                // cube textures do not get the flag.
                if (!cube)
                    flags |= GR_TEXTURE_ENABLE_MODIFICATION;
                if (textureFlag)
                    flags |= TEX_FLAG_INSTANCE;
                g->m_slotTexs[k] = ModelOpenTexture(file, names.names[index], cube, flags);
            }
            // The second texture has no slot of its own in the layer: it is the name right after
            // the first. The bound check covers a first texture that is the last name.
            if ((blitSlot & BLIT_SLOT_HAS_SECOND) && !g->m_slotTexs2[k] && index + 1 < names.count)
                g->m_slotTexs2[k] = ModelOpenTexture(file, names.names[index + 1], false, 0);
        }
        // The instance gets its own handle, so adjusting or closing it leaves the geometry's
        // handle and other instances alone.
        blitTexs[k] = GrTextureDuplicate(g->m_slotTexs[k]);
    } else if (!g->m_baseTexs[index]) {
        g->m_baseTexs[index] = ModelOpenTexture(file, names.names[index], cube, baseFlags);
    }
}

// The endpoint pair of a recoloured level: larger value first.
void LevelColors(uint32_t level, uint16_t *high, uint16_t *low) {
    // Level 1 is red, level 2 green and deeper levels blue. The two endpoints differ slightly,
    // since DXT1 reads a block as four-colour only if the first is larger.
    if (level == 1) {
        *high = 0xF800;
        *low = 0xF000;
    } else if (level == 2) {
        *high = 0x07E0;
        *low = 0x07D0;
    } else {
        *high = 0x001F;
        *low = 0x001E;
    }
}

void Put16(uint8_t *p, uint16_t v) {
    std::memcpy(p, &v, 2);
}

uint16_t Get16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Overwrites just the two colour endpoints of a block; the index bits stay, so texels keep their
// choice between the endpoints.
void RecolorLevel(uint8_t *blocks, uint32_t blockCount, GrFormat format, uint32_t level) {
    uint16_t high, low;
    LevelColors(level, &high, &low);
    const uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    for (uint32_t b = 0; b < blockCount; ++b) {
        uint8_t *block = blocks + size_t(b) * blockBytes;
        if (format == GR_FORMAT_DXT1) {
            // A three-colour block keeps its order, and with it its transparency.
            const bool fourColor = Get16(block) > Get16(block + 2);
            Put16(block, fourColor ? high : low);
            Put16(block + 2, fourColor ? low : high);
        } else {
            // DXT3 and DXT5 blocks start with eight bytes of alpha, which stay as they are. Their
            // colour half follows and is read as four-colour whatever the order, so no comparison
            // is needed.
            Put16(block + 8, high);
            Put16(block + 10, low);
        }
    }
}

}  // namespace

// Produces two spellings of one path: the returned key, by which textures are shared, and
// openPath, by which the file is opened. They differ when the name is joined to the model's
// folder, as that key is lower-cased.
std::u16string ModelResolvePath(const char16_t *modelFileName, const char16_t *name, std::u16string *openPath) {
    ASSERTMSG(modelFileName, "modelFileName");
    ASSERTMSG(name, "name");
    std::u16string result = name;
    // Set up front so that the early returns below leave the key and the open path equal to the
    // name.
    if (openPath)
        *openPath = name;
    // An archive-id name is complete in itself, whatever the model is.
    if (!name[0] || ExtractArchiveFileId(modelFileName, nullptr) || ExtractArchiveFileId(name, nullptr) ||
        !PathIsRelative(name))
        return result;
    char16_t dir[MAX_PATH];
    PathGetDir(dir, modelFileName, MAX_PATH);
    if (!dir[0])
        return result;
    char16_t joined[MAX_PATH], full[MAX_PATH];
    PathJoin(joined, dir, name, MAX_PATH);
    // If the path cannot be made full, the joined form serves for both results.
    if (!PathFromString(full, joined, MAX_PATH))
        StrCopy(full, joined, MAX_PATH);
    // The files are opened as named (the file system may tell case apart);
    // only the sharing key ignores the case of A-Z.
    if (openPath)
        *openPath = full;
    result = full;
    for (char16_t &c : result)
        c = CharToLower(c);
    return result;
}

HGrTexture ModelOpenTexture(const char16_t *modelFileName, const char16_t *textureName, bool cube, uint32_t flags) {
    std::u16string path;
    const std::u16string key = ModelResolvePath(modelFileName, textureName, &path);
    // Cube textures come from their own loader; the cast lets callers hold both kinds as one
    // handle type.
    if (cube)
        return reinterpret_cast<HGrTexture>(GrTextureCubeCreateFromFileEx(path.c_str(), key.c_str(), flags));
    return GrTextureCreateFromFileEx(path.c_str(), key.c_str(), flags);
}

void ModelLoadTextures(CModelGeometry *geom, uint32_t textureFlag, HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                       uint32_t instanceFlags) {
    ASSERTMSG(geom, "geom");
    ASSERTMSG(blitTexs, "blitTexs");
    // Grows the list but does not shrink it. Handles opened for earlier instances stay, and the
    // new null entries tell LoadLayer to open the texture on first use.
    if (geom->m_baseTexs.size() < geom->m_baseTexNames.count)
        geom->m_baseTexs.resize(geom->m_baseTexNames.count, nullptr);
    const MdlLayeredMtls &lm = geom->m_layeredMtls;
    // Runs on across materials, because the slot arrays are flat: if material 0 has three layers,
    // material 1 starts at entry 3.
    uint32_t layer = 0;
    for (const MdlMaterial &mtl : lm.mtls) {
        ASSERTMSG(mtl.layerCount < MDLEXP_MAX_MTL_SHADERS, "mtlData->shaderCount < MDLEXP_MAX_MTL_SHADERS");
        const uint32_t baseFlags = (mtl.stateBits & 0x8) ? TEX_FLAG_CLOUD : 0;
        for (uint32_t i = 0; i < mtl.layerCount; ++i, ++layer)
            LoadLayer(geom, lm.texSlot[layer], lm.blitSlot[layer], baseFlags, textureFlag, blitTexs, instanceFlags);
    }
    // Comes after the layered materials, so a slot they have filled is kept. These layers carry no
    // state bits here and pass 0 as base flags.
    for (const MdlBinaryLayer &l : geom->m_binaryMtls.layers)
        LoadLayer(geom, l.texSlot, l.blitSlot, 0, textureFlag, blitTexs, instanceFlags);
}

// Builds a copy of the texture whose smaller mip levels are coloured by level. Whatever cannot be
// shown that way yields a white texture that the caller owns like the others.
HGrTexture MdlTex(const char16_t *modelFileName, const char16_t *textureName) {
    std::u16string path;
    ModelResolvePath(modelFileName, textureName, &path);
    if (path.empty())
        return NewWhite();
    ImgBits bits = nullptr;
    GrFormat format = GR_FORMATS;
    Coord2u dims{0, 0};
    uint32_t levels = 0;
    if (!GrImageLoad(path.c_str(), &bits, nullptr, &format, &dims, &levels) || !bits) {
        LogMsgA(2, "MdlTex: can't load texture '%S'", MdlPrintableName(path.c_str()).c_str());
        return NewWhite();
    }
    // Below 4 texels a side the graphics core refuses the texture outright.
    if (GrTextureCheckDimsError(dims)) {
        LogMsgA(2, "MdlTex: Invalid texture dimensions for '%S'", MdlPrintableName(path.c_str()).c_str());
        // The bits belong to this function until GrTextureCreate takes them over, so the early
        // returns from here on free them.
        GrImageFree(bits);
        return NewWhite();
    }
    if (format != GR_FORMAT_DXT1 && format != GR_FORMAT_DXT3 && format != GR_FORMAT_DXT5) {
        GrImageFree(bits);
        return NewWhite();
    }
    // Level 0 keeps its own colours.
    uint32_t level = 1;
    // A file with fewer levels than the chain keeps only those.
    for (; level < levels; ++level) {
        // For 256x128, level 5 is 8x4, 32 texels or two blocks, and is recoloured. Level 6 is 4x2,
        // under 16 texels, and is left alone. Level 7 is 2x1 and ends the loop.
        const uint32_t w = dims.x >> level, h = dims.y >> level;
        const uint32_t texels = w * h;
        if (texels >= 16)
            RecolorLevel(static_cast<uint8_t *>(bits[level]), texels / 16, format, level);
        if (w < 2 || h < 2)
            break;
    }
    // After a break, level is the last one handled and counts too: stopping at 7 of 9 levels gives
    // 8. If the loop ran out, the file's own count stands.
    const uint32_t count = level < levels ? level + 1 : levels;
    // The core would otherwise complete the chain below the last level handled.
    return GrTextureCreate(bits, format, dims, count, GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FORCE_MIP_LEVELS);
}

HGrTexture ModelTexCreateBlank(uint32_t flags) {
    static constexpr uint8_t BLOCK[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    constexpr uint32_t LEVELS = 3;
    ImgBits bits = GrImageAlloc(GR_FORMAT_DXT1, Coord2u{4, 4}, LEVELS, nullptr);
    // The levels measure 4x4, 2x2 and 1x1, yet each takes one whole 8-byte block, because DXT1
    // stores nothing smaller.
    for (uint32_t l = 0; l < LEVELS; ++l)
        std::memcpy(bits[l], BLOCK, sizeof(BLOCK));
    return GrTextureCreate(bits, GR_FORMAT_DXT1, Coord2u{4, 4}, LEVELS, flags | GR_TEXTURE_TRANSFER_OWNERSHIP);
}
