#include "engine/gr/dx9/dx9shadergen.h"

#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/dx9/testsupport/dxasm.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace {

struct Generated {
    bool ok = false;
    std::vector<uint32_t> tokens, constants;
    DxBcProgram program;
};

Generated Generate(uint32_t key, uint32_t fvf, std::vector<uint32_t> words = {}, uint32_t palette = 0) {
    Generated g;
    g.ok = VsGenerate(&g.tokens, &g.constants, key, fvf, uint32_t(words.size()), words.data(), palette);
    if (g.ok) {
        std::string error;
        EXPECT_TRUE(DxBcParse(g.tokens.data(), g.tokens.size(), &g.program, &error)) << error;
    }
    return g;
}

std::vector<uint32_t> Asm(const std::string &text) {
    std::string error;
    std::vector<uint32_t> tokens = DxAsm(text, &error);
    EXPECT_TRUE(error.empty()) << error;
    return tokens;
}

// {id, first register | count << 16}
std::vector<uint32_t> Pairs(std::initializer_list<std::array<uint32_t, 3>> list) {
    std::vector<uint32_t> out;
    for (const auto &p : list) {
        out.push_back(p[0]);
        out.push_back(p[1] | p[2] << 16);
    }
    return out;
}

TEST(VsGenerate, ProgramsOfTheThreeReferenceKeysTokenForToken) {
    struct Case {
        uint32_t key, fvf;
        std::vector<uint32_t> tokens, constants;
    };
    const Case cases[] = {
        // No lights, no colour, no fog.
        {0x80, D3DFVF_XYZ,
         {0xFFFE0101, 0x1F, 0x80000000, 0x900F0000, 0x14, 0xC00F0000, 0x90E40000, 0xA0E40000, 0xFFFF},
         Pairs({{5, 0, 4}})},
        // Linear fog from the view depth.
        {0, D3DFVF_XYZ,
         Asm("vs_1_1; dcl_position v0; m4x4 oPos, v0, c0; dp4 r0.z, v0, c7; mad oFog, -r0.z, c4.z, c4.w"),
         Pairs({{5, 0, 4}, {52, 4, 1}, {4, 5, 3}})},
        // One directional light into oD0.
        {0x181, D3DFVF_XYZ | D3DFVF_NORMAL,
         Asm("vs_1_1; def c10, 0, 1, 0, 0; dcl_position v0; dcl_normal v2; m4x4 oPos, v0, c0; mov r0, c4;"
             "m3x3 r1.xyz, v2, c5; dp3 r1.w, r1, r1; rsq r1.w, r1.w; mul r1.xyz, r1, r1.w;"
             "dp3 r2.x, r1, -c8; max r2.x, r2.x, c10.x; mad r0, r2.x, c9, r0; mov oD0.xyz, r0;"
             "mov oD0.w, c10.y"),
         Pairs({{5, 0, 4}, {6, 4, 1}, {3, 5, 3}, {15, 8, 1}, {7, 9, 1}})},
    };
    for (const Case &c : cases) {
        Generated g = Generate(c.key, c.fvf);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.tokens, c.tokens) << std::hex << c.key;
        EXPECT_EQ(g.constants, c.constants) << std::hex << c.key;
    }
    // The def holds 0 and 1 as bit patterns.
    Generated g = Generate(0x181, D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_GE(g.tokens.size(), 7u);
    EXPECT_EQ(g.tokens[1], 81u);
    EXPECT_EQ(g.tokens[2], 0xA00F000Au);
    EXPECT_EQ(g.tokens[4], 0x3F800000u);
}

TEST(VsGenerate, SkinnedPositionGoesThroughTheBonePalette) {
    Generated g = Generate(0x80, D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR, {}, 14);
    ASSERT_TRUE(g.ok);
    // mul r0.x, v1.z, literal 768; mov a0.x, r0.x
    const std::vector<uint32_t> head = Asm("vs_1_1; mul r0.x, v1.z, c4.x; mov a0.x, r0.x");
    // version, def (6), two declarations (6), then the body.
    ASSERT_GT(g.tokens.size(), 13u + 7u);
    EXPECT_EQ(std::vector<uint32_t>(g.tokens.begin() + 13, g.tokens.begin() + 20),
              std::vector<uint32_t>(head.begin() + 1, head.end() - 1));
    EXPECT_EQ(g.constants, Pairs({{53, 53, 42}, {2, 0, 4}}));
    // The palette is read relative to a0.x.
    bool relative = false;
    for (const DxBcInstr &in : g.program.code)
        for (int k = 0; k < in.srcCount; ++k)
            relative |= in.src[k].relative && in.src[k].index == 53;
    EXPECT_TRUE(relative);
}

