/*
 * Holds geometry that the program rewrites and copies it into driver buffers on request. The
 * program works by handle: it locks an array for a number of elements, writes through the returned
 * pointer and unlocks, or passes its indices in one call. The driver works by id: the Ddi
 * functions find the set and call its virtual methods. It must ask for format and counts first,
 * because the buffered set's output asserts those same values before it copies.
 */
#include "engine/gr/grdyn.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grchange.h"
#include "engine/gr/grfvf.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float BOUND_LIMIT = 1e6f;

// The id type checked on the way is shared by every class derived from CIGrDynaset, so the cast
// holds only for handles made by GrDynasetCreate.
CIGrDynasetBuffer *Buffer(HGrDynaset dynaset) {
    return static_cast<CIGrDynasetBuffer *>(IGrDynasetFromHandle(dynaset));
}

CIGrDynaset *FromId(uint32_t id) {
    return static_cast<CIGrDynaset *>(GrIdObjectFromId(DDI_ID_DYNASET, id));
}

}  // namespace

// Null arrays stand for one transform per group and transform index 0. Three groups with an index
// count of 0 then give counts 1, 1, 1 and indices 0, 0, 0, because the index list has at least one
// entry per group.
CIGrDynaset::CIGrDynaset(uint32_t groupCount, const uint32_t *groupTransformCounts, uint32_t transformIndexCount,
                         const uint32_t *transformIndices)
    : GrIdObject(DDI_ID_DYNASET) {
    m_groupCount = std::max(groupCount, 1u);
    m_groupTransformCount.SetCountExact(m_groupCount);
    for (uint32_t g = 0; g < m_groupCount; ++g) {
        m_groupTransformCount[g] = groupTransformCounts ? groupTransformCounts[g] : 1;
        ASSERTMSG(m_groupTransformCount[g], "m_groupTransformCount[group]");
    }
    uint32_t n = std::max(transformIndexCount, m_groupCount);
    m_transformIndex.SetCountExact(n);
    uint32_t top = 0;
    for (uint32_t i = 0; i < n; ++i) {
        m_transformIndex[i] = transformIndices ? transformIndices[i] : 0;
        top = std::max(top, m_transformIndex[i]);
    }
    // One past the highest index used: a set on transform 5 alone has range 6.
    m_transformRange = top + 1;
}

CIGrDynaset::CIGrDynaset(uint32_t transformIndex) : CIGrDynaset(1, nullptr, 1, &transformIndex) {}

CIGrDynaset::~CIGrDynaset() = default;

CIGrDynasetBuffer::CIGrDynasetBuffer(uint32_t vertexFvf, uint32_t transformIndex)
    : CIGrDynaset(transformIndex), m_vertexFvf(vertexFvf), m_vertexSize(GrFvfGetVertexSize(vertexFvf)) {}

void CIGrDynasetBuffer::OutputVertices(uint32_t vertexCount, void *vertices, uint32_t vertexFvf,
                                       uint32_t indexCount, uint16_t *indices, const GrMatrix *, const GrFrustum *,
                                       uint32_t *transformed, uint32_t) {
    // These checks protect the copies below, which assume that the caller's buffers were sized
    // from the set's own format and counts.
    ASSERTMSG(vertexFvf == m_vertexFvf, "vertexFvf == m_vertexFvf");
    ASSERTMSG(indexCount == m_index.Count(), "indexCount == m_index.Count()");
    ASSERTMSG(vertexCount == m_vertexCount, "vertexCount == m_vertexCount");
    if (m_vertexCount)
        std::memcpy(vertices, m_vertices.Ptr(), size_t(m_vertexCount) * m_vertexSize);
    *transformed = 0;
    // With no indices the caller's buffer stays untouched, and memcpy is not handed the pointer of
    // a freed array.
    if (indexCount)
        std::memcpy(indices, m_index.Ptr(), size_t(indexCount) * 2);
}

HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex) {
    auto *dyn = new CIGrDynasetBuffer(vertexFvf, transformIndex);
    ASSERT(PropIsInteractive());
    return HandleFromRec<HGrDynaset>(HandleCreate(dyn, "HGrDynaset", HANDLE_KEY_GRGEOMETRY, nullptr, nullptr));
}

CIGrDynaset *IGrDynasetFromHandle(HGrDynaset dynaset) {
    return static_cast<CIGrDynaset *>(
        GrIdObjectFromHandle(HandleToRec(dynaset), HANDLE_KEY_GRGEOMETRY, DDI_ID_DYNASET));
}

