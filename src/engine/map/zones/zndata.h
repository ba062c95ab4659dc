// What the zones element's load and bloat share of its stored form.
#pragma once

#include "engine/map/zones/znint.h"

#include <cstdint>

inline constexpr uint32_t ZONES_DATA_MAGIC = 0x59220320;
inline constexpr uint32_t ZONES_DATA_VERSION = 10;
// The most coverage bytes one element's bloat builds (a zone asks for up to
// a quarter of its box's squares in bytes).
inline constexpr uint32_t ZONES_COVERAGE_LIMIT = 64u << 20;

// Bytes of a definition's arrays after its id, entry and model counts.
uint64_t ZonesDefArrayBytes(uint32_t entries, uint32_t models);
// Whether a stored box is well formed and its bitmap lies within bytes.
bool ZonesCoverageFits(uint32_t offset, const ZoneBox &box, uint32_t bytes);
