#include "engine/services/postproc/postprocshader.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/grmatfile.h"

#include <cstring>
#include <initializer_list>
#include <string>

const char *const g_postProcConstantNames[POSTPROC_CONSTANTS] = {
    "BloomAmount",      "BlurParams",        "DistortAFT",            "PostProcSaturation",
    "ScreenDimsInv",    "PostProcTintColor", "PostProcTintColorComp", "TransferAmount",
};

namespace {

constexpr uint32_t SWZ_XYZW = 0xE4;
constexpr uint32_t SWZ_X = 0x00;
constexpr uint32_t SWZ_Y = 0x55;
constexpr uint32_t SWZ_Z = 0xAA;
constexpr uint32_t SWZ_W = 0xFF;
constexpr uint32_t MASK_ALL = 0xF;
constexpr uint32_t MASK_XY = 0x3;
constexpr uint32_t MASK_RGB = 0x7;
constexpr uint32_t MASK_A = 0x8;

uint32_t Reg(uint32_t file, uint32_t index) {
    return 0x80000000u | (file & 7) << 28 | ((file >> 3) & 3) << 11 | index;
}
uint32_t Dst(uint32_t file, uint32_t index, uint32_t mask = MASK_ALL) {
    return Reg(file, index) | mask << 16;
}
uint32_t Src(uint32_t file, uint32_t index, uint32_t swizzle = SWZ_XYZW, uint32_t mod = DX_MOD_NONE) {
    return Reg(file, index) | swizzle << 16 | mod << 24;
}

// Register shorthands: temporaries, constants, the texture coordinate, samplers.
uint32_t R(uint32_t i, uint32_t mask = MASK_ALL) {
    return Dst(DX_BC_TEMP, i, mask);
}
uint32_t Rs(uint32_t i, uint32_t swizzle = SWZ_XYZW, uint32_t mod = DX_MOD_NONE) {
    return Src(DX_BC_TEMP, i, swizzle, mod);
}
uint32_t Cs(uint32_t i, uint32_t swizzle = SWZ_XYZW, uint32_t mod = DX_MOD_NONE) {
    return Src(DX_BC_CONST, i, swizzle, mod);
}
uint32_t T0() {
    return Src(DX_BC_TEXTURE, 0);
}
uint32_t S(uint32_t i) {
    return Src(DX_BC_SAMPLER, i);
}

struct Program {
    std::vector<uint32_t> t{0xFFFF0200u};
    void Op(uint32_t op, std::initializer_list<uint32_t> params) {
        t.push_back(op | uint32_t(params.size()) << 24);
        t.insert(t.end(), params);
    }
    void Def(uint32_t reg, float a, float b, float c, float d) {
        t.push_back(DX_OP_DEF | 5u << 24);
        t.push_back(Dst(DX_BC_CONST, reg));
        for (float f : {a, b, c, d}) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            t.push_back(bits);
        }
    }
    void Samplers(uint32_t count) {
        Op(DX_OP_DCL, {0x80000000u, Dst(DX_BC_TEXTURE, 0, MASK_XY)});
        for (uint32_t s = 0; s < count; ++s)
            Op(DX_OP_DCL, {0x80000000u | 2u << 27, Dst(DX_BC_SAMPLER, s)});
    }
    void Out(uint32_t r) {
        Op(DX_OP_MOV, {Dst(DX_BC_COLOROUT, 0), Rs(r)});
        t.push_back(DX_OP_END);
    }
};

// Constant registers of the named constants each program reads.
constexpr uint32_t C_FIXED = 10;  // c10 up: literal values

