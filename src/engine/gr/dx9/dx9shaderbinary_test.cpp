/*
 * Builds shader blocks in memory, has the DX9 layer load them, and checks what reaches the
 * recording back-end. A test describes a block, Load serialises it into the shared stub core and
 * makes the layer build shader 1 again, and ApplyPass then sends the pass to the recorded device.
 * Results are read back from recorded render states and call lines, from the log, and from the
 * number of programs alive in the shader cache. Quality level, shader versions, core flags and
 * metrics are set before the load, so the shader is built under them.
 */
#include "engine/gr/dx9/dx9state.h"

#include "base/rtl/rtllog.h"
#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/dx9/testsupport/dxasm.h"
#include "engine/gr/dx9/testsupport/dxsbbuild.h"
#include "engine/gr/dx9/testsupport/dxtestcore.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmatfile.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The stub core behind the driver's callbacks. Tests write the serialised block, and where needed
// coords and flags, here before asking for the shader.
DxSbCore &s_core = DxSbCoreGet();

// Counts log lines that hold a given text. Create it before the action under test, so that the
// lines the action logs land in its queue.
class LogWatch {
public:
    LogWatch() : m_queue(LogQueueCreate(0)) {}
    ~LogWatch() { LogQueueDestroy(m_queue); }
    // Reading empties the queue, so the lines are moved into m_lines first; a second Count with
    // another text still sees the earlier ones. A line adds one however often the text occurs in
    // it.
    uint32_t Count(const std::u16string &part) {
        int severity = 0;
        while (const char16_t *line = LogQueueRead(m_queue, &severity))
            m_lines.emplace_back(line);
        uint32_t n = 0;
        for (const std::u16string &l : m_lines)
            n += l.find(part) != std::u16string::npos;
        return n;
    }

private:
    HLogQueue m_queue;
    std::vector<std::u16string> m_lines;
};

const DxSbProgram PS20 = {DxAsm("ps_2_0; dcl v0; mov oC0, v0"), {}, {}};
const DxSbProgram PS11 = {DxAsm("ps_1_1; mov r0, v0"), {}, {}};
// The one program here with a constant. Its word 0x40000 has 4 in the upper half, and
// ShaderBlobRead refuses a constant whose upper half is zero.
const DxSbProgram VS11 = {DxAsm("vs_1_1; dcl_position v0; m4x4 oPos, v0, c0"), {0x40000}, {"grWorldViewProj"}};

class ProgramShaderTest : public DxTest {
protected:
    // The callback table goes in before the device is created. Both shader versions are set to 2.0
    // so that PS20 and VS11 are usable, and the log is cleared last so that a test doesn't find
    // calls made during set-up.
    void SetUp() override {
        DxTest::SetUp();
        DxSbCoreInstall(&s_table);
        ASSERT_EQ(CreateLive(0), DDI_OK);
        m_context = DxGetContext(0);
        m_context->adapter.psVersion = 0xFFFF0200;
        m_context->adapter.vsVersion = 0xFFFE0200;
        DxStateResetDevice(m_context);
        DxRecClearLog();
    }
    // Shaders go first, while the context and its device still exist; the base class then takes
    // those down.
    void TearDown() override {
        DxShaderReleaseAll(m_context);
        DxTest::TearDown();
    }
    // Frees the id before looking it up. Otherwise DxShaderFind could hand back the shader built
    // from the previous block and the new bytes would go unread.
    DxShader *Load(const DxSbBlock &block, uint32_t id = 1) {
        s_core.block = DxSbWrite(block);
        DxShaderFree(m_context, id);
        return DxShaderFind(m_context, id);
    }
    DxContext *m_context = nullptr;
};

