#include "engine/map/terrain/testsupport/trnmatsource.h"

#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9sbwrite.h"
#include "engine/gr/dx9/testsupport/dxasm.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/testsupport/grmatfilebuild.h"
#include "engine/map/terrain/trnmatdata.h"

#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <gtest/gtest.h>

namespace {

constexpr uint32_t NONE = 0xFFFFFFFFu;

std::string R(uint32_t reg) {
    return "c" + std::to_string(reg);
}

// ---------------------------------------------------------------------------
// Pixel programs of the blocks. t3.a (t1.a) of the light map is 255 minus
// the light value; colour0 carries the sun, colour1 the ambient light (both
// halved for the second version, which doubles the result).

std::string TileBlendText(bool second) {
    std::string s = "ps_1_1\n"
                    "tex t0\ntex t1\ntex t2\ntex t3\n"
                    "lrp r0, t1.a, t1, t0\n"
                    "lrp r0, t2.a, t2, r0\n";
    if (second)
        s += "mad r1, 1-t3.a, v0, v1\nmul_x2 r0, r0, r1\n";
    else
        s += "mad_sat r1, 1-t3.a, v0, v1\nmul r0, r0, r1\n";
    return s;
}

std::string ColourLightText(bool second) {
    std::string s = "ps_1_1\ntex t0\ntex t1\n";
    if (second)
        s += "mad r1, 1-t1.a, v0, v1\nmul_x2 r0, t0, r1\n";
    else
        s += "mad_sat r1, 1-t1.a, v0, v1\nmul r0, t0, r1\n";
    return s;
}

const char *const GREY_TEXT = "ps_1_1\ndef c0, 0.5, 0.5, 0.5, 0.5\nmov r0, c0\n";
// The shine passes of the blocks read the environment as a cube, which
// only a declared sampler of pixel programs 2.0 says; the bumped lookup is
// the reflection that texm3x3pad and texm3x3vspec make, in arithmetic.
const char *const BLOCK_SHINE_TEXT = "ps_2_0\n"
                                     "dcl t0.xyz\n"
                                     "dcl v0\n"
                                     "dcl_cube s0\n"
                                     "texld r0, t0, s0\n"
                                     "mul r0, r0, v0\n"
                                     "mov oC0, r0\n";
const char *const BLOCK_BUMPED_TEXT = "ps_2_0\n"
                                      "def c0, 2, -1, 0, 0\n"
                                      "dcl t0.xy\n"
                                      "dcl t1\n"
                                      "dcl t2\n"
                                      "dcl t3\n"
                                      "dcl v0\n"
                                      "dcl_2d s0\n"
                                      "dcl_cube s1\n"
                                      "texld r0, t0, s0\n"
                                      "mad r0.xyz, r0, c0.x, c0.y\n"  // the normal map from 0..1 to -1..1
                                      "dp3 r1.x, t1, r0\n"
                                      "dp3 r1.y, t2, r0\n"
                                      "dp3 r1.z, t3, r0\n"
                                      "mov r2.x, t1.w\n"
                                      "mov r2.y, t2.w\n"
                                      "mov r2.z, t3.w\n"
                                      // 2 (N.E) N - (N.N) E
                                      "dp3 r3.x, r1, r2\n"
                                      "dp3 r3.y, r1, r1\n"
                                      "mul r3.x, r3.x, c0.x\n"
                                      "mul r4.xyz, r1, r3.x\n"
                                      "mad r4.xyz, r2, -r3.y, r4\n"
                                      "texld r5, r4, s1\n"
                                      "mul r5, r5, v0\n"
                                      "mov oC0, r5\n";
// The hand-built programs are pixel programs 1.1.
const char *const SHINE_PIXEL_TEXT = "ps_1_1\ntex t0\nmul r0, t0, v0\n";
const char *const BUMPED_PIXEL_TEXT = "ps_1_1\n"
                                      "tex t0\n"
                                      "texm3x3pad t1, t0_bx2\n"
                                      "texm3x3pad t2, t0_bx2\n"
                                      "texm3x3vspec t3, t0_bx2\n"
                                      "mul r0, t3, v0\n";

// ---------------------------------------------------------------------------
// Vertex programs of the blocks' shine passes (world positions in v0).

struct ShineRegs {
    uint32_t height, strength, nscale, scale, lit0, lit1;
};
constexpr uint32_t VC_VIEW_PROJ = 0, VC_VIEW = 4, VC_CAMERA = 7, VC_HAZE_HEIGHT = 8, VC_HAZE_PARAMS = 9;

ShineRegs BlockShineRegs(bool bumped) {
    return bumped ? ShineRegs{11, 13, 10, 12, 14, 15} : ShineRegs{10, 11, NONE, NONE, 12, 13};
}

// r1.y the fade times the strength into colour0, r2 the unit vector
// towards the eye. The arguments name registers and components.
struct FadeArgs {
    std::string z, height, add, scale, low, high, cubicA, cubicB, one, strength, camera, position;
};

std::string FadeAndEyeText(const FadeArgs &a) {
    return "mad r1.x, " + a.z + ", " + a.height + ".x, " + a.add + "\n" +  //
           "mul r1.x, r1.x, " + a.scale + "\n" +                          //
           "max r1.x, r1.x, " + a.low + "\n" +                            //
           "min r1.x, r1.x, " + a.high + "\n" +                           //
           // 1 - t² (3 - 2t)
           "mad r1.y, r1.x, " + a.cubicA + ", " + a.cubicB + "\n" +  //
           "mul r1.z, r1.x, r1.x\n"
           "mul r1.y, r1.y, r1.z\n"
           "add r1.y, " +
           a.one + ", -r1.y\n" +                                      //
           "mul oD0, r1.y, " + a.strength + "\n" +                    //
           "add r2.xyz, " + a.camera + ", -" + a.position + "\n" +  //
           "dp3 r2.w, r2, r2\n"
           "rsq r2.w, r2.w\n"
           "mul r2.xyz, r2, r2.w\n";
}

// r3 the unit normal N from `normal`; T, B and coordinate sets 1 to 3.
std::string BumpFrameText(const std::string &normal, const std::string &tangentX, const std::string &tangentY,
                          const std::string &tangentZ, const std::string &nscale) {
    return "dp3 r3.w, " + normal + ", " + normal + "\n" +  //
           "rsq r3.w, r3.w\n"
           "mul r3.xyz, " +
           normal + ", r3.w\n" +  //
           tangentX + tangentY + tangentZ +
           "dp3 r5.w, r5, r5\n"
           "rsq r5.w, r5.w\n"
           "mul r5.xyz, r5, r5.w\n"
           // B = (N.y T.y - N.z T.x, N.z T.z - N.x T.y, N.x T.x - N.y T.z)
           "mul r6.x, r3.y, r5.y\n"
           "mad r6.x, -r3.z, r5.x, r6.x\n"
           "mul r6.y, r3.z, r5.z\n"
           "mad r6.y, -r3.x, r5.y, r6.y\n"
           "mul r6.z, r3.x, r5.x\n"
           "mad r6.z, -r3.y, r5.z, r6.z\n"
           "mul oT1.xy, r6, " +
           nscale + ".x\n" +  //
           "mov oT1.z, r6.z\n"
           "mov oT1.w, r2.x\n"
           "mul oT2.xy, r5.zxyw, " +
           nscale + ".x\n" +  //
           "mov oT2.z, r5.y\n"
           "mov oT2.w, r2.y\n"
           "mul oT3.xy, r3, " +
           nscale + ".x\n" +  //
           "mov oT3.z, r3.z\n"
           "mov oT3.w, r2.z\n";
}

std::string BlockVertexText(bool bumped) {
    const ShineRegs g = BlockShineRegs(bumped);
    const std::string l0 = R(g.lit0), l1 = R(g.lit1);
    std::string s = "vs_1_1\n"
                    "def " +
                    l0 + ", -0.472, 17.8571, 0, 1\n" +  //
                    "def " + l1 + ", -2, 3, 0, 0\n" +   //
                    "dcl_position v0\n"
                    "dcl_normal v1\n"
                    "m4x4 oPos, v0, c0\n";
    s += FadeAndEyeText({"v0.z", R(g.height), l0 + ".x", l0 + ".y", l0 + ".z", l0 + ".w", l1 + ".x", l1 + ".y",
                         l0 + ".w", R(g.strength), R(VC_CAMERA), "v0"});
    if (!bumped) {
        s += "dp3 r3.x, v1, r2\n"
             "add r3.x, r3.x, r3.x\n"
             "dp3 r3.y, v1, v1\n"
             "mul r4.xyz, r2, r3.y\n"
             "mad oT0.xyz, v1, r3.x, -r4\n";
    } else {
        s += "mul oT0.xy, v0, " + R(g.scale) + "\n";
        s += BumpFrameText("v1", "mov r5.x, -r3.z\n", "mov r5.y, r3.y\n", "mov r5.z, " + l0 + ".z\n", R(g.nscale));
    }
    // Haze: d is the depth along the view's third row.
    const std::string hh = R(VC_HAZE_HEIGHT), hp = R(VC_HAZE_PARAMS);
    s += "dp4 r7.w, v0, " + R(VC_VIEW + 2) + "\n" +                       //
         "mad r7.x, -r7.w, " + hp + ".z, " + hp + ".w\n" +                //
         "mad r7.y, -v0.z, " + hh + ".z, " + hh + ".w\n" +                //
         "min r7.x, r7.x, r7.y\n"                                         //
         "mad r7.z, -r7.w, " + hh + ".y, " + l0 + ".w\n" +                //
         "max r7.x, r7.x, r7.z\n"                                         //
         "mov oFog, r7.x\n";
    (void)VC_VIEW_PROJ;
    return s;
}

// ---------------------------------------------------------------------------
// Hand-built programs.

const char *const P128_TEXT = "ps_1_1\n"
                              "tex t0\ntex t1\ntex t2\ntex t3\n"
                              "lrp r0, t1.a, t1, t0\n"
                              "lrp r0, t2.a, t2, r0\n"
                              "mul r1, r0, v1\n"
                              "mul r0, r0, v0\n"
                              "lrp r0, t3.a, r1, r0\n";
const char *const P72_TEXT = "ps_1_1\n"
                             "tex t0\ntex t1\n"
                             "mul r1, t0, v1\n"
                             "mul r0, t0, v0\n"
                             "lrp r0, t1.a, r1, r0\n";

// c0-c3 grWorldViewProjT, c4-c6 grWorldT, c7 trnShinyHeight, c8
// trnShinyStep, c9 grZhot, c10 trnShinyStrength, c11 grCamera, c12
// trnShinyScale, c13 trnConst0, c14 trnNScale.
std::string HandVertexText(bool bumped) {
    std::string s = "vs_1_1\n"
                    "dcl_position v0\n"
                    "dcl_normal v1\n"
                    "dp4 oPos.x, v0, c0\n"
                    "dp4 oPos.y, v0, c1\n"
                    "dp4 oPos.z, v0, c2\n"
                    "dp4 oPos.w, v0, c3\n"
                    "dp4 r0.x, v0, c4\n"
                    "dp4 r0.y, v0, c5\n"
                    "dp4 r0.z, v0, c6\n"
                    "dp3 r8.x, v1, c4\n"
                    "dp3 r8.y, v1, c5\n"
                    "dp3 r8.z, v1, c6\n";
    // t = clamp((p.z h + step.x) step.y, zhot.x, zhot.z); 1 - t² (t step.z + step.w) with zhot.z for 1.
    s += FadeAndEyeText({"r0.z", "c7", "c8.x", "c8.y", "c9.x", "c9.z", "c8.z", "c8.w", "c9.z", "c10", "c11", "r0"});
    if (!bumped) {
        s += "dp3 r3.w, r8, r8\n"
             "rsq r3.w, r3.w\n"
             "mul r3.xyz, r8, r3.w\n"
             "dp3 r4.x, r2, r3\n"
             "add r4.x, r4.x, r4.x\n"
             "mad oT0.xyz, r4.x, r3, -r2\n";
    } else {
        s += "mul oT0.xy, r0, c12\n";
        // T = normalize(N.x c13.y - N.z, N.y c13.x, N.z c13.y)
        s += BumpFrameText("r8", "mad r5.x, r3.x, c13.y, -r3.z\n", "mul r5.y, r3.y, c13.x\n",
                           "mul r5.z, r3.z, c13.y\n", "c14");
    }
    s += "mov oFog, c13.x\n";
    return s;
}

std::string ProgramText(uint32_t program) {
    switch (program) {
    case TRN_PROGRAM_P128:
        return P128_TEXT;
    case TRN_PROGRAM_P72:
        return P72_TEXT;
    case TRN_PROGRAM_P28:
        return SHINE_PIXEL_TEXT;
    case TRN_PROGRAM_P64:
        return BUMPED_PIXEL_TEXT;
    case TRN_PROGRAM_V496:
        return HandVertexText(false);
    default:
        return HandVertexText(true);
    }
}

std::vector<uint32_t> Assemble(const std::string &text) {
    std::string error;
    std::vector<uint32_t> tokens = DxAsm(text, &error);
    EXPECT_FALSE(tokens.empty()) << error << "\n" << text;
    return tokens;
}

std::vector<uint8_t> Bytes(const std::vector<uint32_t> &tokens) {
    DxSbOut out;
    out.Words(tokens);
    return out.bytes;
}

// ---------------------------------------------------------------------------
// Blocks.

DxSbProgram PixelProgram(const std::string &text) {
    DxSbProgram p;
    p.tokens = Assemble(text);
    return p;
}

DxSbProgram BlockVertexProgram(bool bumped) {
    DxSbProgram p;
    p.tokens = Assemble(BlockVertexText(bumped));
    auto add = [&](uint32_t reg, uint32_t count, const char *name) {
        p.constantWords.push_back(reg | count << 16);
        p.names.push_back(name);
    };
    add(VC_VIEW_PROJ, 4, "grViewProj");
    add(VC_VIEW, 3, "grView");
    add(VC_CAMERA, 1, "grCameraPosition");
    add(VC_HAZE_HEIGHT, 1, "grHazeHeight");
    add(VC_HAZE_PARAMS, 1, "grHazeParams");
    const ShineRegs g = BlockShineRegs(bumped);
    if (bumped) {
        add(g.nscale, 1, "trnNScale");
        add(g.height, 1, "trnShinyHeight");
        add(g.scale, 1, "trnShinyScale");
        add(g.strength, 1, "trnShinyStrength");
    } else {
        add(g.height, 1, "trnShinyHeight");
        add(g.strength, 1, "trnShinyStrength");
    }
    return p;
}

std::vector<uint32_t> RenderBlock(uint32_t src, uint32_t dest) {
    return {1u << D3DRS_SRCBLEND | 1u << D3DRS_DESTBLEND | 1u << D3DRS_ALPHABLENDENABLE, 0, src, dest, 1};
}

enum Second { SECOND_NONE, SECOND_GREY, SECOND_SHINE, SECOND_BUMPED };

// full: three atlas layers and the light map at coordinate sets 0 to 3;
// low: the colour texture and the light map both at set 0.
std::vector<uint8_t> BuildBlock(bool full, Second second, bool variant) {
    DxSbBlock block;
    const uint32_t firstLayers = full ? 4 : 2;
    for (uint32_t layer = 0; layer < firstLayers; ++layer) {
        const bool light = layer + 1 == firstLayers;
        block.samplers.push_back(
            DxSbSamplerFiltered(layer, light ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP, D3DTEXF_LINEAR));
    }
    block.programs.push_back(PixelProgram(full ? TileBlendText(variant) : ColourLightText(variant)));
    DxSbPass first;
    first.samplers.clear();
    for (uint32_t s = 0; s < firstLayers; ++s) {
        first.samplers.push_back(s);
        first.texGen.push_back(full ? s : 0);
        first.stageWords.push_back(NONE);
    }
    first.pixelProgram = 0;
    // Generated vertex program with the two-colour lighting: colour0 the
    // first directional light (the sun), colour1 the ambient and the rest;
    // halved for the second version.
    first.variant = 0x3 | (variant ? 0x10u : 0u);
    first.flags = 1;
    DxSbTechnique tech;
    tech.name = second == SECOND_SHINE || second == SECOND_BUMPED ? "high" : "medium";
    tech.psMin = 0x0101;
    tech.passes.push_back(first);

    uint32_t textures = firstLayers;
    if (second != SECOND_NONE) {
        DxSbPass pass;
        pass.flags = 1;
        if (second == SECOND_GREY) {
            block.programs.push_back(PixelProgram(GREY_TEXT));
            pass.renderBlock = RenderBlock(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            pass.pixelProgram = 1;
            pass.variant = 0;
        } else {
            const bool bumped = second == SECOND_BUMPED;
            // The shine textures follow the first pass's: the environment,
            // or the normal map and then the environment.
            const uint32_t env = firstLayers + (bumped ? 1 : 0);
            const uint32_t s0 = uint32_t(block.samplers.size());
            if (bumped)
                block.samplers.push_back(DxSbSamplerFiltered(firstLayers, D3DTADDRESS_WRAP, D3DTEXF_LINEAR));
            block.samplers.push_back(DxSbSamplerFiltered(env, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR));
            block.programs.push_back(PixelProgram(bumped ? BLOCK_BUMPED_TEXT : BLOCK_SHINE_TEXT));
            block.programs.push_back(BlockVertexProgram(bumped));
            pass.renderBlock = RenderBlock(D3DBLEND_ONE, D3DBLEND_ONE);
            pass.pixelProgram = 1;
            pass.vertexProgram = 2;
            if (bumped)
                pass.samplers = {s0, s0 + 1};
            else
                pass.samplers = {s0};
            const uint32_t coords = bumped ? 4 : 1;
            for (uint32_t c = 0; c < coords; ++c) {
                pass.texGen.push_back(c);
                pass.stageWords.push_back(NONE);
            }
            tech.psMin = 0x0200;
            tech.vsMin = 0x0101;
            textures = env + 1;
        }
        tech.passes.push_back(pass);
    }
    block.techniques.push_back(tech);

    GrTestMatFile file;
    file.texArrayRange = uint8_t(full ? 4 : 1);
    file.textureCount = uint8_t(textures);
    file.texTransformRange = 0;
    file.sortCode = 0;
    // 0x2: lit, so that the draw hands its lights to the generated vertex
    // program of the first pass.
    file.fileFlags = uint16_t(0x2 | (second == SECOND_GREY ? 0x10 : 0));
    for (uint32_t &m : file.masks)
        m = 0xF;
    // The environment, the last texture of a shine block, is a cube.
    if (second == SECOND_SHINE || second == SECOND_BUMPED)
        file.typeMask = uint16_t(1u << (textures - 1));
    // Where the device takes none of the programs: the tiles (or the
    // colour texture) lit by the vertex colour, without the light map or
    // the second pass. File flags 0xF2: modulated by the diffuse colour and
    // alpha, clamped in u and v; file op 6 blends by the texture's alpha.
    constexpr uint32_t FIXED_FLAGS = 0xF2;
    file.layers.clear();
    for (uint32_t layer = 0; layer + 1 < firstLayers; ++layer)
        file.layers.push_back({layer ? 6u : 0u, int32_t(full ? layer : 0), -1, FIXED_FLAGS, layer});
    const std::vector<uint8_t> chunk = DxSbWrite(block);
    file.deviceBlock.assign(chunk.begin() + 8, chunk.end());  // the writer adds the chunk header
    return file.Build();
}

}  // namespace

std::vector<uint8_t> TrnMatSourceBlock(uint32_t block, uint32_t variant) {
    const bool full = block < TRN_BLOCK_LOW_PLAIN;
    const bool v = variant != 0;
    switch (block) {
    case TRN_BLOCK_FULL_PLAIN:
    case TRN_BLOCK_LOW_PLAIN:
        return BuildBlock(full, SECOND_NONE, v);
    case TRN_BLOCK_FULL_GREY:
    case TRN_BLOCK_LOW_GREY:
        return BuildBlock(full, SECOND_GREY, v);
    case TRN_BLOCK_FULL_SHINE:
    case TRN_BLOCK_LOW_SHINE:
        return BuildBlock(full, SECOND_SHINE, false);
    default:
        return BuildBlock(full, SECOND_BUMPED, false);
    }
}

std::vector<uint8_t> TrnMatSourceProgram(uint32_t program) {
    return Bytes(Assemble(ProgramText(program)));
}

std::string TrnMatSourceProgramText(uint32_t program) {
    return ProgramText(program);
}

std::string TrnMatSourceCppBytes(const std::vector<uint8_t> &bytes) {
    std::string s;
    char buf[16];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buf, sizeof(buf), "%s0x%02x,", i % 16 ? " " : "    ", bytes[i]);
        s += buf;
        if (i % 16 == 15 || i + 1 == bytes.size())
            s += "\n";
    }
    return s;
}

