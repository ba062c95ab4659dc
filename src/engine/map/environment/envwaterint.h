// Inside the water: the disc geometry, the resource builders shared by the
// object and its frame update, and our own programs and shader material.
#pragma once

#include "engine/map/environment/envwater.h"

#include <cstdint>
#include <vector>

inline constexpr uint32_t WATER_DISC_RINGS = 16;
inline constexpr uint32_t WATER_DISC_SEGMENTS = 24;
inline constexpr uint32_t WATER_DISC_VERTICES = 1 + WATER_DISC_RINGS * WATER_DISC_SEGMENTS;  // 385
inline constexpr uint32_t WATER_DISC_INDICES = 2142;
inline constexpr uint32_t WATER_RENDER_CATEGORY = 7;
inline constexpr uint32_t WATER_SORT_ORDER = 5;
inline constexpr uint32_t WATER_CONSTANT_UNREGISTERED = 0xFFFFFFFFu;

struct WaterDiscVertex {
    float position[3];
    float normal[3];
};

void WaterBuildDisc(float farDistance, std::vector<WaterDiscVertex> *vertices, std::vector<uint16_t> *indices);
// Refreshes the 4x4 texture of lastColor (made on first use).
void WaterUpdateColorTexture(CMapWater *water);
// The named constants of techniques 3 and 4, registered on first use.
uint32_t WaterConstantRegister(CMapWater *water, uint32_t which);
// Which technique wants: 1, 2 (bump), 3 (fresnel) or 4 (sun highlight).
uint32_t WaterWantedTechnique(const WaterParams &params);

// Program data (envwaterdata.cpp): 0 first-pass pixel, 1 first-pass vertex,
// 2 second-pass pixel, 3 second-pass vertex; pixel programs 2.0 and vertex
// programs 1.1 tokens as bytes, with the names of the constants they read
// in register order.
inline constexpr uint32_t WATER_PROGRAMS = 4;
struct WaterProgram {
    uint32_t kind;  // 0 pixel, 1 vertex
    std::vector<uint8_t> bytes;
    std::vector<const char *> constants;
};
const WaterProgram &WaterGetProgram(uint32_t which);
// The shader material of techniques 3 and 4 for devices without program
// objects: one technique "high" over four textures (perturbation,
// reflection, fresnel, pattern) and three transforms (detail, reflection,
// pattern).
const std::vector<uint8_t> &WaterGetMaterialData();
