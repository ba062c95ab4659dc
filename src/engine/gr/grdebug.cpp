/*
 * Builds the replacement materials of the debug modes and swaps them in at draw time.
 * GrDebugCreate makes flat textures, turns them into two or six materials and copies their ids
 * into the entries; GrDebugSubstitute later picks an entry from the bits of the material being
 * drawn and overwrites its binding. The set owns its materials and releases them in its
 * destructor.
 */
#include "engine/gr/grdebug.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"

#include <cstring>

namespace {

constexpr uint32_t NO_ARRAY = 0xFFFFFFFF;
constexpr uint32_t FLAGS_EVEN = 0x100;
// Differs from FLAGS_EVEN in bit 7, the bit by which Pick tells the two variants apart.
constexpr uint32_t FLAGS_ODD = 0x180;

struct DebugLayers {
    uint32_t layerCount;
    uint32_t texOp[2];
    uint32_t first[2];  // texture flags
    bool hasFirst;
};

// A 4 x 4 DXT1 texture of one colour.
CIGrTextureView *FlatTexture(uint32_t argb) {
    const Coord2u dims{4, 4};
    ImgBits bits = ImgMemAlloc(GR_FORMAT_DXT1, dims, 1, nullptr);
    // A 4 x 4 DXT1 texture is a single block of 8 bytes, hence two words.
    uint32_t block[2];
    ImgDxtEncodeSolidBlock(block, argb, false);
    std::memcpy(bits[0], block, sizeof(block));
    return IGrTextureCreate(bits, GR_FORMAT_DXT1, dims, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// The entry keeps the material's reference for the set's destructor and caches its ids, so a
// substitution needs no material lookup.
void MakeEntry(GrDebugEntry *entry, const DebugLayers &layers, CIGrTextureView *const *textures, uint32_t flags) {
    const int32_t second[2] = {int32_t(NO_ARRAY), int32_t(NO_ARRAY)};
    CIGrMaterial *material = IGrMaterialCreate(layers.layerCount, textures, layers.texOp,
                                               layers.hasFirst ? layers.first : nullptr, second, nullptr, flags, 0);
    ASSERTMSG(material, "material");
    GrMaterialDrawInfo info;
    GrMaterialGetDrawInfo(material, &info);
    entry->m_material = material;
    entry->textureSetId = info.textureSetId;
    entry->shaderId = info.shaderId;
    entry->shaderWord = info.shaderFlags;
    entry->flags = info.materialFlags;
}

const GrDebugEntry &Pick(const CGrDebugMaterialSet *set, uint32_t shaderWord, uint32_t flags) {
    uint32_t index = (flags >> 7) & 1;
    if (set->m_entryCount == 6)
        index += (flags & 0xE0000) ? 4 : ((shaderWord >> 25) & 2);
    const GrDebugEntry &entry = set->m_entries[index];
    ASSERTMSG(entry.m_material, "m_material");
    return entry;
}

}  // namespace

CGrDebugMaterialSet::~CGrDebugMaterialSet() {
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        ASSERTMSG(m_entries[i].m_material, "m_material");
        IGrMaterialRelease(m_entries[i].m_material);
    }
}

CGrDebugMaterialSet *GrDebugCreate(uint32_t deviceIndex, uint32_t mode) {
    // Queued before the early return, so that entering another mode also hides an overlay left by
    // mode 1.
    auto *hud = static_cast<DdiCmdPerfHud *>(GrDeviceQueueAlloc(deviceIndex, 1, sizeof(DdiCmdPerfHud)));
    hud->hdr.type = DDI_CMD_PERF_HUD;
    hud->show = mode == 1;
    if (mode < 2 || mode >= GR_DEBUGS)
        return nullptr;

    auto *set = new CGrDebugMaterialSet;
    set->m_forcedClear = mode == 2 || mode == 3;
    set->m_entryCount = mode == 5 ? 6 : 2;
    CIGrTextureView *textures[6] = {};
    uint32_t textureCount = 0;
    DebugLayers layers{};
    CIGrTextureView *layerTex[6][2] = {};
    switch (mode) {
    case 2:
        textures[textureCount++] = FlatTexture(0xFF202020);
        layers = {1, {3, 0}, {0, 0}, false};
        for (uint32_t e = 0; e < 2; ++e)
            layerTex[e][0] = textures[0];
        break;
    case 3:
        textures[textureCount++] = FlatTexture(0xFF202020);
        layers = {2, {3, 3}, {0, 0x400000}, true};
        for (uint32_t e = 0; e < 2; ++e)
            layerTex[e][0] = layerTex[e][1] = textures[0];
        break;
    case 4:
        textures[textureCount++] = FlatTexture(0xFFE0E0FF);
        textures[textureCount++] = FlatTexture(0xFF303040);
        layers = {2, {0, 0}, {34, 0x400000}, true};
        for (uint32_t e = 0; e < 2; ++e) {
            layerTex[e][0] = textures[0];
            layerTex[e][1] = textures[1];
        }
        break;
    default: {
        // Entries 2 and 3 share a colour, as do 4 and 5, so bit 7 is visible only in the first
        // pair.
        static const uint32_t colors[6] = {0xFFE0E0E0, 0xFF00A0FF, 0xFFFF0000, 0xFFFF0000, 0xFFE000E0, 0xFFE000E0};
        layers = {1, {0, 0}, {34, 0}, true};
        for (uint32_t e = 0; e < 6; ++e) {
            textures[textureCount++] = FlatTexture(colors[e]);
            layerTex[e][0] = textures[e];
        }
        break;
    }
    }
    for (uint32_t e = 0; e < set->m_entryCount; ++e)
        MakeEntry(&set->m_entries[e], layers, layerTex[e], (e & 1) ? FLAGS_ODD : FLAGS_EVEN);
    // The materials keep their own references to the textures.
    for (uint32_t i = 0; i < textureCount; ++i)
        GrTextureViewRelease(textures[i]);
    // This reference is the caller's, who releases it once the set is stored elsewhere.
    GrIdObjectAddRef(set);
    return set;
}

void GrDebugAdjustClear(const CGrDebugMaterialSet *set, uint32_t *flags, uint32_t *color) {
    if (!set->m_forcedClear)
        return;
    *flags |= DDI_CLEAR_COLOR;
    *color = 0x00000080;
}

void GrDebugSubstitute(const CGrDebugMaterialSet *set, uint32_t *shaderId, uint32_t *shaderWord,
                       uint32_t *textureSetId, uint32_t *flags) {
    // Picked before the outputs are written, because shaderWord and flags are inputs too.
    const GrDebugEntry &entry = Pick(set, *shaderWord, *flags);
    *shaderId = entry.shaderId;
    *shaderWord = entry.shaderWord;
    *textureSetId = entry.textureSetId;
    *flags = entry.flags;
}