namespace {

uint32_t WordAt(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The offsets where an embedded program begins or ends: a version token
// (pixel 0xFFFF, vertex 0xFFFE in the high half, version 1.0 to 3.0 in the
// low) to its end token.
std::vector<size_t> ProgramCuts(const std::vector<uint8_t> &b) {
    std::vector<size_t> cuts;
    for (size_t at = 0; at + 4 <= b.size(); at += 4) {
        const uint32_t word = WordAt(b, at);
        if (word >> 16 < 0xFFFEu || (word & 0xFFFFu) < 0x0100u || (word & 0xFFFFu) > 0x0300u)
            continue;
        size_t end = at;
        while (end + 4 <= b.size() && WordAt(b, end) != 0x0000FFFFu)
            end += 4;
        if (end + 4 > b.size())
            break;
        cuts.push_back(at);
        cuts.push_back(end + 4);
        at = end;
    }
    return cuts;
}

using Piece = std::vector<uint8_t>;

std::vector<Piece> Cut(const std::vector<uint8_t> &b) {
    std::vector<Piece> pieces;
    size_t from = 0;
    for (size_t cut : ProgramCuts(b)) {
        if (cut > from)
            pieces.emplace_back(b.begin() + long(from), b.begin() + long(cut));
        from = cut;
    }
    if (from < b.size())
        pieces.emplace_back(b.begin() + long(from), b.end());
    return pieces;
}

constexpr size_t PATCH_MAX_EDITS = 4;

// "{at, 0xbb}" for every byte where `to` differs from `from`.
std::string PatchEdits(const Piece &from, const Piece &to) {
    std::string s;
    char buf[32];
    for (size_t b = 0; b < to.size(); ++b) {
        if (from[b] == to[b])
            continue;
        std::snprintf(buf, sizeof(buf), "%s{%zu, 0x%02x}", s.empty() ? "" : ", ", b, to[b]);
        s += buf;
    }
    return s;
}

}  // namespace

std::string TrnMatSourceCppArrays(const std::vector<TrnMatSourceNamed> &blocks,
                                  const std::vector<TrnMatSourceNamed> &programs) {
    // Which blocks hold each piece; neighbours held by the same blocks are
    // one piece.
    std::vector<std::vector<Piece>> cut;
    std::map<Piece, std::vector<size_t>> users;
    for (size_t i = 0; i < blocks.size(); ++i) {
        cut.push_back(Cut(blocks[i].bytes));
        for (const Piece &p : cut.back()) {
            std::vector<size_t> &u = users[p];
            if (u.empty() || u.back() != i)
                u.push_back(i);
        }
    }
    for (std::vector<Piece> &pieces : cut) {
        std::vector<Piece> merged;
        std::vector<size_t> last;
        for (const Piece &p : pieces) {
            const std::vector<size_t> &u = users[p];
            if (!merged.empty() && u == last)
                merged.back().insert(merged.back().end(), p.begin(), p.end());
            else
                merged.push_back(p);
            last = u;
        }
        pieces = merged;
    }
    std::map<Piece, std::string> names;
    std::vector<std::pair<const Piece *, std::string>> held;  // the pieces written out as arrays
    std::list<Piece> tails;
    std::string arrays, joins;
    // Writes piece p under its name: as a held piece with a few bytes changed
    // (the second version of a block), as the beginning of a held piece and
    // its own rest (held the same way), or as an array of its own.
    std::function<void(const Piece &, const std::string &)> hold = [&](const Piece &p, const std::string &name) {
        const std::pair<const Piece *, std::string> *base = nullptr, *headOf = nullptr;
        size_t fewest = PATCH_MAX_EDITS + 1, head = 0;
        for (const auto &h : held) {
            const Piece &b = *h.first;
            if (b.size() == p.size()) {
                size_t edits = 0;
                for (size_t i = 0; i < b.size(); ++i)
                    edits += b[i] != p[i];
                if (edits < fewest) {
                    fewest = edits;
                    base = &h;
                }
            }
            size_t n = 0;
            while (n < b.size() && n < p.size() && b[n] == p[n])
                ++n;
            if (n > head) {
                head = n;
                headOf = &h;
            }
        }
        if (base) {
            arrays += "constexpr auto " + name + " = TrnMatPatch(" + base->second + ", {" +
                      PatchEdits(*base->first, p) + "});\n";
        } else if (head >= 96 && head < p.size()) {
            const std::string join = "constexpr auto " + name + " = TrnMatJoin(TrnMatHead<" + std::to_string(head) +
                                     ">(" + headOf->second + "), " + name + "_tail);\n";
            hold(tails.emplace_back(p.begin() + long(head), p.end()), name + "_tail");
            arrays += join;
        } else {
            arrays += "constexpr uint8_t " + name + "[] = {\n" + TrnMatSourceCppBytes(p) + "};\n";
            held.emplace_back(&p, name);
        }
    };
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::string parts;
        for (size_t k = 0; k < cut[i].size(); ++k) {
            auto [it, added] = names.emplace(cut[i][k], blocks[i].name + "_" + std::to_string(k));
            if (added)
                hold(it->first, it->second);
            parts += (k ? ", " : "") + it->second;
        }
        joins += "constexpr auto " + blocks[i].name + " = TrnMatJoin(" + parts + ");\n";
    }
    // A program that begins as an earlier one (by six lines or more) shares
    // that beginning, cut at a token, with it.
    std::map<size_t, std::pair<size_t, size_t>> heads;  // program: (owner of the head, bytes)
    for (size_t i = 0; i < programs.size(); ++i) {
        for (size_t k = 0; k < i && !heads.count(i); ++k) {
            if (heads.count(k))
                continue;
            const std::vector<uint8_t> &a = programs[i].bytes, &b = programs[k].bytes;
            size_t n = 0;
            while (n < a.size() && n < b.size() && a[n] == b[n])
                ++n;
            n -= n % 4;
            if (n >= 96 && n < a.size() && n < b.size())
                heads[k] = heads[i] = {k, n};
        }
    }
    for (size_t i = 0; i < programs.size(); ++i) {
        const TrnMatSourceNamed &p = programs[i];
        const auto head = heads.find(i);
        if (head == heads.end()) {
            arrays += "constexpr uint8_t " + p.name + "[] = {\n" + TrnMatSourceCppBytes(p.bytes) + "};\n";
            continue;
        }
        const auto [owner, n] = head->second;
        const std::string headName = programs[owner].name + "_head";
        if (owner == i)
            arrays += "constexpr uint8_t " + headName + "[] = {\n" +
                      TrnMatSourceCppBytes({p.bytes.begin(), p.bytes.begin() + long(n)}) + "};\n";
        arrays += "constexpr uint8_t " + p.name + "_tail[] = {\n" +
                  TrnMatSourceCppBytes({p.bytes.begin() + long(n), p.bytes.end()}) + "};\n";
        joins += "constexpr auto " + p.name + " = TrnMatJoin(" + headName + ", " + p.name + "_tail);\n";
    }
    return arrays + joins;
}
