// ATEX level flags and the block tests the writer's passes are made of.
#pragma once
#include <cstdint>

inline constexpr uint32_t ATEX_LEVEL_TRANSPARENT = 0x01;
inline constexpr uint32_t ATEX_LEVEL_ALPHA4 = 0x02;
inline constexpr uint32_t ATEX_LEVEL_ALPHA8 = 0x04;
inline constexpr uint32_t ATEX_LEVEL_SOLID = 0x08;
inline constexpr uint32_t ATEX_LEVEL_TERRAIN = 0x10;

// Alpha of an explicit-alpha half whose sixteen nibbles are all equal; -1
// otherwise.
int AtexUniformAlpha4(const uint8_t *half);
// Interpolated half whose sixteen 3-bit indices are all equal.
bool AtexIsUniformAlphaBlock(const uint8_t *half);
// What the decoder gives for one index with end values a0 and a1.
uint32_t AtexUniformAlphaValue(uint32_t a0, uint32_t a1, uint32_t index);
// Alpha of an interpolated half whose sixteen indices are all equal; -1
// otherwise.
int AtexUniformAlpha8(const uint8_t *half);
// Colour of one index of a colour half; false when that entry is transparent.
bool AtexBlockColor(const uint8_t *colorHalf, uint32_t index, uint32_t *argb);
// Colour of a colour half whose sixteen indices are equal and opaque.
bool AtexSolidColor(const uint8_t *colorHalf, uint32_t *argb);
// A colour whose solid block decodes back to itself, starting from rgb.
uint32_t AtexSettleSolidColor(uint32_t rgb, bool threeColorAllowed);
