/*
 * Hands out pieces of D3D9 vertex and index buffers and fills them for draws. The Prepare
 * functions allocate a piece, lock it, have callbacks write the data, and return it for the Bind
 * functions and DxBufferAllocGetRange. Geoset pieces are cached by id and may outlive the frame,
 * while dynamic pieces last one frame. Destroying or recycling a buffer only nulls the buffer
 * pointer of its pieces, which tells the geoset path to upload again. Records go back to the pool
 * in DxBufferEndFrame, so that must run once a frame, after the draws.
 */
#include "engine/gr/dx9/dx9buf.h"

#include "base/os/osmem.h"
#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/dx9/dx9int.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grint.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Links are embedded in their records, and an allocation sits on up to three lists at once through
// separate links. The offset must name the link that the walked list uses, otherwise the result
// points into the wrong place.
template <class T>
T *OwnerOf(DxLink *link, size_t offset) {
    return DxListOwner<T>(link, offset);
}
DxBufferAlloc *AllocOfRing(DxLink *l) {
    return OwnerOf<DxBufferAlloc>(l, offsetof(DxBufferAlloc, ring));
}
DxBufferAlloc *AllocOfPending(DxLink *l) {
    return OwnerOf<DxBufferAlloc>(l, offsetof(DxBufferAlloc, pending));
}
DxBufferAlloc *AllocOfList(DxLink *l) {
    return OwnerOf<DxBufferAlloc>(l, offsetof(DxBufferAlloc, allocation));
}
DxBuffer *BufferOfAll(DxLink *l) {
    return OwnerOf<DxBuffer>(l, offsetof(DxBuffer, all));
}
DxBuffer *BufferOfKind(DxLink *l) {
    return OwnerOf<DxBuffer>(l, offsetof(DxBuffer, kind));
}

constexpr uint32_t INDEX_CACHE_STEP = 32;
constexpr uint32_t VERTEX_CACHE_STEP = 21;

// Work arrays shared by every context (one thread drives the layer).
std::vector<uint16_t> s_sortIndices;
std::vector<float> s_distances;
std::vector<float> s_keys;

// Creates the allocator on first use, so it also comes back by itself after DxBufferReleaseAll. An
// empty list is a head linked to itself, which is what the loops here test for.
DxBufferAllocator *Allocator(DxContext *context) {
    if (!context->bufferAllocator) {
        auto *a = new DxBufferAllocator{};
        for (DxLink *head : {&a->allocations, &a->buffers, &a->indexShared, &a->indexDedicated, &a->vertexShared,
                             &a->vertexDedicated, &a->pending})
            DxListInit(head);
        // Frame 0 is reserved: a new buffer has lastLockedFrame 0, so starting at 1 makes its
        // first lock count as the first of the frame.
        a->frame = 1;
        SparePoolInit(&a->pool);
        context->bufferAllocator = a;
    }
    return context->bufferAllocator;
}

// FreeAlloc overwrites the guard, so a pointer kept past the end of its allocation is caught here.
void CheckGuard(const DxBufferAlloc *alloc, const char *text) {
    ASSERTMSG(alloc->guardValue == BUFFER_GUARD_VALUE, text);
}

// Cuts the allocations loose from a buffer without freeing them. Their owners still hold the
// records and must test alloc->buffer before use.
void Orphan(DxBuffer *buffer) {
    while (buffer->ring.next != &buffer->ring) {
        DxLink *l = buffer->ring.next;
        AllocOfRing(l)->buffer = nullptr;
        DxListRemove(l);
    }
}

void Destroy(DxContext *context, DxBuffer *buffer) {
    // The bind functions skip the device call when the pointer matches, and a later buffer could
    // get the same address, so a destroyed buffer must not stay recorded as bound. The second test
    // keeps an index buffer, whose vertexBuffer is null, from matching an empty stream.
    if (context->drawState.stream == buffer->vertexBuffer && buffer->vertexBuffer) {
        context->drawState.stream = nullptr;
        context->drawState.streamStride = 0;
    }
    if (context->drawState.indices == buffer->indexBuffer && buffer->indexBuffer)
        context->drawState.indices = nullptr;
    DxSafeRelease(buffer->vertexBuffer);
    DxSafeRelease(buffer->indexBuffer);
    Orphan(buffer);
    // A buffer whose creation failed was never put on a kind list, so removal has to accept a link
    // that is still zeroed.
    DxListRemove(&buffer->all);
    DxListRemove(&buffer->kind);
    delete buffer;
}

