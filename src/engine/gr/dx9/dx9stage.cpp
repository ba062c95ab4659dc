// The stage compiler: each pass of a core shader, asked for once with the
// device's stage count, becomes a buffer of words the draw executor reads and
// state blocks applied through the state tracking.
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/dx9/dx9state.h"
#include "engine/gr/grdev.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Compiles fixed-function passes into one word buffer and replays them on the device. Build asks
// the core for each pass, and CompilePass appends three header words, three lists with a word per
// stage, a stage and a sampler block per stage, and one render block. ApplyPass walks the same
// layout and VertexInputs reads its front part, so writer and readers must change together. When a
// compile step returns false, Build cuts the buffer back and asks again with fewer stages. No pass
// can be applied until Build has met the last one.
constexpr uint32_t SHADER_MAX_PASSES = 8;
// Counts texture stages only; the terminator record comes on top, so a pass may hold 8 records.
constexpr uint32_t SHADER_MAX_STAGES = 7;
constexpr uint32_t STAGE_OPS = 24;
constexpr uint32_t PROCEDURAL_3D = 0x1000000;
constexpr uint32_t METRIC_FILTERING = 12;

// One row serves both uses of an operation number. CompileStage takes top, swap and complement for
// a texture stage, and CompileTerminator takes the blend factors and alphaTest for the frame
// buffer. swap exchanges the two arguments, and complement inverts the first one by default.
struct OpRow {
    uint32_t top;
    uint8_t swap, complement;
    uint32_t srcBlend, destBlend;
    uint8_t alphaTest;
};

constexpr uint32_t ONE = D3DBLEND_ONE, ZERO = D3DBLEND_ZERO, SA = D3DBLEND_SRCALPHA, ISA = D3DBLEND_INVSRCALPHA;
constexpr uint32_t SC = D3DBLEND_SRCCOLOR, ISC = D3DBLEND_INVSRCCOLOR, DC = D3DBLEND_DESTCOLOR;

// Rows are found by position, so their order is fixed. D3DTOP_DISABLE marks an operation usable
// only as a frame buffer blend, which CompileStage refuses. Row 15 shows how the two halves agree:
// modulating with the complemented argument gives current * (1 - source), the same as blending
// with ZERO and INVSRCCOLOR.
const OpRow s_ops[STAGE_OPS] = {
    {D3DTOP_SELECTARG1, 0, 0, ONE, ZERO, 0},
    {D3DTOP_DISABLE, 0, 0, ONE, ZERO, 1},
    {D3DTOP_DISABLE, 0, 0, ONE, ZERO, 1},
    {D3DTOP_ADD, 0, 0, ONE, ONE, 0},
    {D3DTOP_DISABLE, 0, 0, SA, ONE, 1},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, 0, 0, ONE, SA, 1},
    {D3DTOP_ADDSMOOTH, 0, 0, ONE, ISC, 0},
    {D3DTOP_BLENDTEXTUREALPHA, 0, 0, SA, ISA, 1},
    {D3DTOP_DISABLE, 0, 0, ISA, SA, 1},
    {D3DTOP_DISABLE, 0, 0, SC, ISC, 0},
    {D3DTOP_DISABLE, 0, 0, ISC, SC, 0},
    {D3DTOP_BLENDTEXTUREALPHAPM, 0, 0, ONE, ISA, 0},
    {D3DTOP_DISABLE, 0, 0, ISA, ONE, 1},
    {D3DTOP_MODULATE, 0, 0, DC, ZERO, 0},
    {D3DTOP_MODULATE2X, 0, 0, DC, SC, 0},
    {D3DTOP_MODULATE, 0, 1, ZERO, ISC, 0},
    {D3DTOP_SELECTARG2, 0, 0, ZERO, ONE, 0},
    {D3DTOP_DISABLE, 0, 0, ONE, ZERO, 1},
    {D3DTOP_DISABLE, 0, 0, ONE, ZERO, 1},
    {D3DTOP_MODULATEALPHA_ADDCOLOR, 1, 0, SA, ONE, 1},
    {D3DTOP_DISABLE, 0, 0, ONE, SA, 1},
    {D3DTOP_BLENDCURRENTALPHA, 0, 0, SA, ISA, 1},
    {D3DTOP_BLENDCURRENTALPHA, 1, 0, ISA, SA, 1},
    {D3DTOP_BUMPENVMAP, 0, 0, ZERO, ZERO, 0},
};

