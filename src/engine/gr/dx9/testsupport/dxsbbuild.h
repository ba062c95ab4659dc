// Fixtures of material device blocks ("DX9S") and a graphics core that
// serves them.
#pragma once
#include "engine/gr/dx9/dx9sbwrite.h"

#include <cstdint>
#include <vector>

struct DdiCallbackTable;

// A technique of one pass that draws with pixel program `pixelProgram`.
DxSbTechnique DxSbOnePass(const char *name, uint16_t psMin, uint32_t pixelProgram = 0);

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
