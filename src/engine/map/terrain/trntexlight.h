// The light-map builder's working parts, apart from the task that drives
// them: filling cell rows of the light buffer from corner intensities, the
// cell mask and the shadow bitmap, and compressing the buffer into a DXT5
// image with its mip chain.
#pragma once

#include "engine/gr/img/imgmem.h"
#include "engine/map/terrain/terrain.h"

#include <cstdint>

inline constexpr uint32_t TRN_LIGHT_LEVELS = 4;
inline constexpr uint32_t TRN_LIGHT_CORNERS = CHUNK_SIZE + 1;  // samples a side

// Budget units by level.
inline constexpr uint32_t TRN_SHADOW_STEP_COST = 300;
inline constexpr uint32_t TRN_LIGHT_STEP_COST[TRN_LIGHT_LEVELS] = {1500, 1300, 210, 125};
inline constexpr uint32_t TRN_LIGHT_STEP_MAX_COST = 1000;
inline constexpr uint32_t TRN_LIGHT_COMPRESS_COST[TRN_LIGHT_LEVELS] = {1000, 601, 151, 38};
inline constexpr uint32_t TRN_LIGHT_STEP_COUNT[TRN_LIGHT_LEVELS] = {2, 1, 1, 1};
inline constexpr uint32_t TRN_LIGHT_STEP_COMPRESS = 0x10000;

inline uint32_t TrnLightMapSide(uint32_t level) {
    return 256u >> level;
}

// Cell rows [row0, row0 + rows) at `level`: corners holds the chunk's 33 × 33
// sample intensities row by row, mask its 128-byte cell mask, bitmap its
// decoded 272 × 272 shadow bits; the buffer's pitch is the light-map side.
void TrnLightFillRows(const uint8_t corners[TRN_LIGHT_CORNERS * TRN_LIGHT_CORNERS], const uint8_t *mask,
                      const uint8_t *bitmap, uint32_t level, uint32_t row0, uint32_t rows, uint8_t *buffer);
// A DXT5 image of the buffer with the full mip chain; the buffer's top-left
// corner is overwritten by the smaller levels. Null when memory fails.
ImgBits TrnLightCompress(uint8_t *buffer, uint32_t level, uint32_t shadowColor);
