// Flat quad models in UI coordinates for frame content: plain and art quads,
// dotted rectangle outlines and nine-grids, plus the art texture cache they
// share. Every model has one submodel, tag 'frme', category 6 and an
// identity world transform 0.
#pragma once
#include <cstdint>

#include "engine/frame/frmsg.h"
#include "engine/gr/grdev.h"

struct FrameTexPoint {
    float u, v;
};
struct FramePixelSize {
    uint32_t x, y;
};
struct FrameBorders {
    float left, bottom, right, top;
};

inline constexpr uint32_t FRAME_MODEL_TAG = 0x66726D65;  // 'frme'
inline constexpr uint32_t FRAME_MODEL_CATEGORY = 6;

// texPos is the picture's top-left, texEnd its bottom-right.
HGrModel FrameModelQuad(const FrameRect &rect, FrameTexPoint texPos, FrameTexPoint texEnd, HGrMaterial material);
HGrModel FrameModelArtQuad(const FrameRect &rect, const char16_t *artFile, FramePixelSize artDims,
                           FramePixelSize srcPos, FramePixelSize srcSize, uint32_t texOp, uint32_t flags);
// The pattern repeats every 32 units along each edge, one bit per unit.
HGrModel FrameModelOutline(const FrameRect &rect, uint32_t argb, uint32_t pattern);
HGrModel FrameModelNineGrid(const FrameRect &rect, const FrameBorders &borders, const char16_t *artFile,
                            FramePixelSize artDims, uint32_t texOp, uint32_t flags);
// A new material on the cached texture of the art file.
HGrMaterial FrameModelArtMaterial(const char16_t *artFile, uint32_t texOp, uint32_t layerFlags);

// Releases every cached art texture; the next use loads the file again.
void FrameFlushArtCache();
// Art files loaded since the counter was last cleared (tests).
uint32_t FrameModelArtLoads();
