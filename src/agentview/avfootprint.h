// Points on the ground under a map position.
#pragma once
#include <cstdint>

#include "base/rtl/rtlmath.h"

// z is the altitude of the plane at (x, y).
MathVec3 AvGroundPoint(float x, float y, uint32_t plane);
// z lies just above the terrain at (x, y) (heights grow downwards).
MathVec3 AvTerrainPoint(float x, float y);
