/*
 * Shadows the device's render, sampler and texture stage states in DxContext so that only changes
 * are sent, and keeps the table of shaders by id. A state block is one mask, or two for render
 * states, followed by a value for each set bit in ascending state order. In the context, a set
 * mask bit means the device holds the stored value, and a clear bit means it holds the default.
 * DxStateResetDevice establishes that rule, so it has to run before the other state calls, and
 * managed states must not be changed behind the context's back. The rest finds, validates and
 * frees shaders and maps constant names to ids.
 */
#include "engine/gr/dx9/dx9state.h"

#include "engine/gr/dx9/dx9shadercache.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"

#include <cstring>
#include <vector>

namespace {

// Defaults; NODEF states are not managed.
struct RenderDefaults {
    uint32_t values[SHADER_RS_COUNT];
    constexpr RenderDefaults() : values() {
        // NODEF goes in first because zero is a real default for some states, such as
        // D3DRS_ALPHAREF, and so cannot mean "not managed".
        for (uint32_t &v : values)
            v = NODEF;
        values[D3DRS_FILLMODE] = D3DFILL_SOLID;
        values[D3DRS_ALPHATESTENABLE] = 0;
        values[D3DRS_SRCBLEND] = D3DBLEND_ONE;
        values[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
        values[D3DRS_CULLMODE] = D3DCULL_CCW;
        values[D3DRS_ALPHAREF] = 0;
        values[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
        values[D3DRS_ALPHABLENDENABLE] = 0;
        values[D3DRS_FOGCOLOR] = 0;
        values[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
        values[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    }
};
struct SamplerDefaults {
    uint32_t values[SHADER_SAMPLER_STATE_COUNT];
    constexpr SamplerDefaults() : values() {
        for (uint32_t &v : values)
            v = NODEF;
        values[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        values[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        values[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        values[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        values[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        values[D3DSAMP_MIPMAPLODBIAS] = 0;
        values[D3DSAMP_MAXANISOTROPY] = 1;
    }
};
// [0] stage 0, [1] the other stages.
struct StageDefaults {
    // Two rows suffice because stages above 0 share their defaults, apart from the coordinate
    // index, which equals the stage number.
    uint32_t values[2][SHADER_TSS_COUNT];
    constexpr StageDefaults() : values() {
        for (auto &row : values)
            for (uint32_t &v : row)
                v = NODEF;
        // By default stage 0 modulates texture and current colour, while the later stages are
        // disabled, which ends the Direct3D stage cascade at the first of them.
        const uint32_t colorOp[2] = {D3DTOP_MODULATE, D3DTOP_DISABLE};
        const uint32_t alphaOp[2] = {D3DTOP_SELECTARG1, D3DTOP_DISABLE};
        for (int s = 0; s < 2; ++s) {
            values[s][D3DTSS_COLOROP] = colorOp[s];
            values[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
            values[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
            values[s][D3DTSS_ALPHAOP] = alphaOp[s];
            values[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
            values[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
            // The four bump matrix states have consecutive numbers, so an offset from the first
            // reaches them all.
            for (uint32_t b = 0; b < 4; ++b)
                values[s][D3DTSS_BUMPENVMAT00 + b] = 0;
            values[s][D3DTSS_TEXTURETRANSFORMFLAGS] = 0;
        }
        // Set for stage 0 alone. Row 1 keeps NODEF here, and DxStateStageDefault answers with the
        // stage number before it would read that entry.
        values[0][D3DTSS_TEXCOORDINDEX] = 0;
    }
};

constexpr RenderDefaults s_renderDefaults;
constexpr SamplerDefaults s_samplerDefaults;
constexpr StageDefaults s_stageDefaults;

// The 2-D overlay state.
const uint32_t s_render2D[] = {(1u << D3DRS_SRCBLEND) | (1u << D3DRS_DESTBLEND) | (1u << D3DRS_ALPHABLENDENABLE), 0,
                               D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1};
// Values follow the state numbers, not the order in which the mask is written: magnification (5)
// comes before minification (6).
const uint32_t s_sampler2D[] = {(1u << D3DSAMP_MAGFILTER) | (1u << D3DSAMP_MINFILTER), D3DTEXF_POINT, D3DTEXF_POINT};
// D3DTSS_ALPHAARG2 is not in the mask, so it falls back to D3DTA_CURRENT. In stage 0 that means
// the diffuse colour, so alpha is texture times diffuse as well.
const uint32_t s_stage2D[] = {(1u << D3DTSS_COLOROP) | (1u << D3DTSS_COLORARG1) | (1u << D3DTSS_COLORARG2) |
                                  (1u << D3DTSS_ALPHAOP) | (1u << D3DTSS_ALPHAARG1),
                              D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE};

// The ids do not follow the table order: the first entry has id 53, while id 0 belongs to
// grProjection.
struct ConstantName {
    const char *name;
    uint32_t id;
};

// Sorted by name (byte order).
const ConstantName s_constantNames[] = {
    {"grBones", 53},           {"grCameraPosition", 47},   {"grHazeColor", 50},        {"grHazeHeight", 51},
    {"grHazeParams", 52},      {"grLightAmbient", 6},      {"grLightDirDiffuse0", 7},  {"grLightDirDiffuse1", 8},
    {"grLightDirDiffuse2", 9}, {"grLightDirDiffuse3", 10}, {"grLightDirDiffuse4", 11}, {"grLightDirDiffuse5", 12},
    {"grLightDirDiffuse6", 13}, {"grLightDirDiffuse7", 14}, {"grLightDirDir0", 15},    {"grLightDirDir1", 16},
    {"grLightDirDir2", 17},    {"grLightDirDir3", 18},     {"grLightDirDir4", 19},     {"grLightDirDir5", 20},
    {"grLightDirDir6", 21},    {"grLightDirDir7", 22},     {"grLightPtDiffuse0", 23},  {"grLightPtDiffuse1", 24},
    {"grLightPtDiffuse2", 25}, {"grLightPtDiffuse3", 26},  {"grLightPtDiffuse4", 27},  {"grLightPtDiffuse5", 28},
    {"grLightPtDiffuse6", 29}, {"grLightPtDiffuse7", 30},  {"grLightPtPos0", 31},      {"grLightPtPos1", 32},
    {"grLightPtPos2", 33},     {"grLightPtPos3", 34},      {"grLightPtPos4", 35},      {"grLightPtPos5", 36},
    {"grLightPtPos6", 37},     {"grLightPtPos7", 38},      {"grModelColor", 48},       {"grProjection", 0},
    {"grTexTrans0", 39},       {"grTexTrans1", 40},        {"grTexTrans2", 41},        {"grTexTrans3", 42},
    {"grTexTrans4", 43},       {"grTexTrans5", 44},        {"grTexTrans6", 45},        {"grTexTrans7", 46},
    {"grTime", 49},            {"grView", 1},              {"grViewProj", 2},          {"grWorld", 3},
    {"grWorldView", 4},        {"grWorldViewProj", 5},
};
// Catches an entry added or dropped, but not one out of order, which would make the binary search
// miss names.
static_assert(sizeof(s_constantNames) / sizeof(s_constantNames[0]) == 54);

uint32_t PopCount(uint32_t v) {
    return uint32_t(__builtin_popcount(v));
}

// One mask's worth of a sampler or stage block.
template <class Send, class Default>
void ApplyMasked(uint32_t *contextMask, uint32_t *values, uint32_t count, const uint32_t *block, Send &&send,
                 Default &&defaultOf) {
    // The block holds the mask and then its values, so count is 1 plus the set bits. The context
    // mask must stay as it was until both loops have run, since both compare against it.
    ASSERTMSG(count >= 1, "count >= 1");
    const uint32_t mask = block[0];
    ASSERTMSG(count == 1 + PopCount(mask), "count == 1 + bits");
    // States set before but absent now return to their defaults. With an old mask of 0b0110 and a
    // new one of 0b1100, state 1 is reset here, state 2 is compared below and state 3 is sent
    // without a comparison. A state with no default must not end up here, because looking its
    // default up asserts.
    for (uint32_t drop = *contextMask & ~mask; drop; drop &= drop - 1) {
        const uint32_t state = uint32_t(__builtin_ctz(drop));
        send(state, defaultOf(state));
    }
    const uint32_t *value = block + 1;
    for (uint32_t bits = mask; bits; bits &= bits - 1, ++value) {
        const uint32_t state = uint32_t(__builtin_ctz(bits));
        // A clear bit means values[state] may be left over from an earlier block, so it is not
        // compared and the value is sent.
        if (!((*contextMask >> state) & 1) || values[state] != *value) {
            send(state, *value);
            values[state] = *value;
        }
    }
    ASSERTMSG(value == block + count, "state == term");
    *contextMask = mask;
}

}  // namespace

// Answers false for numbers outside the table too, where DxStateRenderDefault would assert.
bool DxStateRenderHasDefault(uint32_t state) {
    return state < SHADER_RS_COUNT && s_renderDefaults.values[state] != NODEF;
}

bool DxStateSamplerHasDefault(uint32_t state) {
    return state < SHADER_SAMPLER_STATE_COUNT && s_samplerDefaults.values[state] != NODEF;
}

// Gives the number of values that follow a mask, which is what a block's count is checked against.
uint32_t DxStateBlockBits(uint32_t mask) {
    return PopCount(mask);
}

uint32_t DxStateRenderDefault(uint32_t state) {
    ASSERTMSG(state < SHADER_RS_COUNT, "index < SHADER_RS_COUNT");
    const uint32_t result = s_renderDefaults.values[state];
    // Logged before the assertion, whose text does not say which state lacked a default.
    if (result == NODEF)
        LogMsgA(2, "index %u", state);
    ASSERTMSG(result != NODEF, "result != NODEF");
    return result;
}

uint32_t DxStateSamplerDefault(uint32_t state) {
    ASSERTMSG(state < SHADER_SAMPLER_STATE_COUNT, "index < SHADER_SAMPLER_STATE_COUNT");
    const uint32_t result = s_samplerDefaults.values[state];
    ASSERTMSG(result != NODEF, "result != NODEF");
    return result;
}

uint32_t DxStateStageDefault(uint32_t stage, uint32_t state) {
    ASSERTMSG(state < SHADER_TSS_COUNT, "index < SHADER_TSS_COUNT");
    // Handled ahead of the table, since stage 3, for example, defaults to coordinate set 3 and row
    // 1 has no entry for it.
    if (stage > 0 && state == D3DTSS_TEXCOORDINDEX)
        return stage;
    const uint32_t result = s_stageDefaults.values[stage ? 1 : 0][state];
    ASSERTMSG(result != NODEF, "result != NODEF");
    return result;
}

// Changes one state outside a block while keeping the shadow right for the next block. The state
// must be a managed one, as its default is looked up on each change.
void DxStateSetRender(DxContext *context, uint32_t state, uint32_t value) {
    // D3DRS_STENCILPASS, state 55, is bit 23 of word 1.
    const uint32_t word = state / 32, bit = 1u << (state % 32);
    const uint32_t current = (context->renderMask[word] & bit) ? context->renderValues[state] : DxStateRenderDefault(state);
    if (current == value)
        return;
    DX_CHECK(context->device->SetRenderState(state, value));
    // A value back at its default clears the bit, so the next block need not reset the state.
    // Setting D3DRS_ALPHAREF to 1 and then to 0 sends both values and ends with the bit clear.
    if (value == DxStateRenderDefault(state)) {
        context->renderMask[word] &= ~bit;
    } else {
        context->renderMask[word] |= bit;
        context->renderValues[state] = value;
    }
}

// Two mask words cover states 0 to 63, followed by the values of word 0 and then those of word 1.
// After the call the device holds exactly this block, with the other managed states at their
// defaults.
void DxStateApplyRender(DxContext *context, uint32_t count, const uint32_t *block) {
    ASSERTMSG(count >= 2, "count >= 2");
    ASSERTMSG(count == 2 + PopCount(block[0]) + PopCount(block[1]), "count == 2 + bits");
    IDxDevice *device = context->device;
    for (uint32_t word = 0; word < 2; ++word) {
        // Only states that the last block or a single set moved away are reset. Resetting needs a
        // default, so a block that sets an unmanaged state would assert once a later block leaves
        // it out.
        for (uint32_t drop = context->renderMask[word] & ~block[word]; drop; drop &= drop - 1) {
            const uint32_t state = word * 32 + uint32_t(__builtin_ctz(drop));
            DX_CHECK(device->SetRenderState(state, DxStateRenderDefault(state)));
        }
    }
    const uint32_t *value = block + 2;
    for (uint32_t word = 0; word < 2; ++word) {
        for (uint32_t bits = block[word]; bits; bits &= bits - 1, ++value) {
            const uint32_t state = word * 32 + uint32_t(__builtin_ctz(bits));
            if (!((context->renderMask[word] >> (state % 32)) & 1) || context->renderValues[state] != *value) {
                DX_CHECK(device->SetRenderState(state, *value));
                context->renderValues[state] = *value;
            }
        }
    }
    ASSERTMSG(value == block + count, "state == term");
    // Stored last, because the loops above still need the old masks to tell known values from
    // stale ones.
    context->renderMask[0] = block[0];
    context->renderMask[1] = block[1];
}

// The sampler number indexes the context's tracking arrays, so it is checked before any pointer
// into them is formed.
void DxStateApplySampler(DxContext *context, uint32_t sampler, uint32_t count, const uint32_t *block) {
    ASSERT(sampler < SHADER_STAGES_TRACKED);
    IDxDevice *device = context->device;
    ApplyMasked(
        &context->samplerMask[sampler], context->samplerValues[sampler], count, block,
        [&](uint32_t state, uint32_t value) { DX_CHECK(device->SetSamplerState(sampler, state, value)); },
        [](uint32_t state) { return DxStateSamplerDefault(state); });
}

void DxStateApplyStage(DxContext *context, uint32_t stage, uint32_t count, const uint32_t *block) {
    ASSERT(stage < SHADER_STAGES_TRACKED);
    IDxDevice *device = context->device;
    // The default lookup captures the stage, because the coordinate index and the operations have
    // defaults that depend on it.
    ApplyMasked(
        &context->stageMask[stage], context->stageValues[stage], count, block,
        [&](uint32_t state, uint32_t value) { DX_CHECK(device->SetTextureStageState(stage, state, value)); },
        [stage](uint32_t state) { return DxStateStageDefault(stage, state); });
}

// Goes through the same blocks as shaders, so the tracking stays right. Render states not listed
// return to their defaults; an alpha test left on by a shader, for example, is switched off.
void DxStateApply2D(DxContext *context) {
    DxStateApplyRender(context, sizeof(s_render2D) / 4, s_render2D);
    DxStateApplySampler(context, 0, sizeof(s_sampler2D) / 4, s_sampler2D);
    DxStateApplyStage(context, 0, sizeof(s_stage2D) / 4, s_stage2D);
}

void DxStateResetDevice(DxContext *context) {
    // The masks matter most: with the bits clear, the sampler and stage values are not read until
    // a new block writes them, so those two arrays need no clearing.
    std::memset(context->renderMask, 0, sizeof(context->renderMask));
    std::memset(context->renderValues, 0, sizeof(context->renderValues));
    std::memset(context->samplerMask, 0, sizeof(context->samplerMask));
    std::memset(context->stageMask, 0, sizeof(context->stageMask));
    IDxDevice *device = context->device;
    // Sent without a comparison, since the shadow has just been emptied and says nothing about
    // what the device holds.
    for (uint32_t state = 0; state < SHADER_RS_COUNT; ++state)
        if (s_renderDefaults.values[state] != NODEF)
            DX_CHECK(device->SetRenderState(state, s_renderDefaults.values[state]));
    for (uint32_t stage = 0; stage < 8; ++stage) {
        for (uint32_t state = 0; state < SHADER_SAMPLER_STATE_COUNT; ++state)
            if (s_samplerDefaults.values[state] != NODEF)
                DX_CHECK(device->SetSamplerState(stage, state, s_samplerDefaults.values[state]));
        for (uint32_t state = 0; state < SHADER_TSS_COUNT; ++state) {
            const uint32_t value = s_stageDefaults.values[stage ? 1 : 0][state];
            if (value != NODEF)
                DX_CHECK(device->SetTextureStageState(stage, state, value));
        }
    }
}

// ---- shader table

DxContext::~DxContext() {
    // Runs in the destructor body, while the table and the cache pointer are still alive for the
    // shaders being destroyed.
    DxShaderReleaseAll(this);
}

// Bit 0 asks for the object itself to be freed. After such a call the pointer is dead, so callers
// take what they need beforehand.
void DxShader::Destroy(uint32_t flags) {
    if (flags & 1)
        delete this;
}

// Compiles on first use and answers from the table afterwards, even for a shader that came out
// unusable. It never stores the new shader itself: filling the slot is left to creation and
// clearing it to destruction, which is what DxShaderFree asserts.
DxShader *DxShaderFind(DxContext *context, uint32_t shaderId) {
    // Widening before adding 1 keeps id 0xFFFFFFFF from wrapping to 0 where size_t has 64 bits.
    // The table grows up to the highest id asked for, with null in the gaps.
    if (context->shaderArray.size() < size_t(shaderId) + 1)
        context->shaderArray.resize(size_t(shaderId) + 1, nullptr);
    if (context->shaderArray[shaderId])
        return context->shaderArray[shaderId];
    // Shaders defined by material programs are tried first; one that
    // yields no passes gives way to the stage compiler.
    if (DxShaderIsProgram(shaderId)) {
        DxShader *program = ProgramShaderCreate(context, shaderId);
        if (program->PassCount())
            return program;
        // The empty program has to go before the stage shader is made, as both belong to the same
        // id and slot.
        program->Destroy(1);
    }
    DxShader *shader = DxStageShaderCreate(context, shaderId);
    ASSERTMSG(shader, "shader");
    return shader;
}

// Ids beyond the table and empty slots are ignored, so freeing twice does nothing. A later
// DxShaderFind compiles the id again.
void DxShaderFree(DxContext *context, uint32_t shaderId) {
    if (shaderId >= context->shaderArray.size() || !context->shaderArray[shaderId])
        return;
    context->shaderArray[shaderId]->Destroy(1);
    ASSERTMSG(context->shaderArray[shaderId] == nullptr, "context->shaderArray[shaderId] == NULL");
}

uint32_t DxShaderValidate(DxContext *context, const uint8_t *record) {
    DdiCmdValidateMaterial cmd;
    // Copied out because the record is a plain byte pointer with no promise of alignment. At least
    // sizeof(cmd) bytes must be readable there.
    std::memcpy(&cmd, record, sizeof(cmd));
    return DxShaderValidateId(context, cmd.shaderId);
}

// Validating an unseen id compiles it, and the shader stays in the table for the draw that
// follows.
uint32_t DxShaderValidateId(DxContext *context, uint32_t shaderId) {
    return DxShaderFind(context, shaderId)->Usable() ? DDI_OK : DDI_ERR_NOT_SUPPORTED;
}

// Shaders are destroyed first, then the cache. The current shader pointers are cleared so that
// nothing later compares against freed objects. A repeated call, as when the destructor follows an
// explicit one, finds an empty table and hands ShaderCacheDestroy a null.
void DxShaderReleaseAll(DxContext *context) {
    for (size_t id = 0; id < context->shaderArray.size(); ++id)
        if (context->shaderArray[id])
            context->shaderArray[id]->Destroy(1);
    context->shaderArray.clear();
    ShaderCacheDestroy(context->shaderCache);
    context->shaderCache = nullptr;
    context->currentPixelShader = nullptr;
    context->currentVertexShader = nullptr;
}

uint32_t DxShaderConstantId(const char *name) {
    // Names without the prefix leave before the search. An empty or one-letter name stops at its
    // terminator, so nothing past the end is read.
    if (name[0] != 'g' || name[1] != 'r')
        return DX_SHADER_CONSTANT_NONE;
    uint32_t lo = 0, hi = sizeof(s_constantNames) / sizeof(s_constantNames[0]);
    // Searches the half-open range from lo to hi. For "grView" the probes are entries 27, 41, 48,
    // 51, 50 and 49, the last of which matches and gives id 1. An unknown name narrows the range
    // to nothing and gets DX_SHADER_CONSTANT_NONE.
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        const int c = std::strcmp(name, s_constantNames[mid].name);
        if (!c)
            return s_constantNames[mid].id;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return DX_SHADER_CONSTANT_NONE;
}
