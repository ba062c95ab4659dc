// Colour conversions for colour pickers and dye colours.
#pragma once
#include <cstdint>

// Per byte position k of `count` byte triples: 255 - floor(sum(255 - c_k) / count),
// the average rounded up.
void ColorAverageRgb(uint32_t count, const uint8_t *triples, uint8_t out[3]);
// Components in 0..1.
void ColorHslToRgb(float hue, float saturation, float lightness, float *red, float *green, float *blue);
void ColorRgbToHsl(float red, float green, float blue, float *hue, float *saturation, float *lightness);
