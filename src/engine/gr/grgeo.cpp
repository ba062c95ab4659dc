/*
 * Builds geosets from caller geometry, replaces their indices and answers queries about them.
 * Creation checks the whole input first, then copies or adopts the buffers into a data record that
 * is filled completely before it is attached to a CIGrGeoset. An attached record is not edited
 * here: new indices mean a second record, which is swapped in before the old one is released and
 * the geoset's id invalidated. The group counts and bounds rely on what the check enforces,
 * chiefly that vertices lie group after group with the group word at byte 12.
 */
#include "engine/gr/grgeo.h"

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlprop.h"
#include "engine/gr/grfvf.h"

#include <algorithm>
#include <cstring>

namespace {

// Hands a block of the tracked allocator to the array, after freeing what the array held. The
// capacity comes from the block's real size, not from the count: 40 bytes of 16-bit indices give
// 20 elements even if only 3 are used. The count is in elements, so for the byte array of vertices
// it is a byte count.
template <class T>
void Adopt(TArray<T> *array, void *block, uint32_t count) {
    array->Free();
    array->m_data = block;
    array->m_alloc = block ? uint32_t(MemSize(block) / sizeof(T)) : 0;
    array->m_count = count;
    ASSERTMSG(array->m_alloc >= array->m_count, "m_alloc >= m_count");
}

// Copies the elements, so the two records that CopyData works on share no storage and either can
// be released first.
template <class T>
void CopyArray(TArray<T> *dst, const TArray<T> &src) {
    dst->Clear();
    dst->AddRange(src.Ptr(), src.Count());
}

// Logs the reason and frees just the buffers whose adopt flag is set. Ownership of those passes to
// the geoset code even when creation fails, so the caller must not free them after a refusal.
// Buffers without the flag stay the caller's.
void Reject(const char *why, void *vertices, void *indices, uint32_t flags) {
    LogMsgA(2, "GrGeoset: refused geometry: %s.\n", why);
    if (flags & GR_GEOSET_ADOPT_VERTICES)
        MemFree(vertices);
    if (flags & GR_GEOSET_ADOPT_INDICES)
        MemFree(indices);
}

// Takes a reference on the record and stores it. A record already in m_data is not released here,
// so whoever replaces one must keep the old pointer and release it.
void Attach(CIGrGeoset *geo, GrGeosetData *data) {
    data->m_refCount.fetch_add(1);
    geo->m_data = data;
}

// fetch_sub returns the count before the decrement, so 1 means that this was the last reference
// and the record can go.
void ReleaseData(GrGeosetData *data) {
    int32_t prevCount = data->m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete data;
}

// Checks untrusted geometry; null when it is fit to draw, else the reason.
const char *Check(uint32_t vertexCount, uint32_t fvf, const void *vertices, uint32_t indexCount,
                  const uint16_t *indices, uint32_t stride, uint32_t groupCount, const uint32_t *groupTransformCount,
                  uint32_t transformIndexCount, const uint32_t *transformIndex) {
    if (!(fvf & GR_FVF_POSITION))
        return "vertexFvf & GR_FVF_POSITION";
    // The mask admits bits 0 to 15 except bit 7, so a format with 0x80 set is refused.
    if (fvf & ~0xff7fu)
        return "unknown vertex format bits";
    // With several groups, only the group word in each vertex tells which group it belongs to.
    if (groupCount > 1 && !(fvf & GR_FVF_GROUP))
        return "(groupCount <= 1) || (vertexFvf & GR_FVF_GROUP)";
    if (groupCount > GR_GEOSET_MAX_GROUPS)
        return "too many groups";
    if (vertexCount && !vertices)
        return "no vertex data";
    if (indexCount && !indices)
        return "no index data";
    // The product is formed in 64 bits because it could wrap in 32. Once it is known to be below
    // 2^31, Build can compute vertexCount * stride in 32 bits.
    if (uint64_t(vertexCount) * stride > 0x7fffffffu)
        return "vertex data too large";
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return "index beyond the vertices";
    // The group word follows the 12-byte position, and memcpy reads it without needing the vertex
    // data to be aligned. Build uses this value as an index into groupVertexCount, so one at or
    // past groupCount would write outside that array.
    if (fvf & GR_FVF_GROUP) {
        const auto *v = static_cast<const uint8_t *>(vertices);
        uint32_t last = 0;
        for (uint32_t i = 0; i < vertexCount; ++i) {
            uint32_t g;
            std::memcpy(&g, v + size_t(i) * stride + 12, 4);
            if (g >= groupCount)
                return "group index beyond the groups";
            // Each group must be one contiguous run, because the bounds and the recount in
            // GrGeosetSetIndices find a group's vertices by adding up the counts of the groups
            // before it.
            if (g < last)
                return "vertices not stored group after group";
            last = g;
        }
    }
    if (groupTransformCount)
        for (uint32_t g = 0; g < groupCount; ++g)
            if (!groupTransformCount[g] || groupTransformCount[g] > GR_GEOSET_MAX_GROUP_TRANSFORMS)
                return "geo->groupTransformCount[group]";
    // Each count was limited to 4 above and there are at most 256 groups, so the sum is at most
    // 1024 and cannot wrap.
    uint32_t needed = 0;
    if (groupTransformCount)
        for (uint32_t g = 0; g < groupCount; ++g)
            needed += groupTransformCount[g];
    else
        needed = groupCount;
    // Without a list the indices are zeros, max(groupCount, count) of them:
    // counts past that would send the combiner beyond the list.
    uint32_t listed = std::max(groupCount, transformIndexCount);
    if (listed < needed)
        return "fewer transform indices than the groups use";
    if (transformIndex)
        for (uint32_t i = 0; i < listed; ++i)
            if (transformIndex[i] > GR_GEOSET_MAX_TRANSFORM_INDEX)
                return "transform index out of range";
    return nullptr;
}

// Shared by all the create calls. It returns an object on which no reference has been taken yet:
// the caller either adds one or wraps the object in a handle. Null means refused, with adopted
// buffers already freed.
CIGrGeoset *Build(uint32_t vertexCount, uint32_t fvf, const void *vertices, uint32_t indexCount,
                  const uint16_t *indices, uint32_t groupCount, const uint32_t *groupTransformCount,
                  uint32_t transformIndexCount, const uint32_t *transformIndex, uint32_t flags) {
    uint32_t stride = GrGeosetGetStride(fvf);
    // Zero groups count as one. This has to come before Check, which compares group words and list
    // lengths with the corrected number.
    groupCount = std::max(groupCount, 1u);
    if (const char *why = Check(vertexCount, fvf, vertices, indexCount, indices, stride, groupCount,
                                groupTransformCount, transformIndexCount, transformIndex)) {
        Reject(why, const_cast<void *>(vertices), const_cast<uint16_t *>(indices), flags);
        return nullptr;
    }
    auto *geo = new CIGrGeoset;
    auto *data = new GrGeosetData;
    data->vertexFvf = fvf;
    data->vertexCount = vertexCount;
    data->usedVertexCount = vertexCount;
    data->stride = stride;
    if (flags & GR_GEOSET_ADOPT_VERTICES)
        Adopt(&data->vertices, const_cast<void *>(vertices), vertexCount * stride);
    else
        data->vertices.AddRange(static_cast<const uint8_t *>(vertices), vertexCount * stride);
    if (flags & GR_GEOSET_ADOPT_INDICES)
        Adopt(&data->indices, const_cast<uint16_t *>(indices), indexCount);
    else
        data->indices.AddRange(indices, indexCount);

    data->groupCount = groupCount;
    data->groupVertexCount.SetCountExact(groupCount);
    // The counts are cleared first because the loop below only increments them, and a group may
    // have no vertices at all.
    std::fill_n(data->groupVertexCount.Ptr(), groupCount, 0u);
    if (fvf & GR_FVF_GROUP) {
        for (uint32_t i = 0; i < vertexCount; ++i) {
            uint32_t g;
            std::memcpy(&g, data->vertices.Ptr() + size_t(i) * stride + 12, 4);
            ++data->groupVertexCount[g];
        }
    } else {
        // Without a group word there is exactly one group, since Check refuses more, and it owns
        // every vertex.
        data->groupVertexCount[0] = vertexCount;
    }
    // Without per-group counts each group uses one transform.
    data->groupTransformCount.SetCountExact(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
        data->groupTransformCount[g] = groupTransformCount ? groupTransformCount[g] : 1;
    uint32_t listed = std::max(groupCount, transformIndexCount);
    data->transformIndex.SetCountExact(listed);
    uint32_t top = 0;
    for (uint32_t i = 0; i < listed; ++i) {
        data->transformIndex[i] = transformIndex ? transformIndex[i] : 0;
        top = std::max(top, data->transformIndex[i]);
    }
    // The number of transforms is the highest listed index plus one, counting entries that no
    // group uses: a list of 0, 3, 4, 2, 9 gives 10. Without a list all entries are zero and the
    // result is 1.
    data->transformCount = top + 1;
    Attach(geo, data);
    return geo;
}

// Passes null through, so refused geometry reaches the caller as a null handle.
HGrGeoset MakeHandle(CIGrGeoset *geo) {
    if (!geo)
        return nullptr;
    ASSERT(PropIsInteractive());
    return HandleFromRec<HGrGeoset>(HandleCreate(geo, "HGrGeoset", HANDLE_KEY_GRGEOMETRY, nullptr, nullptr));
}

// Deep copy of everything but the reference count. The target must be a new record that nobody
// holds yet, hence the assertion on a count of zero.
void CopyData(GrGeosetData *dst, const GrGeosetData &src) {
    ASSERT(dst != &src);
    ASSERT(dst->GetRefCount() == 0);
    CopyArray(&dst->indices, src.indices);
    dst->groupCount = src.groupCount;
    dst->usedVertexCount = src.usedVertexCount;
    CopyArray(&dst->vertices, src.vertices);
    CopyArray(&dst->groupVertexCount, src.groupVertexCount);
    CopyArray(&dst->groupTransformCount, src.groupTransformCount);
    CopyArray(&dst->transformIndex, src.transformIndex);
    dst->vertexFvf = src.vertexFvf;
    dst->vertexCount = src.vertexCount;
    dst->stride = src.stride;
    dst->transformCount = src.transformCount;
}

// The limit is exclusive: with a limit of 2, only indices 0 and 1 pass. A limit of 0 accepts
// nothing but an empty index list.
const char *CheckIndices(uint32_t indexCount, const uint16_t *indices, uint32_t limit) {
    if (indexCount && !indices)
        return "no index data";
    for (uint32_t i = 0; i < indexCount; ++i)
        if (indices[i] >= limit)
            return "index beyond the used vertices";
    return nullptr;
}

// Expects indices that CheckIndices has passed. It must run after CopyData, which would otherwise
// overwrite the new indices with the source's.
void SetIndices(GrGeosetData *data, uint32_t indexCount, const uint16_t *indices, uint32_t flags) {
    if (flags & GR_GEOSET_ADOPT_INDICES) {
        Adopt(&data->indices, const_cast<uint16_t *>(indices), indexCount);
    } else {
        data->indices.Clear();
        data->indices.AddRange(indices, indexCount);
    }
}

}  // namespace

GrGeosetData::~GrGeosetData() {
    ASSERT(!m_refCount);
}

CIGrGeoset::CIGrGeoset() : GrIdObject(DDI_ID_GEOSET) {}

// m_data is null until Attach has run, so an object without a record can be destroyed too.
CIGrGeoset::~CIGrGeoset() {
    if (m_data)
        ReleaseData(m_data);
}

uint32_t GrGeosetGetStride(uint32_t fvf) {
    uint32_t stride = 0;
    for (uint32_t bit : {GR_FVF_POSITION, GR_FVF_NORMAL, GR_FVF_TANGENT, GR_FVF_BITANGENT, GR_FVF_TANGENT_FRAME})
        if (fvf & bit)
            stride += 12;
    if (fvf & GR_FVF_DIFFUSE)
        stride += 4;
    if (fvf & GR_FVF_GROUP)
        stride += 4;
    return stride + 8 * GR_FVF_TEXCOORD_COUNT(fvf);
}

CIGrGeoset *IGrGeosetCreateGrouped(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices,
                                   uint32_t indexCount, const uint16_t *indices, uint32_t groupCount,
                                   const uint32_t *groupTransformCount, uint32_t transformIndexCount,
                                   const uint32_t *transformIndex, uint32_t flags) {
    CIGrGeoset *geo = Build(vertexCount, vertexFvf, vertices, indexCount, indices, groupCount, groupTransformCount,
                            transformIndexCount, transformIndex, flags);
    if (geo)
        GrIdObjectAddRef(geo);
    return geo;
}

CIGrGeoset *IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices, uint32_t indexCount,
                            const uint16_t *indices, uint32_t flags) {
    return IGrGeosetCreateGrouped(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr, 0, nullptr,
                                  flags);
}

