#include "engine/map/services/mschunk.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/map/mapint.h"

#include <cstddef>

namespace {

constexpr uint32_t HEADER_BYTES = 5;  // Raw and Bloated: u8 tag, u32 length

// Only Raw and Bloated carry a length; every other stage value is framed as
// stripped.
bool HasLength(uint32_t stage) {
    return stage == MAP_STAGE_RAW || stage == MAP_STAGE_BLOAT;
}

// Bytes between cursor and end; 0 for no data or a cursor already past the end.
size_t Remaining(const uint8_t *cursor, const uint8_t *end) {
    if (!cursor || !end || cursor >= end)
        return 0;
    return size_t(end - cursor);
}

uint32_t ReadU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreU32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Reads a 5-byte header at *cursor (which holds one); the cursor moves past it.
// True when the payload lies before end.
bool TakeHeader(const uint8_t **cursor, const uint8_t *end, uint32_t *tag, uint32_t *length) {
    const uint8_t *p = *cursor;
    *tag = p[0];
    *length = ReadU32(p + 1);
    *cursor = p + HEADER_BYTES;
    return *length <= Remaining(*cursor, end);
}

}  // namespace

bool MsChunkRead(uint32_t stage, const uint8_t **cursor, const uint8_t *end, uint32_t tag, uint32_t *bytes) {
    ASSERTMSG(tag < 256, "tag < 256");
    if (!HasLength(stage)) {
        ASSERTMSG(!bytes, "bytes == NULL");
        if (Remaining(*cursor, end) < 1)
            return false;
        const uint8_t found = **cursor;
        *cursor += 1;
        return found == tag;
    }
    if (Remaining(*cursor, end) < HEADER_BYTES)
        return false;
    uint32_t found = 0;
    uint32_t length = 0;
    const bool fits = TakeHeader(cursor, end, &found, &length);
    if (found != tag)
        return false;
    if (bytes)
        *bytes = length;
    return fits;
}

bool MsChunkReadNext(uint32_t stage, const uint8_t **cursor, const uint8_t *end, uint32_t *tag, uint32_t *bytes) {
    ASSERTMSG(tag, "tag");
    if (!HasLength(stage)) {
        if (Remaining(*cursor, end) < 1)
            return false;
        *tag = **cursor;
        *cursor += 1;
        return true;
    }
    if (Remaining(*cursor, end) < HEADER_BYTES)
        return false;
    uint32_t length = 0;
    const bool fits = TakeHeader(cursor, end, tag, &length);
    if (bytes)
        *bytes = length;
    return fits;
}

bool MsChunkSkip(uint32_t stage, const uint8_t **cursor, const uint8_t *end) {
    ASSERTMSG(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    if (Remaining(*cursor, end) < HEADER_BYTES)
        return false;
    uint32_t tag = 0;
    uint32_t length = 0;
    const bool fits = TakeHeader(cursor, end, &tag, &length);
    // The cursor moves past the claimed payload either way, as callers that
    // stop on false expect; it is computed as an address so that a length
    // far past the data forms no out-of-object pointer arithmetic.
    *cursor = reinterpret_cast<const uint8_t *>(reinterpret_cast<uintptr_t>(*cursor) + length);
    return fits;
}

void MsChunkWrite(uint32_t stage, uint32_t tag, uint32_t bytes, uint32_t *offset, TArray<uint8_t> *buffer) {
    ASSERTMSG(tag < 256, "tag < 256");
    const uint32_t at = buffer->Count();
    if (!HasLength(stage)) {
        buffer->Resize(at + 1, at + 1);
        buffer->Ptr()[at] = uint8_t(tag);
        return;
    }
    if (offset)
        *offset = at + 1;
    buffer->Resize(at + HEADER_BYTES, at + HEADER_BYTES);
    uint8_t *p = buffer->Ptr() + at;
    p[0] = uint8_t(tag);
    StoreU32(p + 1, bytes);
}

void MsChunkWriteEnd(uint32_t stage, uint32_t offset, TArray<uint8_t> *buffer) {
    ASSERTMSG(stage != MAP_STAGE_STRIP, "stage != MAP_STAGE_STRIP");
    const uint32_t count = buffer->Count();
    ASSERTMSG(offset <= count && count - offset >= 4, "offset + sizeof(dword) <= buffer->Count()");
    StoreU32(buffer->Ptr() + offset, count - offset - 4);
}

bool MapImportEnd(const MapImportContext *context, const uint8_t **cursor, const uint8_t *end) {
    return MsChunkRead(context->stage, cursor, end, MS_CHUNK_TAG_END, nullptr);
}
