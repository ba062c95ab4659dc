// Intersection of geosets and models with rays, cones and vertical-axis
// cylinders: vertices go to ray space (z along the direction), outcodes
// reject whole geosets and triangles cheaply, and survivors get an exact
// nearest distance along the ray.
#pragma once
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"

#include <cstdint>
#include <vector>

// dist is in/out: the best distance so far on entry, the nearest hit on
// return; true when a nearer hit was found. Vertices are placed by the
// current world matrix. Slope (radius) 0 runs the ray test.
bool GrGeosetIntersectCone(HGrGeoset geoset, const float start[3], const float direction[3], float slope,
                           float *dist);
bool GrGeosetIntersectCylinder(HGrGeoset geoset, const float start[3], const float direction[3], float radius,
                               float *dist);
// Appends the untransformed positions (three per triangle, in index order)
// of every triangle the ray or cylinder meets at any distance.
void GrGeosetCollectTriangles(HGrGeoset geoset, const float start[3], const float direction[3], float radius,
                              std::vector<float> *points);
// With one world transform per group.
bool IGrGeosetIntersect(const CIGrGeoset *geoset, const GrMatrix *groupTransforms, const float start[3],
                        const float direction[3], float slope, float *dist);

inline constexpr uint32_t GR_INTERSECT_SKIP_TRANSLUCENT = 0x1;
// Visible geoset submodels, culled by their bounds first. A direction that
// is not a unit vector is logged and misses.
bool GrModelIntersectRay(HGrModel model, const float start[3], const float direction[3], float slope, float *dist,
                         uint32_t flags);