// Default pool, default pool again after evicting managed resources, then
// system memory; an internal error stops at once and asks for a reset.
DxBuffer *DxBufferCreate(DxContext *context, uint32_t bytes, bool vertex, bool dynamic) {
    DxBufferAllocator *a = Allocator(context);
    auto *buffer = new DxBuffer{};
    buffer->size = bytes;
    buffer->dynamic = dynamic;
    buffer->lastUsedFrame = a->frame;  // a new buffer is not an idle one
    DxListInit(&buffer->ring);
    // Linked before the device call, so that the failure path can hand the buffer to Destroy like
    // any other.
    DxListPushTail(&a->buffers, &buffer->all);
    // D3D9 permits the discard and no-overwrite locks only on dynamic buffers, and buffers for
    // cached geometry are locked that way too. The usage is therefore dynamic whatever the dynamic
    // argument says; that argument only decides how the pieces are recycled.
    uint32_t usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    if (context->softwareVertexProcessing)
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    const uint32_t pools[3] = {D3DPOOL_DEFAULT, D3DPOOL_DEFAULT, D3DPOOL_SYSTEMMEM};
    DxHresult result = D3DERR_INVALIDCALL;
    for (uint32_t attempt = 0; attempt < 3; ++attempt) {
        if (attempt == 1)
            context->device->EvictManagedResources();
        result = vertex ? context->device->CreateVertexBuffer(bytes, usage, 0, pools[attempt], &buffer->vertexBuffer)
                        : context->device->CreateIndexBuffer(bytes, usage, D3DFMT_INDEX16, pools[attempt],
                                                             &buffer->indexBuffer);
        if (!DxFailed(result) || result == D3DERR_DRIVERINTERNALERROR)
            break;
    }
    if (!DxFailed(result))
        return buffer;
    // Cleared first so that Destroy finds no interface to release.
    buffer->vertexBuffer = nullptr;
    buffer->indexBuffer = nullptr;
    Destroy(context, buffer);
    if (result == D3DERR_DRIVERINTERNALERROR)
        IDxDeviceRequestReset(context);
    else if (result == DX_E_OUTOFMEMORY)
        MemOutOfMemory(__FILE__, __LINE__);
    return nullptr;
}

// Appends the piece at the write offset. The padding is charged to the piece through reserved, so
// releasing it takes the same amount off inUse that was added here. The caller has already checked
// that it fits.
void Place(DxBuffer *buffer, DxBufferAlloc *alloc, uint32_t padding) {
    alloc->offset = buffer->writeOffset + padding;
    alloc->reserved = alloc->used + padding;
    buffer->inUse += alloc->reserved;
    buffer->writeOffset += alloc->reserved;
    alloc->buffer = buffer;
    DxListPushTail(&buffer->ring, &alloc->ring);
}

// Ends the record itself, not the buffer space, so the caller adjusts inUse if the buffer lives
// on. Unlinking must come before the pool takes the memory back.
void FreeAlloc(DxBufferAllocator *a, DxBufferAlloc *alloc) {
    alloc->guardValue = DX_BUFFER_FREED;
    DxListRemove(&alloc->ring);
    DxListRemove(&alloc->pending);
    DxListRemove(&alloc->allocation);
    SparePoolFree(&a->pool, alloc);
}

// Queues the allocation for DxBufferEndFrame instead of freeing it, so draws of the current frame
// can still use it. Removing the link first means a second release only moves it and cannot link
// it twice.
void Release(DxContext *context, DxBufferAlloc *alloc) {
    DxListRemove(&alloc->pending);
    DxListPushTail(&Allocator(context)->pending, &alloc->pending);
}

// Restarts the idle count that DxBufferEndFrame checks. Moving the buffer to the tail keeps
// recently bound buffers last in the list.
void Touch(DxBufferAllocator *a, DxBuffer *buffer) {
    buffer->lastUsedFrame = a->frame;
    DxListRemove(&buffer->all);
    DxListPushTail(&a->buffers, &buffer->all);
}

// Grows in whole steps and fills with empty entries; it never shrinks. For id 40 the size asked
// for is 41, which a step of 32 rounds to 64 and a step of 21 to 42. A resize moves the entries,
// so references into the cache must be taken afterwards.
template <class T>
void GrowTo(std::vector<T> &cache, size_t size, size_t step) {
    if (cache.size() < size)
        cache.resize((size + step - 1) / step * step, T{});
}

// The largest transform index of the vertices (low byte of the group word
// after the position).
uint32_t HighestGroup(const uint8_t *vertices, uint32_t count, uint32_t stride) {
    // Offset 12 holds only if the vertex starts with a three-float position followed directly by
    // the group word, so call this only for formats that have GR_FVF_GROUP.
    uint32_t highest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t group;
        std::memcpy(&group, vertices + size_t(i) * stride + 12, 4);
        highest = std::max(highest, group & 0xFF);
    }
    return highest;
}

