// Program shaders: materials whose device block ("DX9S") carries ready
// shader programs. The block is checked in full before use (every table,
// record, state block and program inside it, each program's bytecode
// too), a technique is chosen for the device's quality and shader
// versions, and its passes become records with their culling, stored
// programs, sampler blocks and texture-coordinate words.
#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/dx9/dx9bc.h"
#include "engine/gr/dx9/dx9shadercache.h"
#include "engine/gr/dx9/dx9shadergen.h"
#include "engine/gr/dx9/dx9state.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatfile.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtllog.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t AMAT_DATA_CHUNK_TECHNIQUE = GrMatFileChunkId("TECH");
constexpr uint32_t AMAT_DATA_CHUNK_PASS = GrMatFileChunkId("PASS");
// Eight words: tag and size, then a count and a relative table field each for samplers, programs
// and techniques.
constexpr uint32_t DX9S_HEADER = 32;
constexpr uint32_t TECHNIQUE_BYTES = 28;
constexpr uint32_t PASS_BYTES = 52;
constexpr uint32_t SAMPLER_BYTES = 12;
constexpr uint32_t MAX_PASS_SAMPLERS = SHADER_STAGES_TRACKED;

// Copies the bytes instead of casting the pointer, so the address need not be aligned.
uint32_t Word(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t Half(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// A checked view of the block: every target of a relative field, with room
// for what is read there.
struct Block {
    const uint8_t *start;
    const uint8_t *end;
    // Returns null unless the field and the `bytes` behind its target lie inside the block. In a
    // block of 100 bytes, a field at 12 holding 20 leads to 32, where 68 bytes may be asked for
    // and 69 fail. The target is compared with the block size before the subtraction, which could
    // otherwise wrap, and 64-bit sizes keep a huge count times 4 from overflowing. Asking for zero
    // bytes exactly at the end is allowed.
    const uint8_t *Rel(const uint8_t *field, uint64_t bytes) const {
        if (field < start || field + 4 > end)
            return nullptr;
        const int64_t target = int64_t(field - start) + int32_t(Word(field));
        if (target < 0 || uint64_t(target) > uint64_t(end - start) || bytes > uint64_t(end - start) - uint64_t(target))
            return nullptr;
        return start + target;
    }
    // Follows entry `index` of a table of relative fields. Each entry counts from its own
    // position, not from the start of the table.
    const uint8_t *Entry(const uint8_t *table, uint32_t index, uint64_t bytes) const {
        return Rel(table + 4 * size_t(index), bytes);
    }
};

// Mask and value count of a state block agree, and every state it names
// has a default the state code can return to.
bool StateBlockOk(const uint8_t *words, uint32_t length, uint32_t masks, bool render) {
    if (length < masks)
        return false;
    uint32_t bits = 0;
    for (uint32_t m = 0; m < masks; ++m) {
        const uint32_t mask = Word(words + 4 * m);
        bits += DxStateBlockBits(mask);
        // Clears the lowest set bit on each turn, visiting the states in ascending order. Bit 3 of
        // the second mask is state 35.
        for (uint32_t b = mask; b; b &= b - 1) {
            const uint32_t state = m * 32 + uint32_t(__builtin_ctz(b));
            if (render ? !DxStateRenderHasDefault(state) : !DxStateSamplerHasDefault(state))
                return false;
        }
    }
    // One mask word with five bits set needs exactly 6 words. Code that later sizes the block by
    // its mask relies on this.
    return length == masks + bits;
}

// Walks the whole block once and stops at the first fault, leaving its text in `why`.
// ProgramShader uses the results of Rel and Entry without null tests, so whatever it reads later
// must be checked here first.
struct Checker {
    Block b;
    std::string why;
    bool Fail(const char *what) {
        why = what;
        return false;
    }
    bool Check() {
        if (b.end - b.start < int64_t(DX9S_HEADER))
            return Fail("block too short");
        const uint32_t samplerCount = Word(b.start + 8), shaderCount = Word(b.start + 16);
        const uint32_t techniqueCount = Word(b.start + 24);
        const uint8_t *samplers = b.Rel(b.start + 12, uint64_t(samplerCount) * 4);
        // Without programs the table field is not followed; the block start merely serves as a
        // non-null value for the test below. Any pass in such a block fails later, since its pixel
        // program index cannot be below 0.
        const uint8_t *shaders = shaderCount ? b.Rel(b.start + 20, uint64_t(shaderCount) * 4) : b.start;
        const uint8_t *techniques = b.Rel(b.start + 28, uint64_t(techniqueCount) * 4);
        if (!samplers || !shaders || !techniques)
            return Fail("table outside the block");
        for (uint32_t s = 0; s < samplerCount; ++s) {
            const uint8_t *rec = b.Entry(samplers, s, SAMPLER_BYTES);
            if (!rec)
                return Fail("sampler record outside the block");
            const uint32_t length = Word(rec + 4);
            // Length 0 is a sampler without states of its own, and its offset is then ignored.
            if (length) {
                const uint8_t *block = b.Rel(rec + 8, uint64_t(length) * 4);
                if (!block || !StateBlockOk(block, length, 1, false))
                    return Fail("damaged sampler block");
            }
        }
        std::vector<const char *> names;
        // The cache tells programs apart by their version token: a pass must
        // name a program of the kind it uses.
        std::vector<bool> pixel(shaderCount);
        for (uint32_t i = 0; i < shaderCount; ++i) {
            const uint8_t *blob = b.Entry(shaders, i, 28);
            ShaderBlob sb;
            if (!blob || !ShaderBlobRead(blob, b.end, &sb, &names))
                return Fail("damaged program");
            // The parser takes words, so the tokens are copied out of the byte block first.
            std::vector<uint32_t> tokens(sb.tokenCount);
            std::memcpy(tokens.data(), sb.tokens, tokens.size() * 4);
            DxBcProgram program;
            std::string error;
            if (!DxBcParse(tokens.data(), tokens.size(), &program, &error)) {
                why = "program " + std::to_string(i) + ": " + error;
                return false;
            }
            pixel[i] = program.pixel;
        }
        for (uint32_t t = 0; t < techniqueCount; ++t) {
            const uint8_t *tech = b.Entry(techniques, t, TECHNIQUE_BYTES);
            if (!tech || Word(tech) != AMAT_DATA_CHUNK_TECHNIQUE)
                return Fail("damaged technique");
            const uint8_t *name = b.Rel(tech + 8, 1);
            // Rel vouches for a single byte, so the terminator is searched for up to the end of
            // the block. This also makes the first letter, which picks the tier, readable.
            if (!name || !std::memchr(name, 0, size_t(b.end - name)))
                return Fail("technique name outside the block");
            const uint32_t passCount = Word(tech + 16);
            const uint8_t *passes = b.Rel(tech + 20, uint64_t(passCount) * 4);
            if (!passes)
                return Fail("pass table outside the block");
            for (uint32_t p = 0; p < passCount; ++p) {
                const uint8_t *pass = b.Entry(passes, p, PASS_BYTES);
                if (!pass || Word(pass) != AMAT_DATA_CHUNK_PASS)
                    return Fail("damaged pass");
                const uint32_t renderLength = Word(pass + 8);
                if (renderLength) {
                    const uint8_t *render = b.Rel(pass + 12, uint64_t(renderLength) * 4);
                    if (!render || !StateBlockOk(render, renderLength, 2, true))
                        return Fail("damaged render-state block");
                }
                const uint32_t passSamplers = Word(pass + 16);
                if (passSamplers > MAX_PASS_SAMPLERS)
                    return Fail("too many samplers in a pass");
                if (passSamplers) {
                    const uint8_t *list = b.Rel(pass + 20, uint64_t(passSamplers) * 4);
                    if (!list)
                        return Fail("sampler list outside the block");
                    for (uint32_t s = 0; s < passSamplers; ++s)
                        if (Word(list + 4 * s) >= samplerCount)
                            return Fail("sampler index past the table");
                }
                // A pass must name a pixel program from the table; this bound also protects the
                // lookup in `pixel` that follows.
                if (Word(pass + 24) >= shaderCount)
                    return Fail("pixel program index past the table");
                if (!pixel[Word(pass + 24)])
                    return Fail("vertex program named as the pixel program");
                // An index at or past the count is legal and asks for a generated vertex program,
                // so the kind is tested just for indices inside the table.
                if (Word(pass + 28) < shaderCount && pixel[Word(pass + 28)])
                    return Fail("pixel program named as the vertex program");
                const uint32_t coords = Word(pass + 32);
                if (coords > VS_TEXGEN_MAX)
                    return Fail("more than 7 texture coordinates");
                // Both lists are read with the same count, so both must have room for it.
                if (coords && (!b.Rel(pass + 36, uint64_t(coords) * 4) || !b.Rel(pass + 40, uint64_t(coords) * 4)))
                    return Fail("texture coordinates outside the block");
            }
        }
        return true;
    }
};

// The graphics core's answers about a shader, through its callbacks: whether
// it is defined by a material program, and the program's device block with
// the shader flags and coordinate table.
bool GrShaderIsProgram(uint32_t shaderId) {
    // An empty slot and the do-nothing callback both count as no. The cast is needed for the
    // comparison because the slot has its own function type.
    const DdiCallbackTable &cb = DxCallbacks();
    return cb.shaderIsFile && reinterpret_cast<DdiCallback>(cb.shaderIsFile) != DdiDoNothing &&
           cb.shaderIsFile(shaderId);
}

const uint8_t *GrShaderGetProgram(uint32_t shaderId, uint32_t *flags, uint32_t *coordCount, const int32_t **coords) {
    const DdiCallbackTable &cb = DxCallbacks();
    // A null result tells the constructor there is no block; the output parameters then keep the
    // values the caller gave them.
    if (!cb.shaderGetFileChunk || reinterpret_cast<DdiCallback>(cb.shaderGetFileChunk) == DdiDoNothing)
        return nullptr;
    return static_cast<const uint8_t *>(cb.shaderGetFileChunk(shaderId, GR_MATFILE_CHUNK_DX9S, flags, coordCount,
                                                              coords));
}

struct ProgramPass {
    // What a pass needs at draw time, worked out once in BuildPasses. `samplerLayers`,
    // `stageFlags` and the sampler blocks are own copies, while `record` points into the core's
    // block.
    uint32_t cullMode;
    uint32_t pixelProgram;
    uint32_t vertexProgram;
    uint32_t variant;
    std::vector<uint32_t> samplerLayers;
    std::vector<uint32_t> stageFlags;
    std::vector<uint32_t> samplerBlocks;  // [count, offsets..., blocks...]
    const uint8_t *record;
};

// The level to force on samplers, or 0 for none. The highest capability bit wins, so caps of 0x6
// give 8 and 0xE give 16; if either metric query fails, or metric 12 is not 1, nothing is forced.
uint32_t AnisotropyLevel(DxContext *context) {
    uint32_t wanted = 0, caps = 0;
    if (!DxQueryMetric(context, 12, &wanted) || wanted != 1 || !DxQueryMetric(context, 19, &caps))
        return 0;
    return (caps & 0x8) ? 16 : (caps & 0x4) ? 8 : (caps & 0x2) ? 4 : 0;
}

class ProgramShader : public DxShader {
public:
    // Enters itself in the context's table before looking at the block, so a shader with a missing
    // or damaged block still has its entry, which Destroy asserts and clears. Such a shader stays
    // at NONE and reports itself as not usable.
    ProgramShader(DxContext *context, uint32_t shaderId) : m_context(context), m_shaderId(shaderId) {
        if (context->shaderArray.size() < size_t(shaderId) + 1)
            context->shaderArray.resize(size_t(shaderId) + 1, nullptr);
        context->shaderArray[shaderId] = this;
        // Made by the first program shader of a context and shared by later ones; BuildPasses
        // registers programs in it, so it must exist by then.
        if (!context->shaderCache)
            context->shaderCache = ShaderCacheCreate(context->device);
        const DdiCallbackTable &cb = DxCallbacks();
        uint32_t transformCount = 0;
        const int32_t *transforms = nullptr;
        const uint8_t *chunk = GrShaderGetProgram(shaderId, &m_flags, &transformCount, &transforms);
        if (!chunk)
            return;
        // The size word leaves out the tag and itself, so the end lies 8 bytes further on.
        Checker check{{chunk, chunk + 8 + Word(chunk + 4)}, {}};
        if (!check.Check()) {
            LogMsgA(2, "Invalid shader data for %u.", shaderId);
            LogMsgA(2, "Shader %u: %s.", shaderId, check.why.c_str());
            return;
        }
        // Set after the check has passed, since the methods below read through m_block without
        // testing for null.
        m_block = check.b;
        // The core's table is copied. A null table gives an empty list whatever the count says.
        m_coords.assign(transforms, transforms + (transforms ? transformCount : 0));
        // At shader level 0, or with no techniques in the block, the shader stays unusable.
        if (context->shaderLevel && Word(chunk + 24))
            ChooseTechnique();
        // A technique without passes has nothing to draw with and is treated like having none.
        // Creation is reported to the core just for a shader that did get passes.
        if (m_technique != NONE && Word(Technique() + 16)) {
            BuildPasses();
            if (cb.markCreated && reinterpret_cast<DdiCallback>(cb.markCreated) != DdiDoNothing)
                cb.markCreated(context->deviceId, 7, shaderId);
        } else {
            m_technique = NONE;
            m_block = {};
        }
    }

    void Destroy(uint32_t flags) override {
        ASSERTMSG(m_context->shaderArray[m_shaderId] == this, "m_context->shaderArray[m_shaderId] == this");
        m_context->shaderArray[m_shaderId] = nullptr;
        // Undoes the registrations of BuildPasses one for one: a program used by two passes was
        // registered twice and is released twice. NONE stands for a generated vertex program,
        // which was never registered here.
        for (const ProgramPass &pass : m_passes) {
            ShaderCacheRelease(m_context->shaderCache, pass.pixelProgram);
            if (pass.vertexProgram != NONE)
                ShaderCacheRelease(m_context->shaderCache, pass.vertexProgram);
        }
        m_passes.clear();
        DxShader::Destroy(flags);
    }

    // Sets the device up for one pass and fills `out` for the caller; 0 means the index is past
    // the last pass. The pointers in `out` lead into this object's pass record, its shared word
    // buffer and the cache's constant list, so the caller must not keep them beyond the shader.
    int32_t ApplyPass(uint32_t index, DxPassOutputs *out) override {
        ASSERTMSG(m_block.start, "m_data");
        ASSERTMSG(m_technique != NONE, "m_technique != (unsigned)-1");
        if (index >= m_passes.size())
            return 0;
        const ProgramPass &pass = m_passes[index];
        const uint8_t *rec = pass.record;
        const uint32_t coords = Word(rec + 32);
        const uint8_t *words = coords ? m_block.Rel(rec + 36, uint64_t(coords) * 4) : nullptr;
        CopyWords(words, coords, &m_texGen);
        out->samplerCount = uint32_t(pass.samplerLayers.size());
        out->samplerLayers = pass.samplerLayers.data();
        out->texCoordCount = coords;
        out->stageWords = m_texGen.data();
        out->stageFlags = pass.stageFlags.data();
        out->passFlags = Word(rec + 48);

        const uint32_t renderLength = Word(rec + 8);
        // A pass without a render block still hands over two zero masks, a block that names no
        // states, so the state code runs for every applied pass.
        std::vector<uint32_t> render(2, 0);
        if (renderLength)
            CopyWords(m_block.Rel(rec + 12, uint64_t(renderLength) * 4), renderLength, &render);
        DxStateApplyRender(m_context, uint32_t(render.size()), render.data());
        // Follows the render block so that the mode chosen in BuildPasses wins over any cull state
        // the block holds.
        DxStateSetRender(m_context, D3DRS_CULLMODE, pass.cullMode);
        for (uint32_t s = 0; s < pass.samplerLayers.size(); ++s) {
            // There may be more samplers than coordinate words, hence the bound on s. The all-ones
            // word has bit 0x100 set as well and must be ruled out before that bit is read as
            // projection.
            const bool projected = s < coords && m_texGen[s] != 0xFFFFFFFFu && (m_texGen[s] & 0x100);
            const uint32_t stage[2] = {1u << D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED};
            // A block of one zero mask names no state, so an unprojected stage does not ask for
            // the transform flag.
            const uint32_t none[1] = {0};
            DxStateApplyStage(m_context, s, projected ? 2 : 1, projected ? stage : none);
        }
        for (uint32_t s = 0; s < pass.samplerLayers.size(); ++s) {
            // Entry 1 + s holds the index of the block within the same vector. Its length is not
            // stored but follows from the mask: one word plus one for each set bit.
            const uint32_t *block = &pass.samplerBlocks[pass.samplerBlocks[1 + s]];
            DxStateApplySampler(m_context, s, 1 + DxStateBlockBits(block[0]), block);
        }
        const std::vector<uint32_t> *constants = nullptr;
        IDxPixelShader *ps = ShaderCacheGetPixelShader(m_context->shaderCache, pass.pixelProgram, &constants);
        // The context remembers the bound shader across all its shaders, so the device is called
        // just on a change; both must be updated together.
        if (ps != m_context->currentPixelShader) {
            m_context->currentPixelShader = ps;
            DX_CHECK(m_context->device->SetPixelShader(ps));
        }
        if (m_context->fogEnabled) {
            // With none of the bits 0x380 set, the context's fog colour is used. Otherwise 0x80
            // goes before 0x100, so flags of 0x180 give 0, and 0x200 alone gives white.
            const uint32_t flags = out->passFlags;
            const uint32_t colour = !(flags & 0x380)  ? m_context->fogColorArgb
                                    : (flags & 0x80)  ? 0
                                    : (flags & 0x100) ? 0xFF7F7F7Fu
                                                      : 0xFFFFFFFFu;
            // renderValues mirrors what the device holds. Setting one without the other would make
            // a later comparison skip a change that is needed.
            if (colour != m_context->renderValues[D3DRS_FOGCOLOR]) {
                m_context->renderValues[D3DRS_FOGCOLOR] = colour;
                DX_CHECK(m_context->device->SetRenderState(D3DRS_FOGCOLOR, colour));
            }
        }
        out->pixelConstMap = constants ? constants->data() : nullptr;
        // The list holds two words per constant entry, so its size is halved.
        out->pixelConstPairs = constants ? uint32_t(constants->size() / 2) : 0;
        return 1;
    }

    uint32_t PassCount() override { return uint32_t(m_passes.size()); }

    void VertexInputs(uint32_t index, int32_t *vertexProgram, uint32_t *variant, uint32_t *texCoordCount,
                      const uint32_t **stageWords) override {
        // Reads the same coordinate words as ApplyPass but leaves the device alone. A generated
        // vertex program comes out as -1, the signed form of NONE.
        ASSERTMSG(index < m_passes.size(), "passIndex < m_passes.Count()");
        ASSERTMSG(m_technique != NONE, "m_technique != (unsigned)-1");
        const ProgramPass &pass = m_passes[index];
        const uint32_t coords = Word(pass.record + 32);
        CopyWords(coords ? m_block.Rel(pass.record + 36, uint64_t(coords) * 4) : nullptr, coords, &m_texGen);
        *vertexProgram = int32_t(pass.vertexProgram);
        *variant = pass.variant;
        *texCoordCount = coords;
        *stageWords = m_texGen.data();
    }

    int32_t Usable() override { return m_technique != NONE; }

private:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    // A count of 0 empties the vector and does not touch `at`, so callers may pass null with it.
    static void CopyWords(const uint8_t *at, uint32_t count, std::vector<uint32_t> *out) {
        out->resize(count);
        if (count)
            std::memcpy(out->data(), at, size_t(count) * 4);
    }

    // Valid once m_technique is set; with NONE the index would lie far outside the table.
    const uint8_t *Technique() const {
        return m_block.Entry(m_block.Rel(m_block.start + 28, 4), m_technique, TECHNIQUE_BYTES);
    }

    // Goes through the table in order and stops at the first technique whose tier the quality
    // allows, so better tiers must come first. At quality 1 a table of h, m, l passes over the
    // first two and takes l. If no tier fits, the last technique the device's shader versions can
    // run remains chosen, so a table with just h is still used at quality 1.
    void ChooseTechnique() {
        const uint32_t count = Word(m_block.start + 24);
        const uint8_t *table = m_block.Rel(m_block.start + 28, uint64_t(count) * 4);
        const uint32_t quality = m_context->shaderLevel;
        // The low half of a Direct3D shader version holds major and minor, so 0xFFFF0300 becomes
        // 0x300 and compares directly with a technique's minimum.
        const uint32_t ps = m_context->adapter.psVersion & 0xFFFF, vs = m_context->adapter.vsVersion & 0xFFFF;
        uint32_t chosen = NONE;
        for (uint32_t t = 0; t < count; ++t) {
            const uint8_t *tech = m_block.Entry(table, t, TECHNIQUE_BYTES);
            if (Half(tech + 24) > ps || Half(tech + 26) > vs)
                continue;
            chosen = t;
            const char tier = char(*m_block.Rel(tech + 8, 1));
            if ((tier == 'h' && quality > 2) || (tier == 'm' && quality > 1) || (tier == 'l' && quality > 0))
                break;
            // An unknown first letter is logged, but the technique stays chosen and ends the
            // search.
            if (tier != 'h' && tier != 'm' && tier != 'l') {
                LogMsgA(2, "Invalid shader technique name for %u.", m_shaderId);
                break;
            }
        }
        m_technique = chosen;
    }

    // Turns the chosen technique into pass records. Checker has already followed the same offsets,
    // so the pointers and the results of ShaderBlobRead are not tested again.
    void BuildPasses() {
        const uint8_t *tech = Technique();
        ASSERTMSG(Word(tech) == AMAT_DATA_CHUNK_TECHNIQUE, "technique->id == AMAT_DATA_CHUNK_TECHNIQUE");
        const uint32_t passCount = Word(tech + 16);
        const uint8_t *table = m_block.Rel(tech + 20, uint64_t(passCount) * 4);
        const uint32_t samplerCount = Word(m_block.start + 8), shaderCount = Word(m_block.start + 16);
        const uint8_t *samplers = m_block.Rel(m_block.start + 12, uint64_t(samplerCount) * 4);
        const uint8_t *shaders = m_block.Rel(m_block.start + 20, uint64_t(shaderCount) * 4);
        const uint32_t level = AnisotropyLevel(m_context);
        m_passes.resize(passCount);
        for (uint32_t p = 0; p < passCount; ++p) {
            ProgramPass &pass = m_passes[p];
            const uint8_t *rec = pass.record = m_block.Entry(table, p, PASS_BYTES);
            ASSERTMSG(Word(rec) == AMAT_DATA_CHUNK_PASS, "passData->id == AMAT_DATA_CHUNK_PASS");
            const uint32_t flags = Word(rec + 48);
            // The shader's own flags outrank those of the pass: 0x10 turns culling off even if the
            // pass asks for it with bit 1. Within each group the first match wins.
            pass.cullMode = (m_flags & 0x4)    ? D3DCULL_CCW
                            : (m_flags & 0x8)  ? D3DCULL_CW
                            : (m_flags & 0x10) ? D3DCULL_NONE
                            : (flags & 1)      ? D3DCULL_CCW
                            : (flags & 2)      ? D3DCULL_CW
                                               : D3DCULL_NONE;
            const uint32_t passSamplers = Word(rec + 16);
            const uint8_t *list = passSamplers ? m_block.Rel(rec + 20, uint64_t(passSamplers) * 4) : nullptr;
            std::vector<const uint8_t *> records;
            for (uint32_t s = 0; s < passSamplers; ++s) {
                records.push_back(m_block.Entry(samplers, Word(list + 4 * s), SAMPLER_BYTES));
                pass.samplerLayers.push_back(Word(records.back()));
            }
            const uint32_t coords = Word(rec + 32);
            const uint8_t *stageWords = coords ? m_block.Rel(rec + 40, uint64_t(coords) * 4) : nullptr;
            for (uint32_t c = 0; c < coords; ++c) {
                const uint32_t w = Word(stageWords + 4 * c);
                // The low byte indexes the coordinate table and bit 0x100 is carried over: 0x102
                // with a table value of 5 at index 2 becomes 0x105. An index past the table is
                // kept as NONE, so the list still lines up with the coordinates.
                if (w == NONE || (w & 0xFF) >= m_coords.size())
                    pass.stageFlags.push_back(NONE);
                else
                    pass.stageFlags.push_back(uint32_t(m_coords[w & 0xFF]) + ((w & 0x100) ? 0x100 : 0));
            }
            std::vector<const char *> names;
            ShaderBlob blob;
            ShaderBlobRead(m_block.Entry(shaders, Word(rec + 24), 28), m_block.end, &blob, &names);
            pass.pixelProgram = ShaderCacheRegister(m_context->shaderCache, blob);
            pass.vertexProgram = NONE;
            // An index at or past the count leaves NONE in place, and Destroy relies on that to
            // know there is nothing to release.
            if (Word(rec + 28) < shaderCount) {
                ShaderBlobRead(m_block.Entry(shaders, Word(rec + 28), 28), m_block.end, &blob, &names);
                pass.vertexProgram = ShaderCacheRegister(m_context->shaderCache, blob);
            }
            pass.variant = Word(rec + 44) + ((m_flags & 0x1000) ? 0x10 : 0);
            BuildSamplerBlocks(&pass, records, level);
        }
    }

    // [count, offsets, blocks]; while the forced anisotropy lasts, each block
    // also sets anisotropic minification, linear mip filtering and the level.
    static void BuildSamplerBlocks(ProgramPass *pass, const std::vector<const uint8_t *> &records, uint32_t level) {
        std::vector<uint32_t> &out = pass->samplerBlocks;
        const uint32_t n = uint32_t(records.size());
        out.assign(1 + n, 0);
        out[0] = n;
        // Once one sampler rules the forcing out, it stays off for the rest of the pass; samplers
        // merged before it keep their forced states.
        bool active = level != 0;
        const uint32_t forced = 1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER | 1u << D3DSAMP_MAXANISOTROPY;
        for (uint32_t s = 0; s < n; ++s) {
            const uint32_t length = Word(records[s] + 4);
            // A sampler without a block becomes a single zero mask, so each sampler has a block
            // that ApplyPass can read.
            std::vector<uint32_t> block(1, 0);
            if (length) {
                block.resize(length);
                const int32_t rel = int32_t(Word(records[s] + 8));
                std::memcpy(block.data(), records[s] + 8 + rel, size_t(length) * 4);
            }
            // Finds a state's value by counting the mask bits below it. With mask 0xE6 (states 1,
            // 2, 5, 6, 7), state 6 has three lower bits, so its value is at block[4]. A state that
            // is not in the mask returns false and leaves `v` alone.
            auto value = [&](uint32_t state, uint32_t *v) {
                if (!((block[0] >> state) & 1))
                    return false;
                *v = block[1 + DxStateBlockBits(block[0] & ((1u << state) - 1))];
                return true;
            };
            uint32_t v = 0;
            // Point minification, a mip filter of none or point, or an anisotropy already above
            // the level shows a sampler that wants its own filtering. States the block does not
            // name do not count against forcing.
            if (active && ((value(D3DSAMP_MINFILTER, &v) && v == D3DTEXF_POINT) ||
                           (value(D3DSAMP_MIPFILTER, &v) && v <= D3DTEXF_POINT) ||
                           (value(D3DSAMP_MAXANISOTROPY, &v) && v > level)))
                active = false;
            if (active) {
                const uint32_t mask = block[0] | forced;
                std::vector<uint32_t> merged(1, mask);
                // Rebuilt in ascending bit order because the values must line up with the enlarged
                // mask. Mask 0xE6 becomes 0x4E6: the block grows from 6 to 7 words, with both
                // filters replaced and the level added at the end.
                for (uint32_t b = mask; b; b &= b - 1) {
                    const uint32_t state = uint32_t(__builtin_ctz(b));
                    if (state == D3DSAMP_MINFILTER)
                        merged.push_back(D3DTEXF_ANISOTROPIC);
                    else if (state == D3DSAMP_MIPFILTER)
                        merged.push_back(D3DTEXF_LINEAR);
                    else if (state == D3DSAMP_MAXANISOTROPY)
                        merged.push_back(level);
                    else
                        merged.push_back(value(state, &v) ? v : 0);
                }
                block = merged;
            }
            // Taken before the append, so it is where this block begins. With two samplers the
            // first block starts at 3, and if it is 6 words long the second starts at 9.
            out[1 + s] = uint32_t(out.size());
            out.insert(out.end(), block.begin(), block.end());
        }
    }

    DxContext *m_context;
    uint32_t m_shaderId;
    uint32_t m_flags = 0;
    // A view into the core's memory and not a copy: the chunk must stay in place as long as this
    // shader is used. A null start means no accepted block.
    Block m_block = {};
    std::vector<int32_t> m_coords;
    // An index into the block's technique table; NONE marks the shader as unusable.
    uint32_t m_technique = NONE;
    std::vector<ProgramPass> m_passes;
    // Scratch space shared by ApplyPass and VertexInputs. Both hand out a pointer to it, which
    // holds just until the next call of either.
    std::vector<uint32_t> m_texGen;
};

}  // namespace

// Asks the core alone; the block is not looked at, so a yes does not promise a usable shader.
bool DxShaderIsProgram(uint32_t shaderId) {
    return GrShaderIsProgram(shaderId);
}

// Returns an object even when the block is missing or damaged; the caller learns that from
// Usable().
DxShader *ProgramShaderCreate(DxContext *context, uint32_t shaderId) {
    return new ProgramShader(context, shaderId);
}