// One group with neither counts nor list, which Build turns into a single transform of index 0.
HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices, uint32_t indexCount,
                         const uint16_t *indices, uint32_t flags) {
    return MakeHandle(Build(vertexCount, vertexFvf, vertices, indexCount, indices, 1, nullptr, 0, nullptr, flags));
}

HGrGeoset GrGeosetCreateGrouped(uint32_t vertexCount, uint32_t vertexFvf, const void *vertices, uint32_t indexCount,
                                const uint16_t *indices, uint32_t groupCount, const uint32_t *groupTransformCount,
                                uint32_t transformIndexCount, const uint32_t *transformIndex, uint32_t flags) {
    return MakeHandle(Build(vertexCount, vertexFvf, vertices, indexCount, indices, groupCount, groupTransformCount,
                            transformIndexCount, transformIndex, flags));
}

CIGrGeoset *IGrGeosetFromHandle(HGrGeoset geoset) {
    return static_cast<CIGrGeoset *>(GrIdObjectFromHandle(HandleToRec(geoset), HANDLE_KEY_GRGEOMETRY, DDI_ID_GEOSET));
}

// Makes a separate geoset with the source's vertices, groups and used vertex count but its own
// indices. The source is left as it was.
HGrGeoset GrGeosetCreateWithIndices(HGrGeoset source, uint32_t indexCount, const uint16_t *indices, uint32_t flags) {
    auto *sourcePtr = static_cast<CIGrGeoset *>(HandleGetObject(HandleToRec(source), HANDLE_KEY_GRGEOMETRY));
    ASSERT(sourcePtr);
    ASSERT(sourcePtr->m_type == DDI_ID_GEOSET);
    const GrGeosetData &src = *sourcePtr->m_data;
    if (const char *why = CheckIndices(indexCount, indices, src.vertexCount)) {
        // Only the index flag is passed on, because this call takes no vertex buffer that could be
        // freed.
        Reject(why, nullptr, const_cast<uint16_t *>(indices), flags & GR_GEOSET_ADOPT_INDICES);
        return nullptr;
    }
    auto *geo = new CIGrGeoset;
    auto *data = new GrGeosetData;
    CopyData(data, src);
    SetIndices(data, indexCount, indices, flags);
    Attach(geo, data);
    return MakeHandle(geo);
}

