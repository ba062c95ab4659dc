// Skeleton expansion: compressed skeleton chunk (3001) to the expanded chunk
// (4001). Bone tracks and texture animations are decoded from their delta
// codes, sequences take their 23-byte form, animation files are combined in,
// and sound events are resolved against the final sequences and sorted.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/services/riff.h"

inline constexpr uint32_t MDL_SKEL_COMPRESSED_HEAD_BYTES = 44;
inline constexpr uint32_t MDL_SOUND_NO_SEQUENCE_ID = 0xd3bdf2c9;
inline constexpr uint32_t MDL_SOUND_NO_SEQUENCE = 0x10000;

// What the expansion hands on to the collision and lineage chunks.
struct MdlSkelExpandInfo {
    uint32_t classFlags = 0;
    uint32_t cylinderCount = 0;
    TArray<uint8_t> cylinders;  // 16-byte records
    uint32_t lineageCount = 0;
    TArray<uint8_t> lineageNames;  // zero-terminated u16 names
};

// A chunk of at most 4 bytes succeeds with out left empty. filePath names
// the model (messages, relative animation names); source is its compressed
// chunk file (chunk 3005), or null.
bool MdlExpandSkeleton(const uint8_t *chunk, const uint8_t *end, TArray<uint8_t> *out, const char16_t *filePath,
                       HRiff source, MdlSkelExpandInfo *info);
