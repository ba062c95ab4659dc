// Materials: how a submodel is drawn. A material joins an interned texture
// set, an interned shader (its passes of texture stages) and the caller's
// flags and sort order; the driver reads sets, passes, programs and file
// chunks back by id through the callback table.
#pragma once
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grint.h"
#include "engine/gr/grstage.h"

#include <cstdint>
#include <vector>

HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrMaterialProgram);
HANDLE_DECLARE(HGrTexture);

inline constexpr uint32_t GR_SORT_DEFAULT = 0;
inline constexpr uint32_t GR_SORTS = 17;
inline constexpr uint32_t GR_MATERIAL_DISABLE_CULLING = 0x80;

// Shader driver flags the core itself reads.
inline constexpr uint32_t GR_SHADER_DRIVER_TRANSLUCENT = 0x4000000;
inline constexpr uint32_t GR_SHADER_DRIVER_BLEND_PASSES = 0x400000;

struct GrMaterialDrawInfo {
    uint32_t shaderId;
    uint32_t shaderFlags;
    uint32_t textureSetId;
    uint32_t materialFlags;
    uint32_t sortOrder;  // 1 .. GR_SORTS - 1
};

class CIGrTextureView;
class CIGrMaterial;
class GrMaterialShader;
class GrMaterialTextureSet;

HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture *textures, const uint32_t *texOp,
                             const uint32_t *texFlags, const int32_t *texArray, const int32_t *texTransform,
                             uint32_t flags, uint32_t sortOrder);
HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t *bufferOp, const uint32_t *stageCount,
                                   uint32_t stageTotalCount, const uint32_t *stageArgs, const HGrTexture *textures,
                                   const uint32_t *texColorOp, const uint32_t *texAlphaOp, const uint32_t *texFlags,
                                   const int32_t *texArray, const int32_t *texTransform, uint32_t flags,
                                   uint32_t sortOrder);
HGrMaterial GrMaterialCreateFromPrograms(uint32_t passCount, const HGrMaterialProgram *pixelProgram,
                                         const HGrMaterialProgram *secondProgram, const uint32_t *textureCount,
                                         const HGrTexture *textures, const uint32_t *texFlags, const int32_t *texArray,
                                         const int32_t *texTransform, const uint32_t *frameBlend, uint32_t flags,
                                         uint32_t sortOrder);
HGrMaterial GrMaterialCreateFromData(uint32_t bytes, const void *data, uint32_t textureCount,
                                     const HGrTexture *textures, uint32_t transformCount, const int32_t *transforms,
                                     uint32_t flags);
HGrMaterial GrMaterialCreateFromFile(const char16_t *filename, uint32_t textureCount, const HGrTexture *textures,
                                     uint32_t transformCount, const int32_t *transforms, uint32_t flags);
// The same, sharing the loaded file by shareKey instead of the name.
HGrMaterial GrMaterialCreateFromFileEx(const char16_t *filename, const char16_t *shareKey, uint32_t textureCount,
                                       const HGrTexture *textures, uint32_t transformCount, const int32_t *transforms,
                                       uint32_t flags);
// One layer on a solid 4x4 texture of the colour (ARGB, by address).
HGrMaterial GrMaterialCreateSolidColor(const uint32_t *argb);
HGrMaterial GrMaterialCreateSolid(const uint32_t *argb, uint32_t materialFlags, uint32_t textureFlags);
// The layer creator inside the core: views, no checks, no layer dropping;
// the record comes with one reference.
CIGrMaterial *IGrMaterialCreate(uint32_t layerCount, CIGrTextureView *const *textures, const uint32_t *texOp,
                                const uint32_t *texFlags, const int32_t *texArray, const int32_t *texTransform,
                                uint32_t flags, uint32_t sortOrder);
void GrMaterialClose(HGrMaterial material);

// Null for a handle that is no material.
CIGrMaterial *IGrMaterialFromHandle(HGrMaterial material);
void IGrMaterialAddRef(CIGrMaterial *material);
void IGrMaterialRelease(CIGrMaterial *material);

bool GrMaterialIsReady(HGrMaterial material);
bool IGrMaterialIsReady(CIGrMaterial *material);
// Each of these resolves a pending file material first.
void GrMaterialGetDrawInfo(CIGrMaterial *material, GrMaterialDrawInfo *info);
uint32_t GrMaterialGetTexArrayRange(CIGrMaterial *material);
uint32_t GrMaterialGetTexTransformRange(CIGrMaterial *material);
bool GrMaterialIsValid(CIGrMaterial *material);
void GrMaterialReportTextureUse(CIGrMaterial *material, uint32_t device, uint32_t shaderLevel, float depth);

// Material programs (kind 0: id type 8, others: id type 9).
HGrMaterialProgram GrMaterialProgramCreate(uint32_t kind, uint32_t size, const void *data, uint32_t constantCount,
                                           const char *const *constants);
void GrMaterialProgramClose(HGrMaterialProgram program);

// Once a frame: advances the material files being read.
void GrMaterialUpdatePendingFiles();
uint32_t GrMaterialGetPendingFileCount();
// Live material records (tests).
uint32_t GrMaterialGetLiveCount();

// Driver callbacks.
void GrTextureSetGetLayers(uint32_t textureSetId, uint32_t *count, const uint32_t **textureIds);
bool GrShaderGetPass(uint32_t shaderId, uint32_t pass, uint32_t *stageCount, DdiStageDef *stages,
                      uint32_t *shaderFlags, uint32_t *isLastPass);
const void *DdiShaderGetFileChunk(uint32_t shaderId, uint32_t chunkId, uint32_t *shaderFlags,
                                  uint32_t *transformCount, const int32_t **transforms);
void DdiProgramQuery(uint32_t programId, uint32_t *bytes, const void **data, uint32_t *constantCount,
                     const char *const **constants);
void DdiProgramOtherQuery(uint32_t programId, uint32_t *bytes, const void **data, uint32_t *constantCount,
                          const char *const **constants);
bool DdiShaderIsFile(uint32_t shaderId);