// Gives null when the callback is not installed, or when it leaves the pointer unset.
const GrMatrix *ModelMatrices(const DdiCmdDraw *draw) {
    const GrMatrix *matrices = nullptr;
    uint32_t count = 0;
    if (DxCallbacks().submodelTransforms)
        DxCallbacks().submodelTransforms(draw->modelId, draw->submodel, &count, &matrices);
    return matrices;
}

// Orders by larger key first and settles ties by the smaller vertex indices. Quicksort does not
// keep equal items in order, so without the tie rule triangles with equal keys could change places
// as the input changes.
bool KeyGreater(const float *keys, const uint16_t *idx, uint32_t a, uint32_t b) {
    if (keys[a] != keys[b])
        return keys[a] > keys[b];
    for (uint32_t k = 0; k < 3; ++k) {
        if (idx[a * 3 + k] != idx[b * 3 + k])
            return idx[a * 3 + k] < idx[b * 3 + k];
    }
    return false;
}

void SwapTriangles(float *keys, uint16_t *idx, uint32_t a, uint32_t b) {
    std::swap(keys[a], keys[b]);
    for (uint32_t k = 0; k < 3; ++k)
        std::swap(idx[a * 3 + k], idx[b * 3 + k]);
}

void DxBufferSortTriangles(DxContext *context, const DdiCmdDraw *draw, const void *vertices, uint32_t vertexCount,
                   uint32_t grFvf, uint16_t *indices, uint32_t indexCount) {
    (void)context;
    // Fewer than six indices is at most one triangle, so there is nothing to order.
    if (indexCount < 6)
        return;
    uint32_t sort = draw->materialFlags & DX_DRAW_SORT_MASK;
    ASSERTMSG(sort == DX_DRAW_SORT_NEAREST || sort == DX_DRAW_SORT_SUM || sort == DX_DRAW_SORT_FARTHEST, "func");
    const float(*planes)[4] = nullptr;
    if (DxCallbacks().submodelDepthPlanes)
        DxCallbacks().submodelDepthPlanes(draw->frustumId, draw->modelId, draw->submodel, &planes);
    // Distances start at zero, so without planes or the distance callback each key is zero and the
    // triangles end up ordered by their indices alone.
    s_distances.assign(vertexCount, 0.0f);
    if (planes && DxCallbacks().fvfComputeDistances)
        DxCallbacks().fvfComputeDistances(s_distances.data(), vertices, grFvf, vertexCount, planes);
    uint32_t triangles = indexCount / 3;
    s_keys.resize(triangles);
    for (uint32_t t = 0; t < triangles; ++t) {
        float d[3];
        for (uint32_t k = 0; k < 3; ++k) {
            uint16_t v = indices[t * 3 + k];
            // An index beyond the vertex count reads as distance 0 and not past the end of the
            // array.
            d[k] = v < vertexCount ? s_distances[v] : 0.0f;
        }
        // One key per triangle, from its nearest corner, its sum or its farthest corner. Distances
        // 2, 5 and 9 give 2, 16 or 9. The sum orders like the average without a division.
        s_keys[t] = sort == DX_DRAW_SORT_NEAREST   ? std::min({d[0], d[1], d[2]})
                    : sort == DX_DRAW_SORT_SUM     ? d[0] + d[1] + d[2]
                                                   : std::max({d[0], d[1], d[2]});
    }
    DxBufferSortByKey(indices, s_keys.data(), triangles);
}

}  // namespace

// Gives the byte size of one converted vertex; DxBufferAllocate takes it as the stride, so it must
// agree with what fvfConvert and dynasetOutput write.
uint32_t DxBufferVertexSize(uint32_t grFvf) {
    uint32_t size = 0;
    for (uint32_t bit : {GR_FVF_POSITION, GR_FVF_NORMAL, GR_FVF_TANGENT, GR_FVF_BITANGENT, GR_FVF_TANGENT_FRAME}) {
        if (grFvf & bit)
            size += 12;
    }
    if (grFvf & GR_FVF_DIFFUSE)
        size += 4;
    if (grFvf & GR_FVF_GROUP)
        size += 4;
    uint32_t sets = grFvf & GR_FVF_TEXCOORD_MASK;
    // The highest bit set decides the number of texture coordinate sets, counted from bit 8, and
    // gaps below it take space too. With 0x100 there are 31 - 23 = 8 bits below the top one,
    // giving 1 set and 8 bytes; 0x400 alone gives 3 sets and 24 bytes. Zero is kept out because
    // __builtin_clz(0) is undefined.
    if (sets)
        size += 8 * (32 - uint32_t(__builtin_clz(sets)) - 8);
    return size;
}

