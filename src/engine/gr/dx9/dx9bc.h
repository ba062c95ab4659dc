// Shader bytecode (vs_1_1, vs_2_0, ps_1_1 to ps_1_4, ps_2_0): strict
// validation into a small program form (the IR), a CPU interpreter of that
// form, and its translation to GLSL 3.30.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Register files as the token format numbers them.
enum DxBcFile : uint8_t {
    DX_BC_TEMP = 0,
    DX_BC_INPUT = 1,
    DX_BC_CONST = 2,
    DX_BC_ADDR = 3,     // vertex programs; pixel programs: texture registers t#
    DX_BC_RASTOUT = 4,  // oPos, oFog, oPts
    DX_BC_ATTROUT = 5,  // oD#
    DX_BC_TEXCRDOUT = 6,
    DX_BC_CONSTINT = 7,
    DX_BC_COLOROUT = 8,
    DX_BC_DEPTHOUT = 9,
    DX_BC_SAMPLER = 10,
    DX_BC_CONSTBOOL = 14,
    DX_BC_LOOP = 15,
};
inline constexpr uint8_t DX_BC_TEXTURE = DX_BC_ADDR;

enum DxBcOp : uint16_t {
    DX_OP_NOP = 0, DX_OP_MOV, DX_OP_ADD, DX_OP_SUB, DX_OP_MAD, DX_OP_MUL, DX_OP_RCP, DX_OP_RSQ, DX_OP_DP3,
    DX_OP_DP4, DX_OP_MIN, DX_OP_MAX, DX_OP_SLT, DX_OP_SGE, DX_OP_EXP, DX_OP_LOG, DX_OP_LIT, DX_OP_DST,
    DX_OP_LRP, DX_OP_FRC, DX_OP_M4X4, DX_OP_M4X3, DX_OP_M3X4, DX_OP_M3X3, DX_OP_M3X2,
    DX_OP_DCL = 31, DX_OP_POW = 32, DX_OP_CRS = 33, DX_OP_SGN = 34, DX_OP_ABS = 35, DX_OP_NRM = 36,
    DX_OP_SINCOS = 37, DX_OP_MOVA = 46, DX_OP_DEFB = 47, DX_OP_DEFI = 48,
    DX_OP_TEXCOORD = 64, DX_OP_TEXKILL = 65, DX_OP_TEX = 66, DX_OP_TEXBEM = 67, DX_OP_TEXBEML = 68,
    DX_OP_TEXREG2AR = 69, DX_OP_TEXREG2GB = 70, DX_OP_TEXM3X2PAD = 71, DX_OP_TEXM3X2TEX = 72,
    DX_OP_TEXM3X3PAD = 73, DX_OP_TEXM3X3TEX = 74, DX_OP_TEXM3X3SPEC = 76, DX_OP_TEXM3X3VSPEC = 77,
    DX_OP_EXPP = 78, DX_OP_LOGP = 79, DX_OP_CND = 80, DX_OP_DEF = 81, DX_OP_TEXREG2RGB = 82,
    DX_OP_TEXDP3TEX = 83, DX_OP_TEXM3X2DEPTH = 84, DX_OP_TEXDP3 = 85, DX_OP_TEXM3X3 = 86, DX_OP_TEXDEPTH = 87,
    DX_OP_CMP = 88, DX_OP_BEM = 89, DX_OP_DP2ADD = 90,
    DX_OP_PHASE = 0xFFFD, DX_OP_COMMENT = 0xFFFE, DX_OP_END = 0xFFFF,
};

// Shader versions the layer takes, as bits of DxBcOpInfo::versions.
enum DxBcVersionBit : uint32_t {
    DX_BC_VS11 = 0x1,
    DX_BC_VS20 = 0x2,
    DX_BC_PS11 = 0x4,
    DX_BC_PS12 = 0x8,
    DX_BC_PS13 = 0x10,
    DX_BC_PS14 = 0x20,
    DX_BC_PS20 = 0x40,
};
// The bit of a version token, 0 when the layer does not take it.
uint32_t DxBcVersionBitOf(uint32_t versionToken);

struct DxBcOpInfo {
    uint16_t op;
    const char *name;
    uint8_t hasDst;
    uint8_t srcCount;
    uint32_t versions;
};
// The opcode's row, null when unknown.
const DxBcOpInfo *DxBcFindOp(uint16_t op);
const DxBcOpInfo *DxBcFindOpByName(const char *name);

