// Model-file vertex formats: the 16-bit format word of model files, its
// conversion to the graphics core's format word, the format of an expanded
// geoset, interleaving of per-attribute streams into one vertex buffer, and
// the texture-coordinate comparison that welds seam vertices.
#pragma once

#include <cstdint>

// Model format word bits.
inline constexpr uint32_t MDL_FVF_POSITION = 0x1;
inline constexpr uint32_t MDL_FVF_GROUP = 0x2;
inline constexpr uint32_t MDL_FVF_NORMAL = 0x4;
inline constexpr uint32_t MDL_FVF_DIFFUSE = 0x8;
inline constexpr uint32_t MDL_FVF_TEXCOORD_MASK = 0x0ff0;  // sets 0-7, bit 4 + set
inline constexpr uint32_t MDL_FVF_TANGENT = 0x1000;
inline constexpr uint32_t MDL_FVF_BITANGENT = 0x2000;

inline constexpr uint32_t MDL_FVF_TEXCOORDS(uint32_t n) {
    return ((1u << n) - 1) << 4;
}

// Bits 0-3 kept, 4-11 to 8-15, 12-13 to 4-5; the rest dropped.
uint32_t MdlFvfToGrFvf(uint32_t mdlFvf);

// Format and vertex size of an expanded geoset: position, texCoordCount sets,
// normal/tangent/bitangent as asked, group when asked or groupCount > 1.
// Returns the vertex size of the converted format.
uint32_t MdlFvfBuild(bool hasNormals, bool hasTangents, bool hasBitangents, bool hasGroups, uint32_t texCoordCount,
                     uint32_t groupCount, uint32_t *mdlFvf, uint32_t *vertexSize);

// Interleaves separate streams into dest (graphics format grFvf, stride
// bytes apart). Absent attributes' streams may be null. Group i is written
// into the next groupVertices[i] vertices, cut to the vertices left.
void MdlFvfInterleave(void *dest, uint32_t grFvf, uint32_t stride, uint32_t vertexCount, const float *positions,
                      const float *normals, const float *tangents, const float *bitangents,
                      const float *const *texCoords, uint32_t groupCount, const uint32_t *groupVertices);

// 1 when every texture coordinate of the two vertices differs by at most
// 1/256, else 0 (NaN differs). The format must have a texture set.
uint32_t MdlFvfTexCoordsEqual(uint32_t grFvf, uint32_t vertexSize, const void *a, const void *b);

float MathTriangleArea(const float a[3], const float b[3], const float c[3]);
