// The agent view's preferences and the view point of the current camera,
// which the views measure their distances from.
#pragma once
#include <cstdint>

#include "base/rtl/rtlmath.h"

inline constexpr uint32_t AV_PREF_SHADOW_DETAIL = 0;

uint32_t AvPrefGet(uint32_t pref);
void AvPrefSet(uint32_t pref, uint32_t value);

// What follows the eye point in the view point record.
struct AvViewCamera {
    MathVec3 target;
    MathVec3 direction;    // unit, eye to target
    MathVec2 direction2d;  // unit, its x and y
};
struct AvViewPointRecord {
    MathVec3 eye;
    AvViewCamera camera;
};

// Stores the camera's eye and target. A direction of zero length keeps the
// previous one, so the directions stay unit vectors.
void AvSetViewPoint(const MathVec3 &eye, const MathVec3 &target);
const MathVec3 *AvGetViewPoint();
const AvViewCamera *AvGetViewCamera();
float AvDistanceToViewPoint(const MathVec3 &point);
