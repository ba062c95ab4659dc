// Merged models: many small static objects sharing one material drawn as one
// model, their geosets merged with each object's world and texture transform
// already applied (texture coordinates optionally generated).
#pragma once
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"

#include <cstdint>

// Vertices one merged geoset can address with 16-bit indices; a larger
// merge is split into several submodels, objects kept whole.
inline constexpr uint32_t GR_MERGE_MAX_VERTICES = 65536;

// Texture-coordinate generation, one nibble per set (set 0 lowest).
inline constexpr uint32_t GR_TEXGEN_OBJECT_POSITION = 1;
inline constexpr uint32_t GR_TEXGEN_ZERO = 2;

// World rows x, y, z (3x4) and texture rows u, v ((m0, m1, t)) per object.
// Null (logged) when a geoset handle does not resolve or has several groups.
HGrModel GrModelCreateMerged(uint32_t count, const HGrGeoset *geosets, HGrMaterial material,
                             const float (*xWorldRows)[4], const float (*yWorldRows)[4],
                             const float (*zWorldRows)[4], const float (*uTextureRows)[3],
                             const float (*vTextureRows)[3], uint32_t texGen);

// Instances of geosets sharing one material, drawn as one model. The back-end
// draws per submodel with matrices it asks the core for, so the instances
// are baked as a merge is: one draw for all of them, and each instance's
// texture rows reach every layer through its vertices, whether or not the
// material transforms coordinates. flags is the merge's generation word
// (0x120: set 1 zero, set 2 the instance's x and y).
HGrModel GrModelCreateInstanced(uint32_t count, const HGrGeoset *geosets, HGrMaterial material,
                                const float (*xWorldTransform)[4], const float (*yWorldTransform)[4],
                                const float (*zWorldTransform)[4], const float (*xTextureTransform)[3],
                                const float (*yTextureTransform)[3], uint32_t flags);

// Converts the geoset's used vertices into dest at *vertexOffset through the
// world matrix, applies the texture matrix to set 0, copies its indices plus
// *vertexOffset, then advances both offsets. Triangles that reach past the
// used vertices are dropped (answers how many indices were written).
uint32_t IGrGeosetAppend(const CIGrGeoset *geoset, void *destVertices, uint32_t destFvf, uint16_t *destIndices,
                         uint32_t *vertexOffset, uint32_t *indexOffset, const GrMatrix *worldMatrix,
                         const GrMatrix *textureMatrix);
// When the geoset lacks set `set`, writes uv (or zeros) into that set of its
// vertices in dest (stride bytes apart, from its first vertex there).
void IGrGeosetFillTexCoord(const CIGrGeoset *geoset, void *destVertices, uint32_t destFvf, uint32_t stride,
                           const float uv[2], uint32_t set);
void IGrGeosetZeroTexCoord(const CIGrGeoset *geoset, void *destVertices, uint32_t destFvf, uint32_t stride,
                           uint32_t set);
