/*
 * Checks how stage records become Direct3D 9 states, first against a recording device and then by
 * reading pixels back through the OpenGL back-end. Tests that bring their own passes put them in
 * s_core, and GetPass, hooked into s_table by the fixture, hands them out when DxShaderFind
 * compiles an id for the first time. ApplyPass then sends the states, which the tests look up in
 * the recorded log and values. A compiled shader stays in the context's table under its id, so
 * s_core has to be filled before the first lookup, and a new set of passes needs a fresh id.
 */
#include "engine/gr/dx9/dx9state.h"

#include "engine/gr/dx9/gl/dxgl.h"
#include "engine/gr/dx9/testsupport/dxtestcore.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/testsupport/grtestgl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t NONE = -1;
constexpr int32_t NO_ARRAY = 0x7FFFFFFF;

// The graphics core as the compiler sees it: fixed passes, or layers planned
// with the limit the compiler asks for.
struct StandInCore {
    // Handed out as they stand, without regard to the stage limit. Left empty together with ops,
    // they make GetPass fail at pass 0.
    std::vector<std::vector<DdiStageDef>> passes;
    std::vector<uint32_t> ops, flags;  // planned when not empty
    uint32_t shaderFlags = 0x4;
    // One entry per callback, taken before GetPass overwrites the count, so the first entry is the
    // limit the compiler started with.
    std::vector<uint32_t> limitsAsked;
};
StandInCore s_core;

// stageCount works both ways: on entry stageCount[pass] holds the limit, on return the number of
// records written, terminator included. A false result means the pass cannot be produced.
bool GetPass(uint32_t, uint32_t pass, uint32_t *stageCount, DdiStageDef *stages, uint32_t *shaderFlags,
             uint32_t *isLast) {
    *shaderFlags = s_core.shaderFlags;
    s_core.limitsAsked.push_back(stageCount[pass]);
    if (!s_core.ops.empty()) {
        uint32_t done = 0;
        if (!GrStagePlan(uint32_t(s_core.ops.size()), s_core.ops.data(), s_core.flags.data(), pass, stageCount,
                         stages, &done))
            return false;
        for (uint32_t s = 0; s < stageCount[pass]; ++s) {
            DdiStageDef &d = stages[s];
            const bool end = d.alphaOp == GR_TEXOPS;
            d.args = end ? 0 : 0x3;
            d.texArray = d.layer >= 0 ? 0 : NO_ARRAY;
            d.texTransform = NONE;
            d.secondProgram = NONE;
        }
        *isLast = done;
        return true;
    }
    // A default StandInCore has no passes, so even pass 0 ends here; the unusable shader test
    // depends on that.
    if (pass >= s_core.passes.size())
        return false;
    const std::vector<DdiStageDef> &p = s_core.passes[pass];
    std::copy(p.begin(), p.end(), stages);
    stageCount[pass] = uint32_t(p.size());
    *isLast = pass + 1 == s_core.passes.size();
    return true;
}

// A layer of NONE makes a stage without a texture, and its texArray then becomes NO_ARRAY to
// match.
DdiStageDef Stage(uint32_t args, uint32_t colorOp, uint32_t alphaOp, int32_t layer, uint32_t texFlags = 0) {
    return DdiStageDef{args, colorOp, alphaOp, texFlags, layer, layer >= 0 ? 0 : NO_ARRAY, NONE, NONE, NONE};
}
// The terminator carries the frame blend where other records have their colour operation: End(7)
// is a record with colorOp 7 and alphaOp 24.
DdiStageDef End(uint32_t blend, uint32_t texFlags = 0) {
    return DdiStageDef{0, blend, 24, texFlags, NONE, NO_ARRAY, NONE, NONE, NONE};
}

