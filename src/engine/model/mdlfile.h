// Model file container: the streams of a model file id, its chunk-file
// types and chunk ids, the load codes of the chunk loaders, the name-list
// chunks, and the bounded little-endian cursor the chunk loaders share.
#pragma once

#include "base/services/riff.h"

#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

// Streams of a model file id.
inline constexpr uint32_t MDL_STREAM_COMPRESSED = 0;
inline constexpr uint32_t MDL_STREAM_UI_IMPOSTOR_1 = 1;  // chunk 4003 of a type-5 file, bare
inline constexpr uint32_t MDL_STREAM_EXPANDED = 2;
inline constexpr uint32_t MDL_STREAM_COLLISION = 11;
inline constexpr uint32_t MDL_STREAM_UI_IMPOSTOR_2 = 12;  // chunk 4010 of a type-5 file, bare

// Chunk-file types: plain models, and models carrying an interface impostor.
// The collision stream is always of the plain type.
inline constexpr uint8_t MDL_FILE_TYPE_MODEL = 2;
inline constexpr uint8_t MDL_FILE_TYPE_UI_IMPOSTOR = 5;

// Compressed chunks (stream 0).
inline constexpr uint32_t MDL_CHUNK_PACKED_GEOMETRY = 3000;
inline constexpr uint32_t MDL_CHUNK_PACKED_SKELETON = 3001;
inline constexpr uint32_t MDL_CHUNK_PACKED_COLLISION_RECORDS = 3002;
inline constexpr uint32_t MDL_CHUNK_PACKED_BASE_TEX_NAMES = 3003;
inline constexpr uint32_t MDL_CHUNK_PACKED_SOUND_NAMES = 3004;
inline constexpr uint32_t MDL_CHUNK_PACKED_ANIM_NAMES = 3005;
inline constexpr uint32_t MDL_CHUNK_PACKED_OPAQUE = 3006;
inline constexpr uint32_t MDL_CHUNK_PACKED_COLLISION_GROUPS = 3007;
inline constexpr uint32_t MDL_CHUNK_PACKED_AMAT_NAMES = 3008;
inline constexpr uint32_t MDL_CHUNK_PACKED_EVENT_MODEL_NAMES = 3009;
inline constexpr uint32_t MDL_CHUNK_UI_IMPOSTOR_1 = 4003;
inline constexpr uint32_t MDL_CHUNK_UI_IMPOSTOR_2 = 4010;

// Expanded chunks (stream 2) and collision chunks (stream 11).
inline constexpr uint32_t MDL_CHUNK_GEOMETRY = 4000;
inline constexpr uint32_t MDL_CHUNK_SKELETON = 4001;
inline constexpr uint32_t MDL_CHUNK_COLLISION_RECORDS = 4004;
inline constexpr uint32_t MDL_CHUNK_BASE_TEX_NAMES = 4005;
inline constexpr uint32_t MDL_CHUNK_SOUND_NAMES = 4006;
inline constexpr uint32_t MDL_CHUNK_CYLINDERS = 4007;
inline constexpr uint32_t MDL_CHUNK_LINEAGE_NAMES = 4008;
inline constexpr uint32_t MDL_CHUNK_OPAQUE = 4009;
inline constexpr uint32_t MDL_CHUNK_COLLISION_GROUPS = 4011;
inline constexpr uint32_t MDL_CHUNK_CLASS_FLAGS = 4012;
inline constexpr uint32_t MDL_CHUNK_AMAT_NAMES = 4013;
inline constexpr uint32_t MDL_CHUNK_EVENT_MODEL_NAMES = 4014;

// Version words.
inline constexpr uint32_t MDL_CHUNK_VERSION = 38;  // chunks 4000 and 4001
inline constexpr uint32_t MDL_NAMES_VERSION = 1;   // compressed name lists
inline constexpr uint32_t MDL_COLLISION_RECORDS_VERSION = 2;
inline constexpr uint32_t MDL_COLLISION_VERSION = 1;  // chunks 4007, 4011, 4012

