// Model file expansion: the compressed form of a model or animation file
// (stream 0) becomes the expanded form (stream 2) and the collision data
// (stream 11); files of chunk-file type 5 also get their interface impostor
// copied into streams 1 and 12. Runs synchronously on the caller's bytes.
#pragma once
#include <cstdint>

#include "base/rtl/rtlarray.h"
#include "base/services/riff.h"

// Streams of a model file id.
inline constexpr uint32_t MDL_STREAM_COMPRESSED = 0;
inline constexpr uint32_t MDL_STREAM_UI_IMPOSTOR = 1;
inline constexpr uint32_t MDL_STREAM_EXPANDED = 2;
inline constexpr uint32_t MDL_STREAM_COLLISION = 11;
inline constexpr uint32_t MDL_STREAM_UI_IMPOSTOR2 = 12;

// Chunk ids.
inline constexpr uint32_t MDL_CHUNK_GEOMETRY_PACKED = 3000;
inline constexpr uint32_t MDL_CHUNK_SKELETON_PACKED = 3001;
inline constexpr uint32_t MDL_CHUNK_COLLISION_PACKED = 3002;
inline constexpr uint32_t MDL_CHUNK_TEXTURE_NAMES_PACKED = 3003;
inline constexpr uint32_t MDL_CHUNK_SOUND_NAMES_PACKED = 3004;
inline constexpr uint32_t MDL_CHUNK_ANIM_NAMES_PACKED = 3005;
inline constexpr uint32_t MDL_CHUNK_OPAQUE_PACKED = 3006;
inline constexpr uint32_t MDL_CHUNK_COLLISION_GROUPS_PACKED = 3007;
inline constexpr uint32_t MDL_CHUNK_AMAT_NAMES_PACKED = 3008;
inline constexpr uint32_t MDL_CHUNK_EVENT_MODEL_NAMES_PACKED = 3009;
inline constexpr uint32_t MDL_CHUNK_GEOMETRY = 4000;
inline constexpr uint32_t MDL_CHUNK_SKELETON = 4001;
inline constexpr uint32_t MDL_CHUNK_UI_IMPOSTOR = 4003;
inline constexpr uint32_t MDL_CHUNK_COLLISION = 4004;
inline constexpr uint32_t MDL_CHUNK_TEXTURE_NAMES = 4005;
inline constexpr uint32_t MDL_CHUNK_SOUND_NAMES = 4006;
inline constexpr uint32_t MDL_CHUNK_CYLINDERS = 4007;
inline constexpr uint32_t MDL_CHUNK_LINEAGE_NAMES = 4008;
inline constexpr uint32_t MDL_CHUNK_OPAQUE = 4009;
inline constexpr uint32_t MDL_CHUNK_UI_IMPOSTOR2 = 4010;
inline constexpr uint32_t MDL_CHUNK_COLLISION_GROUPS = 4011;
inline constexpr uint32_t MDL_CHUNK_CLASS_FLAGS = 4012;
inline constexpr uint32_t MDL_CHUNK_AMAT_NAMES = 4013;
inline constexpr uint32_t MDL_CHUNK_EVENT_MODEL_NAMES = 4014;

// Expands stream 0's bytes of fileId. Without state the whole expansion runs
// at once. With state (the download system's state word, 0 to start), the
// first call writes streams 2 and 11; a type-5 file then keeps its state in
// the word until a second call writes streams 1 and 12 (the caller keeps the
// bytes unchanged in between). Returns false when a chunk failed or an output
// stream could not be opened for writing.
bool MdlBloat(uint32_t fileId, uint32_t bytes, const void *data, uint32_t *state);

// Steps 1-9 of the chunk mapping: source to expanded and collision files.
bool MdlExpandFile(const char16_t *filePath, HRiff source, HRiff expanded, HRiff collision);

// Writes chunk 4003 (and 4010) of fileId's stream 0 into streams 1 (and 12).
bool IMdlDecompUnpackUiImpostor(uint32_t fileId);

// Logs a failed chunk with its checksum and empties the output chunk.
void MdlDecompReportFailure(const char16_t *filePath, uint32_t chunkId, TArray<uint8_t> *output, uint32_t bytes,
                            const void *data, uint32_t flags);
uint32_t MdlDecompChecksum(uint32_t bytes, const void *data);
