// The sky's programs (vertex programs 1.1, pixel programs 2.0) and the four
// material blocks that carry them for devices that take material data but
// no program objects.
//
// The vertex programs pass the dome's grey level (the cloud fade, 0 at the
// horizon) in the first colour and the haze in the second:
//   height = 1 - v, d = max(height - offset, 0), haze = 1 - min(scale d^2, 1)
// with "skyHazeScale" = (scale, -offset, 0, 0); coordinate set 0 is the
// dome's (u, v), set 1 the same scrolled by x of the scroll constant.
// A layer shows its cloud over its ramp at the cloud's alpha times the fade
// and the haze's complement; two layers mix by w of "skyBlendWeights0". The
// upper dome is its cloud texture (two mixed the same way) taken towards
// "grHazeColor" by the haze.
#include "engine/map/environment/envskyint.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/dx9/dx9bctoken.h"
#include "engine/gr/dx9/dx9sbwrite.h"
#include "engine/gr/grmatfile.h"


namespace {

using namespace DxBcTok;

constexpr uint32_t USAGE_POSITION = 0, USAGE_TEXCOORD = 5, USAGE_COLOR = 10;

using Program = Writer;

constexpr uint32_t VS_LITERAL = 6;  // (1, 0, 0, 0)

std::vector<uint32_t> VertexTokens() {
    Program p(VS_1_1);
    p.Def(VS_LITERAL, 1, 0, 0, 0);
    p.Op(DX_OP_DCL, {0x80000000u | USAGE_POSITION, Dst(DX_BC_INPUT, 0)});
    p.Op(DX_OP_DCL, {0x80000000u | USAGE_COLOR, Dst(DX_BC_INPUT, 1)});
    p.Op(DX_OP_DCL, {0x80000000u | USAGE_TEXCOORD, Dst(DX_BC_INPUT, 2)});
    p.Op(DX_OP_M4X4, {Dst(DX_BC_RASTOUT, 0), Src(DX_BC_INPUT, 0), Cs(ENV_SKY_VS_WVP)});
    p.Op(DX_OP_MOV, {Dst(DX_BC_ATTROUT, 0), Src(DX_BC_INPUT, 1)});
    p.Op(DX_OP_MOV, {Dst(DX_BC_TEXCRDOUT, 0, MASK_XY), Src(DX_BC_INPUT, 2)});
    p.Op(DX_OP_ADD, {Dst(DX_BC_TEXCRDOUT, 1, MASK_XY), Src(DX_BC_INPUT, 2), Cs(ENV_SKY_VS_SCROLL)});
    // haze = 1 - min(scale max(1 - v - offset, 0)^2, 1)
    const uint32_t one = Cs(VS_LITERAL, SWZ_X), zero = Cs(VS_LITERAL, SWZ_Y);
    p.Op(DX_OP_ADD, {R(0, MASK_X), one, Src(DX_BC_INPUT, 2, SWZ_Y, DX_MOD_NEG)});
    p.Op(DX_OP_ADD, {R(0, MASK_X), Rs(0, SWZ_X), Cs(ENV_SKY_VS_HAZE, SWZ_Y)});
    p.Op(DX_OP_MAX, {R(0, MASK_X), Rs(0, SWZ_X), zero});
    p.Op(DX_OP_MUL, {R(0, MASK_X), Rs(0, SWZ_X), Rs(0, SWZ_X)});
    p.Op(DX_OP_MUL, {R(0, MASK_X), Rs(0, SWZ_X), Cs(ENV_SKY_VS_HAZE, SWZ_X)});
    p.Op(DX_OP_MIN, {R(0, MASK_X), Rs(0, SWZ_X), one});
    p.Op(DX_OP_ADD, {Dst(DX_BC_ATTROUT, 1), one, Rs(0, SWZ_X, DX_MOD_NEG)});
    return p.Tokens();
}

constexpr uint32_t PS_LITERAL = 8;  // (1, 0, 0, 1)

void PixelInputs(Program &p, uint32_t coords, uint32_t samplers) {
    p.Def(PS_LITERAL, 1, 0, 0, 1);
    for (uint32_t i = 0; i < coords; ++i)
        p.Op(DX_OP_DCL, {0x80000000u, Dst(DX_BC_TEXTURE, i, MASK_XY)});
    p.Op(DX_OP_DCL, {0x80000000u, Dst(DX_BC_INPUT, 0)});
    p.Op(DX_OP_DCL, {0x80000000u, Dst(DX_BC_INPUT, 1)});
    for (uint32_t s = 0; s < samplers; ++s)
        p.Op(DX_OP_DCL, {DCL_SAMPLER_2D, Dst(DX_BC_SAMPLER, s)});
}

void Sample(Program &p, uint32_t r, uint32_t coord, uint32_t sampler) {
    p.Op(DX_OP_TEX, {R(r), Src(DX_BC_TEXTURE, coord), Src(DX_BC_SAMPLER, sampler)});
}

// r3.w = fade x (1 - haze)
void Fade(Program &p) {
    p.Op(DX_OP_SUB, {R(3, MASK_W), Cs(PS_LITERAL, SWZ_X), Src(DX_BC_INPUT, 1, SWZ_X)});
    p.Op(DX_OP_MUL, {R(3, MASK_W), Rs(3, SWZ_W), Src(DX_BC_INPUT, 0, SWZ_X)});
}

// ramp.rgb = lerp(ramp, cloud, cloud.a x r3.w), with r2 as scratch.
void Layer(Program &p, uint32_t ramp, uint32_t cloud) {
    p.Op(DX_OP_MUL, {R(2, MASK_W), Rs(cloud, SWZ_W), Rs(3, SWZ_W)});
    p.Op(DX_OP_LRP, {R(ramp, MASK_XYZ), Rs(2, SWZ_W), Rs(cloud), Rs(ramp)});
}

EnvSkyProgramInfo PixelProgram(uint32_t program) {
    EnvSkyProgramInfo info;
    const bool two = program == ENV_SKY_PS_LAYER2 || program == ENV_SKY_PS_UPPER2;
    Program p(PS_2_0);
    if (program == ENV_SKY_PS_LAYER1 || program == ENV_SKY_PS_LAYER2) {
        if (two)
            info.constants = {"skyBlendWeights0"};
        PixelInputs(p, 2, two ? 4 : 2);
        Sample(p, 0, 0, 0);
        Sample(p, 1, 1, 1);
        Fade(p);
        Layer(p, 0, 1);
        if (two) {
            Sample(p, 4, 0, 2);
            Sample(p, 5, 1, 3);
            Layer(p, 4, 5);
            p.Op(DX_OP_LRP, {R(0, MASK_XYZ), Cs(0, SWZ_W), Rs(0), Rs(4)});
        }
        p.Op(DX_OP_MOV, {R(0, MASK_W), Cs(PS_LITERAL, SWZ_W)});
    } else {
        // c0 "grHazeColor"; two layers: c1 "skyBlendWeights0".
        info.constants = {"grHazeColor"};
        if (two)
            info.constants.push_back("skyBlendWeights0");
        PixelInputs(p, 1, two ? 2 : 1);
        Sample(p, 0, 0, 0);
        if (two) {
            Sample(p, 1, 0, 1);
            p.Op(DX_OP_LRP, {R(0), Cs(1, SWZ_W), Rs(0), Rs(1)});
        }
        p.Op(DX_OP_LRP, {R(0, MASK_XYZ), Src(DX_BC_INPUT, 1, SWZ_X), Cs(0), Rs(0)});
    }
    p.Op(DX_OP_MOV, {Dst(DX_BC_COLOROUT, 0), Rs(0)});
    info.tokens = p.Tokens();
    return info;
}

EnvSkyProgramInfo VertexProgram(uint32_t program) {
    EnvSkyProgramInfo info;
    info.tokens = VertexTokens();
    info.constants = {"skyHazeScale", program == ENV_SKY_VS_UPPER ? "skyCloudScroll2" : "skyCloudScroll1",
                      "grWorldViewProj"};
    return info;
}

std::vector<uint8_t> TokenBytes(const std::vector<uint32_t> &tokens) {
    std::vector<uint8_t> out(tokens.size() * 4);
    for (size_t i = 0; i < tokens.size(); ++i)
        for (int k = 0; k < 4; ++k)
            out[i * 4 + size_t(k)] = uint8_t(tokens[i] >> (8 * k));
    return out;
}

DxSbProgram SbProgram(const EnvSkyProgramInfo &info) {
    DxSbProgram program;
    program.tokens = info.tokens;
    for (uint32_t r = 0; r < info.constants.size(); ++r) {
        const bool matrix = !std::strcmp(info.constants[r], "grWorldViewProj");
        program.constantWords.push_back(r | (matrix ? 4u : 1u) << 16);
        program.names.push_back(info.constants[r]);
    }
    return program;
}

void PutChunk(DxSbOut &o, uint32_t id, const std::vector<uint8_t> &data) {
    o.Put(id);
    o.Put(uint32_t(data.size()));
    o.bytes.insert(o.bytes.end(), data.begin(), data.end());
}

// One technique "high" of one pass: the block's pixel and vertex programs, a
// sampler per texture (ramps clamped, clouds wrapped); the upper dome is
// blended over the layer dome.
std::vector<uint8_t> BuildBlock(uint32_t block) {
    const bool upper = block == ENV_SKY_BLOCK_UPPER1 || block == ENV_SKY_BLOCK_UPPER2;
    const bool two = block == ENV_SKY_BLOCK_LAYER2 || block == ENV_SKY_BLOCK_UPPER2;
    const uint32_t textures = (upper ? 1 : 2) * (two ? 2 : 1);
    DxSbBlock b;
    DxSbPass pass;
    for (uint32_t s = 0; s < textures; ++s) {
        const bool ramp = !upper && s % 2 == 0;
        b.samplers.push_back(
            DxSbSamplerFiltered(s, ramp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP, D3DTEXF_LINEAR));
        pass.samplers.push_back(s);
        pass.texGen.push_back(0);
        pass.stageWords.push_back(0xFFFFFFFFu);
    }
    b.programs.push_back(SbProgram(EnvSkyPixelProgramInfo(block)));
    b.programs.push_back(SbProgram(EnvSkyVertexProgramInfo(upper ? ENV_SKY_VS_UPPER : ENV_SKY_VS_LAYER)));
    pass.renderBlock = upper ? std::vector<uint32_t>{1u << D3DRS_SRCBLEND | 1u << D3DRS_DESTBLEND |
                                                         1u << D3DRS_ALPHABLENDENABLE,
                                                     0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1}
                             : std::vector<uint32_t>{1u << D3DRS_ALPHABLENDENABLE, 0, 0};
    pass.pixelProgram = 0;
    pass.vertexProgram = 1;
    b.techniques.push_back({"high", 0x200, 0, {pass}});  // pixel programs 2.0; any vertex processing

    DxSbOut image;
    image.Put(GR_MATFILE_MAGIC);
    image.Put(GR_MATFILE_VERSION);
    // One coordinate set, the textures, no transforms; sort code 2 (the
    // layer dome, opaque) or 4 (the upper dome, file flag 0x80: translucent).
    const uint16_t fileFlags = upper ? 0x80 : 0;
    DxSbOut params;
    params.bytes = {1, uint8_t(textures), 0, uint8_t(upper ? 4 : 2), uint8_t(fileFlags), uint8_t(fileFlags >> 8), 0, 0};
    for (int level = 0; level < 4; ++level)
        params.Put((1u << textures) - 1);
    PutChunk(image, GR_MATFILE_CHUNK_GRMT, params.bytes);
    const std::vector<uint8_t> device = DxSbWrite(b);
    image.bytes.insert(image.bytes.end(), device.begin(), device.end());
    return image.bytes;
}

uint32_t Checked(uint32_t index, uint32_t count) {
    ASSERTMSG(index < count, "program < count");
    return index < count ? index : 0;
}

}  // namespace

