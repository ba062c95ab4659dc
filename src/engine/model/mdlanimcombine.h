// Animation files: model files whose expanded skeleton holds the model's bones
// and further sequences. The compressed model names them (chunk 3005); each,
// and recursively those it names, is checked against the model and listed,
// and the sequences of all listed skeletons merge into one sorted list whose
// entries say which skeleton's bones they play (the lineage).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/rtlarray.h"
#include "base/rtl/rtlfile.h"
#include "base/services/riff.h"

inline constexpr uint32_t MDL_SKEL_HEAD_BYTES = 88;
inline constexpr uint32_t MDL_SEQ_BYTES = 23;
// Sequence time-table positions and lineage indexes are stored as bytes.
inline constexpr uint32_t MDL_LINEAGE_MAX_SKELETONS = 256;
inline constexpr uint32_t MDL_LINEAGE_MAX_TIMES = 255;

// One listed skeleton. Entry 0 is the model's own (its arrays point into the
// expansion's buffers); the others hold their open animation files.
struct MdlSkelEntry {
    std::u16string resolved;  // the name the file was opened by
    uint32_t index = 0;       // lineage index
    HFile file = nullptr;
    HRiff riff = nullptr;
    const uint8_t *bytes = nullptr;
    const uint8_t *header = nullptr;  // 88 bytes, expanded
    const uint8_t *ticks = nullptr;   // time table: u32 ticks, then u8 codes
    const uint8_t *codes = nullptr;
    uint32_t timeCount = 0;
    const uint8_t *seqs = nullptr;  // 23-byte sequences
    uint32_t seqCount = 0;
};

struct MdlSkelList {
    std::vector<MdlSkelEntry> entries;
    MdlSkelList() = default;
    MdlSkelList(const MdlSkelList &) = delete;
    MdlSkelList &operator=(const MdlSkelList &) = delete;
    ~MdlSkelList();
};

void MdlSkelEntryRelease(MdlSkelEntry *entry);

// Walks an expanded skeleton chunk section by section; true when it ends
// exactly at the chunk end with consistent sequences. Fills the pointers of
// entry used by the merge.
bool MdlPartialSkeleton(const uint8_t *chunk, uint32_t bytes, MdlSkelEntry *entry);

// Opens the expanded skeleton of an animation file (stream 2 of an archive
// id, or the operating-system file).
bool MdlBloatOpenAnimFile(const char16_t *name, MdlSkelEntry *entry);

// Opens stream 0 (the compressed form) of an animation file as a chunk file
// in place; false, with the reason logged, when that fails.
bool MdlBloatOpenCompressed(const char16_t *name, HFile *file, HRiff *riff, const uint8_t **bytes);

// Walks chunk 3005 of compressed (the file fileName) and appends each
// accepted animation file to list, its lineage name (a u16 string with its
// terminator) to lineageNames.
void MdlBloatCombineAnimFiles(const char16_t *fileName, const char16_t *modelFileName, HRiff compressed,
                              uint32_t modelSignature, uint32_t visSignature, uint32_t boneCount, MdlSkelList *list,
                              uint32_t *lineageCount, TArray<uint8_t> *lineageNames);

// The merged sequences (23 bytes each) and time table of a list of two or
// more skeletons. False when the merged time table would pass 255 entries.
bool MdlMergeSequences(const std::vector<MdlSkelEntry> &entries, TArray<uint8_t> *seqs, TArray<uint8_t> *ticks,
                       TArray<uint8_t> *codes, uint32_t *seqCount);
