/*
 * Reads, builds and serialises chunk files held in memory behind a handle. Opening indexes the
 * chunks of a buffer by id without copying them one by one; writing gathers a chunk in its own
 * array between a begin and an end call. Both routes leave a data pointer and a size in the chunk,
 * which is what locking and serialising use. A running total of the serialised size is adjusted
 * whenever a chunk is added, replaced or reopened for writing, and serialising relies on it being
 * exact.
 */
#include "base/services/riff.h"

#include <cstring>

#include "base/os/exe/errdump/ederror.h"
#include "base/os/osmem.h"
#include "base/rtl/rtlhash.h"
#include "base/rtl/rtllog.h"

namespace {
// The data pointer refers either to the opened buffer or to the chunk's own written array. A size
// of 0 means there is nothing to read or serialise, as during a write or after an empty one.
struct RiffChunk : THashKeyId {
    THashLink link;
    uint32_t flags = 0;
    uint32_t readLock = 0;
    const uint8_t *data = nullptr;
    uint32_t bytes = 0;
    TArray<uint8_t> written{256};
};

class CRiff : public CHandleObject {
public:
    ~CRiff() override {
        while (RiffChunk *chunk = chunks.Head()) {
            chunks.Remove(chunk);
            delete chunk;
        }
        if (owned)
            MemFree(owned);
    }

    uint8_t type = RIFF_TYPE_INVALID;
    uint32_t flags = 0;
    // Invariant: the header plus size + 8 for each chunk with a nonzero size. Chunks being written
    // add nothing.
    uint32_t bytes = RIFF_HEADER_BYTES;
    // Copy of the input, null for in-place opens and created files. Chunks point into it, so it
    // has to live as long as they do.
    uint8_t *owned = nullptr;
    THashTable<RiffChunk, THashKeyId> chunks{LIST_LINK_OFFSET(RiffChunk, link)};
};

CRiff *GetRiff(HRiff riff) {
    ASSERT(riff);
    return HandleGetObjectT<CRiff>(riff, 0);
}

RiffChunk *FindChunk(CRiff *riff, uint32_t id) {
    THashKeyId key;
    key.m_id = id;
    return riff->chunks.Find(key);
}

// Does not look for an existing id; callers do that first with FindChunk. The id is set before the
// insertion because it is the hash key.
RiffChunk *AddChunk(CRiff *riff, uint32_t id) {
    auto *chunk = new RiffChunk;
    chunk->m_id = id;
    riff->chunks.Add(chunk);
    return chunk;
}

// Assembled from bytes because chunk headers follow each other without padding and may be
// unaligned: the first one starts at offset 5.
uint32_t ReadU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

HRiff MakeHandle(CRiff *riff) {
    return HandleFromRec<HRiff>(HandleCreate(riff, "HRiff", 0, nullptr, nullptr));
}
}  // namespace

uint8_t RiffGetType(uint32_t bytes, const void *data) {
    ASSERT(data);
    const auto *p = static_cast<const uint8_t *>(data);
    // The length test comes first, so the signature and type byte are read only when present. A
    // type byte of 0 passes this test but is itself RIFF_TYPE_INVALID.
    if (bytes < RIFF_HEADER_BYTES || memcmp(p, RIFF_SIGNATURE, 4) || p[4] >= RIFF_TYPES)
        return RIFF_TYPE_INVALID;
    return p[4];
}

