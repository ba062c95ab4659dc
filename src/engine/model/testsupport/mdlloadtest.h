// Loading written chunks the way the file loader does, from an exact-size
// copy (a read past the chunk shows up in the sanitizer), with the name
// lists the sample descriptions use.
#pragma once

#include "engine/model/mdlgeom.h"
#include "engine/model/mdlskel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Base textures "t0", "t1"; AMAT file "m0".
void MdlTestGeometryNames(CModelGeometry *g);
// Sounds "s0", "s1"; lineage "anim"; event model "e0".
void MdlTestSkeletonNames(CModelSkeleton *s);
uint32_t MdlTestLoadGeometry(CModelGeometry *g, const std::vector<uint8_t> &chunk);
uint32_t MdlTestLoadSkeleton(CModelSkeleton *s, const std::vector<uint8_t> &chunk);
uint32_t MdlTestLoadGeometry(CModelGeometry *g, const uint8_t *data, size_t size);
uint32_t MdlTestLoadSkeleton(CModelSkeleton *s, const uint8_t *data, size_t size);

// Reads every byte a loaded record points at (or uses a loaded value), so
// that a pointer past what was copied shows up in the sanitizer.
void MdlTestTouch(const void *p, size_t bytes);
void MdlTestUse(uint32_t value);

// Adds `raise` to the little-endian count of `bytes` bytes at `at`; false
// (the chunk unchanged in meaning) when the sum wraps to zero records.
bool MdlTestRaiseCount(std::vector<uint8_t> *chunk, size_t at, uint32_t bytes, uint32_t raise);
