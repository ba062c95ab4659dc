// In-house chunk files: the signature "ffvm", a type byte 1..8, then chunks
// {u32 id, u32 bytes, data} back to back. Chunk ids belong to the file's owner.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlhandle.h"

HANDLE_DECLARE(HRiff);

inline constexpr uint8_t RIFF_SIGNATURE[4] = {'f', 'f', 'v', 'm'};
inline constexpr uint32_t RIFF_HEADER_BYTES = 5;
inline constexpr uint8_t RIFF_TYPE_INVALID = 0;
inline constexpr uint8_t RIFF_TYPES = 9;

// Open flags.
inline constexpr uint32_t RIFF_OPEN_INPLACE = 1;  // the caller's buffer outlives the handle
inline constexpr uint32_t RIFF_CREATE_WRITE = 2;
inline constexpr uint32_t RIFF_CREATE_APPEND = 4;

inline constexpr uint32_t CHUNK_FLAG_WRITE_LOCK = 1;

struct ChunkHdr {
    uint32_t id;
    uint32_t bytes;
};

// The type byte of a well-formed header, else 0.
uint8_t RiffGetType(uint32_t bytes, const void *data);
// Null for an empty buffer or a header RiffGetType rejects (logged).
HRiff RiffOpen(uint32_t flags, uint32_t bytes, const void *data);
HRiff RiffCreate(uint8_t type);
uint8_t RiffGetFileType(HRiff riff);
// Size the serialised file will have.
uint32_t RiffGetBytes(HRiff riff);
const void *RiffChunkLock(HRiff riff, uint32_t id, uint32_t *bytes);
void RiffChunkUnlock(HRiff riff, uint32_t id);
TArray<uint8_t> *RiffChunkBeginWrite(HRiff riff, uint32_t id);
void RiffChunkEndWrite(HRiff riff, uint32_t id);
void RiffSerialize(HRiff riff, TArray<uint8_t> *out);
