// The built-in data of layered model materials: the glow pixel program
// (pixel shader 1.1 tokens) and the five material blocks in the graphics
// core's material format that draw a glow pair or a glow pair with a third,
// doubling layer on devices that take material data but no program objects.
//
// Roles: layer 1 is the lit base, whose alpha a masks the glow
// (g = saturate(2 a - 1)) and gives the alpha (saturate(2 a)); layer 0 is
// the glow. The program samples the layers in order (t0 glow, t1 base); in
// the blocks stage 0 samples layer 1, stage 1 layer 0 and stage 2 layer 2.
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/dx9/dx9sbwrite.h"
#include "engine/gr/grmatfile.h"
#include "engine/model/mdlint.h"

#include <cstring>
#include <initializer_list>
#include <string>

const char *const MODEL_MTL_PROGRAM_CONSTANTS[12] = {
    "grConstColor", "mdlGlowExtrude", "grCamera",      "mdlGlowAnim",   "mdlGlowColor", "grZhot",
    "grViewProjT0", "grViewProjT1",   "grViewProjT2",  "grViewProjT3",  "grOne",        "grHalf",
};

namespace {

constexpr uint32_t PS_1_1 = 0xFFFF0101u;
constexpr uint32_t SWZ_ALPHA = 0xFF;
constexpr uint32_t SWZ_NONE = 0xE4;
constexpr uint32_t MASK_ALL = 0xF;
constexpr uint32_t MASK_RGB = 0x7;
constexpr uint32_t MASK_A = 0x8;

uint32_t Reg(uint32_t file, uint32_t index) {
    return 0x80000000u | (file & 7) << 28 | ((file >> 3) & 3) << 11 | index;
}

// A destination with its write mask, saturation and result scale 2^shift.
uint32_t Dst(uint32_t file, uint32_t index, uint32_t mask = MASK_ALL, bool saturate = false, uint32_t shift = 0) {
    return Reg(file, index) | mask << 16 | (saturate ? 1u : 0u) << 20 | shift << 24;
}

uint32_t Src(uint32_t file, uint32_t index, uint32_t swizzle = SWZ_NONE, uint32_t modifier = DX_MOD_NONE) {
    return Reg(file, index) | swizzle << 16 | modifier << 24;
}

uint32_t T(uint32_t i) {
    return Src(DX_BC_TEXTURE, i);
}
uint32_t R(uint32_t i, uint32_t swizzle = SWZ_NONE) {
    return Src(DX_BC_TEMP, i, swizzle);
}
uint32_t C(uint32_t i) {
    return Src(DX_BC_CONST, i);
}
uint32_t V0() {
    return Src(DX_BC_INPUT, 0);
}

// Pixel shader 1.1: no instruction lengths, r0 is the colour.
struct Ps11 {
    std::vector<uint32_t> t{PS_1_1};
    void Op(uint32_t op, std::initializer_list<uint32_t> params) {
        t.push_back(op);
        t.insert(t.end(), params);
    }
    void Def(uint32_t reg, float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        t.insert(t.end(), {uint32_t(DX_OP_DEF), Dst(DX_BC_CONST, reg), bits, bits, bits, bits});
    }
    void Tex(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            Op(DX_OP_TEX, {Dst(DX_BC_TEXTURE, i)});
    }
    // r0.rgb = base x diffuse (doubled for the lit variant) + glow x g, with
    // g = saturate(2 a - 1), a the base's alpha; r1.a keeps g.
    void GlowPair(uint32_t base, uint32_t glow, bool doubled) {
        Op(DX_OP_MUL, {Dst(DX_BC_TEMP, 0, MASK_RGB, false, doubled ? 1 : 0), T(base), V0()});
        Op(DX_OP_MOV, {Dst(DX_BC_TEMP, 1, MASK_ALL, true), Src(DX_BC_TEXTURE, base, SWZ_NONE, DX_MOD_SIGN)});
        Op(DX_OP_MAD, {Dst(DX_BC_TEMP, 0, MASK_RGB), T(glow), R(1, SWZ_ALPHA), R(0)});
    }
    // r0.a = saturate(2 a) x c[reg].a.
    void MaskedAlpha(uint32_t base, uint32_t reg) {
        Op(DX_OP_MOV, {Dst(DX_BC_TEMP, 1, MASK_A, true, 1), T(base)});
        Op(DX_OP_MUL, {Dst(DX_BC_TEMP, 0, MASK_A), R(1), C(reg)});
    }
    std::vector<uint32_t> Tokens() {
        t.push_back(DX_OP_END);
        return t;
    }
};

std::vector<uint32_t> BuildProgram() {
    Ps11 p;
    p.Tex(2);
    p.GlowPair(1, 0, false);
    p.MaskedAlpha(1, 0);  // c0: "grConstColor"
    return p.Tokens();
}

struct BlockRecipe {
    std::vector<uint32_t> program;    // pixel shader 1.1 tokens
    std::vector<uint32_t> samplers;   // texture (layer) each stage samples
    const char *constant = nullptr;   // named constant in c0, or none
    bool blended = false;
};

// The device block: a sampler per stage (wrapping, filtered), the program,
// technique "high" of one pass with a generated vertex program that lights
// the vertex colour, and every stage on the vertex's first coordinate set.
std::vector<uint8_t> DeviceBlock(const BlockRecipe &recipe) {
    DxSbBlock block;
    DxSbPass pass;
    for (uint32_t s = 0; s < recipe.samplers.size(); ++s) {
        block.samplers.push_back(DxSbSamplerFiltered(recipe.samplers[s], D3DTADDRESS_WRAP, D3DTEXF_LINEAR));
        pass.samplers.push_back(s);
        pass.texGen.push_back(0);
        pass.stageWords.push_back(0xFFFFFFFFu);
    }
    DxSbProgram program;
    program.tokens = recipe.program;
    if (recipe.constant) {
        program.constantWords = {0u | 1u << 16};  // c0, one register
        program.names = {recipe.constant};
    }
    block.programs.push_back(std::move(program));
    pass.renderBlock = recipe.blended ? std::vector<uint32_t>{1u << D3DRS_SRCBLEND | 1u << D3DRS_DESTBLEND |
                                                                  1u << D3DRS_ALPHABLENDENABLE,
                                                              0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1}
                                      : std::vector<uint32_t>{1u << D3DRS_ALPHABLENDENABLE, 0, 0};
    pass.pixelProgram = 0;
    pass.vertexProgram = 1;  // past the program count: generated vertex program
    pass.variant = 1;        // the vertex program gives the lit colour (v0)
    pass.flags = 1;          // back faces culled unless the material says otherwise
    block.techniques.push_back({"high", 0x0101, 0, {pass}});  // pixel programs 1.1; any vertex processing
    return DxSbWrite(block);
}

void PutChunk(DxSbOut &o, uint32_t id, const std::vector<uint8_t> &data) {
    o.Put(id);
    o.Put(uint32_t(data.size()));
    o.bytes.insert(o.bytes.end(), data.begin(), data.end());
}

std::vector<uint8_t> BuildBlock(const BlockRecipe &recipe) {
    const uint32_t n = uint32_t(recipe.samplers.size());
    DxSbOut image;
    image.Put(GR_MATFILE_MAGIC);
    image.Put(GR_MATFILE_VERSION);
    // Coordinate sets 1, n textures, no transforms; sort 2 (opaque) or 11
    // (blended, file flag 0x80: translucent).
    const uint8_t sortCode = recipe.blended ? 8 : 1;
    const uint16_t fileFlags = recipe.blended ? 0x80 : 0;
    DxSbOut params;
    params.bytes = {1, uint8_t(n), 0, sortCode, uint8_t(fileFlags), uint8_t(fileFlags >> 8), 0, 0};
    for (int level = 0; level < 4; ++level)
        params.Put((1u << n) - 1);
    PutChunk(image, GR_MATFILE_CHUNK_GRMT, params.bytes);
    const std::vector<uint8_t> device = DeviceBlock(recipe);  // a whole DX9S chunk
    image.bytes.insert(image.bytes.end(), device.begin(), device.end());
    return image.bytes;
}

BlockRecipe PairRecipe(bool blended, bool doubled) {
    Ps11 p;
    if (!blended)
        p.Def(0, 1.0f);
    p.Tex(2);
    p.GlowPair(0, 1, doubled);
    if (blended)
        p.MaskedAlpha(0, 0);  // c0: "grModelColor"
    else
        p.Op(DX_OP_MOV, {Dst(DX_BC_TEMP, 0, MASK_A), C(0)});
    return {p.Tokens(), {1, 0}, blended ? "grModelColor" : nullptr, blended};
}

BlockRecipe ThreeLayerRecipe() {
    Ps11 p;
    p.Tex(3);
    p.GlowPair(0, 1, true);
    p.Op(DX_OP_MUL, {Dst(DX_BC_TEMP, 0, MASK_RGB, false, 1), R(0), T(2)});
    p.MaskedAlpha(0, 0);
    return {p.Tokens(), {1, 0, 2}, "grModelColor", true};
}

}  // namespace