// Each row lists techniques in block order with their pixel shader version. At quality 2 with
// version 2.0, "medium" (index 1) wins; at quality 3 with version 1.4, "high" needs 0x200 and is
// passed over, so "medium" wins again. Quality 0 takes no technique at all, unlike quality 1
// without a "low", which settles for the last usable one. An unknown name such as "xtra" is still
// chosen at quality 3, but is logged.
TEST_F(ProgramShaderTest, TechniqueFollowsQualityAndShaderVersions) {
    struct Case {
        std::vector<std::pair<const char *, uint16_t>> techniques;
        uint32_t quality, psVersion;
        int chosen;  // index, or -1 for none
    };
    const Case cases[] = {
        {{{"high", 0x200}, {"medium", 0x104}, {"low", 0x101}}, 3, 0x200, 0},
        {{{"high", 0x200}, {"medium", 0x104}, {"low", 0x101}}, 2, 0x200, 1},
        {{{"high", 0x200}, {"medium", 0x104}, {"low", 0x101}}, 1, 0x200, 2},
        {{{"high", 0x200}, {"medium", 0x104}, {"low", 0x101}}, 0, 0x200, -1},
        {{{"high", 0x200}, {"medium", 0x104}, {"low", 0x101}}, 3, 0x104, 1},
        {{{"high", 0x200}, {"medium", 0x104}}, 1, 0x200, 1},  // none allowed: the last usable one
        {{{"high", 0x300}}, 3, 0x200, -1},
        {{{"xtra", 0x101}, {"high", 0x101}}, 3, 0x200, 0},
    };
    for (const Case &c : cases) {
        DxSbBlock block;
        block.programs = {PS20, PS11, PS11};
        for (size_t t = 0; t < c.techniques.size(); ++t)
            block.techniques.push_back(DxSbOnePass(c.techniques[t].first, c.techniques[t].second, uint32_t(t)));
        // Tell the techniques apart by their pixel programs' render blocks.
        for (size_t t = 0; t < block.techniques.size(); ++t)
            block.techniques[t].passes[0].renderBlock = {1u << D3DRS_ALPHAREF, 0, uint32_t(0x10 + t)};
        m_context->shaderLevel = c.quality;
        m_context->adapter.psVersion = 0xFFFF0000u | c.psVersion;
        // A new watch for each row, made before Load, keeps one row's warnings out of the next
        // row's count.
        LogWatch log;
        DxShader *shader = Load(block);
        DxPassOutputs out = {};
        if (c.chosen < 0) {
            // The stage compiler stands in; no program was stored.
            EXPECT_EQ(ShaderCacheLiveCount(m_context->shaderCache), 0u) << c.quality;
            continue;
        }
        ASSERT_EQ(shader->PassCount(), 1u);
        ASSERT_EQ(shader->ApplyPass(0, &out), 1);
        EXPECT_EQ(DxRecGetRenderState(D3DRS_ALPHAREF), uint32_t(0x10 + c.chosen)) << c.quality;
        EXPECT_EQ(log.Count(u"Invalid shader technique name for 1."), c.techniques[0].first[0] == 'x' ? 1u : 0u);
    }
}