// r2.rgb = r0 taken towards its grey by s, then contrast c about the middle:
// c[reg] = ((c - 1) / 2, 2 - c, 0, s).
void EmitSaturation(Program &p, uint32_t reg) {
    p.Def(C_FIXED, 0.299f, 0.587f, 0.114f, 0.5f);
    p.Def(C_FIXED + 1, 2, 2, 2, 1);
    p.Op(DX_OP_DP3, {R(1), Rs(0), Cs(C_FIXED)});
    p.Op(DX_OP_LRP, {R(2, MASK_RGB), Cs(reg, SWZ_W), Rs(1), Rs(0)});
    p.Op(DX_OP_SUB, {R(3), Cs(C_FIXED + 1), Cs(reg, SWZ_Y)});
    p.Op(DX_OP_MAD, {R(2, MASK_RGB), Rs(2), Rs(3), Cs(reg, SWZ_X, DX_MOD_NEG)});
    p.Op(DX_OP_MOV, {R(2, MASK_A), Rs(0)});
}

// r0.rgb = r0 x c[tint] + c[comp] + r1 x c[bloom].
void EmitTint(Program &p, uint32_t tint, uint32_t comp, uint32_t bloom) {
    p.Op(DX_OP_MAD, {R(0, MASK_RGB), Rs(0), Cs(tint), Cs(comp)});
    p.Op(DX_OP_MAD, {R(0, MASK_RGB), Rs(1), Cs(bloom), Rs(0)});
}

struct ProgramInfo {
    std::vector<uint32_t> tokens;
    std::vector<uint32_t> constants;  // named constant per register c0, c1, ...
};

