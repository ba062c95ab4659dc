// Loading written chunks the way the file loader does, from an exact-size
// copy (a read past the chunk shows up in the sanitizer), with the name
// lists the sample descriptions use.
#pragma once

#include "engine/model/mdlgeom.h"
#include "engine/model/mdlskel.h"

#include <cstdint>
#include <vector>

// Base textures "t0", "t1"; AMAT file "m0".
void MdlTestGeometryNames(CModelGeometry *g);
// Sounds "s0", "s1"; lineage "anim"; event model "e0".
void MdlTestSkeletonNames(CModelSkeleton *s);
uint32_t MdlTestLoadGeometry(CModelGeometry *g, const std::vector<uint8_t> &chunk);
uint32_t MdlTestLoadSkeleton(CModelSkeleton *s, const std::vector<uint8_t> &chunk);
