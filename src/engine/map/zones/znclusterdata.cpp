// The clusters' fixed graphics data. The programs are kept as their tokens
// (the assembly text beside them in the tests gives the same tokens); the
// material blocks are laid out once from their description.
//
// Both programs see the 17 constants in c0..c16 in list order. Pixel
// program: colour = atlas x grConstColor; the light map's alpha a weighs
// the ambient-lit colour against the fully lit one. Vertex program: each
// sprite sways by amplitude x sin(rate x its position + phase), scaled by
// the vertex's sway weight (texture set 1, y), the light-map coordinates
// come from the unmoved position, the atlas coordinates pass through.
#include "engine/map/zones/znclusterdata.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/dx9/dx9draw.h"
#include "engine/gr/dx9/dx9sbwrite.h"
#include "engine/gr/dx9/dx9shadergen.h"
#include "engine/gr/grmatfile.h"

#include <vector>

const char *const ZONE_CLUSTER_CONSTANTS[ZONE_CLUSTER_CONSTANT_COUNT] = {
    "grConstColor",  "lightAmbient",  "lightDiffusePlusAmbient", "znAfs",         "znConst3",      "znConst1",
    "znConst2",      "grZhot",        "grViewProjT0",            "grViewProjT1",  "grViewProjT2",  "grViewProjT3",
    "grWorldViewT0", "grWorldViewT1", "grWorldViewT2",           "grTexTrans0T0", "grTexTrans0T1",
};

const uint32_t ZONE_CLUSTER_PIXEL_PROGRAM[] = {
    0xFFFF0101,                                      // ps_1_1
    0x00000042, 0xB00F0000,                          // tex t0
    0x00000042, 0xB00F0001,                          // tex t1
    0x00000005, 0x800F0000, 0xB0E40001, 0xA0E40000,  // mul r0, t1, c0
    0x00000005, 0x80070001, 0x80E40000, 0xA0E40001,  // mul r1.rgb, r0, c1
    0x00000005, 0x80070000, 0x80E40000, 0xA0E40002,  // mul r0.rgb, r0, c2
    0x00000012, 0x80070000, 0xB0FF0000, 0x80E40001, 0x80E40000,  // lrp r0.rgb, t0.a, r1, r0
    0x0000FFFF,
};
const uint32_t ZONE_CLUSTER_PIXEL_PROGRAM_BYTES = sizeof(ZONE_CLUSTER_PIXEL_PROGRAM);

const uint32_t ZONE_CLUSTER_VERTEX_PROGRAM[] = {
    0xFFFE0101,                                                  // vs_1_1
    0x0000001F, 0x80000000, 0x900F0000,                          // dcl_position v0
    0x0000001F, 0x80000005, 0x900F0007,                          // dcl_texcoord0 v7
    0x0000001F, 0x80010005, 0x900F0008,                          // dcl_texcoord1 v8
    0x0000001F, 0x80020005, 0x900F0009,                          // dcl_texcoord2 v9
    0x00000004, 0x80030000, 0xA0550003, 0x90E40009, 0xA0FF0003,  // mad r0.xy, c3.y, v9, c3.w
    0x00000004, 0x80030000, 0x80E40000, 0xA0000004, 0xA0550004,  // mad r0.xy, r0, c4.x, c4.y
    0x00000013, 0x80030000, 0x80E40000,                          // frc r0.xy, r0
    0x00000004, 0x80030000, 0x80E40000, 0xA0000005, 0xA0550005,  // mad r0.xy, r0, c5.x, c5.y
    0x00000005, 0x80030001, 0x80E40000, 0x80E40000,              // mul r1.xy, r0, r0
    0x00000004, 0x80030002, 0x80E40001, 0xA0000006, 0xA0550006,  // mad r2.xy, r1, c6.x, c6.y
    0x00000004, 0x80030002, 0x80E40001, 0x80E40002, 0xA0AA0006,  // mad r2.xy, r1, r2, c6.z
    0x00000004, 0x80030002, 0x80E40001, 0x80E40002, 0xA0FF0006,  // mad r2.xy, r1, r2, c6.w
    0x00000004, 0x80030002, 0x80E40001, 0x80E40002, 0xA0FF0005,  // mad r2.xy, r1, r2, c5.w
    0x00000004, 0x80030002, 0x80E40001, 0x80E40002, 0xA0AA0005,  // mad r2.xy, r1, r2, c5.z
    0x00000005, 0x80030003, 0x80E40002, 0xA0000003,              // mul r3.xy, r2, c3.x
    0x00000001, 0x80040003, 0xA0000007,                          // mov r3.z, c7.x
    0x00000004, 0x80070004, 0x80E40003, 0x90550008, 0x90E40000,  // mad r4.xyz, r3, v8.y, v0
    0x00000001, 0x80080004, 0xA0AA0007,                          // mov r4.w, c7.z
    0x00000009, 0xC0010000, 0x80E40004, 0xA0E40008,              // dp4 oPos.x, r4, c8
    0x00000009, 0xC0020000, 0x80E40004, 0xA0E40009,              // dp4 oPos.y, r4, c9
    0x00000009, 0xC0040000, 0x80E40004, 0xA0E4000A,              // dp4 oPos.z, r4, c10
    0x00000009, 0xC0080000, 0x80E40004, 0xA0E4000B,              // dp4 oPos.w, r4, c11
    0x00000009, 0x80010005, 0x90E40000, 0xA0E4000C,              // dp4 r5.x, v0, c12
    0x00000009, 0x80020005, 0x90E40000, 0xA0E4000D,              // dp4 r5.y, v0, c13
    0x00000009, 0x80040005, 0x90E40000, 0xA0E4000E,              // dp4 r5.z, v0, c14
    0x00000001, 0x80080005, 0xA0AA0005,                          // mov r5.w, c5.z
    0x00000009, 0xE0010000, 0x80E40005, 0xA0E4000F,              // dp4 oT0.x, r5, c15
    0x00000009, 0xE0020000, 0x80E40005, 0xA0E40010,              // dp4 oT0.y, r5, c16
    0x00000001, 0xE00F0001, 0x90E40007,                          // mov oT1, v7
    // The haze instruction: temporaries in use (r0-r5), the fog output.
    ZONE_CLUSTER_HAZE_TOKEN, 0x0000003F, 0xC0010001,
};
const uint32_t ZONE_CLUSTER_VERTEX_PROGRAM_BYTES = sizeof(ZONE_CLUSTER_VERTEX_PROGRAM);

