// Writer of material device blocks ("DX9S"): sampler records, program
// blobs, techniques and passes laid out with relative offsets as the
// shader binary reader takes them. Built-in materials and test fixtures
// both describe a block here and let DxSbWrite lay it out.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Little-endian words; relative fields count from their own position.
struct DxSbOut {
    std::vector<uint8_t> bytes;
    size_t Put(uint32_t v);
    void Set(size_t at, uint32_t v);
    // A relative field at `at` pointing to `target`.
    void Rel(size_t at, size_t target);
    size_t Words(const std::vector<uint32_t> &w);
    // NUL-terminated, padded to a word.
    size_t Text(std::string_view s);
};

struct DxSbProgram {
    std::vector<uint32_t> tokens;
    std::vector<uint32_t> constantWords;  // first register | count << 16
    std::vector<std::string> names;
};

struct DxSbSampler {
    uint32_t layer = 0;
    std::vector<uint32_t> block;  // mask, values
};

// A sampler on `layer` with both address modes `address`, linear
// magnification and minification, and mip filter `mipFilter`.
DxSbSampler DxSbSamplerFiltered(uint32_t layer, uint32_t address, uint32_t mipFilter);

struct DxSbPass {
    std::vector<uint32_t> renderBlock;  // two masks, values
    std::vector<uint32_t> samplers;     // indices into the sampler table
    uint32_t pixelProgram = 0;
    uint32_t vertexProgram = 0xFFFFFFFF;  // at or past the program count: generated
    std::vector<uint32_t> texGen;
    std::vector<uint32_t> stageWords;  // as many as texGen
    uint32_t variant = 0;
    uint32_t flags = 0;
};

struct DxSbTechnique {
    std::string name;
    uint16_t psMin = 0, vsMin = 0;
    std::vector<DxSbPass> passes;
};

struct DxSbBlock {
    std::vector<DxSbSampler> samplers;
    std::vector<DxSbProgram> programs;
    std::vector<DxSbTechnique> techniques;
};

// The block from its tag; the returned bytes stay 4-aligned in a vector.
std::vector<uint8_t> DxSbWrite(const DxSbBlock &block);
// One program blob alone (chunk id, size, fields).
std::vector<uint8_t> DxSbWriteProgram(const DxSbProgram &program);
