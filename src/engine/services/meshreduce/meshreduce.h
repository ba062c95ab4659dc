// Edge-collapse mesh reduction: one end of an edge moves onto the other, so
// the reduced triangles index a subset of the input vertices. Costs combine a
// quadric error with a texture-coordinate error; borders and seams carry
// penalty planes, listed vertices never move and coincident vertices move
// together. Runs on one thread at a time.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "engine/services/meshreduce/meshreduceadj.h"

// Collapses while the cheapest costs less than maxError; appends the
// remaining triangles to out.
void MeshReduceToError(uint32_t grFvf, uint32_t vertexCount, const void *vertices, uint32_t indexCount,
                       const uint16_t *indices, uint32_t lockCount, const uint16_t *locks, const MeshAdjacency &adj,
                       float maxError, float borderPenalty, float seamPenalty, TArray<uint16_t> *out);
// Performs (indexCount / 3 - targetTris) / 2 collapses (unsigned), or fewer
// when only infinite costs remain; appends the remaining triangles to out.
void MeshReduceToCount(uint32_t grFvf, uint32_t vertexCount, const void *vertices, uint32_t indexCount,
                       const uint16_t *indices, uint32_t lockCount, const uint16_t *locks, const MeshAdjacency &adj,
                       uint32_t targetTris, float borderPenalty, float seamPenalty, TArray<uint16_t> *out);
