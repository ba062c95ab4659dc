// Vertex formats: the GR_FVF_ bits, vertex layout and size, packed tangent
// frames, and conversion of vertex arrays between formats (optionally
// through transforms). Common conversions take fast paths.
#pragma once
#include "engine/gr/grtrans.h"

#include <cstdint>

inline constexpr uint32_t GR_FVF_POSITION = 0x1;
inline constexpr uint32_t GR_FVF_GROUP = 0x2;  // u32; low byte = transform index
inline constexpr uint32_t GR_FVF_NORMAL = 0x4;
inline constexpr uint32_t GR_FVF_DIFFUSE = 0x8;
inline constexpr uint32_t GR_FVF_TANGENT = 0x10;
inline constexpr uint32_t GR_FVF_BITANGENT = 0x20;
inline constexpr uint32_t GR_FVF_TANGENT_FRAME = 0x40;  // three packed words
inline constexpr uint32_t GR_FVF_TEXCOORD_MASK = 0xff00;

inline constexpr uint32_t GR_FVF_TEXCOORDS(uint32_t n) {
    return ((1u << n) - 1) << 8;
}
// Index of the highest texture bit - 7; 0 without texture bits.
inline constexpr uint32_t GR_FVF_TEXCOORD_COUNT(uint32_t fvf) {
    uint32_t t = (fvf & GR_FVF_TEXCOORD_MASK) >> 8;
    uint32_t n = 0;
    while (t) {
        ++n;
        t >>= 1;
    }
    return n;
}

// Sum of the field sizes of the set bits.
uint32_t GrFvfGetVertexSize(uint32_t fvf);
// Byte offset of texture set n within a vertex (set n must be present).
uint32_t GrFvfGetTexCoordOffset(uint32_t fvf, uint32_t n);
void GrFvfBuild(bool hasNormals, uint32_t texCoordCount, uint32_t groupCount, uint32_t *fvf, uint32_t *size);
// A unit vector as x << 16 | y << 8 | z, each byte floor((c / 2 + 0.5) x 256).
uint32_t GrFvfPackVector(const float v[3]);
void GrFvfRotateVector(float out[3], const GrMatrix *m, const float v[3]);

// Writes count vertices of destFvf from vertex destIndex of dest. transform 1
// asks for transformed output; with 0, output is transformed when the source
// has groups and the destination has not. transforms[group low byte] (or
// transforms[0] for sources without groups) places each vertex.
void ConvertFvf(void *dest, uint32_t destIndex, uint32_t destFvf, const void *source, uint32_t sourceFvf,
                uint32_t count, const GrMatrix *transforms, uint32_t transform);
// Whether (destFvf, sourceFvf, transformation on) has a fast converter.
bool GrFvfHasFastPath(uint32_t destFvf, uint32_t sourceFvf, bool transform);
// The registered fast converters' (destination, source, transform) triples.
uint32_t GrFvfGetConverterCount();
void GrFvfGetConverterKey(uint32_t index, uint32_t *destFvf, uint32_t *sourceFvf, uint32_t *transform);
// The general converter alone (tests compare the fast paths with it).
void GrFvfConvertGeneral(void *dest, uint32_t destFvf, const void *source, uint32_t sourceFvf, uint32_t count,
                         const GrMatrix *transforms, bool transform);

// Applies a 2-D texture matrix (by its flags: translation only, axis scale,
// or general) to set texCoord of vertices first .. first + count - 1.
void GrFvfTransformTexCoords(void *vertices, uint32_t first, uint32_t fvf, uint32_t texCoord, uint32_t count,
                             const GrMatrix *matrix);

// Callback slot 14: a x + b y + c z + d per vertex, with planes[group] when
// the format has groups, else planes[0].
void DdiFvfComputeDistances(float *distances, const void *vertices, uint32_t fvf, uint32_t count,
                            const float (*planes)[4]);
// Callback slot 15.
void DdiFvfConvert(void *dest, uint32_t destFvf, const void *source, uint32_t sourceFvf, uint32_t count,
                   const GrMatrix *transforms);