// Load codes of the chunk loaders (0 success); each names the section that
// failed first.
enum MdlLoadCode : uint32_t {
    MDL_LOAD_OK = 0,
    MDL_LOAD_LINEAGE_INVALID = 2,
    MDL_LOAD_SHORT = 3,
    MDL_LOAD_TRAILING = 4,  // also: skeleton refused for its lineage
    MDL_LOAD_VERSION = 6,
    MDL_LOAD_SEQUENCES = 8,
    MDL_LOAD_ACTION_POINTS = 9,
    MDL_LOAD_MATERIALS = 11,
    MDL_LOAD_BONES = 12,
    MDL_LOAD_TEX_ANIMS = 13,
    MDL_LOAD_GEOSETS = 14,
    MDL_LOAD_CLOUDS = 15,  // geometry: cloud and emitter block; skeleton: cloud scale tracks
    MDL_LOAD_CLOTHS = 16,
    MDL_LOAD_VIS_TRACKS = 17,
    MDL_LOAD_COLOUR_TRACKS = 18,
    MDL_LOAD_CYLINDERS = 19,
    MDL_LOAD_LIGHTS = 20,
    MDL_LOAD_TIME_TABLE = 23,
    MDL_LOAD_SOUND_EVENTS = 25,
    MDL_LOAD_LIGHTNINGS = 27,
    MDL_LOAD_VIS_LISTS = 28,
    MDL_LOAD_STREAKS = 29,
    MDL_LOAD_FLOAT_TRACKS = 30,
    MDL_LOAD_BYTE_TRACKS = 31,
    MDL_LOAD_VECTOR_TRACKS = 32,
    MDL_LOAD_TRANSFORM_LISTS = 33,
    MDL_LOAD_EVENT_TRACK = 34,
};

// Model clock: 1/100000 s.
inline constexpr double MDL_TICKS_PER_SECOND = 100000.0;

// Common part of the shared per-file records.
inline constexpr uint32_t MDL_FILE_KIND_SKELETON = 0;
inline constexpr uint32_t MDL_FILE_KIND_GEOMETRY = 1;

struct CModelFile;
using MdlFileList = std::list<CModelFile *>;

struct CModelFile {
    uint32_t m_kind = 0;
    std::u16string m_fileName;
    uint32_t m_instanceCount = 0;
    // Kept by the record lifetime code. Plain values, so that a record
    // emptied in place keeps them by move: the lists hold records by address.
    uint32_t m_expiry = 0;    // TimeGetMs after which an unused record may go
    uint32_t m_nameHash = 0;  // case-insensitive hash of the name, in the cache
    bool m_unused = false;    // on the list of unused records, at m_unusedAt
    bool m_cached = false;    // in the loader's cache
    MdlFileList::iterator m_unusedAt{};
};

// A name list (chunks 4005, 4006, 4008, 4013, 4014): count names, each
// pointing into one copy of the chunk's string bytes.
struct MdlNameList {
    uint32_t count = 0;
    std::vector<const char16_t *> names;
    std::vector<char16_t> text;
};

void MdlNameListClear(MdlNameList *list);
// Loads u32 count and count zero-terminated 16-bit strings. A block shorter
// than 4 bytes, or a string without its terminator, leaves the list empty
// (false).
bool MdlNameListLoad(MdlNameList *list, const void *data, uint32_t bytes);
// The same over chunk `id` of an open chunk file; a missing chunk gives an
// empty list.
bool MdlNameListLoadChunk(MdlNameList *list, HRiff riff, uint32_t id);

// Reads of little-endian fields at any alignment.
inline uint32_t MdlRead32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline int32_t MdlReadI32(const uint8_t *p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint16_t MdlRead16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline float MdlReadF32(const uint8_t *p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// A cursor over a chunk that never passes its end. Sizes are 64-bit so that
// products of 32-bit counts cannot wrap.
struct MdlCursor {
    const uint8_t *at = nullptr;
    const uint8_t *end = nullptr;

    bool Has(uint64_t bytes) const { return bytes <= uint64_t(end - at); }
    // The next `bytes` bytes, or null (cursor unchanged) when they pass the end.
    const uint8_t *Take(uint64_t bytes) {
        if (!Has(bytes))
            return nullptr;
        const uint8_t *p = at;
        at += bytes;
        return p;
    }
};

// Owned copies of file sections, every part 4-byte aligned so that the
// copies are read in place. Parts never move once stored.
class MdlStore {
public:
    // A copy of size bytes of source (null: zeroed).
    uint8_t *Put(const void *source, uint64_t size);
    void Clear();

private:
    static constexpr size_t BLOCK_BYTES = 64 * 1024;
    std::vector<std::unique_ptr<uint8_t[]>> m_blocks;
    uint8_t *m_free = nullptr;
    size_t m_left = 0;
};
