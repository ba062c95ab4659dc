// The texture task of a chunk: its light map is built in budgeted phases and
// handed to the chunk with the chunk's material. The tile blending is not
// built yet: its phases pass straight on, and the material is one layer of
// a solid colour over which the light map is kept for the queries.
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

TrnChunk *TaskChunk(CTerrain *terrain, const TrnTextureTask *task) {
    return TrnChunkMgrGet(&terrain->chunks, task->coord[0], task->coord[1]);
}

// The light steps take an unsigned budget; they run only while units are
// left.
uint32_t LightPhase(CTerrain *terrain, TrnTextureTask *task, int32_t *units,
                    uint32_t (*step)(CTerrain *, TrnTextureTask *, uint32_t *)) {
    if (*units <= 0)
        return 0;
    uint32_t budget = uint32_t(*units);
    const uint32_t done = step(terrain, task, &budget);
    *units = int32_t(budget);
    return done;
}

}  // namespace

uint32_t TrnTexBuildFullMaterial(CTerrain *terrain, TrnTextureTask *task, int32_t *budget) {
    ASSERTMSG(task, "task");
    TrnChunk *chunk = TaskChunk(terrain, task);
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
    TrnChunk *chunk = TaskChunk(terrain, task);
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

uint32_t TrnTexTaskStep(CTerrain *terrain, int32_t *units) {
    auto *task = static_cast<TrnTextureTask *>(TrnTaskHead(&terrain->tasks, TASK_TEXTURE));
    ASSERTMSG(task, "task");
    TrnChunk *chunk = TaskChunk(terrain, task);
    switch (task->phase) {
    case 0:
        if (!chunk || !ChunkIsBuilt(chunk)) {
            TrnTaskCompleteHead(&terrain->tasks, TASK_TEXTURE);
            return 1;
        }
        chunk->textureLevel = chunk->distanceLevel;
        chunk->FlagClear(CHUNK_FLAG_TEXTURE_QUEUED);
        chunk->FlagSet(CHUNK_FLAG_TEXTURING);
        // The blend codes come with the tile blending.
        task->phase = 1;
        task->step = 0;
        return 1;
    case 1:
        return LightPhase(terrain, task, units, TrnTexShadowStep);
    case 2:
        return LightPhase(terrain, task, units, TrnTexLightStep);
    case 3:
    case 4:
        // The colour texture's blend and mip phases: nothing to build yet.
        task->phase += 1;
        task->step = 0;
        return 1;
    case 5: {
        ASSERTMSG(chunk, "chunk");
        const bool built = chunk->FlagTest(CHUNK_FLAG_NEAR) ? TrnTexBuildFullMaterial(terrain, task, units)
                                                             : TrnTexBuildLowMaterial(terrain, task, units);
        if (!built)
            return 0;
        TrnUpdateMarkInstall(&terrain->update, chunk);
        chunk->FlagClear(CHUNK_FLAG_TEXTURING);
        TrnTaskCompleteHead(&terrain->tasks, TASK_TEXTURE);
        return 1;
    }
    default:
        ASSERTMSG(false, "No valid case for switch variable 'task->phase'");
        return 0;
    }
}