class DxStageTest : public DxTest {
protected:
    // Resetting s_core keeps passes and asked limits of an earlier test out of this one. The
    // callback is hooked in again each time, which also undoes the swap made by the core material
    // test.
    void SetUp() override {
        DxTest::SetUp();
        s_core = StandInCore{};
        s_table.shaderGetPass = GetPass;
    }
    // Shaders go before the base class takes the context down. The pointer is null when Create
    // never succeeded or the test already released everything itself.
    void TearDown() override {
        if (m_context)
            DxShaderReleaseAll(m_context);
        DxTest::TearDown();
    }
    // The stage count has to be overridden before the first DxShaderFind, since it bounds how
    // shaders are split into passes. The state reset writes the defaults to the device, and
    // clearing the log afterwards leaves only the calls a test causes. A failed assertion here
    // returns from this helper, not from the calling test.
    void Create(uint32_t stages = 8) {
        ASSERT_EQ(CreateLive(0), DDI_OK);
        m_context = DxGetContext(0);
        m_context->adapter.textureStages = stages;
        DxStateResetDevice(m_context);
        DxRecClearLog();
    }
    // Applies pass 0 of a shader and answers the render states it left.
    uint32_t RenderState(uint32_t state) { return DxRecGetRenderState(state); }
    DxContext *m_context = nullptr;
};

