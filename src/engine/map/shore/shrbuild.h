// Strip geometry of the shore: a band of quads laid along the part of a
// chain that starts inside one cell, from the chain (the shore side) out to
// its left by one texture height.
#pragma once

#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"

#include <cstdint>

HANDLE_DECLARE(HGrGeoset);

// GR_FVF_POSITION | GR_FVF_DIFFUSE | one texture-coordinate set.
inline constexpr uint32_t SHORE_STRIP_FVF = 0x109;
inline constexpr uint32_t SHORE_CLEAR_COLOR = 0x00FFFFFF;
// World units per texel across and along a strip: 96 / 112.
inline constexpr float SHORE_TEXEL_UNITS = 96.0f;
inline constexpr float SHORE_TEXEL_TEXELS = 112.0f;

struct ShoreVertex {
    float x, y, z;
    uint32_t color;  // bytes B, G, R, A
    float u, v;
};
static_assert(sizeof(ShoreVertex) == 24);

// The unit vector to the left of the chain at point index, averaged over the
// segments around it (longer segments weigh more); (0, 0) when they cancel.
MathVec2 ShoreStripDirection(uint32_t pointCount, const MathVec2 *points, uint32_t loop, uint32_t index);

// Null when no segment starts in the cell (or the strip would need more
// vertices than 16-bit indices reach, which is logged).
HGrGeoset ShoreBuildStrip(const MapRect &cell, uint32_t pointCount, const MathVec2 *points, float height,
                          uint32_t loop, const uint32_t textureSize[2], float opacity);
