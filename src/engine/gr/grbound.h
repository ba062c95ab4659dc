// Bounding volumes: a sphere and an axis-aligned box around one centre, and
// the culling tests built on them.
#pragma once
#include "base/rtl/rtlhandle.h"
#include "base/rtl/rtlmath.h"

#include <cstdint>

struct GrBound {
    MathVec3 m_center;
    float m_sphereRadius;
    MathVec3 m_boxExtent;  // half sizes
};

// A well-formed bound has an extent no larger than the radius + TOLERANCE.
inline constexpr float GR_BOUND_TOLERANCE = 1.0f;

void GrBoundClear(GrBound *bound);
void GrBoundFromBox(GrBound *bound, const float min[3], const float max[3]);
// Points stride bytes apart; count 0 gives the all-zero bound.
void GrBoundFromPoints(GrBound *bound, uint32_t count, const float *first, uint32_t stride);
// Spheres {x, y, z, r}; count must not be 0.
void GrBoundFromSpheres(GrBound *bound, uint32_t count, const float (*spheres)[4]);
float GrBoundPlaneDistance(const GrBound *bound, const float plane[4]);
bool GrBoundOverlapsBox(const GrBound *bound, const float boxMin[3], const float boxMax[3]);
bool GrSphereInCone(const float sphere[4], const float apex[3], const float axis[3], float slope);
// Distance along the ray at which it enters the sphere, 0 from inside,
// +infinity when it misses.
float GrSphereRayDistance(const float sphere[4], const float origin[3], const float dir[3]);
// The vertical cylinder around (cx, cy) holding every submodel sphere of the
// models: radius, and z range {min, max} (+inf, -inf when nothing counts).
HANDLE_DECLARE(HGrModel);
void GrBoundModelsCylinder(uint32_t count, const HGrModel *models, const float center[2], float *radius,
                           float zRange[2]);
// planes: five {n, d} (0/2 and 1/3 pairs, 4 the depth plane); occluders
// five planes each. False when the bound is certainly not visible; fade is
// the depth fraction used for distance fading.
bool GrBoundInFrustum(const GrBound *bound, const float (*planes)[4], float farDistance, uint32_t occluderCount,
                      const float (*occluders)[5][4], float *fade);
// Frustum culling of a bound against a frustum snapshot: false when it is
// certainly outside; otherwise true with the bound's view depth (distance
// in front of the near plane, negative nearer than it).
class GrFrustum;
bool GrBoundCullFrustum(const GrBound *bound, const GrFrustum *frustum, float *depth);
