#include "engine/gr/dx9/dx9draw.h"
#include "engine/gr/dx9/dx9shadercache.h"

#include "base/os/exe/errdump/ederror.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t CHAIN_SLOTS = 4;

struct Chain {
    uint32_t key;  // vertex format; 0 = free
    int32_t first;
    int32_t last;
};

std::vector<DxDrawEntry> s_list;
int32_t s_start = -1;
int32_t s_tail = -1;
Chain s_chains[CHAIN_SLOTS];

// Links the chains behind what is linked already, in slot order.
void FlushChains() {
    for (Chain &chain : s_chains) {
        if (!chain.key)
            continue;
        if (s_tail < 0)
            s_start = chain.first;
        else
            s_list[size_t(s_tail)].next = chain.first;
        s_tail = chain.last;
        chain = {0, -1, -1};
    }
}

void AddToChain(uint32_t fvf, int32_t index) {
    // A format of 0 (nothing prepared) must not read as a free slot.
    const uint32_t key = fvf ? fvf : 0xFFFFFFFF;
    Chain *slot = &s_chains[CHAIN_SLOTS - 1];
    for (uint32_t i = 0; i + 1 < CHAIN_SLOTS; ++i)
        if (s_chains[i].key == key || !s_chains[i].key) {
            slot = &s_chains[i];
            break;
        }
    slot->key = key;
    if (slot->last < 0)
        slot->first = index;
    else
        s_list[size_t(slot->last)].next = index;
    slot->last = index;
}

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

}  // namespace

const std::vector<DxDrawEntry> &DxDrawGetList() {
    return s_list;
}

int32_t DxDrawGetListStart() {
    return s_start;
}

void DxDrawBuildList(DxContext *context, const DdiCmdDrawBatch *header) {
    s_list.clear();
    s_start = s_tail = -1;
    for (Chain &chain : s_chains)
        chain = {0, -1, -1};
    const auto *base = reinterpret_cast<const uint8_t *>(header);
    const uint8_t *curr = base + sizeof(DdiCmdDrawBatch);
    const uint8_t *term = base + header->batchBytes;
    const DdiCmdSetShader *shader = nullptr;
    const DdiCmdSetTextureSet *textureSet = nullptr;
    uint32_t group = 0;
    while (curr < term) {
        const auto *cmd = reinterpret_cast<const DdiCommand *>(curr);
        // A record too short to step over would loop: end the walk.
        if (cmd->size < sizeof(DdiCommand) || cmd->size > size_t(term - curr))
            break;
        if (cmd->type == DDI_CMD_DRAW_SHADER) {
            shader = reinterpret_cast<const DdiCmdSetShader *>(cmd);
        } else if (cmd->type == DDI_CMD_DRAW_TEXTURE_SET) {
            textureSet = reinterpret_cast<const DdiCmdSetTextureSet *>(cmd);
        } else if ((cmd->type == DDI_CMD_DRAW_DYNASET || cmd->type == DDI_CMD_DRAW_GEOSET) &&
                   cmd->size >= sizeof(DdiCmdDraw)) {
            const auto *draw = reinterpret_cast<const DdiCmdDraw *>(cmd);
            if (draw->sequence != group) {
                FlushChains();
                group = draw->sequence;
            }
            DxDrawEntry entry{draw, textureSet, shader, 0, nullptr, nullptr, 0, -1};
            uint32_t fvf = 0;
            if (cmd->type == DDI_CMD_DRAW_DYNASET)
                DxBufferPrepareDynaset(context, draw, &entry.pretransformed, &fvf, &entry.vertexAlloc,
                                       &entry.indexAlloc, &entry.vertexCount);
            else
                DxBufferPrepareGeoset(context, shader ? shader->driverFlags : 0, draw, &entry.pretransformed, &fvf,
                                      &entry.vertexAlloc, &entry.indexAlloc, &entry.vertexCount);
            s_list.push_back(entry);
            AddToChain(fvf, int32_t(s_list.size() - 1));
        }
        curr += cmd->size;
    }
    FlushChains();
    if (s_tail >= 0)
        s_list[size_t(s_tail)].next = -1;
}

