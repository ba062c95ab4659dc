// Material files ("AMAT"): the chunk format shared by the reader and the
// fixture writer, and the checked chunk walk.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t GR_MATFILE_VERSION = 4;
inline constexpr uint32_t GR_MATFILE_HEADER = 8;
inline constexpr uint32_t GR_MATFILE_GRMT_BYTES = 32;  // from the identifier
inline constexpr uint32_t GR_MATFILE_GRSN_BYTES = 32;
// Layers of one description; the stage planner takes at most 32.
inline constexpr uint32_t GR_MATFILE_MAX_LAYERS = 32;

constexpr uint32_t GrMatFileChunkId(const char (&tag)[5]) {
    return uint32_t(uint8_t(tag[0])) | uint32_t(uint8_t(tag[1])) << 8 | uint32_t(uint8_t(tag[2])) << 16 |
           uint32_t(uint8_t(tag[3])) << 24;
}
inline constexpr uint32_t GR_MATFILE_MAGIC = GrMatFileChunkId("AMAT");
inline constexpr uint32_t GR_MATFILE_CHUNK_GRMT = GrMatFileChunkId("GRMT");
inline constexpr uint32_t GR_MATFILE_CHUNK_GRSN = GrMatFileChunkId("GRSN");
inline constexpr uint32_t GR_MATFILE_CHUNK_DX9S = GrMatFileChunkId("DX9S");

// True when every chunk's size stays inside the image (a lone identifier
// word at the end is allowed).
bool GrMatFileChunksValid(const uint8_t *data, size_t bytes);
// The chunk at its identifier, with its data size; null when absent or past
// a damaged chunk.
const uint8_t *GrMatFileFindChunk(const uint8_t *data, size_t bytes, uint32_t chunkId, uint32_t *chunkBytes);

// The layer description of a "GRSN" chunk, every array checked to lie inside
// the chunk.
struct GrMatFileLayers {
    uint32_t count;
    const uint8_t *ops, *texArray, *texTransform, *flags, *slots;  // little-endian 32-bit words
};
bool GrMatFileReadLayers(const uint8_t *chunk, uint32_t chunkBytes, GrMatFileLayers *layers);
uint32_t GrMatFileWord(const uint8_t *p, uint32_t index);

// File layer ops and texture flags in the core's numbering.
uint32_t GrMatFileMapOp(uint32_t fileOp);
uint32_t GrMatFileConvertFlags(uint32_t fileFlags);
// Shader driver flags of the file's material flags.
uint32_t GrMatFileDriverFlags(uint32_t fileFlags);
// Sort order of a sort code (2 past the table).
uint32_t GrMatFileSortOrder(uint32_t sortCode);
