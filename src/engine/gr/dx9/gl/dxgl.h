// The OpenGL back-end: executes the device interface on OpenGL 3.3 core.
// Headless (no display) it draws through EGL without a surface into an
// off-screen back buffer; with a display the presented frame is shown in
// the device window.
#pragma once
#include "engine/gr/dx9/dx9api.h"

#include <cstdint>
#include <vector>

// What the back-end sent the GL since the process started: draws, the
// draws that brought vertices, those whose vertices had to go up (the rest
// drew from what the GL held), and the constant uploads.
struct DxGlStats {
    uint64_t draws = 0;
    uint64_t vertexDraws = 0;
    uint64_t vertexUploads = 0;
    uint64_t uniformUploads = 0;
};
DxGlStats DxGlGetStats();

// Null when no OpenGL 3.3 context can be had.
IDxSystem *DxGlCreateSystem();
// Why the last creation failed (empty after a success).
const char *DxGlGetError();

// Block-compressed textures are decoded on the CPU even when the GL could
// take them as they are (tests reach both routes).
void DxGlSetForceDecode(bool decode);
// The texels of a level (of a cube face) as the GL holds them, as 32-bit
// ARGB words; false when there is no such level.
bool DxGlReadTexture(IDxBaseTexture *texture, uint32_t face, uint32_t level, std::vector<uint32_t> *pixels);
