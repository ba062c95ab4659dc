// The material phase of the texture task: the chunk's light-map texture and
// its material. The tile blending is not built yet: the material is one
// layer of a solid colour over which the light map is kept for the queries.
#include "engine/map/terrain/trnint.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/terrain/trntexlight.h"

#include <algorithm>

namespace {

constexpr int32_t FULL_MATERIAL_COST = 500;
constexpr int32_t LOW_MATERIAL_COST[TRN_LIGHT_LEVELS] = {1300, 900, 90, 50};
constexpr int32_t LOW_MATERIAL_NEED_CAP = 1000;
constexpr uint32_t LIGHT_MAP_FLAGS = GR_TEXTURE_TRANSFER_OWNERSHIP;
constexpr uint32_t PLACEHOLDER_ARGB = 0xFF808080;
constexpr uint32_t PLACEHOLDER_ARG = 0x62;

// The image of the light steps becomes the light-map texture, which takes
// the image over. Null when the compression could not have its memory.
HGrTexture MakeLightMap(TrnTex *tex, uint32_t level) {
    ImgBits image = tex->m_lightMap;
    tex->m_lightMap = nullptr;
    if (!image)
        return nullptr;
    const uint32_t side = TrnLightMapSide(level);
    const Coord2u dims{side, side};
    return GrTextureCreate(image, GR_FORMAT_DXT5, dims, ImgCalcLevelCount(dims), LIGHT_MAP_FLAGS);
}

HGrMaterial MakePlaceholderMaterial() {
    const uint32_t argb = PLACEHOLDER_ARGB;
    HGrTexture texture = GrTextureCreateSolid(&argb);
    const uint32_t op = 0;
    const uint32_t arg = TrnTexGetLayerArg() | PLACEHOLDER_ARG;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, 0, 1);
    GrTextureClose(texture);
    return material;
}

// The chunk keeps its own references to both.
void HandOver(TrnChunk *chunk, HGrTexture lightMap, HGrMaterial material) {
    TrnChunkSetLightMap(chunk, lightMap);
    TrnChunkSetPendingMaterial(chunk, material);
    if (lightMap)
        GrTextureClose(lightMap);
    if (material)
        GrMaterialClose(material);
}

}  // namespace

uint32_t TrnTexBuildFullMaterial(CTerrain *terrain, TrnTextureTask *task, int32_t *budget) {
    ASSERTMSG(task, "task");
    TrnChunk *chunk = TrnTexTaskChunk(terrain, task);
    ASSERTMSG(chunk, "chunk");
    ASSERTMSG(chunk->textureLevel == 0, "level == 0");
    if (*budget < FULL_MATERIAL_COST)
        return 0;
    *budget -= FULL_MATERIAL_COST;
    const HGrTexture lightMap = MakeLightMap(&terrain->tex, 0);
    HandOver(chunk, lightMap, MakePlaceholderMaterial());
    return 1;
}

uint32_t TrnTexBuildLowMaterial(CTerrain *terrain, TrnTextureTask *task, int32_t *budget) {
    ASSERTMSG(task, "task");
    TrnChunk *chunk = TrnTexTaskChunk(terrain, task);
    ASSERTMSG(chunk, "chunk");
    const uint32_t level = uint32_t(chunk->textureLevel);
    ASSERTMSG(level < TRN_LIGHT_LEVELS, "level < TRN_LIGHT_LEVELS");
    const int32_t cost = LOW_MATERIAL_COST[level];
    if (*budget < std::min(cost, LOW_MATERIAL_NEED_CAP))
        return 0;
    *budget -= cost;
    // No colour image yet: the blending that makes it is not built.
    TrnTex *tex = &terrain->tex;
    if (tex->m_colorMap) {
        ImgMemFree(tex->m_colorMap);
        tex->m_colorMap = nullptr;
    }
    const HGrTexture lightMap = MakeLightMap(tex, level);
    HandOver(chunk, lightMap, MakePlaceholderMaterial());
    return 1;
}
