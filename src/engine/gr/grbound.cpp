/*
 * Builds bounds that pair a sphere with an axis-aligned box around one shared centre, and answers
 * visibility, overlap, cone and ray queries on spheres and boxes. The builders find a centre and
 * half extents, derive the radius and finish with validity checks that may clear the bound.
 * Frustum culling begins with a caller's frustum, whose planes and occluders feed a test that
 * tries the cheap sphere first and the box only where the sphere leaves doubt. Plane normals point
 * outward there, so a positive distance means outside.
 */
#include "engine/gr/grbound.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

float FastRoot(float v) {
    MathSqrt(&v);
    return v;
}

// The table root can fall short of a large true root by more than the
// tolerance; the radius is then raised to the smallest extent, so that huge
// but valid geometry never fails the check below.
void KeepWellFormed(GrBound *b) {
    // The negated compare is also true for a NaN radius, which would then be silently replaced, so
    // callers run Finite first.
    const MathVec3 &e = b->m_boxExtent;
    float smallest = std::min({e.x, e.y, e.z});
    if (!(b->m_sphereRadius + GR_BOUND_TOLERANCE >= smallest))
        b->m_sphereRadius = smallest;
}

void AssertTolerance(const GrBound *b) {
    // One extent within reach is enough, which amounts to testing the smallest; a long thin box
    // may therefore have an extent above the radius and still pass.
    ASSERTMSG((b->m_sphereRadius + GR_BOUND_TOLERANCE >= b->m_boxExtent.x) ||
                  (b->m_sphereRadius + GR_BOUND_TOLERANCE >= b->m_boxExtent.y) ||
                  (b->m_sphereRadius + GR_BOUND_TOLERANCE >= b->m_boxExtent.z),
              "(m_sphereRadius + TOLERANCE >= m_boxExtent.x) || (m_sphereRadius + TOLERANCE >= m_boxExtent.y) || "
              "(m_sphereRadius + TOLERANCE >= m_boxExtent.z)");
}

// Non-finite input (corrupt geometry) gives the zero bound rather than a
// failed tolerance check.
bool Finite(const GrBound *b) {
    return std::isfinite(b->m_center.x) && std::isfinite(b->m_center.y) && std::isfinite(b->m_center.z) &&
           std::isfinite(b->m_sphereRadius) && std::isfinite(b->m_boxExtent.x) && std::isfinite(b->m_boxExtent.y) &&
           std::isfinite(b->m_boxExtent.z);
}

float Dot3(const float a[3], const MathVec3 &b) {
    return a[0] * b.x + a[1] * b.y + a[2] * b.z;
}

}  // namespace

void GrBoundClear(GrBound *bound) {
    *bound = GrBound{};
}

// The radius is half the box diagonal: corners (0,0,0) and (2,4,4) give centre (1,2,2), extents
// (1,2,2) and a radius of about 3.
void GrBoundFromBox(GrBound *bound, const float min[3], const float max[3]) {
    bound->m_center = {(min[0] + max[0]) * 0.5f, (min[1] + max[1]) * 0.5f, (min[2] + max[2]) * 0.5f};
    bound->m_boxExtent = {(max[0] - min[0]) * 0.5f, (max[1] - min[1]) * 0.5f, (max[2] - min[2]) * 0.5f};
    const MathVec3 &e = bound->m_boxExtent;
    bound->m_sphereRadius = FastRoot(e.x * e.x + e.y * e.y + e.z * e.z);
    if (!Finite(bound)) {
        GrBoundClear(bound);
        return;
    }
    KeepWellFormed(bound);
    AssertTolerance(bound);
}

// Takes two passes because the radius is measured from the box centre, which is known only after
// the first. Using the farthest point gives a tighter sphere than the half diagonal: (1,0,0),
// (-1,0,0), (0,1,0) and (0,-1,0) give a radius of about 1, not 1.41. The stride is in bytes, and
// no points give the zero bound.
void GrBoundFromPoints(GrBound *bound, uint32_t count, const float *first, uint32_t stride) {
    if (!count) {
        GrBoundClear(bound);
        return;
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(first);
    float lo[3], hi[3];
    std::memcpy(lo, first, 12);
    std::memcpy(hi, first, 12);
    for (uint32_t i = 1; i < count; ++i) {
        float p[3];
        std::memcpy(p, bytes + size_t(i) * stride, 12);
        for (int k = 0; k < 3; ++k) {
            // Both limits start at the first point, so a value below the low one cannot also be
            // above the high one.
            if (p[k] < lo[k])
                lo[k] = p[k];
            else if (p[k] > hi[k])
                hi[k] = p[k];
        }
    }
    float c[3] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    bound->m_center = {c[0], c[1], c[2]};
    bound->m_boxExtent = {hi[0] - c[0], hi[1] - c[1], hi[2] - c[2]};
    float best = 0;
    for (uint32_t i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, bytes + size_t(i) * stride, 12);
        float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
        best = std::max(best, dx * dx + dy * dy + dz * dz);
    }
    bound->m_sphereRadius = FastRoot(best);
    if (!Finite(bound)) {
        GrBoundClear(bound);
        return;
    }
    KeepWellFormed(bound);
    AssertTolerance(bound);
}

