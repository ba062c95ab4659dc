// Fixture writer of material device blocks ("DX9S"): sampler records,
// program blobs, techniques and passes laid out with relative offsets as
// the layer reads them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct DdiCallbackTable;

struct DxSbProgram {
    std::vector<uint32_t> tokens;
    std::vector<uint32_t> constantWords;  // first register | count << 16
    std::vector<std::string> names;
};

struct DxSbSampler {
    uint32_t layer = 0;
    std::vector<uint32_t> block;  // mask, values
};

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

// A technique of one pass that draws with pixel program `pixelProgram`.
DxSbTechnique DxSbOnePass(const char *name, uint16_t psMin, uint32_t pixelProgram = 0);

struct DxSbBlock {
    std::vector<DxSbSampler> samplers;
    std::vector<DxSbProgram> programs;
    std::vector<DxSbTechnique> techniques;
};

// The block from its tag; the returned bytes stay 4-aligned in a vector.
std::vector<uint8_t> DxSbWrite(const DxSbBlock &block);
// One program blob alone (chunk id, size, fields).
std::vector<uint8_t> DxSbWriteProgram(const DxSbProgram &program);

// The graphics core's side of device blocks: every material is a file whose
// chunk is `block` (none while it is empty), with `flags` and texture
// coordinates `coords`, and has one pass of one stage.
struct DxSbCore {
    std::vector<uint8_t> block;
    uint32_t flags = 0;
    std::vector<int32_t> coords;
    bool isFile = true;
};
// The core the callbacks serve; DxSbCoreInstall empties it and points the
// table's shader callbacks at it.
DxSbCore &DxSbCoreGet();
void DxSbCoreInstall(DdiCallbackTable *table);
