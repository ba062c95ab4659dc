#include "engine/gr/dx9/testsupport/dxsbbuild.h"

#include <cstring>

#include "engine/gr/grddi.h"
#include "engine/gr/grmatfile.h"

namespace {

struct Out {
    std::vector<uint8_t> bytes;
    size_t Put(uint32_t v) {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(&bytes[at], &v, 4);
        return at;
    }
    void Set(size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); }
    // A relative field at `at` pointing to `target`.
    void Rel(size_t at, size_t target) { Set(at, uint32_t(int32_t(int64_t(target) - int64_t(at)))); }
    size_t Words(const std::vector<uint32_t> &w) {
        const size_t at = bytes.size();
        for (uint32_t v : w)
            Put(v);
        return at;
    }
    size_t Text(const std::string &s) {
        const size_t at = bytes.size();
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        while (bytes.size() % 4)
            bytes.push_back(0);
        return at;
    }
};

constexpr uint32_t Tag(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

size_t Program(Out &o, const DxSbProgram &p) {
    const size_t start = o.Put(Tag("SHDR"));
    const size_t size = o.Put(0);
    o.Put(uint32_t(p.tokens.size()));
    const size_t tokens = o.Put(0);
    o.Put(uint32_t(p.names.size()));
    const size_t words = o.Put(0);
    const size_t names = o.Put(0);
    o.Rel(tokens, o.Words(p.tokens));
    o.Rel(words, o.Words(p.constantWords));
    std::vector<size_t> slots;
    const size_t table = o.bytes.size();
    for (size_t i = 0; i < p.names.size(); ++i)
        slots.push_back(o.Put(0));
    o.Rel(names, table);
    for (size_t i = 0; i < p.names.size(); ++i)
        o.Rel(slots[i], o.Text(p.names[i]));
    o.Set(size, uint32_t(o.bytes.size() - start - 8));
    return start;
}

}  // namespace

std::vector<uint8_t> DxSbWriteProgram(const DxSbProgram &program) {
    Out o;
    Program(o, program);
    return o.bytes;
}

std::vector<uint8_t> DxSbWrite(const DxSbBlock &b) {
    Out o;
    o.Put(Tag("DX9S"));
    const size_t size = o.Put(0);
    o.Put(uint32_t(b.samplers.size()));
    const size_t samplerTable = o.Put(0);
    o.Put(uint32_t(b.programs.size()));
    const size_t programTable = o.Put(0);
    o.Put(uint32_t(b.techniques.size()));
    const size_t techniqueTable = o.Put(0);

    std::vector<size_t> slots;
    o.Rel(samplerTable, o.bytes.size());
    for (size_t i = 0; i < b.samplers.size(); ++i)
        slots.push_back(o.Put(0));
    for (size_t i = 0; i < b.samplers.size(); ++i) {
        o.Rel(slots[i], o.bytes.size());
        o.Put(b.samplers[i].layer);
        o.Put(uint32_t(b.samplers[i].block.size()));
        const size_t rel = o.Put(0);
        o.Rel(rel, o.Words(b.samplers[i].block));
    }
    slots.clear();
    o.Rel(programTable, o.bytes.size());
    for (size_t i = 0; i < b.programs.size(); ++i)
        slots.push_back(o.Put(0));
    for (size_t i = 0; i < b.programs.size(); ++i)
        o.Rel(slots[i], Program(o, b.programs[i]));
    slots.clear();
    o.Rel(techniqueTable, o.bytes.size());
    for (size_t i = 0; i < b.techniques.size(); ++i)
        slots.push_back(o.Put(0));
    for (size_t t = 0; t < b.techniques.size(); ++t) {
        const DxSbTechnique &tech = b.techniques[t];
        const size_t start = o.Put(Tag("TECH"));
        o.Rel(slots[t], start);
        o.Put(28);
        const size_t name = o.Put(0);
        o.Put(0);
        o.Put(uint32_t(tech.passes.size()));
        const size_t passTable = o.Put(0);
        o.Put(uint32_t(tech.psMin) | uint32_t(tech.vsMin) << 16);
        o.Rel(name, o.Text(tech.name));
        std::vector<size_t> passSlots;
        o.Rel(passTable, o.bytes.size());
        for (size_t p = 0; p < tech.passes.size(); ++p)
            passSlots.push_back(o.Put(0));
        for (size_t p = 0; p < tech.passes.size(); ++p) {
            const DxSbPass &pass = tech.passes[p];
            const size_t at = o.Put(Tag("PASS"));
            o.Rel(passSlots[p], at);
            o.Put(52);
            o.Put(uint32_t(pass.renderBlock.size()));
            const size_t render = o.Put(0);
            o.Put(uint32_t(pass.samplers.size()));
            const size_t samplers = o.Put(0);
            o.Put(pass.pixelProgram);
            o.Put(pass.vertexProgram);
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

namespace {

DxSbCore s_core;

const void *CoreGetChunk(uint32_t, uint32_t chunkId, uint32_t *flags, uint32_t *count, const int32_t **coords) {
    *flags = s_core.flags;
    *count = uint32_t(s_core.coords.size());
    *coords = s_core.coords.data();
    return chunkId == GR_MATFILE_CHUNK_DX9S && !s_core.block.empty() ? s_core.block.data() : nullptr;
}

bool CoreIsFile(uint32_t) {
    return s_core.isFile;
}

bool CoreGetPass(uint32_t, uint32_t pass, uint32_t *stageCount, DdiStageDef *stages, uint32_t *shaderFlags,
                 uint32_t *isLast) {
    if (pass)
        return false;
    stages[0] = DdiStageDef{0, 1, 24, 0, -1, 0x7FFFFFFF, -1, -1, -1};
    stageCount[0] = 1;
    *shaderFlags = 0x4;
    *isLast = 1;
    return true;
}

}  // namespace

DxSbCore &DxSbCoreGet() {
    return s_core;
}

void DxSbCoreInstall(DdiCallbackTable *table) {
    s_core = DxSbCore{};
    table->shaderGetFileChunk = CoreGetChunk;
    table->shaderIsFile = CoreIsFile;
    table->shaderGetPass = CoreGetPass;
}

DxSbTechnique DxSbOnePass(const char *name, uint16_t psMin, uint32_t pixelProgram) {
    DxSbTechnique t;
    t.name = name;
    t.psMin = psMin;
    t.vsMin = 0x101;
    DxSbPass pass;
    pass.pixelProgram = pixelProgram;
    t.passes.push_back(pass);
    return t;
}
