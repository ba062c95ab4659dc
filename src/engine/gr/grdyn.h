// Dynamic vertex sets: geometry the program rewrites at will. The driver
// never keeps their data between frames; it asks the set, by id through
// callback slots 10 to 13, for its format and counts and has it write its
// vertices and indices straight into driver buffers.
#pragma once
#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grint.h"
#include "engine/gr/grtrans.h"

#include <cstdint>

HANDLE_DECLARE(HGrDynaset);

// Base of every object of id type 2 (cloth and particle effects derive too).
class CIGrDynaset : public GrIdObject {
public:
    CIGrDynaset(uint32_t groupCount, const uint32_t *groupTransformCounts, uint32_t transformIndexCount,
                const uint32_t *transformIndices);
    explicit CIGrDynaset(uint32_t transformIndex);
    ~CIGrDynaset() override;

    virtual uint32_t GetTag() const { return 0; }
    virtual uint32_t GetVertexFvf() const = 0;
    // Writes the vertices and indices; *transformed says whether the vertices
    // are already placed (1) or still in the set's own space (0).
    virtual void OutputVertices(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                                uint16_t *indices, const GrMatrix *transforms, const GrFrustum *frustum,
                                uint32_t *transformed, uint32_t pass) = 0;
    virtual uint32_t GetIndexCount() const { return 0; }
    virtual uint32_t GetVertexCount() const = 0;

    GrBound m_bound{};
    TArray<uint32_t> m_groupTransformCount;
    TArray<uint32_t> m_transformIndex;
    uint32_t m_transformRange = 1;
    uint32_t m_groupCount = 1;
};

class CIGrDynasetBuffer : public CIGrDynaset {
public:
    CIGrDynasetBuffer(uint32_t vertexFvf, uint32_t transformIndex);
    uint32_t GetVertexFvf() const override { return m_vertexFvf; }
    void OutputVertices(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                        uint16_t *indices, const GrMatrix *transforms, const GrFrustum *frustum,
                        uint32_t *transformed, uint32_t pass) override;
    uint32_t GetIndexCount() const override { return m_index.Count(); }
    uint32_t GetVertexCount() const override { return m_vertexCount; }

    uint32_t m_indicesLocked = 0;
    uint32_t m_verticesLocked = 0;
    TArray<uint16_t> m_index{128};
    TArray<uint8_t> m_vertices{256};
    uint32_t m_vertexCount = 0;
    uint32_t m_vertexFvf;
    uint32_t m_vertexSize;
};

HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex);
void *GrDynasetLockVertices(HGrDynaset dynaset, uint32_t vertexCount);
// min and max: corners of a box around the vertices just written.
void GrDynasetUnlockVertices(HGrDynaset dynaset, const float min[3], const float max[3]);
uint16_t *GrDynasetLockIndices(HGrDynaset dynaset, uint32_t indexCount);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
// Without a lock; count 0 frees the index array.
void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t indexCount, const uint16_t *indices);
CIGrDynaset *IGrDynasetFromHandle(HGrDynaset dynaset);

// Bounds beyond +-1e6 (or not numbers) clear them.
void GrDynasetSetBounds(CIGrDynaset *dynaset, const float min[3], const float max[3]);
void GrDynasetClearBounds(CIGrDynaset *dynaset);
// The bound once per group.
void GrDynasetGetGroupBounds(const CIGrDynaset *dynaset, GrBound *out);
void GrDynasetGetTransforms(const CIGrDynaset *dynaset, const uint32_t **counts, const uint32_t **indices);

// Callback slots 10 to 13.
uint32_t DdiDynasetGetVertexFvf(uint32_t id);
uint32_t DdiDynasetGetIndexCount(uint32_t id);
uint32_t DdiDynasetGetVertexCount(uint32_t id);
void DdiDynasetOutput(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                      uint16_t *indices, uint32_t dynasetId, uint32_t frustumId, const GrMatrix *transforms,
                      uint32_t *transformed, uint32_t pass);
