// Environment cube textures sampled at points of the map: shiny props and
// the terrain's full-detail material take the one nearest to them, character
// composites the map's character cube.
#pragma once

#include "base/rtl/rtlarray.h"
#include "engine/gr/grtex.h"
#include "engine/map/mapapi.h"

#include <cstdint>

inline constexpr uint32_t CUBE_MAPS_MAGIC = 0x45425543;  // "CUBE"
inline constexpr uint32_t CUBE_MAPS_VERSION = 2;
inline constexpr uint32_t CUBE_MAPS_ENTRY_HEAD = 20;
inline constexpr uint32_t CUBE_MAPS_FLAG_CHARACTER = 0x1;
inline constexpr uint32_t CUBE_MAPS_DEFAULT_COLOUR = 0xFF808080;  // without records
inline constexpr uint32_t CUBE_MAPS_BROKEN_COLOUR = 0xFFFFFFFF;   // an image that does not decode

struct CubeMapRecord {
    float x, y, z;
    HGrTextureCube texture;
    uint32_t flags;
};

struct CCubeMaps {
    TArray<CubeMapRecord> records{12};
    HGrTextureCube defaultTexture = nullptr;  // made on first need
};

CCubeMaps *CubeMapsCreate();
// deps: the chunk's dependency names (unused by version 2 data).
CCubeMaps *CubeMapsImport(uint32_t bytes, const void *data, const char16_t *deps);
void CubeMapsDestroy(CCubeMaps *cubeMaps);
// Borrowed: the caller duplicates what it keeps. Ties go to the earlier record.
HGrTextureCube CubeMapsFindNearest(CCubeMaps *cubeMaps, float x, float y, float z);
// Kind MAP_CUBE_MAP_CHARACTER: a new handle to the first record's texture when
// that record is flagged for characters; anything else null.
HGrTextureCube CubeMapsGetCharacterCube(CCubeMaps *cubeMaps, uint32_t kind);