void DxDrawSelectLights(const DxContext *context, uint32_t lightMask, uint32_t drawFlags, uint32_t shaderFlags,
                        uint32_t vertexFvf, DxDrawLights *out) {
    *out = {};
    for (uint32_t i = 0; i < DX_DRAW_LIGHTS_PER_TYPE; ++i)
        out->dirLights[i] = out->pointLights[i] = -1;
    if (!(shaderFlags & DX_SHADER_LIT) || (vertexFvf & D3DFVF_DIFFUSE))
        return;
    for (uint32_t slot = DX_LIGHTS; slot-- > 0;) {
        if (!((lightMask >> slot) & 1))
            continue;
        const uint32_t *light = context->lights[slot];
        ASSERTMSG(light[0] == GR_LIGHT_DIRECTIONAL || light[0] == GR_LIGHT_OMNI,
                  "(light.type == GR_LIGHT_DIRECTIONAL) || (light.type == GR_LIGHT_OMNI)");
        if (light[0] == GR_LIGHT_DIRECTIONAL) {
            if (out->dirCount < DX_DRAW_LIGHTS_PER_TYPE && !(drawFlags & DX_DRAW_NO_DIR_LIGHTS))
                out->dirLights[out->dirCount++] = int32_t(slot);
        } else if (out->pointCount < DX_DRAW_LIGHTS_PER_TYPE) {
            out->pointLights[out->pointCount++] = int32_t(slot);
        }
        float ambient[3];
        std::memcpy(ambient, &light[8], sizeof(ambient));
        for (int c = 0; c < 3; ++c)
            out->ambient[c] += ambient[c];
    }
}

void DxDrawSetLightConstants(DxContext *context, const DxDrawLights *lights, const int32_t *constSlots) {
    auto set = [&](uint32_t id, const float value[4]) {
        if (constSlots[id] != -1)
            DxSetVertexConstant(context, uint32_t(constSlots[id]), value);
    };
    auto words = [](const uint32_t *light, uint32_t first, uint32_t count, float out[4]) {
        std::memcpy(out, &light[first], count * 4);
    };
    for (uint32_t i = 0; i < lights->dirCount; ++i) {
        const uint32_t slot = uint32_t(lights->dirLights[i]);
        ASSERTMSG(slot < DX_LIGHTS, "lightIndex < arrsize(context->lights)");
        const uint32_t *light = context->lights[slot];
        float dir[4] = {0, 0, 0, 0}, diffuse[4];
        words(light, 1, 3, dir);
        words(light, 4, 4, diffuse);
        set(DX_CONST_LIGHT_DIR_DIR0 + i, dir);
        set(DX_CONST_LIGHT_DIR_DIFFUSE0 + i, diffuse);
    }
    if (!lights->dirCount) {
        const float zero[4] = {0, 0, 0, 0};
        set(DX_CONST_LIGHT_DIR_DIR0, zero);
        set(DX_CONST_LIGHT_DIR_DIFFUSE0, zero);
    }
    for (uint32_t i = 0; i < lights->pointCount; ++i) {
        const uint32_t slot = uint32_t(lights->pointLights[i]);
        ASSERTMSG(slot < DX_LIGHTS, "lightIndex < arrsize(context->lights)");
        const uint32_t *light = context->lights[slot];
        float pos[4], diffuse[4], scale;
        words(light, 1, 3, pos);
        std::memcpy(&scale, &light[12], 4);
        pos[3] = 1.0f / scale;
        words(light, 4, 3, diffuse);
        std::memcpy(&diffuse[3], &light[13], 4);
        set(DX_CONST_LIGHT_PT_POS0 + i, pos);
        set(DX_CONST_LIGHT_PT_DIFFUSE0 + i, diffuse);
    }
}

namespace {

struct ModelConstant {
    uint32_t index;
    float value[4];
};

// Named constant n of the draw's model, else of the device; null when
// neither has it.
const float *FindNamedConstant(const DxContext *context, const void *constants, uint32_t constantCount, uint32_t n) {
    const auto *first = static_cast<const ModelConstant *>(constants);
    if (first) {
        const ModelConstant *last = first + constantCount;
        const ModelConstant *found =
            std::lower_bound(first, last, n, [](const ModelConstant &c, uint32_t key) { return c.index < key; });
        if (found != last && found->index == n)
            return found->value;
    }
    uint32_t count = 0;
    const float *device = nullptr;
    if (DxCallbacks().queryShaderConstants)
        DxCallbacks().queryShaderConstants(context->deviceId, &count, &device);
    return device && n < count ? device + size_t(n) * 4 : nullptr;
}

}  // namespace

