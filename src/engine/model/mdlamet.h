// The effect file ("AMET", version 1): per effect key the layers added to
// layered materials and, per AMAT file, its replacement with textures and
// shader constants; read whole, converted in place and then read through
// its self-relative offsets. The file comes from the archive, so every
// offset, count, index and type is checked against the buffer when it is
// read; the accessors below then trust it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t AMET_MAGIC = 0x54454D41;  // "AMET"
inline constexpr uint32_t AMET_VERSION = 1;
inline constexpr uint32_t AMET_FLAG_FILE_IDS = 0x1;  // material keys and textures are archive file ids
inline constexpr uint32_t AMET_HEADER_BYTES = 76;
inline constexpr uint32_t AMET_BINARY_ENTRY_BYTES = 32;

// Effect flags of a layered effect record.
inline constexpr uint32_t AMET_EFFECT_OWNS_COLOR = 0x1;
inline constexpr uint32_t AMET_EFFECT_ENV_TRANSFORM = 0x2;

// Texture types of layered effect layers and binary entries.
inline constexpr uint32_t AMET_TEX_COLOR = 0;
inline constexpr uint32_t AMET_TEX_TABLE = 1;
inline constexpr uint32_t AMET_TEX_NONE = 2;        // layered
inline constexpr uint32_t AMET_TEX_MODEL_LAYER = 2;  // binary

// Constant types of binary entries.
inline constexpr uint32_t AMET_CONST_FIXED = 3;
inline constexpr uint32_t AMET_CONST_ANIMATED = 4;

// The file's first byte; the file stays in its buffer.
struct AmetHeader;

// Reads the whole file into `buffer` (appending) and accepts it when it is
// longer than 12 bytes, magic and version match, the byte position at
// offset 8 lies inside it, and every offset, count, index and type the
// accessors follow lies inside the buffer. On refusal the reason is logged
// and false returned.
bool AmetRead(const char16_t *path, std::vector<uint8_t> *buffer, const AmetHeader **header);
// The same checks on bytes already in memory (the buffer must outlive the
// header and stay 4-byte aligned).
bool AmetAccept(const std::vector<uint8_t> &buffer, const AmetHeader **header);
// Converts every layered record's operations, layer flags and coordinate
// sources to the graphics core's values, in place.
void AmetConvert(const AmetHeader *header);
uint32_t AmetConvertTexOp(uint32_t fileCode);
uint32_t AmetConvertLayerFlags(uint32_t fileFlags);

uint32_t AmetFlags(const AmetHeader *h);
uint32_t AmetEffectCount(const AmetHeader *h);
// Index of the effect key (binary search of the sorted ids), or -1.
int32_t AmetFindEffect(const AmetHeader *h, uint32_t key);

struct AmetLayered {
    const uint8_t *record = nullptr;  // the layered effect record (flags at offset 0)
    uint32_t flags = 0;
    uint32_t layerCount = 0;
    const uint32_t *texOps = nullptr;
    const uint32_t *texTypes = nullptr;
    const uint32_t *texIndexes = nullptr;
    const uint32_t *layerFlags = nullptr;
    const int32_t *coordSources = nullptr;
};
AmetLayered AmetGetLayered(const AmetHeader *h, uint32_t effectIndex);

uint32_t AmetMaterialKeyCount(const AmetHeader *h);
// Index of a material key, or -1: a file id (file-id tables), or a name
// (path tables: case-insensitive binary search, then an exact match).
int32_t AmetFindMaterialId(const AmetHeader *h, uint32_t fileId);
int32_t AmetFindMaterialName(const AmetHeader *h, const char16_t *name);

struct AmetBinaryEntry {
    const uint8_t *entry = nullptr;  // the 32-byte entry
    uint32_t fileId = 0;             // file-id tables; 0 = no replacement
    const char16_t *path = nullptr;  // path tables; empty = no replacement
    uint32_t texCount = 0;
    const uint32_t *texTypes = nullptr;
    const uint32_t *texIndexes = nullptr;
    uint32_t constCount = 0;
    const uint32_t *constNames = nullptr;
    const uint32_t *constTypes = nullptr;
    const uint32_t *valueIndexes = nullptr;
};
// The entry of material key k under effect i.
const uint8_t *AmetBinaryEntryAt(const AmetHeader *h, uint32_t effectIndex, uint32_t materialKey);
AmetBinaryEntry AmetDecodeBinaryEntry(const AmetHeader *h, const uint8_t *entry);
const char *AmetConstName(const AmetHeader *h, uint32_t nameIndex);
// Four 32-bit values.
const uint32_t *AmetConstValue(const AmetHeader *h, uint32_t valueIndex);

uint32_t AmetTextureCount(const AmetHeader *h);
uint32_t AmetTextureFileId(const AmetHeader *h, uint32_t index);
const char16_t *AmetTexturePath(const AmetHeader *h, uint32_t index);
uint32_t AmetColorCount(const AmetHeader *h);
uint32_t AmetColor(const AmetHeader *h, uint32_t index);
