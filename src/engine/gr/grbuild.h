// Builders of simple geometry for the game: boxes, discs, capped cylinders
// and quads in vertex format 0x105 (position, normal, one texture set) with
// 16-bit indices.
#pragma once
#include "base/rtl/rtlmath.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"

#include <cstdint>

inline constexpr uint32_t GR_BUILD_FVF = 0x105;

// Null (after the assertion) when a max coordinate is below its min.
HGrGeoset GrBuildBoxGeoset(const MathVec3 &minPoint, const MathVec3 &maxPoint);
// A flat disc facing -z; uvMode 1 maps the unit square, others the unit circle.
HGrModel GrBuildDiscModel(const MathVec3 &centre, float radius, uint32_t segments, uint32_t uvMode,
                          HGrMaterial material);
HGrGeoset GrBuildCylinderGeoset(float centreX, float centreY, float radius, float bottom, float top,
                                uint32_t segments);
HGrModel GrBuildCylinderModel(float centreX, float centreY, float radius, float bottom, float top,
                              uint32_t segments, HGrMaterial material);
// One quad facing -z; uvMode 1 maps the unit square, others -1..1.
HGrGeoset GrBuildQuadGeoset(float x0, float y0, float x1, float y1, float z, uint32_t uvMode);
HGrModel GrBuildQuadModel(float x0, float y0, float x1, float y1, float z, uint32_t uvMode, HGrMaterial material);
// A column of `segments` sides between two heights given in either order (the
// stand-in shape of a model that has nothing to draw).
HGrModel GrBuildSphereModel(float centreX, float centreY, float radius, float zFrom, float zTo, uint32_t segments,
                            HGrMaterial material);
