// Render, sampler and texture-stage states kept per context as blocks that
// name only what differs from fixed defaults, sent to the device only on
// change; and the context's table of shader objects by shader id.
#pragma once
#include "engine/gr/dx9/dx9int.h"

#include <cstdint>

inline constexpr uint32_t SHADER_RS_COUNT = 64;
inline constexpr uint32_t SHADER_SAMPLER_STATE_COUNT = 32;
inline constexpr uint32_t SHADER_TSS_COUNT = 32;
inline constexpr uint32_t SHADER_STAGES_TRACKED = 7;
inline constexpr uint32_t NODEF = 0xFFFFFFFF;
inline constexpr uint32_t DX_SHADER_CONSTANT_NONE = 54;

uint32_t DxStateRenderDefault(uint32_t state);
uint32_t DxStateSamplerDefault(uint32_t state);
uint32_t DxStateStageDefault(uint32_t stage, uint32_t state);

void DxStateSetRender(DxContext *context, uint32_t state, uint32_t value);
// Blocks: render {mask 0-31, mask 32-63, values...}; sampler and stage
// {mask, values...}; values in bit order from the lowest.
void DxStateApplyRender(DxContext *context, uint32_t count, const uint32_t *block);
void DxStateApplySampler(DxContext *context, uint32_t sampler, uint32_t count, const uint32_t *block);
void DxStateApplyStage(DxContext *context, uint32_t stage, uint32_t count, const uint32_t *block);
void DxStateApply2D(DxContext *context);
// Every managed state back to its default, masks clear.
void DxStateResetDevice(DxContext *context);

// What a pass hands the draw executor.
struct DxPassOutputs {
    const uint32_t *pixelConstMap;  // {source, register} pairs
    uint32_t pixelConstPairs;
    uint32_t samplerCount;
    const uint32_t *samplerLayers;
    uint32_t texCoordCount;
    const uint32_t *stageWords;
    const uint32_t *stageFlags;
    uint32_t passFlags;
};

class DxShader {
public:
    virtual void Destroy(uint32_t flags);  // bit 0: free
    virtual int32_t ApplyPass(uint32_t pass, DxPassOutputs *out) = 0;
    virtual uint32_t PassCount() = 0;
    virtual void VertexInputs(uint32_t pass, int32_t *shaderBytes, uint32_t *variant, uint32_t *texCoordCount,
                              const uint32_t **stageWords) = 0;
    virtual int32_t Usable() = 0;

protected:
    virtual ~DxShader() = default;
};

DxShader *DxShaderFind(DxContext *context, uint32_t shaderId);
void DxShaderFree(DxContext *context, uint32_t shaderId);
// Validate-material request: 0 usable, 7 not.
uint32_t DxShaderValidate(DxContext *context, const uint8_t *record);
// The same by id (the layer's validate hook).
uint32_t DxShaderValidateId(DxContext *context, uint32_t shaderId);
void DxShaderReleaseAll(DxContext *context);
uint32_t DxShaderConstantId(const char *name);

// The stage compiler's shader object, built in full and entered in the table.
DxShader *DxStageShaderCreate(DxContext *context, uint32_t shaderId);
// The shader object of a material program's device block, entered in the
// table; it has no passes when the block is missing, damaged or offers no
// technique for the device.
DxShader *ProgramShaderCreate(DxContext *context, uint32_t shaderId);
// Whether the core defines the shader by a material program.
bool DxShaderIsProgram(uint32_t shaderId);

// Whether a render or sampler state has a default (blocks from material
// data may name only those).
bool DxStateRenderHasDefault(uint32_t state);
bool DxStateSamplerHasDefault(uint32_t state);

// Helpers shared with the compiler: the value of a state block.
uint32_t DxStateBlockBits(uint32_t mask);
