// The system's compressed stream: method 0 (dictionary coder with per-block
// Huffman codes) and method 1 (the same plus copies from an older version of
// the data, i.e. a delta). A stream whose size equals the uncompressed size is
// the data itself.
#pragma once
#include <cstdint>

// Compresses source into output (room for sourceBytes). *outputBytes receives
// the stream size; it equals sourceBytes when the data was stored as is.
// With an old source of comparable size (each at most twice the other) the
// stream is a delta against it. flags must be 0.
void CmpCompress(void *output, uint32_t *outputBytes, const void *sourceData, uint32_t sourceBytes,
                 const void *oldSourceData, uint32_t oldSourceBytes, uint32_t flags);

// Decodes exactly outputBytes bytes. Returns 1 on success, 0 on corrupt data
// (logged); the output's contents are then undefined. Never reads outside the
// compressed bytes or the old source, never writes outside the output.
int CmpDecompress(void *output, uint32_t outputBytes, const void *compressedData, uint32_t compressedBytes,
                  const void *oldSourceData, uint32_t oldSourceBytes);
