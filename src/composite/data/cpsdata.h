// The composite data file: which skeletons, faces, hair styles, body parts
// and emblems exist per race row, profession and part type, and for every
// composite id the geometry and texture files of that part. It is read once
// at start-up into read-only tables; nothing writes them afterwards.
#pragma once
#include <cstdint>

inline constexpr uint32_t COMPOSITE_DATA_FILE_ID = 13290;

inline constexpr uint32_t COMPOSITE_PROFESSIONS = 11;
inline constexpr uint32_t COMPOSITE_PART_TYPES = 20;
inline constexpr uint32_t COMPOSITE_FILE_SLOTS = 11;

// Entry word.
inline constexpr uint32_t COMPOSITE_WORD_FILE_MASK = 0x7FF;        // file slots 0-10 present
inline constexpr uint32_t COMPOSITE_WORD_SECOND_COLOR = 0x800;     // second colour without texture 3
inline constexpr uint32_t COMPOSITE_WORD_OVERLAY = 0x4000;         // base body part stays drawn
inline constexpr uint32_t COMPOSITE_WORD_DEV = 0x20000;            // not for live builds
inline constexpr uint32_t COMPOSITE_WORD_PROFESSION_SHIFT = 18;
inline constexpr uint32_t COMPOSITE_WORD_PROFESSION_MASK = 0xF;
inline constexpr uint32_t COMPOSITE_WORD_CLASS_SHIFT = 22;
inline constexpr uint32_t COMPOSITE_CLASS_FIRST_ITEM = 14;         // classes from here on are items

// File slots: geometry and textures 0-3 per sex, then the prebuilt item model.
inline constexpr uint32_t COMPOSITE_SLOT_GEOMETRY_SEX0 = 0;
inline constexpr uint32_t COMPOSITE_SLOT_TEXTURE_SEX0 = 1;
inline constexpr uint32_t COMPOSITE_SLOT_GEOMETRY_SEX1 = 5;
inline constexpr uint32_t COMPOSITE_SLOT_TEXTURE_SEX1 = 6;
inline constexpr uint32_t COMPOSITE_SLOT_ITEM_MODEL = 10;

// Part types the builder reads.
inline constexpr uint32_t COMPOSITE_TYPE_SKELETON = 1;
inline constexpr uint32_t COMPOSITE_TYPE_SKELETON_ALT = 2;
inline constexpr uint32_t COMPOSITE_TYPE_EMBLEM = 9;
inline constexpr uint32_t COMPOSITE_TYPE_FACE_SEX1 = 10;
inline constexpr uint32_t COMPOSITE_TYPE_FACE_SEX0 = 11;
inline constexpr uint32_t COMPOSITE_TYPE_HAIR_SEX1 = 12;
inline constexpr uint32_t COMPOSITE_TYPE_HAIR_SEX0 = 13;

struct CompositeDataEntry {
    uint32_t word;
    uint32_t file[COMPOSITE_FILE_SLOTS];  // 0 = slot absent
};

// Frees the tables, then reads the archive file into them. A file that
// cannot be opened, read or parsed leaves the tables empty and is logged; a
// corrupt one is also deleted (and the deletion committed) so that the file
// client fetches it again. False when the tables stay empty for that reason.
bool CompositeDataLoad(uint32_t fileId);
// Parses a file image into the tables (freed first); false, with the tables
// empty, when the image is corrupt.
bool CompositeDataParseBytes(const void *data, uint32_t bytes);
void CompositeDataFree();

// The ids of (race row, profession, part type), falling back to the row of
// the profession's chapter (row 0 without one) when the row has none; null
// with count 0 when there are none or the arguments are out of range.
const uint16_t *CompositeDataGetList(uint32_t type, uint32_t race, uint32_t profession, uint32_t *count);
uint32_t CompositeDataGetRowCount();
// Null for id 0 (none) and for ids the file does not hold.
const CompositeDataEntry *CompositeDataGetEntry(uint32_t id);
// Entry 0 is the file's placeholder.
const CompositeDataEntry *CompositeDataGetEntries(uint32_t *count);
// The archive-id path of a file id; false (empty path) for a file id no
// archive holds.
bool CompositeDataBuildPath(uint32_t fileId, char16_t *path, uint32_t pathLength);
// Texture slots have a half-resolution variant at file id + 1.
bool CompositeDataHasLowRes(uint32_t slot);
bool CompositeDataIsFileMissing(uint32_t fileId);

// The parse steps handed to the file walker.
struct CompositeWalk;
const void *CompositeDataReadFileId(CompositeWalk *walk, const uint8_t *end);
void CompositeDataOnRowCount(uint32_t count, uint32_t context, uint32_t argument);
void CompositeDataOnList(uint32_t race, uint32_t profession, uint32_t type, uint32_t length, const uint8_t *ids,
                         uint32_t context, uint32_t argument);
void CompositeDataOnEntry(uint32_t word, uint32_t context, uint32_t argument);
void CompositeDataOnFile(const void *fileId, uint32_t bit, uint32_t context, uint32_t argument);
