// The water's own programs and shader material. The vertex programs place
// the disc, give the detail, reflection and pattern coordinates from the
// view-space position through the model's texture transforms, the unit
// vector towards the eye and the haze factor; the first pixel program bends
// the reflection and the pattern by the bump texture, weighs the reflection
// by the fresnel ramp (looked up by the eye vector's height) against the
// absorption and pattern colours and fades the result into the haze; the
// second adds the sun highlight.
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/dx9/dx9bctoken.h"
#include "engine/gr/dx9/dx9sbwrite.h"
#include "engine/gr/grmatfile.h"
#include "engine/map/environment/envwaterint.h"

#include <string>
#include <vector>

namespace {

using namespace DxBcTok;

constexpr uint32_t NONE = 0xFFFFFFFFu;

// Programs also list the named constants they read.
struct Program : Writer {
    using Writer::Writer;
    std::vector<uint32_t> constantWords;
    std::vector<std::string> names;

    void Constant(uint32_t reg, uint32_t count, const char *name) {
        constantWords.push_back(reg | count << 16);
        names.push_back(name);
    }
};

// Vertex registers.
constexpr uint32_t VC_WVP = 0, VC_WV = 4, VC_WORLD = 8, VC_TEX0 = 12, VC_TEX1 = 16, VC_TEX3 = 20;
constexpr uint32_t VC_CAMERA = 24, VC_HAZE_HEIGHT = 25, VC_HAZE_PARAMS = 26, VC_FIXED = 27;

// Pass 1 writes t0 detail, t1 reflection (projective), t2 eye vector, t3
// pattern; pass 2 writes t0 detail, t1 sun highlight (projective), t2 eye.
Program BuildVertex(bool second) {
    Program p(VS_1_1);
    p.Constant(VC_WVP, 4, "grWorldViewProj");
    p.Constant(VC_WV, 4, "grWorldView");
    p.Constant(VC_WORLD, 4, "grWorld");
    p.Constant(VC_TEX0, 4, "grTexTrans0");
    p.Constant(VC_TEX1, 4, "grTexTrans1");
    if (!second)
        p.Constant(VC_TEX3, 4, "grTexTrans3");
    p.Constant(VC_CAMERA, 1, "grCameraPosition");
    p.Constant(VC_HAZE_HEIGHT, 1, "grHazeHeight");
    p.Constant(VC_HAZE_PARAMS, 1, "grHazeParams");
    p.Def(VC_FIXED, 1, 0, 0, 0);
    p.Op(DX_OP_DCL, {0x80000000u, Dst(DX_BC_INPUT, 0)});  // position
    const uint32_t v0 = Src(DX_BC_INPUT, 0);
    p.Op(DX_OP_M4X4, {Dst(DX_BC_RASTOUT, 0), v0, Cs(VC_WVP)});
    p.Op(DX_OP_M4X4, {R(0), v0, Cs(VC_WV)});
    p.Op(DX_OP_M4X4, {Dst(DX_BC_TEXCRDOUT, 0), Rs(0), Cs(VC_TEX0)});
    p.Op(DX_OP_M4X4, {Dst(DX_BC_TEXCRDOUT, 1), Rs(0), Cs(VC_TEX1)});
    if (!second)
        p.Op(DX_OP_M4X4, {Dst(DX_BC_TEXCRDOUT, 3), Rs(0), Cs(VC_TEX3)});
    // The unit vector towards the eye.
    p.Op(DX_OP_M4X4, {R(1), v0, Cs(VC_WORLD)});
    p.Op(DX_OP_SUB, {R(2, MASK_XYZ), Cs(VC_CAMERA), Rs(1)});
    p.Op(DX_OP_DP3, {R(2, MASK_W), Rs(2), Rs(2)});
    p.Op(DX_OP_RSQ, {R(2, MASK_W), Rs(2, SWZ_W)});
    p.Op(DX_OP_MUL, {Dst(DX_BC_TEXCRDOUT, 2, MASK_XYZ), Rs(2), Rs(2, SWZ_W)});
    p.Op(DX_OP_MOV, {Dst(DX_BC_TEXCRDOUT, 2, MASK_W), Cs(VC_FIXED, SWZ_X)});
    // Haze factor (1: clear), as the device's own programs compute it from
    // the view depth and the world height.
    p.Op(DX_OP_MAD, {R(3, MASK_X), Rs(0, SWZ_Z, DX_MOD_NEG), Cs(VC_HAZE_PARAMS, SWZ_Z), Cs(VC_HAZE_PARAMS, SWZ_W)});
    p.Op(DX_OP_MAD, {R(3, MASK_Y), Rs(1, SWZ_Z, DX_MOD_NEG), Cs(VC_HAZE_HEIGHT, SWZ_Z), Cs(VC_HAZE_HEIGHT, SWZ_W)});
    p.Op(DX_OP_MAD, {R(3, MASK_Z), Rs(0, SWZ_Z, DX_MOD_NEG), Cs(VC_HAZE_HEIGHT, SWZ_Y), Cs(VC_FIXED, SWZ_X)});
    p.Op(DX_OP_MIN, {R(3, MASK_X), Rs(3, SWZ_X), Rs(3, SWZ_Y)});
    p.Op(DX_OP_MAX, {R(3, MASK_X), Rs(3, SWZ_X), Rs(3, SWZ_Z)});
    p.Op(DX_OP_MOV, {Dst(DX_BC_RASTOUT, 1), Rs(3, SWZ_X)});
    p.Op(DX_OP_MOV, {Dst(DX_BC_ATTROUT, 0), Rs(3, SWZ_X)});
    return p;
}

// Pixel registers.
constexpr uint32_t PC_ABSORPTION = 0, PC_FRESNEL = 1, PC_PATTERN = 2, PC_HAZE = 3, PC_SPECULAR = 0, PC_FIXED = 4;

void PixelInputs(Program &p, uint32_t samplers, bool pattern) {
    const uint32_t masks[4] = {MASK_XY, MASK_ALL, MASK_XYZ, MASK_XY};
    for (uint32_t t = 0; t < (pattern ? 4u : 3u); ++t)
        p.Op(DX_OP_DCL, {0x80000000u, Dst(DX_BC_TEXTURE, t, masks[t])});
    p.Op(DX_OP_DCL, {0x80000000u, Dst(DX_BC_INPUT, 0)});
    for (uint32_t s = 0; s < samplers; ++s)
        p.Op(DX_OP_DCL, {DCL_SAMPLER_2D, Dst(DX_BC_SAMPLER, s)});
}

// r0 bump, r1 the texture of s1 at t1 / t1.w bent by the bump, r2.a the
// fresnel ramp at the eye vector's height.
void BentLookups(Program &p) {
    const uint32_t t1 = Src(DX_BC_TEXTURE, 1);
    p.Op(DX_OP_TEX, {R(0), Src(DX_BC_TEXTURE, 0), Src(DX_BC_SAMPLER, 0)});
    p.Op(DX_OP_RCP, {R(1, MASK_W), Src(DX_BC_TEXTURE, 1, SWZ_W)});
    p.Op(DX_OP_MUL, {R(1, MASK_XY), t1, Rs(1, SWZ_W)});
    p.Op(DX_OP_MAD, {R(1, MASK_XY), Rs(0), Cs(PC_FIXED, SWZ_Y), Rs(1)});
    p.Op(DX_OP_TEX, {R(1), Rs(1), Src(DX_BC_SAMPLER, 1)});
    p.Op(DX_OP_ABS, {R(2, MASK_X), Src(DX_BC_TEXTURE, 2, SWZ_Z)});
    p.Op(DX_OP_MOV, {R(2, MASK_Y), Cs(PC_FIXED, SWZ_X)});
    p.Op(DX_OP_TEX, {R(2), Rs(2), Src(DX_BC_SAMPLER, 2)});
}

Program BuildPixel(bool second) {
    Program p(PS_2_0);
    if (!second) {
        p.Constant(PC_ABSORPTION, 1, "waterAbsorption");
        p.Constant(PC_FRESNEL, 1, "waterFresnel");
        p.Constant(PC_PATTERN, 1, "waterPattern");
        p.Constant(PC_HAZE, 1, "grHazeColor");
    } else {
        p.Constant(PC_SPECULAR, 1, "waterSpecularColor");
    }
    p.Def(PC_FIXED, 0.5f, 0.03f, 1, 0);
    PixelInputs(p, second ? 3 : 4, !second);
    BentLookups(p);
    if (!second) {
        // Pattern tinted by waterPattern over the absorption colour.
        p.Op(DX_OP_MAD, {R(4, MASK_XY), Rs(0), Cs(PC_FIXED, SWZ_Y), Src(DX_BC_TEXTURE, 3)});
        p.Op(DX_OP_TEX, {R(3), Rs(4), Src(DX_BC_SAMPLER, 3)});
        p.Op(DX_OP_MUL, {R(3), Rs(3), Cs(PC_PATTERN)});
        p.Op(DX_OP_MAD, {R(3, MASK_XYZ), Rs(3), Rs(3, SWZ_W), Cs(PC_ABSORPTION)});
        p.Op(DX_OP_MUL, {R(2, MASK_W), Rs(2, SWZ_W), Cs(PC_FRESNEL, SWZ_X)});
        p.Op(DX_OP_LRP, {R(5, MASK_XYZ), Rs(2, SWZ_W), Rs(1), Rs(3)});
        p.Op(DX_OP_MAX, {R(5, MASK_W), Cs(PC_ABSORPTION, SWZ_W), Rs(2, SWZ_W)});
        p.Op(DX_OP_LRP, {R(5, MASK_XYZ), Src(DX_BC_INPUT, 0, SWZ_X), Rs(5), Cs(PC_HAZE)});
    } else {
        // The highlight (luminance of s1) in the sun's colour, fading with
        // the fresnel ramp and the haze.
        p.Op(DX_OP_MUL, {R(5, MASK_XYZ), Rs(1, SWZ_X), Cs(PC_SPECULAR)});
        p.Op(DX_OP_MUL, {R(5, MASK_XYZ), Rs(5), Rs(2, SWZ_W)});
        p.Op(DX_OP_MUL, {R(5, MASK_XYZ), Rs(5), Src(DX_BC_INPUT, 0, SWZ_X)});
        p.Op(DX_OP_MOV, {R(5, MASK_W), Cs(PC_FIXED, SWZ_Z)});
    }
    p.Op(DX_OP_MOV, {Dst(DX_BC_COLOROUT, 0), Rs(5)});
    return p;
}

Program Build(uint32_t which) {
    switch (which) {
    case 0:
        return BuildPixel(false);
    case 1:
        return BuildVertex(false);
    case 2:
        return BuildPixel(true);
    default:
        return BuildVertex(true);
    }
}

std::vector<uint8_t> Bytes(const std::vector<uint32_t> &tokens) {
    std::vector<uint8_t> out(tokens.size() * 4);
    for (size_t i = 0; i < tokens.size(); ++i)
        for (int k = 0; k < 4; ++k)
            out[i * 4 + size_t(k)] = uint8_t(tokens[i] >> (8 * k));
    return out;
}

DxSbProgram SbProgram(const Program &p) {
    DxSbProgram out;
    out.tokens = p.Tokens();
    out.constantWords = p.constantWords;
    out.names = p.names;
    return out;
}

void PutChunk(DxSbOut &o, uint32_t id, const std::vector<uint8_t> &data) {
    o.Put(id);
    o.Put(uint32_t(data.size()));
    o.bytes.insert(o.bytes.end(), data.begin(), data.end());
}

std::vector<uint8_t> BuildMaterial() {
    // Textures: 0 perturbation, 1 reflection, 2 fresnel, 3 pattern; the
    // material's transforms: 0 detail, 1 reflection, 2 pattern.
    DxSbBlock block;
    block.samplers.push_back(DxSbSamplerFiltered(0, D3DTADDRESS_WRAP, D3DTEXF_LINEAR));
    block.samplers.push_back(DxSbSamplerFiltered(1, D3DTADDRESS_CLAMP, D3DTEXF_NONE));
    block.samplers.push_back(DxSbSamplerFiltered(2, D3DTADDRESS_CLAMP, D3DTEXF_NONE));
    block.samplers.push_back(DxSbSamplerFiltered(3, D3DTADDRESS_WRAP, D3DTEXF_LINEAR));
    block.programs.push_back(SbProgram(BuildPixel(false)));
    block.programs.push_back(SbProgram(BuildVertex(false)));
    DxSbPass pass;
    pass.renderBlock = {1u << D3DRS_SRCBLEND | 1u << D3DRS_DESTBLEND | 1u << D3DRS_ALPHABLENDENABLE, 0,
                        D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1};
    pass.samplers = {0, 1, 2, 3};
    pass.pixelProgram = 0;
    pass.vertexProgram = 1;
    // Full 4x4 texture matrices (bit 16) for the coordinates the vertex
    // program makes; t2 (the eye vector) has none.
    pass.texGen = {0x10000, 0x10000, NONE, 0x10000};
    pass.stageWords = {0, 1, NONE, 2};
    pass.flags = 0;  // the disc is seen from both sides in the reflection pass
    block.techniques.push_back({"high", 0x0200, 0x0101, {pass}});

    DxSbOut image;
    image.Put(GR_MATFILE_MAGIC);
    image.Put(GR_MATFILE_VERSION);
    // No vertex coordinate sets, 4 textures, 3 transforms, sort code 5
    // (order 5), file flag 0x80: translucent.
    const uint16_t fileFlags = 0x80;
    DxSbOut params;
    params.bytes = {0, 4, 3, 5, uint8_t(fileFlags), uint8_t(fileFlags >> 8), 0, 0};
    for (int level = 0; level < 4; ++level)
        params.Put(0xF);
    PutChunk(image, GR_MATFILE_CHUNK_GRMT, params.bytes);
    const std::vector<uint8_t> device = DxSbWrite(block);  // a whole DX9S chunk
    image.bytes.insert(image.bytes.end(), device.begin(), device.end());
    return image.bytes;
}

}  // namespace

const WaterProgram &WaterGetProgram(uint32_t which) {
    ASSERTMSG(which < WATER_PROGRAMS, "which < WATER_PROGRAMS");
    // The built programs own the constant names the records point into.
    static const std::vector<Program> s_built = [] {
        std::vector<Program> out;
        for (uint32_t i = 0; i < WATER_PROGRAMS; ++i)
            out.push_back(Build(i));
        return out;
    }();
    static const std::vector<WaterProgram> s_programs = [] {
        std::vector<WaterProgram> out;
        for (uint32_t i = 0; i < WATER_PROGRAMS; ++i) {
            const Program &p = s_built[i];
            WaterProgram w;
            w.kind = (i & 1) ? 1 : 0;
            w.bytes = Bytes(p.Tokens());
            for (const std::string &name : p.names)
                w.constants.push_back(name.c_str());
            out.push_back(std::move(w));
        }
        return out;
    }();
    return s_programs[which];
}

const std::vector<uint8_t> &WaterGetMaterialData() {
    static const std::vector<uint8_t> s_data = BuildMaterial();
    return s_data;
}
