// Geosets: immutable static triangle geometry (a vertex array in a vertex
// format, 16-bit triangle-list indices and transform groups for rigid
// skinning). The driver reads them lazily by id through callback slots 16
// and 17. Geoset data usually comes from files, so creation checks it and
// answers null (with a log line) for data it cannot draw safely.
#pragma once
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grint.h"

#include <atomic>
#include <cstdint>

HANDLE_DECLARE(HGrGeoset);

// Ownership flags: the index (0x1) or vertex (0x2) buffer is a block of the
// tracked allocator handed over to the geoset.
inline constexpr uint32_t GR_GEOSET_ADOPT_INDICES = 0x1;
inline constexpr uint32_t GR_GEOSET_ADOPT_VERTICES = 0x2;

// Limits that bound what corrupt data can make us allocate or index.
inline constexpr uint32_t GR_GEOSET_MAX_GROUPS = 256;  // the group word's low byte picks the matrix
inline constexpr uint32_t GR_GEOSET_MAX_TRANSFORM_INDEX = 0xFFFF;
inline constexpr uint32_t GR_GEOSET_MAX_GROUP_TRANSFORMS = 4;

struct GrGeosetData {
    std::atomic<int32_t> m_refCount{0};
    TArray<uint16_t> indices;
    uint32_t groupCount = 1;
    uint32_t usedVertexCount = 0;
    TArray<uint8_t> vertices;
    TArray<uint32_t> groupVertexCount;
    TArray<uint32_t> groupTransformCount;
    TArray<uint32_t> transformIndex;
    uint32_t vertexFvf = 0;
    uint32_t vertexCount = 0;
    uint32_t stride = 0;
    uint32_t transformCount = 1;

    ~GrGeosetData();
    uint32_t GetRefCount() const { return uint32_t(m_refCount.load()); }
};

class CIGrGeoset : public GrIdObject {
public:
    CIGrGeoset();
    ~CIGrGeoset() override;
    GrGeosetData *m_data = nullptr;
};

// Stride of a geoset vertex: 12 per position, normal, tangent, bitangent and
// tangent frame, 4 per group and diffuse, 8 per texture set up to the highest
// texture bit (a gap in the bits still reserves its set).
uint32_t GrGeosetGetStride(uint32_t fvf);

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices, uint32_t indexCount,
                         const uint16_t *indices, uint32_t flags);
HGrGeoset GrGeosetCreateGrouped(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices, uint32_t indexCount,
                                const uint16_t *indices, uint32_t groupCount, const uint32_t *groupTransformCount,
                                uint32_t transformIndexCount, const uint32_t *transformIndex, uint32_t flags);
HGrGeoset GrGeosetCreateWithIndices(HGrGeoset source, uint32_t indexCount, const uint16_t *indices, uint32_t flags);
// Replaces the indices and the used vertex count with a new data record and
// tells every device to drop its copy. False (nothing changed) when an index
// reaches the used count or the used count exceeds the vertices.
bool GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t *indices, uint32_t usedVertexCount,
                        uint32_t flags);
// One reference for the caller, no handle.
CIGrGeoset *IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices, uint32_t indexCount,
                            const uint16_t *indices, uint32_t flags);
CIGrGeoset *IGrGeosetCreateGrouped(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices,
                                   uint32_t indexCount, const uint16_t *indices, uint32_t groupCount,
                                   const uint32_t *groupTransformCount, uint32_t transformIndexCount,
                                   const uint32_t *transformIndex, uint32_t flags);
CIGrGeoset *IGrGeosetFromHandle(HGrGeoset geoset);

uint32_t IGrGeosetGetGroupCount(const CIGrGeoset *geoset);
uint32_t IGrGeosetGetIndexCount(const CIGrGeoset *geoset);
uint32_t IGrGeosetGetVertexCount(const CIGrGeoset *geoset);  // used vertices
uint32_t IGrGeosetGetTransformCount(const CIGrGeoset *geoset);
void IGrGeosetGetGroupTransforms(const CIGrGeoset *geoset, const uint32_t **groupTransformCount,
                                 const uint32_t **transformIndex);
// One bound per group (groupCount entries) from its vertices' positions.
void IGrGeosetGetGroupBounds(const CIGrGeoset *geoset, GrBound *bounds);
uint32_t IGrIdObjectGetId(const GrIdObject *object);

// Callback slots 16 and 17; the pointers live while the data record lives.
void GrGeosetGetIndexData(uint32_t id, uint32_t *indexCount, const uint16_t **indices, uint32_t *usedVertexCount);
void GrGeosetGetVertexData(uint32_t id, uint32_t *vertexCount, const void **vertices, uint32_t *vertexFvf);