ProgramInfo Build(uint32_t program) {
    Program p;
    ProgramInfo info;
    switch (program) {
    case POSTPROC_PROGRAM_COPY:
        p.Samplers(1);
        p.Op(DX_OP_TEX, {R(0), T0(), S(0)});
        p.Out(0);
        break;
    case POSTPROC_PROGRAM_DOWNSAMPLE:
        // Four bilinear taps a texel off each diagonal: a 4 x 4 box.
        info.constants = {POSTPROC_CONST_SCREEN_DIMS_INV};
        p.Def(C_FIXED, 1, -1, 0, 0.25f);
        p.Def(C_FIXED + 1, -1, 1, 0, 0);
        p.Samplers(1);
        p.Op(DX_OP_ADD, {R(1, MASK_XY), T0(), Cs(0)});
        p.Op(DX_OP_SUB, {R(2, MASK_XY), T0(), Cs(0)});
        p.Op(DX_OP_MAD, {R(3, MASK_XY), Cs(0), Cs(C_FIXED), T0()});
        p.Op(DX_OP_MAD, {R(4, MASK_XY), Cs(0), Cs(C_FIXED + 1), T0()});
        for (uint32_t r = 1; r <= 4; ++r)
            p.Op(DX_OP_TEX, {R(r), Rs(r), S(0)});
        p.Op(DX_OP_ADD, {R(0), Rs(1), Rs(2)});
        p.Op(DX_OP_ADD, {R(0), Rs(0), Rs(3)});
        p.Op(DX_OP_ADD, {R(0), Rs(0), Rs(4)});
        p.Op(DX_OP_MUL, {R(0), Rs(0), Cs(C_FIXED, SWZ_W)});
        p.Out(0);
        break;
    case POSTPROC_PROGRAM_BLUR_H:
    case POSTPROC_PROGRAM_BLUR_V: {
        // Five taps 0.1 0.2 0.4 0.2 0.1, the step scaled by the strength.
        const bool h = program == POSTPROC_PROGRAM_BLUR_H;
        info.constants = {POSTPROC_CONST_BLUR_PARAMS};
        p.Def(C_FIXED, h ? 1.0f : 0.0f, h ? 0.0f : 1.0f, 0, 0);
        p.Def(C_FIXED + 1, 0.4f, 0.2f, 0.1f, 2);
        p.Samplers(1);
        p.Op(DX_OP_MUL, {R(5), Cs(0, h ? SWZ_X : SWZ_Y), Cs(0, SWZ_W)});
        p.Op(DX_OP_MUL, {R(5), Rs(5), Cs(C_FIXED)});
        p.Op(DX_OP_ADD, {R(1, MASK_XY), T0(), Rs(5)});
        p.Op(DX_OP_SUB, {R(2, MASK_XY), T0(), Rs(5)});
        p.Op(DX_OP_MAD, {R(3, MASK_XY), Rs(5), Cs(C_FIXED + 1, SWZ_W), T0()});
        p.Op(DX_OP_MAD, {R(4, MASK_XY), Rs(5), Cs(C_FIXED + 1, SWZ_W, DX_MOD_NEG), T0()});
        p.Op(DX_OP_TEX, {R(0), T0(), S(0)});
        for (uint32_t r = 1; r <= 4; ++r)
            p.Op(DX_OP_TEX, {R(r), Rs(r), S(0)});
        p.Op(DX_OP_MUL, {R(0), Rs(0), Cs(C_FIXED + 1, SWZ_X)});
        p.Op(DX_OP_MAD, {R(0), Rs(1), Cs(C_FIXED + 1, SWZ_Y), Rs(0)});
        p.Op(DX_OP_MAD, {R(0), Rs(2), Cs(C_FIXED + 1, SWZ_Y), Rs(0)});
        p.Op(DX_OP_MAD, {R(0), Rs(3), Cs(C_FIXED + 1, SWZ_Z), Rs(0)});
        p.Op(DX_OP_MAD, {R(0), Rs(4), Cs(C_FIXED + 1, SWZ_Z), Rs(0)});
        p.Out(0);
        break;
    }
    case POSTPROC_PROGRAM_SATURATION:
        info.constants = {POSTPROC_CONST_SATURATION};
        p.Samplers(1);
        p.Op(DX_OP_TEX, {R(0), T0(), S(0)});
        EmitSaturation(p, 0);
        p.Out(2);
        break;
    case POSTPROC_PROGRAM_BLOOM:
        info.constants = {POSTPROC_CONST_BLOOM_AMOUNT};
        p.Samplers(2);
        p.Op(DX_OP_TEX, {R(0), T0(), S(0)});
        p.Op(DX_OP_TEX, {R(1), T0(), S(1)});
        p.Op(DX_OP_MAD, {R(0, MASK_RGB), Rs(1), Cs(0), Rs(0)});
        p.Out(0);
        break;
    case POSTPROC_PROGRAM_BLOOM_ADD:
        // Screen-like: the glow brightens what is still dark.
        info.constants = {POSTPROC_CONST_BLOOM_AMOUNT};
        p.Def(C_FIXED, 1, 1, 1, 1);
        p.Samplers(2);
        p.Op(DX_OP_TEX, {R(0), T0(), S(0)});
        p.Op(DX_OP_TEX, {R(1), T0(), S(1)});
        p.Op(DX_OP_SUB, {R(2), Cs(C_FIXED), Rs(0)});
        p.Op(DX_OP_MUL, {R(1), Rs(1), Cs(0)});
        p.Op(DX_OP_MAD, {R(0, MASK_RGB), Rs(1), Rs(2), Rs(0)});
        p.Out(0);
        break;
    case POSTPROC_PROGRAM_TINT:
        info.constants = {POSTPROC_CONST_TINT_COLOR, POSTPROC_CONST_TINT_COLOR_COMP, POSTPROC_CONST_BLOOM_AMOUNT};
        p.Samplers(2);
        p.Op(DX_OP_TEX, {R(0), T0(), S(0)});
        p.Op(DX_OP_TEX, {R(1), T0(), S(1)});
        EmitTint(p, 0, 1, 2);
        p.Out(0);
        break;
    case POSTPROC_PROGRAM_TINT_SATURATION:
        info.constants = {POSTPROC_CONST_TINT_COLOR, POSTPROC_CONST_TINT_COLOR_COMP, POSTPROC_CONST_BLOOM_AMOUNT,
                          POSTPROC_CONST_SATURATION};
        p.Samplers(2);
        p.Op(DX_OP_TEX, {R(0), T0(), S(0)});
        EmitSaturation(p, 3);
        p.Op(DX_OP_MOV, {R(0), Rs(2)});
        p.Op(DX_OP_TEX, {R(1), T0(), S(1)});
        EmitTint(p, 0, 1, 2);
        p.Out(0);
        break;
    case POSTPROC_PROGRAM_DISTORT:
        // The glow bends the lookup into the scene by a x (glow - 1/2).
        info.constants = {POSTPROC_CONST_TINT_COLOR, POSTPROC_CONST_TINT_COLOR_COMP, POSTPROC_CONST_BLOOM_AMOUNT,
                          POSTPROC_CONST_DISTORT_AFT};
        p.Def(C_FIXED, 0.5f, 0.5f, 0.5f, 0.5f);
        p.Samplers(2);
        p.Op(DX_OP_TEX, {R(1), T0(), S(1)});
        p.Op(DX_OP_SUB, {R(2, MASK_XY), Rs(1), Cs(C_FIXED)});
        p.Op(DX_OP_MAD, {R(2, MASK_XY), Rs(2), Cs(3, SWZ_X), T0()});
        p.Op(DX_OP_TEX, {R(0), Rs(2), S(0)});
        EmitTint(p, 0, 1, 2);
        p.Out(0);
        break;
    default:
        ASSERTMSG(false, "program < POSTPROC_PROGRAMS");
    }
    info.tokens = std::move(p.t);
    return info;
}

