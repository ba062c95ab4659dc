#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/testsupport/grtestgl.h"
#include "engine/gr/testsupport/grtestgldev.h"
#include "engine/model/mdlint.h"
#include "engine/model/testsupport/mdlpixtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// ---- the formulas, worked out here from texel and vertex colours

struct Rgba {
    float r, g, b, a;
};

Rgba FromArgb(uint32_t c) {
    return {float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float(c & 0xFF) / 255,
            float(c >> 24) / 255};
}

float Sat(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

Rgba Clamped(Rgba c) {
    return {Sat(c.r), Sat(c.g), Sat(c.b), Sat(c.a)};
}

// base x diffuse (x lift) + glow x saturate(2 a - 1), a the base's alpha.
Rgba GlowPair(Rgba base, Rgba glow, Rgba diffuse, float lift) {
    const float g = Sat(2 * base.a - 1);
    return {lift * base.r * diffuse.r + glow.r * g, lift * base.g * diffuse.g + glow.g * g,
            lift * base.b * diffuse.b + glow.b * g, 0};
}

// Texels by layer: 0 the glow, 1 the base, 2 the doubling layer.
Rgba Expected(int which, const Rgba layers[3], Rgba diffuse, Rgba constant) {
    const Rgba &glow = layers[0], &base = layers[1];
    const bool doubled = which == MODEL_MTL_BLOCK_OPAQUE_PAIR_1 || which == MODEL_MTL_BLOCK_BLENDED_PAIR_1 ||
                         which == MODEL_MTL_BLOCK_THREE_LAYER;
    Rgba c = GlowPair(base, glow, diffuse, doubled ? 2.0f : 1.0f);
    if (which == MODEL_MTL_BLOCK_THREE_LAYER)
        c = {2 * layers[2].r * c.r, 2 * layers[2].g * c.g, 2 * layers[2].b * c.b, 0};
    const bool opaque = which == MODEL_MTL_BLOCK_OPAQUE_PAIR_0 || which == MODEL_MTL_BLOCK_OPAQUE_PAIR_1;
    c.a = opaque ? 1.0f : Sat(2 * base.a) * constant.a;
    return Clamped(c);
}
constexpr int PROGRAM = -1;  // the built-in program: the blended pair, layers in order

uint32_t Word(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The program tokens a block carries (its one "SHDR" record).
std::vector<uint32_t> BlockTokens(const std::vector<uint8_t> &block) {
    const uint32_t tag = GrMatFileChunkId("SHDR");
    for (size_t at = 0; at + 16 <= block.size(); at += 4) {
        if (Word(&block[at]) != tag)
            continue;
        const uint32_t count = Word(&block[at + 8]);
        const size_t tokens = at + 12 + size_t(int32_t(Word(&block[at + 12])));
        std::vector<uint32_t> out(count);
        if (tokens + size_t(count) * 4 <= block.size())
            std::memcpy(out.data(), &block[tokens], size_t(count) * 4);
        return out;
    }
    return {};
}

std::vector<uint32_t> Tokens(const std::vector<uint8_t> &bytes) {
    std::vector<uint32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

struct Sampled {
    Rgba texels[3];
};

DxBcVec Sample(void *user, uint32_t sampler, const DxBcVec &) {
    const Rgba &t = static_cast<Sampled *>(user)->texels[sampler];
    return {{t.r, t.g, t.b, t.a}};
}

// Runs a program on the interpreter with the stages' texels.
Rgba RunProgram(const std::vector<uint32_t> &tokens, const Rgba stages[3], Rgba diffuse, Rgba constant) {
    DxBcProgram program;
    std::string error;
    EXPECT_TRUE(DxBcParse(tokens.data(), tokens.size(), &program, &error)) << error;
    Sampled sampled{{stages[0], stages[1], stages[2]}};
    DxBcVec constants[8] = {};
    constants[0] = {{constant.r, constant.g, constant.b, constant.a}};
    DxBcConstants file{constants, 8, nullptr, 0, nullptr, 0};
    DxBcPixelIo io = {};
    io.color[0] = {{diffuse.r, diffuse.g, diffuse.b, diffuse.a}};
    DxBcRunPixel(program, file, Sample, &sampled, &io);
    return Clamped({io.output.v[0], io.output.v[1], io.output.v[2], io.output.v[3]});
}

void ExpectNear(Rgba got, Rgba want, float tolerance, const std::string &what) {
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
    EXPECT_NEAR(got.a, want.a, tolerance) << what;
}

// Layer texels: a base with a strong glow mask, one with a weak mask (no
// glow, a faint alpha), and one at the middle (g = 0, alpha 1).
struct TexelCase {
    const char *name;
    uint32_t layers[3];
    uint32_t diffuse;
    uint32_t constant;
};
const TexelCase s_texelCases[] = {
    {"strong glow", {0xFF2060A0, 0xE0604020, 0xFF906030}, 0xFF808080, 0xFFFFFFFF},
    {"faint", {0xFFFF8000, 0x30406080, 0xFF808080}, 0xFFC0A080, 0x80FFFFFF},
    {"half", {0xFF00FF00, 0x80803040, 0xFF4080C0}, 0xFF606060, 0xC0FFFFFF},
};

// The program is pixel shader 1.1 tokens the device layer accepts, with the
// twelve constants in order, and computes the glow pair of its layers.
TEST(MdlMtlData, ProgramTokensComputeTheGlowPair) {
    const std::vector<uint8_t> &bytes = ModelMtlProgramData();
    ASSERT_EQ(bytes.size() % 4, 0u);
    const std::vector<uint32_t> tokens = Tokens(bytes);
    DxBcProgram program;
    std::string error;
    ASSERT_TRUE(DxBcParse(tokens.data(), tokens.size(), &program, &error)) << error;
    EXPECT_EQ(program.version, 0xFFFF0101u);
    EXPECT_EQ(program.samplersUsed, 0x3u);
    EXPECT_FALSE(DxBcToGlsl(program).empty());
    const char *const names[12] = {"grConstColor", "mdlGlowExtrude", "grCamera",     "mdlGlowAnim",
                                   "mdlGlowColor", "grZhot",         "grViewProjT0", "grViewProjT1",
                                   "grViewProjT2", "grViewProjT3",   "grOne",        "grHalf"};
    for (int i = 0; i < 12; ++i)
        EXPECT_STREQ(MODEL_MTL_PROGRAM_CONSTANTS[i], names[i]);
    for (const TexelCase &c : s_texelCases) {
        const Rgba layers[3] = {FromArgb(c.layers[0]), FromArgb(c.layers[1]), FromArgb(c.layers[2])};
        const Rgba want = Expected(MODEL_MTL_BLOCK_BLENDED_PAIR_0, layers, FromArgb(c.diffuse), FromArgb(c.constant));
        ExpectNear(RunProgram(tokens, layers, FromArgb(c.diffuse), FromArgb(c.constant)), want, 1e-5f, c.name);
    }
}

// Each block is a material image of the core's format whose program, fed the
// stages' texels (stage 0 layer 1, stage 1 layer 0, stage 2 layer 2),
// computes the block's formula.
TEST(MdlMtlData, BlocksAreMaterialImagesWithTheirFormulas) {
    for (int b = 0; b < int(MODEL_MTL_BLOCK_COUNT); ++b) {
        const std::vector<uint8_t> &data = ModelMtlBlockData(ModelMtlBlock(b));
        ASSERT_GE(data.size(), 16u);
        EXPECT_EQ(Word(&data[0]), GR_MATFILE_MAGIC);
        EXPECT_EQ(Word(&data[4]), GR_MATFILE_VERSION);
        EXPECT_TRUE(GrMatFileChunksValid(data.data(), data.size()));
        uint32_t bytes = 0;
        const uint8_t *params = GrMatFileFindChunk(data.data(), data.size(), GR_MATFILE_CHUNK_GRMT, &bytes);
        ASSERT_NE(params, nullptr);
        EXPECT_EQ(params[9], b == MODEL_MTL_BLOCK_THREE_LAYER ? 3 : 2) << "texture count of block " << b;
        EXPECT_NE(GrMatFileFindChunk(data.data(), data.size(), GR_MATFILE_CHUNK_DX9S, &bytes), nullptr);
        const std::string text(data.begin(), data.end());
        for (const char *tag : {"SHDR", "TECH", "PASS", "high"})
            EXPECT_NE(text.find(tag), std::string::npos) << tag << " in block " << b;
        const std::vector<uint32_t> tokens = BlockTokens(data);
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(tokens[0], 0xFFFF0101u);
        for (const TexelCase &c : s_texelCases) {
            const Rgba layers[3] = {FromArgb(c.layers[0]), FromArgb(c.layers[1]), FromArgb(c.layers[2])};
            const Rgba stages[3] = {layers[1], layers[0], layers[2]};
            const Rgba want = Expected(b, layers, FromArgb(c.diffuse), FromArgb(c.constant));
            ExpectNear(RunProgram(tokens, stages, FromArgb(c.diffuse), FromArgb(c.constant)), want, 1e-5f,
                       std::string(c.name) + " in block " + std::to_string(b));
        }
    }
    // Variants 0 and 1 of a pair differ only in the doubling of the lit term.
    EXPECT_EQ(ModelMtlBlockData(MODEL_MTL_BLOCK_OPAQUE_PAIR_0).size(),
              ModelMtlBlockData(MODEL_MTL_BLOCK_OPAQUE_PAIR_1).size());
    EXPECT_EQ(ModelMtlBlockData(MODEL_MTL_BLOCK_BLENDED_PAIR_0).size(),
              ModelMtlBlockData(MODEL_MTL_BLOCK_BLENDED_PAIR_1).size());
}

// ---- on llvmpipe, through the graphics core and the device layer

class MdlMtlDataPixelTest : public ::testing::Test {
protected:
    static constexpr uint32_t W = 16, H = 16;
    void SetUp() override {
        m_device = GrTestGlDeviceCreate(W, H, true);
        if (!m_device)
            GR_TEST_NO_GL("no OpenGL here");
        GrTestGlPixelView(W, H, 100);
    }
    void TearDown() override {
        for (HGrMaterial m : m_materials)
            if (m)
                GrMaterialClose(m);
        GrTestGlDeviceDestroy(m_device);
    }
    // One quad over the whole view in the vertex colour, drawn with the
    // material over the background; the middle pixel.
    uint32_t Draw(HGrMaterial material, uint32_t diffuse, uint32_t modelColor, uint32_t background) {
        HandleRec *geometry = nullptr;
        HGrModel model = MdlTestViewQuad(W, H, GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1), diffuse, material,
                                         modelColor, &geometry);
        const std::vector<uint32_t> pixels =
            GrTestGlFrame(m_device, W, H, background, [&] { GrDeviceRenderModels(m_device, 1, &model, 0); });
        HandleClose(HandleToRec(model));
        HandleClose(geometry);
        return pixels[(H / 2) * W + W / 2];
    }
    HGrDevice m_device = nullptr;
    std::vector<HGrMaterial> m_materials;
};

// The expected pixel: the formula's colour blended over the background by
// its alpha (opaque blocks replace it).
void ExpectPixel(uint32_t got, Rgba colour, uint32_t background, const std::string &what) {
    const Rgba bg = FromArgb(background);
    const float a = colour.a;
    const float want[3] = {colour.r * a + bg.r * (1 - a), colour.g * a + bg.g * (1 - a),
                           colour.b * a + bg.b * (1 - a)};
    const Rgba px = FromArgb(got);
    const float have[3] = {px.r, px.g, px.b};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(have[i] * 255, want[i] * 255, 2.5f) << what << " channel " << i << " pixel " << std::hex << got;
}

// The device layer takes the blocks (and the program in a block of its own)
// and draws each formula's colours from the layers' textures, the vertex
// colour and the model colour.
TEST_F(MdlMtlDataPixelTest, DeviceDrawsTheBlocksAndTheProgram) {
    const uint32_t background = 0xFF204080;
    const uint32_t constantReg = GrMatConstRegister("grConstColor");
    for (int b = PROGRAM; b < int(MODEL_MTL_BLOCK_COUNT); ++b) {
        for (const TexelCase &c : s_texelCases) {
            const std::string what = std::string(c.name) + (b == PROGRAM ? " program" : " block " + std::to_string(b));
            HGrTexture textures[3];
            Rgba layers[3];
            for (int l = 0; l < 3; ++l) {
                textures[l] = GrTextureCreateSolid(&c.layers[l]);
                layers[l] = FromArgb(c.layers[l]);
            }
            const std::vector<uint8_t> &data = b == PROGRAM ? ModelMtlProgramBlockData() : ModelMtlBlockData(ModelMtlBlock(b));
            const uint32_t count = b == MODEL_MTL_BLOCK_THREE_LAYER ? 3 : 2;
            HGrMaterial material =
                GrMaterialCreateFromData(uint32_t(data.size()), data.data(), count, textures, 0, nullptr, 0);
            ASSERT_NE(material, nullptr) << what;
            EXPECT_TRUE(GrDeviceValidateMaterial(m_device, material)) << what;
            const Rgba constant = FromArgb(c.constant);
            const float value[4] = {constant.r, constant.g, constant.b, constant.a};
            GrDeviceSetShaderConstant(m_device, constantReg, value);
            const uint32_t pixel = Draw(material, c.diffuse, b == PROGRAM ? 0xFFFFFFFF : c.constant, background);
            const int formula = b == PROGRAM ? int(MODEL_MTL_BLOCK_BLENDED_PAIR_0) : b;
            ExpectPixel(pixel, Expected(formula, layers, FromArgb(c.diffuse), constant), background, what);
            // Closed at once, as a model's material sets close theirs: the
            // next material takes the same shader id.
            GrMaterialClose(material);
            for (HGrTexture t : textures)
                GrTextureClose(t);
        }
    }
}

// The choice on the device itself: it draws pixel programs but has no
// program objects, so two layers take a pair block and three layers whose
// third operation is 14 the three-layer block with variant 1; each draws its
// formula. The fixed-function forms are accepted too.
TEST_F(MdlMtlDataPixelTest, DeviceTakesTheFormsChosenForIt) {
    const uint32_t caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
    ASSERT_TRUE(caps & 0x8000) << std::hex << caps;
    ASSERT_FALSE(caps & 0x200) << std::hex << caps;
    const TexelCase &c = s_texelCases[0];
    const uint32_t background = 0xFF000000;
    HGrTexture textures[3];
    Rgba layers[3];
    for (int l = 0; l < 3; ++l) {
        textures[l] = GrTextureCreateSolid(&c.layers[l]);
        layers[l] = FromArgb(c.layers[l]);
    }
    auto list = [&](uint32_t count, std::initializer_list<uint32_t> ops) {
        ModelMtlLayers l;
        for (uint32_t op : ops) {
            l.textures[l.count] = textures[l.count % 3];
            l.texOps[l.count] = op;
            l.flags[l.count] = 0x22;
            l.count += 1;
        }
        EXPECT_EQ(l.count, count);
        return l;
    };
    struct Case {
        uint32_t variant;
        ModelMtlLayers layers;
        int formula;
    } cases[] = {
        {0, list(2, {0, 13}), MODEL_MTL_BLOCK_OPAQUE_PAIR_0},
        {1, list(2, {0, 13}), MODEL_MTL_BLOCK_OPAQUE_PAIR_1},
        {1, list(3, {0, 13, 14}), MODEL_MTL_BLOCK_THREE_LAYER},
    };
    for (const Case &k : cases) {
        ModelSetMaterialVariant(k.variant);
        HGrMaterial material = ModelMtlCreateProgram(k.layers, 0, 2, nullptr, false);
        ASSERT_NE(material, nullptr) << k.formula;
        const uint32_t pixel = Draw(material, c.diffuse, 0xFFFFFFFF, background);
        GrMaterialClose(material);
        ExpectPixel(pixel, Expected(k.formula, layers, FromArgb(c.diffuse), FromArgb(0xFFFFFFFF)), background,
                    "chosen block " + std::to_string(k.formula));
    }
    // Fixed-function forms: the passes for two, three and four layers, the
    // translucent pass and the translucent pair.
    const ModelMtlLayers fixed[] = {list(2, {0, 13}), list(3, {0, 13, 14}), list(4, {0, 13, 3, 7})};
    for (const ModelMtlLayers &l : fixed) {
        for (uint32_t variant : {0u, 1u}) {
            ModelSetMaterialVariant(variant);
            HGrMaterial material = ModelMtlCreateMultiPass(l, 0, 2, nullptr, false);
            EXPECT_NE(material, nullptr) << l.count << " layers, variant " << variant;
            m_materials.push_back(material);
        }
    }
    HGrMaterial translucent = ModelMtlCreateTranslucentPass(list(2, {7, 13}), 0, 0);
    EXPECT_NE(translucent, nullptr);
    m_materials.push_back(translucent);
    HGrMaterial pair = ModelMtlCreateTranslucentPair(list(2, {0, 5}), 0, 0);
    EXPECT_NE(pair, nullptr);
    m_materials.push_back(pair);
    ModelSetMaterialVariant(0);
    for (HGrTexture t : textures)
        GrTextureClose(t);
}

}  // namespace
