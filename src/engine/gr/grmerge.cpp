/*
 * Bakes many placed geosets into one model that uses a single material. GrModelCreateMerged checks
 * the inputs, groups whole objects into runs, then fills one vertex and one index buffer per run
 * and makes a geoset of each. IGrGeosetAppend does the work for one object: it transforms vertices
 * and texture coordinates, shifts the indices and moves two running offsets on. Those offsets are
 * the link between objects, so the buffers are sized from the same runs that are appended.
 */
#include "engine/gr/grmerge.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmatint.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Answers the highest nonzero nibble's position plus 1, not how many are set: 0x100 gives 3.
uint32_t NibbleCount(uint32_t texGen) {
    uint32_t n = 0;
    for (uint32_t k = 0; k < 8; ++k)
        if ((texGen >> (4 * k)) & 0xf)
            n = k + 1;
    return n;
}

// Writes sets the source geoset lacks and leaves its own alone: with one source set, set 0 returns
// at once and set 1 is filled. dest must point at the object's first vertex, not at the start of a
// shared buffer.
void WriteTexCoord(const CIGrGeoset *geo, void *dest, uint32_t destFvf, uint32_t stride, const float uv[2],
                   uint32_t set) {
    if (set < GR_FVF_TEXCOORD_COUNT(geo->m_data->vertexFvf))
        return;
    uint32_t texCount = GR_FVF_TEXCOORD_COUNT(destFvf);
    ASSERTMSG(set < texCount, "texCoord < texCount");
    uint8_t *p = static_cast<uint8_t *>(dest) + GrFvfGetTexCoordOffset(destFvf, set);
    for (uint32_t i = 0; i < geo->m_data->usedVertexCount; ++i, p += stride)
        std::memcpy(p, uv, 8);
}

// One merged geoset: a run of whole objects.
struct Chunk {
    // indexCount is an upper bound, since appending can drop triangles.
    uint32_t firstObject, objectCount, vertexCount, indexCount;
};

}  // namespace

uint32_t IGrGeosetAppend(const CIGrGeoset *geoset, void *destVertices, uint32_t destFvf, uint16_t *destIndices,
                         uint32_t *vertexOffset, uint32_t *indexOffset, const GrMatrix *worldMatrix,
                         const GrMatrix *textureMatrix) {
    const GrGeosetData &d = *geoset->m_data;
    const uint32_t used = d.usedVertexCount;
    if (d.stride == GrFvfGetVertexSize(d.vertexFvf)) {
        ConvertFvf(destVertices, *vertexOffset, destFvf, d.vertices.Ptr(), d.vertexFvf, used, worldMatrix, 1);
    } else {
        // A gap in the texture bits makes the stored stride wider than the
        // converter's layout: convert vertex by vertex.
        for (uint32_t i = 0; i < used; ++i)
            ConvertFvf(destVertices, *vertexOffset + i, destFvf, d.vertices.Ptr() + size_t(i) * d.stride,
                       d.vertexFvf, 1, worldMatrix, 1);
    }
    // Works on the converted vertices in the destination, so it has to follow the conversion.
    if (GR_FVF_TEXCOORD_COUNT(destFvf) && (destFvf & 0x100))
        GrFvfTransformTexCoords(destVertices, *vertexOffset, destFvf, 0, used, textureMatrix);
    uint32_t written = 0;
    // Whole triangles count: 8 indices give 2, and the last two indices are ignored.
    const uint32_t triangles = d.indices.Count() / 3;
    for (uint32_t t = 0; t < triangles; ++t) {
        const uint16_t *tri = d.indices.Ptr() + t * 3;
        // One index past the used vertices drops the whole triangle; shifted, it could point into
        // the next object's vertices.
        if (tri[0] >= used || tri[1] >= used || tri[2] >= used)
            continue;
        // With 100 vertices already in the buffer, triangle 0, 1, 2 becomes 100, 101, 102. The sum
        // is cut to 16 bits, so a caller must keep a buffer's vertices within that range.
        for (int k = 0; k < 3; ++k)
            destIndices[*indexOffset + written++] = uint16_t(tri[k] + *vertexOffset);
    }
    *vertexOffset += used;
    *indexOffset += written;
    return written;
}

void IGrGeosetFillTexCoord(const CIGrGeoset *geoset, void *destVertices, uint32_t destFvf, uint32_t stride,
                           const float uv[2], uint32_t set) {
    WriteTexCoord(geoset, destVertices, destFvf, stride, uv, set);
}

void IGrGeosetZeroTexCoord(const CIGrGeoset *geoset, void *destVertices, uint32_t destFvf, uint32_t stride,
                           uint32_t set) {
    const float zero[2] = {0, 0};
    WriteTexCoord(geoset, destVertices, destFvf, stride, zero, set);
}