TEST(VsGenerate, LiteralsArePooledAndPlacedAfterTheNamedConstants) {
    // No literal: no def and the position only.
    Generated plain = Generate(0x80, D3DFVF_XYZ);
    EXPECT_TRUE(plain.program.defs.empty());
    // Word 0x400 on set 0 asks for 0.5 three times; one pool entry.
    Generated g = Generate(0x80, D3DFVF_XYZ | 1 << D3DFVF_TEXCOUNT_SHIFT, {0x400});
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.program.defs.size(), 1u);
    EXPECT_EQ(g.program.defs[0].index, 4u);
    EXPECT_EQ(g.program.defs[0].bits[0], 0x3F000000u);
    EXPECT_EQ(g.program.defs[0].bits[1], 0u);
}

// Runs a generated program with constants given by id.
struct VsRun {
    std::map<uint32_t, std::vector<DxBcVec>> byId;
    DxBcVertexIo io = {};
    DxBcVertexIo Go(const Generated &g) {
        std::vector<DxBcVec> file(256);
        for (size_t i = 0; i + 1 < g.constants.size(); i += 2) {
            const uint32_t reg = g.constants[i + 1] & 0xFFFF, count = g.constants[i + 1] >> 16;
            const auto &rows = byId[g.constants[i]];
            for (uint32_t k = 0; k < count && k < rows.size(); ++k)
                file[reg + k] = rows[k];
        }
        DxBcConstants c = {file.data(), 256, nullptr, 0, nullptr, 0};
        DxBcVertexIo out = io;
        DxBcRunVertex(g.program, c, &out);
        return out;
    }
};

const std::vector<DxBcVec> IDENTITY3 = {{{1, 0, 0, 0}}, {{0, 1, 0, 0}}, {{0, 0, 1, 0}}};
const std::vector<DxBcVec> IDENTITY4 = {{{1, 0, 0, 0}}, {{0, 1, 0, 0}}, {{0, 0, 1, 0}}, {{0, 0, 0, 1}}};

VsRun LightScene() {
    VsRun r;
    r.byId[3] = IDENTITY3;
    r.byId[4] = IDENTITY3;
    r.byId[1] = IDENTITY3;
    r.byId[5] = IDENTITY4;
    r.byId[6] = {{{0.1f, 0.2f, 0.3f, 0.0f}}};
    r.byId[15] = {{{0, 0, -1, 0}}};           // light travels toward -z
    r.byId[7] = {{{0.5f, 0.25f, 0.125f, 1}}};
    r.byId[16] = {{{-1, 0, 0, 0}}};
    r.byId[8] = {{{0.2f, 0.2f, 0.2f, 1}}};
    r.byId[31] = {{{0, 0, 4, 2}}};            // point light at z = 4, intensity 2
    r.byId[23] = {{{0.3f, 0.3f, 0.3f, 10}}};  // range 10
    r.byId[47] = {{{0, 0, 10, 1}}};
    r.io.input[0] = {{0, 0, 1, 1}};
    r.io.input[2] = {{0, 0, 1, 0}};
    return r;
}

TEST(VsGenerate, LightingMatchesItsDefinitionInTheInterpreter) {
    const uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
    struct Case {
        uint32_t key;
        float d0[4], d1[4];
        float normalZ = 1;
    };
    // Normal +z, directional light 0 travelling -z (N.L = 1), light 1 along
    // -x (N.L = 0); point light 3 units above: N.L 1, 1/d = 1/3, factor 2.
    const float pt = 2.0f / 3.0f * 0.3f;
    const Case cases[] = {
        {0x181, {0.6f, 0.45f, 0.425f, 1}, {1, 1, 1, 1}},
        {0x180, {0.1f, 0.2f, 0.3f, 1}, {1, 1, 1, 1}},
        {0x189, {0.6f + pt, 0.45f + pt, 0.425f + pt, 1}, {1, 1, 1, 1}},
        // Both outputs: light 0 into oD0 alone, ambient into oD1.
        {0x381, {0.5f, 0.25f, 0.125f, 1}, {0.1f, 0.2f, 0.3f, 1}},
        // Only dualLighting: light 0 is skipped, light 1 contributes 0.
        {0x282, {1, 1, 1, 1}, {0.1f, 0.2f, 0.3f, 1}},
        // Half colour.
        {0x1181, {0.3f, 0.225f, 0.2125f, 1}, {1, 1, 1, 1}},
        // Half Lambert with the normal at right angles: (0 * .5 + .5)^2.
        {0x981, {0.1f + 0.125f, 0.2f + 0.0625f, 0.3f + 0.03125f, 1}, {1, 1, 1, 1}, 0},
    };
    for (const Case &c : cases) {
        Generated g = Generate(c.key, fvf);
        ASSERT_TRUE(g.ok);
        VsRun r = LightScene();
        if (!c.normalZ)
            r.io.input[2] = {{1, 0, 0, 0}};
        const DxBcVertexIo out = r.Go(g);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(out.color[0].v[k], c.d0[k], 1e-5) << std::hex << c.key << " oD0." << k;
            EXPECT_NEAR(out.color[1].v[k], c.d1[k], 1e-5) << std::hex << c.key << " oD1." << k;
        }
    }
}