void DxDrawSetPixelConstants(DxContext *context, const uint32_t *map, uint32_t pairCount, const DdiCmdDraw *draw,
                             const DxDrawLights *lights, uint32_t drawFlags) {
    for (uint32_t i = 0; i < pairCount; ++i) {
        const uint32_t source = map[i * 2], reg = map[i * 2 + 1] & 0xFFFF;
        float value[4] = {0, 0, 0, 0};
        const uint32_t *dirLight =
            lights->dirCount && !(drawFlags & DX_DRAW_NO_DIR_LIGHTS) ? context->lights[lights->dirLights[0]] : nullptr;
        switch (source) {
        case 6:  // grLightAmbient
            std::memcpy(value, lights->ambient, sizeof(value));
            break;
        case DX_CONST_LIGHT_DIR_DIFFUSE0:
            if (dirLight)
                std::memcpy(value, &dirLight[4], 16);
            break;
        case DX_CONST_LIGHT_DIR_DIR0:
            if (dirLight)
                std::memcpy(value, &dirLight[1], 12);
            break;
        case 48: {  // grModelColor
            const uint32_t c = draw->color;
            const float bytes[4] = {float((c >> 16) & 0xFF), float((c >> 8) & 0xFF), float(c & 0xFF),
                                    float(c >> 24)};
            for (int k = 0; k < 4; ++k)
                value[k] = bytes[k] * (1.0f / 255.0f);
            break;
        }
        case 50:  // grHazeColor
            std::memcpy(value, context->fogColor, sizeof(value));
            break;
        default:
            if (source < DX_CONST_BUILTIN)
                continue;
            if (const float *named =
                    FindNamedConstant(context, draw->constants, draw->constantCount, source - DX_CONST_BUILTIN))
                std::memcpy(value, named, sizeof(value));
            break;
        }
        DxSetPixelConstant(context, reg, value);
    }
}

void DxDrawComputeDepthStates(const DxContext *context, uint32_t pass, uint32_t shaderFlags, uint32_t passFlags,
                              uint32_t drawFlags, DxDepthStates *out) {
    if (context->depthDisabled) {
        out->zFunc = D3DCMP_ALWAYS;
        out->zWrite = 0;
    } else {
        out->zFunc = (pass == 0 || (passFlags & DX_PASS_DEPTH_LESSEQUAL) || (drawFlags & DX_DRAW_DEPTH_LESSEQUAL))
                         ? D3DCMP_LESSEQUAL
                         : D3DCMP_EQUAL;
        out->zWrite = !(shaderFlags & 0x3800000) &&
                      (!(shaderFlags & 0x4000000) || ((shaderFlags & 0x400000) && !(drawFlags & 0xE0000)));
    }
    if ((shaderFlags & DX_SHADER_NO_DEPTH_WRITE) || (passFlags & DX_PASS_NO_DEPTH_WRITE))
        out->zWrite = 0;
    out->zEnable = !((shaderFlags & DX_SHADER_NO_DEPTH_TEST) || (passFlags & DX_PASS_NO_DEPTH_TEST));
    if (drawFlags & DX_DRAW_DEPTH_EQUAL)
        out->zFunc = D3DCMP_EQUAL;
    out->depthBias = (pass > 0 && (shaderFlags & DX_SHADER_DEPTH_BIAS)) ? -(float(pass) / 65535.0f) : 0.0f;
}

void DxDrawSetDepthStates(DxContext *context, uint32_t pass, uint32_t shaderFlags, uint32_t passFlags,
                          uint32_t drawFlags) {
    DxDepthStates want;
    DxDrawComputeDepthStates(context, pass, shaderFlags, passFlags, drawFlags, &want);
    DxDrawState &cached = context->drawState;
    if (want.zFunc != cached.zFunc) {
        cached.zFunc = want.zFunc;
        DX_CHECK(context->device->SetRenderState(D3DRS_ZFUNC, want.zFunc));
    }
    if (want.zWrite != cached.zWrite) {
        cached.zWrite = want.zWrite;
        DX_CHECK(context->device->SetRenderState(D3DRS_ZWRITEENABLE, want.zWrite));
    }
    if (want.zEnable != cached.zEnable) {
        cached.zEnable = want.zEnable;
        DX_CHECK(context->device->SetRenderState(D3DRS_ZENABLE, want.zEnable));
    }
    if (Bits(want.depthBias) != Bits(cached.depthBias)) {
        cached.depthBias = want.depthBias;
        DX_CHECK(context->device->SetRenderState(D3DRS_DEPTHBIAS, Bits(want.depthBias)));
    }
}

void DxDrawStateReset(DxContext *context) {
    context->drawState = DxDrawState{};
    // A new or reset device has fog off (and multisampling on): the first
    // fogged draw has to turn it on.
    context->drawState.drawFlagsCache = DX_DRAW_NO_FOG;
}

void DxDrawForgetDeclaration(DxContext *context) {
    context->drawState.declFvf = 0;
}

void DxSetVertexConstant(DxContext *context, uint32_t reg, const float value[4]) {
    reg &= 0xFFFF;
    if (reg < DX_VS_CONST_CACHED) {
        float *cached = context->vsConstCache[reg];
        bool same = true;
        for (int i = 0; i < 4; ++i)
            same = same && Bits(cached[i]) == Bits(value[i]);
        if (same)
            return;
        std::memcpy(cached, value, 16);
    }
    context->device->SetVertexShaderConstantF(reg, value, 1);
}