// {override, colour} of the fog colour by blend index.
bool FogOverride(uint32_t blend, uint32_t *color) {
    // The override keeps fog from tinting what lies behind a blended pass. With ONE, ONE black
    // adds nothing; with DESTCOLOR, ZERO white multiplies by 1; with DESTCOLOR, SRCCOLOR the
    // result is twice source times target, so a grey of about one half is neutral. On false, color
    // stays as the caller set it.
    switch (blend) {
    case 3: case 4: case 5: case 6: case 9: case 11: case 12: case 15: case 19: case 20: case 23:
        *color = 0;
        return true;
    case 10: case 13:
        *color = 0xFFFFFFFF;
        return true;
    case 14:
        *color = 0xFF7F7F7F;
        return true;
    default:
        return false;
    }
}

// Direct3D takes a float-valued state such as the mip bias as raw bits in a DWORD: -0.5f becomes
// 0xBF000000. memcpy reads them without breaking the aliasing rules.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// A block being gathered: values by state, set bits in order.
struct Gather {
    // Two words cover states 0 to 63, and callers must stay within that. A state set twice keeps
    // the later value.
    uint32_t mask[2] = {};
    uint32_t values[64] = {};
    void Set(uint32_t state, uint32_t value) {
        mask[state / 32] |= 1u << (state % 32);
        values[state] = value;
    }
};

// Appends a one-mask block without the states at their defaults.
template <class Default>
void AppendBlock(std::vector<uint32_t> &out, const Gather &g, Default &&defaultOf) {
    // Only mask[0] is read, so the block can carry states 0 to 31. Values follow the mask with the
    // lowest state first, giving the length ApplyPass works out as 1 plus the bit count. Whoever
    // applies the block must take a state missing from the mask as being at its default.
    uint32_t mask = 0;
    for (uint32_t bits = g.mask[0]; bits; bits &= bits - 1) {
        const uint32_t state = uint32_t(__builtin_ctz(bits));
        if (g.values[state] != defaultOf(state))
            mask |= 1u << state;
    }
    out.push_back(mask);
    for (uint32_t bits = mask; bits; bits &= bits - 1)
        out.push_back(g.values[__builtin_ctz(bits)]);
}

class DxStageShader : public DxShader {
public:
    DxStageShader(DxContext *context, uint32_t shaderId) : m_context(context), m_shaderId(shaderId) {}

    void Destroy(uint32_t flags) override {
        ASSERTMSG(m_context->shaderArray[m_shaderId] == this, "m_context->shaderArray[m_shaderId] == this");
        m_context->shaderArray[m_shaderId] = nullptr;
        DxShader::Destroy(flags);
    }
    uint32_t PassCount() override { return m_passCount; }
    // Build sets m_passCount only on the last pass, so a shader refused halfway reports 0 even if
    // earlier passes compiled.
    int32_t Usable() override { return m_passCount != 0; }