// Needs at least one sphere, stored as x, y, z, radius. The result encloses the box around them
// all: unit spheres at x = 0 and x = 4 span -1 to 5, giving extents (3,1,1) and a radius near
// 3.32.
void GrBoundFromSpheres(GrBound *bound, uint32_t count, const float (*spheres)[4]) {
    ASSERT(count);
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = spheres[0][k] - spheres[0][3];
        hi[k] = spheres[0][k] + spheres[0][3];
    }
    for (uint32_t i = 1; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], spheres[i][k] - spheres[i][3]);
            hi[k] = std::max(hi[k], spheres[i][k] + spheres[i][3]);
        }
    }
    float c[3] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    bound->m_center = {c[0], c[1], c[2]};
    bound->m_boxExtent = {hi[0] - c[0], hi[1] - c[1], hi[2] - c[2]};
    const MathVec3 &e = bound->m_boxExtent;
    bound->m_sphereRadius = FastRoot(e.x * e.x + e.y * e.y + e.z * e.z);
    float r = bound->m_sphereRadius + GR_BOUND_TOLERANCE;
    // Unlike the other builders, this one clears a bound that misses the tolerance instead of
    // raising its radius.
    if (!Finite(bound) || !(r >= e.x || r >= e.y || r >= e.z))
        GrBoundClear(bound);
}

// This is a true distance only for a unit-length normal; the culling code compares it directly
// with radii and extents.
float GrBoundPlaneDistance(const GrBound *bound, const float plane[4]) {
    return Dot3(plane, bound->m_center) + plane[3];
}

bool GrBoundOverlapsBox(const GrBound *bound, const float boxMin[3], const float boxMax[3]) {
    const float c[3] = {bound->m_center.x, bound->m_center.y, bound->m_center.z};
    const float e[3] = {bound->m_boxExtent.x, bound->m_boxExtent.y, bound->m_boxExtent.z};
    for (int k = 0; k < 3; ++k) {
        float lo = std::max(boxMin[k], c[k] - e[k]);
        float hi = std::min(boxMax[k], c[k] + e[k]);
        // The strict compare means that boxes which merely touch do not overlap, and neither does
        // a bound with zero extent on some axis.
        if (!(lo < hi))
            return false;
    }
    return true;
}

// Splits the offset from the apex into a length t along the axis, which must be unit length, and a
// remainder across it. The cone is t * slope wide at that point: with slope 0.5, t = 4 and radius
// 1.5, a centre 3 off the axis passes because 3 <= 3.5.
bool GrSphereInCone(const float sphere[4], const float apex[3], const float axis[3], float slope) {
    float v[3] = {sphere[0] - apex[0], sphere[1] - apex[1], sphere[2] - apex[2]};
    float t = v[0] * axis[0] + v[1] * axis[1] + v[2] * axis[2];
    if (t > 0) {
        for (int k = 0; k < 3; ++k)
            v[k] -= t * axis[k];
    } else {
        // Behind the apex the offset stays whole, so the test becomes whether the sphere reaches
        // the apex itself.
        t = 0;
    }
    return FastRoot(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) <= t * slope + sphere[3];
}

// Returns the distance along a unit-length direction to where the ray enters the sphere, or
// infinity on a miss. For a ray along x from the origin and a sphere at (10,3,0) of radius 5, t is
// 10 and q is 9, so the entry lies at 10 - 4 = 6.
float GrSphereRayDistance(const float sphere[4], const float origin[3], const float dir[3]) {
    float v[3] = {sphere[0] - origin[0], sphere[1] - origin[1], sphere[2] - origin[2]};
    float t = v[0] * dir[0] + v[1] * dir[1] + v[2] * dir[2];
    if (t > 0) {
        for (int k = 0; k < 3; ++k)
            v[k] -= t * dir[k];
    } else {
        t = 0;
    }
    float q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    float r2 = sphere[3] * sphere[3];
    if (r2 < q)
        return std::numeric_limits<float>::infinity();
    // An origin inside the sphere would give a negative entry, which is clamped to 0.
    return std::max(0.0f, t - FastRoot(r2 - q));
}

