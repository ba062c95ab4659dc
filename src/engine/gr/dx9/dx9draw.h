// Draw batches: the draw list of a batch, regrouped by vertex format inside
// each draw group; the light choice, depth states and cached shader
// constants of a draw; and the 4x4 matrix helpers of the draw code.
#pragma once
#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/grddi.h"

#include <cstdint>
#include <vector>

inline constexpr uint32_t DDI_CMD_DRAW_TEXTURE_SET = DDI_CMD_SET_TEXTURE_SET;
inline constexpr uint32_t DDI_CMD_DRAW_SHADER = DDI_CMD_SET_SHADER;

inline constexpr uint32_t DX_DRAW_LIGHTS_PER_TYPE = 8;
inline constexpr uint32_t DX_VS_CONST_CACHED = 53;  // registers below this are cached
inline constexpr uint32_t DX_PS_CONST_CACHED = 8;

// Shader flags read by the draw code.
inline constexpr uint32_t DX_SHADER_NO_DEPTH_TEST = 0x80;
inline constexpr uint32_t DX_SHADER_NO_DEPTH_WRITE = 0x100;
inline constexpr uint32_t DX_SHADER_DEPTH_BIAS = 0x40000000;
// Draw flags.
inline constexpr uint32_t DX_DRAW_DEPTH_EQUAL = 0x4;
inline constexpr uint32_t DX_DRAW_DEPTH_LESSEQUAL = 0x40;
inline constexpr uint32_t DX_DRAW_NO_DIR_LIGHTS = 0x1000;
// Pass flags.
inline constexpr uint32_t DX_PASS_DEPTH_LESSEQUAL = 0x10;
inline constexpr uint32_t DX_PASS_NO_DEPTH_TEST = 0x20;
inline constexpr uint32_t DX_PASS_NO_DEPTH_WRITE = 0x40;
inline constexpr uint32_t DX_PASS_BUMP_MATRICES = 0x400;
inline constexpr uint32_t DX_PASS_TEX_TRANSFORMS = 0x800;
// Stage flags: low byte the transform index; this bit bumps the stage.
inline constexpr uint32_t DX_STAGE_FLAG_BUMP = 0x100;

struct DxDrawEntry {
    const DdiCmdDraw *item;
    const DdiCmdSetTextureSet *textureSet;
    const DdiCmdSetShader *shader;
    uint32_t pretransformed;
    DxBufferAlloc *vertexAlloc;
    DxBufferAlloc *indexAlloc;
    uint32_t vertexCount;
    int32_t next;
};

// The list of the batch last built and the index of its first entry (-1
// when empty).
const std::vector<DxDrawEntry> &DxDrawGetList();
int32_t DxDrawGetListStart();
void DxDrawBuildList(DxContext *context, const DdiCmdDrawBatch *header);

// The lights a draw is lit with: slots in mask order from the highest bit,
// at most eight of each type, and the ambient sum of every slot in the mask.
struct DxDrawLights {
    uint32_t dirCount;
    int32_t dirLights[DX_DRAW_LIGHTS_PER_TYPE];
    uint32_t pointCount;
    int32_t pointLights[DX_DRAW_LIGHTS_PER_TYPE];
    float ambient[4];
};
// Unlit (both counts 0) unless the shader is lit and the vertices carry no
// diffuse colour.
void DxDrawSelectLights(const DxContext *context, uint32_t lightMask, uint32_t drawFlags, uint32_t shaderFlags,
                        uint32_t vertexFvf, DxDrawLights *out);

// Built-in constant ids of the light registers.
inline constexpr uint32_t DX_CONST_LIGHT_DIR_DIFFUSE0 = 7;
inline constexpr uint32_t DX_CONST_LIGHT_DIR_DIR0 = 15;
inline constexpr uint32_t DX_CONST_LIGHT_PT_DIFFUSE0 = 23;
inline constexpr uint32_t DX_CONST_LIGHT_PT_POS0 = 31;
inline constexpr uint32_t DX_CONST_BUILTIN = 54;
// Loads the selected lights into the registers the vertex shader uses
// (constSlots: register word per built-in id, -1 = unused). Without a
// directional light the first directional registers are zeroed.
void DxDrawSetLightConstants(DxContext *context, const DxDrawLights *lights, const int32_t *constSlots);

// Pixel-shader constants of a pass from its map of {source, register}
// pairs: built-in sources (ambient, first directional light, model colour,
// fog colour) and named constants from the model, else the device, else 0.
void DxDrawSetPixelConstants(DxContext *context, const uint32_t *map, uint32_t pairCount, const DdiCmdDraw *draw,
                             const DxDrawLights *lights, uint32_t drawFlags);

struct DxDepthStates {
    uint32_t zFunc;
    uint32_t zWrite;
    uint32_t zEnable;
    float depthBias;
};
void DxDrawComputeDepthStates(const DxContext *context, uint32_t pass, uint32_t shaderFlags, uint32_t passFlags,
                              uint32_t drawFlags, DxDepthStates *out);

// Sets the depth states of a draw that differ from the cached ones.
void DxDrawSetDepthStates(DxContext *context, uint32_t pass, uint32_t shaderFlags, uint32_t passFlags,
                          uint32_t drawFlags);
// The default image of the draw-state cache (device creation and reset).
void DxDrawStateReset(DxContext *context);
// The next draw sets its declaration again.
void DxDrawForgetDeclaration(DxContext *context);

// Constant registers through the context's caches.
void DxSetVertexConstant(DxContext *context, uint32_t reg, const float value[4]);
// registerWord: low 16 bits the first register, high 16 bits the count.
void DxSetVertexConstants(DxContext *context, uint32_t registerWord, const float *values);
void DxSetPixelConstant(DxContext *context, uint32_t reg, const float value[4]);

// Row-vector 4x4 matrices, rows of four.
void DxMatrixMultiply(float out[16], const float a[16], const float b[16]);
// All zeros when the determinant is not above 1e-8.
void DxMatrixInverse(float m[16]);
void DxMatrixTranspose(float m[16]);

// Finds or makes the shader object and applies a pass: 0 when it has no
// passes, else what applying the pass answers; isLastPass is set when no
// pass follows.
int32_t DxShaderGetPass(DxContext *context, uint32_t shaderId, uint32_t pass, struct DxPassOutputs *out,
                        uint32_t *isLastPass);

// Binds the vertex shader and declaration of a draw and fills constSlots
// (register word per built-in constant id, -1 when unused); named
// constants the shader reads are set from the model's constants, else the
// device's.
void DxShaderBindVertex(DxContext *context, uint32_t shaderId, uint32_t drawFlags, uint32_t pass, uint32_t vertexFvf,
                        uint32_t dirCount, uint32_t pointCount, const void *modelConstants,
                        uint32_t modelConstantCount, int32_t *constSlots);
// The frustum's matrices (fetched when the frustum changes), the world and
// bone matrices of the draw and their products, each when used.
void DxDrawSetTransforms(DxContext *context, const DxDrawEntry &entry);
// The texture-coordinate matrices of the pass's coordinates (grTexTrans).
void DxDrawSetTexTransforms(DxContext *context, const DxDrawEntry &entry, const struct DxPassOutputs &out);
// The bump-mapping matrices of the pass's bumped stages.
void DxDrawSetBumpMatrices(DxContext *context, const DxDrawEntry &entry, const struct DxPassOutputs &out);

// Executes a batch: 0 done, 2 device lost, 3 a reset is pending, 4 no
// device, else the failure of beginning the scene.
uint32_t DxDrawBatch(DxContext *context, const DdiCmdDrawBatch *header);
