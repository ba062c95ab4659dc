// Tagged sub-chunks: the framing of every map element's payload. Raw and
// Bloated data carry a 5-byte header {u8 tag, u32 length}; Stripped data only
// the tag byte, so a stripped list can only be read in order. A list ends
// with tag 255. Readers advance a caller-held cursor; writers append to a
// byte array.
#pragma once

#include "base/rtl/rtlarray.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline constexpr uint32_t MS_CHUNK_TAG_END = 255;

// A little-endian field of element data at any alignment (the platform is
// little-endian), read or appended.
template <class T>
inline T MsLoad(const uint8_t *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// The {u32 magic, u32 version} an element's data begins with; the cursor
// passes it only when both match.
inline bool MsReadHeader(const uint8_t **cursor, const uint8_t *end, uint32_t magic, uint32_t version) {
    if (end - *cursor < 8 || MsLoad<uint32_t>(*cursor) != magic || MsLoad<uint32_t>(*cursor + 4) != version)
        return false;
    *cursor += 8;
    return true;
}
// The names of a dependency list (names back to back, ended by an empty
// one; null for none), in order.
inline void MsSplitNames(const char16_t *deps, std::vector<const char16_t *> *out) {
    for (const char16_t *name = deps; name && *name; name += std::char_traits<char16_t>::length(name) + 1)
        out->push_back(name);
}
template <class T>
inline void MsPut(TArray<uint8_t> *out, T v) {
    out->AddRange(reinterpret_cast<const uint8_t *>(&v), sizeof v);
}

// The header at the cursor must carry `tag`; the cursor is left at the
// payload. `bytes` (Raw and Bloated only) receives the payload length.
bool MsChunkRead(uint32_t stage, const uint8_t **cursor, const uint8_t *end, uint32_t tag, uint32_t *bytes);
// Whatever header is at the cursor.
bool MsChunkReadNext(uint32_t stage, const uint8_t **cursor, const uint8_t *end, uint32_t *tag, uint32_t *bytes);
// One whole sub-chunk (Raw and Bloated only).
bool MsChunkSkip(uint32_t stage, const uint8_t **cursor, const uint8_t *end);
// Appends a header; *offset receives where the length field lies, for
// MsChunkWriteEnd once the payload is appended.
void MsChunkWrite(uint32_t stage, uint32_t tag, uint32_t bytes, uint32_t *offset, TArray<uint8_t> *buffer);
void MsChunkWriteEnd(uint32_t stage, uint32_t offset, TArray<uint8_t> *buffer);

// The import step shared by elements whose list ends after their last
// sub-chunk: true when the end tag follows (bytes after it are not looked at).
struct MapImportContext {
    uint32_t stage;
};
bool MapImportEnd(const MapImportContext *context, const uint8_t **cursor, const uint8_t *end);