// All cases run on one device, so each starts from the states the previous one left. Each lists
// just the states of interest: shader flags 0, 0x4 and 0x8 give no culling, CCW and CW, and stage
// flag 0x40000 goes with an alpha reference of 0x3F.
TEST_F(DxStageTest, TerminatorBlendStates) {
    Create();
    struct Case {
        uint32_t blend, shaderFlags, stageFlags;
        std::vector<std::pair<uint32_t, uint32_t>> states;
    } cases[] = {
        {7, 0, 0,
         {{D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}, {D3DRS_ALPHABLENDENABLE, 1},
          {D3DRS_ALPHATESTENABLE, 1}, {D3DRS_ALPHAREF, 1}, {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
          {D3DRS_CULLMODE, D3DCULL_NONE}}},
        {7, 0x4, 0, {{D3DRS_CULLMODE, D3DCULL_CCW}}},
        {2, 0x8, 0, {{D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL}, {D3DRS_ALPHAREF, 0x7F}, {D3DRS_CULLMODE, D3DCULL_CW}}},
        {2, 0x4, 0x40000, {{D3DRS_ALPHAREF, 0x3F}}},
        {5, 0x4, 0, {{D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}, {D3DRS_ALPHAREF, 0}, {D3DRS_DESTBLEND, D3DBLEND_SRCALPHA}}},
        {0, 0x4 | 0x800000, 0, {{D3DRS_ALPHABLENDENABLE, 0}, {D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT}}},
        {0, 0x4 | 0x2000000, 0, {{D3DRS_STENCILFUNC, D3DCMP_EQUAL}, {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP}}},
    };
    uint32_t id = 1;
    for (const Case &c : cases) {
        s_core = StandInCore{};
        s_core.shaderFlags = c.shaderFlags;
        s_core.passes = {{Stage(0x1, 0, 16, 0, c.stageFlags), End(c.blend)}};
        DxShader *shader = DxShaderFind(m_context, id);
        ASSERT_EQ(shader->PassCount(), 1u);
        DxPassOutputs out{};
        EXPECT_EQ(shader->ApplyPass(0, &out), 1);
        EXPECT_EQ(out.samplerCount, 1u);
        // The only drawing stage names layer 0, so sampler 0 must ask for that layer; the
        // terminator takes no sampler.
        EXPECT_EQ(out.samplerLayers[0], 0u);
        for (const auto &st : c.states)
            EXPECT_EQ(RenderState(st.first), st.second) << "blend " << c.blend << " state " << st.first;
        id += 1;
    }
}

TEST_F(DxStageTest, SecondIdenticalDrawSendsNoState) {
    Create();
    s_core.passes = {{Stage(0x401, 13, 16, 0, 0x80 | 0x4000), Stage(0x1, 3, 16, 1), End(7)}};
    DxShader *shader = DxShaderFind(m_context, 3);
    DxPassOutputs out{};
    shader->ApplyPass(0, &out);
    // Log lines read stage or sampler, state, value. Here colour argument 2 (state 3) of stage 0
    // becomes diffuse (0).
    EXPECT_NE(DxRecFind("SetTextureStageState 0 3 0"), -1);  // by diffuse (modulate is stage 0's default)
    EXPECT_NE(DxRecFind("SetSamplerState 0 1 3"), -1);       // clamped u
    EXPECT_NE(DxRecFind("SetTextureStageState 1 1 7"), -1);  // add
    DxRecClearLog();
    shader->ApplyPass(0, &out);
    // Searching for "State" catches render, sampler and stage calls alike, while other device
    // calls may still be repeated.
    for (const std::string &line : DxRecGetLog())
        EXPECT_EQ(line.find("State"), std::string::npos) << line;
    // Another shader that differs in one stage sends that difference only.
    s_core.passes = {{Stage(0x401, 13, 16, 0, 0x80 | 0x4000), Stage(0x1, 13, 16, 1), End(7)}};
    // Id 4 is new, so the changed passes are compiled while the device still holds the states of
    // shader 3.
    DxShaderFind(m_context, 4)->ApplyPass(0, &out);
    std::vector<std::string> sent;
    for (const std::string &line : DxRecGetLog())
        if (line.find("State") != std::string::npos)
            sent.push_back(line);
    // Stage 1's colour operation (state 1) goes from add (7) to modulate (4). The other values
    // equal the tracked ones and are skipped.
    EXPECT_EQ(sent, std::vector<std::string>{"SetTextureStageState 1 1 4"});
}

TEST_F(DxStageTest, PassesTheDeviceCannotDoArePlannedAgain) {
    // Layer 1 takes op 4, which only a frame blend can do: the compiler asks
    // again with one stage fewer until op 4 ends a pass of its own.
    Create(3);
    s_core.ops = {0, 4};
    s_core.flags = {0, 0};
    DxShader *shader = DxShaderFind(m_context, 5);
    ASSERT_EQ(shader->PassCount(), 2u);
    // The first request carries the full stage count given to Create; smaller limits may follow
    // it.
    EXPECT_EQ(s_core.limitsAsked.front(), 3u);
    EXPECT_TRUE(shader->Usable());
    DdiCmdValidateMaterial cmd{{16, DDI_CMD_VALIDATE_MATERIAL}, 5};
    EXPECT_EQ(DxShaderValidate(m_context, reinterpret_cast<const uint8_t *>(&cmd)), DDI_OK);

    // A shader whose passes the core cannot produce is kept, unusable.
    s_core = StandInCore{};
    // Id 6 has not been seen, so validation compiles it from the now empty core and meets the
    // failure at pass 0.
    cmd.shaderId = 6;
    EXPECT_EQ(DxShaderValidate(m_context, reinterpret_cast<const uint8_t *>(&cmd)), DDI_ERR_NOT_SUPPORTED);
    // The failed shader is still found in the table, with no passes.
    EXPECT_EQ(DxShaderFind(m_context, 6)->PassCount(), 0u);
    DxShaderFree(m_context, 6);
    DxShaderFree(m_context, 6);    // gone: nothing happens
    // 999 lies beyond the table, whose highest slot so far is 6, so this takes the range check
    // rather than the null check.
    DxShaderFree(m_context, 999);  // never known
    EXPECT_EQ(m_context->shaderArray[6], nullptr);
}

// The fixed pass comes back the same whatever limit is asked for, so asking again with fewer
// stages cannot rescue a refused operation, and the shader ends with no passes.
TEST_F(DxStageTest, StageOperationsAStageCannotDo) {
    Create();
    uint32_t id = 10;
    for (uint32_t op : {1u, 2u, 4u, 8u, 9u, 10u, 12u, 17u, 18u, 20u}) {
        s_core.passes = {{Stage(0x1, op, 16, 0), End(0)}};
        EXPECT_EQ(DxShaderFind(m_context, id++)->PassCount(), 0u) << op;
    }
    s_core.passes = {{Stage(0x1, 23, 16, 0), End(0)}};
    EXPECT_EQ(DxShaderFind(m_context, id++)->PassCount(), 1u);
    // Operation 23 worked a line earlier. The flag has to be seen by a fresh compile, hence
    // another id for the same pass.
    m_context->adapter.compatFlags |= 0x400;
    EXPECT_EQ(DxShaderFind(m_context, id++)->PassCount(), 0u);
    // Projected coordinates without a generated source are refused, not fatal.
    s_core.passes = {{Stage(0x1, 0, 16, 0, 0x1000), End(0)}};
    EXPECT_EQ(DxShaderFind(m_context, id++)->PassCount(), 0u);
}

TEST_F(DxStageTest, CoreMaterialOnDevicesWithFewAndManyStages) {
    // The core's own pass callback: a load and two adds need four records,
    // so a device with two stages draws the material in three passes.
    s_table.shaderGetPass = GrShaderGetPass;
    const uint32_t argb = 0xFF336699;
    HGrTexture t = GrTextureCreateSolid(&argb);
    HGrTexture layers[3] = {t, t, t};
    const uint32_t ops[3] = {0, 3, 3};
    HGrMaterial m = GrMaterialCreate(3, layers, ops, nullptr, nullptr, nullptr, 0, 0);
    GrMaterialDrawInfo info{};
    GrMaterialGetDrawInfo(IGrMaterialFromHandle(m), &info);
    struct Case {
        uint32_t stages, passes;
    } cases[] = {{8, 1}, {2, 3}};
    // Three layers plus a terminator make four records. Eight stages hold them in one pass; two
    // stages leave room for one layer and a terminator, hence three passes.
    for (const Case &c : cases) {
        Create(c.stages);
        DxShader *shader = DxShaderFind(m_context, info.shaderId);
        EXPECT_EQ(shader->PassCount(), c.passes) << c.stages;
        DxPassOutputs out{};
        for (uint32_t p = 0; p < shader->PassCount(); ++p) {
            shader->ApplyPass(p, &out);
            // The terminator takes up one record of the limit, so at most stages - 1 records can
            // need a sampler.
            EXPECT_LE(out.samplerCount, c.stages - 1);
        }
        // Shaders are released while their context still exists. Clearing the pointer afterwards
        // keeps TearDown from touching a context that is gone.
        DxShaderReleaseAll(m_context);
        DxResetForTests();
        m_context = nullptr;
    }
    GrMaterialClose(m);
    GrTextureClose(t);
}

// ---- pixels on the OpenGL back-end

constexpr uint32_t W = 8, H = 8;

class DxStagePixelTest : public DxStageTest {
protected:
    void SetUp() override {
        DxStageTest::SetUp();
        // Created only to learn whether a context is available. The factory and the window size
        // must be in place before Create, which makes the device.
        IDxSystem *probe = DxGlCreateSystem();
        if (!probe)
            GR_TEST_NO_GL("no OpenGL 3.3 context here (" << DxGlGetError() << ")");
        probe->Release();
        DxSetSystemFactory(DxGlCreateSystem);
        SetMetric(GR_MODE_WINDOWED, GR_METRIC_WIDTH, W);
        SetMetric(GR_MODE_WINDOWED, GR_METRIC_HEIGHT, H);
        Create(4);
    }
    void TearDown() override {
        // Textures are unbound and released while the device is still alive, before the base class
        // ends it.
        if (m_context && m_context->device) {
            for (uint32_t s = 0; s < 4; ++s)
                m_context->device->SetTexture(s, nullptr);
        }
        for (IDxTexture *t : m_textures)
            t->Release();
        DxStageTest::TearDown();
    }
    // One solid colour on a single level makes the result independent of filtering and
    // coordinates. The fixture keeps the reference and releases it in TearDown, so callers must
    // not.
    IDxTexture *Texture(uint32_t argb) {
        IDxTexture *texture = nullptr;
        EXPECT_EQ(m_context->device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        D3DLOCKED_RECT locked = {};
        texture->LockRect(0, &locked, nullptr, 0);
        // Rows are stepped by Pitch, which may be larger than the 16 bytes of pixels in a row.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(locked.pBits) + y * locked.Pitch)[x] = argb;
        texture->UnlockRect(0);
        m_textures.push_back(texture);
        return texture;
    }
    // Draws a full-target quad with the shader's pass 0 over a cleared target.
    std::vector<uint32_t> Draw(uint32_t shaderId, uint32_t background, uint32_t diffuse,
                               const std::vector<IDxTexture *> &textures) {
        IDxDevice *dev = m_context->device;
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
        DxPassOutputs out{};
        DxShaderFind(m_context, shaderId)->ApplyPass(0, &out);
        // 0xFFFFFFFF marks a sampler without a layer; other values index the caller's textures,
        // which must therefore cover each layer the pass uses.
        for (uint32_t s = 0; s < out.samplerCount; ++s)
            dev->SetTexture(s, out.samplerLayers[s] == 0xFFFFFFFF ? nullptr : textures[out.samplerLayers[s]]);
        // Field order must follow the FVF set below: position with rhw, diffuse, one coordinate
        // pair. Direct3D 9 puts pixel centres at whole coordinates, so corners at -0.5 and 7.5
        // cover exactly pixels 0 to 7.
        struct Vertex {
            float x, y, z, rhw;
            uint32_t color;
            float u, v;
        } v[4] = {{-0.5f, -0.5f, 0, 1, diffuse, 0, 0},
                  {7.5f, -0.5f, 0, 1, diffuse, 1, 0},
                  {-0.5f, 7.5f, 0, 1, diffuse, 0, 1},
                  {7.5f, 7.5f, 0, 1, diffuse, 1, 1}};
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | (1u << D3DFVF_TEXCOUNT_SHIFT));
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), D3D_OK);
        IDxSurface *back = nullptr, *copy = nullptr;
        dev->GetBackBuffer(&back);
        // Render target data can only be read through a system memory surface of the same size and
        // format. Its X8 byte has no defined alpha, so comparisons use RGB alone.
        dev->CreateOffscreenPlainSurface(W, H, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy);
        dev->GetRenderTargetData(back, copy);
        D3DLOCKED_RECT locked = {};
        copy->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        std::vector<uint32_t> pixels(W * H);
        for (uint32_t y = 0; y < H; ++y)
            std::memcpy(&pixels[y * W], static_cast<uint8_t *>(locked.pBits) + y * size_t(locked.Pitch), W * 4);
        copy->UnlockRect();
        copy->Release();
        back->Release();
        return pixels;
    }
    static uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }
    // Every pixel within one step per colour channel of the expected RGB.
    static void ExpectAll(const std::vector<uint32_t> &pixels, uint32_t expected, const char *what) {
        for (uint32_t p : pixels)
            for (int shift : {0, 8, 16})
                ASSERT_NEAR(int(Channel(p, shift)), int(Channel(expected, shift)), 1)
                    << what << std::hex << " pixel " << p << " expected " << expected;
    }
    // Expected colours, worked out per channel.
    static uint32_t Per(uint32_t a, uint32_t b, uint32_t (*f)(uint32_t, uint32_t)) {
        // Each channel is capped at 255 so that it cannot spill into the next: adding 0xC0 and
        // 0x60 gives 0x120, stored as 0xFF.
        uint32_t out = 0;
        for (int shift : {0, 8, 16, 24})
            out |= std::min(255u, f(Channel(a, shift), Channel(b, shift))) << shift;
        return out;
    }
    std::vector<IDxTexture *> m_textures;
};