// Source modifiers (token bits 24-27).
enum DxBcSrcMod : uint8_t {
    DX_MOD_NONE = 0, DX_MOD_NEG, DX_MOD_BIAS, DX_MOD_BIASNEG, DX_MOD_SIGN, DX_MOD_SIGNNEG, DX_MOD_COMP,
    DX_MOD_X2, DX_MOD_X2NEG, DX_MOD_DZ, DX_MOD_DW,
};

struct DxBcDst {
    uint8_t file;
    uint16_t index;
    uint8_t mask;
    uint8_t saturate;
    int8_t shift;  // result scale 2^shift (pixel programs 1.x)
};

struct DxBcSrc {
    uint8_t file;
    uint16_t index;
    uint8_t swizzle;  // two bits per component, x lowest
    uint8_t modifier;
    uint8_t relative;          // indexed by an address or loop register
    uint8_t relFile;           // DX_BC_ADDR or DX_BC_LOOP
    uint8_t relComponent;
};

struct DxBcInstr {
    uint16_t op;
    uint8_t control;  // bits 16-23 of the instruction token
    uint8_t coissue;
    uint8_t phase;    // ps_1_4: 1 after the phase marker
    DxBcDst dst;
    DxBcSrc src[4];
    uint8_t srcCount;
};

struct DxBcDecl {
    uint8_t file;
    uint16_t index;
    uint8_t usage;
    uint8_t usageIndex;
    uint8_t mask;
    uint8_t samplerType;  // samplers: 2 for 2-D, 3 cube, 4 volume
};

struct DxBcDef {
    uint8_t file;  // DX_BC_CONST, DX_BC_CONSTINT or DX_BC_CONSTBOOL
    uint16_t index;
    uint32_t bits[4];
};

struct DxBcProgram {
    uint32_t version = 0;
    uint32_t versionBit = 0;
    bool pixel = false;
    std::vector<DxBcInstr> code;
    std::vector<DxBcDecl> decls;
    std::vector<DxBcDef> defs;
    uint32_t tempsUsed = 0;      // bit per temporary
    uint32_t texturesUsed = 0;   // pixel programs 1.x: bit per t# register
    uint32_t samplersUsed = 0;   // bit per sampler read by texture instructions
    uint32_t outputsUsed = 0;    // vertex programs: bit per oT#, bit 8 + n per oD#, bit 16 oFog, bit 17 oPts
};

// Checks every token against the version's rules and builds the program;
// false with a reason for anything a device would refuse. Never reads past
// count tokens.
bool DxBcParse(const uint32_t *tokens, size_t count, DxBcProgram *program, std::string *error);

// The CPU interpreter. Registers are four floats.
struct DxBcVec {
    float v[4];
};
// A texture lookup: sampler, coordinates (with the projective/bias word of
// the instruction), answers RGBA.
using DxBcSampleProc = DxBcVec (*)(void *user, uint32_t sampler, const DxBcVec &coord);

struct DxBcVertexIo {
    DxBcVec input[16];
    DxBcVec position;  // oPos
    DxBcVec fog;       // oFog in .x
    DxBcVec color[2];  // oD0, oD1
    DxBcVec texCoord[8];
};
struct DxBcPixelIo {
    DxBcVec color[2];     // v0, v1
    DxBcVec texCoord[8];  // t0-t7 as interpolated
    DxBcVec output;       // oC0 (r0 for 1.x)
    bool killed;
};
// Constant file: float registers, then integer and boolean ones.
struct DxBcConstants {
    const DxBcVec *f;
    uint32_t fCount;
    const int32_t (*i)[4];
    uint32_t iCount;
    const uint32_t *b;
    uint32_t bCount;
};
void DxBcRunVertex(const DxBcProgram &program, const DxBcConstants &constants, DxBcVertexIo *io);
void DxBcRunPixel(const DxBcProgram &program, const DxBcConstants &constants, DxBcSampleProc sample, void *user,
                  DxBcPixelIo *io);

// GLSL 3.30. Vertex programs read attribute location n for v#, uniforms
// vsC[256] (and vsI, vsB), write the varyings dxColor0/1, dxTex0-7 and
// dxFog; pixel programs read those, psC[32] and samplers dxS0-15, write
// dxFragColor. Both sides declare every varying, so any pair links.
// A pixel program without `fog` has no fog step at all: a software GL runs
// both sides of a branch, so a fog turned off by a uniform would still cost
// every pixel the fog's arithmetic.
std::string DxBcToGlsl(const DxBcProgram &program, bool fog = true);