void DxSetVertexConstants(DxContext *context, uint32_t registerWord, const float *values) {
    const uint32_t reg = registerWord & 0xFFFF, count = registerWord >> 16;
    if (reg >= DX_VS_CONST_CACHED || reg + count > DX_VS_CONST_CACHED) {
        context->device->SetVertexShaderConstantF(reg, values, count);
        return;
    }
    if (std::memcmp(context->vsConstCache[reg], values, size_t(count) * 16) == 0)
        return;
    std::memcpy(context->vsConstCache[reg], values, size_t(count) * 16);
    context->device->SetVertexShaderConstantF(reg, values, count);
}

void DxSetPixelConstant(DxContext *context, uint32_t reg, const float value[4]) {
    reg &= 0xFFFF;
    if (reg < DX_PS_CONST_CACHED) {
        float *cached = context->psConstCache[reg];
        if (cached[0] == value[0] && cached[1] == value[1] && cached[2] == value[2] && cached[3] == value[3])
            return;
        std::memcpy(cached, value, 16);
    }
    context->device->SetPixelShaderConstantF(reg, value, 1);
}

void DxMatrixMultiply(float out[16], const float a[16], const float b[16]) {
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = sum;
        }
    std::memcpy(out, r, sizeof(r));
}

void DxMatrixInverse(float m[16]) {
    double inv[16];
    const float *a = m;
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (!(det > 1e-8)) {
        std::memset(m, 0, 16 * sizeof(float));
        return;
    }
    for (int i = 0; i < 16; ++i)
        m[i] = float(inv[i] / det);
}

void DxMatrixTranspose(float m[16]) {
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            const float t = m[i * 4 + j];
            m[i * 4 + j] = m[j * 4 + i];
            m[j * 4 + i] = t;
        }
}

// ---------------------------------------------------------------------------
// Executing a batch

#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/dx9/dx9state.h"
#include "engine/gr/grperf.h"

#include <chrono>