TEST(VsGenerate, PointLightAtItsRangeContributesNothing) {
    Generated g = Generate(0x188, D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_TRUE(g.ok);
    VsRun r = LightScene();
    r.byId[23] = {{{0.3f, 0.3f, 0.3f, 3}}};  // exactly the distance
    EXPECT_NEAR(r.Go(g).color[0].v[0], 0.1f, 1e-6);
    r.byId[23] = {{{0.3f, 0.3f, 0.3f, 3.001f}}};
    EXPECT_GT(r.Go(g).color[0].v[0], 0.2f);
}

TEST(VsGenerate, DiffuseColourPassesThroughWithoutLightConstants) {
    Generated g = Generate(0x3BF & ~0xC0u, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    ASSERT_TRUE(g.ok);
    for (size_t i = 0; i < g.constants.size(); i += 2)
        EXPECT_TRUE(g.constants[i] < 6 || g.constants[i] > 38) << g.constants[i];
    VsRun r = LightScene();
    r.io.input[5] = {{0.25f, 0.5f, 0.75f, 1}};
    const DxBcVertexIo out = r.Go(g);
    EXPECT_FLOAT_EQ(out.color[0].v[2], 0.75f);
    EXPECT_FLOAT_EQ(out.color[1].v[1], 0.5f);
}

TEST(VsGenerate, TextureCoordinateWordsInTheInterpreter) {
    const uint32_t fvf2 = D3DFVF_XYZ | D3DFVF_NORMAL | 2 << D3DFVF_TEXCOUNT_SHIFT;
    struct Case {
        const char *name;
        std::vector<uint32_t> words;
        int output;  // oT index, or 8 + n for oD n
        float expect[4];
        uint32_t mask = 3;
    };
    const float s = 1.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {"set 0", {0}, 0, {0.25f, 0.75f}},
        {"all four", {0x100}, 0, {0.25f, 0.75f, 0.5f, 1}, 0xF},
        {"three", {0x200}, 0, {0.25f, 0.75f, 0.5f}, 0x7},
        {"missing set", {2}, 0, {0, 0}},
        {"none then set 1", {0, TEXGEN_NONE, 1}, 2, {0.5f, 0.125f}},
        {"none writes zero", {0, TEXGEN_NONE, 1}, 1, {0, 0}},
        {"to colour", {0x20000, TEXGEN_NONE, 0}, 8, {0.625f, 0.875f, 0.75f, 1}, 0xF},
        {"after colour", {0x20000, TEXGEN_NONE, 0}, 1, {0.25f, 0.75f}},
        {"scale bias", {0x400}, 0, {0.625f, 0.125f}},
        {"matrix 2d", {0x8000}, 0, {0.25f + 1, 0.75f * 2}},
        {"eye world", {0x38}, 0, {-s, 0}},  // vertex (1,0,1), eye (0,0,2)
        {"normal world", {0x3B}, 0, {0, 0}},
        {"normal view", {0x2B}, 0, {0, 0}},
        {"unhandled", {0x08}, 0, {0, 0}},
        {"position world", {0x3C}, 0, {1, 0}},
        // Reflect the eye direction about the normal (0,0,1): (s, 0, s).
        {"reflect eye", {0x2038}, 0, {s, 0}},
        {"reflect bias", {0x2438}, 0, {0.5f + s / 2, 0.5f}},
        {"colour swizzle", {0x60400}, 8, {0.5f * 0 + 0.5f, 0.5f * 0.125f + 0.5f, 0.5f, 0.5f * 0.625f + 0.5f}, 0xF},
        // The depth source: (z / w, 1 / w) of the position.
        {"depth", {13, 0}, 0, {0.5f, 1.0f}},
        {"after depth", {13, 0}, 1, {0.25f, 0.75f}},
    };
    for (const Case &c : cases) {
        Generated g = Generate(0x80, fvf2, c.words);
        ASSERT_TRUE(g.ok) << c.name;
        VsRun r;
        r.byId[3] = IDENTITY3;
        r.byId[1] = IDENTITY3;
        r.byId[4] = IDENTITY3;
        r.byId[5] = {{{1, 0, 0, 0}}, {{0, 1, 0, 0}}, {{0, 0, 0.5f, 0}}, {{0, 0, 0, 1}}};
        r.byId[39] = {{{1, 0, 1, 0}}, {{0, 2, 0, 0}}, {{0, 0, 1, 0}}};
        r.byId[47] = {{{0, 0, 2, 1}}};
        r.io.input[0] = {{1, 0, 1, 1}};
        r.io.input[2] = {{0, 0, 1, 0}};
        r.io.input[7] = {{0.25f, 0.75f, 0.5f, 1}};
        r.io.input[8] = {{0.5f, 0.125f, 0.25f, 1}};
        const DxBcVertexIo out = r.Go(g);
        const DxBcVec &v = c.output >= 8 ? out.color[c.output - 8] : out.texCoord[c.output];
        for (int k = 0; k < 4; ++k) {
            if (c.mask >> k & 1) {
                EXPECT_NEAR(v.v[k], c.expect[k], 1e-5) << c.name << " component " << k;
            }
        }
    }
}

TEST(VsGenerate, TangentSpaceSourcesTurnIntoTheVertexFrame) {
    // The frame arrives packed in 0..1: tangent (0,1,0), bitangent (0,0,1),
    // normal (1,0,0). The vertex is at (1,0,1), the eye at (0,0,2) and the
    // light travels toward -z.
    const uint32_t fvf = D3DFVF_XYZ | D3DFVF_TANGENT_FRAME | 1 << D3DFVF_TEXCOUNT_SHIFT;
    const float k = 1.0f / std::sqrt(2.0f), len = std::sqrt(2.0f + std::sqrt(2.0f));
    struct Case {
        const char *name;
        uint32_t word;
        float expect[3];
    };
    const Case cases[] = {
        {"eye", 0x18, {0, -k, k}},  // the world eye direction (-k, 0, k), negated
        {"half angle", 0x19, {0, (1 + k) / len, -k / len}},
        {"light", 0x1A, {0, 1, 0}},
    };
    for (const Case &c : cases) {
        Generated g = Generate(0x80, fvf, {c.word});
        ASSERT_TRUE(g.ok) << c.name;
        VsRun r;
        r.byId[3] = IDENTITY3;
        r.byId[1] = IDENTITY3;
        r.byId[4] = IDENTITY3;
        r.byId[5] = IDENTITY4;
        r.byId[15] = {{{0, 0, -1, 0}}};
        r.byId[47] = {{{0, 0, 2, 1}}};
        r.io.input[0] = {{1, 0, 1, 1}};
        r.io.input[2] = {{1, 0.5f, 0.5f, 0}};
        r.io.input[3] = {{0.5f, 1, 0.5f, 0}};
        r.io.input[4] = {{0.5f, 0.5f, 1, 0}};
        const DxBcVertexIo out = r.Go(g);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out.texCoord[0].v[i], c.expect[i], 1e-5) << c.name << " component " << i;
    }
}

