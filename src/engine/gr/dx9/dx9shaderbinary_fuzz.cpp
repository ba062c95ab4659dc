// Fuzz target over material device blocks ("DX9S") and the program blobs
// they store: the input is a block's payload, handed to the layer as the
// graphics core hands it a material's chunk (whose size the material file
// reader has checked). A block the layer accepts has its passes applied and
// their vertex shaders bound, which stores its programs in the shader cache
// and makes them device shaders on the recording back-end.
#include <cstring>
#include <vector>

#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/dx9/dx9state.h"
#include "engine/gr/dx9/testsupport/dxasm.h"
#include "engine/gr/dx9/testsupport/dxsbbuild.h"
#include "engine/gr/dx9/testsupport/dxtestcore.h"
#include "engine/gr/grmatfile.h"
#include "fuzz/fuzzseed.h"

namespace {

class Fixture : public DxTest {
public:
    DxContext *Start() {
        SetUp();
        DxSbCoreInstall(&s_table);
        DxSbCoreGet().coords = {7, 8, -1};
        if (CreateLive(0) != DDI_OK)
            __builtin_trap();
        return DxGetContext(0);
    }
    void TestBody() override {}
};

DxContext *Context() {
    static Fixture *s_fixture = new Fixture;  // kept for the whole run
    static DxContext *s_context = s_fixture->Start();
    return s_context;
}

}  // namespace

void FuzzSeeds(std::vector<FuzzInput> *seeds) {
    const DxSbProgram ps20 = {DxAsm("ps_2_0; dcl t0; dcl_2d s0; texld r0, t0, s0; mov oC0, r0"), {0x20000},
                              {"grColor"}};
    const DxSbProgram ps11 = {DxAsm("ps_1_1; tex t0; mul r0, t0, v0"), {}, {}};
    const DxSbProgram vs11 = {DxAsm("vs_1_1; dcl_position v0; m4x4 oPos, v0, c0"), {0x40000},
                              {"grWorldViewProj"}};
    std::vector<DxSbBlock> blocks(3);
    DxSbBlock &full = blocks[0];
    full.programs = {ps20, vs11, ps11};
    full.samplers = {{5, {1u << D3DSAMP_MAGFILTER, D3DTEXF_LINEAR}}, {9, {0}}};
    DxSbTechnique t = DxSbOnePass("high", 0x200, 0);
    DxSbPass &p = t.passes[0];
    p.samplers = {1, 0};
    p.vertexProgram = 3;  // past the programs: generated
    p.texGen = {0, 0x100 | 1};
    p.stageWords = {0xFFFFFFFF, 0x101};
    p.variant = 0x3;
    p.flags = 0x2 | 0x100;
    p.renderBlock = {1u << D3DRS_ALPHAREF, 0, 0x10};
    DxSbPass second = p;
    second.vertexProgram = 1;
    t.passes.push_back(second);
    full.techniques = {t, DxSbOnePass("low", 0x101, 2)};
    blocks[1].programs = {ps11, ps20};
    blocks[1].techniques = {DxSbOnePass("xtra", 0x101, 0), DxSbOnePass("medium", 0x104, 1)};
    blocks[2].programs = {ps20};
    blocks[2].samplers = {{0, {1u << D3DSAMP_MAGFILTER, D3DTEXF_POINT}}};
    blocks[2].techniques = {DxSbOnePass("high", 0x200, 0)};
    blocks[2].techniques[0].passes[0].samplers = {0};
    for (const DxSbBlock &block : blocks) {
        const std::vector<uint8_t> bytes = DxSbWrite(block);
        seeds->emplace_back(bytes.begin() + 8, bytes.end());
    }
    // A program blob alone reads as a block too short to use, but keeps the
    // blob layout in the corpus.
    const std::vector<uint8_t> blob = DxSbWriteProgram(vs11);
    seeds->emplace_back(blob.begin(), blob.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16))
        return 0;
    DxContext *context = Context();
    // The chunk as a material file holds it: tag, payload size, payload,
    // in a block of exactly that size.
    DxSbCore &core = DxSbCoreGet();
    core.block.assign(8 + size, 0);
    const uint32_t tag = GR_MATFILE_CHUNK_DX9S, bytes = uint32_t(size);
    std::memcpy(core.block.data(), &tag, 4);
    std::memcpy(core.block.data() + 4, &bytes, 4);
    if (size)
        std::memcpy(core.block.data() + 8, data, size);
    core.flags = size & 1 ? 0x1000 : 0;
    context->shaderLevel = 1 + uint32_t(size % 3);
    context->adapter.psVersion = size & 2 ? 0xFFFF0200u : 0xFFFF0104u;
    context->adapter.vsVersion = 0xFFFE0200u;
    context->fogEnabled = (size >> 2) & 1;
    DxRecClearLog();
    DxShaderFree(context, 1);
    DxShader *shader = DxShaderFind(context, 1);
    if (!shader)
        __builtin_trap();
    DxPassOutputs out = {};
    for (uint32_t pass = 0; pass < shader->PassCount(); ++pass) {
        shader->ApplyPass(pass, &out);
        DxShaderCacheBindVertex(context, shader, pass, D3DFVF_XYZ, 0, 1, 1);
    }
    DxShaderFree(context, 1);
    if (context->shaderCache && ShaderCacheLiveCount(context->shaderCache) != 0)
        __builtin_trap();  // every stored program went with its shader
    return 0;
}
