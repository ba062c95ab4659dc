// Stand-ins for the map, model and terrain-texture expanders until those
// libraries exist: each stores the file as received and reports success.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"

bool MapBloatFile(uint32_t fileId, uint32_t bytes, const void *data);
bool MdlBloat(uint32_t fileId, uint32_t bytes, const void *data, uint32_t *state);
bool TerrainTexBloat(uint32_t bytes, const void *data, TArray<uint8_t> *out);