// Prepares the complete new record before touching the geoset, so a refusal leaves the current one
// in place.
bool GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t *indices, uint32_t usedVertexCount,
                        uint32_t flags) {
    CIGrGeoset *geo = IGrGeosetFromHandle(geoset);
    const GrGeosetData &cur = *geo->m_data;
    // The used count is checked first because it then serves as the index limit, which must not
    // exceed the stored vertices.
    const char *why = usedVertexCount > cur.vertexCount ? "used vertex count beyond the vertices"
                                                        : CheckIndices(indexCount, indices, usedVertexCount);
    if (why) {
        Reject(why, nullptr, const_cast<uint16_t *>(indices), flags & GR_GEOSET_ADOPT_INDICES);
        return false;
    }
    auto *data = new GrGeosetData;
    CopyData(data, cur);
    SetIndices(data, indexCount, indices, flags);
    data->usedVertexCount = usedVertexCount;
    // Takes the length of the array rather than groupCount. The array keeps the counts of all
    // original groups, so a later call with a larger used count can bring groups back.
    uint32_t groups = data->groupVertexCount.Count();
    uint32_t k = 0, total = 0;
    // Adds groups until their total exceeds the used count. With groups of 2, 2 and 2 vertices, a
    // used count of 3 stops at total 4 with two groups, a used count of 4 goes on because 4 <= 4
    // and gives three, and 0 still gives one.
    while (k < groups && total <= usedVertexCount)
        total += data->groupVertexCount[k++];
    data->groupCount = k;
    // The old record is released only after the new one is in place and holds its own indices, so
    // the caller may pass indices that point into the old record.
    GrGeosetData *old = geo->m_data;
    Attach(geo, data);
    ReleaseData(old);
    // Comes after the swap, so a device that drops its copy and reads the geoset again by id finds
    // the new record.
    GrIdObjectInvalidate(DDI_ID_GEOSET, geo->m_id);
    return true;
}

