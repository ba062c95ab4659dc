// Model file expansion: the compressed form of a model or animation file
// (stream 0) becomes the expanded form (stream 2) and the collision data
// (stream 11); files of chunk-file type 5 also get their interface impostor
// copied into streams 1 and 12. Runs synchronously on the caller's bytes.
#pragma once
#include <cstdint>
#include <string>

#include "base/rtl/rtlarray.h"
#include "base/services/riff.h"
#include "engine/model/mdlfile.h"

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
// The file as the expansion's log lines name it: an archive path by its id in
// hex, any other path as it is.
std::u16string MdlDecompPrintablePath(const char16_t *filePath);