// The cylinder stands along z through the given centre. A sphere at (3,4,10) of radius 2 around
// centre (0,0) needs radius 7 and z from 8 to 12. If no sphere counts, the radius is 0 and the
// range stays inverted, from plus to minus infinity, so callers must expect that.
void GrBoundModelsCylinder(uint32_t count, const HGrModel *models, const float center[2], float *radius,
                           float zRange[2]) {
    float r = 0, zmin = std::numeric_limits<float>::infinity(), zmax = -std::numeric_limits<float>::infinity();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = 0;
        const float(*spheres)[4] = nullptr;
        GrModelGetBoundSpheres(models[i], &n, &spheres);
        for (uint32_t s = 0; s < n; ++s) {
            const float *sp = spheres[s];
            // A zero-radius sphere is treated as empty; counting it would stretch the cylinder to
            // its position.
            if (sp[3] == 0)
                continue;
            float dx = sp[0] - center[0], dy = sp[1] - center[1];
            r = std::max(r, FastRoot(dx * dx + dy * dy) + sp[3]);
            zmin = std::min(zmin, sp[2] - sp[3]);
            zmax = std::max(zmax, sp[2] + sp[3]);
        }
    }
    *radius = r;
    zRange[0] = zmin;
    zRange[1] = zmax;
}

bool GrBoundInFrustum(const GrBound *bound, const float (*planes)[4], float farDistance, uint32_t occluderCount,
                      const float (*occluders)[5][4], float *fade) {
    *fade = 0;
    const float m = std::min({bound->m_boxExtent.x, bound->m_boxExtent.y, bound->m_boxExtent.z});
    const float R = bound->m_sphereRadius;
    ASSERTMSG(m <= R, "minBoxDist <= m_sphereRadius");
    // Bits mark planes that still need the box test. A centre no more than the smallest extent
    // outside a plane needs none, since the box then still reaches that plane and cannot be
    // rejected by it.
    uint32_t mask = 0;
    float d4 = GrBoundPlaneDistance(bound, planes[4]);
    if (d4 > R || d4 < -farDistance - R)
        return false;
    if (d4 > m)
        mask |= 0x10;
    // Planes 0 and 2, and 1 and 3, are handled as pairs. The second is tested only when the sphere
    // lies wholly inside the first; skipping it can keep an extra bound but never drops a visible
    // one.
    for (int pair = 0; pair < 2; ++pair) {
        float d = GrBoundPlaneDistance(bound, planes[pair]);
        if (d > R)
            return false;
        if (d >= -R) {
            if (d > m)
                mask |= 1u << pair;
        } else {
            float d2 = GrBoundPlaneDistance(bound, planes[pair + 2]);
            if (d2 > R)
                return false;
            if (d2 > m)
                mask |= 1u << (pair + 2);
        }
    }
    const float c[3] = {bound->m_center.x, bound->m_center.y, bound->m_center.z};
    const float e[3] = {bound->m_boxExtent.x, bound->m_boxExtent.y, bound->m_boxExtent.z};
    for (int k = 0; k < 5; ++k) {
        if (!(mask & (1u << k)))
            continue;
        const float *pl = planes[k];
        float dist = pl[3];
        // Picks the corner farthest inward, so a positive result puts the whole box outside. With
        // normal (1,0,0), centre distance 3 and extents (2,5,5), the sphere crosses the plane but
        // the box stays 1 outside.
        for (int a = 0; a < 3; ++a)
            dist += pl[a] * (pl[a] > 0 ? c[a] - e[a] : c[a] + e[a]);
        if (dist > 0)
            return false;
    }
    // An occluder hides the bound only if the full sphere lies behind all five of its planes.
    for (uint32_t o = 0; o < occluderCount; ++o) {
        bool inside = true;
        for (int k = 0; k < 5 && inside; ++k)
            inside = GrBoundPlaneDistance(bound, occluders[o][k]) <= -R;
        if (inside)
            return false;
    }
    // Maps the sphere's nearest depth to 1/1024 at the near plane and 1 at the far one:
    // farDistance 1000, d4 -500 and R 100 give about 0.4006. A sphere crossing the near plane
    // falls below 1/1024. A zero farDistance can give 0/0, hence the NaN check.
    float f = ((farDistance + d4 - R) * (1023.0f / 1024.0f)) / farDistance + 1.0f / 1024.0f;
    *fade = std::isnan(f) ? 1.0f / 1024.0f : f;
    return true;
}

// Depth is measured to the centre, unlike the fade, which is discarded here, and is written only
// when the bound is kept.
bool GrBoundCullFrustum(const GrBound *bound, const GrFrustum *frustum, float *depth) {
    uint32_t id = 0, occluderPlanes = 0;
    const float(*planes)[4] = nullptr;
    const float(*occluders)[4] = nullptr;
    float reach = 0, fade = 0;
    GrFrustumGetCullData(frustum, &id, &planes, &reach, &occluderPlanes, &occluders);
    // Occluders come as five planes each.
    if (!GrBoundInFrustum(bound, planes, reach, occluderPlanes / 5, reinterpret_cast<const float(*)[5][4]>(occluders),
                          &fade))
        return false;
    // Plane 4 is the far plane: its distance runs from -reach at the near
    // plane to 0 at the far one.
    *depth = reach + GrBoundPlaneDistance(bound, planes[4]);
    return true;
}