uint32_t IGrGeosetGetGroupCount(const CIGrGeoset *geoset) {
    return geoset->m_data->groupCount;
}

uint32_t IGrGeosetGetIndexCount(const CIGrGeoset *geoset) {
    return geoset->m_data->indices.Count();
}

uint32_t IGrGeosetGetVertexCount(const CIGrGeoset *geoset) {
    return geoset->m_data->usedVertexCount;
}

uint32_t IGrGeosetGetTransformCount(const CIGrGeoset *geoset) {
    return geoset->m_data->transformCount;
}

void IGrGeosetGetGroupTransforms(const CIGrGeoset *geoset, const uint32_t **groupTransformCount,
                                 const uint32_t **transformIndex) {
    *groupTransformCount = geoset->m_data->groupTransformCount.Ptr();
    *transformIndex = geoset->m_data->transformIndex.Ptr();
}

// Walks the vertex array run by run, where first is the sum of the counts so far. Each group is
// bounded over its whole run, whatever the used vertex count is. The position lies at the start of
// a vertex, so the run's address serves as the first point.
void IGrGeosetGetGroupBounds(const CIGrGeoset *geoset, GrBound *bounds) {
    const GrGeosetData &d = *geoset->m_data;
    uint32_t first = 0;
    for (uint32_t g = 0; g < d.groupCount; ++g) {
        uint32_t n = d.groupVertexCount[g];
        const auto *p = reinterpret_cast<const float *>(d.vertices.Ptr() + size_t(first) * d.stride);
        GrBoundFromPoints(&bounds[g], n, p, d.stride);
        first += n;
    }
}

uint32_t IGrIdObjectGetId(const GrIdObject *object) {
    return object->m_id;
}

// The id must belong to a live geoset, as the result is used without a null test.
// GrGeosetSetIndices releases the record behind these pointers, so fetch them again after it.
void GrGeosetGetIndexData(uint32_t id, uint32_t *indexCount, const uint16_t **indices, uint32_t *usedVertexCount) {
    auto *geo = static_cast<CIGrGeoset *>(GrIdObjectFromId(DDI_ID_GEOSET, id));
    *indexCount = geo->m_data->indices.Count();
    *indices = geo->m_data->indices.Ptr();
    *usedVertexCount = geo->m_data->usedVertexCount;
}

// Reports the full stored vertex count, while the index callback reports the used one.
void GrGeosetGetVertexData(uint32_t id, uint32_t *vertexCount, const void **vertices, uint32_t *vertexFvf) {
    auto *geo = static_cast<CIGrGeoset *>(GrIdObjectFromId(DDI_ID_GEOSET, id));
    *vertexCount = geo->m_data->vertexCount;
    *vertices = geo->m_data->vertices.Ptr();
    *vertexFvf = geo->m_data->vertexFvf;
}
