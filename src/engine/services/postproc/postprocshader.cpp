#include "engine/services/postproc/postprocshader.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/dx9/dx9bctoken.h"
#include "engine/gr/dx9/dx9draw.h"
#include "engine/gr/dx9/dx9sbwrite.h"
#include "engine/gr/grmatfile.h"

#include <string>

const char *const g_postProcConstantNames[POSTPROC_CONSTANTS] = {
    "BloomAmount",      "BlurParams",        "DistortAFT",            "PostProcSaturation",
    "ScreenDimsInv",    "PostProcTintColor", "PostProcTintColorComp", "TransferAmount",
    "PostProcSaturationScale",
};

namespace {

using namespace DxBcTok;

// The texture coordinate and the samplers.
uint32_t T0() {
    return Src(DX_BC_TEXTURE, 0);
}
uint32_t S(uint32_t i) {
    return Src(DX_BC_SAMPLER, i);
}

// Every post-processing program is a 2.0 pixel program over the screen's
// coordinate.
struct Program : Writer {
    Program() : Writer(PS_2_0) {}
    void Samplers(uint32_t count) {
        Op(DX_OP_DCL, {0x80000000u, Dst(DX_BC_TEXTURE, 0, MASK_XY)});
        for (uint32_t s = 0; s < count; ++s)
            Op(DX_OP_DCL, {DCL_SAMPLER_2D, Dst(DX_BC_SAMPLER, s)});
    }
    void Out(uint32_t r) {
        Op(DX_OP_MOV, {Dst(DX_BC_COLOROUT, 0), Rs(r)});
        t.push_back(DX_OP_END);
    }
};

// Constant registers of the named constants each program reads.
constexpr uint32_t C_FIXED = 10;  // c10 up: literal values
// The destination modifier that clamps a result to 0..1.
constexpr uint32_t DST_SATURATE = 1u << 20;

// The saturation's constants, in the two registers that follow the
// program's others.
void AddSaturation(std::vector<uint32_t> &constants) {
    constants.push_back(POSTPROC_CONST_SATURATION);
    constants.push_back(POSTPROC_CONST_SATURATION_SCALE);
}

// Literal values of the saturation, clear of every program's own.
constexpr uint32_t C_GREY = C_FIXED + 4;

void DefSaturation(Program &p) {
    p.Def(C_GREY, 0.299f, 0.587f, 0.114f, 0);
}

// r2.rgb = r0 taken towards its grey by s, then contrast c about the middle:
// c[reg] = ((c - 1) / 2, 2 - c, 0, s). Both steps are affine, so it is
// r0 x (1 - s) c + grey x s c - (c - 1) / 2, the two scales in c[reg + 1]:
// three operations, not five, reading three values of the constants (a
// software renderer loads every value read for every few pixels). Clamped,
// the result is what a target would have stored.
void EmitSaturation(Program &p, uint32_t reg, bool clamp = false) {
    p.Op(DX_OP_DP3, {R(1), Rs(0), Cs(C_GREY)});
    p.Op(DX_OP_MAD, {R(2, MASK_XYZ), Rs(0), Cs(reg + 1, SWZ_X), Cs(reg, SWZ_X, DX_MOD_NEG)});
    p.Op(DX_OP_MAD, {R(2, MASK_XYZ) | (clamp ? DST_SATURATE : 0u), Rs(1), Cs(reg + 1, SWZ_Y), Rs(2)});
    p.Op(DX_OP_MOV, {R(2, MASK_W), Rs(0)});
}

// The scene in r0 saturated as the separate saturation pass would have left
// it in the target: the composites read the unsaturated scene when that
// pass is merged into them.
void EmitSceneSaturation(Program &p, uint32_t reg) {
    EmitSaturation(p, reg, true);
    p.Op(DX_OP_MOV, {R(0), Rs(2)});
}

// r0.rgb = r0 x c[tint] + r1 x c[bloom]. The bloom amount is the same in
// every component, and the tint's complement is always 0: neither is read
// whole (see EmitSaturation on the cost of a value read).
void EmitTint(Program &p, uint32_t tint, uint32_t bloom) {
    p.Op(DX_OP_MUL, {R(0, MASK_XYZ), Rs(0), Cs(tint)});
    p.Op(DX_OP_MAD, {R(0, MASK_XYZ), Rs(1), Cs(bloom, SWZ_X), Rs(0)});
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
    case POSTPROC_PROGRAM_DOWNSAMPLE_SATURATION:
        // Four bilinear taps a texel off each diagonal: a 4 x 4 box.
        info.constants = {POSTPROC_CONST_SCREEN_DIMS_INV};
        p.Def(C_FIXED, 1, -1, 0, 0.25f);
        p.Def(C_FIXED + 1, -1, 1, 0, 0);
        if (program == POSTPROC_PROGRAM_DOWNSAMPLE_SATURATION) {
            AddSaturation(info.constants);
            DefSaturation(p);
        }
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
        if (program == POSTPROC_PROGRAM_DOWNSAMPLE_SATURATION) {
            // The saturation is affine: applied to the box's mean it is the
            // mean of the saturated texels.
            EmitSaturation(p, 1);
            p.Out(2);
        } else {
            p.Out(0);
        }
        break;
    case POSTPROC_PROGRAM_BLUR_H:
    case POSTPROC_PROGRAM_BLUR_V: {
        // Two rounds of the five taps 0.1 0.2 0.4 0.2 0.1 in one: their
        // nine-tap square 0.01 0.04 0.12 0.2 0.26 0.2 0.12 0.04 0.01, each
        // outer pair of taps read as one bilinear tap between its texels
        // (weights 0.32 at 1.375 texels, 0.05 at 3.2). The step is scaled
        // by the strength.
        const bool h = program == POSTPROC_PROGRAM_BLUR_H;
        info.constants = {POSTPROC_CONST_BLUR_PARAMS};
        p.Def(C_FIXED, h ? 1.0f : 0.0f, h ? 0.0f : 1.0f, 0, 0);
        p.Def(C_FIXED + 1, 0.26f, 0.32f, 0.05f, 1.375f);
        p.Def(C_FIXED + 2, 3.2f, 0, 0, 0);
        p.Samplers(1);
        p.Op(DX_OP_MUL, {R(5), Cs(0, h ? SWZ_X : SWZ_Y), Cs(0, SWZ_W)});
        p.Op(DX_OP_MUL, {R(5), Rs(5), Cs(C_FIXED)});
        p.Op(DX_OP_MAD, {R(1, MASK_XY), Rs(5), Cs(C_FIXED + 1, SWZ_W), T0()});
        p.Op(DX_OP_MAD, {R(2, MASK_XY), Rs(5), Cs(C_FIXED + 1, SWZ_W, DX_MOD_NEG), T0()});
        p.Op(DX_OP_MAD, {R(3, MASK_XY), Rs(5), Cs(C_FIXED + 2, SWZ_X), T0()});
        p.Op(DX_OP_MAD, {R(4, MASK_XY), Rs(5), Cs(C_FIXED + 2, SWZ_X, DX_MOD_NEG), T0()});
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
        AddSaturation(info.constants);
        DefSaturation(p);
        p.Samplers(1);
        p.Op(DX_OP_TEX, {R(0), T0(), S(0)});
        EmitSaturation(p, 0);
        p.Out(2);
        break;
    case POSTPROC_PROGRAM_BLOOM:
    case POSTPROC_PROGRAM_BLOOM_SATURATION: {
        const bool saturate = program == POSTPROC_PROGRAM_BLOOM_SATURATION;
        info.constants = {POSTPROC_CONST_BLOOM_AMOUNT};
        if (saturate) {
            AddSaturation(info.constants);
            DefSaturation(p);
        }
        p.Samplers(2);
        p.Op(DX_OP_TEX, {R(0), T0(), S(0)});
        if (saturate)
            EmitSceneSaturation(p, 1);
        p.Op(DX_OP_TEX, {R(1), T0(), S(1)});
        p.Op(DX_OP_MAD, {R(0, MASK_XYZ), Rs(1), Cs(0, SWZ_X), Rs(0)});
        p.Out(0);
        break;
    }
    case POSTPROC_PROGRAM_BLOOM_ADD:
    case POSTPROC_PROGRAM_BLOOM_ADD_SATURATION: {
        // Screen-like: the glow brightens what is still dark.
        const bool saturate = program == POSTPROC_PROGRAM_BLOOM_ADD_SATURATION;
        info.constants = {POSTPROC_CONST_BLOOM_AMOUNT};
        p.Def(C_FIXED, 1, 1, 1, 1);
        if (saturate) {
            AddSaturation(info.constants);
            DefSaturation(p);
        }
        p.Samplers(2);
        p.Op(DX_OP_TEX, {R(0), T0(), S(0)});
        if (saturate)
            EmitSceneSaturation(p, 1);
        p.Op(DX_OP_TEX, {R(1), T0(), S(1)});
        p.Op(DX_OP_SUB, {R(2), Cs(C_FIXED), Rs(0)});
        p.Op(DX_OP_MUL, {R(1), Rs(1), Cs(0, SWZ_X)});
        p.Op(DX_OP_MAD, {R(0, MASK_XYZ), Rs(1), Rs(2), Rs(0)});
        p.Out(0);
        break;
    }
    case POSTPROC_PROGRAM_TINT:
    case POSTPROC_PROGRAM_TINT_SATURATION:
    case POSTPROC_PROGRAM_TINT_SATURATION_TWICE:
    case POSTPROC_PROGRAM_TINT_NO_GLOW:
    case POSTPROC_PROGRAM_TINT_SATURATION_NO_GLOW:
    case POSTPROC_PROGRAM_TINT_SATURATION_TWICE_NO_GLOW: {
        const bool twice =
            program == POSTPROC_PROGRAM_TINT_SATURATION_TWICE || program == POSTPROC_PROGRAM_TINT_SATURATION_TWICE_NO_GLOW;
        const bool saturate = twice || program == POSTPROC_PROGRAM_TINT_SATURATION ||
                              program == POSTPROC_PROGRAM_TINT_SATURATION_NO_GLOW;
        const bool glow = PostProcProgramTextureCount(program) == 2;
        info.constants = {POSTPROC_CONST_TINT_COLOR, POSTPROC_CONST_TINT_COLOR_COMP, POSTPROC_CONST_BLOOM_AMOUNT};
        if (saturate) {
            AddSaturation(info.constants);
            DefSaturation(p);
        }
        p.Samplers(glow ? 2 : 1);
        p.Op(DX_OP_TEX, {R(0), T0(), S(0)});
        if (twice)
            EmitSceneSaturation(p, 3);
        if (saturate) {
            EmitSaturation(p, 3);
            p.Op(DX_OP_MOV, {R(0), Rs(2)});
        }
        if (glow) {
            p.Op(DX_OP_TEX, {R(1), T0(), S(1)});
            EmitTint(p, 0, 2);
        } else {
            p.Op(DX_OP_MUL, {R(0, MASK_XYZ), Rs(0), Cs(0)});
        }
        p.Out(0);
        break;
    }
    case POSTPROC_PROGRAM_DISTORT:
    case POSTPROC_PROGRAM_DISTORT_SATURATION:
        // The glow bends the lookup into the scene by a x (glow - 1/2).
        info.constants = {POSTPROC_CONST_TINT_COLOR, POSTPROC_CONST_TINT_COLOR_COMP, POSTPROC_CONST_BLOOM_AMOUNT,
                          POSTPROC_CONST_DISTORT_AFT};
        p.Def(C_FIXED, 0.5f, 0.5f, 0.5f, 0.5f);
        if (program == POSTPROC_PROGRAM_DISTORT_SATURATION) {
            AddSaturation(info.constants);
            DefSaturation(p);
        }
        p.Samplers(2);
        p.Op(DX_OP_TEX, {R(1), T0(), S(1)});
        p.Op(DX_OP_SUB, {R(2, MASK_XY), Rs(1), Cs(C_FIXED)});
        p.Op(DX_OP_MAD, {R(2, MASK_XY), Rs(2), Cs(3, SWZ_X), T0()});
        p.Op(DX_OP_TEX, {R(0), Rs(2), S(0)});
        if (program == POSTPROC_PROGRAM_DISTORT_SATURATION) {
            // The saturation's temporaries include the glow's r1.
            p.Op(DX_OP_MOV, {R(5), Rs(1)});
            EmitSceneSaturation(p, 4);
            p.Op(DX_OP_MOV, {R(1), Rs(5)});
        }
        EmitTint(p, 0, 2);
        p.Out(0);
        break;
    default:
        ASSERTMSG(false, "program < POSTPROC_PROGRAMS");
    }
    info.tokens = std::move(p.t);
    return info;
}

// The device block: clamped, filtered samplers, the pixel program and one
// technique of one pass.
std::vector<uint8_t> DeviceBlock(const ProgramInfo &info, uint32_t which, uint32_t textures) {
    DxSbBlock block;
    DxSbPass pass;
    for (uint32_t s = 0; s < textures; ++s) {
        DxSbSampler sampler = DxSbSamplerFiltered(s, D3DTADDRESS_CLAMP, D3DTEXF_NONE);
        if (s == 0 && PostProcProgramReadsTexelCentres(which))
            sampler.block[3] = sampler.block[4] = D3DTEXF_POINT;  // magnification, minification
        block.samplers.push_back(std::move(sampler));
        pass.samplers.push_back(s);
    }
    DxSbProgram program;
    program.tokens = info.tokens;
    for (uint32_t r = 0; r < info.constants.size(); ++r) {
        program.constantWords.push_back(r | 1u << 16);
        program.names.push_back(g_postProcConstantNames[info.constants[r]]);
    }
    block.programs.push_back(std::move(program));
    // No blending: the pass replaces what the target held. Nor depth: the
    // quad covers every pixel anyway, and the scene's depth stays for the
    // overlays drawn over the composed frame.
    pass.renderBlock = {1u << D3DRS_ALPHABLENDENABLE, 0, 0};
    pass.flags = DX_PASS_NO_DEPTH_TEST | DX_PASS_NO_DEPTH_WRITE;
    pass.pixelProgram = 0;
    pass.vertexProgram = 1;  // past the program count: generated vertex program
    pass.texGen = {0};       // one texture coordinate
    pass.stageWords = {0};
    block.techniques.push_back({"high", 0x200, 0, {pass}});  // pixel programs 2.0; any vertex processing
    return DxSbWrite(block);
}

void Chunk(std::vector<uint8_t> &out, uint32_t id, const uint8_t *data, size_t bytes) {
    DxSbOut o;
    o.Put(id);
    o.Put(uint32_t(bytes));
    out.insert(out.end(), o.bytes.begin(), o.bytes.end());
    out.insert(out.end(), data, data + bytes);
}

}  // namespace