TEST_F(DxStagePixelTest, CommonStageOperations) {
    const uint32_t texel = 0xFF80C040, diffuse = 0x80406080, factor = 0xFF808080, background = 0xFF102030;
    IDxTexture *tex = Texture(texel);
    // Adding 127 before the division rounds to nearest: 0x80 times 0x40 is 8192, and 8319 / 255
    // gives 32, or 0x20.
    auto mul = [](uint32_t a, uint32_t b) { return (a * b + 127) / 255; };
    auto add = [](uint32_t a, uint32_t b) { return a + b; };
    const uint32_t modulated = Per(texel, diffuse, mul);
    // For the alpha blend case, red 0x80 over 0x10 at alpha 0x80 gives (16384 + 2032 + 127) / 255
    // = 72, or 0x48.
    struct Case {
        const char *name;
        std::vector<DdiStageDef> pass;
        uint32_t expected;
    } cases[] = {
        {"modulate by diffuse", {Stage(0x401, 13, 16, 0), End(0)}, modulated},
        {"add diffuse in a second stage", {Stage(0x1, 0, 16, 0), Stage(0x10, 3, 16, NONE), End(0)},
         Per(texel, diffuse, add)},
        {"modulate by the texture factor", {Stage(0x101, 13, 16, 0), End(0)}, Per(texel, factor, mul)},
        // Diffuse alpha 0x80 blends the texel over the background.
        {"blend by alpha", {Stage(0x1 | 0x20, 0, 0, 0), End(7)},
         Per(texel, background, [](uint32_t s, uint32_t d) { return (s * 0x80 + d * (255 - 0x80) + 127) / 255; })},
    };
    // The texture factor is the material colour the draw sets on its own.
    m_context->device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    uint32_t id = 20;
    for (const Case &c : cases) {
        s_core.passes = {c.pass};
        ExpectAll(Draw(id++, background, diffuse, {tex}), c.expected, c.name);
    }
}

}  // namespace