namespace {

constexpr uint32_t DX_CONST_PROJECTION = 0;
constexpr uint32_t DX_CONST_VIEW = 1;
constexpr uint32_t DX_CONST_VIEW_PROJ = 2;
constexpr uint32_t DX_CONST_WORLD = 3;
constexpr uint32_t DX_CONST_WORLD_VIEW = 4;
constexpr uint32_t DX_CONST_WORLD_VIEW_PROJ = 5;
constexpr uint32_t DX_CONST_CAMERA_POSITION = 47;
constexpr uint32_t DX_CONST_MODEL_COLOR = 48;
constexpr uint32_t DX_CONST_TIME = 49;
constexpr uint32_t DX_CONST_HAZE_COLOR = 50;
constexpr uint32_t DX_CONST_HAZE_HEIGHT = 51;
constexpr uint32_t DX_CONST_HAZE_PARAMS = 52;
constexpr uint32_t DX_CONST_BONES = 53;

constexpr uint32_t DX_CONST_LIGHT_AMBIENT = 6;
constexpr uint32_t DX_SHADER_FACTOR_COLOUR = 0x20000;
constexpr uint32_t DX_SHADER_FACTOR_ZERO = 0x40000;
constexpr uint32_t DX_DRAW_NO_MULTISAMPLE = 0x200;
constexpr uint32_t DX_PASS_NO_COLOUR = 0x4;
constexpr uint32_t DX_PASS_ALPHA_ONLY = 0x8;

struct BatchCounters {
    uint32_t draws;
    uint32_t firstPassBinds;
    uint32_t binds;
};

// The pass bound for the run of draws that share a shader record.
struct PassState {
    DxPassOutputs out;
    uint32_t isLast;
    bool justBound;
};

void SetUsed(DxContext *context, uint32_t id, const float *values) {
    const int32_t word = context->drawState.constSlots[id];
    if (word != -1)
        DxSetVertexConstants(context, uint32_t(word), values);
}

void ModelColour(uint32_t argb, float out[4]) {
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

void SetRender(DxContext *context, uint32_t state, uint32_t value) {
    DX_CHECK(context->device->SetRenderState(state, value));
}

void SetTransposed(DxContext *context, uint32_t id, const float m[16]) {
    if (context->drawState.constSlots[id] == -1)
        return;
    float t[16];
    std::memcpy(t, m, sizeof(t));
    DxMatrixTranspose(t);
    SetUsed(context, id, t);
}

// The one user clip plane, taken to clip space, replaces the projection's
// depth column so the hardware clips against it.
void FoldClipPlane(const DxContext *context, const float view[16], float projection[16]) {
    ASSERTMSG(context->clipPlanes == 1, "context->clipPlanes == 1");
    if (context->clipPlaneArray.size() < 4)
        return;
    float t[16];
    DxMatrixMultiply(t, view, projection);
    DxMatrixInverse(t);
    DxMatrixTranspose(t);
    const float *p = context->clipPlaneArray.data();
    float c[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (uint32_t j = 0; j < 4; ++j)
        c[j * 4 + 2] = p[0] * t[0 * 4 + j] + p[1] * t[1 * 4 + j] + p[2] * t[2 * 4 + j] + p[3] * t[3 * 4 + j];
    float folded[16];
    DxMatrixMultiply(folded, projection, c);
    std::memcpy(projection, folded, sizeof(folded));
}

}  // namespace

void DxDrawSetTransforms(DxContext *context, const DxDrawEntry &entry) {
    DxDrawState &state = context->drawState;
    const DdiCmdDraw *draw = entry.item;
    if (state.frustum != int64_t(draw->frustumId)) {
        state.frustum = draw->frustumId;
        float eye[3] = {};
        if (DxCallbacks().frustumMatrices)
            DxCallbacks().frustumMatrices(draw->frustumId, state.view, state.projection, eye);
        state.cameraPos[0] = eye[0];
        state.cameraPos[1] = eye[1];
        state.cameraPos[2] = eye[2];
        state.cameraPos[3] = 1.0f;
        if (context->clipPlanes && (context->adapter.compatFlags & 1))
            FoldClipPlane(context, state.view, state.projection);
        DxMatrixMultiply(state.viewProj, state.view, state.projection);
        if (context->clipPlanes && !(context->adapter.compatFlags & 1) && context->clipFrustumId != draw->frustumId) {
            float clip[16];
            std::memcpy(clip, state.viewProj, sizeof(clip));
            DxMatrixInverse(clip);
            DxMatrixTranspose(clip);
            IDxDeviceSetClipFrustum(context, clip, draw->frustumId);
        }
    }
    SetTransposed(context, DX_CONST_VIEW, state.view);
    SetTransposed(context, DX_CONST_PROJECTION, state.projection);
    SetTransposed(context, DX_CONST_VIEW_PROJ, state.viewProj);

    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (!entry.pretransformed) {
        uint32_t count = 0;
        const float(*matrices)[12] = nullptr;
        if (DxCallbacks().submodelMatrices)
            DxCallbacks().submodelMatrices(draw->modelId, draw->submodel, &count, &matrices);
        ASSERTMSG(count && matrices, "groupCount");
        if (count && matrices) {
            // The 3x4 column-vector form turned into a row-vector 4x4.
            const float *m = matrices[0];
            const float rows[16] = {m[0], m[4], m[8], 0, m[1], m[5], m[9], 0, m[2], m[6], m[10], 0,
                                    m[3], m[7], m[11], 1};
            std::memcpy(world, rows, sizeof(world));
            const int32_t bones = state.constSlots[DX_CONST_BONES];
            if (bones != -1) {
                // Three registers per group: the rows of its 3x4 matrix.
                const uint32_t word = (uint32_t(bones) & 0xFFFF) | (3 * count) << 16;
                DxSetVertexConstants(context, word, matrices[0]);
            }
        }
    }
    SetUsed(context, DX_CONST_CAMERA_POSITION, state.cameraPos);
    SetTransposed(context, DX_CONST_WORLD, world);
    float product[16];
    DxMatrixMultiply(product, world, state.view);
    SetTransposed(context, DX_CONST_WORLD_VIEW, product);
    DxMatrixMultiply(product, world, state.viewProj);
    SetTransposed(context, DX_CONST_WORLD_VIEW_PROJ, product);
}

void DxShaderBindVertex(DxContext *context, uint32_t shaderId, uint32_t drawFlags, uint32_t pass, uint32_t vertexFvf,
                        uint32_t dirCount, uint32_t pointCount, const void *modelConstants,
                        uint32_t modelConstantCount, int32_t *constSlots) {
    DxDrawState &state = context->drawState;
    DxShader *shader = DxShaderFind(context, shaderId);
    ASSERTMSG(shaderId < context->shaderArray.size(), "shaderId < context->shaderArray.Count()");
    ASSERTMSG(shader, "shader");
    const std::vector<uint32_t> *pairs =
        shader ? DxShaderCacheBindVertex(context, shader, pass, vertexFvf, drawFlags, dirCount, pointCount) : nullptr;
    ASSERTMSG(pairs, "vertexShader");
    if (vertexFvf != state.declFvf) {
        DxSetVertexFormat(context, vertexFvf);
        state.declFvf = vertexFvf;
    }
    std::fill(constSlots, constSlots + DX_CONST_BUILTIN, -1);
    if (!pairs)
        return;
    for (size_t i = 0; i + 1 < pairs->size(); i += 2) {
        const uint32_t id = (*pairs)[i], word = (*pairs)[i + 1];
        if (id < DX_CONST_BUILTIN)
            constSlots[id] = int32_t(word);
        else if (const float *named = FindNamedConstant(context, modelConstants, modelConstantCount,
                                                        id - DX_CONST_BUILTIN))
            DxSetVertexConstant(context, word & 0xFFFF, named);
    }
}

constexpr uint32_t DX_CONST_TEX_TRANS0 = 39;
constexpr uint32_t DX_MAX_COORDS = 7;

void DxDrawSetTexTransforms(DxContext *context, const DxDrawEntry &entry, const DxPassOutputs &out) {
    const DxDrawState &state = context->drawState;
    const uint32_t count = state.texCoordCount;
    ASSERTMSG(count <= DX_MAX_COORDS, "selected->texCoordCount <= arrsize(sourceCoords3d)");
    if (!count || !out.stageFlags || !DxCallbacks().stageTransforms)
        return;
    uint32_t projected[DX_MAX_COORDS] = {};
    for (uint32_t i = 0; i < count; ++i)
        projected[i] = out.stageWords ? (out.stageWords[i] >> 16) & 1 : 0;
    float matrices[DX_MAX_COORDS][16] = {};
    if (DxCallbacks().stageTransforms)
        DxCallbacks().stageTransforms(entry.item->modelId, count, out.stageFlags, projected, matrices);
    for (uint32_t i = 0; i < count; ++i)
        if (out.stageFlags[i] != 0xFFFFFFFF)
            SetTransposed(context, DX_CONST_TEX_TRANS0 + i, matrices[i]);
}

void DxDrawSetBumpMatrices(DxContext *context, const DxDrawEntry &entry, const DxPassOutputs &out) {
    const uint32_t count = context->drawState.texCoordCount;
    if (!count || !out.stageFlags || !DxCallbacks().textureTransforms)
        return;
    float perturb[DX_MAX_COORDS][4];
    std::memset(perturb, 0xFF, sizeof(perturb));  // unset until the core fills them
    if (DxCallbacks().textureTransforms)
        DxCallbacks().textureTransforms(entry.item->modelId, count, out.stageFlags, perturb);
    for (uint32_t stage = 0; stage < count; ++stage) {
        if (out.stageFlags[stage] == 0xFFFFFFFF || !(out.stageFlags[stage] & DX_STAGE_FLAG_BUMP))
            continue;
        const float *m = perturb[stage];
        const bool set = Bits(m[0]) != 0xFFFFFFFF;
        ASSERTMSG(set, "*(const dword *)&perturbMatrix[coord][0][0] != (dword)-1");
        bool inRange = true;
        for (uint32_t k = 0; k < 4; ++k)
            inRange = inRange && std::fabs(m[k]) <= 1.0f;
        ASSERTMSG(inRange, "fabs(perturbMatrix[coord][0][0]) <= 1.0f");
        if (!set || !inRange)
            continue;  // a matrix the core did not give sends nothing
        for (uint32_t k = 0; k < 4; ++k)
            DX_CHECK(context->device->SetTextureStageState(stage, D3DTSS_BUMPENVMAT00 + k, Bits(m[k])));
    }
}

namespace {

float WallClockSeconds() {
    const uint64_t ticks = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count()) /
                           100;
    return float(ticks % 288000000000ull / 10000000ull);
}

void BindTextures(DxContext *context, const DxDrawEntry &entry, const PassState &pass, BatchCounters *counters) {
    DxDrawState &state = context->drawState;
    if (!pass.justBound && entry.textureSet == state.textureSet)
        return;
    state.textureSet = entry.textureSet;
    uint32_t layerCount = 0;
    const uint32_t *layers = nullptr;
    if (entry.textureSet && DxCallbacks().textureSetQuery)
        DxCallbacks().textureSetQuery(entry.textureSet->textureSetId, &layerCount, &layers);
    uint32_t ids[DX_TEXTURE_SAMPLERS];
    const uint32_t samplers = std::min<uint32_t>(state.samplerCount, DX_TEXTURE_SAMPLERS);
    for (uint32_t i = 0; i < samplers; ++i) {
        const uint32_t layer = pass.out.samplerLayers ? pass.out.samplerLayers[i] : 0xFFFFFFFF;
        ids[i] = 0xFFFFFFFF;
        if (layer == 0xFFFFFFFF)
            continue;
        // A layer the set lacks binds nothing rather than reading past it.
        ASSERTMSG(layer < layerCount, "layer < layerCount");
        if (layer < layerCount)
            ids[i] = layers[layer];
    }
    DxTextureBind(context, samplers, ids, entry.textureSet ? entry.textureSet->nearestDepth : 0.0f);
    ++counters->binds;
    if (state.pass == 0)
        ++counters->firstPassBinds;
}

void DrawEntry(DxContext *context, const DxDrawEntry &entry, const PassState &pass, BatchCounters *counters) {
    DxDrawState &state = context->drawState;
    const DdiCmdDraw *draw = entry.item;
    const uint32_t shaderFlags = entry.shader->driverFlags;
    const uint32_t passFlags = pass.out.passFlags;
    const uint32_t fvf = entry.vertexAlloc->fvf;

    BindTextures(context, entry, pass, counters);

    DxDrawLights lights{};
    DxDrawSelectLights(context, draw->lightMask, draw->materialFlags, shaderFlags, fvf, &lights);
    const bool lit = (shaderFlags & DX_SHADER_LIT) && !(fvf & D3DFVF_DIFFUSE);

    DxShaderBindVertex(context, entry.shader->shaderId, draw->materialFlags, state.pass, fvf, lights.dirCount,
                       lights.pointCount, draw->constants, draw->constantCount, state.constSlots);
    if (lit) {
        SetUsed(context, DX_CONST_LIGHT_AMBIENT, lights.ambient);
        DxDrawSetLightConstants(context, &lights, state.constSlots);
    }

    const uint32_t colourWrite = (passFlags & DX_PASS_NO_COLOUR) ? 0 : (passFlags & DX_PASS_ALPHA_ONLY) ? 8 : 15;
    if (colourWrite != state.colourWrite) {
        state.colourWrite = colourWrite;
        SetRender(context, D3DRS_COLORWRITEENABLE, colourWrite);
    }
    if (shaderFlags & DX_SHADER_FACTOR_ZERO) {
        if (state.textureFactor != 0) {
            state.textureFactor = 0;
            SetRender(context, D3DRS_TEXTUREFACTOR, 0);
        }
    } else if ((shaderFlags & DX_SHADER_FACTOR_COLOUR) && draw->color != state.textureFactor) {
        state.textureFactor = draw->color;
        SetRender(context, D3DRS_TEXTUREFACTOR, draw->color);
    }
    if (state.constSlots[DX_CONST_MODEL_COLOR] != -1) {
        float colour[4];
        ModelColour(draw->color, colour);
        SetUsed(context, DX_CONST_MODEL_COLOR, colour);
    }

    uint32_t drawFlags = draw->materialFlags;
    if (!context->fogEnabled)
        drawFlags |= DX_DRAW_NO_FOG;
    const uint32_t cacheBits = DX_DRAW_NO_FOG | DX_DRAW_NO_MULTISAMPLE;
    const uint32_t changed = (drawFlags ^ state.drawFlagsCache) & cacheBits;
    if (changed) {
        state.drawFlagsCache = drawFlags & cacheBits;
        if (changed & DX_DRAW_NO_FOG)
            SetRender(context, D3DRS_FOGENABLE, (drawFlags & DX_DRAW_NO_FOG) ? 0 : 1);
        if ((changed & DX_DRAW_NO_MULTISAMPLE) && context->multiSampleType)
            SetRender(context, D3DRS_MULTISAMPLEANTIALIAS, (drawFlags & DX_DRAW_NO_MULTISAMPLE) ? 0 : 1);
    }

    DxDrawSetDepthStates(context, state.pass, shaderFlags, passFlags, draw->materialFlags);
    SetUsed(context, DX_CONST_HAZE_COLOR, context->fogColor);
    SetUsed(context, DX_CONST_HAZE_HEIGHT, context->hazeParams);
    SetUsed(context, DX_CONST_HAZE_PARAMS, context->fogParams);
    DxDrawSetTransforms(context, entry);
    if (pass.out.pixelConstMap)
        DxDrawSetPixelConstants(context, pass.out.pixelConstMap, pass.out.pixelConstPairs, draw, &lights,
                                draw->materialFlags);
    if (state.constSlots[DX_CONST_TIME] != -1) {
        const float t = WallClockSeconds();
        const float time[4] = {t, t, t, t};
        SetUsed(context, DX_CONST_TIME, time);
    }
    if (passFlags & DX_PASS_TEX_TRANSFORMS)
        DxDrawSetTexTransforms(context, entry, pass.out);
    if (passFlags & DX_PASS_BUMP_MATRICES)
        DxDrawSetBumpMatrices(context, entry, pass.out);

    DxBufferBindVertices(context, &state, entry.vertexAlloc);
    const DxBufferAlloc *vertices = entry.vertexAlloc;
    const uint32_t firstVertex = vertices->stride ? vertices->offset / vertices->stride : 0;
    DxHresult result = 0;
    if (entry.indexAlloc) {
        DxBufferBindIndices(context, &state, entry.indexAlloc);
        const DxBufferAlloc *indices = entry.indexAlloc;
        result = context->device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, int32_t(firstVertex), 0,
                                                       entry.vertexCount, indices->offset / 2, indices->used / 6);
    } else {
        const uint32_t count = vertices->stride ? vertices->used / vertices->stride : 0;
        result = context->device->DrawPrimitive(D3DPT_TRIANGLELIST, firstVertex, count / 3);
    }
    if (result == D3DERR_DRIVERINTERNALERROR)
        context->resetPending = 1;
    ++counters->draws;
}

}  // namespace