const std::vector<uint8_t> &ModelMtlProgramData() {
    static const std::vector<uint8_t> s_program = [] {
        const std::vector<uint32_t> tokens = BuildProgram();
        std::vector<uint8_t> out(tokens.size() * 4);
        for (size_t i = 0; i < tokens.size(); ++i)
            for (int k = 0; k < 4; ++k)
                out[i * 4 + size_t(k)] = uint8_t(tokens[i] >> (8 * k));
        return out;
    }();
    return s_program;
}

const std::vector<uint8_t> &ModelMtlBlockData(ModelMtlBlock block) {
    ASSERTMSG(block < MODEL_MTL_BLOCK_COUNT, "block < MODEL_MTL_BLOCK_COUNT");
    static const std::vector<uint8_t> s_blocks[MODEL_MTL_BLOCK_COUNT] = {
        BuildBlock(PairRecipe(false, false)), BuildBlock(PairRecipe(false, true)), BuildBlock(PairRecipe(true, false)),
        BuildBlock(PairRecipe(true, true)),   BuildBlock(ThreeLayerRecipe()),
    };
    return s_blocks[block < MODEL_MTL_BLOCK_COUNT ? uint32_t(block) : 0u];
}

const std::vector<uint8_t> &ModelMtlProgramBlockData() {
    static const std::vector<uint8_t> s_block = BuildBlock({BuildProgram(), {0, 1}, "grConstColor", true});
    return s_block;
}