constexpr uint32_t Tag(const char (&t)[5]) {
    return GrMatFileChunkId(t);
}

// Little-endian words with fields that point relative to themselves.
struct Out {
    std::vector<uint8_t> bytes;
    size_t Put(uint32_t v) {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(&bytes[at], &v, 4);
        return at;
    }
    void Set(size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
    void Rel(size_t at, size_t target) { Set(at, uint32_t(int32_t(int64_t(target) - int64_t(at)))); }
    size_t Words(std::initializer_list<uint32_t> w) {
        const size_t at = bytes.size();
        for (uint32_t v : w)
            Put(v);
        return at;
    }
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
};

// The device block: samplers, the pixel program, one technique of one pass.
std::vector<uint8_t> DeviceBlock(const ProgramInfo &info, uint32_t textures) {
    Out o;
    o.Put(Tag("DX9S"));
    const size_t size = o.Put(0);
    o.Put(textures);
    const size_t samplerTable = o.Put(0);
    o.Put(1);
    const size_t programTable = o.Put(0);
    o.Put(1);
    const size_t techniqueTable = o.Put(0);

    std::vector<size_t> slots;
    o.Rel(samplerTable, o.bytes.size());
    for (uint32_t s = 0; s < textures; ++s)
        slots.push_back(o.Put(0));
    for (uint32_t s = 0; s < textures; ++s) {
        o.Rel(slots[s], o.bytes.size());
        o.Put(s);
        const uint32_t mask = 1u << D3DSAMP_ADDRESSU | 1u << D3DSAMP_ADDRESSV | 1u << D3DSAMP_MAGFILTER |
                              1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER;
        o.Put(6);
        const size_t rel = o.Put(0);
        o.Rel(rel, o.Words({mask, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, D3DTEXF_LINEAR,
                            D3DTEXF_NONE}));
    }

    const size_t programSlot = o.Put(0);
    o.Rel(programTable, programSlot);
    const size_t start = o.Put(Tag("SHDR"));
    o.Rel(programSlot, start);
    const size_t programSize = o.Put(0);
    o.Put(uint32_t(info.tokens.size()));
    const size_t tokens = o.Put(0);
    o.Put(uint32_t(info.constants.size()));
    const size_t words = o.Put(0);
    const size_t names = o.Put(0);
    o.Rel(tokens, o.Words(info.tokens));
    std::vector<uint32_t> constantWords;
    for (uint32_t r = 0; r < info.constants.size(); ++r)
        constantWords.push_back(r | 1u << 16);
    o.Rel(words, o.Words(constantWords));
    std::vector<size_t> nameSlots;
    const size_t nameTable = o.bytes.size();
    for (size_t i = 0; i < info.constants.size(); ++i)
        nameSlots.push_back(o.Put(0));
    o.Rel(names, nameTable);
    for (size_t i = 0; i < info.constants.size(); ++i)
        o.Rel(nameSlots[i], o.Text(g_postProcConstantNames[info.constants[i]]));
    o.Set(programSize, uint32_t(o.bytes.size() - start - 8));

    const size_t techniqueSlot = o.Put(0);
    o.Rel(techniqueTable, techniqueSlot);
    const size_t tech = o.Put(Tag("TECH"));
    o.Rel(techniqueSlot, tech);
    o.Put(28);
    const size_t name = o.Put(0);
    o.Put(0);
    o.Put(1);
    const size_t passTable = o.Put(0);
    o.Put(0x200u);  // pixel programs 2.0; any vertex processing
    o.Rel(name, o.Text("high"));
    const size_t passSlot = o.Put(0);
    o.Rel(passTable, passSlot);
    const size_t pass = o.Put(Tag("PASS"));
    o.Rel(passSlot, pass);
    o.Put(52);
    // No blending: the pass replaces what the target held.
    const std::vector<uint32_t> render = {1u << D3DRS_ALPHABLENDENABLE, 0, 0};
    o.Put(uint32_t(render.size()));
    const size_t renderRel = o.Put(0);
    o.Put(textures);
    const size_t samplerList = o.Put(0);
    o.Put(0);  // pixel program 0
    o.Put(1);  // past the program count: generated vertex program
    o.Put(1);  // one texture coordinate
    const size_t texGen = o.Put(0);
    const size_t stage = o.Put(0);
    o.Put(0);
    o.Put(0);
    o.Rel(renderRel, o.Words(render));
    std::vector<uint32_t> samplers;
    for (uint32_t s = 0; s < textures; ++s)
        samplers.push_back(s);
    o.Rel(samplerList, o.Words(samplers));
    o.Rel(texGen, o.Words({0}));
    o.Rel(stage, o.Words({0}));
    o.Set(size, uint32_t(o.bytes.size() - 8));
    return o.bytes;
}

void Chunk(std::vector<uint8_t> &out, uint32_t id, const uint8_t *data, size_t bytes) {
    Out o;
    o.Put(id);
    o.Put(uint32_t(bytes));
    out.insert(out.end(), o.bytes.begin(), o.bytes.end());
    out.insert(out.end(), data, data + bytes);
}

}  // namespace