int32_t DxShaderGetPass(DxContext *context, uint32_t shaderId, uint32_t pass, DxPassOutputs *out,
                        uint32_t *isLastPass) {
    DxShader *shader = DxShaderFind(context, shaderId);
    const uint32_t count = shader ? shader->PassCount() : 0;
    if (count == 0)
        return 0;
    *isLastPass = count == pass + 1;
    return shader->ApplyPass(pass, out);
}

uint32_t DxDrawBatch(DxContext *context, const DdiCmdDrawBatch *header) {
    ASSERTMSG(context->device, "context->device");
    if (!context->device)
        return 4;
    if (!context->sceneBegun) {
        const DxResult begun = IDxDeviceBeginScene(context);
        if (begun != DDI_OK)
            return begun;
    }
    if (context->devLost)
        return 2;
    if (header->ambient != context->batchAmbient) {
        context->batchAmbient = header->ambient;
        SetRender(context, D3DRS_AMBIENT, header->ambient);
    }
    DxDrawBuildList(context, header);
    if (s_start < 0)
        return 0;
    if (context->resetPending)
        return 3;
    context->drawInBatch = 1;
    BatchCounters counters{};
    DxDrawState &state = context->drawState;
    PassState pass{};
    pass.isLast = 1;
    int32_t runStart = -1;
    int32_t at = s_start;
    while (!context->resetPending && !context->devLost) {
        const DxDrawEntry *entry = at >= 0 ? &s_list[size_t(at)] : nullptr;
        if (entry && entry->shader && entry->shader == state.shader) {
            state.item = entry->item;
            if (entry->vertexAlloc)
                DrawEntry(context, *entry, pass, &counters);
            pass.justBound = false;
            at = entry->next;
            continue;
        }
        // The run ends: its next pass, or the next run's shader at pass 0.
        if (state.shader && !pass.isLast) {
            ++state.pass;
            at = runStart;
        } else if (!entry) {
            break;
        } else if (!entry->shader) {
            at = entry->next;  // a draw before any shader record has nothing to draw with
            continue;
        } else {
            state.shader = entry->shader;
            state.pass = 0;
            runStart = at;
        }
        pass.out = DxPassOutputs{};
        pass.isLast = 1;
        pass.justBound = true;
        if (!DxShaderGetPass(context, state.shader->shaderId, state.pass, &pass.out, &pass.isLast)) {
            // No pass: the run's draws are dropped.
            pass.isLast = 1;
            const DdiCmdSetShader *dropped = state.shader;
            state.shader = nullptr;
            while (at >= 0 && s_list[size_t(at)].shader == dropped)
                at = s_list[size_t(at)].next;
            continue;
        }
        state.samplerCount = pass.out.samplerCount;
        state.texCoordCount = std::min<uint32_t>(pass.out.texCoordCount, 7);
    }

    DX_CHECK(context->device->SetStreamSource(0, nullptr, 0, 0));
    DX_CHECK(context->device->SetIndices(nullptr));
    context->drawInBatch = 0;
    DxTextureUnbindAll(context);
    context->device->SetPixelShader(nullptr);
    context->device->SetVertexShader(nullptr);
    context->currentPixelShader = nullptr;
    context->currentVertexShader = nullptr;
    state.textureSet = nullptr;
    state.frustum = -1;
    state.indices = nullptr;
    state.stream = nullptr;
    state.shader = nullptr;
    state.item = nullptr;
    if (DxCallbacks().perfAddCounter) {
        DxCallbacks().perfAddCounter(GR_COUNTER_DRAW_CALLS, counters.draws);
        DxCallbacks().perfAddCounter(GR_COUNTER_MATERIALS, counters.firstPassBinds);
        DxCallbacks().perfAddCounter(GR_COUNTER_MATERIAL_PASSES, counters.binds);
    }
    return context->resetPending ? 3 : 0;
}
