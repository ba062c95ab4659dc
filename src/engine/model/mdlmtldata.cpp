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
    std::vector<uint8_t> Bytes() {
        t.push_back(DX_OP_END);
        std::vector<uint8_t> out(t.size() * 4);
        for (size_t i = 0; i < t.size(); ++i)
            for (int k = 0; k < 4; ++k)
                out[i * 4 + size_t(k)] = uint8_t(t[i] >> (8 * k));
        return out;
    }
};

std::vector<uint8_t> BuildProgram() {
    Ps11 p;
    p.Tex(2);
    p.GlowPair(1, 0, false);
    p.MaskedAlpha(1, 0);  // c0: "grConstColor"
    return p.Bytes();
}

// Little-endian words; relative fields count from their own position.
struct Out {
    std::vector<uint8_t> bytes;
    size_t Put(uint32_t v) {
        const size_t at = bytes.size();
        for (int k = 0; k < 4; ++k)
            bytes.push_back(uint8_t(v >> (8 * k)));
        return at;
    }
    void Set(size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            bytes[at + size_t(k)] = uint8_t(v >> (8 * k));
    }
    void Rel(size_t at, size_t target) { Set(at, uint32_t(int32_t(int64_t(target) - int64_t(at)))); }
    size_t Words(const std::vector<uint32_t> &w) {
        const size_t at = bytes.size();
        for (uint32_t v : w)
            Put(v);
        return at;
    }
    size_t Text(const char *s) {
        const size_t at = bytes.size();
        bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
        while (bytes.size() % 4)
            bytes.push_back(0);
        return at;
    }
    void Chunk(uint32_t id, const std::vector<uint8_t> &data) {
        Put(id);
        Put(uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
};

struct BlockRecipe {
    std::vector<uint8_t> program;     // pixel shader 1.1 tokens
    std::vector<uint32_t> samplers;   // texture (layer) each stage samples
    const char *constant = nullptr;   // named constant in c0, or none
    bool blended = false;
};

// The device block: a sampler per stage (wrapping, filtered), the program,
// technique "high" of one pass with a generated vertex program that lights
// the vertex colour, and every stage on the vertex's first coordinate set.
std::vector<uint8_t> DeviceBlock(const BlockRecipe &recipe) {
    const uint32_t n = uint32_t(recipe.samplers.size());
    Out o;
    o.Put(n);
    const size_t samplerTable = o.Put(0);
    o.Put(1);
    const size_t programTable = o.Put(0);
    o.Put(1);
    const size_t techniqueTable = o.Put(0);
    std::vector<size_t> slots;
    o.Rel(samplerTable, o.bytes.size());
    for (uint32_t s = 0; s < n; ++s)
        slots.push_back(o.Put(0));
    for (uint32_t s = 0; s < n; ++s) {
        o.Rel(slots[s], o.bytes.size());
        o.Put(recipe.samplers[s]);
        const uint32_t mask = 1u << D3DSAMP_ADDRESSU | 1u << D3DSAMP_ADDRESSV | 1u << D3DSAMP_MAGFILTER |
                              1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER;
        o.Put(6);
        const size_t rel = o.Put(0);
        o.Rel(rel, o.Words({mask, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR,
                            D3DTEXF_LINEAR}));
    }

    const size_t programSlot = o.Put(0);
    o.Rel(programTable, programSlot);
    const size_t start = o.Put(GrMatFileChunkId("SHDR"));
    o.Rel(programSlot, start);
    const size_t programSize = o.Put(0);
    o.Put(uint32_t(recipe.program.size() / 4));
    const size_t tokens = o.Put(0);
    o.Put(recipe.constant ? 1 : 0);
    const size_t words = o.Put(0);
    const size_t names = o.Put(0);
    o.Rel(tokens, o.bytes.size());
    o.bytes.insert(o.bytes.end(), recipe.program.begin(), recipe.program.end());
    if (recipe.constant) {
        o.Rel(words, o.Words({0u | 1u << 16}));  // c0, one register
        const size_t nameSlot = o.Put(0);
        o.Rel(names, nameSlot);
        o.Rel(nameSlot, o.Text(recipe.constant));
    }
    o.Set(programSize, uint32_t(o.bytes.size() - start - 8));

    const size_t techniqueSlot = o.Put(0);
    o.Rel(techniqueTable, techniqueSlot);
    const size_t tech = o.Put(GrMatFileChunkId("TECH"));
    o.Rel(techniqueSlot, tech);
    o.Put(28);
    const size_t name = o.Put(0);
    o.Put(0);
    o.Put(1);
    const size_t passTable = o.Put(0);
    o.Put(0x0101u);  // pixel programs 1.1; any vertex processing
    o.Rel(name, o.Text("high"));
    const size_t passSlot = o.Put(0);
    o.Rel(passTable, passSlot);
    const size_t pass = o.Put(GrMatFileChunkId("PASS"));
    o.Rel(passSlot, pass);
    o.Put(52);
    const std::vector<uint32_t> render =
        recipe.blended ? std::vector<uint32_t>{1u << D3DRS_SRCBLEND | 1u << D3DRS_DESTBLEND |
                                                 1u << D3DRS_ALPHABLENDENABLE,
                                             0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1}
                     : std::vector<uint32_t>{1u << D3DRS_ALPHABLENDENABLE, 0, 0};
    o.Put(uint32_t(render.size()));
    const size_t renderRel = o.Put(0);
    o.Put(n);
    const size_t samplerList = o.Put(0);
    o.Put(0);  // pixel program 0
    o.Put(1);  // past the program count: generated vertex program
    o.Put(n);  // one coordinate per stage
    const size_t texGen = o.Put(0);
    const size_t stage = o.Put(0);
    o.Put(1);  // variant: the vertex program gives the lit colour (v0)
    o.Put(1);  // back faces culled unless the material says otherwise
    o.Rel(renderRel, o.Words(render));
    std::vector<uint32_t> list, sets, transforms;
    for (uint32_t s = 0; s < n; ++s) {
        list.push_back(s);
        sets.push_back(0);
        transforms.push_back(0xFFFFFFFFu);
    }
    o.Rel(samplerList, o.Words(list));
    o.Rel(texGen, o.Words(sets));
    o.Rel(stage, o.Words(transforms));
    return o.bytes;
}

std::vector<uint8_t> BuildBlock(const BlockRecipe &recipe) {
    const uint32_t n = uint32_t(recipe.samplers.size());
    Out image;
    image.Put(GR_MATFILE_MAGIC);
    image.Put(GR_MATFILE_VERSION);
    // Coordinate sets 1, n textures, no transforms; sort 2 (opaque) or 11
    // (blended, file flag 0x80: translucent).
    const uint8_t sortCode = recipe.blended ? 8 : 1;
    const uint16_t fileFlags = recipe.blended ? 0x80 : 0;
    Out params;
    params.bytes = {1, uint8_t(n), 0, sortCode, uint8_t(fileFlags), uint8_t(fileFlags >> 8), 0, 0};
    for (int level = 0; level < 4; ++level)
        params.Put((1u << n) - 1);
    image.Chunk(GR_MATFILE_CHUNK_GRMT, params.bytes);
    image.Chunk(GR_MATFILE_CHUNK_DX9S, DeviceBlock(recipe));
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
    return {p.Bytes(), {1, 0}, blended ? "grModelColor" : nullptr, blended};
}

BlockRecipe ThreeLayerRecipe() {
    Ps11 p;
    p.Tex(3);
    p.GlowPair(0, 1, true);
    p.Op(DX_OP_MUL, {Dst(DX_BC_TEMP, 0, MASK_RGB, false, 1), R(0), T(2)});
    p.MaskedAlpha(0, 0);
    return {p.Bytes(), {1, 0, 2}, "grModelColor", true};
}

}  // namespace

const std::vector<uint8_t> &ModelMtlProgramData() {
    static const std::vector<uint8_t> s_program = BuildProgram();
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
    static const std::vector<uint8_t> s_block = BuildBlock({ModelMtlProgramData(), {0, 1}, "grConstColor", true});
    return s_block;
}