namespace {

constexpr uint32_t NONE = 0xFFFFFFFFu;

// The block's pixel program: the pixel program's arithmetic with the
// submodel colour (the cluster's opacity) in place of grConstColor.
const char *const BLOCK_CONSTANTS[3] = {"grModelColor", "lightAmbient", "lightDiffusePlusAmbient"};

void PutChunk(DxSbOut &o, uint32_t id, const std::vector<uint8_t> &data) {
    o.Put(id);
    o.Put(uint32_t(data.size()));
    o.bytes.insert(o.bytes.end(), data.begin(), data.end());
}

// Stage 0 samples the light map (clamped) at the position through the
// material's texture transform 0; stage 1 the atlas at the vertex's first
// coordinate set. Alpha-tested sprites keep their edges hard; the alpha
// variant blends every texel; the map's variant writes no depth, for maps
// whose ground cover is drawn over translucent ground.
std::vector<uint8_t> BuildBlock(bool alpha, bool variant) {
    DxSbBlock block;
    block.samplers.push_back(DxSbSamplerFiltered(0, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR));
    block.samplers.push_back(DxSbSamplerFiltered(1, D3DTADDRESS_CLAMP, D3DTEXF_NONE));
    DxSbProgram program;
    program.tokens.assign(ZONE_CLUSTER_PIXEL_PROGRAM, ZONE_CLUSTER_PIXEL_PROGRAM + ZONE_CLUSTER_PIXEL_PROGRAM_BYTES / 4);
    for (uint32_t c = 0; c < 3; ++c) {
        program.constantWords.push_back(c | 1u << 16);
        program.names.push_back(BLOCK_CONSTANTS[c]);
    }
    block.programs.push_back(std::move(program));

    DxSbPass pass;
    uint32_t mask = 1u << D3DRS_SRCBLEND | 1u << D3DRS_DESTBLEND | 1u << D3DRS_ALPHABLENDENABLE |
                    1u << D3DRS_ALPHATESTENABLE | 1u << D3DRS_ALPHAREF | 1u << D3DRS_ALPHAFUNC;
    if (variant)
        mask |= 1u << D3DRS_ZWRITEENABLE;
    pass.renderBlock = {mask, 0};
    // Values in state order.
    if (variant)
        pass.renderBlock.push_back(0);  // D3DRS_ZWRITEENABLE (14)
    pass.renderBlock.push_back(1);      // D3DRS_ALPHATESTENABLE (15)
    pass.renderBlock.push_back(D3DBLEND_SRCALPHA);
    pass.renderBlock.push_back(D3DBLEND_INVSRCALPHA);
    pass.renderBlock.push_back(alpha ? 1u : 0x60u);  // D3DRS_ALPHAREF (24)
    pass.renderBlock.push_back(D3DCMP_GREATEREQUAL);
    pass.renderBlock.push_back(1);  // D3DRS_ALPHABLENDENABLE (27)
    pass.samplers = {0, 1};
    pass.pixelProgram = 0;
    pass.vertexProgram = NONE;  // generated
    pass.texGen = {TEXGEN_SOURCE_POSITION | TEXGEN_MATRIX_2D, 0};
    pass.stageWords = {0, NONE};
    pass.flags = DX_PASS_TEX_TRANSFORMS;  // no culling: sprites are seen from both sides
    block.techniques.push_back({"high", 0x0101, 0, {pass}});

    DxSbOut image;
    image.Put(GR_MATFILE_MAGIC);
    image.Put(GR_MATFILE_VERSION);
    // One vertex coordinate set, 2 textures, 1 transform, sort code 7
    // (order 10), file flag 0x80: translucent.
    const uint16_t fileFlags = 0x80;
    DxSbOut params;
    params.bytes = {1, 2, 1, 7, uint8_t(fileFlags), uint8_t(fileFlags >> 8), 0, 0};
    for (int level = 0; level < 4; ++level)
        params.Put(0x3);
    PutChunk(image, GR_MATFILE_CHUNK_GRMT, params.bytes);
    const std::vector<uint8_t> device = DxSbWrite(block);
    image.bytes.insert(image.bytes.end(), device.begin(), device.end());
    return image.bytes;
}

}  // namespace

const uint8_t *ZoneClusterMaterialData(bool alpha, bool variant, uint32_t *bytes) {
    static const std::vector<uint8_t> s_blocks[4] = {BuildBlock(false, false), BuildBlock(true, false),
                                                     BuildBlock(false, true), BuildBlock(true, true)};
    const std::vector<uint8_t> &b = s_blocks[(alpha ? 1 : 0) + (variant ? 2 : 0)];
    ASSERTMSG(bytes, "bytes");
    *bytes = uint32_t(b.size());
    return b.data();
}
