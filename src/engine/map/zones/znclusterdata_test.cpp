// The clusters' programs are stored as tokens; their assembly text here must
// give exactly those tokens, so the text documents what the bytes compute.
#include "engine/map/zones/znclusterdata.h"

#include "engine/gr/dx9/testsupport/dxasm.h"
#include "engine/gr/grmatfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Registers c0..c16 hold the 17 constants in list order.
const char *const PIXEL_SOURCE = R"(
ps_1_1
tex t0                      // light map; its alpha is the shadow
tex t1                      // atlas
mul r0, t1, c0              // colour = atlas x grConstColor
mul r1.rgb, r0, c1          // shadowed = colour x lightAmbient
mul r0.rgb, r0, c2          // lit = colour x lightDiffusePlusAmbient
lrp r0.rgb, t0.a, r1, r0    // a x shadowed + (1 - a) x lit
)";

// The sine comes from a cosine shifted by a quarter turn, so one even series in a^2 is enough. For
// s = pi/2 the scaled value is 1/4 + 1/4 = 0.5, which maps to a = 0 and cos 0 = 1 = sin(pi/2). The
// fraction step keeps a within one turn, however large the sprite's position or phase.
const char *const VERTEX_SOURCE = R"(
vs_1_1
dcl_position v0
dcl_texcoord0 v7            // atlas coordinates
dcl_texcoord1 v8            // y: sway weight
dcl_texcoord2 v9            // the sprite's x and y: its phase
mad r0.xy, c3.y, v9, c3.w   // s = rate x v9 + phase
mad r0.xy, r0, c4.x, c4.y   // s / 2pi + 1/4
frc r0.xy, r0
mad r0.xy, r0, c5.x, c5.y   // a in -pi..pi
mul r1.xy, r0, r0           // a^2
mad r2.xy, r1, c6.x, c6.y   // cosine series, innermost first
mad r2.xy, r1, r2, c6.z
mad r2.xy, r1, r2, c6.w
mad r2.xy, r1, r2, c5.w
mad r2.xy, r1, r2, c5.z     // c = cos a = sin s
mul r3.xy, r2, c3.x         // amplitude x c
mov r3.z, c7.x              // grZhot.x
mad r4.xyz, r3, v8.y, v0    // weighted offset added to the position
mov r4.w, c7.z              // grZhot.z
dp4 oPos.x, r4, c8          // grViewProjT0..3
dp4 oPos.y, r4, c9
dp4 oPos.z, r4, c10
dp4 oPos.w, r4, c11
dp4 r5.x, v0, c12           // grWorldViewT0..2 of the unmoved position
dp4 r5.y, v0, c13
dp4 r5.z, v0, c14
mov r5.w, c5.z              // 1
dp4 oT0.x, r5, c15          // grTexTrans0T0..1: the light map
dp4 oT0.y, r5, c16
mov oT1, v7                 // the atlas
)";

// An assembly error is recorded without stopping the test, so callers must still check the token
// count before they use the result.
std::vector<uint32_t> Assemble(const char *text) {
    std::string error;
    std::vector<uint32_t> tokens = DxAsm(text, &error);
    EXPECT_TRUE(error.empty()) << error;
    return tokens;
}

// Prints the tokens six to a row in the notation of the stored arrays, so a mismatch can be
// compared with them directly.
std::string Dump(const std::vector<uint32_t> &tokens) {
    std::string s;
    char buf[16];
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::snprintf(buf, sizeof buf, "0x%08X,%s", tokens[i], i % 6 == 5 ? "\n" : " ");
        s += buf;
    }
    return s;
}

TEST(ZoneClusterData, PixelProgramIsItsSource) {
    const std::vector<uint32_t> tokens = Assemble(PIXEL_SOURCE);
    // The sizes must agree before memcmp, which reads that many bytes from both arrays. The pixel
    // program has 23 tokens, end token included, so 92 bytes.
    ASSERT_EQ(ZONE_CLUSTER_PIXEL_PROGRAM_BYTES, tokens.size() * 4) << Dump(tokens);
    EXPECT_EQ(std::memcmp(ZONE_CLUSTER_PIXEL_PROGRAM, tokens.data(), tokens.size() * 4), 0) << Dump(tokens);
}

TEST(ZoneClusterData, VertexProgramIsItsSourceEndedByTheHazeInstruction) {
    std::vector<uint32_t> tokens = Assemble(VERTEX_SOURCE);
    ASSERT_FALSE(tokens.empty());
    // The stored program runs on into the haze instruction, so the assembler's end token has no
    // counterpart there.
    tokens.pop_back();  // the end token
    const uint32_t words = ZONE_CLUSTER_VERTEX_PROGRAM_BYTES / 4;
    // The 3 are the haze token and its two operand words, which the assembly text leaves out.
    ASSERT_EQ(words, tokens.size() + 3) << Dump(tokens);
    EXPECT_EQ(std::memcmp(ZONE_CLUSTER_VERTEX_PROGRAM, tokens.data(), tokens.size() * 4), 0) << Dump(tokens);
    EXPECT_EQ(ZONE_CLUSTER_VERTEX_PROGRAM[tokens.size()], ZONE_CLUSTER_HAZE_TOKEN);
}

TEST(ZoneClusterData, MaterialBlocksAreVersion4WithTheirChunks) {
    for (bool alpha : {false, true})
        for (bool variant : {false, true}) {
            uint32_t bytes = 0;
            const uint8_t *data = ZoneClusterMaterialData(alpha, variant, &bytes);
            ASSERT_NE(data, nullptr);
            // Two header words and the first chunk's id and size already take 16 bytes; the check
            // also covers the word reads below.
            ASSERT_GT(bytes, 16u);
            EXPECT_EQ(GrMatFileWord(data, 0), GR_MATFILE_MAGIC);
            EXPECT_EQ(GrMatFileWord(data, 1), GR_MATFILE_VERSION);
            EXPECT_TRUE(GrMatFileChunksValid(data, bytes));
            uint32_t chunk = 0;
            EXPECT_NE(GrMatFileFindChunk(data, bytes, GR_MATFILE_CHUNK_GRMT, &chunk), nullptr);
            // This chunk comes from DxSbWrite's output, which BuildBlock appends after the GRMT
            // chunk.
            EXPECT_NE(GrMatFileFindChunk(data, bytes, GR_MATFILE_CHUNK_DX9S, &chunk), nullptr);
        }
    uint32_t a = 0, b = 0;
    const uint8_t *plain = ZoneClusterMaterialData(false, false, &a);
    const uint8_t *alpha = ZoneClusterMaterialData(true, false, &b);
    // The blocks differ in their alpha reference, 1 against 0x60, which need not change the
    // length. Contents are compared only when the lengths match, so memcmp stays inside both.
    EXPECT_TRUE(a != b || std::memcmp(plain, alpha, a) != 0);
}

}  // namespace