const EnvSkyProgramInfo &EnvSkyPixelProgramInfo(uint32_t program) {
    static const EnvSkyProgramInfo s_info[ENV_SKY_PIXEL_PROGRAMS] = {
        PixelProgram(0), PixelProgram(1), PixelProgram(2), PixelProgram(3)};
    return s_info[Checked(program, ENV_SKY_PIXEL_PROGRAMS)];
}

const EnvSkyProgramInfo &EnvSkyVertexProgramInfo(uint32_t program) {
    static const EnvSkyProgramInfo s_info[ENV_SKY_VERTEX_PROGRAMS] = {VertexProgram(0), VertexProgram(1)};
    return s_info[Checked(program, ENV_SKY_VERTEX_PROGRAMS)];
}

const std::vector<uint8_t> &EnvSkyPixelProgramData(uint32_t program) {
    static const std::vector<uint8_t> s_data[ENV_SKY_PIXEL_PROGRAMS] = {
        TokenBytes(EnvSkyPixelProgramInfo(0).tokens), TokenBytes(EnvSkyPixelProgramInfo(1).tokens),
        TokenBytes(EnvSkyPixelProgramInfo(2).tokens), TokenBytes(EnvSkyPixelProgramInfo(3).tokens)};
    return s_data[Checked(program, ENV_SKY_PIXEL_PROGRAMS)];
}

const std::vector<uint8_t> &EnvSkyVertexProgramData(uint32_t program) {
    static const std::vector<uint8_t> s_data[ENV_SKY_VERTEX_PROGRAMS] = {
        TokenBytes(EnvSkyVertexProgramInfo(0).tokens), TokenBytes(EnvSkyVertexProgramInfo(1).tokens)};
    return s_data[Checked(program, ENV_SKY_VERTEX_PROGRAMS)];
}

const std::vector<uint8_t> &EnvSkyBlockData(uint32_t block) {
    static const std::vector<uint8_t> s_blocks[ENV_SKY_BLOCKS] = {BuildBlock(0), BuildBlock(1), BuildBlock(2),
                                                                  BuildBlock(3)};
    return s_blocks[Checked(block, ENV_SKY_BLOCKS)];
}