    int32_t ApplyPass(uint32_t pass, DxPassOutputs *out) override {
        ASSERT(pass < m_passCount);
        const uint32_t n = m_stageCount[pass];
        const uint32_t *w = m_buffer.data() + m_stateOffset[pass];
        const uint32_t blend = w[0];
        out->pixelConstMap = nullptr;
        out->pixelConstPairs = 0;
        out->samplerCount = n - 1;
        out->texCoordCount = n - 1;
        out->passFlags = w[1];
        // These pointers lead into m_buffer, so they hold only while this shader and its buffer
        // exist.
        out->stageWords = w + 3;
        out->samplerLayers = w + 3 + n;
        out->stageFlags = w + 3 + 2 * n;
        // With n = 3 the lists start at words 3, 6 and 9, and the first state block at word 12.
        w += 3 + 3 * n;
        DxContext *context = m_context;
        // Texture stage states take effect only while no pixel shader is bound.
        if (context->currentPixelShader) {
            context->currentPixelShader = nullptr;
            DX_CHECK(context->device->SetPixelShader(nullptr));
        }
        if (context->fogEnabled) {
            uint32_t color = context->fogColorArgb;
            FogOverride(blend, &color);
            const uint32_t bit = 1u << (D3DRS_FOGCOLOR % 32);
            const uint32_t current = (context->renderMask[0] & bit) ? context->renderValues[D3DRS_FOGCOLOR]
                                                                    : DxStateRenderDefault(D3DRS_FOGCOLOR);
            if (current != color) {
                DX_CHECK(context->device->SetRenderState(D3DRS_FOGCOLOR, color));
                context->renderValues[D3DRS_FOGCOLOR] = color;
            }
        }
        // The blocks have no index and are found only by stepping over the ones before. The
        // terminator is walked too, which is why CompileTerminator writes two empty blocks for it.
        for (uint32_t s = 0; s < n; ++s) {
            const uint32_t stageCount = 1 + DxStateBlockBits(w[0]);
            DxStateApplyStage(context, s, stageCount, w);
            w += stageCount;
            const uint32_t samplerCount = 1 + DxStateBlockBits(w[0]);
            DxStateApplySampler(context, s, samplerCount, w);
            w += samplerCount;
        }
        DxStateApplyRender(context, 2 + DxStateBlockBits(w[0]) + DxStateBlockBits(w[1]), w);
        return 1;
    }

    void VertexInputs(uint32_t pass, int32_t *shaderBytes, uint32_t *variant, uint32_t *texCoordCount,
                      const uint32_t **stageWords) override {
        ASSERT(pass < m_passCount);
        const uint32_t *w = m_buffer.data() + m_stateOffset[pass];
        *shaderBytes = -1;
        *variant = w[2];
        *texCoordCount = m_stageCount[pass] - 1;
        *stageWords = w + 3;
    }

    void Build();

private:
    bool CompilePass(uint32_t n, const DdiStageDef *defs, uint32_t shaderFlags, bool firstPass);
    bool CompileStage(uint32_t s, const DdiStageDef &d, uint32_t *alphaRef);
    void CompileTerminator(const DdiStageDef &d, uint32_t shaderFlags, uint32_t alphaRef);

    DxContext *m_context;
    uint32_t m_passCount = 0;
    uint32_t m_shaderId;
    // Includes the terminator, so a pass with two texture stages stores 3.
    uint32_t m_stageCount[SHADER_MAX_PASSES] = {};
    // Kept as indexes rather than pointers because m_buffer can move while it grows.
    uint32_t m_stateOffset[SHADER_MAX_PASSES] = {};
    std::vector<uint32_t> m_buffer;
};

