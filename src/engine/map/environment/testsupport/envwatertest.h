// Water fixtures: a device's screen and capabilities, the environment's
// default water parameters and noise-name lists as the map file gives them.
#pragma once

#include "engine/map/environment/envwater.h"

#include <cstdint>
#include <string>

// Multi-texture, pixel programs and shader model: techniques 0-4.
inline constexpr uint32_t WATER_TEST_CAPS = 0x80000 | 0x8000 | 0x800000;

// Screen width and height, capability word and video memory of the current
// device's mode.
void WaterTestSetScreen(uint32_t width, uint32_t height, uint32_t caps, uint32_t videoMemory);
// A perspective projection and a view from above the water, looking down
// at a slant (the frame update maps the view's extent and the sun).
void WaterTestSetView();
// Level 0, far distance 33941, s1-s9 = 0, 1, 1, 1, 1, 1, 0.5, 0, 1 (wants
// technique 3), colours with alpha 128.
WaterParams WaterTestParams();
// count names "water\noiseNN.dds", each with its zero, then the empty name.
std::u16string WaterTestNoiseNames(uint32_t count);