// Quicksort, middle element as pivot, explicit stack; the larger part is
// pushed so the stack never holds more than log2(n) entries.
void DxBufferSortByKey(uint16_t *indices, float *keys, uint32_t triangles) {
    // Inclusive bounds, signed because an empty left part can end at -1.
    struct Range {
        int32_t lo, hi;
    };
    Range stack[32];
    int top = 0;
    if (triangles < 2)
        return;
    stack[top++] = {0, int32_t(triangles) - 1};
    while (top) {
        Range r = stack[--top];
        while (r.lo < r.hi) {
            uint32_t mid = uint32_t(r.lo + (r.hi - r.lo) / 2);
            SwapTriangles(keys, indices, mid, uint32_t(r.hi));  // pivot parked at the end
            uint32_t pivot = uint32_t(r.hi);
            // Entries from lo up to store sort before the pivot. With keys 1, 5, 3 the pivot 5 is
            // parked last, giving 1, 3, 5; nothing beats it, so store stays 0 and the final swap
            // gives 5, 3, 1. The left range is then {0, -1} and the right {1, 2}.
            int32_t store = r.lo;
            for (int32_t i = r.lo; i < r.hi; ++i) {
                if (KeyGreater(keys, indices, uint32_t(i), pivot))
                    SwapTriangles(keys, indices, uint32_t(i), uint32_t(store++));
            }
            SwapTriangles(keys, indices, uint32_t(store), pivot);
            Range left{r.lo, store - 1}, right{store + 1, r.hi};
            bool leftLarger = left.hi - left.lo > right.hi - right.lo;
            Range larger = leftLarger ? left : right;
            Range smaller = leftLarger ? right : left;
            if (larger.lo < larger.hi) {
                ASSERTMSG(top < 32, "stack");
                stack[top++] = larger;
            }
            // Carrying on with the smaller part at least halves the range each time, which is what
            // bounds the stack.
            r = smaller;
        }
    }
}

// Reserves count * stride bytes and returns null if no buffer can be created. The stride must not
// be zero, because the padding divides by it. Small requests share buffers of one class size,
// larger ones get a buffer of exactly their own size.
DxBufferAlloc *DxBufferAllocate(DxContext *context, bool vertex, uint32_t stride, uint32_t count, bool dynamic) {
    DxBufferAllocator *a = Allocator(context);
    auto *alloc = static_cast<DxBufferAlloc *>(SparePoolAlloc(&a->pool, sizeof(DxBufferAlloc), "DxBufferAlloc"));
    // The zeroed fields matter: fvf stays 0 for index data, which the prepare and bind functions
    // assert on, and links not yet in a list stay null.
    std::memset(alloc, 0, sizeof(*alloc));
    alloc->guardValue = BUFFER_GUARD_VALUE;
    alloc->stride = stride;
    alloc->used = count * stride;
    DxListPushTail(&a->allocations, &alloc->allocation);
    // A dynamic allocation is queued for release at birth, so it lives until the next
    // DxBufferEndFrame and its user never releases it.
    if (dynamic)
        DxListPushTail(&a->pending, &alloc->pending);
    DxBuffer *buffer = nullptr;
    if (alloc->used < DX_BUFFER_SHARED_LIMIT) {
        DxLink *shared = vertex ? &a->vertexShared : &a->indexShared;
        for (DxLink *l = shared->next; l != shared; l = l->next) {
            DxBuffer *b = BufferOfKind(l);
            // Moves the start up to a multiple of the stride, so the piece can be addressed by a
            // whole first element. With writeOffset 48 and stride 20 the remainder is 8 and the
            // padding 12, so the piece starts at 60. The outer modulo turns a full stride into 0
            // when already aligned.
            uint32_t padding = (stride - b->writeOffset % stride) % stride;
            // Dynamic and lasting pieces must not share a buffer, because a dynamic one is rewound
            // at each frame's end and discarded at its first lock.
            if (b->dynamic == uint32_t(dynamic) && b->size - b->writeOffset >= alloc->used + padding) {
                Place(b, alloc, padding);
                return alloc;
            }
        }
        buffer = DxBufferCreate(context, DX_BUFFER_CLASS_SIZE, vertex, dynamic);
        // Pushed at the head, so the newest buffer, likely the one with the most room, is tried
        // first.
        if (buffer)
            DxListPushHead(shared, &buffer->kind);
    } else {
        buffer = DxBufferCreate(context, alloc->used, vertex, dynamic);
        if (buffer)
            DxListPushHead(vertex ? &a->vertexDedicated : &a->indexDedicated, &buffer->kind);
    }
    if (!buffer) {
        DxListRemove(&alloc->allocation);
        DxListRemove(&alloc->pending);
        SparePoolFree(&a->pool, alloc);
        return nullptr;
    }
    Place(buffer, alloc, 0);
    return alloc;
}

