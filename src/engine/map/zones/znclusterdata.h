// Fixed graphics data of the ground-cover clusters: the two programs of the
// program material, the names of their constants, and the material blocks
// of devices that take material data.
#pragma once

#include <cstdint>

inline constexpr uint32_t ZONE_CLUSTER_CONSTANT_COUNT = 17;
extern const char *const ZONE_CLUSTER_CONSTANTS[ZONE_CLUSTER_CONSTANT_COUNT];

// Pixel program (pixel shader 1.1): stage 0 the light map, stage 1 the atlas.
extern const uint32_t ZONE_CLUSTER_PIXEL_PROGRAM[];
extern const uint32_t ZONE_CLUSTER_PIXEL_PROGRAM_BYTES;
// Vertex program (vertex shader 1.1): the sway of the sprites; it ends with
// the graphics core's haze instruction instead of an end token.
extern const uint32_t ZONE_CLUSTER_VERTEX_PROGRAM[];
extern const uint32_t ZONE_CLUSTER_VERTEX_PROGRAM_BYTES;
inline constexpr uint32_t ZONE_CLUSTER_HAZE_TOKEN = 0xF000;

// Material block ("AMAT" version 4) taking the light map and the atlas;
// alpha picks the blended variant, variant the one the map flag 0x20 asks for.
const uint8_t *ZoneClusterMaterialData(bool alpha, bool variant, uint32_t *bytes);