void DxStageShader::Build() {
    const DdiCallbackTable &cb = DxCallbacks();
    const uint32_t highest = m_context->adapter.textureStages ? m_context->adapter.textureStages - 1 : 0;
    for (uint32_t pass = 0; pass < SHADER_MAX_PASSES; ++pass) {
        // With 8 texture stages highest is 7 and limit is 7, so n may reach 8 with the terminator.
        uint32_t limit = std::min(highest + 1, SHADER_MAX_STAGES);
        const size_t start = m_buffer.size();
        m_stateOffset[pass] = uint32_t(start);
        uint32_t last = 0, flags = 0, n = 0;
        DdiStageDef defs[16];
        for (;;) {
            uint32_t counts[SHADER_MAX_PASSES];
            // Earlier passes show their settled counts, while this pass and later ones show the
            // limit. The count for this pass is read back from the same array.
            for (uint32_t p = 0; p < SHADER_MAX_PASSES; ++p)
                counts[p] = p < pass ? m_stageCount[p] : limit;
            if (!cb.shaderGetPass || !cb.shaderGetPass(m_shaderId, pass, counts, defs, &flags, &last)) {
                m_buffer.resize(start);
                // m_passCount is still 0 here, so the shader ends up unusable, but the step after
                // the label runs all the same.
                goto done;
            }
            n = counts[pass];
            // An answer past the limit or the record room is refused, not read.
            bool ok = n >= 2 && n <= limit + 1 && n <= 16 && CompilePass(n, defs, flags, pass == 0);
            if (ok && n - 1 <= highest)
                break;
            ASSERTMSG(start <= m_buffer.size(), "count <= this->m_count");
            // CompilePass appends as it goes and can fail halfway, so its words must go before the
            // next try.
            m_buffer.resize(start);
            if (limit <= 2)
                goto done;  // nothing fewer can be asked for
            limit -= 1;
        }
        ASSERTMSG(n <= SHADER_MAX_STAGES + 1, "m_stageCount[pass] <= SHADER_MAX_STAGES");
        m_stageCount[pass] = n;
        // If eight passes go by without this flag, the loop ends with m_passCount still 0.
        if (last) {
            m_passCount = pass + 1;
            m_buffer.shrink_to_fit();
            break;
        }
    }
done:
    // A slot the core leaves empty holds DdiDoNothing, of another type: not called.
    if (cb.markCreated && reinterpret_cast<DdiCallback>(cb.markCreated) != DdiDoNothing)
        cb.markCreated(m_context->deviceId, 7, m_shaderId);
}

bool DxStageShader::CompilePass(uint32_t n, const DdiStageDef *defs, uint32_t shaderFlags, bool firstPass) {
    // The last record is no texture stage: its colorOp picks the row for the frame buffer blend.
    const DdiStageDef &term = defs[n - 1];
    if (term.program != -1 || term.secondProgram != -1 || term.colorOp >= STAGE_OPS)
        return false;
    std::vector<uint32_t> &out = m_buffer;
    out.push_back(term.colorOp);
    // passFlags and coords are known only once the stages have been read, so two words are
    // reserved and filled in at the end. They are reached by index, since push_back can move the
    // buffer.
    const size_t flagsAt = out.size();
    out.push_back(0);
    out.push_back(0);
    uint32_t passFlags = 0;
    if (!firstPass && (shaderFlags & 0x44000000))
        passFlags |= 0x10;
    // 0x1800020 includes the two bits for which CompileTerminator picks a saturating stencil
    // count. If both tests match, 0x4 wins over 0x8.
    if (shaderFlags & 0x1800020)
        passFlags |= 0x4;
    else if (shaderFlags & 0x40)
        passFlags |= 0x8;
    uint32_t coords = 0;
    for (uint32_t s = 0; s < n; ++s) {
        const DdiStageDef &d = defs[s];
        uint32_t word = 0xFFFFFFFF;
        if (d.layer != -1) {
            if (d.texFlags & 0x80000)
                passFlags &= ~0x10u;
            if (d.texArray >= 0)
                word = uint32_t(d.texArray);
            else if (d.texArray == -1)
                word = 0x2C;
            else if (d.texArray == -2)
                word = 0x2B;
            else if (d.texArray == -3)
                word = 0x2028;
            else
                return false;  // no such coordinate source
            // CompileStage turns this flag into D3DTTFF_PROJECTED. It is accepted only together
            // with PROCEDURAL_3D and a negative texArray.
            if (d.texFlags & 0x1000) {
                if (!(d.texFlags & PROCEDURAL_3D) || d.texArray >= 0)
                    return false;
                word += 0x100;
            }
            // texArray 1 with a transform gives 0x8001. texArray -1 gives 0x22C without a
            // transform, and 0x1002C with one and PROCEDURAL_3D.
            if (d.texTransform != -1)
                word += (d.texFlags & PROCEDURAL_3D) ? 0x10000 : 0x8000;
            else if (d.texArray < 0)
                word += 0x200;
        }
        if ((d.texFlags & 0x60) || (d.args & 0x30))
            coords = 1;
        out.push_back(word);
    }
    for (uint32_t s = 0; s < n; ++s)
        out.push_back(uint32_t(defs[s].layer));
    for (uint32_t s = 0; s < n; ++s) {
        uint32_t f = uint32_t(defs[s].texTransform);
        if (defs[s].texTransform != -1)
            passFlags |= 0x800;
        // Transform 2 with this flag is stored as 0x102.
        if (defs[s].texFlags & 0x800000) {
            f += 0x100;
            passFlags |= 0x400;
        }
        out.push_back(f);
    }
    ASSERTMSG(n >= 2, "stage");
    uint32_t alphaRef = 0;
    // The terminator is left out. The stages must come before CompileTerminator, both because
    // ApplyPass expects their blocks first and because alphaRef is gathered from them.
    for (uint32_t s = 0; s + 1 < n; ++s)
        if (!CompileStage(s, defs[s], &alphaRef))
            return false;
    CompileTerminator(term, shaderFlags, alphaRef);
    out[flagsAt] = passFlags;
    out[flagsAt + 1] = coords;
    return true;
}

