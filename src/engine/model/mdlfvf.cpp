/*
 * Converts model vertex formats to graphics formats and fills or compares vertices laid out by
 * them. MdlFvfBuild chooses the model format word, and MdlFvfToGrFvf turns it into the word that
 * MdlFvfInterleave and MdlFvfTexCoordsEqual expect. An attribute's offset is the vertex size of
 * the format bits that precede it in the layout. The triangle area helper stands apart from the
 * formats.
 */
#include "engine/model/mdlfvf.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grfvf.h"

#include <cmath>
#include <cstring>

uint32_t MdlFvfToGrFvf(uint32_t mdlFvf) {
    // For example 0x0035 keeps 0x5 and moves 0x30 to 0x300, giving 0x0305.
    return (mdlFvf & 0xf) | ((mdlFvf & 0x0ff0) << 4) | ((mdlFvf & 0x3000) >> 8);
}

uint32_t MdlFvfBuild(bool hasNormals, bool hasTangents, bool hasBitangents, bool hasGroups, uint32_t texCoordCount,
                     uint32_t groupCount, uint32_t *mdlFvf, uint32_t *vertexSize) {
    // A ninth set would spill into bit 12, which is the tangent bit.
    ASSERT(texCoordCount <= 8);
    uint32_t fvf = MDL_FVF_POSITION | MDL_FVF_TEXCOORDS(texCoordCount);
    if (hasNormals)
        fvf |= MDL_FVF_NORMAL;
    if (hasTangents)
        fvf |= MDL_FVF_TANGENT;
    if (hasBitangents)
        fvf |= MDL_FVF_BITANGENT;
    if (hasGroups || groupCount > 1)
        fvf |= MDL_FVF_GROUP;
    uint32_t size = GrFvfGetVertexSize(MdlFvfToGrFvf(fvf));
    if (mdlFvf)
        *mdlFvf = fvf;
    if (vertexSize)
        *vertexSize = size;
    return size;
}

namespace {

// Copies count records of bytes each from a packed stream into dest at offset.
void Scatter(uint8_t *dest, uint32_t offset, uint32_t stride, uint32_t count, const void *source, uint32_t bytes) {
    // The source is packed, so it advances by bytes while dest advances by stride. A null source
    // leaves the attribute's bytes in dest as they were.
    ASSERT(offset + bytes <= stride);
    if (!source)
        return;
    const uint8_t *s = static_cast<const uint8_t *>(source);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(dest + size_t(i) * stride + offset, s + size_t(i) * bytes, bytes);
}

}  // namespace

void MdlFvfInterleave(void *dest, uint32_t grFvf, uint32_t stride, uint32_t vertexCount, const float *positions,
                      const float *normals, const float *tangents, const float *bitangents,
                      const float *const *texCoords, uint32_t groupCount, const uint32_t *groupVertices) {
    uint8_t *d = static_cast<uint8_t *>(dest);
    if (grFvf & GR_FVF_POSITION)
        Scatter(d, 0, stride, vertexCount, positions, 12);
    if (grFvf & GR_FVF_NORMAL)
        Scatter(d, GrFvfGetVertexSize(grFvf & (GR_FVF_POSITION | GR_FVF_GROUP)), stride, vertexCount, normals, 12);
    // Texture sets follow everything in the low byte. With position, group, normal, tangent and
    // bitangent that is 12 + 4 + 12 + 12 + 12 = 52. The loop ends at the first clear set bit, so
    // sets must be contiguous from 0.
    uint32_t texBase = GrFvfGetVertexSize(grFvf & 0xff);
    for (uint32_t i = 0; i < 8 && (grFvf & (0x100u << i)); ++i)
        Scatter(d, texBase + 8 * i, stride, vertexCount, texCoords ? texCoords[i] : nullptr, 8);
    if (grFvf & GR_FVF_TANGENT)
        Scatter(d, GrFvfGetVertexSize(grFvf & 0xf), stride, vertexCount, tangents, 12);
    if (grFvf & GR_FVF_BITANGENT)
        Scatter(d, GrFvfGetVertexSize(grFvf & 0x1f), stride, vertexCount, bitangents, 12);
    if (grFvf & GR_FVF_GROUP) {
        ASSERT(12 + 4 <= stride);
        uint32_t index = 0;
        // Index runs on across groups. Counts of 3 and 5 over 6 vertices write group 0 three times
        // and group 1 three times; vertices beyond the sum of the counts keep their old group
        // bytes.
        for (uint32_t g = 0; g < groupCount && index < vertexCount; ++g) {
            uint32_t n = groupVertices[g];
            if (n > vertexCount - index)
                n = vertexCount - index;
            for (uint32_t k = 0; k < n; ++k, ++index) {
                ASSERT(index < vertexCount);
                std::memcpy(d + size_t(index) * stride + 12, &g, 4);
            }
        }
    }
}

uint32_t MdlFvfTexCoordsEqual(uint32_t grFvf, uint32_t vertexSize, const void *a, const void *b) {
    ASSERT(GR_FVF_TEXCOORDS(8) & grFvf);
    const uint8_t *pa = static_cast<const uint8_t *>(a);
    const uint8_t *pb = static_cast<const uint8_t *>(b);
    // Starts past the other attributes, so vertices that differ only in position or normal still
    // compare equal. The relation is not transitive: 0 and 2/256 both match 1/256 but not each
    // other.
    for (uint32_t off = GrFvfGetVertexSize(grFvf & 0xff); off + 8 <= vertexSize; off += 8) {
        float ua, va, ub, vb;
        std::memcpy(&ua, pa + off, 4);
        std::memcpy(&va, pa + off + 4, 4);
        std::memcpy(&ub, pb + off, 4);
        std::memcpy(&vb, pb + off + 4, 4);
        // Written so that a NaN fails the comparison.
        if (!(std::fabs(ua - ub) <= 1.0f / 256.0f) || !(std::fabs(va - vb) <= 1.0f / 256.0f))
            return 0;
    }
    return 1;
}

// Half the length of the cross product of two edges, so a triangle with two equal corners gives 0.
float MathTriangleArea(const float a[3], const float b[3], const float c[3]) {
    float d1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    float d2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float x = d1[1] * d2[2] - d1[2] * d2[1];
    float y = d1[2] * d2[0] - d1[0] * d2[2];
    float z = d1[0] * d2[1] - d1[1] * d2[0];
    return 0.5f * std::sqrt(x * x + y * y + z * z);
}
