// Materials for tests of the modules that only carry materials along: a
// fixed shader with the given driver flags and texture ranges, no textures,
// and the given material flags and sort order (taken as they are). The ids in
// the draw information are the ones the material is given, not the caller's.
#pragma once
#include "engine/gr/grmatint.h"

#include <cstdint>

HGrMaterial GrTestMaterialCreate(const GrMaterialDrawInfo &info, uint32_t texTransformRange, uint32_t texArrayRange);