TEST(VsGenerate, LiteralsStayClearOfTheBonePalette) {
    // Seven directional and six point lights, six texture matrices and a
    // seventh with the eye direction: the named constants fill c0-c52, so
    // the literals would land on the first bone's rows at c53.
    const uint32_t fvf = D3DFVF_XYZB1 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_NORMAL | 1 << D3DFVF_TEXCOUNT_SHIFT;
    std::vector<uint32_t> words(6, 0x8000);
    words.push_back(0x8038);
    // (Too long for vs_1_1's 128 slots, so the device would refuse it; the
    // layout is checked on the tokens.)
    std::vector<uint32_t> tokens, constants;
    ASSERT_TRUE(VsGenerate(&tokens, &constants, 0x1B7, fvf, 7, words.data(), 20));
    EXPECT_EQ(constants[0], 53u);
    EXPECT_EQ(constants[1], 53u | 60u << 16);
    uint32_t defs = 0;
    for (size_t i = 1; i + 5 < tokens.size() && tokens[i] == 81; i += 6, ++defs)
        EXPECT_GE(tokens[i + 1] & 0x7FF, 53u + 60u);
    EXPECT_EQ(defs, 1u);
    // Every literal read names the def's register, and nothing else reads
    // at or past the palette's first register without a0.
    for (uint32_t t : tokens) {
        if ((t & 0xF0000000u) == 0xA0000000u && !(t & 0x2000) && (t & 0x7FF) >= 53) {
            EXPECT_EQ(t & 0x7FF, 113u) << std::hex << t;
        }
    }
}

