// One shore chain: a line of 2-D points along the water's edge with the
// texture, height, opacity and wave rate of the strip drawn along it.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"

#include <cstdint>

inline constexpr uint32_t SHORE_CHAIN_LOOP = 0x1;
// Used when a texture's size cannot be read.
inline constexpr uint32_t SHORE_DEFAULT_TEXTURE_SIDE = 128;

struct ShoreChain {
    float waveRate = 0;  // cycles per second; 0: still
    MapRect bounds{};    // of the points
    float height = 0;
    uint32_t loop = 0;
    float opacity = 0;  // of the shore-side edge, 0..1
    uint32_t textureSize[2] = {0, 0};  // (0, 0) until first asked
    char16_t *texture = nullptr;       // owned
    TArray<MathVec2> points;
};

// The points are copied; flags bit 0 makes the chain a loop.
ShoreChain *ShoreChainCreate(uint32_t flags, float height, float opacity, float waveRate, uint32_t pointCount,
                             const MathVec2 *points, const char16_t *texture);
void ShoreChainDestroy(ShoreChain *chain);
uint32_t ShoreChainGetPointCount(const ShoreChain *chain);
// The texture's size in texels, read from its file once.
void ShoreChainGetTextureSize(ShoreChain *chain, uint32_t size[2]);