uint32_t PostProcProgramTextureCount(uint32_t program) {
    return program >= POSTPROC_PROGRAM_BLOOM ? 2 : 1;
}

std::vector<uint32_t> PostProcProgramTokens(uint32_t program) {
    return Build(program).tokens;
}

std::vector<uint8_t> PostProcMaterialImage(uint32_t program) {
    const ProgramInfo info = Build(program);
    const uint32_t textures = PostProcProgramTextureCount(program);
    std::vector<uint8_t> image;
    Out header;
    header.Put(GR_MATFILE_MAGIC);
    header.Put(GR_MATFILE_VERSION);
    image = header.bytes;

    const uint32_t mask = (1u << textures) - 1;
    Out params;
    params.bytes = {1, uint8_t(textures), 0, 1, 0, 0, 0, 0};
    for (int level = 0; level < 4; ++level)
        params.Put(mask);
    Chunk(image, GR_MATFILE_CHUNK_GRMT, params.bytes.data(), params.bytes.size());

    // One plain layer per texture, each reading its own texture slot.
    Out layers;
    layers.Put(textures);
    for (uint32_t i = 0; i < 5; ++i)
        layers.Put(20 - 4 * i + i * 4 * textures);
    const int32_t none = -1;
    for (uint32_t field = 0; field < 5; ++field) {
        for (uint32_t l = 0; l < textures; ++l) {
            const uint32_t values[5] = {0, 0, uint32_t(none), 0, l};
            layers.Put(values[field]);
        }
    }
    Chunk(image, GR_MATFILE_CHUNK_GRSN, layers.bytes.data(), layers.bytes.size());

    const std::vector<uint8_t> block = DeviceBlock(info, textures);
    Chunk(image, GR_MATFILE_CHUNK_DX9S, block.data() + 8, block.size() - 8);
    return image;
}
