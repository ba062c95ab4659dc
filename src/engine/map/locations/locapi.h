// The map's named locations: two lists of placed points, each with a facing
// angle and one value. Stripped data packs a record into 11 bytes; bloating
// widens it to the 16-byte record the import reads.
#pragma once

#include "base/rtl/rtlarray.h"

#include <cstdint>

inline constexpr uint32_t LOCATIONS_MAGIC = 0x090923F8;
inline constexpr uint32_t LOCATIONS_VERSION = 0;
inline constexpr uint32_t LOCATIONS_LISTS = 2;
inline constexpr uint32_t LOCATIONS_STRIPPED_RECORD = 11;

struct LocationRecord {
    float x;
    float y;
    float angle;  // radians
    float value;
};
static_assert(sizeof(LocationRecord) == 16);

struct CLocations {
    TArray<LocationRecord> lists[LOCATIONS_LISTS]{TArray<LocationRecord>(16), TArray<LocationRecord>(16)};
};

CLocations *LocationsCreate();
void LocationsDestroy(CLocations *locations);
// Bloated data; null when it does not read.
CLocations *LocationsImport(uint32_t bytes, const void *data);
// Stripped data in, the Bloated form appended to dest; 0 on failure.
uint32_t LocationsBloat(uint32_t bytes, const void *data, TArray<uint8_t> *dest);

// Stripped codes to values: angle code × 2π/256, value code × 65535/65536.
float LocationsAngleFromCode(uint8_t code);
float LocationsValueFromCode(uint16_t code);
