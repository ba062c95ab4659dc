// Vertex and index buffers of the device: geosets are converted once into
// the device's vertex format and kept per geoset id; dynamic sets and sorted
// indices are written anew each frame. Allocations are carved out of shared
// 256 KB buffers, or get a buffer of their own when large.
#pragma once
#include "base/rtl/rtlpool.h"
#include "engine/gr/dx9/dx9list.h"

#include <cstddef>
#include <cstdint>

class IDxIndexBuffer;
class IDxVertexBuffer;
struct DxContext;
struct DdiCmdDraw;

inline constexpr uint32_t BUFFER_GUARD_VALUE = 0xBFFBB0F0;
inline constexpr uint32_t DX_BUFFER_FREED = 0xDEADBEEF;
inline constexpr uint32_t DX_BUFFER_CLASS_SIZE = 0x40000;
inline constexpr uint32_t DX_BUFFER_SHARED_LIMIT = DX_BUFFER_CLASS_SIZE * 2 / 3;  // below: shared buffer
inline constexpr uint32_t DX_BUFFER_IDLE_FRAMES = 600;

// Shader flags that shape the device's vertex format of a geoset.
inline constexpr uint32_t DX_SHADER_LIT = 0x80000;
inline constexpr uint32_t DX_SHADER_NORMALS = 0x100000;
inline constexpr uint32_t DX_SHADER_TANGENT_FRAME = 0x200000;
// Draw flags: sort the triangles by their nearest, mean or farthest vertex.
inline constexpr uint32_t DX_DRAW_SORT_NEAREST = 0x20000;
inline constexpr uint32_t DX_DRAW_SORT_SUM = 0x40000;
inline constexpr uint32_t DX_DRAW_SORT_FARTHEST = 0x80000;
inline constexpr uint32_t DX_DRAW_SORT_MASK = 0xE0000;


struct DxBuffer;

namespace IDx9 {
struct DxBufferAlloc {
    DxLink ring;         // in its buffer's ring
    DxBuffer *buffer;    // null once orphaned
    uint32_t fvf;        // 0 for indices
    uint32_t guardValue;
    uint32_t offset;
    uint32_t reserved;   // used plus alignment padding
    uint32_t stride;     // 2 for indices
    uint32_t used;
    DxLink pending;      // in the pending-release list
    DxLink allocation;   // in the allocator's list of all allocations
};
}  // namespace IDx9
using DxBufferAlloc = IDx9::DxBufferAlloc;

struct DxBuffer {
    IDxIndexBuffer *indexBuffer;
    IDxVertexBuffer *vertexBuffer;
    uint32_t writeOffset;
    uint32_t inUse;
    uint32_t dynamic;
    DxLink all;   // least recently used first
    DxLink kind;  // shared or dedicated, vertex or index
    uint32_t lastUsedFrame;
    uint32_t lastLockedFrame;
    uint32_t size;
    DxLink ring;  // its allocations
};

struct DxBufferAllocator {
    DxLink allocations;
    DxLink buffers;
    DxLink indexShared;
    DxLink indexDedicated;
    DxLink vertexShared;
    DxLink vertexDedicated;
    DxLink pending;
    uint32_t frame;
    SparePool pool;
};

struct DxGeosetIndexEntry {
    DxBufferAlloc *index;
    uint32_t vertexCount;
};
struct DxGeosetVertexEntry {
    DxBufferAlloc *vertex;
    uint32_t fvf;
    uint32_t pretransformed;
};

// The bound stream and index buffer, so unchanged ones are not bound again.
struct DxDrawState;

// Bytes of one vertex of a graphics-core vertex format.
uint32_t DxBufferVertexSize(uint32_t grFvf);

void DxBufferPrepareGeoset(DxContext *context, uint32_t shaderFlags, const DdiCmdDraw *draw, uint32_t *pretransformed,
                           uint32_t *fvf, DxBufferAlloc **vertices, DxBufferAlloc **indices, uint32_t *vertexCount);
void DxBufferPrepareDynaset(DxContext *context, const DdiCmdDraw *draw, uint32_t *pretransformed, uint32_t *fvf,
                            DxBufferAlloc **vertices, DxBufferAlloc **indices, uint32_t *vertexCount);
void DxBufferBindVertices(DxContext *context, DxDrawState *state, DxBufferAlloc *alloc);
void DxBufferBindIndices(DxContext *context, DxDrawState *state, DxBufferAlloc *alloc);
void DxBufferAllocGetRange(const DxBufferAlloc *alloc, uint32_t *first, uint32_t *count);
uint32_t DxBufferAllocGetFvf(const DxBufferAlloc *alloc);
void DxBufferEndFrame(DxContext *context);
void DxBufferReleaseAll(DxContext *context);
void DxBufferFreeGeoset(DxContext *context, uint32_t geosetId);

// The steps the preparations are made of (also used by the texture layer
// and tests): an allocation of `count` elements, and its lock.
DxBufferAlloc *DxBufferAllocate(DxContext *context, bool vertex, uint32_t stride, uint32_t count, bool dynamic);
void *DxBufferLock(DxContext *context, DxBufferAlloc *alloc);
void DxBufferUnlock(DxBufferAlloc *alloc);
// Orders triangles by a key from largest to smallest (ties by the indices,
// ascending); keys[i] belongs to triangle i.
void DxBufferSortByKey(uint16_t *indices, float *keys, uint32_t triangles);
