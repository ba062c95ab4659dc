// The map's shore element: animated foam strips along the edges of the
// water, kept for a window of cells around the camera and drawn where the
// map's visibility bits show water.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"
#include "engine/map/mapapi.h"
#include "engine/map/shore/shrmap.h"

#include <cstdint>

struct ShoreChain;

inline constexpr uint32_t SHORE_MAGIC = 0x53484F52;  // "ROHS" in file order
inline constexpr uint32_t SHORE_VERSION = 3;

struct CShore {
    TArray<ShoreChain *> chains{SHORE_LIST_GROWTH};  // owned, in file order
    ShoreMap map;
};

// No chains: draws nothing.
CShore *ShoreCreateDefault(const MapRect &mapRect);
// From the element chunk (Bloated framing) and the chunk's dependency
// names (a list ended by an empty name; null for none); null when the data
// are damaged.
CShore *ShoreCreate(const MapRect &mapRect, uint32_t bytes, const void *data, const char16_t *deps);
void ShoreDestroy(CShore *shore);
void ShoreUpdate(CShore *shore, float elapsed, float waterLevel, const MathVec3 &camera);
// Colours in the environment's byte order (B, G, R).
void ShoreSetLight(CShore *shore, const MathVec3 &direction, const uint8_t diffuse[3], float diffuseScale,
                   const uint8_t ambient[3], float ambientScale);
void ShoreRender(CShore *shore, TArray<HGrModel> *models);