bool DxStageShader::CompileStage(uint32_t s, const DdiStageDef &d, uint32_t *alphaRef) {
    if (d.colorOp >= STAGE_OPS || (d.alphaOp >= STAGE_OPS && d.alphaOp != 16))
        return false;
    const uint32_t compat = m_context->adapter.compatFlags;
    if ((d.colorOp == 23 || d.alphaOp == 23) && (compat & 0x400))
        return false;
    const OpRow &color = s_ops[d.colorOp];
    // A refusal here is not final for the shader: Build asks the core again with a lower stage
    // limit.
    if (color.top == D3DTOP_DISABLE)
        return false;
    Gather stage, sampler;
    // Texture wins over diffuse and diffuse over factor; with no bit set the argument is the
    // previous stage's result. The complement bit is compared with the row's default, so operation
    // 15 complements when 0x40 is clear and does not when it is set.
    auto firstArg = [&](uint32_t texBit, uint32_t diffuseBit, uint32_t factorBit, uint32_t complementBit,
                        uint8_t complementDefault, bool *ok) {
        uint32_t a;
        if (d.args & texBit)
            a = D3DTA_TEXTURE;
        else if (d.args & diffuseBit)
            a = D3DTA_DIFFUSE;
        else if (d.args & factorBit)
            a = D3DTA_TFACTOR;
        else
            a = D3DTA_CURRENT;
        if (a == D3DTA_CURRENT && s == 0)
            *ok = false;  // nothing before the first stage
        if (((d.args & complementBit) != 0) != (complementDefault != 0))
            a |= D3DTA_COMPLEMENT;
        return a;
    };
    // There is no texture choice here. D3DTA_CURRENT is accepted even in stage 0, where Direct3D
    // reads it as the diffuse colour.
    auto secondArg = [&](uint32_t diffuseBit, uint32_t factorBit, uint32_t complementBit) {
        uint32_t a = (d.args & diffuseBit) ? D3DTA_DIFFUSE : (d.args & factorBit) ? D3DTA_TFACTOR : D3DTA_CURRENT;
        if (d.args & complementBit)
            a |= D3DTA_COMPLEMENT;
        return a;
    };
    bool ok = true;
    const uint32_t c1 = firstArg(0x1, 0x10, 0x4, 0x40, color.complement, &ok);
    const uint32_t c2 = secondArg(0x400, 0x100, 0x1000);
    stage.Set(D3DTSS_COLOROP, color.top);
    // Swapping lets two rows share one Direct3D operation. With a current alpha of 0.25, operation
    // 21 mixes 0.25 of c1 with 0.75 of c2, and operation 22 mixes 0.75 of c1 with 0.25 of c2.
    stage.Set(color.swap ? D3DTSS_COLORARG2 : D3DTSS_COLORARG1, c1);
    stage.Set(color.swap ? D3DTSS_COLORARG1 : D3DTSS_COLORARG2, c2);
    // No alpha argument is recorded for operation 16, so the second one stays at Direct3D's
    // default, the current value, and alpha passes through. The alpha bits of args are not looked
    // at.
    if (d.alphaOp == 16) {
        stage.Set(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    } else {
        const OpRow &alpha = s_ops[d.alphaOp];
        if (alpha.top == D3DTOP_DISABLE)
            return false;
        const uint32_t a1 = firstArg(0x2, 0x20, 0x8, 0x80, alpha.complement, &ok);
        const uint32_t a2 = secondArg(0x800, 0x200, 0x2000);
        stage.Set(D3DTSS_ALPHAOP, alpha.top);
        stage.Set(alpha.swap ? D3DTSS_ALPHAARG2 : D3DTSS_ALPHAARG1, a1);
        stage.Set(alpha.swap ? D3DTSS_ALPHAARG1 : D3DTSS_ALPHAARG2, a2);
    }
    if (!ok)
        return false;
    // One stage with this flag is enough to raise the reference to 0xC0 where CompileTerminator
    // picks one for the pass.
    if (d.texFlags & 0x40000)
        *alphaRef = 1;
    const uint32_t caps = m_context->adapter.caps;
    uint32_t filtering = 0;
    const bool filterMetric = DxQueryMetric(m_context, METRIC_FILTERING, &filtering) && filtering == 1;
    sampler.Set(D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // Needs a request by flag or metric, an adapter with at least the 4x bit, and no bump
    // operation in either channel. The highest level found in the caps is used.
    if (((d.texFlags & 0x2000) || filterMetric) && (caps & DX_CAPS_ANISO_4) && d.colorOp != 23 && d.alphaOp != 23) {
        sampler.Set(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        sampler.Set(D3DSAMP_MAXANISOTROPY, (caps & DX_CAPS_ANISO_16) ? 16 : (caps & DX_CAPS_ANISO_8) ? 8 : 4);
    } else {
        sampler.Set(D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }
    // 0x10000 forces point selection between mip levels whatever else is set. Otherwise any one of
    // trilinearOn, 0x20000 or the metric is enough for linear.
    const bool mipPoint =
        (d.texFlags & 0x10000) || !(m_context->trilinearOn || (d.texFlags & 0x20000) || filterMetric);
    sampler.Set(D3DSAMP_MIPFILTER, mipPoint ? D3DTEXF_POINT : D3DTEXF_LINEAR);
    // A bias of -0.5 picks sharper mip levels and 0.5 softer ones. With both flags set, the
    // sharper one wins.
    if (d.texFlags & 0x8000)
        sampler.Set(D3DSAMP_MIPMAPLODBIAS, FloatBits(-0.5f));
    else if (d.texFlags & 0x4000)
        sampler.Set(D3DSAMP_MIPMAPLODBIAS, FloatBits(0.5f));
    if (d.layer != -1) {
        if (d.texFlags & 0x1000) {
            if (!(d.texFlags & PROCEDURAL_3D) || d.texArray >= 0)
                return false;
            stage.Set(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
        }
        if (d.texFlags & 0x80)
            sampler.Set(D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        if (d.texFlags & 0x100)
            sampler.Set(D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    // The defaults depend on s because Direct3D starts stage 0 with MODULATE and the other stages
    // with DISABLE. ApplyPass expects the stage block before the sampler block.
    AppendBlock(m_buffer, stage, [s](uint32_t state) { return DxStateStageDefault(s, state); });
    AppendBlock(m_buffer, sampler, [](uint32_t state) { return DxStateSamplerDefault(state); });
    return true;
}

void DxStageShader::CompileTerminator(const DdiStageDef &d, uint32_t shaderFlags, uint32_t alphaRef) {
    Gather render;
    const uint32_t b = d.colorOp;
    // Operation 0 overwrites the target, so blending and the alpha test are left at their
    // defaults.
    if (b != 0) {
        render.Set(D3DRS_SRCBLEND, s_ops[b].srcBlend);
        render.Set(D3DRS_DESTBLEND, s_ops[b].destBlend);
        render.Set(D3DRS_ALPHABLENDENABLE, 1);
        if (s_ops[b].alphaTest) {
            render.Set(D3DRS_ALPHATESTENABLE, 1);
            // Operation 5 blends with ONE, SRCALPHA, where a pixel of alpha 0 still adds its
            // colour, so a reference of 0 lets every pixel through.
            if (b == 5) {
                render.Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
                render.Set(D3DRS_ALPHAREF, 0);
            } else {
                const uint32_t ref = alphaRef ? 0xC0 : (b == 1 || b == 2) ? 0x80 : 1;
                // The test is mirrored for these two. Operation 2 turns 0x80 into alpha <= 0x7F.
                // Operation 8 turns 1 into alpha <= 0xFE, which drops the fully opaque pixels that
                // INVSRCALPHA, SRCALPHA would make invisible.
                if (b == 2 || b == 8) {
                    render.Set(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);
                    render.Set(D3DRS_ALPHAREF, 0xFF - ref);
                } else {
                    render.Set(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
                    render.Set(D3DRS_ALPHAREF, ref);
                }
            }
        }
    }
    render.Set(D3DRS_CULLMODE, (shaderFlags & 0x4) ? D3DCULL_CCW : (shaderFlags & 0x8) ? D3DCULL_CW : D3DCULL_NONE);
    if (d.texFlags & 0x400000)
        render.Set(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    // The first match wins. 0x2000000 changes only the comparison and leaves the pass operation at
    // its default.
    if (shaderFlags & 0x800000)
        render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    else if (shaderFlags & 0x1000000)
        render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
    else if (shaderFlags & 0x2000000)
        render.Set(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    else
        render.Set(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    // One empty stage block and one empty sampler block. Without them ApplyPass would read the
    // render masks below as the terminator's blocks.
    m_buffer.push_back(0);  // the terminator stage keeps its defaults
    m_buffer.push_back(0);
    uint32_t mask[2] = {};
    for (uint32_t word = 0; word < 2; ++word)
        for (uint32_t bits = render.mask[word]; bits; bits &= bits - 1) {
            // Render states run past 31, so this block has two masks: D3DRS_STENCILPASS, 55, is
            // bit 23 of the second. The values follow both masks in rising state order.
            const uint32_t state = word * 32 + uint32_t(__builtin_ctz(bits));
            if (render.values[state] != DxStateRenderDefault(state))
                mask[word] |= 1u << (state % 32);
        }
    m_buffer.push_back(mask[0]);
    m_buffer.push_back(mask[1]);
    for (uint32_t word = 0; word < 2; ++word)
        for (uint32_t bits = mask[word]; bits; bits &= bits - 1)
            m_buffer.push_back(render.values[word * 32 + uint32_t(__builtin_ctz(bits))]);
}

}  // namespace

// Growing the array fills any gap with null. The shader sits in its slot before Build runs, and
// Destroy later checks that it is still there. It is returned even when no pass compiled, so the
// caller has to ask Usable.
DxShader *DxStageShaderCreate(DxContext *context, uint32_t shaderId) {
    if (context->shaderArray.size() < size_t(shaderId) + 1)
        context->shaderArray.resize(size_t(shaderId) + 1, nullptr);
    auto *shader = new DxStageShader(context, shaderId);
    context->shaderArray[shaderId] = shader;
    shader->Build();
    return shader;
}