TEST(VsGenerate, ReflectionInObjectSpaceTurnsAboutTheNormal) {
    // Position along x, normal along z: the object-space light vector
    // (0, 0, 1) reflects onto itself about the normal, not about v0.
    Generated g = Generate(0x80, D3DFVF_XYZ | D3DFVF_NORMAL, {0x200A});
    ASSERT_TRUE(g.ok);
    VsRun r;
    r.byId[3] = IDENTITY3;
    r.byId[5] = IDENTITY4;
    r.byId[15] = {{{0, 0, -1, 0}}};
    r.io.input[0] = {{1, 0, 0, 1}};
    r.io.input[2] = {{0, 0, 1, 0}};
    const DxBcVertexIo out = r.Go(g);
    EXPECT_NEAR(out.texCoord[0].v[0], 0, 1e-6);
    EXPECT_NEAR(out.texCoord[0].v[2], 1, 1e-6);
}

TEST(VsGenerate, KeysItCannotServeAreRefused) {
    const uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL | 1 << D3DFVF_TEXCOUNT_SHIFT;
    const struct {
        uint32_t key;
        std::vector<uint32_t> words;
        bool ok;
    } cases[] = {
        {0xC0, {}, false},              // fog mode 3
        {0x80, {13 | 0x100}, false},    // depth with extra bits, no plain 13
        {0x80, {13 | 0x100, 13}, true},  // the plain word keeps the position
        {0x80, {14}, false},
        {0x80, {0x2045}, false},        // reflection in space 4
        {0x80, {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000}, true},
    };
    for (const auto &c : cases) {
        std::vector<uint32_t> tokens{1, 2}, constants{3};
        EXPECT_EQ(VsGenerate(&tokens, &constants, c.key, fvf, uint32_t(c.words.size()), c.words.data(), 0), c.ok)
            << std::hex << c.key;
    }
    // Seven texture matrices with seven lights of each kind: more named
    // constants than fit below the palette.
    std::vector<uint32_t> tokens, constants;
    const std::vector<uint32_t> words(7, 0x8000);
    EXPECT_FALSE(VsGenerate(&tokens, &constants, 0x13F, fvf, 7, words.data(), 0));
}

}  // namespace

namespace {

bool UsesConstant(const Generated &g, uint32_t id) {
    for (size_t i = 0; i + 1 < g.constants.size(); i += 2)
        if (g.constants[i] == id)
            return true;
    return false;
}

TEST(VsGenerate, EightLightsOfATypeAreKeptInTheKey) {
    struct Case {
        uint32_t dir, point, dirOut, pointOut;
    } cases[] = {{0, 0, 0, 0}, {7, 1, 7, 1}, {8, 0, 8, 0}, {0, 8, 0, 8}, {8, 8, 8, 8}, {9, 12, 8, 8}};
    for (const Case &c : cases) {
        const uint32_t key = VsKeyFromLightCounts(c.dir, c.point);
        EXPECT_EQ(VsKeyDirLightCount(key), c.dirOut) << c.dir << "," << c.point;
        EXPECT_EQ(VsKeyPointLightCount(key), c.pointOut) << c.dir << "," << c.point;
        EXPECT_EQ(key & ~(VS_KEY_DIR_LIGHT_MASK | VS_KEY_POINT_LIGHT_MASK | VS_KEY_DIR_LIGHT_EIGHT |
                          VS_KEY_POINT_LIGHT_EIGHT),
                  0u);
    }
    // Eight directional lights light the vertex with all eight slots.
    const Generated g = Generate(VS_KEY_DIFFUSE | VsKeyFromLightCounts(8, 0) | VS_HAZE_NONE << VS_KEY_HAZE_SHIFT,
                                 D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_TRUE(g.ok);
    EXPECT_TRUE(UsesConstant(g, VS_CONST_LIGHT_DIR_DIFFUSE0 + 7));
    EXPECT_TRUE(UsesConstant(g, VS_CONST_LIGHT_DIR_DIR0 + 7));
}

}  // namespace
