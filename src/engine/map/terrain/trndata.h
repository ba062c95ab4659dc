// The stored terrain element: its sub-chunk tags, the packed values of its
// stripped header, and the import that makes a terrain of bloated data.
// Shared by the bloat, the import and the test writers.
#pragma once

#include "engine/map/mapapi.h"

#include <cstdint>

struct CTerrain;
struct MsProgress;

// Bits of the map parameter flags that the terrain reads.
inline constexpr uint32_t TERRAIN_MAP_FLAG_ABOVE_ZERO = 0x01;     // altitudes never below z = 0
inline constexpr uint32_t TERRAIN_MAP_FLAG_SHINY_TEXTURE = 0x08;  // first dependency: shiny texture
inline constexpr uint32_t TERRAIN_MAP_FLAG_VARIANT = 0x20;        // second material variant

// Sub-chunk tags in the order they are stored. Tag 3 comes twice: the
// variation map, then the optional shiny record.
enum : uint32_t {
    TRN_TAG_HEADER = 0,
    TRN_TAG_HEIGHTS = 1,
    TRN_TAG_TILE_IDS = 2,
    TRN_TAG_VARIANTS = 3,
    TRN_TAG_TILE_TYPES = 4,
    TRN_TAG_TILE_SURFACES = 5,
    TRN_TAG_SHADOWS = 7,
    TRN_TAG_INTENSITY = 9,
    TRN_TAG_SHINY = 3,
};

inline constexpr uint32_t TRN_STRIPPED_HEADER_BYTES = 9;
inline constexpr uint32_t TRN_BLOATED_HEADER_BYTES = 26;
inline constexpr uint32_t TRN_SHINY_BYTES = 17;
// Stripped header word: radius in bits 0-5, binary 10 in bits 6-7, spacing in
// bits 8-15, rows / 32 - 1 in bits 16-23, columns / 32 - 1 in bits 24-31.
inline constexpr uint32_t TRN_HEADER_MARK_MASK = 0xC0;
inline constexpr uint32_t TRN_HEADER_MARK = 0x80;
// The import refuses more cells than this.
inline constexpr uint64_t TRN_MAX_CELLS = 0x1000000;

// Values of the stripped header as the bloat stores them.
float TrnBloatElevation(uint8_t steps);  // steps of pi / 508
float TrnBloatLightLevel(uint8_t steps);  // steps of 2 / 255
void TrnBloatLightDir(float elevation, float lightDir[3]);

// Bloated element data to a terrain; null when any step fails (the step is
// logged). deps: zero-terminated wide names ended by an empty one.
CTerrain *TerrainImportData(const MapRect &worldRect, uint32_t mapFlags, uint32_t dataLength, const void *data,
                            const char16_t *deps, MsProgress *progress);
