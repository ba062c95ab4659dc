// Temporary: declarations of graphics-core additions not merged yet.
#pragma once

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlmath.h"

#include <cstdint>

void PostProcSetTintNow(float amount, const uint8_t bgr[3], float factor);
bool PointInPolygon2(const MathVec2 &point, const TArray<MathVec2> &closedPolygon);
