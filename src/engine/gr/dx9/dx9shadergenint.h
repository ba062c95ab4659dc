// The generator's state for one generation and the helpers its lighting
// and texture-coordinate stages share with the skeleton.
#pragma once
#include "engine/gr/dx9/dx9shadergen.h"

#include <cstdint>
#include <vector>

inline constexpr uint32_t VS_UNSET = 0xFFFFFFFFu;

// Register tokens before masks and swizzles: a temporary is its number.
inline constexpr uint32_t VS_REG_INPUT = 0x10000000;
inline constexpr uint32_t VS_REG_CONST = 0x20000000;
inline constexpr uint32_t VS_REG_ADDR = 0x30000000;
inline constexpr uint32_t VS_REG_OPOS = 0x40000000;
inline constexpr uint32_t VS_REG_OFOG = 0x40000001;
inline constexpr uint32_t VS_REG_OD = 0x50000000;
inline constexpr uint32_t VS_REG_OT = 0x60000000;
inline constexpr uint32_t VS_REG_RELATIVE = 0x2000;

// Write masks and swizzles.
inline constexpr uint32_t VS_X = 1, VS_Y = 2, VS_Z = 4, VS_W = 8, VS_XY = 3, VS_XYZ = 7, VS_ZW = 12, VS_XYZW = 15;
inline constexpr uint32_t VS_SWZ = 0xE4;  // .xyzw
constexpr uint32_t VsRep(uint32_t component) {
    return component * 0x55;
}
inline constexpr uint32_t VS_SWZ_WYZX = 0x27;

enum VsOp : uint32_t {
    VS_OP_MOV = 1,
    VS_OP_ADD = 2,
    VS_OP_MAD = 4,
    VS_OP_MUL = 5,
    VS_OP_RCP = 6,
    VS_OP_RSQ = 7,
    VS_OP_DP3 = 8,
    VS_OP_DP4 = 9,
    VS_OP_MIN = 10,
    VS_OP_MAX = 11,
    VS_OP_SLT = 12,
    VS_OP_M4X4 = 20,
    VS_OP_M4X3 = 21,
    VS_OP_M3X3 = 23,
    VS_OP_DCL = 31,
    VS_OP_DEF = 81,
};

// A source operand: register token, swizzle, negation.
struct VsSrc {
    uint32_t reg;
    uint32_t swizzle = VS_SWZ;
    bool negate = false;
};
inline VsSrc VsS(uint32_t reg, uint32_t swizzle = VS_SWZ) {
    return VsSrc{reg, swizzle, false};
}
inline VsSrc VsNeg(uint32_t reg, uint32_t swizzle = VS_SWZ) {
    return VsSrc{reg, swizzle, true};
}

// Shared intermediates: temporary numbers, or VS_UNSET.
struct VsTemps {
    uint32_t posWorld = VS_UNSET, posView = VS_UNSET;
    uint32_t normalWorld = VS_UNSET, normalView = VS_UNSET, normalTangent = VS_UNSET;
    uint32_t eyeDirWorld = VS_UNSET, eyeDirView = VS_UNSET, eyeDirTangent = VS_UNSET;
    uint32_t halfAngleWorld = VS_UNSET, halfAngleView = VS_UNSET, halfAngleTangent = VS_UNSET;
    uint32_t lightDirObject = VS_UNSET, lightDirTangent = VS_UNSET, lightDirWorld = VS_UNSET;
    uint32_t eyeDotNormal = VS_UNSET;
    uint32_t oPos = VS_UNSET;
    // Unpacked tangent frame (register tokens of v2-v4 without it).
    uint32_t tangent = VS_REG_INPUT | 3, bitangent = VS_REG_INPUT | 4, normal = VS_REG_INPUT | 2;
};

struct ShaderGen {
    std::vector<uint32_t> *tokens;
    std::vector<uint32_t> *constants;
    uint32_t constMap[VS_CONST_BUILTIN_COUNT];
    std::vector<float> literals;
    uint32_t m_constRegIndex = 0;
    uint32_t m_tempRegisters = 0;
    VsTemps m_temp;
    bool skinned = false;
    uint32_t key = 0, fvf = 0, paletteSize = 0;
    bool refused = false;  // the key cannot be generated
};

uint32_t VsConstAlloc(ShaderGen *gen, uint32_t id, uint32_t count);
uint32_t VsLiteral(ShaderGen *gen, float value);
uint32_t VsTempAlloc(ShaderGen *gen);
void VsTempFree(ShaderGen *gen, uint32_t reg);

void VsEmit(ShaderGen *gen, uint32_t op, uint32_t dst, uint32_t mask, const VsSrc &a);
void VsEmit(ShaderGen *gen, uint32_t op, uint32_t dst, uint32_t mask, const VsSrc &a, const VsSrc &b);
void VsEmit(ShaderGen *gen, uint32_t op, uint32_t dst, uint32_t mask, const VsSrc &a, const VsSrc &b,
            const VsSrc &c);
// n(x): dp3 x.w, x, x; rsq x.w, x.w; mul x.xyz, x, x.w
void VsNormalize(ShaderGen *gen, uint32_t reg);

// c[W]: the world matrix, or the bone palette relative to a0.x.
uint32_t VsWorld(ShaderGen *gen);
// The shared intermediates, computed on first use.
uint32_t VsPosWorld(ShaderGen *gen);
uint32_t VsPosView(ShaderGen *gen);
uint32_t VsNormalWorld(ShaderGen *gen);
uint32_t VsNormalView(ShaderGen *gen);
uint32_t VsNormalTangent(ShaderGen *gen);
uint32_t VsEyeDirWorld(ShaderGen *gen);
uint32_t VsEyeDirView(ShaderGen *gen);
uint32_t VsEyeDirTangent(ShaderGen *gen);
uint32_t VsHalfAngleWorld(ShaderGen *gen);
uint32_t VsHalfAngleView(ShaderGen *gen);
uint32_t VsHalfAngleTangent(ShaderGen *gen);
uint32_t VsLightDirObject(ShaderGen *gen);
uint32_t VsLightDirTangent(ShaderGen *gen);
uint32_t VsLightDirWorld(ShaderGen *gen);
uint32_t VsEyeDotNormal(ShaderGen *gen);

void VsEmitLighting(ShaderGen *gen);
void VsEmitTexCoords(ShaderGen *gen, uint32_t count, const uint32_t *words);