HRiff RiffOpen(uint32_t flags, uint32_t bytes, const void *data) {
    if (!bytes || !data)
        return nullptr;
    // File contents are untrusted: a bad header is a failed open, not a fault.
    if (!RiffGetType(bytes, data)) {
        LogMsgA(2, "Riff: Invalid header");
        return nullptr;
    }
    auto *riff = new CRiff;
    riff->flags = flags;
    const uint8_t *buf = static_cast<const uint8_t *>(data);
    if (!(flags & RIFF_OPEN_INPLACE)) {
        riff->owned = static_cast<uint8_t *>(MemDup(data, bytes, 0, __FILE__, __LINE__));
        buf = riff->owned;
    }
    riff->type = buf[4];
    uint32_t offset = RIFF_HEADER_BYTES;
    // The offset never exceeds the buffer size, so the subtraction cannot wrap. Fewer than 8
    // leftover bytes cannot hold a header and are ignored.
    while (bytes - offset >= sizeof(ChunkHdr)) {
        uint32_t id = ReadU32(buf + offset);
        uint32_t size = ReadU32(buf + offset + 4);
        uint32_t dataOffset = offset + uint32_t(sizeof(ChunkHdr));
        // Compared with the space left instead of adding to the offset, since a huge size could
        // wrap the sum. With 2 bytes left, a claim of 100 stops the scan.
        if (size > bytes - dataOffset)
            break;  // truncated: this chunk and the rest are dropped
        // Advanced before the zero-size test so that skipping an empty chunk still moves the scan
        // on. Such a chunk does not displace an earlier one with the same id.
        offset = dataOffset + size;
        if (!size) {
            LogMsgA(1, "Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        RiffChunk *chunk = FindChunk(riff, id);
        if (!chunk)
            chunk = AddChunk(riff, id);
        else
            riff->bytes -= chunk->bytes + uint32_t(sizeof(ChunkHdr));  // replaced, counted once
        chunk->data = buf + dataOffset;
        chunk->bytes = size;
        riff->bytes += size + uint32_t(sizeof(ChunkHdr));
    }
    return MakeHandle(riff);
}

HRiff RiffCreate(uint8_t type) {
    if (type == RIFF_TYPE_INVALID || type >= RIFF_TYPES) {
        ErrAssert("type != RIFF_TYPE_INVALID && type < RIFF_TYPES", __FILE__, __LINE__);
    }
    auto *riff = new CRiff;
    riff->type = type;
    riff->flags = RIFF_CREATE_WRITE;
    return MakeHandle(riff);
}

uint8_t RiffGetFileType(HRiff riff) {
    return GetRiff(riff)->type;
}

uint32_t RiffGetBytes(HRiff riff) {
    return GetRiff(riff)->bytes;
}

// Returns null, and takes no lock, for a missing or empty chunk. Each non-null result needs its
// own RiffChunkUnlock, because locks are counted and a write asserts that none remain.
const void *RiffChunkLock(HRiff handle, uint32_t id, uint32_t *bytes) {
    CRiff *riff = GetRiff(handle);
    *bytes = 0;
    RiffChunk *chunk = FindChunk(riff, id);
    if (!chunk)
        return nullptr;
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    if (!chunk->bytes)
        return nullptr;
    ++chunk->readLock;
    *bytes = chunk->bytes;
    return chunk->data;
}

void RiffChunkUnlock(HRiff handle, uint32_t id) {
    RiffChunk *chunk = FindChunk(GetRiff(handle), id);
    ASSERT(chunk);
    ASSERT(chunk->readLock);
    ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
    --chunk->readLock;
}

// Hands out the chunk's array for the caller to fill until RiffChunkEndWrite. An existing chunk
// loses its old contents and its share of the total at once; append mode asserts that the id is
// new.
TArray<uint8_t> *RiffChunkBeginWrite(HRiff handle, uint32_t id) {
    CRiff *riff = GetRiff(handle);
    ASSERT(riff->flags & (RIFF_CREATE_WRITE | RIFF_CREATE_APPEND));
    RiffChunk *chunk = FindChunk(riff, id);
    if (chunk) {
        ASSERT(!(riff->flags & RIFF_CREATE_APPEND));
        ASSERT(!(chunk->flags & CHUNK_FLAG_WRITE_LOCK));
        ASSERT(!chunk->readLock);
        if (chunk->bytes) {
            ASSERT(riff->bytes >= chunk->bytes + sizeof(ChunkHdr));
            riff->bytes -= chunk->bytes + uint32_t(sizeof(ChunkHdr));
        }
        chunk->data = nullptr;
        chunk->bytes = 0;
    } else {
        chunk = AddChunk(riff, id);
    }
    chunk->flags |= CHUNK_FLAG_WRITE_LOCK;
    chunk->written.Clear();
    return &chunk->written;
}

void RiffChunkEndWrite(HRiff handle, uint32_t id) {
    CRiff *riff = GetRiff(handle);
    RiffChunk *chunk = FindChunk(riff, id);
    ASSERT(chunk);
    ASSERT(chunk->flags & CHUNK_FLAG_WRITE_LOCK);
    chunk->flags &= ~CHUNK_FLAG_WRITE_LOCK;
    // Taken only now because the array may have moved while it grew.
    chunk->data = chunk->written.Ptr();
    chunk->bytes = chunk->written.Count();
    if (chunk->bytes)
        riff->bytes += chunk->bytes + uint32_t(sizeof(ChunkHdr));
}

void RiffSerialize(HRiff handle, TArray<uint8_t> *out) {
    CRiff *riff = GetRiff(handle);
    uint32_t start = out->Count();
    // Appends after whatever the array already holds. The write pointer is fetched after the
    // resize, which may move the storage.
    out->Resize(start + riff->bytes, start + riff->bytes);
    uint8_t *ptr = out->Ptr() + start;
    uint8_t *term = ptr + riff->bytes;
    memcpy(ptr, RIFF_SIGNATURE, 4);
    ptr[4] = riff->type;
    ptr += RIFF_HEADER_BYTES;
    for (RiffChunk *chunk = riff->chunks.Head(); chunk; chunk = riff->chunks.Next(chunk)) {
        // Skips just the chunks that the running total leaves out, so the output ends exactly at
        // the reserved size.
        if (!chunk->bytes || (chunk->flags & CHUNK_FLAG_WRITE_LOCK))
            continue;
        ASSERT(ptr + sizeof(ChunkHdr) + chunk->bytes <= term);
        PutU32(ptr, chunk->m_id);
        PutU32(ptr + 4, chunk->bytes);
        memcpy(ptr + sizeof(ChunkHdr), chunk->data, chunk->bytes);
        ptr += sizeof(ChunkHdr) + chunk->bytes;
    }
    ASSERT(ptr == term);
}