HGrModel GrModelCreateMerged(uint32_t count, const HGrGeoset *geosets, HGrMaterial material,
                             const float (*xWorldRows)[4], const float (*yWorldRows)[4],
                             const float (*zWorldRows)[4], const float (*uTextureRows)[3],
                             const float (*vTextureRows)[3], uint32_t texGen) {
    ASSERTMSG(geosets, "geoset");
    ASSERTMSG(xWorldRows, "xWorldTransform");
    ASSERTMSG(yWorldRows, "yWorldTransform");
    ASSERTMSG(zWorldRows, "zWorldTransform");
    ASSERTMSG(uTextureRows, "xTextureTransform");
    ASSERTMSG(vTextureRows, "yTextureTransform");
    ASSERT(PropIsInteractive());
    CIGrMaterial *mat = IGrMaterialFromHandle(material);
    ASSERTMSG(mat, "result");
    if (!count) {
        LogMsgA(2, "GrModelCreateMerged: nothing to merge.\n");
        return nullptr;
    }

    // Every object is checked before any buffer is allocated, so the early returns have nothing to
    // free.
    std::vector<const CIGrGeoset *> geo(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto *obj = geosets[i] ? static_cast<GrIdObject *>(HandleGetObject(HandleToRec(geosets[i]),
                                                                           HANDLE_KEY_GRGEOMETRY))
                               : nullptr;
        if (!obj || obj->m_type != DDI_ID_GEOSET) {
            LogMsgA(2, "GrModelCreateMerged: object %u has no geoset.\n", i);
            return nullptr;
        }
        geo[i] = static_cast<const CIGrGeoset *>(obj);
        // Each object gets a single world matrix, which could not place several groups separately.
        if (IGrGeosetGetGroupCount(geo[i]) > 1) {
            LogMsgA(2, "GrModelCreateMerged: object %u has several transform groups.\n", i);
            return nullptr;
        }
    }

    std::vector<GrMatrix> world(count), texture(count);
    for (uint32_t i = 0; i < count; ++i) {
        GrMatrixFromRows(&world[i], xWorldRows[i], yWorldRows[i], zWorldRows[i]);
        GrMatrixFrom2d(&texture[i], uTextureRows[i], vTextureRows[i]);
    }

    // Generated sets may lie beyond what the material reads, so the larger range wins: material
    // range 1 with a nonzero third nibble gives 3 sets.
    const uint32_t texCount = std::max(GrMaterialGetTexArrayRange(mat), NibbleCount(texGen));
    ASSERT(texCount <= 8);
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(texCount);
    const uint32_t stride = GrFvfGetVertexSize(fvf);

    std::vector<Chunk> chunks;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = IGrGeosetGetVertexCount(geo[i]);
        // A run without vertices takes an object of any size, so one above the limit is still
        // placed, not split. Were the limit 100, counts 60, 30, 20 would give runs of 90 and 20.
        if (chunks.empty() || (chunks.back().vertexCount && chunks.back().vertexCount + n > GR_MERGE_MAX_VERTICES))
            chunks.push_back({i, 0, 0, 0});
        Chunk &c = chunks.back();
        ++c.objectCount;
        c.vertexCount += n;
        c.indexCount += IGrGeosetGetIndexCount(geo[i]);
    }

    std::vector<GrIdObject *> merged;
    for (const Chunk &c : chunks) {
        // Widening to size_t first keeps the product from wrapping at 32 bits on 64-bit builds;
        // the minimum of 1 avoids a zero-size request.
        auto *vertices = static_cast<uint8_t *>(MEMALLOC(std::max<size_t>(size_t(c.vertexCount) * stride, 1)));
        auto *indices = static_cast<uint16_t *>(MEMALLOC(std::max<size_t>(size_t(c.indexCount) * 2, 1)));
        uint32_t vertexOffset = 0, indexOffset = 0;
        for (uint32_t i = c.firstObject; i < c.firstObject + c.objectCount; ++i) {
            // Taken before the append, which moves vertexOffset past this object.
            uint8_t *first = vertices + size_t(vertexOffset) * stride;
            IGrGeosetAppend(geo[i], vertices, fvf, indices, &vertexOffset, &indexOffset, &world[i], &texture[i]);
            const float position[2] = {world[i].m[0][3], world[i].m[1][3]};
            // The set < 8 test must come first, because shifting a 32-bit value by 32 is
            // undefined. The loop ends once no nonzero nibble remains.
            for (uint32_t set = 0; set < 8 && (texGen >> (4 * set)); ++set) {
                uint32_t nibble = (texGen >> (4 * set)) & 0xf;
                if (nibble == GR_TEXGEN_OBJECT_POSITION)
                    IGrGeosetFillTexCoord(geo[i], first, fvf, stride, position, set);
                else if (nibble == GR_TEXGEN_ZERO)
                    IGrGeosetZeroTexCoord(geo[i], first, fvf, stride, set);
            }
        }
        // Run sizes were summed from IGrGeosetGetVertexCount while appending advances by
        // usedVertexCount, so the two must agree. Indices have no such check, as dropped triangles
        // leave fewer than were counted.
        ASSERTMSG(vertexOffset == c.vertexCount, "vertexOffset == vertexCount");
        // The adopt flags hand both buffers to the geoset, so they are not freed here.
        CIGrGeoset *g = IGrGeosetCreate(vertexOffset, fvf, vertices, indexOffset, indices,
                                        GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
        ASSERT(g);
        merged.push_back(g);
    }

    std::vector<CIGrMaterial *> materials(merged.size(), mat);
    CIGrModel *model = IGrModelCreate(uint32_t(merged.size()), merged.data(), materials.data(), nullptr, nullptr);
    // Drops the references from creation, which must wait until the model has been built from
    // these geosets.
    for (GrIdObject *g : merged)
        GrIdObjectRelease(g);
    return IGrModelMakeHandle(model);
}

// Bakes exactly as GrModelCreateMerged does; flags is passed as texGen and so is read as four bits
// per coordinate set.
HGrModel GrModelCreateInstanced(uint32_t count, const HGrGeoset *geosets, HGrMaterial material,
                                const float (*xWorldTransform)[4], const float (*yWorldTransform)[4],
                                const float (*zWorldTransform)[4], const float (*xTextureTransform)[3],
                                const float (*yTextureTransform)[3], uint32_t flags) {
    return GrModelCreateMerged(count, geosets, material, xWorldTransform, yWorldTransform, zWorldTransform,
                               xTextureTransform, yTextureTransform, flags);
}
