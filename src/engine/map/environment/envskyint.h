// The sky's built-in programs and material blocks, and the internals its
// tests look at.
#pragma once
#include "engine/map/environment/env.h"

#include <cstdint>
#include <vector>

// Pixel programs: the layer dome and the upper dome, each for one or two
// layers; vertex programs: the upper dome and the layer dome.
enum EnvSkyPixelProgram : uint32_t {
    ENV_SKY_PS_LAYER1,
    ENV_SKY_PS_LAYER2,
    ENV_SKY_PS_UPPER1,
    ENV_SKY_PS_UPPER2,
    ENV_SKY_PIXEL_PROGRAMS,
};
enum EnvSkyVertexProgram : uint32_t {
    ENV_SKY_VS_UPPER,
    ENV_SKY_VS_LAYER,
    ENV_SKY_VERTEX_PROGRAMS,
};
// Material blocks: the layer dome and the upper dome for one or two layers.
enum EnvSkyBlock : uint32_t {
    ENV_SKY_BLOCK_LAYER1,
    ENV_SKY_BLOCK_LAYER2,
    ENV_SKY_BLOCK_UPPER1,
    ENV_SKY_BLOCK_UPPER2,
    ENV_SKY_BLOCKS,
};

// Vertex registers of both vertex programs: c0 "skyHazeScale", c1 the
// scroll, c2-c5 "grWorldViewProj".
inline constexpr uint32_t ENV_SKY_VS_HAZE = 0;
inline constexpr uint32_t ENV_SKY_VS_SCROLL = 1;
inline constexpr uint32_t ENV_SKY_VS_WVP = 2;

// A program's tokens and its named constants in register order (a
// register run of four for the matrix, which comes last).
struct EnvSkyProgramInfo {
    std::vector<uint32_t> tokens;
    std::vector<const char *> constants;
};
const EnvSkyProgramInfo &EnvSkyPixelProgramInfo(uint32_t program);
const EnvSkyProgramInfo &EnvSkyVertexProgramInfo(uint32_t program);
// The program's tokens as bytes, as the program creator takes them.
const std::vector<uint8_t> &EnvSkyPixelProgramData(uint32_t program);
const std::vector<uint8_t> &EnvSkyVertexProgramData(uint32_t program);
// The material image ("AMAT") of a block, technique "high".
const std::vector<uint8_t> &EnvSkyBlockData(uint32_t block);

// Grey level of a dome ring whose texture v coordinate is c.
uint8_t EnvSkyRingGrey(float c);
// The ring table: height factor, radius factor, texture v coordinate.
inline constexpr uint32_t ENV_SKY_RINGS = 11;
inline constexpr uint32_t ENV_SKY_RING_VERTICES = 24;
struct EnvSkyRing {
    float height, radius, v;
};
extern const EnvSkyRing g_envSkyRings[ENV_SKY_RINGS];

// Shader constant (x) of "skyHazeScale" for a haze falloff.
float EnvSkyHazeScale(float falloff);
// The ordered-selection key of up to two indices (-1 = envGlobal).
int64_t EnvSkySelectionKey(const EnvSelection *entries, uint32_t count);