// Maps the allocation's own bytes for writing. Null means the buffer is gone or the lock failed,
// and then DxBufferUnlock must not be called.
void *DxBufferLock(DxContext *context, DxBufferAlloc *alloc) {
    CheckGuard(alloc, "alloc->guardValue == BUFFER_GUARD_VALUE");
    DxBuffer *buffer = alloc->buffer;
    if (!buffer)
        return nullptr;
    DxBufferAllocator *a = Allocator(context);
    // The first lock of a dynamic buffer in a frame discards the old contents, so the driver need
    // not wait for draws that still read them. Later locks promise not to touch bytes already
    // handed out, which holds because Place only moves forward. Static buffers use that promise
    // each time.
    uint32_t flags = buffer->dynamic && buffer->lastLockedFrame != a->frame ? D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK
                                                                            : D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    if (context->adapter.compatFlags & COMPAT_LOCK_NO_FLAGS)
        flags = 0;
    void *data = nullptr;
    DxHresult result = buffer->vertexBuffer ? buffer->vertexBuffer->Lock(alloc->offset, alloc->used, &data, flags)
                                            : buffer->indexBuffer->Lock(alloc->offset, alloc->used, &data, flags);
    if (result == D3DERR_DRIVERINTERNALERROR) {
        IDxDeviceRequestReset(context);
        return nullptr;
    }
    if (DxFailed(result))
        return nullptr;
    // Recorded only on success, so a failed first lock is tried again as a discard.
    buffer->lastLockedFrame = a->frame;
    return data;
}

void DxBufferUnlock(DxBufferAlloc *alloc) {
    CheckGuard(alloc, "alloc->guardValue == BUFFER_GUARD_VALUE");
    DxBuffer *buffer = alloc->buffer;
    if (!buffer)
        return;
    if (buffer->vertexBuffer)
        buffer->vertexBuffer->Unlock();
    else
        buffer->indexBuffer->Unlock();
}