uint32_t PostProcProgramTextureCount(uint32_t program) {
    switch (program) {
    case POSTPROC_PROGRAM_COPY:
    case POSTPROC_PROGRAM_DOWNSAMPLE:
    case POSTPROC_PROGRAM_DOWNSAMPLE_SATURATION:
    case POSTPROC_PROGRAM_BLUR_H:
    case POSTPROC_PROGRAM_BLUR_V:
    case POSTPROC_PROGRAM_SATURATION:
    case POSTPROC_PROGRAM_TINT_NO_GLOW:
    case POSTPROC_PROGRAM_TINT_SATURATION_NO_GLOW:
    case POSTPROC_PROGRAM_TINT_SATURATION_TWICE_NO_GLOW:
        return 1;
    default:
        return 2;
    }
}

bool PostProcProgramReadsTexelCentres(uint32_t program) {
    switch (program) {
    case POSTPROC_PROGRAM_DOWNSAMPLE:
    case POSTPROC_PROGRAM_DOWNSAMPLE_SATURATION:
    case POSTPROC_PROGRAM_BLUR_H:
    case POSTPROC_PROGRAM_BLUR_V:
    case POSTPROC_PROGRAM_DISTORT:
    case POSTPROC_PROGRAM_DISTORT_SATURATION:
        return false;
    default:
        return true;
    }
}

std::vector<uint32_t> PostProcProgramTokens(uint32_t program) {
    return Build(program).tokens;
}

std::vector<uint8_t> PostProcMaterialImage(uint32_t program) {
    const ProgramInfo info = Build(program);
    const uint32_t textures = PostProcProgramTextureCount(program);
    std::vector<uint8_t> image;
    DxSbOut header;
    header.Put(GR_MATFILE_MAGIC);
    header.Put(GR_MATFILE_VERSION);
    image = header.bytes;

    const uint32_t mask = (1u << textures) - 1;
    DxSbOut params;
    params.bytes = {1, uint8_t(textures), 0, 1, 0, 0, 0, 0};
    for (int level = 0; level < 4; ++level)
        params.Put(mask);
    Chunk(image, GR_MATFILE_CHUNK_GRMT, params.bytes.data(), params.bytes.size());

    // One plain layer per texture, each reading its own texture slot.
    DxSbOut layers;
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

    const std::vector<uint8_t> block = DeviceBlock(info, program, textures);  // a whole DX9S chunk
    image.insert(image.end(), block.begin(), block.end());
    return image;
}