void *GrDynasetLockVertices(HGrDynaset dynaset, uint32_t vertexCount) {
    CIGrDynasetBuffer *d = Buffer(dynaset);
    ASSERTMSG(!d->m_verticesLocked, "!m_verticesLocked");
    d->m_verticesLocked = 1;
    d->m_vertexCount = vertexCount;
    uint32_t bytes = vertexCount * d->m_vertexSize;
    // Sized in bytes: 3 vertices of 24 bytes ask for 72. A later lock can move the array, so the
    // returned pointer is good only until then.
    d->m_vertices.Resize(bytes, bytes);
    return d->m_vertices.Ptr();
}

void GrDynasetUnlockVertices(HGrDynaset dynaset, const float min[3], const float max[3]) {
    CIGrDynasetBuffer *d = Buffer(dynaset);
    ASSERTMSG(d->m_verticesLocked, "m_verticesLocked");
    d->m_verticesLocked = 0;
    GrDynasetSetBounds(d, min, max);
    GrNoteChange();
}

// Has its own flag, so vertices and indices can be locked together and unlocked in either order.
// The count is in indices, not bytes.
uint16_t *GrDynasetLockIndices(HGrDynaset dynaset, uint32_t indexCount) {
    CIGrDynasetBuffer *d = Buffer(dynaset);
    ASSERTMSG(!d->m_indicesLocked, "!m_indicesLocked");
    d->m_indicesLocked = 1;
    d->m_index.Resize(indexCount, indexCount);
    return d->m_index.Ptr();
}

void GrDynasetUnlockIndices(HGrDynaset dynaset) {
    CIGrDynasetBuffer *d = Buffer(dynaset);
    ASSERTMSG(d->m_indicesLocked, "m_indicesLocked");
    d->m_indicesLocked = 0;
    GrNoteChange();
}

void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t indexCount, const uint16_t *indices) {
    CIGrDynasetBuffer *d = Buffer(dynaset);
    // The pointer is not read in this case, so it may be null.
    if (!indexCount) {
        d->m_index.Free();
        return;
    }
    d->m_index.Resize(indexCount, indexCount);
    std::memcpy(d->m_index.Ptr(), indices, size_t(indexCount) * 2);
    GrNoteChange();
}

void GrDynasetSetBounds(CIGrDynaset *dynaset, const float min[3], const float max[3]) {
    for (int k = 0; k < 3; ++k) {
        // Written so that a coordinate that is not a number clears them too.
        if (!(min[k] >= -BOUND_LIMIT) || !(max[k] <= BOUND_LIMIT)) {
            // One coordinate out of range drops the whole bound; nothing is clamped. The limits
            // themselves pass, so a minimum of -1e6 is kept and -1000000.5 is not.
            GrDynasetClearBounds(dynaset);
            return;
        }
    }
    GrBoundFromBox(&dynaset->m_bound, min, max);
}

void GrDynasetClearBounds(CIGrDynaset *dynaset) {
    GrBoundClear(&dynaset->m_bound);
}

// The caller provides room for m_groupCount bounds.
void GrDynasetGetGroupBounds(const CIGrDynaset *dynaset, GrBound *out) {
    for (uint32_t g = 0; g < dynaset->m_groupCount; ++g)
        out[g] = dynaset->m_bound;
}

// Hands out pointers into the set's own arrays, not copies, so they must not outlive the set. The
// counts array has m_groupCount entries.
void GrDynasetGetTransforms(const CIGrDynaset *dynaset, const uint32_t **counts, const uint32_t **indices) {
    *counts = dynaset->m_groupTransformCount.Ptr();
    *indices = dynaset->m_transformIndex.Ptr();
}

uint32_t DdiDynasetGetVertexFvf(uint32_t id) {
    return FromId(id)->GetVertexFvf();
}

uint32_t DdiDynasetGetIndexCount(uint32_t id) {
    return FromId(id)->GetIndexCount();
}

uint32_t DdiDynasetGetVertexCount(uint32_t id) {
    return FromId(id)->GetVertexCount();
}

void DdiDynasetOutput(uint32_t vertexCount, void *vertices, uint32_t vertexFvf, uint32_t indexCount,
                      uint16_t *indices, uint32_t dynasetId, uint32_t frustumId, const GrMatrix *transforms,
                      uint32_t *transformed, uint32_t pass) {
    CIGrDynaset *d = FromId(dynasetId);
    const GrFrustum *frustum = GrFrustumFromId(frustumId);
    d->OutputVertices(vertexCount, vertices, vertexFvf, indexCount, indices, transforms, frustum, transformed, pass);
}