// Follows one pass record from the block to the device. The sampler list {1, 0} is in reverse on
// purpose: layers must come out as 9 then 5, in pass order and not table order.
TEST_F(ProgramShaderTest, PassRecordsGiveCullingProgramsAndCoordinates) {
    DxSbBlock block;
    block.programs = {PS20, VS11};
    block.samplers = {{5, {1u << D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}}, {9, {0}}};
    DxSbTechnique t = DxSbOnePass("high", 0x200);
    DxSbPass &p = t.passes[0];
    p.samplers = {1, 0};
    p.vertexProgram = 2;  // the program count: generated
    p.texGen = {0, 0x100 | 1};
    p.stageWords = {0xFFFFFFFF, 0x101};
    p.variant = 0x3;
    p.flags = 0x2 | 0x100;
    // The second pass differs only in its vertex program: index 1 is the stored VS11, while the
    // first pass has its shader generated.
    DxSbPass second = p;
    second.vertexProgram = 1;
    t.passes.push_back(second);
    block.techniques = {t};
    s_core.coords = {7, 8};
    s_core.flags = 0x1000;
    m_context->fogEnabled = 1;
    DxShader *shader = Load(block);
    ASSERT_EQ(shader->PassCount(), 2u);
    DxPassOutputs out = {};
    ASSERT_EQ(shader->ApplyPass(0, &out), 1);
    EXPECT_EQ(out.samplerCount, 2u);
    EXPECT_EQ(out.samplerLayers[0], 9u);
    EXPECT_EQ(out.samplerLayers[1], 5u);
    EXPECT_EQ(out.texCoordCount, 2u);
    EXPECT_EQ(out.stageFlags[0], 0xFFFFFFFFu);
    // Stage word 0x101 comes out as 0x108: its low part 1 picks coords[1], which is 8, and the
    // 0x100 is kept. The word 0xFFFFFFFF passes through unchanged.
    EXPECT_EQ(out.stageFlags[1], 8u + 0x100u);
    EXPECT_EQ(DxRecGetRenderState(D3DRS_CULLMODE), D3DCULL_CW);
    EXPECT_EQ(DxRecGetRenderState(D3DRS_FOGCOLOR), 0xFF7F7F7Fu);
    EXPECT_NE(DxRecFind("SetTextureStageState 1 24 256"), -1);  // projected second coordinate
    EXPECT_NE(DxRecFind("SetPixelShader set"), -1);
    int32_t vertexProgram = 0;
    uint32_t variant = 0, count = 0;
    const uint32_t *words = nullptr;
    shader->VertexInputs(0, &vertexProgram, &variant, &count, &words);
    // A generated vertex shader is reported as -1, which DxShaderCacheBindVertex casts to the
    // 0xFFFFFFFF that the cache takes as "no stored program".
    EXPECT_EQ(vertexProgram, -1);
    // The block stores variant 0x3; the loaded pass reports it with bit 0x10 added.
    EXPECT_EQ(variant, 0x13u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(words[1], 0x101u);
    shader->VertexInputs(1, &vertexProgram, &variant, &count, &words);
    EXPECT_GE(vertexProgram, 0);
    // The draw's vertex shader: generated for pass 0 (fog on, variant 0x13),
    // the stored program for pass 1; binding the same one again sends nothing.
    DxRecClearLog();
    const std::vector<uint32_t> *constants = DxShaderCacheBindVertex(m_context, shader, 0, D3DFVF_XYZ, 0, 1, 0);
    ASSERT_TRUE(constants);
    EXPECT_EQ((*constants)[0], 5u);  // grWorldViewProj first
    EXPECT_TRUE(DxShaderCacheBindVertex(m_context, shader, 0, D3DFVF_XYZ, 0, 1, 0));
    ASSERT_TRUE(DxShaderCacheBindVertex(m_context, shader, 1, D3DFVF_XYZ, 0, 1, 0));
    int binds = 0;
    for (const std::string &line : DxRecGetLog())
        binds += line == "SetVertexShader set";
    // Three binds, two device calls: the repeated bind of pass 0 finds the same cached shader,
    // which is already current.
    EXPECT_EQ(binds, 2);
    // Both passes share one stored pixel program.
    EXPECT_EQ(ShaderCacheLiveCount(m_context->shaderCache), 2u);
    DxShaderFree(m_context, 1);
    EXPECT_EQ(ShaderCacheLiveCount(m_context->shaderCache), 0u);
}

// Three samplers for one texture layer each: the first asks for linear magnification and gets the
// anisotropic override, the second turns mipmapping off, and the third asks for point filtering,
// which ends the override.
TEST_F(ProgramShaderTest, ForcedAnisotropyUntilASamplerWantsPointFiltering) {
    SetMetric(GR_MODE_WINDOWED, 12, 1);
    SetMetric(GR_MODE_WINDOWED, 19, 0x4);  // level 8
    DxSbBlock block;
    block.programs = {PS20};
    block.samplers = {{0, {1u << D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}},
                      {0, {1u << D3DSAMP_MIPFILTER, D3DTEXF_NONE}},
                      {0, {1u << D3DSAMP_MAGFILTER, D3DTEXF_POINT}}};
    DxSbTechnique t = DxSbOnePass("high", 0x200);
    t.passes[0].samplers = {0, 1, 2};
    block.techniques = {t};
    struct Expect {
        uint32_t sampler, state, value;
    };
    DxShader *shader = Load(block);
    DxPassOutputs out = {};
    DxRecClearLog();
    ASSERT_EQ(shader->ApplyPass(0, &out), 1);
    // Sampler 0 keeps its own linear magnification while minification, mip filter and maximum
    // anisotropy come from the override. Sampler 1's own mip filter of none must still be sent.
    const Expect expected[] = {{0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}, {0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC},
                               {0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR}, {0, D3DSAMP_MAXANISOTROPY, 8},
                               {1, D3DSAMP_MIPFILTER, D3DTEXF_NONE}};
    for (const Expect &e : expected)
        EXPECT_NE(DxRecFind("SetSamplerState " + std::to_string(e.sampler) + " " + std::to_string(e.state) + " " +
                            std::to_string(e.value)),
                  -1)
            << e.sampler << " " << e.state;
    // The override ended at sampler 1: sampler 2 keeps its own block.
    EXPECT_EQ(DxRecFind("SetSamplerState 2 " + std::to_string(D3DSAMP_MAXANISOTROPY)), -1);
}

// Each case copies a block that is known to load and spoils one thing, so a missing log line
// points at one check.
TEST_F(ProgramShaderTest, DamagedBlocksFallBackToTheStageCompilerWithALogLine) {
    DxSbBlock good;
    good.programs = {PS20};
    good.samplers = {{0, {1u << D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}}};
    DxSbTechnique t = DxSbOnePass("high", 0x200);
    t.passes[0].samplers = {0};
    t.passes[0].texGen = {0};
    t.passes[0].stageWords = {0};
    good.techniques = {t};
    // Proves the base block is accepted; without this, the cases below could all fail for a reason
    // they share.
    ASSERT_EQ(Load(good)->PassCount(), 1u);

    struct Case {
        const char *name;
        DxSbBlock block;
    };
    std::vector<Case> cases;
    cases.push_back({"eight coordinates", good});
    cases.back().block.techniques[0].passes[0].texGen.assign(8, 0);
    cases.back().block.techniques[0].passes[0].stageWords.assign(8, 0);
    cases.push_back({"bad bytecode", good});
    // The version token at index 0 is left alone, so the blob still reads as a pixel program and
    // the bad token must be found in its body.
    cases.back().block.programs[0].tokens[3] = 0x8FFF0000u;
    cases.push_back({"pixel program past the table", good});
    cases.back().block.techniques[0].passes[0].pixelProgram = 1;
    cases.push_back({"sampler index past the table", good});
    cases.back().block.techniques[0].passes[0].samplers = {3};
    cases.push_back({"sampler block count", good});
    // The mask 0x3 names two states but one value follows it.
    cases.back().block.samplers[0].block = {0x3, 1};
    cases.push_back({"render state without a default", good});
    cases.back().block.techniques[0].passes[0].renderBlock = {1u << 1, 0, 5};
    cases.push_back({"too many samplers", good});
    cases.back().block.techniques[0].passes[0].samplers.assign(8, 0);
    cases.push_back({"vertex program as the pixel program", good});
    // VS11 is added so that index 1 lies inside the table; this leaves the program's kind as the
    // reason to refuse it, unlike the earlier case with the same index.
    cases.back().block.programs.push_back(VS11);
    cases.back().block.techniques[0].passes[0].pixelProgram = 1;
    cases.push_back({"pixel program as the vertex program", good});
    cases.back().block.techniques[0].passes[0].vertexProgram = 0;
    for (const Case &c : cases) {
        LogWatch log;
        DxShader *shader = Load(c.block);
        EXPECT_EQ(log.Count(u"Invalid shader data for 1."), 1u) << c.name;
        // The stage compiler stands in; no program was stored.
        EXPECT_TRUE(shader);
        EXPECT_EQ(ShaderCacheLiveCount(m_context->shaderCache), 0u) << c.name;
    }
    // Truncated and flipped copies never end the process.
    const std::vector<uint8_t> bytes = DxSbWrite(good);
    // The fixed seed gives the same number sequence on each run, so a failing round can be
    // repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> damaged = bytes;
        // Odd rounds flip two bits anywhere, header included; if both picks hit the same bit, the
        // block is unchanged.
        if (round % 2) {
            damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
            damaged[rng() % damaged.size()] ^= uint8_t(1u << (rng() % 8));
        } else {
            // Even rounds cut the block to between 8 bytes and one less than its full size. The
            // payload size at byte 4 is patched to match, so the header agrees with the cut and
            // the loader must notice the missing data in the payload itself.
            const uint32_t size = uint32_t(8 + rng() % (damaged.size() - 8));
            damaged.resize(size);
            const uint32_t inner = size - 8;
            std::memcpy(&damaged[4], &inner, 4);
        }
        s_core.block = damaged;
        DxShaderFree(m_context, 1);
        DxShader *shader = DxShaderFind(m_context, 1);
        DxPassOutputs out = {};
        // Nothing is expected of the outputs: the round passes if building the shader and applying
        // its passes return.
        for (uint32_t p = 0; p < shader->PassCount(); ++p)
            shader->ApplyPass(p, &out);
    }
}

