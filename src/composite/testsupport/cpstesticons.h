// Interface icons as the builder finds them: model files whose icon image
// and mask are archive streams 1 and 12, and chunk files (type 2 or 5)
// that carry the image in chunk 4003 behind a 16-byte header.
#pragma once
#include <cstdint>
#include <vector>

using CpsIconBytes = std::vector<uint8_t>;

// A size x size image file of one colour (a DDS of DXT3, one level, as
// interface images are).
CpsIconBytes CpsTestIconImage(uint32_t size, uint32_t argb);
// Writes the image as stream 1 and the mask as stream 12 of the file id;
// an empty one is not written.
void CpsTestPutIconModel(uint32_t fileId, const CpsIconBytes &image, const CpsIconBytes &mask);
// Chunk 4003's body: {1, 0, 1, offset} (the header words as given), zero
// bytes up to the offset, then the image.
CpsIconBytes CpsTestIconChunk(const CpsIconBytes &image, uint32_t offset = 16, uint32_t word0 = 1,
                              uint32_t word2 = 1);
// A chunk file of the type holding chunk 4003 with that body (and a
// geometry-sized filler chunk before it, as model files have).
CpsIconBytes CpsTestIconChunkFile(uint8_t type, const CpsIconBytes &chunk);
