/*
 * Lays a material description out as one growing byte vector. Each record is written first with
 * zeros in its relative fields, whose offsets are remembered; the data is then appended behind it
 * and the fields are patched to point there. Put, Words and Text append and return where they
 * began, while Set and Rel overwrite a word that is already present. DxSbWrite nests this for
 * samplers, programs, techniques and passes, and fills in the total size last.
 */
#include "engine/gr/dx9/dx9sbwrite.h"

#include "engine/gr/dx9/dx9api.h"
#include "engine/gr/grmatfile.h"

#include <cstring>

// Returns an offset and not a pointer, because the vector may move when it grows; offsets stay
// good for a later Set or Rel.
size_t DxSbOut::Put(uint32_t v) {
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    std::memcpy(&bytes[at], &v, 4);
    return at;
}

void DxSbOut::Set(size_t at, uint32_t v) {
    std::memcpy(&bytes[at], &v, 4);
}

// The distance is signed and counted from the field itself. The sampler table field at offset 12
// points to a table at 32 by storing 20.
void DxSbOut::Rel(size_t at, size_t target) {
    Set(at, uint32_t(int32_t(int64_t(target) - int64_t(at))));
}

size_t DxSbOut::Words(const std::vector<uint32_t> &w) {
    const size_t at = bytes.size();
    for (uint32_t v : w)
        Put(v);
    return at;
}

// "high" takes 8 bytes: four letters, the terminator and three of padding, so the next Put starts
// on a word again.
size_t DxSbOut::Text(std::string_view s) {
    const size_t at = bytes.size();
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    while (bytes.size() % 4)
        bytes.push_back(0);
    return at;
}

namespace {

// Points the field at `table` to `count` empty relative fields written here.
std::vector<size_t> PutTable(DxSbOut &o, size_t table, size_t count) {
    // With a count of 0 the field still points at the current end, which a reader asking for zero
    // bytes there accepts.
    o.Rel(table, o.bytes.size());
    std::vector<size_t> slots;
    for (size_t i = 0; i < count; ++i)
        slots.push_back(o.Put(0));
    return slots;
}

size_t PutProgram(DxSbOut &o, const DxSbProgram &p) {
    const size_t start = o.Put(GrMatFileChunkId("SHDR"));
    const size_t size = o.Put(0);
    o.Put(uint32_t(p.tokens.size()));
    const size_t tokens = o.Put(0);
    o.Put(uint32_t(p.names.size()));
    const size_t words = o.Put(0);
    const size_t names = o.Put(0);
    o.Rel(tokens, o.Words(p.tokens));
    o.Rel(words, o.Words(p.constantWords));
    const std::vector<size_t> slots = PutTable(o, names, p.names.size());
    for (size_t i = 0; i < p.names.size(); ++i)
        o.Rel(slots[i], o.Text(p.names[i]));
    // The size leaves out the chunk id and the size word, hence the 8; names and tables appended
    // since then are included.
    o.Set(size, uint32_t(o.bytes.size() - start - 8));
    return start;
}

}  // namespace

DxSbSampler DxSbSamplerFiltered(uint32_t layer, uint32_t address, uint32_t mipFilter) {
    // Values follow the mask in ascending state number, so the list below must keep the order U,
    // V, magnification, minification, mip.
    const uint32_t mask = 1u << D3DSAMP_ADDRESSU | 1u << D3DSAMP_ADDRESSV | 1u << D3DSAMP_MAGFILTER |
                          1u << D3DSAMP_MINFILTER | 1u << D3DSAMP_MIPFILTER;
    return {layer, {mask, address, address, D3DTEXF_LINEAR, D3DTEXF_LINEAR, mipFilter}};
}

std::vector<uint8_t> DxSbWriteProgram(const DxSbProgram &program) {
    DxSbOut o;
    PutProgram(o, program);
    return o.bytes;
}

std::vector<uint8_t> DxSbWrite(const DxSbBlock &b) {
    DxSbOut o;
    o.Put(GrMatFileChunkId("DX9S"));
    const size_t size = o.Put(0);
    o.Put(uint32_t(b.samplers.size()));
    const size_t samplerTable = o.Put(0);
    o.Put(uint32_t(b.programs.size()));
    const size_t programTable = o.Put(0);
    o.Put(uint32_t(b.techniques.size()));
    const size_t techniqueTable = o.Put(0);

    std::vector<size_t> slots = PutTable(o, samplerTable, b.samplers.size());
    for (size_t i = 0; i < b.samplers.size(); ++i) {
        o.Rel(slots[i], o.bytes.size());
        o.Put(b.samplers[i].layer);
        o.Put(uint32_t(b.samplers[i].block.size()));
        const size_t rel = o.Put(0);
        o.Rel(rel, o.Words(b.samplers[i].block));
    }
    slots = PutTable(o, programTable, b.programs.size());
    // The argument is evaluated first, so the program is appended before the slot is patched; the
    // slot, being an offset, survives that growth.
    for (size_t i = 0; i < b.programs.size(); ++i)
        o.Rel(slots[i], PutProgram(o, b.programs[i]));
    slots = PutTable(o, techniqueTable, b.techniques.size());
    for (size_t t = 0; t < b.techniques.size(); ++t) {
        const DxSbTechnique &tech = b.techniques[t];
        const size_t start = o.Put(GrMatFileChunkId("TECH"));
        o.Rel(slots[t], start);
        // Seven words, counted with the tag, unlike the program's size field.
        o.Put(28);
        const size_t name = o.Put(0);
        o.Put(0);
        o.Put(uint32_t(tech.passes.size()));
        const size_t passTable = o.Put(0);
        // The reader takes these as two halves, pixel version at byte 24 and vertex version at 26:
        // 0x200 and 0x101 are stored as 0x01010200.
        o.Put(uint32_t(tech.psMin) | uint32_t(tech.vsMin) << 16);
        o.Rel(name, o.Text(tech.name));
        const std::vector<size_t> passSlots = PutTable(o, passTable, tech.passes.size());
        for (size_t p = 0; p < tech.passes.size(); ++p) {
            const DxSbPass &pass = tech.passes[p];
            const size_t at = o.Put(GrMatFileChunkId("PASS"));
            o.Rel(passSlots[p], at);
            o.Put(52);
            o.Put(uint32_t(pass.renderBlock.size()));
            const size_t render = o.Put(0);
            o.Put(uint32_t(pass.samplers.size()));
            const size_t samplers = o.Put(0);
            o.Put(pass.pixelProgram);
            o.Put(pass.vertexProgram);
            // One count serves both the texGen and the stage words, so the two lists must have
            // equal length.
            o.Put(uint32_t(pass.texGen.size()));
            const size_t texGen = o.Put(0);
            const size_t stage = o.Put(0);
            o.Put(pass.variant);
            o.Put(pass.flags);
            o.Rel(render, o.Words(pass.renderBlock));
            o.Rel(samplers, o.Words(pass.samplers));
            o.Rel(texGen, o.Words(pass.texGen));
            o.Rel(stage, o.Words(pass.stageWords));
        }
    }
    o.Set(size, uint32_t(o.bytes.size() - 8));
    return o.bytes;
}