// The core frees a material's shader id and hands it to the next material.
// The free request through the driver entry ends the device's shader, so the
// id's next use is built from the new block and never reads the freed one.
TEST_F(ProgramShaderTest, FreedIdIsBuiltAnewFromTheNextBlock) {
    // Blocks that differ only in their alpha reference, so the render state tells which one the
    // shader was built from.
    auto block = [](uint32_t alphaRef) {
        DxSbBlock b;
        b.programs = {PS20};
        b.techniques = {DxSbOnePass("high", 0x200)};
        b.techniques[0].passes[0].renderBlock = {1u << D3DRS_ALPHAREF, 0, alphaRef};
        return DxSbWrite(b);
    };
    m_context->shaderLevel = 3;
    s_core.block = block(0x10);
    // Calls DxShaderFind directly, because Load frees the id itself and would hide whether the
    // free command did.
    DxShader *shader = DxShaderFind(m_context, 1);
    DxPassOutputs out = {};
    ASSERT_EQ(shader->ApplyPass(0, &out), 1);
    EXPECT_EQ(DxRecGetRenderState(D3DRS_ALPHAREF), 0x10u);
    EXPECT_EQ(ShaderCacheLiveCount(m_context->shaderCache), 1u);

    EXPECT_EQ(Send(0, DdiCmdFree{{}, DDI_ID_SHADER, 1}, DDI_CMD_FREE), DDI_OK);
    // The command must clear the slot as well as drop the program; a pointer left here would be
    // handed out at the next lookup.
    EXPECT_EQ(m_context->shaderArray[1], nullptr);
    EXPECT_EQ(ShaderCacheLiveCount(m_context->shaderCache), 0u);
    s_core.block = block(0x20);  // the first block's storage is gone
    shader = DxShaderFind(m_context, 1);
    ASSERT_EQ(shader->ApplyPass(0, &out), 1);
    EXPECT_EQ(DxRecGetRenderState(D3DRS_ALPHAREF), 0x20u);
    // Freeing it again, or an id never built, does nothing.
    EXPECT_EQ(Send(0, DdiCmdFree{{}, DDI_ID_SHADER, 1}, DDI_CMD_FREE), DDI_OK);
    EXPECT_EQ(m_context->shaderArray[1], nullptr);
    EXPECT_EQ(Send(0, DdiCmdFree{{}, DDI_ID_SHADER, 1}, DDI_CMD_FREE), DDI_OK);
    EXPECT_EQ(Send(0, DdiCmdFree{{}, DDI_ID_SHADER, 999}, DDI_CMD_FREE), DDI_OK);
}

}  // namespace