// Finds or builds the vertex and index data for a geoset draw. Each half is cached on its own, so
// one can be reused while the other is rebuilt. Outputs stay null where allocation, locking or an
// empty set left nothing to draw, so the caller must test them.
void DxBufferPrepareGeoset(DxContext *context, uint32_t shaderFlags, const DdiCmdDraw *draw, uint32_t *pretransformed,
                           uint32_t *fvf, DxBufferAlloc **vertices, DxBufferAlloc **indices, uint32_t *vertexCount) {
    *pretransformed = 0;
    *fvf = 0;
    *vertices = *indices = nullptr;
    *vertexCount = 0;
    uint32_t id = draw->setId;
    GrowTo(context->geosetIndexCache, size_t(id) + 1, INDEX_CACHE_STEP);
    GrowTo(context->geosetVertexCache, size_t(id) + 1, VERTEX_CACHE_STEP);
    DxGeosetVertexEntry &vEntry = context->geosetVertexCache[id];
    DxGeosetIndexEntry &iEntry = context->geosetIndexCache[id];

    bool rebuildVertices = true;
    if (vEntry.vertex) {
        DxBufferAlloc *vb = vEntry.vertex;
        CheckGuard(vb, "vbAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERTMSG(vb->fvf != 0, "vbAlloc->fvf != 0");
        // The record outlives its buffer when that was destroyed as idle or recycled as
        // fragmented. Then the entry is cleared and the geometry converted again.
        if (vb->buffer) {
            *vertices = vb;
            *fvf = vEntry.fvf;
            *pretransformed = vEntry.pretransformed;
            rebuildVertices = false;
        } else {
            vEntry = {};
            Release(context, vb);
        }
    }
    uint32_t sort = draw->materialFlags & DX_DRAW_SORT_MASK;
    bool rebuildIndices = true;
    if (iEntry.index) {
        DxBufferAlloc *ib = iEntry.index;
        CheckGuard(ib, "ibAlloc->guardValue == BUFFER_GUARD_VALUE");
        ASSERTMSG(ib->fvf == 0, "ibAlloc->fvf == 0");
        // A sorted draw cannot use the cached order, so the entry is dropped, and the next
        // unsorted draw builds it anew.
        if (ib->buffer && !sort) {
            *indices = ib;
            *vertexCount = iEntry.vertexCount;
            rebuildIndices = false;
        } else {
            iEntry = {};
            Release(context, ib);
        }
    }
    if (!rebuildVertices && !rebuildIndices)
        return;

    const DdiCallbackTable &cb = DxCallbacks();
    uint32_t indexCount = 0, usedVertices = 0;
    const uint16_t *geoIndices = nullptr;
    cb.geosetGetIndices(id, &indexCount, &geoIndices, &usedVertices);
    uint32_t geoVertexCount = 0, g = 0;
    const void *geoVertices = nullptr;
    cb.geosetGetVertices(id, &geoVertexCount, &geoVertices, &g);
    bool stored = false;

    if (rebuildVertices) {
        // The target layout starts as the source layout. A normal is added when lighting has no
        // vertex colour to use instead, or when the shader asks for normals.
        uint32_t d = g;
        if (((shaderFlags & DX_SHADER_LIT) && !(g & GR_FVF_DIFFUSE)) || (shaderFlags & DX_SHADER_NORMALS))
            d |= GR_FVF_NORMAL;
        const uint32_t frameParts = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;
        // One tangent frame replaces normal, tangent and bitangent, including a normal added just
        // above. By DxBufferVertexSize, a position with all three takes 48 bytes and a position
        // with the frame 24.
        if ((shaderFlags & DX_SHADER_TANGENT_FRAME) && (!(g & GR_FVF_TANGENT_FRAME) || (g & frameParts) == frameParts))
            d = (d & ~frameParts) | GR_FVF_TANGENT_FRAME;
        // Skinning in software is decided from every vertex: a set whose
        // highest transform index is not its last vertex's is still caught.
        if ((g & GR_FVF_GROUP) && (d & GR_FVF_GROUP) && geoVertexCount) {
            uint32_t highest = HighestGroup(static_cast<const uint8_t *>(geoVertices), geoVertexCount,
                                            GrFvfGetVertexSize(g));
            // Valid matrix indices end at maxBoneMatrices - 1: with a limit of 30, index 29 stays
            // on the device and 30 goes to software. Dropping the group bit is what selects
            // software skinning below.
            if ((context->adapter.compatFlags & COMPAT_SOFTWARE_SKINNING) || highest >= context->maxBoneMatrices)
                d &= ~GR_FVF_GROUP;
        }
        bool software = (g & GR_FVF_GROUP) && !(d & GR_FVF_GROUP);
        const GrMatrix *matrices = software ? ModelMatrices(draw) : nullptr;
        uint32_t count = software ? usedVertices : geoVertexCount;
        uint32_t d3dFvf = DxFvfFromGr(d);
        // Software-skinned vertices hold the pose of this draw, so they are allocated as dynamic
        // and not cached.
        DxBufferAlloc *vb = count ? DxBufferAllocate(context, true, DxBufferVertexSize(d), count, software) : nullptr;
        bool converted = false;
        if (vb) {
            vb->fvf = d3dFvf;
            if (void *data = DxBufferLock(context, vb)) {
                cb.fvfConvert(data, d, geoVertices, g, count, matrices);
                DxBufferUnlock(vb);
                converted = true;
            }
        }
        *vertices = converted ? vb : nullptr;
        *fvf = d3dFvf;
        *pretransformed = software ? 1 : 0;
        // Only vertices that do not depend on the draw's matrices enter the cache, so a cached
        // entry always has pretransformed 0.
        if (!software && converted) {
            vEntry = {vb, d3dFvf, 0};
            stored = true;
        } else {
            ASSERTMSG(!vEntry.vertex, "!geosetVb.vertex");
            if (vb && !software)
                Release(context, vb);  // never filled: gone at the end of the frame
        }
    }

    if (rebuildIndices) {
        const uint16_t *source = geoIndices;
        if (sort) {
            // Sorting works on a copy, because the callback's indices belong to the geoset.
            s_sortIndices.assign(geoIndices, geoIndices + indexCount);
            DxBufferSortTriangles(context, draw, geoVertices, geoVertexCount, g, s_sortIndices.data(), indexCount);
            source = s_sortIndices.data();
        }
        // The sorted order depends on this draw's depth planes, so it is kept for one frame only.
        DxBufferAlloc *ib = indexCount ? DxBufferAllocate(context, false, 2, indexCount, sort != 0) : nullptr;
        bool copied = false;
        if (ib) {
            if (void *data = DxBufferLock(context, ib)) {
                std::memcpy(data, source, size_t(indexCount) * 2);
                DxBufferUnlock(ib);
                copied = true;
            }
        }
        *indices = copied ? ib : nullptr;
        *vertexCount = usedVertices;
        if (!sort && copied) {
            iEntry = {ib, usedVertices};
            stored = true;
        } else {
            ASSERTMSG(!iEntry.index, "!geosetIb.index");
            if (ib && !sort)
                Release(context, ib);
        }
    }

    if (stored && cb.markCreated)
        cb.markCreated(context->deviceId, DDI_ID_GEOSET, id);
    if (*vertices && cb.perfAddCounter)
        cb.perfAddCounter(*pretransformed ? 15 : 14, (*vertices)->used / (*vertices)->stride);
}

// Builds the data of a dynaset anew for each call, always from dynamic allocations, so nothing is
// cached and nothing needs releasing.
void DxBufferPrepareDynaset(DxContext *context, const DdiCmdDraw *draw, uint32_t *pretransformed, uint32_t *fvf,
                            DxBufferAlloc **vertices, DxBufferAlloc **indices, uint32_t *vertexCount) {
    const DdiCallbackTable &cb = DxCallbacks();
    uint32_t id = draw->setId;
    *pretransformed = 0;
    *vertices = *indices = nullptr;
    uint32_t g = cb.dynasetGetVertexFvf(id);
    ASSERTMSG(g, "fvf");
    *fvf = DxFvfFromGr(g);
    uint32_t count = cb.dynasetGetVertexCount(id);
    *vertexCount = count;
    DxBufferAlloc *vb = count ? DxBufferAllocate(context, true, DxBufferVertexSize(g), count, true) : nullptr;
    void *vData = nullptr;
    if (vb) {
        vb->fvf = *fvf;
        vData = DxBufferLock(context, vb);
    }
    const GrMatrix *matrices = ModelMatrices(draw);
    uint32_t indexCount = cb.dynasetGetIndexCount(id);
    DxBufferAlloc *ib = nullptr;
    void *iData = nullptr;
    if (indexCount) {
        ib = DxBufferAllocate(context, false, 2, indexCount, true);
        if (ib)
            iData = DxBufferLock(context, ib);
    }
    // One callback writes vertices and indices together, so it runs only when the vertex memory is
    // mapped and the index memory is either mapped or not needed. The callback also reports
    // through pretransformed.
    if (vData && (!indexCount || iData)) {
        cb.dynasetOutput(count, vData, g, indexCount, static_cast<uint16_t *>(iData), id, draw->frustumId, matrices,
                         pretransformed, 0);
    }
    if (vData)
        DxBufferUnlock(vb);
    if (iData)
        DxBufferUnlock(ib);
    *vertices = vb;
    *indices = ib;
}

void DxBufferBindVertices(DxContext *context, DxDrawState *state, DxBufferAlloc *alloc) {
    ASSERTMSG(context->bufferAllocator, "context->bufferAllocator");
    CheckGuard(alloc, "alloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERTMSG(alloc->buffer, "vertexBuffer");
    ASSERTMSG(alloc->buffer->vertexBuffer, "vertexBuffer->vertex");
    ASSERTMSG(alloc->fvf, "alloc->fvf");
    // Comes before the early return, so a buffer that stays bound from draw to draw still counts
    // as used and is not destroyed as idle.
    Touch(context->bufferAllocator, alloc->buffer);
    if (state->stream == alloc->buffer->vertexBuffer && state->streamStride == alloc->stride)
        return;
    // The stream starts at offset 0 and not at the allocation, so pieces with the same buffer and
    // stride need no new call. The piece itself is selected by the first element from
    // DxBufferAllocGetRange.
    DX_CHECK(context->device->SetStreamSource(0, alloc->buffer->vertexBuffer, 0, alloc->stride));
    state->stream = alloc->buffer->vertexBuffer;
    state->streamStride = alloc->stride;
}

void DxBufferBindIndices(DxContext *context, DxDrawState *state, DxBufferAlloc *alloc) {
    ASSERTMSG(context->bufferAllocator, "context->bufferAllocator");
    CheckGuard(alloc, "indexAlloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERTMSG(alloc->buffer && alloc->buffer->indexBuffer, "indexBuffer");
    Touch(context->bufferAllocator, alloc->buffer);
    if (state->indices == alloc->buffer->indexBuffer)
        return;
    DX_CHECK(context->device->SetIndices(alloc->buffer->indexBuffer));
    state->indices = alloc->buffer->indexBuffer;
}

// Converts bytes to elements for the draw call: offset 60 and used 80 with stride 20 give first 3
// and count 4. The padding chosen in DxBufferAllocate makes the division exact.
void DxBufferAllocGetRange(const DxBufferAlloc *alloc, uint32_t *first, uint32_t *count) {
    CheckGuard(alloc, "alloc->guardValue == BUFFER_GUARD_VALUE");
    ASSERTMSG((alloc->offset % alloc->stride) == 0, "(alloc->offset % alloc->stride) == 0");
    ASSERTMSG((alloc->used % alloc->stride) == 0, "(alloc->used % alloc->stride) == 0");
    *first = alloc->offset / alloc->stride;
    *count = alloc->used / alloc->stride;
}

uint32_t DxBufferAllocGetFvf(const DxBufferAlloc *alloc) {
    CheckGuard(alloc, "alloc->guardValue == BUFFER_GUARD_VALUE");
    return alloc->fvf;
}

void DxBufferEndFrame(DxContext *context) {
    DxBufferAllocator *a = context->bufferAllocator;
    if (!a)
        return;
    // Each pass frees the head of the list, so the loop ends when the list is empty.
    while (a->pending.next != &a->pending) {
        DxBufferAlloc *alloc = AllocOfPending(a->pending.next);
        if (DxBuffer *buffer = alloc->buffer) {
            // This allocation fills the whole buffer, as dedicated ones do, so no other piece can
            // be in it and the buffer goes as well. The record is freed first, while its ring link
            // still has a living neighbour.
            if (alloc->reserved == buffer->size) {
                FreeAlloc(a, alloc);
                Destroy(context, buffer);
                continue;
            }
            buffer->inUse -= alloc->reserved;
        }
        FreeAlloc(a, alloc);
    }
    for (DxLink *l = a->buffers.next; l != &a->buffers;) {
        DxBuffer *buffer = BufferOfAll(l);
        // Step on before the body, since Destroy unlinks and deletes the buffer.
        l = l->next;
        // Unsigned subtraction keeps the age right when the frame counter wraps.
        if (a->frame - buffer->lastUsedFrame > DX_BUFFER_IDLE_FRAMES) {
            Destroy(context, buffer);
        } else if (buffer->dynamic) {
            // Its allocations were all on the pending list and are freed by now, so the space can
            // be used again from the start.
            buffer->writeOffset = buffer->inUse = 0;
        } else if (buffer->writeOffset > buffer->size / 4 * 3 && buffer->inUse < buffer->size / 4) {
            // Fragmented: what still lives in it is uploaded again when next drawn.
            Orphan(buffer);
            buffer->writeOffset = buffer->inUse = 0;
            void *data = nullptr;
            // Static buffers are otherwise locked with no-overwrite, so this discard gives them
            // fresh memory before writing restarts at 0. Draws already queued keep reading the old
            // contents.
            DxHresult result = buffer->vertexBuffer ? buffer->vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)
                                                    : buffer->indexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
            if (!DxFailed(result)) {
                if (buffer->vertexBuffer)
                    buffer->vertexBuffer->Unlock();
                else
                    buffer->indexBuffer->Unlock();
            }
        }
    }
    a->frame += 1;
    // Skips 0 on wrapping, because 0 means never locked.
    if (!a->frame)
        a->frame = 1;
}

// Drops all buffers and records, and must not run inside a batch. Later calls build the allocator
// and caches again on demand.
void DxBufferReleaseAll(DxContext *context) {
    ASSERTMSG(!context->drawInBatch, "!context->drawInBatch");
    context->drawState.indices = nullptr;
    context->drawState.stream = nullptr;
    context->drawState.streamStride = 0;
    DxBufferAllocator *a = context->bufferAllocator;
    if (a) {
        for (DxLink *head : {&a->indexShared, &a->indexDedicated, &a->vertexShared, &a->vertexDedicated}) {
            while (head->next != head)
                Destroy(context, BufferOfKind(head->next));
        }
        // Buffers on no kind list (never placed) go too.
        while (a->buffers.next != &a->buffers)
            Destroy(context, BufferOfAll(a->buffers.next));
        // Runs after the buffers are gone: Destroy walks the ring links of these records, so they
        // have to exist until then.
        while (a->allocations.next != &a->allocations)
            FreeAlloc(a, AllocOfList(a->allocations.next));
        SparePoolFreeAll(&a->pool);
        delete a;
        context->bufferAllocator = nullptr;
    }
    // The entries point at records just freed, so both caches must be emptied along with them.
    context->geosetIndexCache = {};
    context->geosetVertexCache = {};
}

// Forgets the cached data of one geoset. An id never drawn may lie past the end of a cache, and an
// empty entry is skipped, so calling this twice does nothing more.
void DxBufferFreeGeoset(DxContext *context, uint32_t geosetId) {
    if (geosetId < context->geosetIndexCache.size() && context->geosetIndexCache[geosetId].index) {
        DxBufferAlloc *ib = context->geosetIndexCache[geosetId].index;
        CheckGuard(ib, "ibAlloc->guardValue == BUFFER_GUARD_VALUE");
        // The entry is cleared before the release, so no later draw can pick up a record that is
        // waiting to be freed.
        context->geosetIndexCache[geosetId] = {};
        Release(context, ib);
    }
    if (geosetId < context->geosetVertexCache.size() && context->geosetVertexCache[geosetId].vertex) {
        DxBufferAlloc *vb = context->geosetVertexCache[geosetId].vertex;
        CheckGuard(vb, "vbAlloc->guardValue == BUFFER_GUARD_VALUE");
        context->geosetVertexCache[geosetId] = {};
        Release(context, vb);
    }
}
