// Stand-ins for the map and terrain-texture expanders until those libraries
// exist: each stores the file as received and reports success.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

bool MapBloatFile(uint32_t fileId, uint32_t bytes, const void *data);
bool TerrainTexBloat(uint32_t bytes, const void *data, TArray<uint8_t> *out);
